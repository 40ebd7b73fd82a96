// The UGRID view of a two-dimensional rvxu mesh in the file: the mesh
// topology variable, its face-node connectivity and the mesh and location of
// the variables on it.
#pragma once

#include "strata/StrataFile.h"
#include "strata/StrataMesh.h"

#include <optional>

namespace tw::strata {

// The topology the file's first nine static items form (pending or stored),
// or nothing when they form none.
std::optional<MeshTopology> topologyOf(rvxFile& file, const MeshCounts& counts);
// In define mode: the mesh variables and the UGRID attributes of the variables on it.
void defineMesh(rvxFile& file, const MeshCounts& counts, const MeshTopology& topology);
// In data mode: the face-node connectivity.
void putConnectivity(rvxFile& file, const MeshTopology& topology);

} // namespace tw::strata
