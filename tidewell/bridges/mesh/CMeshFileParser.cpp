#include "bridges/mesh/CMeshFileParser.h"

#include "model/CFEMInfo.h"
#include "runtime/CFileDescriptor.h"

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
#include <unistd.h>

namespace Vorn {

namespace {

// The shortest node line: five one-character fields, four blanks and the line
// end (the element header always follows, so every node line has one).
constexpr long long kMinNodeLineBytes = 10;

enum class EField { Ok, Missing, Bad };

// The text as a window of whole lines with a cursor in it and its line
// number. A file is read through a buffer of a few MiB that the window moves
// along, so the file never sits in memory whole; a text in memory is one
// window. Fields are separated by blanks or tabs; a carriage return counts as
// a blank, so CRLF files read as LF ones.
class CCursor {
public:
    // Over a text in memory.
    explicit CCursor(std::string_view text)
        : p(text.data()), end(text.data() + text.size()), m_windowStart(p) {}
    // Over an open file of `size` bytes (what fstat said), read `buffer`
    // bytes at a time.
    CCursor(int fd, std::size_t size, std::size_t buffer) : m_fd(fd), m_unread(size) {
        m_buffer.resize(std::clamp<std::size_t>(size, 1, std::max<std::size_t>(buffer, 1)));
        p = end = m_windowStart = m_buffer.data();
    }

    static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

    // At a line start: true when no text is left; moves the window on first.
    bool AtEnd() {
        if (p == end && m_fd >= 0) Refill();
        return p == end;
    }
    // Bytes from the cursor to the end of the input, read or not.
    std::size_t Remaining() const { return static_cast<std::size_t>(end - p) + m_pending + m_unread; }
    const CString& ReadError() const { return m_readError; }

    [[gnu::always_inline]] void SkipBlanks() {
        while (p != end && IsBlank(*p)) ++p;
    }

    // Past the end of this line, whatever is left on it.
    void NextLine() {
        const void* lineEnd = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        p = lineEnd ? static_cast<const char*>(lineEnd) + 1 : end;
        ++line;
    }

    // The rest of the line without surrounding blanks; stays on the line.
    std::string_view RestOfLine() {
        SkipBlanks();
        const void* lineEnd = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        const char* stop = lineEnd ? static_cast<const char*>(lineEnd) : end;
        const char* last = stop;
        while (last != p && IsBlank(last[-1])) --last;
        std::string_view rest(p, static_cast<std::size_t>(last - p));
        p = stop;
        return rest;
    }

    // Skips a UTF-8 byte order mark at the very start.
    void SkipByteOrderMark() {
        if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
    }

    // One number field. Missing at the line end; Bad when the field is not a
    // whole number of the type (trailing letters, out of range, not finite).
    [[gnu::always_inline]] EField Number(int& value) {
        SkipBlanks();
        if (p == end || *p == '\n') return EField::Missing;
        // A digit loop rather than std::from_chars<int>: the library's own
        // instantiation of that is called through the PLT and never inlined,
        // which costs a third of the parse. Same result, locale-free as well.
        const char* q = p;
        const bool negative = *q == '-';
        if (*q == '-' || *q == '+') ++q;
        const char* start = q;
        while (q != end && *q == '0') ++q;
        const char* digits = q;
        unsigned long long magnitude = 0;
        while (q != end && static_cast<unsigned char>(*q - '0') < 10 && q - digits < 11)
            magnitude = magnitude * 10 + static_cast<unsigned>(*q++ - '0');
        if (q == start || !FieldEnds(q)) return EField::Bad;
        if (magnitude > (negative ? 2147483648ULL : 2147483647ULL)) return EField::Bad;
        value = negative ? static_cast<int>(-static_cast<long long>(magnitude)) : static_cast<int>(magnitude);
        p = q;
        return EField::Ok;
    }

    EField Number(long long& value) {
        SkipBlanks();
        if (p == end || *p == '\n') return EField::Missing;
        const char* first = p;
        if (*first == '+' && end - first > 1 && first[1] != '-') ++first;
        const auto [next, ec] = std::from_chars(first, end, value);
        if (ec != std::errc() || !FieldEnds(next)) return EField::Bad;
        p = next;
        return EField::Ok;
    }

    [[gnu::always_inline]] EField Number(double& value) {
        SkipBlanks();
        if (p == end || *p == '\n') return EField::Missing;
        const char* first = p;
        // from_chars takes no '+', which C's scanning accepts.
        if (*first == '+' && end - first > 1 && first[1] != '-') ++first;
        const auto [next, ec] = std::from_chars(first, end, value);
        if (ec != std::errc() || !FieldEnds(next) || !std::isfinite(value)) return EField::Bad;
        p = next;
        return EField::Ok;
    }

    const char* p;
    const char* end;
    long long line = 1;

private:
    [[gnu::always_inline]] bool FieldEnds(const char* q) const { return q == end || IsBlank(*q) || *q == '\n'; }

    // Moves the unfinished last line to the front, reads on until the buffer
    // holds a line end (growing it for a longer line) or the file ends, and
    // makes the window all whole lines in it.
    void Refill() {
        char* data = m_buffer.data();
        std::memmove(data, end, m_pending);
        std::size_t filled = m_pending;
        std::size_t searched = 0;
        for (;;) {
            if (const void* nl = ::memrchr(data + searched, '\n', filled - searched)) {
                SetWindow(static_cast<std::size_t>(static_cast<const char*>(nl) + 1 - data), filled);
                return;
            }
            searched = filled;
            if (m_unread == 0 || !m_readError.IsEmpty()) break;
            if (filled == m_buffer.size()) {
                // A line longer than the buffer; m_unread bounds the growth.
                m_buffer.resize(filled + std::min(m_buffer.size(), m_unread));
                data = m_buffer.data();
            }
            const ssize_t n = ::read(m_fd, data + filled, std::min(m_buffer.size() - filled, m_unread));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                m_readError = CString::Formatted("cannot read: %s", std::strerror(errno));
                break;
            }
            if (n == 0) {
                m_unread = 0; // shrank while reading: take what is there
                break;
            }
            filled += static_cast<std::size_t>(n);
            m_unread -= static_cast<std::size_t>(n);
        }
        SetWindow(filled, filled); // the last line, without its line end
    }

    void SetWindow(std::size_t windowEnd, std::size_t filled) {
        p = m_windowStart = m_buffer.data();
        end = p + windowEnd;
        m_pending = filled - windowEnd;
    }

    int m_fd = -1;
    std::vector<char> m_buffer;
    const char* m_windowStart;
    std::size_t m_pending = 0; // read bytes after the window: an unfinished line
    std::size_t m_unread = 0;  // bytes of the file not read yet
    CString m_readError;
};

// "line <line>: " and the formatted reason.
CString At(long long line, const char* format, ...) __attribute__((format(printf, 2, 3)));
CString At(long long line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    CString text = CString::Formatted("line %lld: ", line) + CString::FormatV(format, args);
    va_end(args);
    return text;
}

// Empty when the text is a mesh, else why not, starting with "line <n>: ".
CString ParseLines(CCursor& in, CMeshContents& out) {
    out = CMeshContents();

    // Line 1: node count, then the projection text (the rest of the line).
    if (in.AtEnd()) return At(in.line, "the file is empty");
    in.SkipByteOrderMark();
    long long nodeCount = 0;
    switch (in.Number(nodeCount)) {
    case EField::Missing: return At(in.line, "no node count at the start of the file");
    case EField::Bad: return At(in.line, "the node count is not a whole number");
    case EField::Ok: break;
    }
    if (nodeCount < 0) return At(in.line, "negative node count %lld", nodeCount);
    const std::string_view projection = in.RestOfLine();
    out.projection = projection.empty() ? CString("NON-UTM") : CString(projection);
    in.NextLine();
    if (nodeCount > INT_MAX - 1) return At(in.line - 1, "%lld nodes, more than a mesh can hold", nodeCount);
    const int n = static_cast<int>(nodeCount);
    // A count the rest of the file cannot hold is found short at the line
    // where the file ends; until then no more is reserved than it can hold.
    const auto fitting = [&](long long count, long long minLineBytes) {
        return static_cast<std::size_t>(std::min(count, (static_cast<long long>(in.Remaining()) + 1) / minLineBytes));
    };

    // Node lines: id, x, y, value, code. A node becomes number position + 1;
    // elements refer to it by the id its line gives.
    // Most files number their nodes 1 to N in order; the map from id to
    // position is only built once a line breaks that order.
    bool inOrder = true;
    std::vector<int> positionOfId;
    // Ids are checked for repeats up to what the file can hold: beyond that
    // the file is too short for its count and fails where it ends.
    const int idLimit = static_cast<int>(fitting(n, kMinNodeLineBytes));
    // The columns are sized once and written by position (a file holds no
    // more nodes than its bytes allow, though they grow if it does), then
    // cut to the count.
    CFEMInfo::CNodeColumns& nodes = out.nodes;
    double *xs = nullptr, *ys = nullptr, *zs = nullptr;
    int* codes = nullptr;
    const auto size = [&](std::size_t count) {
        for (CDoubleArray* column : {&nodes.x, &nodes.y, &nodes.z}) column->resize(count);
        nodes.codes.resize(count);
        xs = nodes.x.data(), ys = nodes.y.data(), zs = nodes.z.data(), codes = nodes.codes.data();
    };
    size(static_cast<std::size_t>(idLimit));
    for (int i = 0; i < n; ++i) {
        if (in.AtEnd()) return At(in.line, "the file ends before node %d of %d", i + 1, n);
        // The numbers go straight into their columns (a failing line ends
        // the parse, whatever it left there).
        const auto at = static_cast<std::size_t>(i);
        if (at == nodes.x.size()) size(at + at / 2 + 1);
        int id = 0;
        EField field = in.Number(id);
        if (field == EField::Ok) field = in.Number(xs[at]);
        if (field == EField::Ok) field = in.Number(ys[at]);
        if (field == EField::Ok) field = in.Number(zs[at]);
        if (field == EField::Ok) field = in.Number(codes[at]);
        if (field == EField::Missing) return At(in.line, "node line needs 5 numbers: id, x, y, value, code");
        if (field == EField::Bad) return At(in.line, "node line holds something other than 5 numbers (id, x, y, value, code)");
        if (inOrder && id != i + 1) {
            inOrder = false;
            positionOfId.assign(static_cast<std::size_t>(idLimit) + 1, -1);
            for (int k = 0; k < i; ++k) positionOfId[static_cast<std::size_t>(k) + 1] = k;
        }
        if (!inOrder && id >= 1 && id <= idLimit) {
            int& position = positionOfId[static_cast<std::size_t>(id)];
            if (position >= 0) return At(in.line, "node id %d was already given on line %d", id, position + 2);
            position = i;
        }
        in.NextLine();
    }
    size(static_cast<std::size_t>(n));

    // Element header: count, nodes per element, element type.
    if (in.AtEnd()) return At(in.line, "the file ends before the element header");
    long long elementCount = 0;
    int perElement = 0, type = 0;
    EField field = in.Number(elementCount);
    if (field == EField::Ok) field = in.Number(perElement);
    if (field == EField::Ok) field = in.Number(type);
    if (field != EField::Ok)
        return At(in.line, "the element header needs 3 whole numbers: element count, nodes per element, type");
    if (elementCount < 0) return At(in.line, "negative element count %lld", elementCount);
    // Other element shapes are not part of the format; the mesh data assume
    // triangles or quadrangles.
    if (perElement != 3 && perElement != 4)
        return At(in.line, "%s per element: only 3 (triangles) and 4 (quadrangles) are allowed",
                  CString::Counted(perElement, "node").GetString());
    in.NextLine();
    // The shortest element line is K + 1 one-character fields with a blank or
    // line end after each (the last line may lack its line end).
    const long long minElementLine = 2LL * (perElement + 1);
    if (elementCount > INT_MAX - 1)
        return At(in.line - 1, "%lld elements, more than a mesh can hold", elementCount);
    const int e = static_cast<int>(elementCount);
    out.nodesPerElement = perElement;
    out.elementType = type;

    // Element lines: an id (dropped: elements are numbered in file order),
    // then the K node ids.
    // Written by position as the node columns are.
    const auto k = static_cast<std::size_t>(perElement);
    CIntArray corners(fitting(e, minElementLine) * k);
    for (int i = 0; i < e; ++i) {
        if (in.AtEnd()) return At(in.line, "the file ends before element %d of %d", i + 1, e);
        int elementId = 0;
        field = in.Number(elementId);
        if (field == EField::Missing) return At(in.line, "empty line where element %d was expected", i + 1);
        if (field == EField::Bad) return At(in.line, "the id of element %d is not a whole number", i + 1);
        int positions[4];
        for (int c = 0; c < perElement; ++c) {
            int id = 0;
            field = in.Number(id);
            if (field == EField::Missing)
                return At(in.line, "element %d lists %s, the header says %d", i + 1,
                          CString::Counted(c, "node id").GetString(), perElement);
            if (field == EField::Bad) return At(in.line, "node id %d of element %d is not a whole number", c + 1, i + 1);
            if (id < 1 || id > n) return At(in.line, "element %d names node %d, outside 1 to %d", i + 1, id, n);
            const int position = inOrder ? id - 1 : positionOfId[static_cast<std::size_t>(id)];
            if (position < 0) return At(in.line, "element %d names node %d, which no node line gives", i + 1, id);
            positions[c] = position;
        }
        const std::size_t at = static_cast<std::size_t>(i) * k;
        if (at == corners.size()) corners.resize(at + at / 2 + k);
        std::copy_n(positions, k, corners.data() + at);
        in.NextLine();
    }
    corners.resize(static_cast<std::size_t>(e) * k);
    out.elementNodes = CIndexLists(k, std::move(corners));
    return CString();
}

} // namespace

CSmartPtr<CFEMInfo> CMeshContents::TakeFEMInfo() {
    return new CFEMInfo(std::move(nodes), {elementType}, std::move(elementNodes), 0);
}

bool CMeshFileParser::Parse(std::string_view text, CMeshContents& out) {
    CCursor in(text);
    m_error = ParseLines(in, out);
    return m_error.IsEmpty();
}

bool CMeshFileParser::ParseFile(const CString& path, CMeshContents& out, std::size_t bufferBytes) {
    CFileDescriptor fd(::open(path.GetString(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0) {
        m_error = CString::Formatted("%s: cannot open: %s", path.GetString(), std::strerror(errno));
        return false;
    }
    // A device or pipe has no size to check counts against and may never end.
    if (!S_ISREG(st.st_mode)) {
        m_error = path + ": not a regular file";
        return false;
    }
    CCursor in(fd.Get(), static_cast<std::size_t>(st.st_size), bufferBytes);
    m_error = ParseLines(in, out);
    if (!in.ReadError().IsEmpty()) m_error = in.ReadError(); // the cause of whatever the parse saw
    if (m_error.IsEmpty()) return true;
    m_error = path + ": " + m_error;
    return false;
}

} // namespace Vorn
