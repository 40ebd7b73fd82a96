// The in-memory model behind the strata handles, and the errors used inside
// the layer. Nothing here is visible to callers of strata.h.
#pragma once

#include "strata/strata.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tw::strata {

// Thrown inside the layer; turned into a status and the thread's error text at
// the C boundary.
struct Failure {
    int status;
    std::string text;
};
[[noreturn]] void fail(int status, std::string text);

// Bounds checked before anything is allocated from a file's numbers.
inline constexpr int kMaxItems = 100000;
inline constexpr int kMaxStatics = 10000;
inline constexpr int kMaxBlocks = 10000;
inline constexpr std::size_t kMaxText = 1 << 20;
inline constexpr std::int64_t kMaxElements = 0x7fffffff;

enum DataType { Float = 1, Double = 2, Byte = 3, Int = 4, UInt = 5, Short = 6, UShort = 7 };
std::size_t elementWidth(int dataType); // 0 for an unknown type
void requireDataType(int dataType, const char* what);

struct Axis {
    int kind = 1; // D0
    int unit = 0;
    std::string unitText;
    int counts[4] = {1, 1, 1, 1};
    float origins[4] = {0, 0, 0, 0};
    float spacings[4] = {1, 1, 1, 1};
};
int axisDimensions(int kind); // dimensions an axis kind uses (0 to 4); -1 for unknown kinds
// counts[0] times each further used count above 1; -1 when a count is invalid.
std::int64_t axisElements(const Axis& axis);

// Delete values of every type; `set` has bit (type-1) for those given explicitly.
struct DeleteValues {
    float f = 1e-35f;
    double d = 1e-255;
    signed char b = 127;
    int i = 2147483647;
    unsigned int u = 4294967295u;
    unsigned set = 0;
};

struct ItemInfo {
    int qtyType = 999;
    std::string qtyText;
    std::string name;
    int unit = 999;
    std::string unitText;
    int dataType = Float;
    Axis axis;
    DeleteValues deleteValues;
};

struct TimeAxis {
    int kind = 0;
    int unit = 1400; // seconds
    double start = 0;
    double step = 0;
    int startIndex = 0;
    std::string startDate, startTime;
};

struct Geography {
    int type = 0;
    std::string projection;
    double longitude = 0, latitude = 0, orientation = 0;
};

} // namespace tw::strata

struct rvxItem {
    tw::strata::ItemInfo info;
    rvxHeader* header = nullptr; // null for the info of a static
    const rvxStatic* owner = nullptr;
};

struct rvxCustomBlock {
    std::string name;
    int dataType = tw::strata::Int;
    int size = 0;
    std::vector<unsigned char> data;
    rvxHeader* header = nullptr;
    std::size_t index = 0;
};

struct rvxHeader {
    int fileType = 0, dataType = 0, statType = 0, version = 1;
    std::string title, appTitle;
    tw::strata::TimeAxis time;
    tw::strata::Geography geo;
    std::vector<std::unique_ptr<rvxItem>> items;
    std::vector<std::unique_ptr<rvxCustomBlock>> blocks;
    int timesteps = 0;
    rvxFile* file = nullptr; // the open file bound to this header
    bool changed = false;    // set by every setter: a bound file rewrites its attributes

    void touch() { changed = true; }
};

struct rvxStatic {
    rvxItem item;
    int number = 0; // the static's number in its file; 0 for one not yet written
    // Values held here: those written through the handle, or of a new file.
    std::vector<unsigned char> data;
    // A static read from a file without values held: its values are read from
    // that file when asked for, straight into the caller's buffer. The token
    // expires when the file is closed.
    rvxFile* source = nullptr;
    std::weak_ptr<const bool> sourceOpen;
};
