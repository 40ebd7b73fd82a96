// CMeshFileParser: reads the text of a .mesh file (node count and projection,
// one line per node, the element header, one line per element) into mesh
// records. The input is untrusted: every fault ends in a failure with a text
// that names the line, never in a crash or an allocation the input cannot
// back.
#pragma once
#ifndef TIDEWELL_INTERNAL
#error "bridges/mesh/CMeshFileParser.h is internal to Tidewell; include its public headers only"
#endif

#include "foundation/CSmartPtr.h"
#include "model/CFEMInfo.h"
#include "model/CIndexLists.h"
#include "runtime/CString.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace Vorn {

// What a .mesh file holds.
struct CMeshContents {
    CString projection;                  // "NON-UTM" when the first line names none
    int nodesPerElement = 0;             // 3 (triangles) or 4 (quadrangles)
    int elementType = 0;                 // the header's type: the code of every element
    CFEMInfo::CNodeColumns nodes;        // x, y, codes; z holds the value column; ids are positions + 1
    CIndexLists elementNodes;            // per element (id = position + 1), the 0-based node positions

    std::size_t NodeCount() const { return nodes.x.size(); }
    std::size_t ElementCount() const { return elementNodes.size(); }
    // The mesh geometry (2D, no layers); the lists move into it. It makes
    // the element records (centre and box of the nodes) and the
    // node-to-element lists when they are first asked for.
    CSmartPtr<CFEMInfo> TakeFEMInfo();
};

class CMeshFileParser {
public:
    // Parses the whole text of a file. On failure returns false and Error()
    // says why, with the line; `out` is then unspecified.
    bool Parse(std::string_view text, CMeshContents& out);
    // Reads a regular file and parses it; errors start with the path. The
    // file is read through a buffer of `bufferBytes` (it grows for a longer
    // line), never held whole.
    bool ParseFile(const CString& path, CMeshContents& out, std::size_t bufferBytes = kReadBuffer);

    static constexpr std::size_t kReadBuffer = std::size_t(4) << 20;

    const CString& Error() const { return m_error; }

private:
    CString m_error;
};

} // namespace Vorn
