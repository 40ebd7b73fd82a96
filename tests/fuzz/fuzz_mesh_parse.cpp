// Fuzz target for CMeshFileParser::Parse.
//
// Input: the text of a .mesh file. A rejected text must come with a reason
// that names a line. An accepted one must give a consistent mesh (node and
// element numbers are positions + 1, every element lists K valid node
// positions, the node-to-element lists invert the element-to-node lists), and
// written out again with CMeshFileWriter it must read back to the same mesh.
// Read from a file through a tiny buffer (its size taken from the input), the
// text must give the same result as from memory.
#include "bridges/mesh/CMeshFileParser.h"
#include "bridges/mesh/CMeshFileWriter.h"
#include "model/CFEMInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

using namespace Vorn;

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

void CheckConsistent(const CMeshContents& mesh) {
    const std::size_t n = mesh.NodeCount();
    Require(mesh.nodesPerElement == 3 || mesh.nodesPerElement == 4);
    const CFEMInfo::CNodeColumns& nodes = mesh.nodes;
    Require(nodes.y.size() == n && nodes.z.size() == n && nodes.codes.size() == n);
    for (std::size_t e = 0; e < mesh.ElementCount(); ++e) {
        Require(mesh.elementNodes[e].size() == static_cast<std::size_t>(mesh.nodesPerElement));
        for (int p : mesh.elementNodes[e]) Require(p >= 0 && static_cast<std::size_t>(p) < n);
    }
}

// The same mesh; the element type too unless the second was written out, which
// always writes 21.
void CheckSame(const CMeshContents& a, const CMeshContents& b, bool written = false) {
    Require(a.projection == b.projection && a.nodesPerElement == b.nodesPerElement &&
            b.elementType == (written ? 21 : a.elementType));
    Require(a.ElementCount() == b.ElementCount());
    Require(a.nodes.x == b.nodes.x && a.nodes.y == b.nodes.y && a.nodes.z == b.nodes.z && a.nodes.codes == b.nodes.codes);
    for (std::size_t e = 0; e < a.ElementCount(); ++e) {
        const auto p = a.elementNodes[e], q = b.elementNodes[e];
        Require(p.size() == q.size());
        for (std::size_t k = 0; k < p.size(); ++k) Require(p[k] == q[k]);
    }
}

} // namespace

// The same text through a file, read a few bytes at a time.
void CheckStreamed(std::string_view text, bool accepted, const CString& error, const CMeshContents& mesh) {
    // Made and removed per input: libFuzzer may end without running atexit.
    std::string path = "/tmp/tw_fuzz_mesh_XXXXXX";
    const int fd = ::mkstemp(path.data());
    Require(fd >= 0);
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    CMeshFileParser parser;
    CMeshContents streamed;
    const std::size_t buffer = 1 + (text.empty() ? 0 : static_cast<unsigned char>(text.back()) % 16);
    const bool same = written && parser.ParseFile(CString(path), streamed, buffer) == accepted;
    ::unlink(path.c_str());
    Require(same);
    if (accepted)
        CheckSame(mesh, streamed);
    else
        Require(parser.Error() == CString(path) + ": " + error);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CMeshFileParser parser;
    CMeshContents mesh;
    const bool accepted = parser.Parse(text, mesh);
    CheckStreamed(text, accepted, parser.Error(), mesh);
    if (!accepted) {
        Require(std::string_view(parser.Error().str()).starts_with("line "));
        return 0;
    }
    CheckConsistent(mesh);

    CMeshFileWriter writer;
    writer.Header(static_cast<long long>(mesh.NodeCount()), mesh.projection.str());
    // The parser takes finite numbers only, so the writer takes every one.
    const CFEMInfo::CNodeColumns& nodes = mesh.nodes;
    for (std::size_t i = 0; i < mesh.NodeCount(); ++i)
        Require(writer.Node(static_cast<int>(i) + 1, nodes.x[i], nodes.y[i], nodes.z[i], nodes.codes[i]));
    writer.ElementHeader(static_cast<long long>(mesh.ElementCount()), mesh.nodesPerElement);
    for (std::size_t e = 0; e < mesh.ElementCount(); ++e) {
        int ids[4];
        const auto positions = mesh.elementNodes[e];
        for (std::size_t k = 0; k < positions.size(); ++k) ids[k] = positions[k] + 1;
        writer.Element(static_cast<int>(e) + 1, std::span<const int>(ids, positions.size()));
    }
    CMeshContents again;
    Require(parser.Parse(writer.Text(), again));
    CheckSame(mesh, again, true);

    // The mesh made of it numbers its elements in order, with the header's
    // code and the boxes of their nodes; its node-to-element lists are the
    // inverse of the element-to-node lists.
    const std::size_t elementCount = mesh.ElementCount();
    const int type = mesh.elementType;
    const CSmartPtr<CFEMInfo> info = mesh.TakeFEMInfo();
    Require(static_cast<std::size_t>(info->NumElements()) == elementCount);
    for (std::size_t e = 0; e < elementCount; ++e) {
        const CElementDescription& element = info->Elements()[e];
        Require(element.id == static_cast<int>(e) + 1 && element.code == type);
        Require(element.minCorner.x <= element.maxCorner.x && element.minCorner.y <= element.maxCorner.y &&
                element.minCorner.z <= element.maxCorner.z);
    }
    const CIndexLists& nodeElements = info->NodeElementConnections();
    Require(nodeElements.size() == static_cast<std::size_t>(info->NumNodes()));
    Require(nodeElements.TotalValues() == info->ElementNodes().TotalValues());
    for (std::size_t node = 0; node < nodeElements.size(); ++node)
        for (int element : nodeElements[node]) {
            bool found = false;
            for (int p : info->ElementNodes()[static_cast<std::size_t>(element)])
                found = found || p == static_cast<int>(node);
            Require(found);
        }
    return 0;
}
