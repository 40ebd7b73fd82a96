// The values of a data object as one float per carried value, in the data
// object's value order (elements or nodes of a mesh, cells of a grid with x
// fastest), NaN where a value is undefined; and the way back.
#pragma once

#include <cstddef>
#include <span>

namespace Vorn {

class AData;

// The number of values the data object carries.
std::size_t ValueCount(AData& data);
// Copies them into `out` (ValueCount floats), NaN for an undefined value.
void CopyValues(AData& data, std::span<float> out);
// Sets them from `values` (ValueCount floats); a NaN becomes undefined,
// stored as `undef`.
void StoreValues(AData& data, std::span<const float> values, float undef);

} // namespace Vorn
