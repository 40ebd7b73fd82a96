// How the coordinates of an rvx or rvxu file are labelled for CF readers,
// from the file's projection text as PROJ understands it.
#pragma once

#include "vuzude/CVuZudeography.h"

#include <optional>
#include <string>

namespace tw::strata {

struct CfCoordinates {
    // "longitude"/"latitude" for geographic CRSs, else "projection_x_coordinate"/"..._y_...".
    std::string xStandardName, yStandardName;
    // "degrees_east"/"degrees_north"; for projected and local coordinates the
    // CRS's linear unit ("m", or metres scaled, such as "0.3048006096012192 m").
    std::string xUnits, yUnits;
    // The CRS for a CF grid mapping; none for local ("NON-UTM") and unknown projections.
    std::optional<CVuZudeography::CfDescription> crs;
};

CfCoordinates cfCoordinates(const std::string& projection);

} // namespace tw::strata
