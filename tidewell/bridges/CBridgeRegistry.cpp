/*
 * Works out which file format a path holds, from its extension and from its content, and creates
 * the matching bridge. The constructor registers mesh, rvxu, rvx and ugrid in that order. Lookup
 * by name, by extension or by content returns the first format in that order that matches.
 * FormatOf settles disagreements between the name and the content, using Check to say what the
 * content really is. Open makes the chosen format's bridge for a manager and opens the path,
 * turning an exception or the bridge's last error into a single message. Instance shares one
 * registry.
 */
#include "bridges/CBridgeRegistry.h"

#include "bridges/mesh/CMeshBridge.h"
#include "bridges/rvx/CRVXFileHeader.h"
#include "bridges/rvx/CRvxBridge.h"
#include "bridges/rvx/CRvxuBridge.h"
#include "bridges/ugrid/CUgridBridge.h"
#include "foundation/ExceptionMessage.h"
#include "model/CTidewell.h"
#include "strata/strata.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <string_view>

namespace Vorn {

namespace {

// Returns the last extension with its dot, lower-cased: 'Run.RVX2' gives '.rvx2'. A path with no
// dot, or whose last dot comes before the last slash (as in 'a.b/run'), gives an empty string.
std::string LowerExtension(const CString& path) {
    const std::string& p = path.str();
    const std::size_t slash = p.find_last_of('/');
    const std::size_t dot = p.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = p.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

// The first bytes of the file; empty when it cannot be read.
std::string Head(const CString& path, std::size_t size) {
    std::ifstream in(path.str(), std::ios::binary);
    std::string head(size, '\0');
    if (!in) return {};
    // A file shorter than size leaves a shorter head, because the resize keeps only the bytes that
    // gmcount reports as read.
    in.read(head.data(), static_cast<std::streamsize>(size));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head;
}

// A mesh file is text that starts with its node count, then the projection.
bool IsMeshFile(const CString& path) {
    // Any NUL byte in the first 4096 bytes rules out text. After leading spaces or tabs the first
    // token must be all digits, followed by whitespace or the end of the head: '  1234 x' passes,
    // while '12a' and an empty file fail.
    const std::string head = Head(path, 4096);
    if (head.empty() || head.find('\0') != std::string::npos) return false;
    std::size_t i = head.find_first_not_of(" \t");
    if (i == std::string::npos || !std::isdigit(static_cast<unsigned char>(head[i]))) return false;
    while (i < head.size() && std::isdigit(static_cast<unsigned char>(head[i]))) ++i;
    return i == head.size() || head[i] == ' ' || head[i] == '\t' || head[i] == '\n' || head[i] == '\r';
}

// What an rvx-family file holds: 0 not an rvx file, 1 a grid file, 2 a
// flexible mesh (its first custom block describes the mesh).
int RvxContent(const CString& path) {
    const std::string head = Head(path, 4);
    // Only files whose first three bytes read CDF are handed to the library to parse.
    if (head.size() < 4 || head.compare(0, 3, "CDF") != 0) return 0;
    rvxHeader* header = nullptr;
    rvxFile* file = nullptr;
    // A file the library cannot read counts as not rvx.
    if (rvxFileRead(path.GetString(), &header, &file) != 0) return 0;
    rvxCustomBlock* block = nullptr;
    const char* name = nullptr;
    int content = 1;
    // Only the first custom block's name is checked; a file with no custom block, or with another
    // first block, stays a grid file.
    if (rvxGetCustomBlockRef(header, &block) == 0 && block &&
        rvxGetCustomBlock(block, nullptr, &name, nullptr, nullptr, nullptr) == 0 && name &&
        CRVXFileHeader::IsMeshBlockName(name))
        content = 2;
    // The content is settled before the file and header are released, on every path that read the
    // header.
    rvxFileAbandon(header, file);
    rvxHeaderDestroy(header);
    return content;
}

// Each test reads the file again, so Identify parses an rvx file once for rvxu and, if that fails,
// once more for the grid test.
bool IsGridFile(const CString& path) { return RvxContent(path) == 1; }
bool IsRvxuFile(const CString& path) { return RvxContent(path) == 2; }

// Mesh, rvxu and rvx get all three abilities; ugrid is registered with CanRead only.
constexpr int kAll = CBridgeFormat::CanRead | CBridgeFormat::CanWrite | CBridgeFormat::CanCreate;

} // namespace

// Compares against the lower-cased extension, so registered names must be lower-case to match.
bool CBridgeFormat::HasExtension(const CString& path) const {
    const std::string ext = LowerExtension(path);
    return std::any_of(extensions.begin(), extensions.end(), [&](const CExtension& e) { return e.name == ext; });
}

// The order matters: ByExtension, Identify and KnownExtensions all walk the formats in this order,
// and the first match wins.
CBridgeRegistry::CBridgeRegistry() {
    m_formats.push_back({"mesh",
                         {{".mesh", "triangle or quadrangle mesh with one bathymetry value per node (text)"}},
                         "a triangle or quadrangle mesh with a bathymetry (text)", kAll,
                         [](CTidewell* m) -> ABridge* { return new CMeshBridge(m); }, IsMeshFile});
    m_formats.push_back({"rvxu",
                         {{".rvxu", "flexible mesh results: items on elements or nodes, flat or layered (netCDF)"}},
                         "flexible mesh results (netCDF)", kAll,
                         [](CTidewell* m) -> ABridge* { return new CRvxuBridge(m); }, IsRvxuFile});
    // Grid files are named by their form; one bridge reads them all.
    m_formats.push_back({"rvx",
                         {{".rvx0", "time series: items with one value per timestep (netCDF)"},
                          {".rvx1", "line results: items on a regular one-dimensional grid (netCDF)"},
                          {".rvx2", "grid results: items on a regular two-dimensional grid (netCDF)"},
                          {".rvx3", "volume results: items on a regular three-dimensional grid (netCDF)"}},
                         "results on a regular grid (netCDF)", kAll,
                         [](CTidewell* m) -> ABridge* { return new CRvxBridge(m); }, IsGridFile});
    // After the rvx family, whose files are UGRID meshes too: those open
    // through their own bridge unless their name says otherwise.
    m_formats.push_back({"ugrid",
                         {{".nc", "CF/UGRID mesh results of other models: items on faces or nodes (netCDF, read only)"}},
                         "CF/UGRID mesh results of other models (netCDF, read only)", CBridgeFormat::CanRead,
                         [](CTidewell* m) -> ABridge* { return new CUgridBridge(m); }, CUgridBridge::Identify});
}

// Falls back to the format's general description when the path's extension is not one of its own.
const char* CBridgeFormat::DescriptionOf(const CString& path) const {
    const std::string ext = LowerExtension(path);
    for (const CExtension& e : extensions)
        if (e.name == ext) return e.description;
    return description;
}

// Built on the first call as a function-local static, which C++ initialises only once, even when
// several threads call it.
const CBridgeRegistry& CBridgeRegistry::Instance() {
    static const CBridgeRegistry registry;
    return registry;
}

// A null name matches no format and gives nullptr.
const CBridgeFormat* CBridgeRegistry::ByName(const char* name) const {
    for (const CBridgeFormat& f : m_formats)
        if (name && std::strcmp(f.name, name) == 0) return &f;
    return nullptr;
}

const CBridgeFormat* CBridgeRegistry::ByExtension(const CString& path) const {
    for (const CBridgeFormat& f : m_formats)
        if (f.HasExtension(path)) return &f;
    return nullptr;
}

const CBridgeFormat* CBridgeRegistry::Identify(const CString& path) const {
    for (const CBridgeFormat& f : m_formats)
        if (f.identify(path)) return &f;
    return nullptr;
}

// A grid file named x.rvxu gives named = rvxu and found = rvx; rvxu's own test fails, so Check
// returns the content message. When both formats accept the file, the content's earlier format
// wins. Content alone beats the extension, the extension alone is trusted, and with neither the
// message lists the known extensions.
const CBridgeFormat* CBridgeRegistry::FormatOf(const CString& path, CString& why) const {
    const CBridgeFormat* named = ByExtension(path);
    const CBridgeFormat* found = Identify(path);
    if (named && found && found != named && !named->identify(path)) return Check(*named, path, why);
    if (found) return found;
    if (named) return named;
    why = path + ": unknown file type (" + KnownExtensions() + ")";
    return nullptr;
}

// Accepts the format when its own test passes, or when no format recognises the content, so the
// name decides. Otherwise why names the recognised format and nullptr is returned.
const CBridgeFormat* CBridgeRegistry::Check(const CBridgeFormat& format, const CString& path, CString& why) const {
    if (format.identify(path)) return &format;
    const CBridgeFormat* found = Identify(path);
    if (!found) return &format;
    why = CString::Formatted("%s: the content is of format '%s' (%s), not '%s'", path.GetString(), found->name,
                             found->description, format.name);
    return nullptr;
}

// A format that cannot create files (only ugrid here) is written as rvxu; ByName cannot fail,
// since the constructor registers rvxu.
const CBridgeFormat& CBridgeRegistry::OutputFormat(const CBridgeFormat& format) const {
    return format.Can(CBridgeFormat::CanCreate) ? format : *ByName("rvxu");
}

// Joins with commas: the rvx format gives '.rvx0, .rvx1, .rvx2, .rvx3'.
CString CBridgeRegistry::Extensions(const CBridgeFormat& format) {
    CString extensions;
    for (const CBridgeFormat::CExtension& ext : format.extensions)
        extensions += (extensions.IsEmpty() ? "" : ", ") + CString(ext.name);
    return extensions;
}

// manager.Open runs under RunCatching, so an exception's text lands in thrown. If it fails without
// text, the bridge's last error is used, and failing that 'cannot open'; the result is then
// phrased about the path.
bool CBridgeRegistry::Open(const CBridgeFormat& format, CTidewell& manager, const CString& path, CString& why) {
    ABridge* bridge = format.make(&manager);
    CString thrown;
    CString name = path;
    bool opened = false;
    if (RunCatching([&] { opened = manager.Open(name); }, thrown) && opened) return true;
    if (thrown.IsEmpty()) thrown = bridge->LastError();
    why = MessageAbout(path, thrown.IsEmpty() ? CString("cannot open") : thrown);
    return false;
}

// In registry order this gives 'known: .mesh, .rvxu, .rvx0, .rvx1, .rvx2, .rvx3, .nc', which
// FormatOf puts in its unknown-type message.
CString CBridgeRegistry::KnownExtensions() const {
    CString known = "known:";
    const char* separator = " ";
    for (const CBridgeFormat& f : m_formats)
        for (const CBridgeFormat::CExtension& ext : f.extensions) {
            known += separator;
            known += ext.name.c_str();
            separator = ", ";
        }
    return known;
}

} // namespace Vorn
