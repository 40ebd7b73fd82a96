/*
 * Gives the byte width of each data type code and the number of dimensions of each axis kind, and
 * derives an axis's element count from these. requireDataType and the element count build on these
 * tables, and errors leave through fail as a thrown Failure.
 */
#include "strata/StrataModel.h"

#include <string>

namespace tw::strata {

void fail(int status, std::string text) { throw Failure{status, std::move(text)}; }

std::size_t elementWidth(int dataType) {
    switch (dataType) {
    case Float: return 4;
    case Double: return 8;
    case Byte: return 1;
    case Int: return 4;
    case UInt: return 4;
    case Short: return 2;
    case UShort: return 2;
    default: return 0;
    }
}

void requireDataType(int dataType, const char* what) {
    if (elementWidth(dataType) == 0)
        fail(RVX_E_ARGUMENT, std::string(what) + ": unknown data type " + std::to_string(dataType) +
                                 " (1 to 7 are known)");
}

int axisDimensions(int kind) {
    switch (kind) {
    case 1: return 0;
    case 2: case 3: case 4: return 1;
    case 5: case 6: case 7: return 2;
    case 8: case 9: case 10: return 3;
    case 11: return 4;
    default: return -1;
    }
}

std::int64_t axisElements(const Axis& axis) {
    const int dims = axisDimensions(axis.kind);
    if (dims < 0) return -1;
    if (dims == 0) return 1;
    std::int64_t n = axis.counts[0];
    // The first count must be at least 1, even when later counts are 0.
    if (n < 1) return -1;
    for (int d = 1; d < dims; ++d) {
        if (axis.counts[d] < 0) return -1;
        if (axis.counts[d] > 1) n *= axis.counts[d];
        // Each step stays below 2^31, so the next product fits in 64 bits. For example, kind 5
        // with counts {100, 200} gives 20000.
        if (n > kMaxElements) return -1;
    }
    return n;
}

} // namespace tw::strata
