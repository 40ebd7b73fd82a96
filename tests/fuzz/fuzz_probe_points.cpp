// Fuzz target for the points reader of `tidewell probe`: any text gives
// either finite points from the lines it names, or a one-line reason that
// starts with the path.
#include "CProbePoints.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<CProbePoint> points;
    std::string why;
    if (!CProbePoints::Parse(text, "points.csv", points, why)) {
        Require(why.rfind("points.csv: ", 0) == 0);
        Require(why.find('\n') == std::string::npos && why.find('\r') == std::string::npos);
        return 0;
    }
    Require(!points.empty() && why.empty());
    int previous = 0;
    for (const CProbePoint& p : points) {
        Require(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        Require(p.hasZ || p.z == 0);
        Require(p.line > previous);
        previous = p.line;
    }
    return 0;
}
