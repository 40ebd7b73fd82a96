/*
 * Turns CSV text into probe points. Read loads the whole file as bytes and hands it to Parse.
 * Parse walks the text line by line and splits each line at commas. It skips blank lines and one
 * leading header, and stops at the first bad line with a message naming the path and line number.
 * The helpers trim fields, parse numbers with from_chars (which ignores the locale) and shorten
 * fields for messages.
 */
#include "CProbePoints.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Spaces and tabs are trimmed at both ends, but '\r' only at the end, which strips the CR of a
// CRLF line end.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A finite number filling the whole field.
bool Number(std::string_view field, double& value) {
    // from_chars does not take a leading '+', so one is stripped here; "++1" and "+-1" are refused
    // so that a sign appears at most once. For example, "+2.5" gives 2.5.
    if (!field.empty() && field.front() == '+') {
        field.remove_prefix(1);
        if (!field.empty() && (field.front() == '+' || field.front() == '-')) return false;
    }
    if (field.empty()) return false;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // The field must be consumed whole: "1.5x" fails because end stops at 'x'. "inf" and "nan"
    // parse, but isfinite refuses them; an out-of-range number sets `error`.
    return error == std::errc() && end == field.data() + field.size() && std::isfinite(value);
}

// A field as a message shows it: on one line, shortened.
std::string Shown(std::string_view field) {
    std::string out;
    // At most 40 bytes are kept, and control characters and DEL become '?' so the message stays on
    // one line.
    for (char c : field.substr(0, 40)) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    if (field.size() > 40) out += "...";
    return out;
}

} // namespace

bool CProbePoints::Parse(std::string_view text, const std::string& path, std::vector<CProbePoint>& points,
                         std::string& why) {
    // A UTF-8 byte order mark is dropped once, before the first line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    bool first = true;
    int lineNo = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        // A last line without '\n' has end == npos: substr took the rest, and the whole text is
        // removed.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Blank lines are counted too, so lineNo matches the line in the file.
        ++lineNo;
        if (line.empty()) continue;

        std::vector<std::string_view> fields;
        // Every comma splits: "1,2," gives three fields with an empty last one, which then fails
        // as not a number.
        for (std::string_view rest = line;;) {
            const std::size_t comma = rest.find(',');
            fields.push_back(Trim(rest.substr(0, comma)));
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        double values[3] = {0, 0, 0};
        // Only the first non-blank line can be a header, and its field count is not checked.
        // "x,y,z" there is skipped, while "1,2" there is a point. A later non-number line is an
        // error.
        const bool header = first && !Number(fields[0], values[0]);
        first = false;
        if (header) continue;
        const std::string at = path + ": line " + std::to_string(lineNo) + ": ";
        if (fields.size() < 2 || fields.size() > 3) {
            why = at + "expected x,y or x,y,z, found " + std::to_string(fields.size()) +
                  (fields.size() == 1 ? " field" : " fields");
            return false;
        }
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (!Number(fields[i], values[i])) {
                why = at + "'" + Shown(fields[i]) + "' is not a number";
                return false;
            }
        }
        // With two fields, z stays 0 and hasZ is false.
        points.push_back({values[0], values[1], values[2], fields.size() == 3, lineNo});
    }
    // `points` is appended to, so this checks the whole vector; text holding only a header or
    // blank lines gives no points.
    if (points.empty()) {
        why = path + ": no points";
        return false;
    }
    return true;
}

bool CProbePoints::Read(const std::string& path, std::vector<CProbePoint>& points, std::string& why) {
    std::error_code error;
    // The error_code overload keeps a failed status check from throwing; a missing path falls
    // through to the open failure below.
    if (std::filesystem::is_directory(path, error)) {
        why = path + ": is a directory";
        return false;
    }
    // errno is cleared so a stale value is not reported; when the failure set none, EIO is named
    // instead.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = path + ": cannot be read: " + std::strerror(errno ? errno : EIO);
        return false;
    }
    const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // bad() rather than fail(): reading up to the end sets failbit as a matter of course.
    if (in.bad()) {
        why = path + ": cannot be read: " + std::strerror(errno ? errno : EIO);
        return false;
    }
    return Parse(content, path, points, why);
}
