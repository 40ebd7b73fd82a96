// CMeshFileWriter: builds the text of a .mesh file record by record. Numbers
// are written in the shortest form that reads back to the same double, in the
// C locale's notation whatever the process locale is. A number that is not
// finite is refused: the file could not be read back.
#pragma once
#ifndef TIDEWELL_INTERNAL
#error "bridges/mesh/CMeshFileWriter.h is internal to Tidewell; include its public headers only"
#endif

#include <span>
#include <string>
#include <string_view>

namespace Vorn {

class CMeshFileWriter {
public:
    // Line 1: the node count and the projection text.
    void Header(long long nodeCount, std::string_view projection);
    // One node line: id, x, y, value, code. False, with nothing added and
    // Error() naming the node and the number, when x, y or the value is NaN
    // or infinite.
    [[nodiscard]] bool Node(int id, double x, double y, double value, int code);
    // The element header; the type is always written as 21.
    void ElementHeader(long long elementCount, int nodesPerElement);
    // One element line: its id, then the ids of its nodes.
    void Element(int id, std::span<const int> nodeIds);

    // The text so far; the caller may write it out and clear it at any time.
    std::string& Text() { return m_text; }
    // Why the last Node call refused its numbers.
    const std::string& Error() const { return m_error; }

private:
    void Append(long long value);
    void Append(double value);

    std::string m_text;
    std::string m_error;
};

} // namespace Vorn
