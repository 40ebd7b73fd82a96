// The netCDF side of the layout: checked netCDF calls and the netCDF types
// the item data types are stored in.
#pragma once

#include "strata/StrataFile.h"

#include <netcdf.h>

#include <string>

namespace tw::strata {

// Throws the netCDF status with its text, naming the file and what was done.
void check(int status, const rvxFile& file, const std::string& what);

// The netCDF type a data type is stored in. Files are 64-bit offset (CDF-2),
// which has no unsigned types: unsigned values keep their bits in the signed
// type of the same width, marked with the netCDF attribute _Unsigned = "true".
nc_type ncType(int dataType);
bool isUnsigned(int dataType);
// The data type of values stored as `type`, marked unsigned or not; 0 for
// none. CDF-5 files written earlier hold unsigned values in NC_UINT and NC_USHORT.
int dataTypeOf(nc_type type, bool markedUnsigned);
// True when a variable of netCDF type `type` holds values of `dataType`.
bool holds(nc_type type, int dataType);

} // namespace tw::strata
