#include "spatial/CGridElementFinder.h"

#include "model/CRegularGridInfo.h"
#include "spatial/CGridData.h"

#include <algorithm>
#include <cmath>

namespace Vorn {

namespace {

// The cell index along one axis of `count` cells whose first cell is centred
// at `first`; -1 outside. An axis the grid does not have (count 0) or of
// spacing 0 has index 0.
int CellIndex(double v, double first, double spacing, int count) {
    if (spacing == 0.0 || count <= 0) return 0;
    const double t = (v - first) / spacing + 0.5;
    if (!(t >= 0.0) || t > count) return -1; // NaN too
    const int i = static_cast<int>(std::floor(t));
    return i < count ? i : count - 1; // the upper border belongs to the last cell
}

} // namespace

CGridElementFinder::CGridElementFinder(CGridData& data)
    : m_data(&data), m_elements(data.GetElementIterator(false)) {}

// A copy searches the same grid with an iterator of its own.
CGridElementFinder::CGridElementFinder(const CGridElementFinder& o)
    : CElementFinder(o), m_data(o.m_data), m_elements(o.m_data->GetElementIterator(false)) {}

int CGridElementFinder::FindIndex(double x, double y, double z) const {
    CSmartPtr<CRegularGridInfo> g = m_data->Grid();
    if (!g || !m_data->Data()) return -1;
    const int i = CellIndex(x, g->Origin().x + g->XMin(), g->DX(), g->XCount());
    const int j = CellIndex(y, g->Origin().y + g->YMin(), g->DY(), g->YCount());
    const int k = CellIndex(z, g->ZMin(), g->DZ(), g->ZCount());
    const int nx = std::max(g->XCount(), 1), ny = std::max(g->YCount(), 1);
    if (i < 0 || j < 0 || k < 0) return -1;
    const long long position = i + static_cast<long long>(nx) * (j + static_cast<long long>(ny) * k);
    return position < m_data->NumElements() ? static_cast<int>(position) : -1;
}

AElement* CGridElementFinder::FindElement(double x, double y, double z) {
    const int position = FindIndex(x, y, z);
    if (position < 0 || !m_elements || !m_elements->idx(position)) return nullptr;
    return m_elements->element();
}

AElement* CGridElementFinder::FindElement(CCoordinate& p) { return FindElement(p.x, p.y, p.z); }

} // namespace Vorn
