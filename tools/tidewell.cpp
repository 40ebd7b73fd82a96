// tidewell: the command-line face of the library.
//
//   tidewell info FILE    prints the file's definitions, as ncdump -h does
//   tidewell convert IN OUT [--item N] [--timestep T]
//                         a .mesh file's mesh and bathymetry to an rvxu file,
//                         or an rvxu file's mesh and one item's timestep to a
//                         .mesh file
//
// The bridge is chosen by the file's extension; a format is one line of
// kFormats.
#include "DefinitionReport.h"

#include "bridges/CMeshBridge.h"
#include "bridges/CMeshFileWriter.h"
#include "bridges/CRvxBridge.h"
#include "bridges/CRvxuBridge.h"
#include "foundation/ExceptionMessage.h"
#include "model/CFEMInfo.h"
#include "model/CTidewell.h"
#include "qty/QtyCodes.h"
#include "runtime/CAtomicReplace.h"
#include "spatial/CFEMData.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

using namespace Vorn;

namespace {

// Makes the format's bridge for `manager` and opens `path` with it; empty on
// success, else the reason.
using OpenFunction = CString (*)(CTidewell& manager, const CString& path);

struct CFormat {
    const char* extension; // lower case, with the dot
    const char* description;
    OpenFunction open;
};

CString OpenMesh(CTidewell& manager, const CString& path) {
    CMeshBridge* bridge = new CMeshBridge(&manager); // the manager holds it from here
    if (bridge->Open(path).IsSuccess()) return CString();
    return bridge->LastError().IsEmpty() ? path + ": cannot open" : bridge->LastError();
}

CString OpenRvxu(CTidewell& manager, const CString& path) {
    CRvxuBridge* bridge = new CRvxuBridge(&manager); // the manager holds it from here
    if (bridge->Open(path).IsSuccess()) return CString();
    return bridge->LastError().IsEmpty() ? path + ": cannot open" : bridge->LastError();
}

CString OpenRvx(CTidewell& manager, const CString& path) {
    CRvxBridge* bridge = new CRvxBridge(&manager); // the manager holds it from here
    try {
        if (bridge->Open(path).IsSuccess()) return CString();
    } catch (const char* text) {
        return path + ": " + text;
    }
    return bridge->LastError().IsEmpty() ? path + ": cannot open" : bridge->LastError();
}

// Grid files are named by their form: .rvx0 time series, .rvx1 lines, .rvx2
// grids, .rvx3 volumes; one bridge reads them all.
const CFormat kFormats[] = {
    {".mesh", "triangle or quadrangle mesh with one bathymetry value per node (text)", OpenMesh},
    {".rvxu", "flexible mesh results: items on elements or nodes, flat or layered (netCDF)", OpenRvxu},
    {".rvx0", "time series: items with one value per timestep (netCDF)", OpenRvx},
    {".rvx1", "line results: items on a regular one-dimensional grid (netCDF)", OpenRvx},
    {".rvx2", "grid results: items on a regular two-dimensional grid (netCDF)", OpenRvx},
    {".rvx3", "volume results: items on a regular three-dimensional grid (netCDF)", OpenRvx},
};

const CFormat* FormatOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const CFormat& format : kFormats)
        if (extension == format.extension) return &format;
    return nullptr;
}

void Usage(std::ostream& out) {
    out << "usage: tidewell info FILE\n"
           "       tidewell convert IN OUT [--item N] [--timestep T]\n"
           "       tidewell --help\n"
           "\n"
           "  info FILE   print what FILE holds: its title and name, the time axis, the\n"
           "              geometry (projection, mesh or grid size, extent) and each item\n"
           "              with its type, unit, where its values sit and its undefined value\n"
           "  convert IN OUT\n"
           "              .mesh to .rvxu: the mesh, and the bathymetry as a node item\n"
           "              .rvxu to .mesh: the mesh, and timestep T (default 0) of item N\n"
           "              (default 1) as the node values; values on elements are turned\n"
           "              into node values\n"
           "\n"
           "The file's extension selects the format:\n";
    for (const CFormat& format : kFormats) out << "  " << format.extension << "       " << format.description << "\n";
    out << "\nExit status: 0 on success, 1 when FILE cannot be read, 2 on wrong usage.\n";
}

int Info(const std::string& path) {
    const CFormat* format = FormatOf(path);
    if (!format) {
        std::string known;
        for (const CFormat& f : kFormats) known += std::string(known.empty() ? "" : ", ") + f.extension;
        std::cerr << "tidewell: " << path << ": unknown file type (known: " << known << ")\n";
        return 1;
    }
    CSmartPtr<CTidewell> manager = new CTidewell();
    if (CString why = format->open(*manager, CString(path)); !why.IsEmpty()) {
        std::cerr << "tidewell: " << why.GetString() << "\n";
        return 1;
    }
    std::cout << "format:\n  " << format->description << "\n";
    PrintDefinitions(*manager, std::cout);
    manager->Close();
    return 0;
}

// A .mesh file's mesh and bathymetry as an rvxu file with one node item.
int MeshToRvxu(const std::string& in, const std::string& out) {
    CSmartPtr<CTidewell> source = new CTidewell();
    if (CString why = OpenMesh(*source, CString(in)); !why.IsEmpty()) {
        std::cerr << "tidewell: " << why.GetString() << "\n";
        return 1;
    }
    CSmartPtr<AData> bathymetry;
    if (!source->Bridge()->ReadBathymetry(&bathymetry).IsSuccess() || !bathymetry) {
        std::cerr << "tidewell: " << in << ": cannot read the bathymetry\n";
        return 1;
    }

    CSmartPtr<CTidewell> target = new CTidewell();
    CRvxuBridge* bridge = new CRvxuBridge(target.get());
    target->FileDef()->Title(source->FileDef()->Title());
    target->FileDef()->Description(CString("converted from ") + std::filesystem::path(in).filename().string());
    target->DefaultTemporalDef()->SetupUndefinedDef(0);
    target->DefaultSpatialDef(source->DefaultSpatialDef());
    CSmartPtr<CItemDef> item = new CItemDef(target.get());
    item->Name("Bathymetry");
    item->QTYType(qtyIBathymetry);
    item->QTYUnit(qtyUMetre);
    item->UndefValue(VornVariant(1e-35f));
    item->DataCarrier(EDataCarrier::Nodes);
    target->ItemDefs()->Add(item);
    bridge->SetOption("DataType", 2002); // values on nodes
    const auto fail = [&](const char* what) {
        std::cerr << "tidewell: " << out << ": " << what
                  << (bridge->LastError().IsEmpty() ? "" : ": " + bridge->LastError().str()) << "\n";
        return 1;
    };
    if (!bridge->Create().IsSuccess()) return fail("cannot create");
    if (!bridge->WriteBathymetry(bathymetry).IsSuccess()) return fail("cannot write the mesh");
    if (!bridge->WriteItemTimestep(1, 0, bathymetry).IsSuccess()) return fail("cannot write the bathymetry");
    if (!bridge->Save(CString(out)).IsSuccess()) return fail("cannot save");
    bridge->Close();
    return 0;
}

// An rvxu file's mesh and one item's timestep as a .mesh file, put in place
// whole or not at all.
int RvxuToMesh(const std::string& in, const std::string& out, int item, int timestep) {
    CSmartPtr<CTidewell> source = new CTidewell();
    if (CString why = OpenRvxu(*source, CString(in)); !why.IsEmpty()) {
        std::cerr << "tidewell: " << why.GetString() << "\n";
        return 1;
    }
    CSmartPtr<CItemDefinitions> items = source->ItemDefs();
    if (item < 1 || item > items->Count() || timestep < 0 || timestep >= source->DefaultTemporalDef()->count) {
        std::cerr << "tidewell: " << in << ": no item " << item << " at timestep " << timestep << " (items 1 to "
                  << items->Count() << ", timesteps 0 to " << source->DefaultTemporalDef()->count - 1 << ")\n";
        return 1;
    }
    if (source->DefaultSpatialDef()->NumDim() != 2) {
        std::cerr << "tidewell: " << in << ": a layered mesh cannot be written as a .mesh file\n";
        return 1;
    }
    CSmartPtr<AData> data;
    if (!(*items)[item - 1]->ReadTimestep(timestep, &data).IsSuccess()) {
        std::cerr << "tidewell: " << in << ": cannot read item " << item << " at timestep " << timestep << "\n";
        return 1;
    }
    CFEMData& fem = dynamic_cast<CFEMData&>(*data);
    const CFEMInfo& mesh = *source->DefaultSpatialDef()->FEMInfo();
    const std::size_t perElement = mesh.NumElements() > 0 ? mesh.ElementNodes()[0].size() : 3;
    for (std::size_t e = 0; e < static_cast<std::size_t>(mesh.NumElements()); ++e)
        if (mesh.ElementNodes()[e].size() != perElement || (perElement != 3 && perElement != 4)) {
            std::cerr << "tidewell: " << in << ": a .mesh file holds triangles or quadrangles, not both\n";
            return 1;
        }

    CMeshFileWriter writer;
    const CString& projection = source->DefaultSpatialDef()->Projection();
    writer.Header(mesh.NumNodes(), projection.IsEmpty() ? "NON-UTM" : projection.str());
    for (int n = 0; n < mesh.NumNodes(); ++n) {
        const CNodeDescription& node = mesh.Nodes()[static_cast<std::size_t>(n)];
        if (!writer.Node(n + 1, node.x, node.y,
                         static_cast<double>((*fem.Nodes())[static_cast<std::size_t>(n)]->Value()), node.code)) {
            std::cerr << "tidewell: " << in << ": item '" << (*items)[item - 1]->Name().GetString() << "' at timestep "
                      << timestep << ": " << writer.Error() << "\n";
            return 1;
        }
    }
    writer.ElementHeader(mesh.NumElements(), static_cast<int>(perElement));
    std::vector<int> ids;
    for (int e = 0; e < mesh.NumElements(); ++e) {
        ids.clear();
        for (int n : mesh.ElementNodes()[static_cast<std::size_t>(e)]) ids.push_back(n + 1);
        writer.Element(e + 1, ids);
    }

    CAtomicReplace replace;
    CString error;
    if (!replace.Begin(CString(out), error) || !replace.Write(writer.Text().data(), writer.Text().size(), error) ||
        !replace.Commit(error)) {
        std::cerr << "tidewell: " << error.GetString() << "\n";
        return 1;
    }
    return 0;
}

// Reads "--item N" and "--timestep T"; false for anything else.
bool ConvertOptions(int argc, char** argv, int& item, int& timestep) {
    for (int i = 4; i < argc; i += 2) {
        if (i + 1 >= argc) return false;
        char* end = nullptr;
        const long value = std::strtol(argv[i + 1], &end, 10);
        if (*argv[i + 1] == '\0' || *end != '\0' || value < 0 || value > 1000000000) return false;
        if (std::strcmp(argv[i], "--item") == 0)
            item = static_cast<int>(value);
        else if (std::strcmp(argv[i], "--timestep") == 0)
            timestep = static_cast<int>(value);
        else
            return false;
    }
    return true;
}

int Convert(const std::string& in, const std::string& out, int item, int timestep) {
    const CFormat* from = FormatOf(in);
    const CFormat* to = FormatOf(out);
    const auto is = [](const CFormat* f, const char* extension) { return f && std::strcmp(f->extension, extension) == 0; };
    if (is(from, ".mesh") && is(to, ".rvxu")) return MeshToRvxu(in, out);
    if (is(from, ".rvxu") && is(to, ".mesh")) return RvxuToMesh(in, out, item, timestep);
    std::cerr << "tidewell: convert: " << in << " to " << out << ": only .mesh to .rvxu and .rvxu to .mesh\n";
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        Usage(std::cout);
        return 0;
    }
    const bool info = argc == 3 && std::strcmp(argv[1], "info") == 0;
    int item = 1, timestep = 0;
    const bool convert =
        argc >= 4 && std::strcmp(argv[1], "convert") == 0 && ConvertOptions(argc, argv, item, timestep);
    if (!info && !convert) {
        if (argc >= 2) std::cerr << "tidewell: unknown command or wrong arguments\n\n";
        Usage(std::cerr);
        return 2;
    }
    // The library reports some faults by throwing texts or heap objects.
    CString message;
    int status = 1;
    if (RunCatching([&] { status = info ? Info(argv[2]) : Convert(argv[2], argv[3], item, timestep); }, message))
        return status;
    std::cerr << "tidewell: " << MessageAbout(argv[2], message).GetString() << "\n";
    return 1;
}
