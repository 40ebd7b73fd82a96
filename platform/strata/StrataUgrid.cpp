/*
 * Builds and maintains the UGRID mesh description of a file from its first nine static items.
 * topologyOf checks each item's axis kind, data type and value count, then builds a MeshTopology
 * from them. An item not yet written is read from its pending bytes, and any other item is read
 * from the file. defineMesh runs in define mode: it adds the mesh and connectivity variables and
 * tags variables that lie on nodes or faces. putConnectivity writes the connectivity in data mode.
 * updateMesh defines the mesh once when none exists, and rewrites the connectivity after the
 * static items change.
 */
#include "strata/StrataUgrid.h"

#include "strata/StrataLayout.h"
#include "strata/StrataLayoutWrite.h"

#include <algorithm>
#include <cstring>

namespace tw::strata {

namespace {

// Pending bytes take precedence over the stored variable, and their length alone sets the count,
// so an item set since the last write reads back as written. Otherwise the count comes from the
// item's axis.
std::vector<int> staticInts(rvxFile& file, std::size_t index) {
    const StaticEntry& entry = file.statics[index];
    std::vector<int> values;
    if (!entry.pending.empty()) {
        values.resize(entry.pending.size() / sizeof(int));
        std::memcpy(values.data(), entry.pending.data(), values.size() * sizeof(int));
    } else {
        values.resize(static_cast<std::size_t>(axisElements(entry.info.axis)));
        check(nc_get_var_int(file.nc.get(), entry.varid, values.data()), file,
              "reading static item " + std::to_string(index + 1));
    }
    return values;
}

// A float or double static item as doubles.
std::vector<double> staticDoubles(rvxFile& file, std::size_t index) {
    const StaticEntry& entry = file.statics[index];
    std::vector<double> values(static_cast<std::size_t>(axisElements(entry.info.axis)));
    if (entry.pending.empty()) {
        check(nc_get_var_double(file.nc.get(), entry.varid, values.data()), file,
              "reading static item " + std::to_string(index + 1));
    } else if (entry.info.dataType == Double) {
        std::memcpy(values.data(), entry.pending.data(), values.size() * sizeof(double));
    } else {
        std::vector<float> floats(values.size());
        std::memcpy(floats.data(), entry.pending.data(), floats.size() * sizeof(float));
        std::copy(floats.begin(), floats.end(), values.begin());
    }
    return values;
}

// The one spatial dimension of a variable, or -1.
int singleSpatialDimension(const rvxFile& file, int var, bool record) {
    int ndims = 0;
    int dims[NC_MAX_VAR_DIMS];
    check(nc_inq_varndims(file.nc.get(), var, &ndims), file, "reading a variable");
    check(nc_inq_vardimid(file.nc.get(), var, dims), file, "reading a variable");
    // With record set, the leading record dimension is skipped. A variable over (time, nodes) has
    // two dimensions and yields dims[1], while one over (time, faces, layers) yields -1.
    const int first = record ? 1 : 0;
    return ndims == first + 1 ? dims[first] : -1;
}

} // namespace

std::optional<MeshTopology> topologyOf(rvxFile& file, const MeshCounts& counts) {
    auto& s = file.statics;
    // A file with fewer than nine static items, or with any item failing the checks below, carries
    // no mesh: nullopt is returned, not a failure.
    if (s.size() < 9) return std::nullopt;
    for (std::size_t i = 0; i < 9; ++i) {
        const ItemInfo& info = s[i].info;
        const bool coordinate = i == 1 || i == 2 || i == 3;
        if (info.axis.kind != 2) return std::nullopt;
        if (coordinate ? (info.dataType != Float && info.dataType != Double)
                       : info.dataType != Int)
            return std::nullopt;
        const std::int64_t n = axisElements(info.axis);
        // Statics 0 to 4 must have one value per node and statics 5 to 7 one value per face;
        // static 8's count is not checked here.
        if ((i < 5 && n != counts.nodes) || (i >= 5 && i < 8 && n != counts.faces))
            return std::nullopt;
    }
    return meshTopology(counts, staticInts(file, 0), staticInts(file, 7), staticInts(file, 8),
                        staticDoubles(file, 1), staticDoubles(file, 2));
}

void defineMesh(rvxFile& file, const MeshCounts& counts, const MeshTopology& topology) {
    Writer w{file, file.nc.get()};
    const int nodeDim = dimensionFor(file, "mesh2d_nNodes", counts.nodes);
    const int faceDim = dimensionFor(file, "mesh2d_nFaces", counts.faces);
    const int maxDim = dimensionFor(file, "mesh2d_nMax_face_nodes",
                                    static_cast<std::int64_t>(topology.maxNodes));
    const std::string meshName = variableName(file, "mesh2d", "mesh2d");
    // The mesh variable is a scalar with no dimensions that only carries the topology attributes.
    check(nc_def_var(w.nc, meshName.c_str(), NC_INT, 0, nullptr, &file.meshVar), file,
          "defining the mesh");
    const std::string connName = variableName(file, meshName + "_face_nodes", "face_nodes");
    const int connDims[2] = {faceDim, maxDim};
    check(nc_def_var(w.nc, connName.c_str(), NC_INT, 2, connDims, &file.connectivityVar), file,
          "defining the mesh connectivity");

    char xName[NC_MAX_NAME + 1] = {}, yName[NC_MAX_NAME + 1] = {}, faceName[NC_MAX_NAME + 1] = {};
    check(nc_inq_varname(w.nc, file.statics[1].varid, xName), file, "naming x");
    check(nc_inq_varname(w.nc, file.statics[2].varid, yName), file, "naming y");
    check(nc_inq_dimname(w.nc, faceDim, faceName), file, "naming faces");

    w.text(file.meshVar, "cf_role", "mesh_topology");
    w.text(file.meshVar, "long_name", "Topology of the two-dimensional mesh");
    w.integer(file.meshVar, "topology_dimension", 2);
    w.text(file.meshVar, "node_coordinates", std::string(xName) + " " + yName);
    w.text(file.meshVar, "face_node_connectivity", connName);
    w.text(file.meshVar, "face_dimension", faceName);

    w.text(file.connectivityVar, "cf_role", "face_node_connectivity");
    w.text(file.connectivityVar, "long_name", "Nodes of each face, counter-clockwise");
    w.integer(file.connectivityVar, "start_index", 0);
    w.integer(file.connectivityVar, "_FillValue", -1);


    // A variable whose only spatial dimension is the node or face dimension gets mesh and location
    // attributes; every other variable is left alone.
    auto locate = [&](int var, bool record) {
        const int dim = singleSpatialDimension(file, var, record);
        if (dim != nodeDim && dim != faceDim) return;
        w.text(var, "mesh", meshName);
        w.text(var, "location", dim == nodeDim ? "node" : "face");
    };
    for (int var : file.itemVars) locate(var, true);
    // Statics 1 and 2 are skipped because they are the node coordinates, already named by the
    // mesh's node_coordinates attribute.
    for (std::size_t i = 0; i < file.statics.size(); ++i)
        if (i != 1 && i != 2) locate(file.statics[i].varid, false);
}

void putConnectivity(rvxFile& file, const MeshTopology& topology) {
    check(nc_put_var_int(file.nc.get(), file.connectivityVar, topology.faceNodes.data()), file,
          "writing the mesh connectivity");
}

void updateMesh(rvxFile& file) {
    const std::optional<MeshCounts> mesh = meshCounts(*file.header);
    // Nothing to do when the header describes no mesh, or when the mesh is already in the file and
    // no static item has changed since.
    if (!mesh || (file.meshVar >= 0 && !file.meshChanged)) return;
    const std::optional<MeshTopology> topology = topologyOf(file, *mesh);
    if (file.meshVar < 0) {
        // Without a topology no mesh is defined, and the file stays without one.
        if (!topology) return;
        redef(file);
        defineMesh(file, *mesh, *topology);
        Writer w{file, file.nc.get()};
        w.text(NC_GLOBAL, "Conventions", "CF-1.8 UGRID-1.0");
        writeGeography(w);
        enddef(file);
    } else {
        int dims[2] = {-1, -1};
        std::size_t faces = 0, maxNodes = 0;
        check(nc_inq_vardimid(file.nc.get(), file.connectivityVar, dims), file, "reading the mesh");
        check(nc_inq_dimlen(file.nc.get(), dims[0], &faces), file, "reading the mesh");
        check(nc_inq_dimlen(file.nc.get(), dims[1], &maxNodes), file, "reading the mesh");
        // An existing mesh keeps its dimensions, so the new topology must have the same maximum
        // face size and exactly faces times maxNodes entries. For example, 100 faces of up to 4
        // nodes need 400 entries.
        if (!topology || topology->maxNodes != maxNodes ||
            topology->faceNodes.size() != faces * maxNodes)
            fail(RVX_E_STATE, about(file, "the changed static items no longer fit the mesh stored with them"));
    }
    // Reached only with a topology, because both branches above return or fail without one.
    putConnectivity(file, *topology);
    file.meshChanged = false;
}

} // namespace tw::strata
