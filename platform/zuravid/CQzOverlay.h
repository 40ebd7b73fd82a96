// CQzOverlay: one layer drawn into a chart (CZuRavid), which owns it and
// draws its overlays in order. CQzZOverlay: an overlay of values, which owns
// the palette that colours them and knows their range.
#pragma once

#include "tidewell_chart_export.h"
#include "zuravid/CQzPalette.h"

class CZuRavid;
class QPainter;

class TIDEWELL_CHART_EXPORT CQzOverlay {
public:
    CQzOverlay() = default;
    CQzOverlay(const CQzOverlay&) = delete;
    CQzOverlay& operator=(const CQzOverlay&) = delete;
    virtual ~CQzOverlay();

    // Draws nothing here.
    virtual void Draw(QPainter* painter);
    virtual const char* GetOverlayType() const { return "Overlay"; }

    void SetDataValid(int valid) { m_dataValid = valid; }
    int IsDataValid() const { return m_dataValid; }
    // The chart the overlay belongs to; null until added to one.
    CZuRavid* GetChart() const { return m_chart; }
    void SetChart(CZuRavid* chart) { m_chart = chart; }

private:
    CZuRavid* m_chart = nullptr;
    int m_dataValid = 0;
};

class TIDEWELL_CHART_EXPORT CQzZOverlay : public CQzOverlay {
public:
    const char* GetOverlayType() const override { return "Value Overlay"; }

    CQzPalette& GetPalette() { return m_palette; }
    const CQzPalette& GetPalette() const { return m_palette; }
    // The value range; here the one set with SetZRange, [0, 1] at first.
    virtual double GetZMin() const { return m_zMin; }
    virtual double GetZMax() const { return m_zMax; }
    void SetZRange(double zmin, double zmax) {
        m_zMin = zmin;
        m_zMax = zmax;
    }
    // Fits the palette to [GetZMin(), GetZMax()] unless it is locked.
    void UpdatePalette() { m_palette.Update(GetZMin(), GetZMax()); }

    // Called at the start of Draw: takes the printer step for the device
    // painted on (CalculatePrinterScaling).
    void PreRender(QPainter* painter) { CalculatePrinterScaling(painter); }
    // Raster overlays compute one pixel per step x step device pixels: 1 on
    // a screen or image, more on a device of higher resolution (a printer),
    // so that a raster's cost stays that of the screen.
    void CalculatePrinterScaling(QPainter* painter);
    int GetPrinterStep() const { return m_printerStep; }

private:
    CQzPalette m_palette;
    double m_zMin = 0.0;
    double m_zMax = 1.0;
    int m_printerStep = 1;
};
