// The mesh overlay drawn offscreen into images of known size: colour classes
// at chosen pixels, the background where values are undefined, lines where
// the edges are.
#include "GuiApplication.h"
#include "chart/CQzTWFemOverlay.h"
#include "model/CRegularGridInfo.h"
#include "model/CSpatialDef.h"
#include "spatial/CGridData.h"
#include "spatial/MeshFixture.h"
#include "zuravid/CZuRavid.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace Vorn;
using namespace Vorn::test;

namespace {

const VornVariant kUndefValue(-1e30);

// A value marked undefined.
VornVariant Undefined() {
    VornVariant v(-1e30);
    v.SetUndef();
    return v;
}
const VornVariant kUndef = Undefined();

// The square 0..10 in unit squares, each two triangles: 121 nodes, 200 elements.
Mesh Square10() {
    std::vector<double> lines(11);
    std::iota(lines.begin(), lines.end(), 0.0);
    return TriangleGrid(lines, lines);
}

// Node values x: a linear field.
CSmartPtr<AData> LinearField(const Mesh& m) {
    std::vector<VornVariant> values;
    for (const CCoordinate& c : m.nodes) values.emplace_back(c.x);
    return CSmartPtr<AData>(MakeData(m, Nodes, values, kUndefValue).get());
}

// Element values: the x of each element's centre.
std::vector<VornVariant> CentreX(const Mesh& m) {
    std::vector<VornVariant> values;
    for (const auto& e : m.elements) {
        double x = 0;
        for (int n : e) x += m.nodes[static_cast<std::size_t>(n)].x;
        values.emplace_back(x / static_cast<double>(e.size()));
    }
    return values;
}

// A chart of size x size pixels showing the data with one overlay: 10 pixels
// per unit for Square10 at 101 pixels, pixel column c at x = c / 10.
struct Scene {
    CZuRavid chart;
    CQzTWFemOverlay* overlay = new CQzTWFemOverlay;

    explicit Scene(CSmartPtr<AData> data, int size = 101, int classes = 10) {
        chart.Resize(size, size);
        chart.EnableGrid(false);
        chart.AddOverlay(overlay);
        overlay->GetPalette().SetNumberOfClasses(classes);
        overlay->SetGridData(data);
    }
    QImage Render() {
        QImage image(chart.GetWidth(), chart.GetHeight(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        chart.Draw(&painter);
        return image;
    }
    QColor Class(int k) const { return overlay->GetPalette().GetColor(k); }
};

// Pixel (c, r) of the image at world (c / 10, 10 - r / 10).
QColor At(const QImage& image, int c, int r) { return image.pixelColor(c, r); }

TEST(CQzTWFemOverlay, StartsWithTheDocumentedSettingsAndSettersReturnThePrevious) {
    CQzTWFemOverlay o;
    EXPECT_STREQ(o.GetOverlayType(), "Finite Element Grid Overlay");
    EXPECT_EQ(o.GetShadingType(), 2);
    EXPECT_EQ(o.IsBorderEnabled(), 1);
    EXPECT_EQ(o.IsMaskOutDeleteValues(), 1);
    EXPECT_EQ(o.IsElementMeshEnabled(), 0);
    EXPECT_EQ(o.IsIsolineEnabled(), 0);
    EXPECT_EQ(o.IsDrawNodeValues(), 0);
    EXPECT_EQ(o.GetCurrentLayer(), 0);
    EXPECT_FLOAT_EQ(o.GetLineThickness(CQzTWFemOverlay::IsolineThickness), 0.1f);
    EXPECT_FLOAT_EQ(o.GetLineThickness(CQzTWFemOverlay::MeshThickness), 0.1f);
    EXPECT_FLOAT_EQ(o.GetLineThickness(CQzTWFemOverlay::BorderThickness), 0.25f);
    EXPECT_EQ(o.GetLineThickness(static_cast<CQzTWFemOverlay::ELineThicknessType>(5)), 0.0f);
    o.SetLineThickness(static_cast<CQzTWFemOverlay::ELineThicknessType>(5), 3.0f);
    o.SetLineThickness(CQzTWFemOverlay::BorderThickness, 0.5f);
    EXPECT_FLOAT_EQ(o.GetLineThickness(CQzTWFemOverlay::BorderThickness), 0.5f);

    EXPECT_EQ(o.SetShadingType(1), 2);
    EXPECT_EQ(o.SetShadingType(3), 1);
    EXPECT_EQ(o.EnableBorder(0), 1);
    EXPECT_EQ(o.EnableBorder(1), 0);
    EXPECT_EQ(o.EnableElementMesh(1), 0);
    EXPECT_EQ(o.IsElementMeshEnabled(), 1);
    EXPECT_EQ(o.EnableDrawNodeNumbers(1), 0);
    EXPECT_EQ(o.EnableDrawElementNumbers(1), 0);
    // Without data the range is the base's and nothing is found.
    EXPECT_EQ(o.GetZMin(), 0.0);
    EXPECT_EQ(o.GetZMax(), 1.0);
    EXPECT_EQ(o.FindElement(0.5, 0.5), nullptr);
    const CQzOverlay* base = &o;
    EXPECT_NE(dynamic_cast<const CQzZOverlay*>(base), nullptr);
}

TEST(CQzTWFemOverlay, DataSetsTheChartAndTheValueRangeOverTheView) {
    const Mesh m = Square10();
    CSmartPtr<AData> data = LinearField(m);
    Scene s(data);
    EXPECT_EQ(s.overlay->IsDataValid(), 1);
    EXPECT_EQ(s.chart.GetView(), CQzRectangle(0, 0, 10, 10));
    EXPECT_EQ(s.chart.GetDataArea(), CQzRectangle(0, 0, 10, 10));
    EXPECT_EQ(s.chart.GetXMax(), 10);
    EXPECT_EQ(s.overlay->GetZMin(), 0);
    EXPECT_EQ(s.overlay->GetZMax(), 10);
    EXPECT_EQ(s.overlay->GetPalette().GetMaximum(), 10);

    // Zoomed in, the range is that of the values in the view.
    s.chart.SetView({2, 2, 4, 4});
    s.overlay->SetCurrentLayer(0);
    EXPECT_EQ(s.overlay->GetZMin(), 2);
    EXPECT_EQ(s.overlay->GetZMax(), 4);

    double v = 0;
    ASSERT_TRUE(s.overlay->GetValueAt(3.3, 4.4, v));
    EXPECT_NEAR(v, 3.3, 1e-12);
    EXPECT_FALSE(s.overlay->GetValueAt(20, 4, v));
    EXPECT_NE(s.overlay->FindElement(3.3, 4.4), nullptr);

    // Null data: the previous data back, the overlay invalid, nothing drawn.
    EXPECT_EQ(s.overlay->SetGridData(CSmartPtr<AData>()).get(), data.get());
    EXPECT_EQ(s.overlay->IsDataValid(), 0);
    const QImage image = s.Render();
    EXPECT_EQ(At(image, 50, 50), QColor(Qt::white));
}

TEST(CQzTWFemOverlay, AllValuesUndefinedGiveTheRangeZero) {
    const Mesh m = Square10();
    const std::vector<VornVariant> undefined(m.elements.size(), kUndef);
    Scene s(CSmartPtr<AData>(MakeData(m, Elements, undefined, kUndefValue).get()));
    EXPECT_EQ(s.overlay->GetZMin(), 0);
    EXPECT_EQ(s.overlay->GetZMax(), 0);
    const QImage image = s.Render();
    for (int c : {5, 50, 95}) EXPECT_EQ(At(image, c, 50), QColor(Qt::white)) << c;
}

TEST(CQzTWFemOverlay, ShadedFillShowsTheClassOfTheInterpolatedValue) {
    Scene s(LinearField(Square10()), 101, 20);
    const QImage image = s.Render();
    // Column c lies at x = c / 10: class floor(2 x) of twenty classes over
    // 0..10. Columns 12 and 18 of row 99 lie in one element, in two classes.
    for (int c : {3, 12, 18, 27, 47, 56, 68, 89, 97})
        for (int r : {2, 43, 99}) EXPECT_EQ(At(image, c, r), s.Class(std::min(c / 5, 19))) << c << "," << r;
}

TEST(CQzTWFemOverlay, UndefinedValuesShowTheBackground) {
    const Mesh m = Square10();
    // Element 0 is the lower right half of the first square; element 1 the upper left.
    std::vector<VornVariant> values = CentreX(m);
    values[0] = kUndef;
    for (int shading : {1, 2, 3}) {
        Scene s(CSmartPtr<AData>(MakeData(m, Elements, values, kUndefValue).get()));
        s.overlay->SetShadingType(shading);
        s.overlay->EnableBorder(0);
        const QImage image = s.Render();
        EXPECT_EQ(At(image, 7, 98), QColor(Qt::white)) << shading;
        EXPECT_NE(At(image, 55, 50), QColor(Qt::white)) << shading;
    }
    // A node without value leaves the shaded triangles around it empty.
    std::vector<VornVariant> nodes;
    for (const CCoordinate& c : m.nodes) nodes.emplace_back(c.x);
    nodes[60] = kUndef; // (5, 5)
    Scene s(CSmartPtr<AData>(MakeData(m, Nodes, nodes, kUndefValue).get()));
    s.overlay->EnableBorder(0);
    const QImage image = s.Render();
    EXPECT_EQ(At(image, 53, 48), QColor(Qt::white));
    EXPECT_EQ(At(image, 47, 52), QColor(Qt::white));
    EXPECT_EQ(At(image, 75, 25), s.Class(7));
}

TEST(CQzTWFemOverlay, FlatFillTakesThePaletteClassOfEveryValue) {
    const Mesh m = Square10();
    // All elements 10 between one 0 and one 20: 10 is the middle class, not
    // the colour without class.
    std::vector<VornVariant> values(m.elements.size(), VornVariant(10.0));
    values[0] = VornVariant(0.0);
    values[199] = VornVariant(20.0);
    Scene s(CSmartPtr<AData>(MakeData(m, Elements, values, kUndefValue).get()));
    s.overlay->SetShadingType(1);
    const QImage image = s.Render();
    EXPECT_EQ(At(image, 55, 50), s.Class(5));
    EXPECT_EQ(At(image, 7, 98), s.Class(0));
    EXPECT_EQ(At(image, 93, 2), s.Class(9));

    // Semi-transparent: halfway between the class colour and the white beneath.
    s.overlay->SetShadingType(3);
    const QImage light = s.Render();
    const QColor full = s.Class(5), mixed = At(light, 55, 50);
    EXPECT_NEAR(mixed.red(), (full.red() + 255) / 2, 2);
    EXPECT_NEAR(mixed.green(), (full.green() + 255) / 2, 2);
    EXPECT_NEAR(mixed.blue(), (full.blue() + 255) / 2, 2);

    // Any other shading type draws no fill.
    s.overlay->SetShadingType(7);
    s.overlay->EnableBorder(0);
    EXPECT_EQ(At(s.Render(), 55, 50), QColor(Qt::white));
}

bool Dark(const QColor& c) { return c.red() < 128 && c.green() < 128 && c.blue() < 128; }

TEST(CQzTWFemOverlay, MeshBorderAndIsolinesLieOnTheirEdges) {
    Scene s(LinearField(Square10()));
    s.overlay->SetShadingType(0);
    s.overlay->EnableElementMesh(1);
    const QImage image = s.Render();
    const QColor mesh = At(image, 50, 25); // on the line x = 5
    EXPECT_TRUE(Dark(mesh));
    EXPECT_EQ(At(image, 25, 50), mesh); // on the line y = 5
    EXPECT_EQ(At(image, 53, 25), QColor(Qt::white));
    // The diagonal of the square (5..6, 7..8) passes (5.5, 7.5).
    EXPECT_TRUE(Dark(At(image, 55, 25)) || Dark(At(image, 54, 25)) || Dark(At(image, 56, 25)));
    // The border is black and thicker than the mesh lines.
    EXPECT_EQ(At(image, 0, 50), QColor(Qt::black));
    EXPECT_EQ(At(image, 1, 50), QColor(Qt::black));
    EXPECT_EQ(At(image, 50, 100), QColor(Qt::black));
    EXPECT_EQ(At(image, 52, 55), QColor(Qt::white));

    // Isolines at the class boundaries x = 1, ..., 9 of the linear field.
    s.overlay->EnableElementMesh(0);
    s.overlay->EnableBorder(0);
    s.overlay->EnableIsoline(1);
    const QImage lines = s.Render();
    for (int c : {10, 30, 90}) EXPECT_TRUE(Dark(At(lines, c, 45))) << c;
    for (int c : {15, 35, 95}) EXPECT_EQ(At(lines, c, 45), QColor(Qt::white)) << c;
}

TEST(CQzTWFemOverlay, NodeValuesReplaceTheFill) {
    Scene s(LinearField(Square10()), 401);
    s.overlay->EnableDrawNodeValues(1);
    s.overlay->EnableBorder(0);
    const QImage image = s.Render();
    int dark = 0, filled = 0;
    for (int r = 0; r < image.height(); ++r)
        for (int c = 0; c < image.width(); ++c) {
            const QColor p = image.pixelColor(c, r);
            dark += Dark(p);
            for (int k = 0; k < 10; ++k) filled += p == s.Class(k);
        }
    EXPECT_GT(dark, 100);
    EXPECT_EQ(filled, 0);
    // At 40 pixels per unit the label "5" sits on the node (5, 5).
    bool label = false;
    for (int r = 196; r <= 204; ++r)
        for (int c = 197; c <= 203; ++c) label |= Dark(image.pixelColor(c, r));
    EXPECT_TRUE(label);
}

TEST(CQzTWFemOverlay, LabelsThatWouldOverlapAreSkipped) {
    // At 10 pixels per unit the labels of neighbouring nodes would overlap:
    // fewer are drawn than at 40 pixels per unit, where all fit.
    auto darkPixels = [](int size) {
        Scene s(LinearField(Square10()), size);
        s.overlay->SetShadingType(0);
        s.overlay->EnableBorder(0);
        s.overlay->EnableDrawNodeNumbers(1);
        const QImage image = s.Render();
        int dark = 0;
        for (int r = 0; r < image.height(); ++r)
            for (int c = 0; c < image.width(); ++c) dark += Dark(image.pixelColor(c, r));
        return dark;
    };
    EXPECT_LT(darkPixels(101) * 2, darkPixels(401));
}

TEST(CQzTWFemOverlay, APrinterComputesOneValueForSeveralDotsAndDrawsThickerLines) {
    // 300 dots per inch: one raster value per 3 x 3 dots, lines three times
    // as wide (the border's 0.25 mm two pixels on a screen, six here).
    Scene s(LinearField(Square10()), 301, 10);
    QImage image(301, 301, QImage::Format_ARGB32);
    image.setDotsPerMeterX(11811);
    image.setDotsPerMeterY(11811);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        s.chart.Draw(&painter);
    }
    EXPECT_EQ(s.overlay->GetPrinterStep(), 3);
    // Column c lies at x = c / 30.
    for (int c : {45, 165, 255}) EXPECT_EQ(At(image, c, 150), s.Class(c / 30)) << c;
    EXPECT_EQ(At(image, 2, 150), QColor(Qt::black));
    EXPECT_EQ(At(image, 150, 298), QColor(Qt::black));
    EXPECT_NE(At(image, 8, 150), QColor(Qt::black));
}

TEST(CQzTWFemOverlay, DrawsTheCurrentLayerOfLayeredData) {
    // Element (triangle t, layer l) at index t * 2 + l.
    CSmartPtr<AData> data(MakeData(TwoLayerPrisms(), Elements, Numbers({1, 2, 3, 4}), kUndefValue).get());
    Scene s(data, 101, 16);
    s.overlay->SetShadingType(1);
    s.overlay->EnableBorder(0);
    EXPECT_EQ(s.overlay->GetZMin(), 1);
    EXPECT_EQ(s.overlay->GetZMax(), 3);
    s.overlay->GetPalette().Update(0, 4);
    s.overlay->GetPalette().LockPalette(true);
    QImage image = s.Render();
    // Triangle 0 is the lower left half of the unit square.
    EXPECT_EQ(At(image, 20, 70), s.Class(4));
    EXPECT_EQ(At(image, 70, 20), s.Class(12));
    s.overlay->SetCurrentLayer(1);
    EXPECT_EQ(s.overlay->GetZMin(), 2);
    EXPECT_EQ(s.overlay->GetZMax(), 4);
    image = s.Render();
    EXPECT_EQ(At(image, 20, 70), s.Class(8));
    EXPECT_EQ(At(image, 70, 20), s.Class(15));
    // A layer the data do not have draws nothing.
    s.overlay->SetCurrentLayer(2);
    EXPECT_EQ(At(s.Render(), 20, 70), QColor(Qt::white));
}

TEST(CQzTWFemOverlay, GridCellsAreDrawnAsElements) {
    // 2 x 2 cells of 1 x 1 over 0..2; cell n holds n, cell 1 undefined.
    CSmartPtr<CSpatialDef> def = CSpatialDef::CreateRegularGridDef(
        "NON-UTM", 1000, new CRegularGridInfo(CCoordinate(0, 0, 0), 0.0, 0.5, 0.5, 1, 1, 2, 2), nullptr);
    float* values = new float[4]{0, -99, 2, 3};
    CSmartPtr<AData> data(new CGridData(Elements, 1000, values, VornVariant(-99.0f), 1, CQzDateTime(45000.0), def));
    Scene s(data, 21, 4);
    s.overlay->SetShadingType(1);
    s.overlay->EnableBorder(0);
    const QImage image = s.Render();
    // Pixel (c, r) at (c / 10, 2 - r / 10).
    EXPECT_EQ(At(image, 5, 15), s.Class(0));
    EXPECT_EQ(At(image, 15, 15), QColor(Qt::white));
    EXPECT_EQ(At(image, 5, 5), s.Class(2));
    EXPECT_EQ(At(image, 15, 5), s.Class(3));
    double v = 0;
    EXPECT_TRUE(s.overlay->GetValueAt(0.5, 1.5, v));
    EXPECT_FALSE(s.overlay->GetValueAt(1.5, 0.5, v));
}

} // namespace
