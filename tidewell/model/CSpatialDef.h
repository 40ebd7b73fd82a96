// CSpatialDef: where an item's values live: on a regular grid or on a mesh
// (the spatial information), in which map projection and coordinate unit.
#pragma once

#include "foundation/CSmartPtr.h"
#include "foundation/CTWError.h"
#include "model/CSpatialInfo.h"
#include "runtime/CString.h"
#include "tidewell_export.h"

#include <memory>

class CVuZudeography;

namespace Vorn {

class AData;
class CFEMInfo;
class CRegularGridInfo;
class CTidewell;

class TIDEWELL_EXPORT CSpatialDef : public CSmartPtrAble {
public:
    explicit CSpatialDef(CTidewell* manager);
    // A deep copy owned by `manager`: the information is cloned and a new
    // cartography is made from the projection.
    CSpatialDef(CSpatialDef& other, CTidewell* manager);
    ~CSpatialDef() override;
    CSpatialDef(const CSpatialDef&) = delete;
    CSpatialDef& operator=(const CSpatialDef&) = delete;

    static CSmartPtr<CSpatialDef> CreateFEMDef(CString& projection, int unit, CSmartPtr<CFEMInfo> info,
                                               CTidewell* manager);
    static CSmartPtr<CSpatialDef> CreateRegularGridDef(CString projection, int unit,
                                                       CSmartPtr<CRegularGridInfo> info, CTidewell* manager);

    // The information as the requested kind; null when it is the other kind.
    CSmartPtr<CFEMInfo> FEMInfo() const;
    CSmartPtr<CRegularGridInfo> RegularGridInfo() const;
    CSmartPtr<CSpatialInfo> SpatialInfo() const { return m_info; }

    int NumDim() const { return m_numDim; }
    void NumDim(int n) { m_numDim = n; }
    int QTYUnit() const { return m_unit; }
    void QTYUnit(int unit) { m_unit = unit; }
    const CString& Projection() const { return m_projection; }
    CVuZudeography* GetCartography() const { return m_cartography.get(); }
    CTidewell* Tidewell() const { return m_manager; }

    // Spatial timesteps, through the owner's bridge.
    CTWError ReadTimestep(int t, CSmartPtr<AData>* out);
    CTWError WriteTimestep(int t, CSmartPtr<AData> data);

private:
    void MakeCartography(double originX, double originY, double orientation);

    CSmartPtr<CSpatialInfo> m_info;
    CTidewell* m_manager;
    int m_numDim = 0;
    std::unique_ptr<CVuZudeography> m_cartography;
    CString m_projection;
    int m_unit = 0;
};

} // namespace Vorn
