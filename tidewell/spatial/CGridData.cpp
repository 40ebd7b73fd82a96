/*
 * Implements AData for values on a regular grid, kept in one owned float array. The geometry is
 * read from the spatial definition's CRegularGridInfo on each call, so counts, dimension and
 * layers fall to 0 when there is none. Iterators and the finder are created fresh around this
 * object. Clone copies the array and the filter state into a new object that shares the spatial
 * definition.
 */
#include "spatial/CGridData.h"

#include "model/CRegularGridInfo.h"
#include "model/CSpatialDef.h"
#include "spatial/CGridElement.h"
#include "spatial/CGridElementFinder.h"
#include "spatial/CGridNode.h"
#include "vuzude/CVuZudeography.h"

#include <algorithm>
#include <cstring>

namespace Vorn {

namespace {

CRectangle GridBounds(const CRegularGridInfo& g) {
    // Cell centres lie on grid points, so the box starts half a spacing below the first one. For
    // example, origin x 100, XMin 0, DX 10 and 5 cells give x from 95 over a width of 50.
    const CCoordinate min(g.Origin().x + g.XMin() - 0.5 * g.DX(), g.Origin().y + g.YMin() - 0.5 * g.DY(),
                          g.ZMin() - 0.5 * g.DZ());
    return CRectangle(min, g.XCount() * g.DX(), g.YCount() * g.DY(), g.ZCount() * g.DZ());
}

const char* ProjectionName(const CSpatialDef* def) {
    const CVuZudeography* c = def ? def->GetCartography() : nullptr;
    const char* name = c ? c->GetProjectionName() : nullptr;
    // A missing definition, cartography or name all become the empty string, so two grids without
    // a projection pass the name test.
    return name ? name : "";
}

} // namespace

CGridData::CGridData(EDataCarrier carrier, int unit, float* data, VornVariant undefValue, int itemNo,
                     CQzDateTime timestep, CSmartPtr<CSpatialDef> const& spatialDef)
    : AData(carrier, unit, undefValue, itemNo, timestep, spatialDef), m_data(data) {
    // Without a grid, the bounding rectangle is left as AData set it.
    if (CSmartPtr<CRegularGridInfo> grid = Grid()) BoundingRect(GridBounds(*grid));
}

CGridData::~CGridData() = default;

CSmartPtr<CRegularGridInfo> CGridData::Grid() const {
    CSmartPtr<CSpatialDef> def = SpatialDef();
    return def ? def->RegularGridInfo() : nullptr;
}

AData* CGridData::Clone(bool) {
    const int n = NumElements();
    float* copy = new float[static_cast<std::size_t>(n)];
    // Without a source array, the copy holds zeros rather than the undefined value.
    if (m_data) std::memcpy(copy, m_data.get(), static_cast<std::size_t>(n) * sizeof(float));
    else std::fill(copy, copy + n, 0.0f);
    CGridData* c = new CGridData(DataCarrier(), QTYUnit(), copy, UndefValue(), ItemNo(), Timestep(), SpatialDef());
    c->m_filteredElements = m_filteredElements;
    c->m_filteredNodes = m_filteredNodes;
    c->m_spatialFilters = m_spatialFilters;
    c->EnableFiltering(IsFilteringEnabled());
    c->BoundingRect(BoundingRect());
    return c;
}

int CGridData::CellCount(const CRegularGridInfo& g) {
    // An axis count of 1 or less is not multiplied in, so 10 x 1 x 0 gives 10 and 0 x 0 x 0 gives
    // 1. Products above 2^31 - 1 give 0.
    long long n = std::max(g.XCount(), 1);
    if (g.YCount() > 1) n *= g.YCount();
    if (g.ZCount() > 1) n *= g.ZCount();
    return n > 0x7fffffff ? 0 : static_cast<int>(n);
}

int CGridData::NumElements() const {
    CSmartPtr<CRegularGridInfo> g = Grid();
    return g ? CellCount(*g) : 0;
}

int CGridData::NumNodes() const {
    CSmartPtr<CRegularGridInfo> g = Grid();
    if (!g) return 0;
    // Unlike CellCount, a count of 1 here adds a factor of 2. For example, 10 x 1 x 0 cells give
    // 11 x 2 = 22 nodes.
    long long n = g->XCount() + 1;
    if (g->YCount() > 0) n *= g->YCount() + 1;
    if (g->ZCount() > 0) n *= g->ZCount() + 1;
    return n > 0x7fffffff ? 0 : static_cast<int>(n);
}

int CGridData::NumLayers() const {
    CSmartPtr<CRegularGridInfo> g = Grid();
    return g ? g->ZCount() : 0;
}

int CGridData::NumDim() const {
    CSmartPtr<CRegularGridInfo> g = Grid();
    return g ? g->NumDim() : 0;
}

CSmartPtr<AElementIterator> CGridData::GetElementIterator(bool filtered) {
    // Both iterators choose the filtered list through WalksFiltered, so elements and nodes follow
    // the same rule.
    if (WalksFiltered(filtered))
        return new CGridElement::Iterator(this, FilteredElements());
    return new CGridElement::Iterator(this);
}

CSmartPtr<ANodeIterator> CGridData::GetNodeIterator(bool filtered) {
    if (WalksFiltered(filtered))
        return new CGridNode::Iterator(this, FilteredNodes());
    return new CGridNode::Iterator(this);
}

bool CGridData::IsSpatiallyEqual(AData* other) {
    CGridData* o = dynamic_cast<CGridData*>(other);
    if (!o) return false;
    CSmartPtr<CSpatialDef> a = SpatialDef(), b = o->SpatialDef();
    if (std::strcmp(ProjectionName(a.get()), ProjectionName(b.get())) != 0) return false;
    CSmartPtr<CRegularGridInfo> g = Grid(), h = o->Grid();
    // Two grids without a CRegularGridInfo are equal; one with and one without are not.
    if (!g || !h) return !g && !h;
    // Doubles are compared with ==, so grids that differ only by rounding are unequal.
    return g->DX() == h->DX() && g->DY() == h->DY() && g->DZ() == h->DZ() && g->NumDim() == h->NumDim() &&
           g->XCount() == h->XCount() && g->YCount() == h->YCount() && g->ZCount() == h->ZCount() &&
           g->XMin() == h->XMin() && g->YMin() == h->YMin() && g->ZMin() == h->ZMin() &&
           g->Origin().x == h->Origin().x && g->Origin().y == h->Origin().y && g->Origin().z == h->Origin().z &&
           g->Orientation() == h->Orientation();
}

CSmartPtr<CElementFinder> CGridData::GetElementFinder() { return new CGridElementFinder(*this); }

} // namespace Vorn
