#include "bridges/CMeshFileParser.h"

#include "model/CFEMInfo.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

namespace Vorn {

namespace {

// The shortest node line: five one-character fields, four blanks and the line
// end (the element header always follows, so every node line has one).
constexpr long long kMinNodeLineBytes = 10;

enum class EField { Ok, Missing, Bad };

// A position in the text with its line number. Fields are separated by blanks
// or tabs; a carriage return counts as a blank, so CRLF files read as LF ones.
class CCursor {
public:
    explicit CCursor(std::string_view text) : p(text.data()), end(text.data() + text.size()) {}

    static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
    bool AtEnd() const { return p == end; }
    std::size_t Remaining() const { return static_cast<std::size_t>(end - p); }

    void SkipBlanks() {
        while (p != end && IsBlank(*p)) ++p;
    }

    // Past the end of this line, whatever is left on it.
    void NextLine() {
        const void* lineEnd = std::memchr(p, '\n', Remaining());
        p = lineEnd ? static_cast<const char*>(lineEnd) + 1 : end;
        ++line;
    }

    // The rest of the line without surrounding blanks; stays on the line.
    std::string_view RestOfLine() {
        SkipBlanks();
        const void* lineEnd = std::memchr(p, '\n', Remaining());
        const char* stop = lineEnd ? static_cast<const char*>(lineEnd) : end;
        const char* last = stop;
        while (last != p && IsBlank(last[-1])) --last;
        std::string_view rest(p, static_cast<std::size_t>(last - p));
        p = stop;
        return rest;
    }

    // One number field. Missing at the line end; Bad when the field is not a
    // whole number of the type (trailing letters, out of range, not finite).
    template <class T>
    EField Number(T& value) {
        SkipBlanks();
        if (p == end || *p == '\n') return EField::Missing;
        const char* first = p;
        // from_chars takes no '+', which C's scanning accepts.
        if (*first == '+' && end - first > 1 && first[1] != '-') ++first;
        const auto [next, ec] = std::from_chars(first, end, value);
        if (ec != std::errc() || (next != end && !IsBlank(*next) && *next != '\n')) return EField::Bad;
        if constexpr (std::is_floating_point_v<T>) {
            if (!std::isfinite(value)) return EField::Bad;
        }
        p = next;
        return EField::Ok;
    }

    const char* p;
    const char* end;
    long long line = 1;
};

// The whole of a regular file; not zero-filled first, since it is read over.
struct CFileBytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
};

class CFileDescriptor {
public:
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Empty on success, else why the file cannot be read.
CString ReadWhole(const CString& path, CFileBytes& bytes) {
    CFileDescriptor fd(::open(path.GetString(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return CString::Formatted("cannot open: %s", std::strerror(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return CString::Formatted("cannot read: %s", std::strerror(errno));
    // A device or pipe has no size to check counts against and may never end.
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    const auto size = static_cast<std::size_t>(st.st_size);
    bytes.data = std::make_unique_for_overwrite<char[]>(size + 1);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd.get(), bytes.data.get() + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return CString::Formatted("cannot read: %s", std::strerror(errno));
        if (n == 0) break; // shrank while reading: take what is there
        got += static_cast<std::size_t>(n);
    }
    bytes.size = got;
    return CString();
}

} // namespace

CSmartPtr<CFEMInfo> CMeshContents::TakeFEMInfo() {
    CIndexLists nodeElements = elementNodes.Transposed(static_cast<int>(nodes.size()));
    return new CFEMInfo(std::move(elements), std::move(nodes), std::move(elementNodes), std::move(nodeElements), 0);
}

bool CMeshFileParser::Fail(long long line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    m_error = CString::Formatted("line %lld: ", line) + CString::FormatV(format, args);
    va_end(args);
    return false;
}

bool CMeshFileParser::ParseFile(const CString& path, CMeshContents& out) {
    CFileBytes bytes;
    if (CString why = ReadWhole(path, bytes); !why.IsEmpty()) {
        m_error = path + ": " + why;
        return false;
    }
    if (Parse(std::string_view(bytes.data.get(), bytes.size), out)) return true;
    m_error = path + ": " + m_error;
    return false;
}

bool CMeshFileParser::Parse(std::string_view text, CMeshContents& out) {
    m_error.Empty();
    out = CMeshContents();
    CCursor in(text);

    // Line 1: node count, then the projection text (the rest of the line).
    if (text.starts_with("\xEF\xBB\xBF")) in.p += 3; // a UTF-8 byte order mark
    if (in.AtEnd()) return Fail(in.line, "the file is empty");
    long long nodeCount = 0;
    switch (in.Number(nodeCount)) {
    case EField::Missing: return Fail(in.line, "no node count at the start of the file");
    case EField::Bad: return Fail(in.line, "the node count is not a whole number");
    case EField::Ok: break;
    }
    if (nodeCount < 0) return Fail(in.line, "negative node count %lld", nodeCount);
    const std::string_view projection = in.RestOfLine();
    out.projection = projection.empty() ? CString("NON-UTM") : CString(projection);
    in.NextLine();
    // Checked before anything is allocated for the nodes.
    if (nodeCount > INT_MAX - 1 || nodeCount > static_cast<long long>(in.Remaining()) / kMinNodeLineBytes)
        return Fail(in.line - 1, "%lld nodes cannot fit in the remaining %zu bytes", nodeCount, in.Remaining());
    const int n = static_cast<int>(nodeCount);

    // Node lines: id, x, y, value, code. A node becomes number position + 1;
    // elements refer to it by the id its line gives.
    std::vector<int> positionOfId(static_cast<std::size_t>(n) + 1, -1);
    out.nodes.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        if (in.AtEnd()) return Fail(in.line, "the file ends before node %d of %d", i + 1, n);
        int id = 0, code = 0;
        double x = 0, y = 0, value = 0;
        EField field = in.Number(id);
        if (field == EField::Ok) field = in.Number(x);
        if (field == EField::Ok) field = in.Number(y);
        if (field == EField::Ok) field = in.Number(value);
        if (field == EField::Ok) field = in.Number(code);
        if (field == EField::Missing) return Fail(in.line, "node line needs 5 numbers: id, x, y, value, code");
        if (field == EField::Bad) return Fail(in.line, "node line holds something other than 5 numbers (id, x, y, value, code)");
        if (id >= 1 && id <= n) {
            int& position = positionOfId[static_cast<std::size_t>(id)];
            if (position >= 0) return Fail(in.line, "node id %d was already given on line %d", id, position + 2);
            position = i;
        }
        out.nodes.push_back(CNodeDescription{i + 1, code, x, y, value});
        in.NextLine();
    }

    // Element header: count, nodes per element, element type.
    if (in.AtEnd()) return Fail(in.line, "the file ends before the element header");
    long long elementCount = 0;
    int perElement = 0, type = 0;
    EField field = in.Number(elementCount);
    if (field == EField::Ok) field = in.Number(perElement);
    if (field == EField::Ok) field = in.Number(type);
    if (field != EField::Ok)
        return Fail(in.line, "the element header needs 3 whole numbers: element count, nodes per element, type");
    if (elementCount < 0) return Fail(in.line, "negative element count %lld", elementCount);
    // Other element shapes are not part of the format; the mesh data assume
    // triangles or quadrangles.
    if (perElement != 3 && perElement != 4)
        return Fail(in.line, "%d nodes per element: only 3 (triangles) and 4 (quadrangles) are allowed", perElement);
    in.NextLine();
    // The shortest element line is K + 1 one-character fields with a blank or
    // line end after each (the last line may lack its line end).
    const long long minElementLine = 2LL * (perElement + 1);
    if (elementCount > INT_MAX - 1 ||
        elementCount > (static_cast<long long>(in.Remaining()) + 1) / minElementLine)
        return Fail(in.line - 1, "%lld elements cannot fit in the remaining %zu bytes", elementCount, in.Remaining());
    const int e = static_cast<int>(elementCount);
    out.nodesPerElement = perElement;
    out.elementType = type;

    // Element lines: an id (dropped: elements are numbered in file order),
    // then the K node ids.
    out.elements.reserve(static_cast<std::size_t>(e));
    out.elementNodes.reserve(static_cast<std::size_t>(e), static_cast<std::size_t>(e) * perElement);
    for (int i = 0; i < e; ++i) {
        if (in.AtEnd()) return Fail(in.line, "the file ends before element %d of %d", i + 1, e);
        int elementId = 0;
        field = in.Number(elementId);
        if (field == EField::Missing) return Fail(in.line, "empty line where element %d was expected", i + 1);
        if (field == EField::Bad) return Fail(in.line, "the id of element %d is not a whole number", i + 1);
        int positions[4];
        CElementDescription element;
        element.code = type;
        element.id = i + 1;
        for (int k = 0; k < perElement; ++k) {
            int id = 0;
            field = in.Number(id);
            if (field == EField::Missing)
                return Fail(in.line, "element %d lists %d node ids, the header says %d", i + 1, k, perElement);
            if (field == EField::Bad) return Fail(in.line, "node id %d of element %d is not a whole number", k + 1, i + 1);
            if (id < 1 || id > n) return Fail(in.line, "element %d names node %d, outside 1 to %d", i + 1, id, n);
            const int position = positionOfId[static_cast<std::size_t>(id)];
            if (position < 0) return Fail(in.line, "element %d names node %d, which no node line gives", i + 1, id);
            positions[k] = position;
            const CNodeDescription& node = out.nodes[static_cast<std::size_t>(position)];
            if (k == 0) {
                element.minCorner = element.maxCorner = CCoordinate(node.x, node.y, node.z);
            } else {
                element.minCorner.x = std::min(element.minCorner.x, node.x);
                element.minCorner.y = std::min(element.minCorner.y, node.y);
                element.minCorner.z = std::min(element.minCorner.z, node.z);
                element.maxCorner.x = std::max(element.maxCorner.x, node.x);
                element.maxCorner.y = std::max(element.maxCorner.y, node.y);
                element.maxCorner.z = std::max(element.maxCorner.z, node.z);
            }
            element.centre.x += node.x;
            element.centre.y += node.y;
            element.centre.z += node.z;
        }
        element.centre.x /= perElement;
        element.centre.y /= perElement;
        element.centre.z /= perElement;
        out.elements.push_back(element);
        out.elementNodes.push_back(std::span<const int>(positions, static_cast<std::size_t>(perElement)));
        in.NextLine();
    }
    return true;
}

} // namespace Vorn
