/*
 * Derives the CF standard names and units for x and y from a projection string, with the CRS
 * description when CVuZudeography gives one; unknown projections get plain metres.
 */
#include "strata/StrataGeography.h"

#include <charconv>

namespace tw::strata {

CfCoordinates cfCoordinates(const std::string& projection) {
    CfCoordinates c;
    CVuZudeography::CfDescription crs;
    if (CVuZudeography(projection.c_str(), 0, 0, 0).DescribeForCf(crs)) c.crs = crs;
    if (c.crs && c.crs->geographic) {
        c.xStandardName = "longitude";
        c.yStandardName = "latitude";
        c.xUnits = "degrees_east";
        c.yUnits = "degrees_north";
        return c;
    }
    c.xStandardName = "projection_x_coordinate";
    c.yStandardName = "projection_y_coordinate";
    c.xUnits = "m";
    // Units other than the metre are written as their factor in shortest round-trip form, e.g.
    // "0.3048 m".
    if (c.crs && c.crs->metresPerUnit != 1.0) {
        char factor[32];
        const auto end = std::to_chars(factor, factor + sizeof factor, c.crs->metresPerUnit).ptr;
        c.xUnits = std::string(factor, end) + " m";
    }
    c.yUnits = c.xUnits;
    return c;
}

} // namespace tw::strata
