// The picture of `tidewell render`: the colour bar beside the map, and the
// PNG written whole or not at all.
#include "GuiApplication.h"
#include "chart/CChartPicture.h"
#include "spatial/MeshFixture.h"
#include "support/ScratchDir.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace Vorn;
using namespace Vorn::test;

namespace {

int Entries(const std::filesystem::path& dir) {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(CChartPicture, ShowsEveryClassInTheColourBarBesideTheMap) {
    std::vector<VornVariant> values;
    const Mesh m = TwoTriangles();
    for (const CCoordinate& c : m.nodes)
        values.emplace_back(c.x + c.y);
    CChartPicture picture(400, 300);
    picture.Overlay().SetGridData(CSmartPtr<AData>(MakeData(m, Nodes, values).get()));
    picture.SetTitle("Level");
    picture.SetUnit("m");
    const QImage image = picture.Render();
    ASSERT_EQ(image.size(), QSize(400, 300));
    // Right of the plot area, each class colour fills a box of the bar.
    const QRect plot = picture.Chart().GetPlotRect();
    const CQzPalette& palette = picture.Overlay().GetPalette();
    for (int k = 0; k < palette.GetNumberOfClasses(); ++k) {
        bool found = false;
        for (int y = plot.top(); y <= plot.bottom() && !found; ++y)
            for (int x = plot.right() + 1; x < image.width() && !found; ++x)
                found = image.pixelColor(x, y) == palette.GetColor(k);
        EXPECT_TRUE(found) << k;
    }
    // Inside the map: the value 0.9 of the range 0..2.
    const QPointF middle = picture.Chart().WorldToPixel(0.4, 0.5);
    EXPECT_EQ(image.pixelColor(middle.toPoint()), palette.GetColor(palette.GetColorIndex(0.9)));
}

TEST(CChartPicture, SavesWholeOrLeavesNothing) {
    const CScratchDir dir("tw_chart_picture_");
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::red);
    const CString path((dir / "out.png").string().c_str());
    CString error;

    // Cancelled at the end: no picture, no temporary, the reason named.
    EXPECT_FALSE(CChartPicture::SavePng(image, path, error, [] { return true; }));
    EXPECT_EQ(std::string(error.GetString()), std::string(path.GetString()) + ": interrupted; nothing was written");
    EXPECT_EQ(Entries(dir.Path()), 0);

    // A directory that does not exist.
    const CString missing((dir / "no" / "out.png").string().c_str());
    EXPECT_FALSE(CChartPicture::SavePng(image, missing, error));
    EXPECT_EQ(std::string(error.GetString()).rfind(std::string(missing.GetString()) + ": ", 0), 0u)
        << error.GetString();

    // Written, then replaced.
    std::ofstream(path.GetString()) << "old";
    ASSERT_TRUE(CChartPicture::SavePng(image, path, error)) << error.GetString();
    const QImage back(QString::fromUtf8(path.GetString()));
    ASSERT_EQ(back.size(), QSize(64, 48));
    EXPECT_EQ(back.pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(Entries(dir.Path()), 1);
}

} // namespace
