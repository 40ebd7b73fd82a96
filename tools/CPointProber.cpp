/*
 * Answers value queries at points on one data object. The constructor picks a route once: the
 * data's interpolator if it offers one, otherwise its element finder. At follows that route. The
 * interpolator gets the points' projection passed along. On the finder route, At converts the
 * point into the data's own cartography before looking up the cell. PointCrs builds the points'
 * projection for a command-line option and checks that it converts at one point of the file's
 * extent.
 */
#include "CPointProber.h"

#include "model/CFEMInfo.h"
#include "model/CRegularGridInfo.h"
#include "model/CSpatialDef.h"
#include "model/CTidewell.h"
#include "spatial/AData.h"
#include "spatial/AElement.h"
#include "spatial/CElementFinder.h"
#include "spatial/IInterpolator.h"
#include "vuzude/CVuZudeography.h"

#include <cmath>

namespace Vorn {

CPointProber::CPointProber(AData& data, CVuZudeography* crs) : m_data(data), m_crs(crs) {
    m_interpolator = data.CreateInterpolator();
    // The finder is fetched only when there is no interpolator, so at most one route is set; with
    // neither, CanProbe is false.
    if (!m_interpolator) m_finder = data.GetElementFinder();
    CSmartPtr<CSpatialDef> def = data.SpatialDef();
    // m_own stays null without a spatial definition, and then points are looked up as given.
    m_own = def ? def->GetCartography() : nullptr;
}

CPointProber::~CPointProber() = default;

bool CPointProber::CanProbe() const { return m_interpolator || m_finder; }

std::optional<double> CPointProber::At(double x, double y, double z) {
    if (m_interpolator) {
        const double v = m_interpolator->Interpolate(x, y, z, m_crs);
        // The undefined value is compared after conversion to double; NaN and infinities also
        // count as no value.
        if (v == static_cast<double>(m_data.UndefValue()) || !std::isfinite(v)) return std::nullopt;
        return v;
    }
    // Conversion happens only when both projections are known; x and y are converted in place on
    // the copies, and z is left as given. A point ConvertFrom cannot convert throws CString and
    // has no value.
    if (m_crs && m_own) {
        try {
            m_own->ConvertFrom(*m_crs, x, y);
        } catch (const CString&) {
            return std::nullopt;
        }
    }
    // At relies on CanProbe being true: on this route m_finder is the only lookup.
    AElement* cell = m_finder->FindElement(x, y, z);
    if (!cell) return std::nullopt;
    const VornVariant& v = cell->Value();
    if (v.IsUndef() || v.IsEmpty()) return std::nullopt;
    return static_cast<double>(v);
}

bool CPointProber::PointCrs(const char* option, const std::string& text, const CString& path, CTidewell& manager,
                            std::unique_ptr<CVuZudeography>& crs, CString& why) {
    // An empty text succeeds and leaves `crs` as the caller passed it.
    if (text.empty()) return true;
    crs = std::make_unique<CVuZudeography>(text.c_str(), 0, 0, 0);
    if (!crs->IsKnown()) {
        why = CString::Formatted("%s: '%s' is not a CRS that PROJ knows", option, text.c_str());
        return false;
    }
    CSmartPtr<CSpatialDef> def = manager.DefaultSpatialDef();
    const CVuZudeography* own = def ? def->GetCartography() : nullptr;
    const char* name = own ? own->GetProjectionName() : "";
    // A mesh is tested at the centre of its bounding rectangle, and a grid at its origin shifted
    // by its minimum x and y. Without either, `middle` keeps its default value.
    CCoordinate middle;
    if (CSmartPtr<CFEMInfo> mesh = def ? def->FEMInfo() : nullptr) mesh->BoundingRect().GetCenter(middle);
    else if (CSmartPtr<CRegularGridInfo> grid = def ? def->RegularGridInfo() : nullptr)
        middle = CCoordinate(grid->Origin().x + grid->XMin(), grid->Origin().y + grid->YMin());
    try {
        // A file without a projection goes through the same catch, so it gets the same message
        // with an empty projection name.
        if (!own) throw CString("no projection");
        // The converted coordinates are not used; only whether ConvertFrom throws matters.
        crs->ConvertFrom(*own, middle.x, middle.y);
    } catch (const CString&) {
        why = CString::Formatted("%s: points in '%s' cannot be converted to the file's projection '%s'",
                                 path.GetString(), text.c_str(), name);
        return false;
    }
    return true;
}

} // namespace Vorn
