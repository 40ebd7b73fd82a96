// CQzTWFemOverlay: draws one data object on a mesh (or on a regular grid, its
// cells taken as elements) into a chart: filled colour classes, shaded within
// each element or flat per element, isolines at the class boundaries, the
// element mesh, the domain border and node annotations. Values come from the
// data object's value columns; the geometry drawn is prepared once per mesh
// and layer (CFemRenderMesh) and kept while they stay the same.
#pragma once

#include "foundation/CSmartPtr.h"
#include "spatial/AData.h"
#include "tidewell_chart_export.h"
#include "zuravid/CQzOverlay.h"
#include "zuravid/CQzRectangle.h"

#include <QRect>

#include <memory>

class QPainter;

namespace Vorn {

class AElement;
class CElementFinder;
class CFemRenderMesh;

class TIDEWELL_CHART_EXPORT CQzTWFemOverlay : public CQzZOverlay {
public:
    // 1 flat element fill, 2 shaded within elements, 3 semi-transparent flat
    // fill; any other value draws no fill.
    enum ETriShadingType { Flat = 1, Shaded = 2, FlatTransparent = 3 };
    // Line kinds: 0 the isolines, 1 the element mesh, 2 the border. A
    // thickness is in millimetres as printed; on a screen one pixel stands
    // for 0.125 mm, and no line is thinner than one device pixel.
    enum ELineThicknessType { IsolineThickness = 0, MeshThickness = 1, BorderThickness = 2 };

    CQzTWFemOverlay();
    ~CQzTWFemOverlay() override;
    CQzTWFemOverlay(const CQzTWFemOverlay&) = delete;
    CQzTWFemOverlay& operator=(const CQzTWFemOverlay&) = delete;

    // The fill by shading type (none while node values are drawn), then the
    // isolines, mesh, border and node annotations that are switched on.
    void Draw(QPainter* painter) override;
    const char* GetOverlayType() const override { return "Finite Element Grid Overlay"; }
    // The value range over the view when data is set, else the base's.
    double GetZMin() const override;
    double GetZMax() const override;

    // Each setter returns the previous value.
    virtual int SetShadingType(int type);
    virtual int GetShadingType() const { return m_shadingType; }
    virtual int EnableIsoline(int enable);
    virtual int IsIsolineEnabled() const { return m_isolines; }
    virtual int EnableElementMesh(int enable);
    virtual int IsElementMeshEnabled() const { return m_mesh; }
    virtual int EnableBorder(int enable);
    virtual int IsBorderEnabled() const { return m_border; }
    virtual int EnableMaskOutDeleteValues(int enable);
    virtual int IsMaskOutDeleteValues() const { return m_maskOut; }
    virtual int EnableDrawNodeValues(int enable);
    virtual int IsDrawNodeValues() const { return m_nodeValues; }
    virtual int EnableDrawElementNumbers(int enable);
    virtual int EnableDrawNodeNumbers(int enable);
    // Another kind than 0, 1, 2 is ignored, and reads as 0.
    virtual void SetLineThickness(ELineThicknessType kind, float thickness);
    virtual float GetLineThickness(ELineThicknessType kind) const;

    // Lines where the value crosses a class boundary, straight within each
    // triangle (a quadrilateral is two).
    virtual void DrawIsolines(QPainter* painter);
    // The boundary edges of the mesh: those that one element alone has.
    virtual void DrawBorder(QPainter* painter);
    // Element outlines, and the element numbers when enabled.
    virtual void DrawTriangularMesh(QPainter* painter);
    // Every element in the class colour of its value; an undefined one in the
    // background.
    virtual void DrawTriangularContour(QPainter* painter);
    // The same, semi-transparent.
    virtual void DrawTriangularContourTransparent(QPainter* painter);
    // Every pixel in the class colour of the value interpolated within its
    // element; undefined ones in the background.
    virtual void DrawShadedContour(QPainter* painter);
    // Node values, or node numbers, centred on the nodes; labels that would
    // overlap one drawn already are skipped.
    virtual void DrawNodes(QPainter* painter);
    // The flat fills with undefined elements in the background: as
    // DrawTriangularContour and DrawTriangularContourTransparent.
    virtual void MaskOutDeleteValues(QPainter* painter);
    virtual void MaskOutDeleteValuesTransparent(QPainter* painter);

    // The layer of layered data drawn (0 lowest); recomputes the value range
    // and the palette when data is set.
    virtual void SetCurrentLayer(int layer);
    virtual int GetCurrentLayer() const { return m_layer; }
    // The element at (x, y) on the current layer, from the data's element
    // finder (made on the first search); null without data or element there.
    virtual AElement* FindElement(double x, double y);
    // The value drawn at (x, y) (as the shaded fill computes it); false where
    // no element with a defined value is.
    bool GetValueAt(double x, double y, double& value);
    virtual CSmartPtr<ANodeIterator> CreateNodeIterator();
    // Returns the previous data. Null marks the overlay invalid; other data
    // sets the chart's ranges, data area and view to the data's extent, the
    // value range and the palette.
    virtual CSmartPtr<AData> SetGridData(CSmartPtr<AData> data);
    virtual CSmartPtr<AData> GetGridData() const { return m_data; }

protected:
    // Recomputes the value range and updates the palette.
    void OnDataChanged();
    // Minimum and maximum of the defined values of the current layer whose
    // positions lie inside the view; both 0 when none does.
    void CalculateMinMaxValues();

private:
    enum class EFill { Flat, Shaded };
    // The geometry and values of the current data and layer, prepared when
    // missing.
    const CFemRenderMesh* Prepared();
    // The raster fill of the view's part covered by data, with `alpha` for
    // every defined colour.
    void DrawRaster(QPainter* painter, EFill fill, int alpha);
    // The view clipped to the data's extent, and its pixels; false when it
    // has none.
    bool ClippedView(CQzRectangle& view, QRect& pixels) const;
    // The pen width in device pixels of a line kind.
    double LineWidth(ELineThicknessType kind) const;

    CSmartPtr<AData> m_data;
    int m_shadingType = Shaded;
    int m_isolines = 0;
    int m_mesh = 0;
    int m_border = 1;
    int m_maskOut = 1;
    int m_nodeValues = 0;
    float m_thickness[3] = {0.1f, 0.1f, 0.25f};
    int m_elementNumbers = 0;
    int m_nodeNumbers = 0;
    CSmartPtr<CElementFinder> m_finder;
    double m_minimum = 0.0;
    double m_maximum = 0.0;
    int m_layer = 0;
    std::unique_ptr<CFemRenderMesh> m_render;
    // The data object whose values m_render holds.
    const AData* m_renderData = nullptr;
};

} // namespace Vorn
