// CPointProber: the value of one data object at points, as `tidewell probe`
// and the Python module ask for it. Mesh data is interpolated between element
// centres; a grid gives the value of the cell that holds the point. A point
// outside the mesh or grid, or where the value is undefined, has no value.
#pragma once

#include "foundation/CSmartPtr.h"
#include "runtime/CString.h"

#include <memory>
#include <optional>
#include <string>

class CVuZudeography;

namespace Vorn {

class AData;
class CElementFinder;
class CTidewell;
class IInterpolator;

class CPointProber {
public:
    // `crs` (not owned, may be null) is the points' projection when it
    // differs from the data's.
    CPointProber(AData& data, CVuZudeography* crs);
    ~CPointProber();
    CPointProber(const CPointProber&) = delete;
    CPointProber& operator=(const CPointProber&) = delete;

    // Whether the data object can be probed at all (a mesh or a grid).
    bool CanProbe() const;
    std::optional<double> At(double x, double y, double z);

    // The projection named by `text` (EPSG code, WKT, PROJ string, LONG/LAT,
    // UTM-32, ...) for points given in it; null for an empty text. False with
    // `why` when PROJ does not know it or it cannot be converted to the
    // projection of the file `path` open in `manager` (tried at the middle of
    // the file's extent); `option` names the setting in the message ("--crs").
    static bool PointCrs(const char* option, const std::string& text, const CString& path, CTidewell& manager,
                         std::unique_ptr<CVuZudeography>& crs, CString& why);

private:
    AData& m_data;
    CVuZudeography* m_crs;
    const CVuZudeography* m_own = nullptr;
    CSmartPtr<IInterpolator> m_interpolator;
    CSmartPtr<CElementFinder> m_finder;
};

} // namespace Vorn
