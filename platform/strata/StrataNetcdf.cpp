/*
 * Converts between item data types and the netCDF types that store them, and turns any netCDF
 * status other than NC_NOERR into a failure naming the file and the action.
 */
#include "strata/StrataNetcdf.h"

namespace tw::strata {

void check(int status, const rvxFile& file, const std::string& what) {
    if (status != NC_NOERR) fail(status, about(file, what + ": " + nc_strerror(status)));
}

nc_type ncType(int dataType) {
    switch (dataType) {
    case Float: return NC_FLOAT;
    case Double: return NC_DOUBLE;
    case Byte: return NC_BYTE;
    case Int: case UInt: return NC_INT;
    case Short: case UShort: return NC_SHORT;
    default: return NC_NAT;
    }
}

bool isUnsigned(int dataType) { return dataType == UInt || dataType == UShort; }

int dataTypeOf(nc_type type, bool markedUnsigned) {
    switch (type) {
    case NC_FLOAT: return Float;
    case NC_DOUBLE: return Double;
    // There is no data type for an unsigned byte, so it gives 0, the same as an unknown type.
    case NC_BYTE: return markedUnsigned ? 0 : Byte;
    case NC_INT: return markedUnsigned ? UInt : Int;
    case NC_SHORT: return markedUnsigned ? UShort : Short;
    case NC_UINT: return UInt;
    case NC_USHORT: return UShort;
    default: return 0;
    }
}

bool holds(nc_type type, int dataType) {
    return type == ncType(dataType) || (dataType == UInt && type == NC_UINT) ||
           (dataType == UShort && type == NC_USHORT);
}

} // namespace tw::strata
