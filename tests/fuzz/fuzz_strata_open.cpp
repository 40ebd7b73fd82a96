// Fuzz target for opening rvx files.
//
// Input: the bytes of a file. Opening from memory must either fail with a
// status and a text, or give a header whose every part can be walked: header
// fields, time axis, geography, items with axes and delete values, custom
// blocks, static items and timesteps, into buffers sized as the file says.
#include "strata/strata.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Aborts rather than asserting, so a broken rule stops the run as a crash that libFuzzer records,
// even in builds where NDEBUG turns assert off.
void Require(bool ok) {
    if (!ok) std::abort();
}

// Maps a value type code to a per-element byte count used to size read buffers. Codes outside 1 to
// 7 give 0, which WalkItem refuses and which would make any buffer sized from it empty.
std::size_t Width(int type) {
    static const std::size_t widths[8] = {0, 4, 8, 1, 4, 4, 2, 2};
    return type >= 1 && type <= 7 ? widths[type] : 0;
}

// Requires the item's info, its axis type, an element count of at least one and all five delete
// values to be readable. Axis kinds without a case call no getter. The axis getters only have
// their memory accesses exercised, and their four-entry arrays fit the widest getter.
void WalkItem(const rvxItem* item) {
    int qty = 0, unit = 0, type = 0, kind = 0, n = 0;
    const char *qtyText = nullptr, *name = nullptr, *unitText = nullptr;
    Require(rvxGetItemInfo(item, &qty, &qtyText, &name, &unit, &unitText, &type) == 0);
    Require(qtyText && name && unitText && Width(type) > 0);
    Require(rvxGetItemAxisType(item, &kind) == 0);
    int counts[4];
    float origins[4], spacings[4];
    switch (kind) {
    case 1: rvxGetItemAxisEqD0(item, &unit, &unitText); break;
    case 2: rvxGetItemAxisEqD1(item, &unit, &unitText, counts, origins, spacings); break;
    case 5: rvxGetItemAxisEqD2(item, &unit, &unitText, counts, origins, spacings); break;
    case 8: rvxGetItemAxisEqD3(item, &unit, &unitText, counts, origins, spacings); break;
    case 11: rvxGetItemAxisEqD4(item, &unit, &unitText, counts, origins, spacings); break;
    }
    Require(rvxGetItemElements(item, &n) == 0 && n >= 1);
    float f;
    double d;
    signed char b;
    int i;
    unsigned u;
    Require(rvxGetDeleteValFloat(item, &f) == 0 && rvxGetDeleteValDouble(item, &d) == 0 &&
            rvxGetDeleteValByte(item, &b) == 0 && rvxGetDeleteValInt(item, &i) == 0 &&
            rvxGetDeleteValUnsignedInt(item, &u) == 0);
}

// Walks the header in file order: type fields and titles, time axis, geography, the custom block
// chain, dynamic items, static items, then the first timesteps. The timestep loop below reuses
// kind and count from the time axis, so the axis must be read first.
void Walk(rvxHeader* h, rvxFile* f) {
    int n = 0, kind = 0;
    const char* text = nullptr;
    Require(rvxGetFileType(h, &n) == 0 && rvxGetDataType(h, &n) == 0 && rvxGetStatType(h, &n) == 0);
    Require(rvxGetFileTitle(h, &text) == 0 && text && rvxGetAppTitle(h, &text) == 0 && text);

    int unit = 0, count = 0;
    double start = 0, step = 0;
    const char *date = nullptr, *time = nullptr;
    Require(rvxGetTimeAxisType(h, &kind) == 0);
    switch (kind) {
    case 1: Require(rvxGetEqTimeAxis(h, &unit, &start, &step, &count, nullptr) == 0); break;
    case 2: Require(rvxGetNeqTimeAxis(h, &unit, &start, &step, &count, nullptr) == 0); break;
    case 3:
        Require(rvxGetEqCalendarAxis(h, &date, &time, &unit, &start, &step, &count, nullptr) == 0);
        break;
    case 4:
        Require(rvxGetNeqCalendarAxis(h, &date, &time, &unit, &start, &step, &count, nullptr) == 0);
        break;
    }
    int geo = 0;
    double lon, lat, orientation;
    Require(rvxGetGeoInfoType(h, &geo) == 0);
    if (geo == 1) Require(rvxGetGeoInfoUTMProj(h, &text, &lon, &lat, &orientation) == 0);

    rvxCustomBlock* block = nullptr;
    Require(rvxGetCustomBlockRef(h, &block) == 0);
    while (block) {
        int type = 0, size = 0;
        // The first call asks only for type and size, with null for the rest, so that the buffer
        // can be sized; for example, size 3 with type 2 gives 3 × 8 = 24 bytes. The second call
        // fills the buffer and moves block to the next block, and the loop ends when that comes
        // back null.
        Require(rvxGetCustomBlock(block, &type, nullptr, &size, nullptr, nullptr) == 0);
        std::vector<unsigned char> data(static_cast<std::size_t>(size) * Width(type));
        Require(rvxGetCustomBlock(block, nullptr, &text, nullptr, data.data(), &block) == 0);
    }

    int items = 0;
    Require(rvxGetNoOfItems(h, &items) == 0);
    for (int i = 1; i <= items; ++i) WalkItem(rvxItemD(h, i));
    // Items are numbered from 1, so asking for the one past the count must give null.
    Require(rvxItemD(h, items + 1) == nullptr);

    // Static items are read one at a time until rvxStaticRead succeeds with a null item. Each one
    // is destroyed before the next read.
    Require(rvxFindBlockStatic(h, f) == 0);
    for (;;) {
        rvxStatic* s = nullptr;
        Require(rvxStaticRead(f, &s) == 0);
        if (!s) break;
        WalkItem(rvxItemS(s));
        int type = 0, elements = 0;
        rvxGetItemInfo(rvxItemS(s), nullptr, nullptr, nullptr, nullptr, nullptr, &type);
        rvxGetItemElements(rvxItemS(s), &elements);
        std::vector<unsigned char> data(static_cast<std::size_t>(elements) * Width(type));
        Require(rvxStaticGetData(s, data.data()) == 0);
        double lo, hi, mean;
        rvxGetItemStatsGlobal(rvxItemS(s), &lo, &hi, &mean);
        rvxStaticDestroy(s);
    }

    // Tries the first three timesteps of every item. A lookup may fail only at or past the axis
    // count; when no axis getter ran, count stays 0 and every failure is allowed. A found item is
    // read into a buffer sized from its element count and width.
    for (int t = 0; t < 3; ++t)
        for (int i = 1; i <= items; ++i) {
            const int found = rvxFindItemDynamic(h, f, t, i);
            Require(found == 0 || t >= count || kind == 0);
            if (found != 0) continue;
            int type = 0, elements = 0;
            rvxGetItemInfo(rvxItemD(h, i), nullptr, nullptr, nullptr, nullptr, nullptr, &type);
            rvxGetItemElements(rvxItemD(h, i), &elements);
            std::vector<unsigned char> data(static_cast<std::size_t>(elements) * Width(type));
            double when = 0;
            rvxReadItemTimeStep(h, f, &when, data.data());
        }
    if (items > 0) {
        double lo, hi, mean;
        rvxGetItemStatsGlobal(rvxItemD(h, 1), &lo, &hi, &mean);
    }
    Require(rvxWriteItemTimeStep(h, f, 0, &n) != 0); // opened read-only
}

} // namespace

// Opening either fails, leaving both handles null and an error text set, or succeeds so that the
// whole header can be walked. The file is closed through the header before the header itself is
// destroyed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rvxHeader* h = nullptr;
    rvxFile* f = nullptr;
    if (rvxFileReadMemory(data, size, "fuzz input", &h, &f) != 0) {
        Require(h == nullptr && f == nullptr && std::strlen(rvxLastErrorText()) > 0);
        return 0;
    }
    Walk(h, f);
    Require(rvxFileClose(h, f) == 0);
    rvxHeaderDestroy(h);
    return 0;
}
