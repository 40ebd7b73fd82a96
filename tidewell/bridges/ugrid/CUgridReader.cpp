/*
 * Reads a UGRID netCDF file in stages. OpenNetcdf checks that the path is a regular file with a
 * netCDF signature, and checks a classic file's header against its size, before netCDF opens it.
 * Open then runs FindTopology, ReadGeometry and ReadTime, any of which fails with a reason. Only
 * when all three pass do ReadVariables and ReadProjection run. The CTopology that FindTopology
 * fills carries names from stage to stage. ReadVariables sorts variables by the node, face, edge
 * and time dimension ids found earlier. Read later fetches one timestep of one variable as floats,
 * and any failure in Open closes the file.
 */
#include "bridges/ugrid/CUgridReader.h"

#include "bridges/ugrid/CfTimeUnits.h"
#include "qty/QtyCodes.h"
#include "qty/qty.h"
#include "runtime/CFileDescriptor.h"
#include "strata/StrataHeaderCheck.h"
#include "vuzude/CVuZudeography.h"

#include <netcdf.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace Vorn {

namespace {

// The largest array read from a file's dimensions, in values: more cannot be
// a mesh this library holds (node and element positions are ints).
constexpr std::size_t kMaxValues = std::size_t(1) << 31;

// Every face is a surface triangle or quadrangle: one element code for all, as
// mesh files write.
constexpr int kFaceCode = 21;

// Gives the text of a char attribute or of a string attribute with one value. A missing attribute,
// another type or a failed read all give the empty string, so an absent attribute and an empty one
// look the same.
std::string TextAttribute(int nc, int var, const char* name) {
    nc_type type = NC_NAT;
    std::size_t length = 0;
    if (nc_inq_att(nc, var, name, &type, &length) != NC_NOERR) return {};
    if (type == NC_CHAR) {
        std::string text(length, '\0');
        if (nc_get_att_text(nc, var, name, text.data()) != NC_NOERR) return {};
        // The buffer is zero-filled and cut at its first NUL, so only the text before an embedded
        // NUL is kept.
        text.resize(std::strlen(text.c_str())); // a trailing NUL or two
        return text;
    }
    // A string attribute with several values counts as absent.
    if (type == NC_STRING && length == 1) {
        char* value = nullptr;
        if (nc_get_att_string(nc, var, name, &value) != NC_NOERR) return {};
        std::string text = value ? value : "";
        nc_free_string(1, &value);
        return text;
    }
    return {};
}

// The first value of a numeric attribute.
bool NumberAttribute(int nc, int var, const char* name, double& out) {
    nc_type type = NC_NAT;
    std::size_t length = 0;
    // Only numeric attributes pass. Char, string and any type numbered above NC_STRING give false,
    // and `out` is left as it was.
    if (nc_inq_att(nc, var, name, &type, &length) != NC_NOERR || length == 0 || type == NC_CHAR ||
        type == NC_STRING || type > NC_STRING)
        return false;
    // netCDF converts every value to double, so the vector must hold all `length` values even
    // though only the first is used.
    std::vector<double> values(length);
    if (nc_get_att_double(nc, var, name, values.data()) != NC_NOERR) return false;
    out = values[0];
    return true;
}

std::string VariableName(int nc, int var) {
    char name[NC_MAX_NAME + 1] = {};
    if (nc_inq_varname(nc, var, name) != NC_NOERR) return {};
    return name;
}

std::string DimensionName(int nc, int dim) {
    char name[NC_MAX_NAME + 1] = {};
    if (nc_inq_dimname(nc, dim, name) != NC_NOERR) return {};
    return name;
}

// On failure the length stays 0.
std::size_t DimensionLength(int nc, int dim) {
    std::size_t length = 0;
    nc_inq_dimlen(nc, dim, &length);
    return length;
}

std::vector<int> Dimensions(int nc, int var) {
    int count = 0;
    // A failed query and a scalar variable both give an empty list.
    if (nc_inq_varndims(nc, var, &count) != NC_NOERR || count < 0 || count > NC_MAX_VAR_DIMS) return {};
    std::vector<int> dims(static_cast<std::size_t>(count));
    if (count > 0 && nc_inq_vardimid(nc, var, dims.data()) != NC_NOERR) return {};
    return dims;
}

int VariableId(int nc, const std::string& name) {
    int id = -1;
    // An empty name gives -1 without asking netCDF.
    if (name.empty() || nc_inq_varid(nc, name.c_str(), &id) != NC_NOERR) return -1;
    return id;
}

// Splits on spaces, tabs and newlines: "x  y\n" gives {"x", "y"}, and "" gives nothing. When no
// separator follows, `at` becomes npos and the next search ends the loop.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while ((at = text.find_first_not_of(" \t\n", at)) != std::string::npos) {
        const std::size_t end = text.find_first_of(" \t\n", at);
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// Covers the integer and floating types from NC_BYTE to NC_UINT64 except NC_CHAR. NC_STRING lies
// beyond that range.
bool IsNumeric(nc_type type) { return type >= NC_BYTE && type <= NC_UINT64 && type != NC_CHAR; }

// The value netCDF gives unwritten values of a type, when a variable declares
// no fill value of its own; bytes have none that could not be data.
bool DefaultFill(nc_type type, double& out) {
    switch (type) {
    case NC_SHORT: out = NC_FILL_SHORT; return true;
    case NC_INT: out = NC_FILL_INT; return true;
    case NC_FLOAT: out = NC_FILL_FLOAT; return true;
    case NC_DOUBLE: out = NC_FILL_DOUBLE; return true;
    case NC_USHORT: out = NC_FILL_USHORT; return true;
    case NC_UINT: out = NC_FILL_UINT; return true;
    default: return false;
    }
}

// True when every value is finite: the sum of the values times zero is 0,
// where NaN and infinity leave NaN. Vector loops; AVX2 where the processor
// has it.
__attribute__((target_clones("avx2", "default"))) bool AllFinite(const double* v, std::size_t n) {
    double sum = 0.0;
#pragma omp simd reduction(+ : sum)
    for (std::size_t i = 0; i < n; ++i) sum += v[i] * 0.0;
    return sum == 0.0;
}

// The smallest and largest of `n` ints into `lo` and `hi` (kept when n is 0).
__attribute__((target_clones("avx2", "default"))) void IntRange(const int* v, std::size_t n, int& lo, int& hi) {
    // Starts from the incoming values, so callers pass INT_MAX and INT_MIN to get the true range.
    int l = lo, h = hi;
#pragma omp simd reduction(min : l) reduction(max : h)
    for (std::size_t i = 0; i < n; ++i) {
        l = v[i] < l ? v[i] : l;
        h = v[i] > h ? v[i] : h;
    }
    lo = l;
    hi = h;
}

// Exact, case-sensitive match. An axis starting with 'x' is tested against the east spellings; any
// other axis is tested against the north ones.
bool Degrees(const std::string& units, const char* axis) {
    static const char* const kEast[] = {"degrees_east", "degree_east", "degrees_E", "degree_E", "degreesE", "degreeE"};
    static const char* const kNorth[] = {"degrees_north", "degree_north", "degrees_N", "degree_N", "degreesN", "degreeN"};
    for (const char* u : axis[0] == 'x' ? kEast : kNorth)
        if (units == u) return true;
    return false;
}

// Item types by CF standard name.
int ItemTypeOf(const std::string& standardName) {
    // Exact match only: an empty or unlisted standard name gives qtyINotSet.
    static const struct {
        const char* name;
        int type;
    } kTypes[] = {
        {"sea_surface_height", qtyIWaterLevel},
        {"sea_surface_height_above_geoid", qtyIWaterLevel},
        {"sea_surface_height_above_mean_sea_level", qtyIWaterLevel},
        {"sea_surface_elevation", qtyIWaterLevel},
        {"water_surface_height_above_reference_datum", qtyIWaterLevel},
        {"sea_floor_depth_below_sea_surface", qtyIWaterDepth},
        {"sea_water_speed", qtyICurrentSpeed},
        {"sea_water_x_velocity", qtyIUVelocity},
        {"eastward_sea_water_velocity", qtyIUVelocity},
        {"sea_water_y_velocity", qtyIVVelocity},
        {"northward_sea_water_velocity", qtyIVVelocity},
        {"upward_sea_water_velocity", qtyIWVelocity},
        {"sea_water_temperature", qtyITemperature},
        {"sea_water_salinity", qtyISalinity},
        {"sea_water_practical_salinity", qtyISalinity},
        {"sea_water_density", qtyIDensity},
        {"sea_surface_wave_significant_height", qtyISignificantWaveHeight},
        {"wind_speed", qtyIWindSpeed},
        {"eastward_wind", qtyIWindUVelocity},
        {"x_wind", qtyIWindUVelocity},
        {"northward_wind", qtyIWindVVelocity},
        {"y_wind", qtyIWindVVelocity},
        {"air_temperature", qtyIAirTemperature},
        {"air_pressure", qtyIAtmosphericPressure},
        {"air_pressure_at_mean_sea_level", qtyIAtmosphericPressure},
    };
    for (const auto& t : kTypes)
        if (standardName == t.name) return t.type;
    return qtyINotSet;
}

// Opens a netCDF file by name. A classic file's header is checked against
// the bytes that follow it first, so that no count in a damaged header makes
// netCDF read or allocate beyond the file.
int OpenNetcdf(const CString& path, CString& why, std::uint64_t* classicSize = nullptr) {
    // stat comes first, so directories and devices are refused before anything is opened.
    struct stat st {};
    if (::stat(path.GetString(), &st) != 0) {
        why = path + ": cannot open: " + std::strerror(errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        why = path + ": not a regular file";
        return -1;
    }
    {
        // The descriptor is used only for the checks in this block; netCDF opens the file by name
        // afterwards.
        const CFileDescriptor fd(::open(path.GetString(), O_RDONLY | O_CLOEXEC));
        if (!fd.IsOpen()) {
            why = path + ": cannot open: " + std::strerror(errno);
            return -1;
        }
        unsigned char magic[8] = {};
        // Reads up to 8 bytes. A file shorter than 4 bytes matches neither signature, and one
        // shorter than 8 cannot be HDF5.
        const ssize_t got = ::pread(fd.Get(), magic, sizeof magic, 0);
        // A classic file is "CDF" followed by version byte 1, 2 or 5. A netCDF-4 file must carry
        // the full eight-byte HDF5 signature.
        const bool classic = got >= 4 && std::memcmp(magic, "CDF", 3) == 0 &&
                             (magic[3] == 1 || magic[3] == 2 || magic[3] == 5);
        const bool hdf5 = got == 8 && std::memcmp(magic, "\x89HDF\r\n\x1a\n", 8) == 0;
        if (!classic && !hdf5) {
            why = path + ": not a netCDF file";
            return -1;
        }
        // classicSize is set only for classic files, so it stays zero for netCDF-4 and ReadTime's
        // record check is skipped there.
        if (classic && classicSize) *classicSize = static_cast<std::uint64_t>(st.st_size);
        if (classic) try {
                // The header check reads through this lambda, which reports a short read as
                // failure. A bad header throws Failure, and its text becomes the reason.
                tw::strata::checkClassicHeader(
                    [&](std::uint64_t offset, void* out, std::size_t n) {
                        return ::pread(fd.Get(), out, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
                    },
                    static_cast<std::uint64_t>(st.st_size), path.str());
            } catch (const tw::strata::Failure& failure) {
                why = failure.text.c_str();
                return -1;
            }
    }
    int nc = -1;
    if (const int status = nc_open(path.GetString(), NC_NOWRITE, &nc); status != NC_NOERR) {
        why = path + ": cannot open: " + nc_strerror(status);
        return -1;
    }
    return nc;
}

} // namespace

// Names found by FindTopology and used by ReadGeometry, ReadVariables and ReadProjection. `var`
// stays -1 until a topology is chosen.
struct CUgridReader::CTopology {
    int var = -1;
    std::string x, y;      // node coordinate variables
    std::string faceNodes; // face-node connectivity variable
    std::string faceDimension, edgeDimension, edgeNodes;
    std::set<std::string> named; // variables the topology names: not items
};

CUgridReader::~CUgridReader() { Close(); }

// May be called again: m_nc of -1 means closed, and nothing is done.
void CUgridReader::Close() {
    if (m_nc >= 0) nc_close(m_nc);
    m_nc = -1;
}

CString CUgridReader::About(const std::string& what) const { return m_path + ": " + what.c_str(); }

bool CUgridReader::Identify(const CString& path) {
    CString why;
    // Opens its own handle and closes it again, leaving any reader state alone. Returns true at
    // the first topology whose dimension is 2.
    const int nc = OpenNetcdf(path, why);
    if (nc < 0) return false;
    int vars = 0;
    bool found = false;
    if (nc_inq_nvars(nc, &vars) == NC_NOERR)
        for (int v = 0; v < vars && !found; ++v) {
            double dimension = 0;
            found = TextAttribute(nc, v, "cf_role") == "mesh_topology" &&
                    NumberAttribute(nc, v, "topology_dimension", dimension) && dimension == 2;
        }
    nc_close(nc);
    return found;
}

bool CUgridReader::Open(const CString& path, const std::string& mesh, CString& why) {
    // Every field is reset before opening, so a failed Open leaves nothing of an earlier file.
    Close();
    m_path = path;
    m_meshName.clear();
    m_title.Empty();
    m_source.Empty();
    m_mesh = nullptr;
    m_nodeDim = m_faceDim = m_edgeDim = m_timeDim = -1;
    m_nodes = m_faces = 0;
    m_projection.Empty();
    m_time = CTime();
    m_variables.clear();
    m_skipped.clear();
    m_classicSize = 0;
    m_nc = OpenNetcdf(path, why, &m_classicSize);
    if (m_nc < 0) return false;
    bool opened = false;
    try {
        CTopology topology;
        // The order is required. ReadGeometry needs the names the topology gave, and ReadTime
        // needs the face and node dimensions that ReadGeometry sets.
        opened = FindTopology(mesh, topology, why) && ReadGeometry(topology, why) && ReadTime(why);
        if (opened) {
            // ReadVariables needs m_timeDim from ReadTime, and ReadProjection searches the
            // variables ReadVariables found.
            ReadVariables(topology);
            ReadProjection(topology);
            m_title = TextAttribute(m_nc, NC_GLOBAL, "title").c_str();
            m_source = TextAttribute(m_nc, NC_GLOBAL, "source").c_str();
        }
    } catch (const std::bad_alloc&) {
        why = About("the mesh does not fit in memory");
        opened = false;
    }
    if (!opened) Close();
    return opened;
}

bool CUgridReader::FindTopology(const std::string& wanted, CTopology& topology, CString& why) {
    int vars = 0;
    if (nc_inq_nvars(m_nc, &vars) != NC_NOERR) vars = 0;
    std::string names, other;
    for (int v = 0; v < vars; ++v) {
        if (TextAttribute(m_nc, v, "cf_role") != "mesh_topology") continue;
        const std::string name = VariableName(m_nc, v);
        double dimension = 0;
        NumberAttribute(m_nc, v, "topology_dimension", dimension);
        names += (names.empty() ? "'" : ", '") + name + "'";
        // Without a wanted name, the first topology of dimension 2 is taken, and ones of other
        // dimensions only feed `other`. With a name, only that topology counts, and a wrong
        // dimension stops the search. Example: meshes 'a' (dimension 1) and 'b' (dimension 2) with
        // no name give 'b'. Asking for 'a' fails with the dimension message.
        if (!wanted.empty() ? name != wanted : topology.var >= 0) continue;
        if (dimension != 2) {
            if (other.empty())
                other = "variable '" + name + "' is a mesh topology of dimension " +
                        CString::Formatted("%g", dimension).str() + "; only two-dimensional meshes are read";
            if (!wanted.empty()) break;
            continue;
        }
        topology.var = v;
        m_meshName = name;
    }
    // Reasons in order: the named or first topology has the wrong dimension; the named one is
    // absent, with the list of names there are; there is no topology at all.
    if (topology.var < 0) {
        if (!other.empty())
            why = About(other);
        else if (!wanted.empty())
            why = About("no mesh topology '" + wanted + "'" +
                        (names.empty() ? std::string(" (the file has none)") : " (the file has " + names + ")"));
        else
            why = About("no variable with cf_role 'mesh_topology': not a UGRID mesh file");
        return false;
    }

    const int mesh = topology.var;
    const std::vector<std::string> coordinates = Words(TextAttribute(m_nc, mesh, "node_coordinates"));
    if (coordinates.size() < 2) {
        why = About("mesh topology '" + m_meshName + "' has no node_coordinates");
        return false;
    }
    topology.x = coordinates[0];
    topology.y = coordinates[1];
    // The x coordinate by what it is, whatever the order.
    const int first = VariableId(m_nc, topology.x);
    const std::string standard = TextAttribute(m_nc, first, "standard_name");
    if (standard == "latitude" || standard == "projection_y_coordinate" ||
        Degrees(TextAttribute(m_nc, first, "units"), "y"))
        std::swap(topology.x, topology.y);
    // Only the first word names the connectivity variable.
    const std::vector<std::string> faceNodes = Words(TextAttribute(m_nc, mesh, "face_node_connectivity"));
    if (faceNodes.empty()) {
        why = About("mesh topology '" + m_meshName + "' has no face_node_connectivity");
        return false;
    }
    topology.faceNodes = faceNodes[0];
    // face_dimension may be absent. ReadGeometry then takes faces as the connectivity's first
    // dimension.
    topology.faceDimension = TextAttribute(m_nc, mesh, "face_dimension");
    topology.edgeDimension = TextAttribute(m_nc, mesh, "edge_dimension");
    const std::vector<std::string> edgeNodes = Words(TextAttribute(m_nc, mesh, "edge_node_connectivity"));
    if (!edgeNodes.empty()) topology.edgeNodes = edgeNodes[0];

    // Every variable the topology names (coordinates, connectivities) and
    // their bounds belong to the mesh, not to its items.
    int atts = 0;
    // Every word of every text attribute of the topology variable goes into `named`, with the
    // bounds attribute of the variable it names. ReadVariables then keeps all of them out of the
    // items.
    nc_inq_varnatts(m_nc, mesh, &atts);
    for (int a = 0; a < atts; ++a) {
        char name[NC_MAX_NAME + 1] = {};
        if (nc_inq_attname(m_nc, mesh, a, name) != NC_NOERR) continue;
        for (const std::string& word : Words(TextAttribute(m_nc, mesh, name))) {
            topology.named.insert(word);
            const std::string bounds = TextAttribute(m_nc, VariableId(m_nc, word), "bounds");
            if (!bounds.empty()) topology.named.insert(bounds);
        }
    }
    // The topology variable is kept out of the items as well.
    topology.named.insert(m_meshName);
    return true;
}

bool CUgridReader::ReadGeometry(const CTopology& topology, CString& why) {
    // Node coordinates: two numeric variables on one dimension.
    const int xVar = VariableId(m_nc, topology.x), yVar = VariableId(m_nc, topology.y);
    // Both coordinate variables must exist, be numeric and have exactly one dimension, which makes
    // the [0] below valid.
    for (const auto& [var, name] : {std::pair{xVar, topology.x}, std::pair{yVar, topology.y}}) {
        nc_type type = NC_NAT;
        if (var < 0) {
            why = About("mesh topology '" + m_meshName + "' names node coordinate '" + name + "', which the file does not have");
            return false;
        }
        const std::vector<int> dims = Dimensions(m_nc, var);
        nc_inq_vartype(m_nc, var, &type);
        if (dims.size() != 1 || !IsNumeric(type)) {
            why = About("node coordinate variable '" + name + "' is not a list of numbers");
            return false;
        }
    }
    m_nodeDim = Dimensions(m_nc, xVar)[0];
    if (Dimensions(m_nc, yVar)[0] != m_nodeDim) {
        why = About("node coordinate variables '" + topology.x + "' and '" + topology.y + "' lie on different dimensions");
        return false;
    }
    m_nodes = DimensionLength(m_nc, m_nodeDim);
    // Nodes are numbered with ints in the mesh, so counts above INT_MAX are refused.
    if (m_nodes > static_cast<std::size_t>(INT_MAX)) {
        why = About("node coordinate variable '" + topology.x + "' has more nodes than a mesh can hold");
        return false;
    }

    // The face-node connectivity: faces by corners or corners by faces.
    const int conn = VariableId(m_nc, topology.faceNodes);
    nc_type connType = NC_NAT;
    if (conn < 0) {
        why = About("mesh topology '" + m_meshName + "' names face_node_connectivity '" + topology.faceNodes +
                    "', which the file does not have");
        return false;
    }
    const std::vector<int> connDims = Dimensions(m_nc, conn);
    nc_inq_vartype(m_nc, conn, &connType);
    if (connDims.size() != 2 || !IsNumeric(connType)) {
        why = About("face_node_connectivity '" + topology.faceNodes + "' is not a table of node numbers with two dimensions");
        return false;
    }
    // Faces come first when no face_dimension is given or the first dimension has its name.
    // Otherwise the second dimension must have it, and the table is read as corners by faces.
    const bool faceMajor = topology.faceDimension.empty() || DimensionName(m_nc, connDims[0]) == topology.faceDimension;
    if (!faceMajor && DimensionName(m_nc, connDims[1]) != topology.faceDimension) {
        why = About("face_node_connectivity '" + topology.faceNodes + "' is not on face_dimension '" +
                    topology.faceDimension + "'");
        return false;
    }
    m_faceDim = connDims[faceMajor ? 0 : 1];
    m_faces = DimensionLength(m_nc, m_faceDim);
    const std::size_t corners = DimensionLength(m_nc, connDims[faceMajor ? 1 : 0]);
    // Limits face counts to INT_MAX / 4, so four corners per face still fit an int position. Faces
    // times corners must also stay within kMaxValues: with 4 corners, at most 2^29 faces.
    if (m_faces > static_cast<std::size_t>(INT_MAX / 4) || (corners != 0 && m_faces > kMaxValues / corners)) {
        why = About("face_node_connectivity '" + topology.faceNodes + "' has more faces than a mesh can hold");
        return false;
    }
    // The edge dimension comes from edge_dimension or from the first dimension of
    // edge_node_connectivity. It is only used to recognise edge variables in ReadVariables.
    if (!topology.edgeDimension.empty()) nc_inq_dimid(m_nc, topology.edgeDimension.c_str(), &m_edgeDim);
    else if (const int edges = VariableId(m_nc, topology.edgeNodes); edges >= 0) {
        const std::vector<int> dims = Dimensions(m_nc, edges);
        if (!dims.empty()) m_edgeDim = dims[0];
    }

    // Node coordinates straight into the mesh's columns; each must be finite.
    CFEMInfo::CNodeColumns nodes;
    nodes.x.resize(m_nodes);
    nodes.y.resize(m_nodes);
    for (const auto& [var, name, column] : {std::tuple{xVar, &topology.x, &nodes.x}, std::tuple{yVar, &topology.y, &nodes.y}}) {
        // With no nodes nothing is read, and an empty mesh passes.
        if (const int status = m_nodes ? nc_get_var_double(m_nc, var, column->data()) : NC_NOERR; status != NC_NOERR) {
            why = About("node coordinate variable '" + *name + "' cannot be read: " + nc_strerror(status));
            return false;
        }
        const double* c = column->data();
        // The vector test settles the usual all-finite case. The loop runs only to name the first
        // bad node, counted from 1.
        const bool finite = AllFinite(c, m_nodes);
        for (std::size_t n = 0; !finite && n < m_nodes; ++n)
            if (!std::isfinite(c[n])) {
                why = About(CString::Formatted("node coordinate variable '%s' has %g at node %zu, not a coordinate",
                                               name->c_str(), c[n], n + 1)
                                .str());
                return false;
            }
    }

    // Without start_index the numbering starts at 0; without a fill value NC_FILL_INT is assumed.
    double start = 0, fill = NC_FILL_INT;
    NumberAttribute(m_nc, conn, "start_index", start);
    if (start != 0 && start != 1) {
        why = About(CString::Formatted("face_node_connectivity '%s' has start_index %g, not 0 or 1",
                                       topology.faceNodes.c_str(), start)
                        .str());
        return false;
    }
    // Face-major tables are read straight into `values`. Corners-by-faces tables are read into
    // `table` and gathered into `values` face by face.
    const bool hasFill = NumberAttribute(m_nc, conn, "_FillValue", fill);
    // Faces by corners are read straight into the element-to-node list and
    // compacted there (fill values dropped); corners by faces through a copy.
    CIntArray values(m_faces * corners), table;
    CIntArray& read = faceMajor ? values : table;
    if (!faceMajor) table.resize(values.size());
    if (const int status = read.empty() ? NC_NOERR : nc_get_var_int(m_nc, conn, read.data()); status != NC_NOERR) {
        why = About("face_node_connectivity '" + topology.faceNodes + "' cannot be read as node numbers: " +
                    nc_strerror(status));
        return false;
    }
    // A fill value outside the int range is replaced by NC_FILL_INT.
    const long long fillValue = hasFill && fill >= INT_MIN && fill <= INT_MAX ? static_cast<long long>(fill)
                                                                              : static_cast<long long>(NC_FILL_INT);
    const long long first = static_cast<long long>(start);
    const auto bad = [&](std::size_t f, const std::string& what) {
        why = About(CString::Formatted("face_node_connectivity '%s': face %zu %s", topology.faceNodes.c_str(), f + 1,
                                       what.c_str())
                        .str());
        return false;
    };
    // Faces of one kind without fill values, the usual case: every entry a
    // node, checked in one pass.
    if (faceMajor && (corners == 3 || corners == 4)) {
        const int shift = static_cast<int>(first);
        int lowest = INT_MAX, highest = INT_MIN;
        const std::size_t n = values.size();
        IntRange(values.data(), n, lowest, highest);
        // An empty table also passes here and gives a mesh without faces.
        if (n == 0 || (lowest >= shift && static_cast<long long>(highest) - shift < static_cast<long long>(m_nodes))) {
            if (shift != 0)
                for (int& value : values) value -= shift;
            m_mesh = new CFEMInfo(std::move(nodes), {kFaceCode}, CIndexLists(corners, std::move(values)), 0);
            return true;
        }
    }
    // The general path builds variable-length lists: face f's nodes are values[offsets[f]] to
    // values[offsets[f + 1]]. Example with start 1: rows {1, 2, 3, fill} and {2, 3, 4, 5} give
    // values {0, 1, 2, 1, 2, 3, 4} and offsets {0, 3, 7}.
    std::vector<int> offsets;
    offsets.reserve(m_faces + 1);
    offsets.push_back(0);
    const int* source = read.data();
    // In a face-major table, face f's row starts at f × corners and its corners are adjacent.
    // Transposed, the row starts at f and corner c lies c × faces further on.
    const std::size_t faceStride = faceMajor ? corners : 1, cornerStride = faceMajor ? 1 : m_faces;
    const auto limit = static_cast<long long>(m_nodes);
    std::size_t next = 0; // where the next corner goes in `values`; never past where it is read
    for (std::size_t f = 0; f < m_faces; ++f) {
        const int* row = source + f * faceStride;
        std::size_t k = 0;
        bool ended = false;
        for (std::size_t c = 0; c < corners; ++c) {
            const long long raw = row[c * cornerStride];
            // When no fill value is declared, any negative entry counts as one.
            if (raw == fillValue || (!hasFill && raw < 0)) {
                ended = true;
                continue;
            }
            // Fill values may only end a row; a node after one fails the face.
            if (ended) return bad(f, "has a corner after a fill value");
            const long long node = raw - first;
            if (node < 0 || node >= limit)
                return bad(f, CString::Formatted("names node %lld, not a node of the mesh (start_index %lld)", raw, first).str());
            // A fifth real corner fails the face.
            if (k == 4) return bad(f, "has more than 4 corners; meshes of triangles and quadrangles only");
            // In the face-major case `values` is also the source, and `next` never passes the
            // entry being read, so writing here overwrites only entries already read.
            values[next++] = static_cast<int>(node);
            ++k;
        }
        // A row with fewer than three real corners fails, a row of only fill values included.
        if (k < 3) return bad(f, CString::Counted(static_cast<int>(k), "corner").str() + ", fewer than a triangle's");
        offsets.push_back(static_cast<int>(next));
    }
    // The transposed copy is freed, and `values` is cut to the corners kept, before the mesh takes
    // them.
    CIntArray().swap(table);
    values.resize(next);
    m_mesh = new CFEMInfo(std::move(nodes), {kFaceCode}, CIndexLists(std::move(offsets), std::move(values)), 0);
    return true;
}

bool CUgridReader::ReadTime(CString& why) {
    // Dimensions that data variables share with the mesh's faces or nodes.
    int vars = 0;
    nc_inq_nvars(m_nc, &vars);
    // Every dimension that any variable has alongside the face or node dimension is a candidate
    // time dimension.
    std::set<int> beside;
    for (int v = 0; v < vars; ++v) {
        const std::vector<int> dims = Dimensions(m_nc, v);
        if (std::find(dims.begin(), dims.end(), m_faceDim) == dims.end() &&
            std::find(dims.begin(), dims.end(), m_nodeDim) == dims.end())
            continue;
        for (int d : dims)
            if (d != m_faceDim && d != m_nodeDim) beside.insert(d);
    }
    // The time coordinate: a variable on one of them that says it is time,
    // the dimension's own coordinate variable first.
    int time = -1;
    // The first pass accepts only a dimension's coordinate variable, whose name equals the
    // dimension's. The second pass accepts any one-dimensional variable on a candidate.
    for (int pass = 0; pass < 2 && time < 0; ++pass)
        for (int v = 0; v < vars && time < 0; ++v) {
            const std::vector<int> dims = Dimensions(m_nc, v);
            if (dims.size() != 1 || !beside.count(dims[0])) continue;
            if (pass == 0 && VariableName(m_nc, v) != DimensionName(m_nc, dims[0])) continue;
            const std::string units = TextAttribute(m_nc, v, "units");
            // A variable counts as time if its standard_name is "time", its axis is "T", or its
            // units contain " since ".
            if (TextAttribute(m_nc, v, "standard_name") == "time" || TextAttribute(m_nc, v, "axis") == "T" ||
                units.find(" since ") != std::string::npos)
                time = v;
        }
    // m_time stays empty and m_timeDim stays -1, which ReadVariables reads as "items have no time
    // dimension".
    if (time < 0) return true; // no time axis: one timestep

    m_time.variable = VariableName(m_nc, time);
    m_timeDim = Dimensions(m_nc, time)[0];
    const std::string units = TextAttribute(m_nc, time, "units");
    CfTimeUnits parsed;
    if (!ParseCfTimeUnits(units, parsed)) {
        why = About("time variable '" + m_time.variable + "' has units '" + units +
                    "', not 'seconds|minutes|hours|days since DATE'");
        return false;
    }
    const std::string calendar = TextAttribute(m_nc, time, "calendar");
    if (!IsStandardCalendar(calendar)) {
        why = About("time variable '" + m_time.variable + "' has calendar '" + calendar +
                    "'; only the standard calendar is read");
        return false;
    }
    m_time.unit = parsed.unit;
    m_time.unitDays = parsed.unitDays;
    m_time.reference = parsed.reference;
    nc_type type = NC_NAT;
    nc_inq_vartype(m_nc, time, &type);
    // A classic file's record count is not checked with its header: the
    // times must fit in the file.
    const std::size_t steps = DimensionLength(m_nc, m_timeDim);
    std::size_t width = 0;
    // Classic files only: the steps times the type's width must not exceed the file size. Example:
    // doubles in a 1 MB file allow at most 131072 steps.
    if (m_classicSize > 0 && (nc_inq_type(m_nc, type, nullptr, &width) != NC_NOERR || width == 0 ||
                              steps > m_classicSize / width)) {
        why = About(CString::Formatted("damaged file: time variable '%s' has %zu values, more than the file holds",
                                       m_time.variable.c_str(), steps)
                        .str());
        return false;
    }
    m_time.values.resize(steps);
    // A non-numeric time variable fails even when it has no steps.
    if (!IsNumeric(type) ||
        (!m_time.values.empty() && nc_get_var_double(m_nc, time, m_time.values.data()) != NC_NOERR)) {
        why = About("time variable '" + m_time.variable + "' cannot be read as numbers");
        return false;
    }
    for (std::size_t t = 0; t < m_time.values.size(); ++t) {
        const double v = m_time.values[t];
        // Each time must be finite and within 3.0e6 days of the reference, and must be larger than
        // the one before. Example: {0, 3600, 3600} fails at timestep 2.
        if (!std::isfinite(v) || std::fabs(v * parsed.unitDays) > 3.0e6) {
            why = About(CString::Formatted("time variable '%s' has %g at timestep %zu, not a time", m_time.variable.c_str(),
                                           v, t)
                            .str());
            return false;
        }
        if (t > 0 && v <= m_time.values[t - 1]) {
            why = About(CString::Formatted("time variable '%s' does not increase at timestep %zu", m_time.variable.c_str(), t)
                            .str());
            return false;
        }
    }
    return true;
}

void CUgridReader::ReadVariables(const CTopology& topology) {
    int vars = 0;
    nc_inq_nvars(m_nc, &vars);
    const std::string faces = DimensionName(m_nc, m_faceDim), nodes = DimensionName(m_nc, m_nodeDim);
    for (int v = 0; v < vars; ++v) {
        const std::string name = VariableName(m_nc, v);
        // The mesh's own variables and the time variable are passed over silently.
        if (topology.named.count(name) || name == m_time.variable) continue;
        const std::string mesh = TextAttribute(m_nc, v, "mesh"), location = TextAttribute(m_nc, v, "location");
        // Variables of another mesh and variables with any cf_role are passed over without being
        // listed in m_skipped.
        if (!mesh.empty() && mesh != m_meshName) continue; // another mesh's
        if (!TextAttribute(m_nc, v, "cf_role").empty()) continue;
        const std::vector<int> dims = Dimensions(m_nc, v);
        const auto has = [&](int dim) { return dim >= 0 && std::find(dims.begin(), dims.end(), dim) != dims.end(); };
        const bool onFaces = has(m_faceDim), onNodes = has(m_nodeDim), onEdges = has(m_edgeDim);
        // A variable on none of the mesh's dimensions is ignored unless it names a mesh. One that
        // names this mesh yet lies on none of its faces or nodes is listed as skipped.
        if (!onFaces && !onNodes && !onEdges && mesh.empty()) continue; // not on the mesh
        const auto skip = [&](const std::string& reason) { m_skipped.push_back({name, reason}); };
        // Edge variables are skipped whether found by their dimension or by location "edge".
        if (onEdges || location == "edge") {
            skip("on the edges of mesh '" + m_meshName + "'; items lie on faces or nodes");
            continue;
        }
        if (onFaces == onNodes) {
            skip(onFaces ? "on both faces and nodes" : "on no faces or nodes of mesh '" + m_meshName + "'");
            continue;
        }
        nc_type type = NC_NAT;
        nc_inq_vartype(m_nc, v, &type);
        if (!IsNumeric(type)) {
            skip("holds no numbers");
            continue;
        }
        const int place = onFaces ? m_faceDim : m_nodeDim;
        std::string extra;
        // Every dimension besides the place and time is named with its length. Example: "has
        // dimension 'nLayers' (10) beyond time and its faces".
        for (int d : dims)
            if (d != place && d != m_timeDim)
                extra += (extra.empty() ? "'" : ", '") + DimensionName(m_nc, d) + "' (" +
                         std::to_string(DimensionLength(m_nc, d)) + ")";
        if (!extra.empty()) {
            skip("has dimension " + extra + " beyond " + (m_timeDim >= 0 ? "time and " : "") + "its " +
                 (onFaces ? "faces" : "nodes"));
            continue;
        }
        const bool timed = has(m_timeDim);
        // When the file has a time axis, a variable without it is skipped. Without a time axis,
        // every item is untimed.
        if (!timed && m_timeDim >= 0) {
            skip("has no time dimension ('" + DimensionName(m_nc, m_timeDim) + "'), which items share");
            continue;
        }

        CVariable item;
        item.id = v;
        item.name = name;
        item.onNodes = onNodes;
        item.timed = timed;
        // Only place and time can remain, so time is either the first or the second dimension.
        // Read uses this to know where the timestep index goes.
        item.timeFirst = !timed || dims[0] == m_timeDim;
        const std::string standard = TextAttribute(m_nc, v, "standard_name");
        const std::string longName = TextAttribute(m_nc, v, "long_name");
        // The item's name is the long_name, else the standard_name, else the variable's name.
        item.itemName = (!longName.empty() ? longName : !standard.empty() ? standard : name).c_str();
        item.itemType = ItemTypeOf(standard);
        item.description = CString("variable '") + name.c_str() + "'";
        const std::string units = TextAttribute(m_nc, v, "units");
        // Units the quantity tables do not know leave unit 0, and their text is kept in the
        // description.
        if (!units.empty() && !qtyUnitFromText(units.c_str(), &item.unit)) {
            item.unit = 0;
            item.description += CString(", units '") + units.c_str() + "'";
        }
        item.isFloat = type == NC_FLOAT;
        // The undefined value: the variable's own fill value, else its missing
        // value, else netCDF's fill value for unwritten values (which stay
        // undefined too).
        const bool ownFill = NumberAttribute(m_nc, v, "_FillValue", item.fill);
        item.hasFill = ownFill || DefaultFill(type, item.fill);
        item.hasMissing = NumberAttribute(m_nc, v, "missing_value", item.missing);
        NumberAttribute(m_nc, v, "scale_factor", item.scale);
        NumberAttribute(m_nc, v, "add_offset", item.offset);
        const bool scaled = item.scale != 1.0 || item.offset != 0.0;
        // A candidate must survive the conversion to float: finite and no larger than FLT_MAX.
        const auto usable = [&](double u) { return std::isfinite(u) && std::fabs(u) <= FLT_MAX; };
        item.undef = NC_FILL_FLOAT;
        if (!scaled && ownFill && usable(item.fill)) item.undef = static_cast<float>(item.fill);
        else if (!scaled && item.hasMissing && usable(item.missing)) item.undef = static_cast<float>(item.missing);
        else if (!scaled && item.hasFill && usable(item.fill)) item.undef = static_cast<float>(item.fill);
        // A float variable is clean when it is unscaled and its fill and missing values are each
        // NaN or equal to the undefined value as floats. Read then only has to replace NaNs.
        // Example: a float with _FillValue 9.96921e36 and no missing_value.
        item.cleanFloat = item.isFloat && !scaled &&
                          (!item.hasFill || std::isnan(item.fill) || static_cast<float>(item.fill) == item.undef) &&
                          (!item.hasMissing || std::isnan(item.missing) ||
                           static_cast<float>(item.missing) == item.undef);
        m_variables.push_back(std::move(item));
    }
}

void CUgridReader::ReadProjection(const CTopology& topology) {
    // The grid mapping named by the mesh, its x coordinate or its first item.
    std::string mapping;
    // Searched in order: the topology variable, the x coordinate, then each item. The first
    // grid_mapping found wins, and a form such as "crs: x y" gives "crs".
    std::vector<int> holders = {VariableId(m_nc, m_meshName), VariableId(m_nc, topology.x)};
    for (const CVariable& v : m_variables) holders.push_back(v.id);
    for (int var : holders)
        if (mapping.empty() && var >= 0) {
            const std::vector<std::string> words = Words(TextAttribute(m_nc, var, "grid_mapping"));
            if (!words.empty()) mapping = words[0].substr(0, words[0].find(':'));
        }
    if (const int var = VariableId(m_nc, mapping); var >= 0) {
        std::vector<std::string> candidates;
        // Candidates in order: epsg_code or EPSG_code as text or as a positive number, with
        // "EPSG:" added when the text has no colon; then epsg; then crs_wkt and spatial_ref. The
        // first one CVuZudeography knows is kept.
        for (const char* name : {"epsg_code", "EPSG_code"}) {
            std::string code = TextAttribute(m_nc, var, name);
            double number = 0;
            if (code.empty() && NumberAttribute(m_nc, var, name, number) && number > 0)
                code = CString::Formatted("EPSG:%.0f", number).str();
            if (!code.empty()) candidates.push_back(code.find(':') == std::string::npos ? "EPSG:" + code : code);
        }
        if (double number = 0; NumberAttribute(m_nc, var, "epsg", number) && number > 0)
            candidates.push_back(CString::Formatted("EPSG:%.0f", number).str());
        for (const char* name : {"crs_wkt", "spatial_ref"})
            if (std::string wkt = TextAttribute(m_nc, var, name); !wkt.empty()) candidates.push_back(wkt);
        for (const std::string& text : candidates)
            if (CVuZudeography(text.c_str(), 0, 0, 0).IsKnown()) {
                m_projection = text.c_str();
                return;
            }
    }
    // The fallback when no grid mapping gives a known projection: degrees east or the standard
    // name "longitude" on x mean LONG/LAT, anything else NON-UTM.
    const int x = VariableId(m_nc, topology.x);
    const bool geographic = Degrees(TextAttribute(m_nc, x, "units"), "x") ||
                            TextAttribute(m_nc, x, "standard_name") == "longitude";
    m_projection = geographic ? "LONG/LAT" : "NON-UTM";
}

bool CUgridReader::Read(const CVariable& v, int t, float* out, CString& why) {
    const std::size_t count = v.onNodes ? m_nodes : m_faces;
    if (!IsOpen()) {
        why = About("the file is not open");
        return false;
    }
    if (t < 0 || t >= TimestepCount()) {
        why = About(CString::Formatted("no timestep %d of variable '%s' (%s)", t, v.name.c_str(),
                                       CString::Counted(TimestepCount(), "timestep").GetString())
                        .str());
        return false;
    }
    // A mesh without nodes or faces reads as success with nothing written.
    if (count == 0) return true;
    // An untimed variable has one dimension, so only start[0] and size[0] are used. A timed one
    // reads a single step. Example: time first and t = 3 give start {3, 0} and size {1, count}.
    std::size_t start[2] = {0, 0}, size[2] = {count, count};
    if (v.timed) {
        const std::size_t at = v.timeFirst ? 0 : 1;
        start[at] = static_cast<std::size_t>(t);
        size[at] = 1;
    }
    int status = NC_NOERR;
    // Float variables are read straight into `out`. Other types pass through m_buffer as doubles,
    // and the buffer is reused from call to call.
    if (v.isFloat) {
        status = nc_get_vara_float(m_nc, v.id, start, size, out);
    } else {
        m_buffer.resize(count);
        status = nc_get_vara_double(m_nc, v.id, start, size, m_buffer.data());
    }
    if (status != NC_NOERR) {
        why = About(CString::Formatted("variable '%s' cannot be read at timestep %d: %s", v.name.c_str(), t,
                                       nc_strerror(status))
                        .str());
        return false;
    }
    const float undef = v.undef;
    if (v.cleanFloat) {
        // The fill value is the undefined value already; NaNs become it too.
        for (std::size_t i = 0; i < count; ++i) out[i] = out[i] != out[i] ? undef : out[i];
        return true;
    }
    // A value that a float cannot hold is undefined, as one that is missing.
    const auto convert = [&](auto* values) {
        for (std::size_t i = 0; i < count; ++i) {
            const double x = values[i];
            const double y = x * v.scale + v.offset;
            // Fill and missing values are matched against the raw value before scaling. A result
            // that is NaN or beyond the float range counts as missing. Example: scale 0.01 and raw
            // 1234 give 12.34, while a raw value equal to the fill gives undef.
            const bool missing = (v.hasFill && x == v.fill) || (v.hasMissing && x == v.missing) || !(std::fabs(y) <= FLT_MAX);
            out[i] = missing ? undef : static_cast<float>(y);
        }
    };
    // On the float path the conversion runs in place; each out[i] is read before it is written.
    if (v.isFloat) convert(out);
    else convert(m_buffer.data());
    return true;
}

} // namespace Vorn
