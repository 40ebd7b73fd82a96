/*
 * Recognises a two-dimensional mesh from the first custom block of a header and builds a
 * fixed-width face-node table from three parallel inputs: node ids, a node count per face, and all
 * faces' node ids one after the other. meshCounts gives the node and face totals, and meshTopology
 * checks every input length against them before it reads anything. Node ids become zero-based
 * positions through a lookup built once, and each face is turned anticlockwise using the node
 * coordinates.
 */
#include "strata/StrataMesh.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tw::strata {

namespace {
// UGRID faces have at least three corners; more than this is no element type we write.
constexpr int kMaxFaceNodes = 64;

// Twice the signed area of a face (shoelace, relative to its first node so that
// large map coordinates keep their precision): positive when anticlockwise.
double signedArea(std::span<const int> face, std::span<const double> x, std::span<const double> y) {
    // Example: the triangle (0,0),(1,0),(0,1) sums to 0 + 1 + 0 = 1, which is positive and twice
    // its area of 0.5.
    const double x0 = x[static_cast<std::size_t>(face[0])], y0 = y[static_cast<std::size_t>(face[0])];
    double area = 0;
    for (std::size_t k = 0; k < face.size(); ++k) {
        const auto a = static_cast<std::size_t>(face[k]);
        const auto b = static_cast<std::size_t>(face[(k + 1) % face.size()]);
        area += (x[a] - x0) * (y[b] - y0) - (x[b] - x0) * (y[a] - y0);
    }
    return area;
}

std::vector<int> blockInts(const rvxCustomBlock& block) {
    std::vector<int> values(static_cast<std::size_t>(block.size));
    // Copying the ints out of the byte buffer avoids reading them through a pointer that may be
    // misaligned.
    std::memcpy(values.data(), block.data.data(), values.size() * sizeof(int));
    return values;
}
} // namespace

std::optional<MeshCounts> meshCounts(const rvxHeader& header) {
    if ((header.dataType != 2001 && header.dataType != 2002) || header.blocks.empty())
        return std::nullopt;
    const rvxCustomBlock& block = *header.blocks.front();
    if (block.dataType != Int) return std::nullopt;
    const std::vector<int> v = blockInts(block);
    MeshCounts counts;
    if (block.name == "TARN_FM" && v.size() >= 4 && v[2] == 2 && v[3] == 0)
        counts = {v[0], v[1]};
    else if (block.name == "FEM" && v.size() >= 2)
        counts = {v[0], v[1]};
    else
        return std::nullopt;
    // For example, an "FEM" block holding {2, 5} is refused, since a face needs at least three
    // nodes.
    if (counts.nodes < 3 || counts.faces < 1) return std::nullopt;
    return counts;
}

std::optional<MeshTopology> meshTopology(const MeshCounts& counts, std::span<const int> nodeIds,
                                         std::span<const int> nodeCounts,
                                         std::span<const int> faceNodeIds,
                                         std::span<const double> x, std::span<const double> y) {
    // Any length mismatch gives nothing rather than a partial mesh.
    if (static_cast<std::int64_t>(nodeIds.size()) != counts.nodes || x.size() != nodeIds.size() ||
        y.size() != nodeIds.size() ||
        static_cast<std::int64_t>(nodeCounts.size()) != counts.faces)
        return std::nullopt;

    std::size_t total = 0, maxNodes = 0;
    for (int n : nodeCounts) {
        // Keeping each count within 3..kMaxFaceNodes also bounds the width of each row in the
        // table.
        if (n < 3 || n > kMaxFaceNodes) return std::nullopt;
        total += static_cast<std::size_t>(n);
        maxNodes = std::max(maxNodes, static_cast<std::size_t>(n));
    }
    // An exact match means that reading faceNodeIds[next++] below never runs past the end.
    if (total != faceNodeIds.size()) return std::nullopt;

    // Node ids to positions: a table over the ids' range when they are about
    // as many as the range is wide (as numbered meshes are), else a hash map.
    // (plain names, not a structured binding: the lambda below captures them)
    const int lowest = nodeIds.empty() ? 0 : std::ranges::min(nodeIds);
    const int highest = nodeIds.empty() ? -1 : std::ranges::max(nodeIds);
    const std::int64_t span = static_cast<std::int64_t>(highest) - lowest + 1;
    // Ids 1..1000 give a span of 1000, which is at most 4064, so a table is used; ids {1, 1000000}
    // give a span of 1000000, above 72, so a hash map is used.
    const bool dense = span <= 4 * static_cast<std::int64_t>(nodeIds.size()) + 64;
    std::vector<int> table(dense ? static_cast<std::size_t>(span) : 0, -1);
    std::unordered_map<int, int> hashed;
    if (!dense) hashed.reserve(nodeIds.size());
    for (std::size_t i = 0; i < nodeIds.size(); ++i) {
        // std::exchange returns the slot's previous value, and a value of 0 or more means the id
        // was already seen. A duplicate node id rejects the mesh, as the hash path does through
        // emplace's false.
        const bool fresh = dense ? std::exchange(table[static_cast<std::size_t>(nodeIds[i] - std::int64_t(lowest))],
                                                 static_cast<int>(i)) < 0
                                 : hashed.emplace(nodeIds[i], static_cast<int>(i)).second;
        if (!fresh) return std::nullopt;
    }
    const auto positionOf = [&](int id) {
        if (dense) {
            const std::int64_t at = static_cast<std::int64_t>(id) - lowest;
            // Face node ids can lie outside the node ids' range; they map to -1 and reject the
            // mesh.
            return at >= 0 && at < span ? table[static_cast<std::size_t>(at)] : -1;
        }
        const auto found = hashed.find(id);
        return found == hashed.end() ? -1 : found->second;
    };

    MeshTopology mesh;
    mesh.maxNodes = maxNodes;
    // Each row is maxNodes wide, so faces with fewer nodes keep -1 in their trailing slots.
    mesh.faceNodes.assign(nodeCounts.size() * maxNodes, -1);
    std::size_t next = 0;
    for (std::size_t f = 0; f < nodeCounts.size(); ++f) {
        for (int k = 0; k < nodeCounts[f]; ++k) {
            const int position = positionOf(faceNodeIds[next++]);
            if (position < 0) return std::nullopt;
            mesh.faceNodes[f * maxNodes + static_cast<std::size_t>(k)] = position;
        }
        const auto face = std::span(mesh.faceNodes).subspan(f * maxNodes, static_cast<std::size_t>(nodeCounts[f]));
        // Only this face's used slots are reversed, so the -1 fills stay at the end; a face with
        // zero area keeps its order.
        if (signedArea(face, x, y) < 0) std::reverse(face.begin(), face.end());
    }
    return mesh;
}

} // namespace tw::strata
