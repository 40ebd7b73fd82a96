// A picture of one item at one timestep as PNG bytes, drawn as `tidewell
// render` draws it (the chart library's picture with title and colour bar).
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <utility>

namespace Vorn {

class CPyFile;

struct CRenderOptions {
    int layer = 0;
    int width = 800, height = 600;
    std::string shading = "shaded"; // flat, shaded or none
    bool mesh = false, border = false, isolines = false;
    // The values the colour classes span; else those in view.
    std::optional<std::pair<double, double>> range;
    std::string palette = "rainbow";
    std::string title, unit;
};

pybind11::bytes Render(CPyFile& file, int item, int timestep, const CRenderOptions& options);

} // namespace Vorn
