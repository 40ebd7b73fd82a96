// What the UGRID part of the layout shares with the writing part: the
// attribute writer, dimensions and variable names, define mode and the CF
// grid mapping.
#pragma once

#include "strata/StrataFile.h"
#include "strata/StrataNetcdf.h"

#include <netcdf.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace tw::strata {

// Writes attributes of one open file; a failure throws, naming the attribute.
struct Writer {
    rvxFile& file;
    int nc;

    void text(int var, const char* name, const std::string& value) {
        check(nc_put_att_text(nc, var, name, value.size(), value.data()), file,
              std::string("writing attribute ") + name);
    }
    void typed(int var, const char* name, nc_type type, std::size_t count, const void* data) {
        check(nc_put_att(nc, var, name, type, count, data), file,
              std::string("writing attribute ") + name);
    }
    void integer(int var, const char* name, int value) { typed(var, name, NC_INT, 1, &value); }
    void real(int var, const char* name, double value) { typed(var, name, NC_DOUBLE, 1, &value); }
    void remove(int var, const char* name) {
        const int status = nc_del_att(nc, var, name);
        if (status != NC_ENOTATT) check(status, file, std::string("removing attribute ") + name);
    }
};

// The dimension `base` (or base_2, ...) of `size`, made when there is none.
int dimensionFor(rvxFile& file, const std::string& base, std::int64_t size);
// A variable name from an item name that no variable or dimension has yet.
std::string variableName(const rvxFile& file, const std::string& wanted, const std::string& fallback);

// In define mode: the CF grid mapping of the file's projection (made when
// PROJ knows it), the grid_mapping of the data variables, and the standard
// names and units of the x and y coordinates (the mesh's nodes or the grid's
// axes). The axes of a rotated grid are not those of the CRS: they get
// neither standard names nor a grid mapping.
void writeGeography(Writer& w);

// Leaving define mode (with room for later attribute changes) and entering it.
void enddef(rvxFile& file);
void redef(rvxFile& file);

} // namespace tw::strata
