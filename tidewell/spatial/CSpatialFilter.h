// CSpatialFilter: a polygon (tested in x and y) that restricts a data object's
// items to those inside it, optionally on one layer only.
#pragma once

#include "foundation/CPolygon.h"
#include "tidewell_export.h"

namespace Vorn {

class TIDEWELL_EXPORT CSpatialFilter : public CPolygon {
public:
    explicit CSpatialFilter(const CPolygon& area, int layer = -1) : CPolygon(area), m_layer(layer) {}
    CSpatialFilter(const CSpatialFilter&) = default;
    CSpatialFilter& operator=(const CSpatialFilter&) = default;
    virtual ~CSpatialFilter() = default;

    // -1: all layers.
    int LayerNo() const { return m_layer; }
    void LayerNo(int layer) { m_layer = layer; }

private:
    int m_layer;
};

} // namespace Vorn
