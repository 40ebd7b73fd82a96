/*
 * Converts between a data object and a flat float array by dispatching on its concrete type. Mesh
 * data uses its bulk node or element methods. Grid data is read and written through its raw float
 * buffer. Any other type goes value by value through its iterator. NaN marks an undefined value in
 * both directions.
 */
#include "PyValues.h"

#include "spatial/AData.h"
#include "spatial/CGridData.h"
#include "spatial/CNodeElementData.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace Vorn {

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

bool OnNodes(const AData& data) { return data.DataCarrier() == EDataCarrier::Nodes; }

} // namespace

std::size_t ValueCount(AData& data) {
    // For mesh data, the count is the length of the node or element column, whichever carries the
    // values.
    if (auto* mesh = dynamic_cast<CNodeElementData*>(&data)) return mesh->Column(OnNodes(data)).size();
    // For grid data, the count is the number of cells.
    if (dynamic_cast<CGridData*>(&data)) return static_cast<std::size_t>(data.NumElements());
    return data.GetValueIterator(false)->length();
}

void CopyValues(AData& data, std::span<float> out) {
    if (auto* mesh = dynamic_cast<CNodeElementData*>(&data)) {
        if (OnNodes(data)) mesh->GetNodeValues(out, kNaN);
        else mesh->GetElementValues(out, kNaN);
        return;
    }
    if (auto* grid = dynamic_cast<CGridData*>(&data)) {
        // A grid keeps plain floats: undefined is the undefined value itself.
        const float undef = static_cast<float>(data.UndefValue());
        const float* values = grid->Data();
        // Reads out.size() floats from the buffer, so out must not be longer than the grid.
        std::transform(values, values + out.size(), out.begin(),
                       [undef](float v) { return v == undef ? kNaN : v; });
        return;
    }
    CSmartPtr<AValueIterator> it = data.GetValueIterator(false);
    // Stops at whichever ends first; any rest of out is left as it was.
    for (std::size_t i = 0; i < out.size() && it->next(); ++i) {
        const VornVariant v = it->value();
        out[i] = v.IsUndef() || v.IsEmpty() ? kNaN : static_cast<float>(static_cast<double>(v));
    }
}

void StoreValues(AData& data, std::span<const float> values, float undef) {
    const auto stored = [undef](float v) { return std::isnan(v) ? undef : v; };
    if (auto* mesh = dynamic_cast<CNodeElementData*>(&data)) {
        const bool nodes = OnNodes(data);
        // When the mesh offers a float buffer, it is filled in place and handed back. Otherwise a
        // converted copy goes through SetNodeValues or SetElementValues.
        if (float* target = mesh->PrepareFloats(nodes)) {
            std::transform(values.begin(), values.end(), target, stored);
            mesh->TakeFloats(nodes, undef);
            return;
        }
        std::vector<float> copy(values.size());
        std::transform(values.begin(), values.end(), copy.begin(), stored);
        if (nodes) mesh->SetNodeValues(copy, undef);
        else mesh->SetElementValues(copy, undef);
        return;
    }
    if (auto* grid = dynamic_cast<CGridData*>(&data)) {
        std::transform(values.begin(), values.end(), grid->Data(), stored);
        return;
    }
    CSmartPtr<AValueIterator> it = data.GetValueIterator(false);
    // One variant, marked undefined and carrying undef, is reused for every NaN.
    VornVariant undefined(undef);
    undefined.SetUndef();
    for (std::size_t i = 0; i < values.size() && it->next(); ++i)
        it->value(std::isnan(values[i]) ? undefined : VornVariant(values[i]));
}

} // namespace Vorn
