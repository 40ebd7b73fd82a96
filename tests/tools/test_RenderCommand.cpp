// tidewell render end to end: the picture of a grid file at a calendar time,
// located through the same chart layout, and what it refuses, leaving no file.
#include "support/CommandRun.h"
#include "support/RvxTestSupport.h"

#include "chart/CChartPicture.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace Vorn;
using namespace Vorn::test;

namespace {

// The pixel whose centre a chart position names.
QPoint Pixel(const QPointF& at) { return QPoint(static_cast<int>(at.x()), static_cast<int>(at.y())); }

int FileCount(const std::filesystem::path& dir) {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) n += entry.path().filename() != "stderr.txt";
    return n;
}

TEST(TidewellRender, DrawsGridCellsInTheirClassesWithoutADisplay) {
    CPrivateTmp tmp;
    const std::string waves = tmp.File("waves.rvx2"), picture = tmp.File("waves.png");
    WriteWaveGrid(waves);
    // The command finds a platform itself.
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("DISPLAY");
    const CCommandRun run = RunCommand(TW_CLI, {"render", waves, "-o", picture, "--timestep", "1", "--size", "400x300",
                                                "--range", "99.5:115.5", "--palette", "grey"},
                                       tmp.Files());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const QImage image(QString::fromStdString(picture));
    ASSERT_EQ(image.size(), QSize(400, 300));

    // The same layout locates the cells: 16 classes of 1 over 99.5..115.5,
    // each cell's value in the middle of one.
    CRvxSession s;
    ASSERT_TRUE(s.bridge->Open(CString(waves)).IsSuccess());
    CChartPicture layout(400, 300);
    layout.Overlay().GetPalette().SetScheme("grey");
    layout.Overlay().GetPalette().Update(99.5, 115.5);
    layout.Overlay().GetPalette().LockPalette(true);
    layout.Overlay().SetGridData(CSmartPtr<AData>(s.Read(1, 1).get()));
    for (int n : {0, 3, 6, 11}) {
        const QPointF at = layout.Chart().WorldToPixel(500005 + 25 * (n % 4), 6099990 + 50 * (n / 4));
        EXPECT_EQ(image.pixelColor(Pixel(at)), layout.Overlay().GetPalette().GetColor(n)) << n;
    }
    const QPointF undefined = layout.Chart().WorldToPixel(500030, 6100040);
    EXPECT_EQ(image.pixelColor(Pixel(undefined)), QColor(Qt::white));
}

TEST(TidewellRender, RefusesInOneLineAndLeavesNoFile) {
    CPrivateTmp tmp;
    const std::string waves = tmp.File("waves.rvx2"), picture = tmp.File("waves.png");
    WriteWaveGrid(waves);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::string missing = tmp.File("no/such/dir/x.png");
    const Case cases[] = {
        {{"--item", "2"}, waves + ": no item 2 (the file has 1 item)"},
        {{"--timestep", "2"}, waves + ": no timestep 2 (item 1 has 2 timesteps)"},
        {{"--layer", "1"}, waves + ": no layer 1 (item 1 has 1 layer)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"render", waves, "-o", picture};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CCommandRun run = RunCommand(TW_CLI, args, tmp.Files());
        EXPECT_EQ(run.status, 1) << c.err;
        EXPECT_EQ(run.err, "tidewell: " + c.err + "\n");
    }
    const CCommandRun run = RunCommand(TW_CLI, {"render", waves, "-o", missing}, tmp.Files());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("tidewell: " + missing + ": ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    // Only the input is there: no picture, no temporary.
    EXPECT_EQ(FileCount(tmp.Files()), 1);
}

} // namespace
