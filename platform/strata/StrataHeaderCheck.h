// A walk over the header of a netCDF classic file before netCDF reads it, so
// that no count or length in it makes netCDF allocate beyond the file's size.
#pragma once

#include "strata/StrataModel.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tw::strata {

// Reads `n` bytes of the file at `offset`; false past its end.
using ReadAt = std::function<bool(std::uint64_t offset, void* out, std::size_t n)>;

// Checks every count and length against the bytes that follow it, and gives
// the offset where each variable's data begins, in variable order.
std::vector<std::uint64_t> checkClassicHeader(const ReadAt& readAt, std::uint64_t size,
                                              const std::string& name);

} // namespace tw::strata
