/*
 * Implements spatial definitions. The factory functions wrap regular-grid or mesh information and
 * build a cartography from the projection, and spatial timestep reads and writes go through the
 * manager's bridge. The copy constructor clones the information and makes a new cartography
 * instead of sharing them.
 */
#include "model/CSpatialDef.h"

#include "model/ABridge.h"
#include "model/CFEMInfo.h"
#include "model/CRegularGridInfo.h"
#include "model/CTidewell.h"
#include "spatial/AData.h"
#include "vuzude/CVuZudeography.h"

namespace Vorn {

CSpatialDef::CSpatialDef(CTidewell* manager) : m_manager(manager) {}

CSpatialDef::CSpatialDef(CSpatialDef& other, CTidewell* manager)
    : m_manager(manager), m_numDim(other.m_numDim), m_projection(other.m_projection), m_unit(other.m_unit) {
    // The clone must come first because RegularGridInfo() below reads m_info, so the cartography
    // takes the cloned grid's origin and orientation; a mesh or missing information gives origin
    // 0, 0 and orientation 0.
    if (other.m_info) m_info = other.m_info->Clone(true);
    if (CSmartPtr<CRegularGridInfo> grid = RegularGridInfo())
        MakeCartography(grid->Origin().x, grid->Origin().y, grid->Orientation());
    else
        MakeCartography(0, 0, 0);
}

CSpatialDef::~CSpatialDef() = default;

void CSpatialDef::MakeCartography(double originX, double originY, double orientation) {
    m_cartography = std::make_unique<CVuZudeography>(m_projection, originX, originY, orientation);
}

CSmartPtr<CSpatialDef> CSpatialDef::CreateFEMDef(CString& projection, int unit, CSmartPtr<CFEMInfo> info,
                                                 CTidewell* manager) {
    CSmartPtr<CSpatialDef> def = new CSpatialDef(manager);
    def->m_projection = projection;
    def->m_unit = unit;
    // A mesh with one or more layers counts as three-dimensional; 0 layers, or no information,
    // gives 2.
    def->m_numDim = (info && info->NumLayers() >= 1) ? 3 : 2;
    def->m_info = info.get();
    def->MakeCartography(0, 0, 0);
    return def;
}

CSmartPtr<CSpatialDef> CSpatialDef::CreateRegularGridDef(CString projection, int unit,
                                                         CSmartPtr<CRegularGridInfo> info, CTidewell* manager) {
    CSmartPtr<CSpatialDef> def = new CSpatialDef(manager);
    def->m_projection = projection;
    def->m_unit = unit;
    // The grid's own count of positive spacings, e.g. 2 for a grid with positive dx and dy; no
    // information gives 0.
    def->m_numDim = info ? info->NumDim() : 0;
    def->m_info = info.get();
    if (info)
        def->MakeCartography(info->Origin().x, info->Origin().y, info->Orientation());
    else
        def->MakeCartography(0, 0, 0);
    return def;
}

// dynamic_cast yields null when the information is the other kind or absent.
CSmartPtr<CFEMInfo> CSpatialDef::FEMInfo() const { return dynamic_cast<CFEMInfo*>(m_info.get()); }

CSmartPtr<CRegularGridInfo> CSpatialDef::RegularGridInfo() const {
    return dynamic_cast<CRegularGridInfo*>(m_info.get());
}

CTWError CSpatialDef::ReadTimestep(int t, CSmartPtr<AData>* out) {
    // Without a manager or bridge the call returns the generic failure instead of reaching the
    // bridge.
    if (!m_manager || !m_manager->Bridge()) return CTWError::Failure();
    return m_manager->Bridge()->ReadSpatialTimestep(t, out);
}

CTWError CSpatialDef::WriteTimestep(int t, CSmartPtr<AData> data) {
    if (!m_manager || !m_manager->Bridge()) return CTWError::Failure();
    return m_manager->Bridge()->WriteSpatialTimestep(t, data);
}

} // namespace Vorn
