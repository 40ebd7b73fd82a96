/*
 * Builds the text of a .mesh file in m_text by appending records in call order, so the file's
 * layout depends on the caller calling Header, then Node once per node, then ElementHeader, then
 * Element once per element. Every number goes through std::to_chars, which needs no locale and
 * gives the shortest form that reads back exactly. Node checks all of its doubles before it
 * appends anything, so a refused node leaves the text unchanged.
 */
#include "bridges/mesh/CMeshFileWriter.h"

#include <charconv>
#include <cmath>
#include <string>
#include <utility>

namespace Vorn {

void CMeshFileWriter::Append(long long value) {
    // 24 bytes hold any long long (at most 19 digits and a sign), so to_chars cannot run out of
    // room and result.ptr always ends the digits.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    m_text.append(buffer, result.ptr);
}

void CMeshFileWriter::Append(double value) {
    // The shortest round-trip form of a double is at most 24 characters (for example
    // -2.2250738585072014e-308), so 32 is always enough.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    m_text.append(buffer, result.ptr);
}

void CMeshFileWriter::Header(long long nodeCount, std::string_view projection) {
    Append(nodeCount);
    m_text += ' ';
    m_text += projection;
    m_text += '\n';
}

bool CMeshFileWriter::Node(int id, double x, double y, double value, int code) {
    // The check follows x, y, value order and reports the first non-finite number, for example
    // "node 7 has the y coordinate inf, which a .mesh file cannot hold".
    const std::pair<const char*, double> numbers[] = {{"x coordinate", x}, {"y coordinate", y}, {"value", value}};
    for (const auto& [what, number] : numbers)
        if (!std::isfinite(number)) {
            m_error = "node " + std::to_string(id) + " has the " + what + " " +
                      (std::isnan(number) ? "nan" : number > 0 ? "inf" : "-inf") +
                      ", which a .mesh file cannot hold";
            return false;
        }
    Append(static_cast<long long>(id));
    m_text += ' ';
    Append(x);
    m_text += ' ';
    Append(y);
    m_text += ' ';
    Append(value);
    m_text += ' ';
    Append(static_cast<long long>(code));
    m_text += '\n';
    return true;
}

void CMeshFileWriter::ElementHeader(long long elementCount, int nodesPerElement) {
    Append(elementCount);
    m_text += ' ';
    Append(static_cast<long long>(nodesPerElement));
    // Every element header carries type 21, whatever the elements are.
    m_text += " 21\n";
}

// Node ids are written as passed, with no shift, and an empty span gives a line holding the id
// alone.
void CMeshFileWriter::Element(int id, std::span<const int> nodeIds) {
    Append(static_cast<long long>(id));
    for (int node : nodeIds) {
        m_text += ' ';
        Append(static_cast<long long>(node));
    }
    m_text += '\n';
}

} // namespace Vorn
