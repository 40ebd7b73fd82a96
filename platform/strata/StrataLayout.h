// The netCDF layout of an rvx file (described in StrataFile.h), as the file
// operations use it: defining it and writing its attributes
// (StrataLayoutWrite.cpp), the UGRID mesh (StrataUgrid.cpp), and reading it
// back with every count checked (StrataLayoutRead.cpp).
#pragma once

#include "strata/StrataFile.h"
#include "strata/StrataNetcdf.h"

#include <cstdint>
#include <vector>

namespace tw::strata {

// A new file in define mode: every variable and attribute, then data mode, the
// pending static values and the mesh connectivity.
void defineNewFile(rvxFile& file);
// Adds a static item to a file in data mode and writes its pending values.
void defineStatic(rvxFile& file, StaticEntry& entry, int number);
// Rewrites the header and item attributes and the CF times (after changes).
void rewriteAttributes(rvxFile& file);
// Adds the UGRID mesh when the statics now form one, or refreshes its connectivity.
void updateMesh(rvxFile& file);

// Reads header, items and statics; `size` is the file's length in bytes and
// `begins` the data offsets of its variables (checkClassicHeader).
void loadLayout(rvxFile& file, rvxHeader& header, std::uint64_t size,
                const std::vector<std::uint64_t>& begins);

// The CF time (seconds since the reference of the time units) of a timestep.
double cfTime(const rvxHeader& header, int timestep, double rawTime);

} // namespace tw::strata
