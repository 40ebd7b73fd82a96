// Recognising a two-dimensional rvxu mesh and turning its static items into
// the UGRID face-node connectivity.
#pragma once

#include "strata/StrataModel.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tw::strata {

struct MeshCounts {
    std::int64_t nodes = 0, faces = 0;
};

// Node and element counts of a two-dimensional rvxu header: data type 2001 or
// 2002 whose first custom block is "TARN_FM" (dimension 2, no layers) or "FEM".
std::optional<MeshCounts> meshCounts(const rvxHeader& header);

struct MeshTopology {
    std::size_t maxNodes = 0;
    std::vector<int> faceNodes; // faces x maxNodes node positions from 0, -1 fills
};

// From static items 1 (node ids), 8 (node count per element) and 9 (node ids of
// the elements one after the other); nothing when they do not form a mesh.
// Each face lists its nodes anticlockwise (UGRID's order): a face whose nodes
// x, y (static items 2 and 3) run clockwise is reversed. Static item 9 keeps
// the order it was given; only this view of the mesh changes.
std::optional<MeshTopology> meshTopology(const MeshCounts& counts, std::span<const int> nodeIds,
                                         std::span<const int> nodeCounts,
                                         std::span<const int> faceNodeIds,
                                         std::span<const double> x, std::span<const double> y);

} // namespace tw::strata
