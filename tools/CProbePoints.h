// CProbePoints: the points of `tidewell probe`, read from CSV text: one point
// a line as x,y or x,y,z, numbers in C notation whatever the locale. The
// first line may be a header (its first field is not a number); blank lines,
// spaces around fields, CRLF line ends and a UTF-8 byte order mark are
// accepted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct CProbePoint {
    double x = 0, y = 0, z = 0;
    bool hasZ = false;
    // 1-based line of the text.
    int line = 0;
};

class CProbePoints {
public:
    // False, with "PATH: line N: what is wrong" (or "PATH: no points") in
    // `why`, on the first bad line or when the text holds no point.
    static bool Parse(std::string_view text, const std::string& path, std::vector<CProbePoint>& points,
                      std::string& why);
    // Parse on the file's content; false with the reason when it cannot be read.
    static bool Read(const std::string& path, std::vector<CProbePoint>& points, std::string& why);
};
