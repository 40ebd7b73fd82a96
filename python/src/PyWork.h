// The work functions of the module: statistics over time, values at points
// and the equation language over a file.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <map>
#include <string>
#include <vector>

namespace Vorn {

class CPyFile;

// Per value, the statistics named in `which` ("min", "max", "mean", "std")
// over the timesteps of item `item`, as arrays by name.
pybind11::dict Stats(CPyFile& file, int item, const std::vector<std::string>& which, pybind11::object progress);

// Item `item` at the points (n x 2 or n x 3, in `crs` when not empty) at
// each of `timesteps`: a timesteps x points array, NaN where there is no
// value.
pybind11::array_t<double> Probe(CPyFile& file, int item,
                                pybind11::array_t<double, pybind11::array::c_style | pybind11::array::forcecast> points,
                                const std::string& crs, const std::vector<int>& timesteps);

// The equation `expression` evaluated over `in`, written to `out` as
// `tidewell calc` does.
void Calc(const std::string& in, const std::string& out, const std::string& expression,
          const std::map<std::string, int>& variables, const std::string& unit, bool append,
          pybind11::object progress);

} // namespace Vorn
