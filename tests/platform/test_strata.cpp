/*
 * Exercises the rvx file library end to end. Headers, items, statics, custom blocks and timesteps
 * are written, reopened with rvxFileRead or rvxFileEdit and read back through the same API. The
 * files are also opened with the netCDF library so their format variant and CF/UGRID attributes
 * can be checked. Writing happens in a scope whose Open is closed before the file is reopened.
 * Saving tests show that changes reach the target only on close or flush, and that a killed writer
 * leaves the earlier file intact. Damaged files must fail with the path first in the error text,
 * and mesh files are handed to external Python and CDO checks.
 */
#include "strata/strata.h"

#include "qty/QtyCodes.h"
#include "qty/QtyTables.h"
#include "support/FileText.h"
#include "support/JsonText.h"
#include "support/KillWhenReady.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Vorn::test;

// Compares a status with RVX_OK and, on failure, streams the expression's source text and the
// library's last error text.
#define ASSERT_RVX(expr) ASSERT_EQ(RVX_OK, (expr)) << #expr << ": " << rvxLastErrorText()
#define EXPECT_RVX(expr) EXPECT_EQ(RVX_OK, (expr)) << #expr << ": " << rvxLastErrorText()

namespace {

// Scratch directories get a non-ASCII name.
constexpr const char* kScratch = "strata_test_Ströme_";

// An open file and its header, closed (or abandoned) when the test ends.
struct Open {
    // The destructor destroys only the header; it never closes the file. An Open that goes out of
    // scope without close() therefore abandons its writes, which the saving tests rely on.
    rvxHeader* header = nullptr;
    rvxFile* file = nullptr;
    ~Open() {
        if (header) rvxHeaderDestroy(header);
    }
    // Closes through the header, then clears `file` so a second close cannot reuse it. The header
    // is still destroyed by the destructor.
    int close() {
        const int status = rvxFileClose(header, file);
        file = nullptr;
        return status;
    }
};

// A one-dimensional equidistant axis with `count` values, origin 0 and spacing 1. The ASSERT
// inside this void helper returns only from the helper, not from the calling test.
void setD1(rvxItem* item, int unit, int count) {
    const int counts[1] = {count};
    const float origins[1] = {0}, spacings[1] = {1};
    ASSERT_RVX(rvxSetItemAxisEqD1(item, unit, counts, origins, spacings));
}

// Writes a static item of type code 999 in metres, with a 1-D axis of `count` values. `data` must
// hold `count` values of `dataType`. The static is destroyed after the write.
void addStatic(rvxHeader* h, rvxFile* f, const char* name, int dataType, int count,
               const void* data) {
    rvxStatic* s = nullptr;
    ASSERT_RVX(rvxStaticCreate(&s));
    ASSERT_RVX(rvxSetItemInfo(rvxItemS(s), 999, name, qtyUMetre, dataType));
    setD1(rvxItemS(s), qtyUMetre, count);
    EXPECT_RVX(rvxStaticWrite(h, f, s, data));
    rvxStaticDestroy(s);
}

// Sizes the buffer from the item's element count, positions at (timestep, item), then reads the
// time into `*time` and the values. T must match the item's data type, or the read overruns or
// misreads the buffer.
template <typename T> std::vector<T> readStep(Open& o, int timestep, int item, double* time) {
    int n = 0;
    EXPECT_RVX(rvxGetItemElements(rvxItemD(o.header, item), &n));
    std::vector<T> values(static_cast<std::size_t>(n));
    EXPECT_RVX(rvxFindItemDynamic(o.header, o.file, timestep, item));
    EXPECT_RVX(rvxReadItemTimeStep(o.header, o.file, time, values.data()));
    return values;
}

// Returns "<absent>" for a missing attribute so that tests can compare absence as text. netCDF
// text attributes are not NUL-terminated, so the string is sized by the attribute's length.
std::string attText(int nc, int var, const char* name) {
    std::size_t n = 0;
    if (nc_inq_attlen(nc, var, name, &n) != NC_NOERR) return "<absent>";
    std::string s(n, '\0');
    nc_get_att_text(nc, var, name, s.data());
    return s;
}

// Linear scan returning the first variable with that long_name, or -1 when none has it.
int varByLongName(int nc, const std::string& longName) {
    int nvars = 0;
    nc_inq_nvars(nc, &nvars);
    for (int v = 0; v < nvars; ++v)
        if (attText(nc, v, "long_name") == longName) return v;
    return -1;
}

// ---- the full round trip ----

float level(int t, int k) { return static_cast<float>(t * 100 + k) + 0.25f; }
// The added 1/3 makes the values unrepresentable in float, so reading them back exactly shows that
// the double item keeps full precision.
double discharge(int t, int k) { return t * 1e6 + k * 0.1 + 1.0 / 3.0; }
// The -99 at t=1, k=2 equals item 3's delete value, which the statistics further down must skip.
int count3(int t, int k) { return (t == 1 && k == 2) ? -99 : t * 10 + k; }

// Writes a file using every header feature, three items of float, double and int data, two statics
// and three timesteps. It then checks each value through the API and the CF view through netCDF.
TEST(StrataRoundTrip, EveryHeaderFieldItemStaticBlockAndTimestepReadsBack) {
    CScratchDir dir(kScratch);
    const std::string path = dir / "all.rvx";
    const std::vector<double> staticDoubles{6000000.125, 6000001.375, -0.5, 1e-300, 42};
    const std::vector<short> staticShorts{-7, 0, 32000};
    {
        Open o;
        // Reads back as file type 2, stat type 7 and three items. The non-ASCII title must survive
        // unchanged.
        ASSERT_RVX(rvxHeaderCreate(2, "Titel äöü", "Tidewell test", 1, 3, 7, &o.header));
        ASSERT_RVX(rvxSetDataType(o.header, 1234));
        // Calendar axis in hours starting at 0.5 with step 3.0. Its trailing 0 comes back as the
        // start index.
        ASSERT_RVX(rvxSetEqCalendarAxis(o.header, "2024-03-01", "06:30:00", qtyUHour, 0.5, 3.0, 0));
        ASSERT_RVX(rvxSetGeoInfoUTMProj(o.header, "UTM-32", 9.5, 54.25, 12.5));
        const int b1[3] = {1, 2, 3}, b1New[2] = {7, 8};
        const double a[1] = {0.5};
        // Blocks keep the order they were first added: B, A, C. Type 4 holds ints, type 2 doubles,
        // and C has no values and a null pointer.
        ASSERT_RVX(rvxAddCustomBlock(o.header, 4, "B", 3, b1));
        ASSERT_RVX(rvxAddCustomBlock(o.header, 2, "A", 1, a));
        ASSERT_RVX(rvxAddCustomBlock(o.header, 3, "C", 0, nullptr));
        ASSERT_RVX(rvxAddCustomBlock(o.header, 4, "B", 2, b1New)); // replaced where it stands

        rvxItem* i1 = rvxItemD(o.header, 1);
        ASSERT_RVX(rvxSetItemInfo(i1, qtyIWaterLevel, "Water level", qtyUMetre, 1));
        const int c2[2] = {3, 2};
        const float o2[2] = {1.5f, 2.5f}, s2[2] = {10, 20};
        ASSERT_RVX(rvxSetItemAxisEqD2(i1, qtyUMetre, c2, o2, s2));
        ASSERT_RVX(rvxSetDeleteValFloat(i1, -1e30f));
        rvxItem* i2 = rvxItemD(o.header, 2);
        ASSERT_RVX(rvxSetItemInfo(i2, 999, "Discharge", qtyUCubicMetrePerSecond, 2));
        setD1(i2, qtyUMetre, 4);
        ASSERT_RVX(rvxSetDeleteValDouble(i2, -9e99));
        rvxItem* i3 = rvxItemD(o.header, 3);
        ASSERT_RVX(rvxSetItemInfo(i3, 999, "Counts", 0, 4));
        const int c3[3] = {2, 1, 2};
        const float o3[3] = {0, 0, -5}, s3[3] = {1, 1, 0.5f};
        ASSERT_RVX(rvxSetItemAxisEqD3(i3, qtyUMetre, c3, o3, s3));
        ASSERT_RVX(rvxSetDeleteValInt(i3, -99));
        // Only three items were created, so item 4 does not exist.
        EXPECT_EQ(nullptr, rvxItemD(o.header, 4));

        ASSERT_RVX(rvxFileCreate(path.c_str(), o.header, &o.file));
        addStatic(o.header, o.file, "depth", 2, 5, staticDoubles.data());
        addStatic(o.header, o.file, "codes", 6, 3, staticShorts.data());
        // Each call writes the next item of the current timestep, so the three items must be
        // written in order 1, 2, 3. All of them carry time 10t.
        for (int t = 0; t < 3; ++t) { // sequential writes need no find
            std::vector<float> v1(6);
            std::vector<double> v2(4);
            std::vector<int> v3(4);
            for (int k = 0; k < 6; ++k) v1[k] = level(t, k);
            for (int k = 0; k < 4; ++k) v2[k] = discharge(t, k), v3[k] = count3(t, k);
            ASSERT_RVX(rvxWriteItemTimeStep(o.header, o.file, 10.0 * t, v1.data()));
            ASSERT_RVX(rvxWriteItemTimeStep(o.header, o.file, 10.0 * t, v2.data()));
            ASSERT_RVX(rvxWriteItemTimeStep(o.header, o.file, 10.0 * t, v3.data()));
        }
        ASSERT_RVX(o.close());
    }

    Open o;
    ASSERT_RVX(rvxFileRead(path.c_str(), &o.header, &o.file));
    ASSERT_RVX(rvxEnablePlugin(o.header, o.file));
    int n = 0;
    const char *s1 = nullptr, *s2 = nullptr;
    ASSERT_RVX(rvxGetFileType(o.header, &n));
    EXPECT_EQ(2, n);
    ASSERT_RVX(rvxGetDataType(o.header, &n));
    EXPECT_EQ(1234, n);
    ASSERT_RVX(rvxGetStatType(o.header, &n));
    EXPECT_EQ(7, n);
    ASSERT_RVX(rvxGetFileTitle(o.header, &s1));
    ASSERT_RVX(rvxGetAppTitle(o.header, &s2));
    EXPECT_STREQ("Titel äöü", s1);
    EXPECT_STREQ("Tidewell test", s2);

    int kind = 0, unit = 0, count = 0, startIndex = -1;
    double start = 0, step = 0;
    ASSERT_RVX(rvxGetTimeAxisType(o.header, &kind));
    EXPECT_EQ(3, kind);
    ASSERT_RVX(rvxGetEqCalendarAxis(o.header, &s1, &s2, &unit, &start, &step, &count, &startIndex));
    EXPECT_STREQ("2024-03-01", s1);
    EXPECT_STREQ("06:30:00", s2);
    EXPECT_EQ(qtyUHour, unit);
    EXPECT_EQ(0.5, start);
    EXPECT_EQ(3.0, step);
    EXPECT_EQ(3, count);
    EXPECT_EQ(0, startIndex);
    // Asking for a different axis kind than the file has gives RVX_E_STATE, not a converted axis.
    EXPECT_EQ(RVX_E_STATE, rvxGetEqTimeAxis(o.header, &unit, &start, &step, &count, nullptr));

    double lon = 0, lat = 0, orientation = 0;
    ASSERT_RVX(rvxGetGeoInfoType(o.header, &n));
    EXPECT_EQ(1, n);
    ASSERT_RVX(rvxGetGeoInfoUTMProj(o.header, &s1, &lon, &lat, &orientation));
    EXPECT_STREQ("UTM-32", s1);
    EXPECT_EQ(9.5, lon);
    EXPECT_EQ(54.25, lat);
    EXPECT_EQ(12.5, orientation);

    struct Block {
        std::string name;
        int type;
        std::vector<char> data;
    };
    std::vector<Block> blocks;
    rvxCustomBlock* block = nullptr;
    ASSERT_RVX(rvxGetCustomBlockRef(o.header, &block));
    // The first call, with data null, learns type and size to allocate. The second copies the name
    // and data and advances `block`, and a null block ends the list.
    while (block) {
        int type = 0, size = 0;
        ASSERT_RVX(rvxGetCustomBlock(block, &type, nullptr, &size, nullptr, nullptr));
        // Bytes per value by block type: 8 for type 2, 1 for type 3, 4 otherwise. For example, B
        // of type 4 with two values gets 8 bytes.
        std::vector<char> data(static_cast<std::size_t>(size) * (type == 2 ? 8 : type == 3 ? 1 : 4));
        ASSERT_RVX(rvxGetCustomBlock(block, nullptr, &s1, nullptr, data.data(), &block));
        blocks.push_back({s1, type, data});
    }
    ASSERT_EQ(3u, blocks.size());
    EXPECT_EQ("B", blocks[0].name);
    EXPECT_EQ("A", blocks[1].name);
    EXPECT_EQ("C", blocks[2].name);
    // B's second add replaced its data ({7, 8}) but kept its first position.
    EXPECT_EQ((std::vector<int>{7, 8}),
              std::vector<int>(reinterpret_cast<int*>(blocks[0].data.data()),
                               reinterpret_cast<int*>(blocks[0].data.data()) + 2));
    EXPECT_EQ(2, blocks[1].type);
    EXPECT_EQ(0.5, *reinterpret_cast<double*>(blocks[1].data.data()));
    EXPECT_TRUE(blocks[2].data.empty());

    ASSERT_RVX(rvxGetNoOfItems(o.header, &n));
    ASSERT_EQ(3, n);
    int qty = 0, type = 0;
    const char *qtyText = nullptr, *name = nullptr, *unitText = nullptr;
    ASSERT_RVX(rvxGetItemInfo(rvxItemD(o.header, 1), &qty, &qtyText, &name, &unit, &unitText, &type));
    EXPECT_EQ(qtyIWaterLevel, qty);
    EXPECT_STREQ(qtyFindItemType(qtyIWaterLevel)->name, qtyText);
    EXPECT_STREQ("Water level", name);
    EXPECT_EQ(qtyUMetre, unit);
    EXPECT_STREQ("m", unitText);
    EXPECT_EQ(1, type);
    int counts[4] = {};
    float origins[4] = {}, spacings[4] = {};
    ASSERT_RVX(rvxGetItemAxisType(rvxItemD(o.header, 1), &kind));
    // A 2-D equidistant axis reports kind 5, and the 1-D accessor refuses it with RVX_E_STATE.
    EXPECT_EQ(5, kind);
    ASSERT_RVX(rvxGetItemAxisEqD2(rvxItemD(o.header, 1), &unit, &unitText, counts, origins, spacings));
    EXPECT_EQ(3, counts[0]);
    EXPECT_EQ(2, counts[1]);
    EXPECT_EQ(2.5f, origins[1]);
    EXPECT_EQ(20.0f, spacings[1]);
    EXPECT_EQ(RVX_E_STATE, rvxGetItemAxisEqD1(rvxItemD(o.header, 1), &unit, nullptr, counts,
                                                origins, spacings));
    ASSERT_RVX(rvxGetItemAxisEqD3(rvxItemD(o.header, 3), &unit, nullptr, counts, origins, spacings));
    EXPECT_EQ(-5.0f, origins[2]);
    EXPECT_EQ(0.5f, spacings[2]);
    ASSERT_RVX(rvxGetItemElements(rvxItemD(o.header, 3), &n));
    EXPECT_EQ(4, n); // 2 x 1 x 2: counts of 1 do not multiply in
    float df = 0;
    double dd = 0;
    int di = 0;
    ASSERT_RVX(rvxGetDeleteValFloat(rvxItemD(o.header, 1), &df));
    ASSERT_RVX(rvxGetDeleteValDouble(rvxItemD(o.header, 2), &dd));
    ASSERT_RVX(rvxGetDeleteValInt(rvxItemD(o.header, 3), &di));
    EXPECT_EQ(-1e30f, df);
    EXPECT_EQ(-9e99, dd);
    EXPECT_EQ(-99, di);

    for (int t = 0; t < 3; ++t) {
        double time = -1;
        const auto v1 = readStep<float>(o, t, 1, &time);
        EXPECT_EQ(10.0 * t, time);
        const auto v2 = readStep<double>(o, t, 2, &time);
        const auto v3 = readStep<int>(o, t, 3, &time);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(level(t, k), v1[k]);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(discharge(t, k), v2[k]);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(count3(t, k), v3[k]);
    }
    // Only timesteps 0 to 2 exist, so timestep 3 is not found and the error text names the file.
    // An item number beyond the three items is an argument error instead.
    EXPECT_EQ(RVX_E_NOT_FOUND, rvxFindItemDynamic(o.header, o.file, 3, 1));
    EXPECT_NE(nullptr, std::strstr(rvxLastErrorText(), "all.rvx"));
    EXPECT_EQ(RVX_E_ARGUMENT, rvxFindItemDynamic(o.header, o.file, 0, 4));

    double lo = 0, hi = 0, mean = 0;
    ASSERT_RVX(rvxGetItemStatsGlobal(rvxItemD(o.header, 3), &lo, &hi, &mean));
    EXPECT_EQ(0, lo); // -99 is the delete value
    EXPECT_EQ(23, hi);
    // Item 3 holds 0..3, then 10, 11, -99, 13, then 20..23. With the delete value skipped, eleven
    // values remain, from 0 to 23.
    EXPECT_DOUBLE_EQ((0 + 1 + 2 + 3 + 10 + 11 + 13 + 20 + 21 + 22 + 23) / 11.0, mean);

    // Positions at the first static. Each rvxStaticRead then takes the next one in write order and
    // gives null after the last.
    ASSERT_RVX(rvxFindBlockStatic(o.header, o.file));
    rvxStatic* s = nullptr;
    ASSERT_RVX(rvxStaticRead(o.file, &s));
    ASSERT_NE(nullptr, s);
    ASSERT_RVX(rvxGetItemInfo(rvxItemS(s), nullptr, nullptr, &name, nullptr, nullptr, &type));
    EXPECT_STREQ("depth", name);
    EXPECT_EQ(2, type);
    std::vector<double> depth(5);
    ASSERT_RVX(rvxStaticGetData(s, depth.data()));
    EXPECT_EQ(staticDoubles, depth);
    rvxStaticDestroy(s);
    ASSERT_RVX(rvxStaticRead(o.file, &s));
    ASSERT_NE(nullptr, s);
    std::vector<short> codes(3);
    ASSERT_RVX(rvxStaticGetData(s, codes.data()));
    EXPECT_EQ(staticShorts, codes);
    rvxStaticDestroy(s);
    ASSERT_RVX(rvxStaticRead(o.file, &s));
    EXPECT_EQ(nullptr, s);
    // rvxFindItemStatic jumps straight to static 2 ("codes"); static 3 does not exist.
    ASSERT_RVX(rvxFindItemStatic(o.header, o.file, 2));
    ASSERT_RVX(rvxStaticRead(o.file, &s));
    ASSERT_RVX(rvxGetItemInfo(rvxItemS(s), nullptr, nullptr, &name, nullptr, nullptr, nullptr));
    EXPECT_STREQ("codes", name);
    rvxStaticDestroy(s);
    EXPECT_EQ(RVX_E_NOT_FOUND, rvxFindItemStatic(o.header, o.file, 3));

    // CF view of the same file.
    int nc = -1;
    // The rvx file is itself a 64-bit offset netCDF file. The item's units attribute carries the
    // udunits text of its unit code.
    ASSERT_EQ(NC_NOERR, nc_open(path.c_str(), NC_NOWRITE, &nc));
    int format = 0;
    nc_inq_format(nc, &format);
    EXPECT_EQ(NC_FORMAT_64BIT_OFFSET, format);
    const int var = varByLongName(nc, "Discharge");
    ASSERT_GE(var, 0);
    EXPECT_EQ("m3/s", attText(nc, var, "units"));
    EXPECT_EQ("CF-1.8", attText(nc, NC_GLOBAL, "Conventions"));
    nc_close(nc);
}

// A static read from a file gets its values from the file when asked: after
// an edit through another handle it gives the new values, and once the file
// is closed it fails instead of reading a file that is gone.
TEST(StrataStatics, ValuesComeFromTheOpenFileWhenAskedFor) {
    // One static is read twice from an edit handle. The copy that writes new values and the
    // earlier copy both then see the new values, and the earlier one fails once the file is
    // closed.
    CScratchDir dir(kScratch);
    const std::string path = dir / "statics.rvx";
    const std::vector<double> depths{1.5, -2.25, 3}, deeper{4, 5, 6};
    {
        Open o;
        ASSERT_RVX(rvxHeaderCreate(2, "t", "a", 1, 1, 1, &o.header));
        rvxItem* item = rvxItemD(o.header, 1);
        ASSERT_RVX(rvxSetItemInfo(item, 999, "Level", qtyUMetre, 1));
        setD1(item, qtyUMetre, 2);
        ASSERT_RVX(rvxFileCreate(path.c_str(), o.header, &o.file));
        addStatic(o.header, o.file, "depth", 2, 3, depths.data());
        const float values[2] = {1, 2};
        ASSERT_RVX(rvxWriteItemTimeStep(o.header, o.file, 0, values));
        ASSERT_RVX(o.close());
    }
    Open o;
    ASSERT_RVX(rvxFileEdit(path.c_str(), &o.header, &o.file));
    ASSERT_RVX(rvxFindItemStatic(o.header, o.file, 1));
    rvxStatic* early = nullptr;
    ASSERT_RVX(rvxStaticRead(o.file, &early));
    double lo = 0, hi = 0, mean = 0;
    // Statistics of the static come from its current values: 1.5, -2.25, 3 give -2.25 and 3.
    ASSERT_RVX(rvxGetItemStatsGlobal(rvxItemS(early), &lo, &hi, &mean));
    EXPECT_EQ(-2.25, lo);
    EXPECT_EQ(3, hi);

    ASSERT_RVX(rvxFindItemStatic(o.header, o.file, 1));
    rvxStatic* writer = nullptr;
    ASSERT_RVX(rvxStaticRead(o.file, &writer));
    ASSERT_RVX(rvxStaticWrite(o.header, o.file, writer, deeper.data()));
    std::vector<double> got(3);
    ASSERT_RVX(rvxStaticGetData(writer, got.data()));
    EXPECT_EQ(deeper, got);
    rvxStaticDestroy(writer);
    ASSERT_RVX(rvxStaticGetData(early, got.data()));
    EXPECT_EQ(deeper, got);

    ASSERT_RVX(o.close());
    EXPECT_EQ(RVX_E_STATE, rvxStaticGetData(early, got.data()));
    EXPECT_NE(nullptr, std::strstr(rvxLastErrorText(), "'depth': its file is closed")) << rvxLastErrorText();
    rvxStaticDestroy(early);
}

// ---- time axes ----

struct TimeCase {
    // `raw` are the times given to each write. `units` and `cf` are the expected units attribute
    // and values of the netCDF time variable.
    int kind, unit;
    double start, step;
    double raw[2];
    const char* units;
    double cf[2];
};

// CF time units carry a date only where the file has one; an undefined axis
// (a bathymetry) has no units at all. The times as given are an auxiliary
// coordinate of the CF time.
TEST(StrataTimeAxis, EveryKindReadsBackWithCFTimes) {
    // Equidistant kinds derive CF times from the axis and ignore the raw times. Kind 1 gives 10
    // and 15 minutes, that is 600 and 900 s, and kind 3 gives 0.5 h and 3.5 h, that is 1800 and
    // 12600 s. Non-equidistant kinds convert the raw times, so kind 4 days 0.25 and 1.5 become
    // 21600 and 129600 s. Kind 0 gets no axis setter and keeps its raw times with no units.
    const TimeCase cases[] = {
        {0, qtyUSecond, 0, 0, {0, 1}, "<absent>", {0, 1}},
        {1, qtyUMinute, 10, 5, {0, 0}, "seconds", {600, 900}},
        {2, qtyUSecond, 3, 0, {0, 42.5}, "seconds", {0, 42.5}},
        {3, qtyUHour, 0.5, 3, {7, 8}, "seconds since 2024-03-01 06:30:00", {1800, 12600}},
        {4, qtyUDay, 0, 0, {0.25, 1.5}, "seconds since 2024-03-01 06:30:00", {21600, 129600}},
    };
    CScratchDir dir(kScratch);
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string path = dir / ("time" + std::to_string(c.kind) + ".rvx");
        {
            Open o;
            ASSERT_RVX(rvxHeaderCreate(1, "t", "a", 1, 1, 1, &o.header));
            switch (c.kind) {
            case 1: ASSERT_RVX(rvxSetEqTimeAxis(o.header, c.unit, c.start, c.step, 0)); break;
            case 2: ASSERT_RVX(rvxSetNeqTimeAxis(o.header, c.unit, c.start, 0)); break;
            case 3:
                ASSERT_RVX(rvxSetEqCalendarAxis(o.header, "2024-03-01", "06:30:00", c.unit,
                                                c.start, c.step, 0));
                break;
            case 4:
                ASSERT_RVX(rvxSetNeqCalendarAxis(o.header, "2024-03-01", "06:30:00", c.unit,
                                                 c.start, 0));
                break;
            }
            ASSERT_RVX(rvxFileCreate(path.c_str(), o.header, &o.file));
            const float value = 1;
            for (double raw : c.raw) ASSERT_RVX(rvxWriteItemTimeStep(o.header, o.file, raw, &value));
            ASSERT_RVX(o.close());
        }
        Open o;
        ASSERT_RVX(rvxFileRead(path.c_str(), &o.header, &o.file));
        int kind = 0, unit = 0, count = 0;
        double start = -1, step = -1;
        const char *date = "", *time = "";
        ASSERT_RVX(rvxGetTimeAxisType(o.header, &kind));
        ASSERT_EQ(c.kind, kind);
        switch (c.kind) {
        case 1: ASSERT_RVX(rvxGetEqTimeAxis(o.header, &unit, &start, &step, &count, nullptr)); break;
        case 2: ASSERT_RVX(rvxGetNeqTimeAxis(o.header, &unit, &start, &step, &count, nullptr)); break;
        case 3:
            ASSERT_RVX(rvxGetEqCalendarAxis(o.header, &date, &time, &unit, &start, &step, &count,
                                            nullptr));
            break;
        case 4:
            ASSERT_RVX(rvxGetNeqCalendarAxis(o.header, &date, &time, &unit, &start, &step, &count,
                                             nullptr));
            break;
        }
        if (c.kind > 0) {
            EXPECT_EQ(c.unit, unit);
            EXPECT_EQ(c.start, start);
            // Equidistant (odd) kinds give back their step. The others give the span between the
            // first and last times: 42.5 for kind 2, 1.25 for kind 4.
            EXPECT_EQ(c.kind % 2 ? c.step : c.raw[1] - c.raw[0], step); // span for the others
            EXPECT_EQ(2, count);
        }
        if (c.kind >= 3) {
            EXPECT_STREQ("2024-03-01", date);
            EXPECT_STREQ("06:30:00", time);
        }
        for (int t = 0; t < 2; ++t) {
            double raw = -1;
            readStep<float>(o, t, 1, &raw);
            EXPECT_EQ(c.raw[t], raw);
        }

        int nc = -1, var = -1;
        ASSERT_EQ(NC_NOERR, nc_open(path.c_str(), NC_NOWRITE, &nc));
        ASSERT_EQ(NC_NOERR, nc_inq_varid(nc, "time", &var));
        EXPECT_EQ(c.units, attText(nc, var, "units"));
        // Only the calendar kinds get a calendar attribute. Every time variable names tw_time,
        // which holds the raw times, as its coordinates.
        EXPECT_EQ(c.kind >= 3 ? "standard" : "<absent>", attText(nc, var, "calendar"));
        EXPECT_EQ("tw_time", attText(nc, var, "coordinates"));
        double cf[2] = {};
        ASSERT_EQ(NC_NOERR, nc_get_var_double(nc, var, cf));
        EXPECT_DOUBLE_EQ(c.cf[0], cf[0]);
        EXPECT_DOUBLE_EQ(c.cf[1], cf[1]);
        nc_close(nc);
    }
}

// ---- data types and delete values ----

TEST(StrataDataTypes, ValuesAndDeleteValuesOfEveryTypeReadBack) {
    // Bytes per value by data type code, with index 0 unused. The fills and static reads elsewhere
    // show 1 float, 2 double, 3 signed char, 4 int, 5 unsigned int, 6 short and 7 unsigned short.
    const std::size_t widths[8] = {0, 4, 8, 1, 4, 4, 2, 2};
    const float df = -3.5f;
    const double dd = -7.25e200;
    const signed char db = -100;
    const int di = -999;
    const unsigned du = 4000000000u; // beyond the signed int that holds it in the file
    // The _FillValue each type gets: its own delete value, int for short,
    // unsigned int for unsigned short (the largest when it does not fit).
    const short fillShort = -999;
    // 65535 because the unsigned delete value of 4000000000 does not fit in 16 bits. The short
    // fill takes the int delete value -999, which does fit.
    const unsigned short fillUShort = 65535;
    // Expected _FillValue bytes indexed by data type code.
    const void* fills[8] = {nullptr, &df, &dd, &db, &di, &du, &fillShort, &fillUShort};

    CScratchDir dir(kScratch);
    for (int type = 1; type <= 7; ++type) {
        SCOPED_TRACE(type);
        const std::string path = dir / ("type" + std::to_string(type) + ".rvx");
        // Three values of each type, built from bytes k*37+5 (mod 256). Everything is compared as
        // raw bytes, so no float equality rules apply.
        std::vector<unsigned char> values(3 * widths[type]);
        for (std::size_t k = 0; k < values.size(); ++k) values[k] = static_cast<unsigned char>(k * 37 + 5);
        {
            Open o;
            ASSERT_RVX(rvxHeaderCreate(1, "t", "a", 1, 1, 1, &o.header));
            rvxItem* item = rvxItemD(o.header, 1);
            ASSERT_RVX(rvxSetItemInfo(item, 999, "item", 0, type));
            setD1(item, 0, 3);
            // Every kind of delete value is set on each item whatever its type, and all five must
            // read back.
            ASSERT_RVX(rvxSetDeleteValFloat(item, df));
            ASSERT_RVX(rvxSetDeleteValDouble(item, dd));
            ASSERT_RVX(rvxSetDeleteValByte(item, db));
            ASSERT_RVX(rvxSetDeleteValInt(item, di));
            ASSERT_RVX(rvxSetDeleteValUnsignedInt(item, du));
            ASSERT_RVX(rvxAddCustomBlock(o.header, type, "block", 3, values.data()));
            ASSERT_RVX(rvxFileCreate(path.c_str(), o.header, &o.file));
            addStatic(o.header, o.file, "static", type, 3, values.data());
            ASSERT_RVX(rvxWriteItemTimeStep(o.header, o.file, 0, values.data()));
            ASSERT_RVX(o.close());
        }
        Open o;
        ASSERT_RVX(rvxFileRead(path.c_str(), &o.header, &o.file));
        rvxItem* item = rvxItemD(o.header, 1);
        float f = 0;
        double d = 0;
        signed char b = 0;
        int i = 0;
        unsigned u = 0;
        ASSERT_RVX(rvxGetDeleteValFloat(item, &f));
        ASSERT_RVX(rvxGetDeleteValDouble(item, &d));
        ASSERT_RVX(rvxGetDeleteValByte(item, &b));
        ASSERT_RVX(rvxGetDeleteValInt(item, &i));
        ASSERT_RVX(rvxGetDeleteValUnsignedInt(item, &u));
        EXPECT_EQ(df, f);
        EXPECT_EQ(dd, d);
        EXPECT_EQ(db, b);
        EXPECT_EQ(di, i);
        EXPECT_EQ(du, u);

        std::vector<unsigned char> read(values.size());
        ASSERT_RVX(rvxFindItemDynamic(o.header, o.file, 0, 1));
        // A null time pointer is accepted when only the values are wanted.
        ASSERT_RVX(rvxReadItemTimeStep(o.header, o.file, nullptr, read.data()));
        EXPECT_EQ(values, read);
        rvxStatic* s = nullptr;
        ASSERT_RVX(rvxFindItemStatic(o.header, o.file, 1));
        ASSERT_RVX(rvxStaticRead(o.file, &s));
        std::fill(read.begin(), read.end(), 0);
        ASSERT_RVX(rvxStaticGetData(s, read.data()));
        rvxStaticDestroy(s);
        EXPECT_EQ(values, read);
        rvxCustomBlock* block = nullptr;
        ASSERT_RVX(rvxGetCustomBlockRef(o.header, &block));
        int blockType = 0, blockSize = 0;
        ASSERT_RVX(rvxGetCustomBlock(block, &blockType, nullptr, &blockSize, nullptr, nullptr));
        EXPECT_EQ(type, blockType);
        ASSERT_EQ(3, blockSize);
        std::fill(read.begin(), read.end(), 0);
        ASSERT_RVX(rvxGetCustomBlock(block, nullptr, nullptr, nullptr, read.data(), nullptr));
        EXPECT_EQ(values, read);

        // 64-bit offset, which GDAL opens: unsigned values are kept in the
        // signed type of their width and marked _Unsigned.
        int nc = -1, format = 0;
        ASSERT_EQ(NC_NOERR, nc_open(path.c_str(), NC_NOWRITE, &nc));
        ASSERT_EQ(NC_NOERR, nc_inq_format(nc, &format));
        EXPECT_EQ(NC_FORMAT_64BIT_OFFSET, format);
        // Types 5 and 7 are the unsigned ones; 64-bit offset files have no unsigned netCDF types.
        const bool isUnsigned = type == 5 || type == 7;
        const int var = varByLongName(nc, "item");
        unsigned char fill[8] = {};
        ASSERT_EQ(NC_NOERR, nc_get_att(nc, var, "_FillValue", fill));
        // Only the type's width is compared, since the attribute fills just those bytes of `fill`.
        EXPECT_EQ(0, std::memcmp(fills[type], fill, widths[type]));
        for (const char* name : {"item", "static"})
            EXPECT_EQ(isUnsigned ? "true" : "<absent>", attText(nc, varByLongName(nc, name), "_Unsigned"))
                << name;
        nc_close(nc);
    }
}

// An rvx file as Tidewell wrote them before files became 64-bit offset: CDF-5
// with an unsigned int item (its delete value and _FillValue unsigned too), an
// unsigned short static item and an unsigned int custom block.
void writeCdf5File(const std::string& path, nc_type codesType = NC_USHORT) {
    // Builds an rvx file directly with netCDF: global tw_ attributes, an NC_UINT item "counts"
    // over time and x, and a static "codes" of `codesType` over x. When `codesType` is not
    // NC_USHORT the static is left unwritten, so the damaged-file cases can give it types no item
    // type maps to.
    int nc = -1, time = -1, x = -1, timeVar = -1, rawVar = -1, item = -1, codes = -1;
    ASSERT_EQ(NC_NOERR, nc_create(path.c_str(), NC_CLOBBER | NC_64BIT_DATA, &nc));
    nc_def_dim(nc, "time", NC_UNLIMITED, &time);
    nc_def_dim(nc, "x", 3, &x);
    nc_def_var(nc, "time", NC_DOUBLE, 1, &time, &timeVar);
    nc_def_var(nc, "tw_time", NC_DOUBLE, 1, &time, &rawVar);
    const int dims[2] = {time, x};
    nc_def_var(nc, "counts", NC_UINT, 2, dims, &item);
    nc_def_var(nc, "codes", codesType, 1, &x, &codes);
    auto text = [&](int var, const char* name, const std::string& value) {
        nc_put_att_text(nc, var, name, value.size(), value.data());
    };
    auto integer = [&](int var, const char* name, int value) { nc_put_att_int(nc, var, name, NC_INT, 1, &value); };
    text(NC_GLOBAL, "tw_format", "rvx");
    integer(NC_GLOBAL, "tw_format_version", 1);
    integer(NC_GLOBAL, "tw_item_count", 1);
    integer(NC_GLOBAL, "tw_static_count", 1);
    integer(NC_GLOBAL, "tw_block_count", 1);
    text(NC_GLOBAL, "tw_block_0_name", "U");
    const unsigned block[2] = {4000000000u, 7};
    nc_put_att_uint(nc, NC_GLOBAL, "tw_block_0_data", NC_UINT, 2, block);
    // Axis kind 2 with counts {3, 1, 1, 1} matches the three values of dimension x.
    const int counts[4] = {3, 1, 1, 1};
    for (int var : {item, codes}) {
        integer(var, var == item ? "tw_item" : "tw_static", 1);
        text(var, "long_name", var == item ? "counts" : "codes");
        integer(var, "tw_axis_kind", 2);
        nc_put_att_int(nc, var, "tw_axis_counts", NC_INT, 4, counts);
    }
    // 4000000001 is both the item's delete value and its _FillValue, and also the third stored
    // value.
    const unsigned missing = 4000000001u;
    nc_put_att_uint(nc, item, "tw_delete_uint", NC_UINT, 1, &missing);
    nc_put_att_uint(nc, item, "_FillValue", NC_UINT, 1, &missing);
    ASSERT_EQ(NC_NOERR, nc_enddef(nc));
    const unsigned values[3] = {4000000000u, 1, missing};
    const std::size_t start[2] = {0, 0}, count[2] = {1, 3};
    ASSERT_EQ(NC_NOERR, nc_put_vara_uint(nc, item, start, count, values));
    const double t = 5;
    // Both the CF time and the raw tw_time hold 5 for the single record.
    nc_put_var1_double(nc, rawVar, start, &t);
    nc_put_var1_double(nc, timeVar, start, &t);
    const unsigned short codeValues[3] = {65535, 1, 40000};
    if (codesType == NC_USHORT) {
        ASSERT_EQ(NC_NOERR, nc_put_var_ushort(nc, codes, codeValues));
    }
    ASSERT_EQ(NC_NOERR, nc_close(nc));
}

TEST(StrataDataTypes, Cdf5FilesWrittenEarlierReadAndEditWithTheirUnsignedTypes) {
    CScratchDir dir(kScratch);
    const std::string path = dir / "old.rvx";
    writeCdf5File(path);
    // Includes the largest unsigned int, which only an unsigned type keeps.
    const std::vector<unsigned> added = {1, 4294967295u, 3000000000u};
    {
        Open o;
        ASSERT_RVX(rvxFileEdit(path.c_str(), &o.header, &o.file));
        int dataType = 0;
        ASSERT_RVX(rvxGetItemInfo(rvxItemD(o.header, 1), nullptr, nullptr, nullptr, nullptr, nullptr, &dataType));
        // NC_UINT is read as data type 5.
        EXPECT_EQ(5, dataType);
        rvxFindItemDynamic(o.header, o.file, 1, 1); // the next timestep: not there yet, but chosen
        ASSERT_RVX(rvxWriteItemTimeStep(o.header, o.file, 6, added.data()));
        // A changed header rewrites every attribute, the unsigned _FillValue too.
        ASSERT_RVX(rvxSetGeoInfoUTMProj(o.header, "UTM-32", 0, 0, 0));
        ASSERT_RVX(o.close());
    }
    Open o;
    ASSERT_RVX(rvxFileRead(path.c_str(), &o.header, &o.file));
    rvxItem* item = rvxItemD(o.header, 1);
    unsigned missing = 0;
    ASSERT_RVX(rvxGetDeleteValUnsignedInt(item, &missing));
    EXPECT_EQ(4000000001u, missing);
    EXPECT_EQ((std::vector<unsigned>{4000000000u, 1, 4000000001u}), readStep<unsigned>(o, 0, 1, nullptr));
    EXPECT_EQ(added, readStep<unsigned>(o, 1, 1, nullptr));

    rvxCustomBlock* block = nullptr;
    ASSERT_RVX(rvxGetCustomBlockRef(o.header, &block));
    int blockType = 0;
    unsigned blockValues[2] = {};
    ASSERT_RVX(rvxGetCustomBlock(block, &blockType, nullptr, nullptr, blockValues, nullptr));
    EXPECT_EQ(5, blockType);
    EXPECT_EQ(4000000000u, blockValues[0]);

    rvxStatic* codes = nullptr;
    ASSERT_RVX(rvxFindItemStatic(o.header, o.file, 1));
    ASSERT_RVX(rvxStaticRead(o.file, &codes));
    int codesType = 0;
    ASSERT_RVX(rvxGetItemInfo(rvxItemS(codes), nullptr, nullptr, nullptr, nullptr, nullptr, &codesType));
    // The ushort static reads as type 7; 40000 exceeds a signed short, so it survives only as
    // unsigned.
    EXPECT_EQ(7, codesType);
    unsigned short codeValues[3] = {};
    ASSERT_RVX(rvxStaticGetData(codes, codeValues));
    rvxStaticDestroy(codes);
    EXPECT_EQ(40000, codeValues[2]);

    // Edited in place of its own format: still CDF-5 with its unsigned types.
    int nc = -1, format = 0;
    nc_type type = NC_NAT;
    ASSERT_EQ(NC_NOERR, nc_open(path.c_str(), NC_NOWRITE, &nc));
    nc_inq_format(nc, &format);
    nc_inq_vartype(nc, varByLongName(nc, "counts"), &type);
    // The edited file stays CDF-5 with NC_UINT, so it needs no _Unsigned marker. The UTM
    // projection set in the edit added grid_mapping "crs".
    EXPECT_EQ(NC_FORMAT_CDF5, format);
    EXPECT_EQ(NC_UINT, type);
    EXPECT_EQ("<absent>", attText(nc, varByLongName(nc, "counts"), "_Unsigned"));
    unsigned fill = 0;
    EXPECT_EQ(NC_NOERR, nc_get_att_uint(nc, varByLongName(nc, "counts"), "_FillValue", &fill));
    EXPECT_EQ(4000000001u, fill);
    EXPECT_EQ("crs", attText(nc, varByLongName(nc, "counts"), "grid_mapping"));
    nc_close(nc);
}

// ---- geography ----

// A CF grid mapping follows the projection through edits: made from PROJ for
// known CRSs, emptied for local coordinates; the axes of a rotated grid are
// not the CRS's and get neither standard names nor a grid mapping.
TEST(StrataGeography, GridMappingAndCoordinateNamesFollowTheProjection) {
    // The file is created as UTM-32. Each later case edits only the projection, then checks the
    // netCDF crs variable, the item and the x axis, and reads the projection back through the API.
    CScratchDir dir(kScratch);
    const std::string path = dir / "grid.rvx";
    {
        Open o;
        ASSERT_RVX(rvxHeaderCreate(1, "grid", "test", 1, 1, 1, &o.header));
        ASSERT_RVX(rvxSetGeoInfoUTMProj(o.header, "UTM-32", 500000, 6000000, 0));
        rvxItem* item = rvxItemD(o.header, 1);
        ASSERT_RVX(rvxSetItemInfo(item, 999, "depth", qtyUMetre, 1));
        const int counts[2] = {3, 2};
        const float origins[2] = {0, 0}, spacings[2] = {10, 10};
        ASSERT_RVX(rvxSetItemAxisEqD2(item, qtyUMetre, counts, origins, spacings));
        ASSERT_RVX(rvxFileCreate(path.c_str(), o.header, &o.file));
        const float values[6] = {};
        ASSERT_RVX(rvxWriteItemTimeStep(o.header, o.file, 0, values));
        ASSERT_RVX(o.close());
    }
    struct Case {
        const char* projection;
        double orientation;
        const char *mapping, *epsg, *gridMapping, *xName, *xUnits;
    };
    const Case cases[] = {
        {"UTM-32", 0, "transverse_mercator", "EPSG:32632", "crs", "projection_x_coordinate", "m"},
        {"LONG/LAT", 0, "latitude_longitude", "EPSG:4326", "crs", "longitude", "degrees_east"},
        {"NON-UTM", 0, "<absent>", "<absent>", "<absent>", "projection_x_coordinate", "m"},
        {"UTM-32", 30, "transverse_mercator", "EPSG:32632", "<absent>", "<absent>", "m"},
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.projection + std::string(" ") + std::to_string(c.orientation));
        // The first case checks the file as created; the other cases are applied through an edit.
        if (k > 0) {
            Open o;
            ASSERT_RVX(rvxFileEdit(path.c_str(), &o.header, &o.file));
            ASSERT_RVX(rvxSetGeoInfoUTMProj(o.header, c.projection, 500000, 6000000, c.orientation));
            ASSERT_RVX(o.close());
        }
        int nc = -1, crs = -1, x = -1;
        ASSERT_EQ(NC_NOERR, nc_open(path.c_str(), NC_NOWRITE, &nc));
        ASSERT_EQ(NC_NOERR, nc_inq_varid(nc, "crs", &crs));
        ASSERT_EQ(NC_NOERR, nc_inq_varid(nc, "x", &x));
        EXPECT_EQ(c.mapping, attText(nc, crs, "grid_mapping_name"));
        EXPECT_EQ(c.epsg, attText(nc, crs, "epsg_code"));
        // crs_wkt is present exactly when an EPSG code is, so both come from the same lookup.
        EXPECT_EQ(std::string(c.epsg) == "<absent>", attText(nc, crs, "crs_wkt") == "<absent>");
        EXPECT_EQ(c.gridMapping, attText(nc, varByLongName(nc, "depth"), "grid_mapping"));
        EXPECT_EQ(c.xName, attText(nc, x, "standard_name"));
        // Degrees for a geographic CRS, else the unit of the grid's axes.
        EXPECT_EQ(c.xUnits, attText(nc, x, "units"));
        nc_close(nc);
        Open o;
        ASSERT_RVX(rvxFileRead(path.c_str(), &o.header, &o.file));
        const char* projection = nullptr;
        ASSERT_RVX(rvxGetGeoInfoUTMProj(o.header, &projection, nullptr, nullptr, nullptr));
        EXPECT_STREQ(c.projection, projection);
    }
}

// Items of more than 4 GiB per timestep do not fit in a 64-bit offset file
// (beyond its last variable): such a file is made CDF-5. No timestep is
// written here, so nothing large is.
TEST(StrataDataTypes, ItemsBeyondFourGibibytesPerTimestepMakeACdf5File) {
    // Each item has 32769 × 32768 floats of 4 bytes, just over 4 GiB per timestep. Two such items
    // cannot be laid out in a 64-bit offset file, so the file must be created as CDF-5.
    CScratchDir dir(kScratch);
    const std::string path = dir / "large.rvx";
    {
        Open o;
        ASSERT_RVX(rvxHeaderCreate(1, "large", "test", 1, 2, 1, &o.header));
        const int counts[2] = {(1 << 15) + 1, 1 << 15}; // 2^30 + 2^15 floats, small grid coordinates
        const float origins[2] = {0, 0}, spacings[2] = {1, 1};
        for (int item = 1; item <= 2; ++item) {
            ASSERT_RVX(rvxSetItemInfo(rvxItemD(o.header, item), 999, item == 1 ? "a" : "b", 0, 1));
            ASSERT_RVX(rvxSetItemAxisEqD2(rvxItemD(o.header, item), 0, counts, origins, spacings));
        }
        ASSERT_RVX(rvxFileCreate(path.c_str(), o.header, &o.file));
        ASSERT_RVX(o.close());
    }
    int nc = -1, format = 0;
    ASSERT_EQ(NC_NOERR, nc_open(path.c_str(), NC_NOWRITE, &nc));
    nc_inq_format(nc, &format);
    nc_close(nc);
    EXPECT_EQ(NC_FORMAT_CDF5, format);
    Open o;
    // The CDF-5 file, with no timesteps, must still open.
    ASSERT_RVX(rvxFileRead(path.c_str(), &o.header, &o.file));
}

// ---- saving ----

// A file with one float item of two values and `steps` timesteps of value t.
void writeSimple(const std::string& path, int steps) {
    // Timestep t has time t and the values {t, t}.
    Open o;
    ASSERT_RVX(rvxHeaderCreate(1, "simple", "test", 1, 1, 1, &o.header));
    ASSERT_RVX(rvxSetItemInfo(rvxItemD(o.header, 1), 999, "v", 0, 1));
    setD1(rvxItemD(o.header, 1), 0, 2);
    ASSERT_RVX(rvxFileCreate(path.c_str(), o.header, &o.file));
    for (int t = 0; t < steps; ++t) {
        const float v[2] = {float(t), float(t)};
        ASSERT_RVX(rvxWriteItemTimeStep(o.header, o.file, t, v));
    }
    ASSERT_RVX(o.close());
}

// Timesteps and first values of the file at `path`, read afresh.
std::vector<float> firstValues(const std::string& path) {
    // Opens a separate read handle, so the result shows what is on disk, not what an open edit
    // handle still holds. It stops at the first timestep the find cannot reach and returns empty
    // if the open failed.
    Open o;
    EXPECT_RVX(rvxFileRead(path.c_str(), &o.header, &o.file));
    if (!o.file) return {};
    std::vector<float> firsts;
    for (int t = 0; rvxFindItemDynamic(o.header, o.file, t, 1) == RVX_OK; ++t) {
        float v[2] = {};
        EXPECT_RVX(rvxReadItemTimeStep(o.header, o.file, nullptr, v));
        firsts.push_back(v[0]);
    }
    return firsts;
}

// Saves go through a tw_ working copy beside the target. Nothing changes at the target until close
// or flush, and an Open abandoned without close leaves the directory as it was.
TEST(StrataSaving, NothingReachesTheTargetUntilCloseOrFlush) {
    CScratchDir dir(kScratch);
    const std::string path = dir / "f.rvx";
    {
        Open o; // a new file that is never closed leaves nothing behind
        ASSERT_RVX(rvxHeaderCreate(1, "t", "a", 1, 1, 1, &o.header));
        ASSERT_RVX(rvxFileCreate(path.c_str(), o.header, &o.file));
        const float v = 1;
        ASSERT_RVX(rvxWriteItemTimeStep(o.header, o.file, 0, &v));
        // While unclosed, only the tw_ working copy exists, not the target.
        ASSERT_EQ(1u, NamesIn(dir.Path()).size());
        EXPECT_EQ(0u, NamesIn(dir.Path())[0].rfind("tw_", 0));
    }
    // Destroying only the header removed the working copy.
    EXPECT_TRUE(NamesIn(dir.Path()).empty());

    writeSimple(path, 2);
    ::chmod(path.c_str(), 0640);
    const std::string before = ReadText(path);
    {
        // Writes and a header change on an edit handle leave the target's bytes untouched; the
        // working copy is the second name.
        Open o; // changes abandoned
        ASSERT_RVX(rvxFileEdit(path.c_str(), &o.header, &o.file));
        const float v[2] = {50, 50};
        ASSERT_RVX(rvxFindItemDynamic(o.header, o.file, 0, 1));
        ASSERT_RVX(rvxWriteItemTimeStep(o.header, o.file, 0, v));
        ASSERT_RVX(rvxSetDataType(o.header, 77));
        EXPECT_EQ(before, ReadText(path));
        EXPECT_EQ(2u, NamesIn(dir.Path()).size());
    }
    EXPECT_EQ(before, ReadText(path));
    EXPECT_EQ((std::vector<std::string>{"f.rvx"}), NamesIn(dir.Path()));

    {
        Open o; // changed, and a timestep appended after a failing find
        ASSERT_RVX(rvxFileEdit(path.c_str(), &o.header, &o.file));
        const float v[2] = {50, 50}, w[2] = {60, 60};
        // Timestep 1 exists and is overwritten. The find for timestep 2 fails, but the write still
        // appends it as the next timestep. Timestep 4 is beyond the next one, so both find and
        // write fail.
        ASSERT_RVX(rvxFindItemDynamic(o.header, o.file, 1, 1));
        ASSERT_RVX(rvxWriteItemTimeStep(o.header, o.file, 1, v));
        EXPECT_EQ(RVX_E_NOT_FOUND, rvxFindItemDynamic(o.header, o.file, 2, 1));
        ASSERT_RVX(rvxWriteItemTimeStep(o.header, o.file, 2, w));
        EXPECT_EQ(RVX_E_NOT_FOUND, rvxFindItemDynamic(o.header, o.file, 4, 1));
        EXPECT_EQ(RVX_E_NOT_FOUND, rvxWriteItemTimeStep(o.header, o.file, 4, w));
        // Before the flush the disk still shows the original {0, 1}; after it, the disk shows the
        // overwrite and the appended step.
        EXPECT_EQ((std::vector<float>{0, 1}), firstValues(path));
        ASSERT_RVX(rvxFileFlush(o.header, o.file));
        EXPECT_EQ((std::vector<float>{0, 50, 60}), firstValues(path));
        ASSERT_RVX(rvxFindItemDynamic(o.header, o.file, 0, 1));
        // This write is never flushed or closed, so the target keeps the flushed content.
        ASSERT_RVX(rvxWriteItemTimeStep(o.header, o.file, 0, w)); // after the flush: abandoned
    }
    EXPECT_EQ((std::vector<float>{0, 50, 60}), firstValues(path));
    EXPECT_EQ((std::vector<std::string>{"f.rvx"}), NamesIn(dir.Path()));
    struct stat st {};
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 0777);

    Open o;
    ASSERT_RVX(rvxFileRead(path.c_str(), &o.header, &o.file));
    const float v[2] = {};
    // A handle from rvxFileRead refuses writes with RVX_E_STATE and says read-only.
    EXPECT_EQ(RVX_E_STATE, rvxWriteItemTimeStep(o.header, o.file, 0, v));
    EXPECT_NE(nullptr, std::strstr(rvxLastErrorText(), "read-only"));
}

// Runs once as an edit of the file and once as a new file created over it. Either way the earlier
// file must stay byte-identical while the child is stopped mid-save.
TEST(StrataSaving, AProcessKilledWhileSavingLeavesTheEarlierFileIntact) {
    CScratchDir dir(kScratch);
    const std::string path = dir / "kept.rvx";
    writeSimple(path, 3);
    const std::string before = ReadText(path);

    for (const bool edit : {true, false}) {
        SCOPED_TRACE(edit ? "edit" : "create over");
        // The child writes timesteps until a call fails and signals ready after its 21st write, so
        // the stop comes while a save is in progress. Its _exit(1) keeps a failed child from
        // returning into the test.
        const pid_t child = KillWhenReady([&](const auto& ready) {
            rvxHeader* h = nullptr;
            rvxFile* f = nullptr;
            int status = 0;
            if (edit) {
                status = rvxFileEdit(path.c_str(), &h, &f);
            } else {
                status = rvxHeaderCreate(1, "other", "x", 1, 1, 1, &h);
                if (status == 0) status = rvxFileCreate(path.c_str(), h, &f);
            }
            std::vector<float> values(2, 7.0f);
            for (int t = 0; status == 0; ++t) {
                // Before each write the child asks for the timestep it is about to add. That find
                // fails, but the write that follows still appends.
                rvxFindItemDynamic(h, f, t, 1); // fails for the next timestep, which is fine
                status = rvxWriteItemTimeStep(h, f, t, values.data());
                if (t == 20) ready();
            }
            ::_exit(1);
        });
        ASSERT_GT(child, 0);

        EXPECT_EQ(before, ReadText(path));
        EXPECT_EQ((std::vector<float>{0, 1, 2}), firstValues(path));
        // The killed save's working copy names its owner, and the next save
        // in the directory removes it.
        const std::string owned = "tw_" + std::to_string(child) + "_";
        // In name order "kept.rvx" comes before the "tw_" working copy, so the second name must
        // carry the child's pid.
        std::vector<std::string> left = NamesIn(dir.Path());
        ASSERT_EQ(2u, left.size());
        EXPECT_EQ(0u, left[1].rfind(owned, 0)) << left[1];
        // Saving another file in the same directory reclaims the dead owner's working copy.
        writeSimple(dir / "next.rvx", 1);
        EXPECT_EQ((std::vector<std::string>{"kept.rvx", "next.rvx"}), NamesIn(dir.Path()));
        fs::remove(dir / "next.rvx");
    }
}

// A new file gets 0666 less the umask; a file replaced, whether edited or
// created anew over it, keeps its permissions.
TEST(StrataSaving, PermissionsFollowTheUmaskOrTheReplacedFile) {
    // A new file gets 0666 less the umask, so umask 002 gives 0664. Under umask 077 a new file
    // would get 0600, but the file created over it keeps 0664.
    CScratchDir dir(kScratch);
    const std::string path = dir / "f.rvx";
    const mode_t previous = ::umask(002);
    writeSimple(path, 1);
    struct stat st {};
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_EQ(0664u, st.st_mode & 0777);

    ::umask(077);
    writeSimple(path, 2); // created over the file
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_EQ(0664u, st.st_mode & 0777);
    ::umask(previous);
    // The second write replaced the file, so its two timesteps are read back.
    EXPECT_EQ((std::vector<float>{0, 1}), firstValues(path));
}

// ---- damaged input ----

void changeWithNetcdf(const std::string& path, void (*change)(int nc)) {
    // Re-enters define mode so attributes can be changed; nc_close writes them out.
    int nc = -1;
    ASSERT_EQ(NC_NOERR, nc_open(path.c_str(), NC_WRITE, &nc));
    ASSERT_EQ(NC_NOERR, nc_redef(nc));
    change(nc);
    ASSERT_EQ(NC_NOERR, nc_close(nc));
}

// writeSimple names its only item "v".
int itemVariable(int nc) { return varByLongName(nc, "v"); }

// `bytes` with the length of dimension 'x' (the only one-letter name) set to `length`.
std::string withDimensionLength(std::string bytes, std::uint64_t length) {
    // In the classic header a name is stored as its length followed by its bytes padded to four,
    // so dimension x appears as 1, 'x', 0, 0, 0. Its length comes right after that.
    const std::size_t at = bytes.find(std::string("\x01x\0\0\0", 5)) + 5; // CDF-2 and CDF-5 alike
    // Byte 3 holds the format version: 5 means CDF-5 with 8-byte lengths, and anything else gets
    // 4.
    const std::size_t width = bytes[3] == 5 ? 8 : 4;
    // Writes the length big-endian, so 0x7fffffff in 4 bytes becomes 7f ff ff ff.
    for (std::size_t k = 0; k < width; ++k) bytes[at + k] = static_cast<char>(length >> (8 * (width - 1 - k)));
    return bytes;
}

// Each case breaks a file in one way, and both the file open and the memory open must fail. No
// header may be left behind, and the text must contain the case's phrase. For the file open, the
// text must also start with the path and ": ".
TEST(StrataDamagedFiles, FailToOpenWithAStatusAndAClearText) {
    CScratchDir dir(kScratch);
    const std::string good = dir / "good.rvx";
    writeSimple(good, 3);
    const std::string bytes = ReadText(good);

    struct Case {
        const char* name;
        void (*make)(const std::string& path, const std::string& good);
        const char* text;
    };
    const Case cases[] = {
        {"empty", [](const std::string& p, const std::string&) { WriteText(p, ""); },
         "is empty"},
        {"text",
         [](const std::string& p, const std::string&) {
             // Starts with netCDF's "CDF" magic bytes but is nothing more.
             const std::string t = "CDF is not enough to be a netCDF file\n";
             WriteText(p, t);
         },
         "not an rvx file"},
        {"truncated",
         [](const std::string& p, const std::string& g) {
             // The first half of a valid file.
             WriteText(p, g.substr(0, g.size() / 2));
         },
         "truncated"},
        {"foreign netCDF",
         [](const std::string& p, const std::string&) {
             // A valid CDF-5 netCDF file without the tw_ attributes of an rvx file.
             int nc = -1, dim = -1, var = -1;
             nc_create(p.c_str(), NC_CLOBBER | NC_64BIT_DATA, &nc);
             nc_def_dim(nc, "x", 3, &dim);
             nc_def_var(nc, "x", NC_FLOAT, 1, &dim, &var);
             nc_close(nc);
         },
         "not an rvx file"},
        {"netCDF-4",
         [](const std::string& p, const std::string&) {
             int nc = -1;
             nc_create(p.c_str(), NC_CLOBBER | NC_NETCDF4, &nc);
             nc_close(nc);
         },
         ": the file is netCDF-4 (HDF5); rvx and rvxu files are classic netCDF"},
        {"absurd dimension length",
         [](const std::string& p, const std::string& g) { WriteText(p, withDimensionLength(g, 0x7fffffff)); },
         ": dimension 'x' has length 2147483647, more than the file holds"},
        {"absurd dimension length in CDF-5",
         [](const std::string& p, const std::string&) {
             writeCdf5File(p);
             // The same in CDF-5, where lengths take 8 bytes.
             WriteText(p, withDimensionLength(ReadText(p), 0x7fffffffffffffff));
         },
         ": dimension 'x' has length 9223372036854775807, more than the file holds"},
        {"char static",
         [](const std::string& p, const std::string&) { writeCdf5File(p, NC_CHAR); },
         ": static item 1 'codes' is stored as netCDF type char, which is none of the item data types"},
        {"int64 static",
         [](const std::string& p, const std::string&) { writeCdf5File(p, NC_INT64); },
         ": static item 1 'codes' is stored as netCDF type int64, which is none"},
        {"ubyte static",
         [](const std::string& p, const std::string&) { writeCdf5File(p, NC_UBYTE); },
         ": static item 1 'codes' is stored as netCDF type ubyte, which is none"},
        {"counts contradict arrays",
         [](const std::string& p, const std::string& g) {
             WriteText(p, g);
             changeWithNetcdf(p, [](int nc) {
                 // Counts giving five values, while dimension x holds two.
                 const int counts[4] = {5, 1, 1, 1};
                 nc_put_att_int(nc, itemVariable(nc), "tw_axis_counts", NC_INT, 4, counts);
             });
         },
         "axis counts give 5"},
        {"counts not positive",
         [](const std::string& p, const std::string& g) {
             WriteText(p, g);
             changeWithNetcdf(p, [](int nc) {
                 const int counts[4] = {0, 1, 1, 1};
                 nc_put_att_int(nc, itemVariable(nc), "tw_axis_counts", NC_INT, 4, counts);
             });
         },
         "but its axis counts 0 are not positive or hold more than 2^31-1 values"},
        {"item count beyond items",
         [](const std::string& p, const std::string& g) {
             WriteText(p, g);
             changeWithNetcdf(p, [](int nc) {
                 const int two = 2;
                 // The header claims two items, but the file defines only one.
                 nc_put_att_int(nc, NC_GLOBAL, "tw_item_count", NC_INT, 1, &two);
             });
         },
         "item 2 of 2 is missing"},
        {"unknown axis kind",
         [](const std::string& p, const std::string& g) {
             WriteText(p, g);
             changeWithNetcdf(p, [](int nc) {
                 const int kind = 99;
                 nc_put_att_int(nc, itemVariable(nc), "tw_axis_kind", NC_INT, 1, &kind);
             });
         },
         "axis kind 99"},
        {"timesteps beyond the data",
         [](const std::string& p, const std::string& g) {
             // Raises the record count far beyond the three records whose bytes the file holds, so
             // it is reported as truncated.
             std::string b = g; // CDF-2: the record count is 4 bytes big-endian at 4
             const unsigned char records[4] = {0, 0x0f, 0x42, 0x40};
             std::memcpy(b.data() + 4, records, 4);
             WriteText(p, b);
         },
         "truncated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / (std::string(c.name) + ".rvx");
        c.make(path, bytes);
        Open o;
        EXPECT_NE(RVX_OK, rvxFileRead(path.c_str(), &o.header, &o.file));
        EXPECT_EQ(nullptr, o.header);
        const std::string text = rvxLastErrorText();
        EXPECT_NE(std::string::npos, text.find(c.text)) << text;
        EXPECT_EQ(0u, text.rfind(path + ": ", 0)) << text; // the path first, unquoted

        const std::string image = ReadText(path);
        // The same bytes read from memory under the name "image" must fail with the same phrase.
        EXPECT_NE(RVX_OK, rvxFileReadMemory(image.data(), image.size(), "image", &o.header, &o.file));
        EXPECT_EQ(nullptr, o.header);
        EXPECT_NE(std::string::npos, std::string(rvxLastErrorText()).find(c.text))
            << rvxLastErrorText();
    }
    Open o; // the untouched file opens from memory as well
    ASSERT_RVX(rvxFileReadMemory(bytes.data(), bytes.size(), "image", &o.header, &o.file));
    // A file opened from memory is read-only for writes.
    EXPECT_EQ(RVX_E_STATE, rvxWriteItemTimeStep(o.header, o.file, 0, bytes.data()));
}

// ---- meshes ----

struct Mesh {
    // Six nodes with ids 10 to 60. The coordinates have fractions that a float would lose at these
    // magnitudes.
    std::vector<int> ids{10, 20, 30, 40, 50, 60};
    std::vector<double> x{500000.125, 500010.25, 500020.5, 500000.75, 500010.875, 500020.0625};
    std::vector<double> y{6000000.125, 6000000.25, 6000000.375, 6000010.5, 6000010.625, 6000010.75};
    std::vector<double> z{-1, -2, -3, -4, -5, -6};
    std::vector<int> nodeCodes{1, 0, 1, 1, 0, 1};
    std::vector<int> elementIds{1, 2, 3};
    std::vector<int> elementCodes{0, 0, 0};
    // Nodes per element, summing to the ten entries of faceNodes.
    std::vector<int> nodeCounts{4, 3, 3};
    // The second face runs clockwise: UGRID's view lists it anticlockwise.
    std::vector<int> faceNodes{10, 20, 50, 40, 20, 50, 30, 30, 60, 50};
    // Zero-based node indices per face, padded to four with -1. For example, ids 10, 20, 50, 40
    // become 0, 1, 4, 3. The clockwise ids 20, 50, 30 are listed as 2, 4, 1, that is 30, 50, 20.
    std::vector<int> connectivity{0, 1, 4, 3, 2, 4, 1, -1, 2, 5, 4, -1};
};

// Delete value of the mesh item, written into one value of the second timestep.
constexpr float kMeshDelete = -999.0f;

// Value k of timestep t is t + 0.5k. At t=1 value 1 is replaced by the delete value.
std::vector<float> meshValues(int t, std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t k = 0; k < n; ++k) v[k] = static_cast<float>(t) + 0.5f * static_cast<float>(k);
    if (t == 1) v[1] = kMeshDelete;
    return v;
}

// A two-dimensional rvxu file: one item on faces (2001) or nodes (2002), two
// timesteps, the nine static items before or after the timesteps.
void writeMesh(const std::string& path, int dataType, bool staticsFirst) {
    const Mesh m;
    Open o;
    ASSERT_RVX(rvxHeaderCreate(1, "mesh", "test", 1, 1, 1, &o.header));
    // 2001 puts the item on the 3 faces and 2002 on the 6 nodes, which sets the item's size n.
    ASSERT_RVX(rvxSetDataType(o.header, dataType));
    const int tarn[4] = {6, 3, 2, 0};
    ASSERT_RVX(rvxAddCustomBlock(o.header, 4, "TARN_FM", 4, tarn));
    // Hourly calendar axis from 06:30, so timesteps 0 and 1 are 06:30 and 07:30.
    ASSERT_RVX(rvxSetEqCalendarAxis(o.header, "2024-03-01", "06:30:00", qtyUHour, 0, 1, 0));
    rvxItem* item = rvxItemD(o.header, 1);
    ASSERT_RVX(rvxSetItemInfo(item, qtyIWaterLevel, "Surface elevation", qtyUMetre, 1));
    const int n = dataType == 2001 ? 3 : 6;
    setD1(item, qtyUMetre, n);
    ASSERT_RVX(rvxSetDeleteValFloat(item, kMeshDelete));
    ASSERT_RVX(rvxFileCreate(path.c_str(), o.header, &o.file));
    auto statics = [&] {
        addStatic(o.header, o.file, "node id", 4, 6, m.ids.data());
        addStatic(o.header, o.file, "x coordinate", 2, 6, m.x.data());
        addStatic(o.header, o.file, "y coordinate", 2, 6, m.y.data());
        addStatic(o.header, o.file, "z coordinate", 2, 6, m.z.data());
        addStatic(o.header, o.file, "node code", 4, 6, m.nodeCodes.data());
        addStatic(o.header, o.file, "element id", 4, 3, m.elementIds.data());
        addStatic(o.header, o.file, "element code", 4, 3, m.elementCodes.data());
        addStatic(o.header, o.file, "# nodes in elements", 4, 3, m.nodeCounts.data());
        // Node ids of each element in the element's own order; this ninth static is what the edits
        // below rewrite.
        addStatic(o.header, o.file, "indeces of nodes in element", 4, 10, m.faceNodes.data());
    };
    // Statics before or after the timesteps must give the same UGRID mesh.
    if (staticsFirst) statics();
    for (int t = 0; t < 2; ++t)
        ASSERT_RVX(rvxWriteItemTimeStep(o.header, o.file, t, meshValues(t, n).data()));
    if (!staticsFirst) statics();
    ASSERT_RVX(o.close());
}

// The mesh's connectivity and the UGRID attributes of the file's item.
std::vector<int> ugridConnectivity(const std::string& path, const char* location) {
    // Checks the UGRID topology and returns its 12 connectivity values (3 faces × 4 slots).
    int nc = -1;
    EXPECT_EQ(NC_NOERR, nc_open(path.c_str(), NC_NOWRITE, &nc));
    EXPECT_EQ("CF-1.8 UGRID-1.0", attText(nc, NC_GLOBAL, "Conventions"));
    int mesh = -1, conn = -1, x = -1, y = -1;
    EXPECT_EQ(NC_NOERR, nc_inq_varid(nc, "mesh2d", &mesh));
    EXPECT_EQ("mesh_topology", attText(nc, mesh, "cf_role"));
    EXPECT_EQ(NC_NOERR, nc_inq_varid(nc, attText(nc, mesh, "face_node_connectivity").c_str(), &conn));
    const std::string coordinates = attText(nc, mesh, "node_coordinates");
    const std::size_t space = coordinates.find(' ');
    // node_coordinates names the x and y variables separated by a space.
    EXPECT_EQ(NC_NOERR, nc_inq_varid(nc, coordinates.substr(0, space).c_str(), &x));
    EXPECT_EQ(NC_NOERR, nc_inq_varid(nc, coordinates.substr(space + 1).c_str(), &y));
    std::vector<double> xs(6), ys(6);
    nc_get_var_double(nc, x, xs.data());
    nc_get_var_double(nc, y, ys.data());
    EXPECT_EQ(Mesh().x, xs); // double precision: nothing lost at UTM northings
    EXPECT_EQ(Mesh().y, ys);
    int fill = 0, startIndex = -1;
    nc_get_att_int(nc, conn, "_FillValue", &fill);
    nc_get_att_int(nc, conn, "start_index", &startIndex);
    // -1 fills unused slots of the triangles, and indices start at 0.
    EXPECT_EQ(-1, fill);
    EXPECT_EQ(0, startIndex);
    const int item = varByLongName(nc, "Surface elevation");
    EXPECT_EQ("mesh2d", attText(nc, item, "mesh"));
    EXPECT_EQ(location, attText(nc, item, "location"));
    std::vector<int> values(12);
    EXPECT_EQ(NC_NOERR, nc_get_var_int(nc, conn, values.data()));
    nc_close(nc);
    return values;
}

// Each of the four combinations rewrites the same path, so the file left behind is the 2002 one
// with statics last.
TEST(StrataMesh, TwoDimensionalRvxuFileIsAUgridMesh) {
    CScratchDir dir(kScratch);
    for (const int dataType : {2001, 2002})
        for (const bool staticsFirst : {true, false}) {
            SCOPED_TRACE(std::to_string(dataType) + (staticsFirst ? " statics first" : " statics last"));
            const std::string path = dir / "mesh.rvxu";
            writeMesh(path, dataType, staticsFirst);
            EXPECT_EQ(Mesh().connectivity, ugridConnectivity(path, dataType == 2001 ? "face" : "node"));
        }

    // The elements' own node order reads back as it was written.
    {
        Open o;
        ASSERT_RVX(rvxFileRead((dir / "mesh.rvxu").c_str(), &o.header, &o.file));
        // Static 9 holds the element nodes as ids; they read back in their written order, not
        // UGRID's.
        ASSERT_RVX(rvxFindItemStatic(o.header, o.file, 9));
        rvxStatic* s = nullptr;
        ASSERT_RVX(rvxStaticRead(o.file, &s));
        std::vector<int> nodes(Mesh().faceNodes.size());
        ASSERT_RVX(rvxStaticGetData(s, nodes.data()));
        rvxStaticDestroy(s);
        EXPECT_EQ(Mesh().faceNodes, nodes);
    }

    // Rewriting the element nodes in place refreshes the connectivity.
    const std::string path = dir / "mesh.rvxu";
    {
        Open o;
        ASSERT_RVX(rvxFileEdit(path.c_str(), &o.header, &o.file));
        ASSERT_RVX(rvxFindItemStatic(o.header, o.file, 9));
        rvxStatic* s = nullptr;
        ASSERT_RVX(rvxStaticRead(o.file, &s));
        std::vector<int> nodes = Mesh().faceNodes;
        // Rotating the first element's ids gives 20, 50, 40, 10. Its connectivity row becomes 1,
        // 4, 3, 0, the same rotation of the indices.
        std::rotate(nodes.begin(), nodes.begin() + 1, nodes.begin() + 4);
        EXPECT_RVX(rvxStaticWrite(o.header, o.file, s, nodes.data()));
        rvxStaticDestroy(s);
        ASSERT_RVX(o.close());
    }
    std::vector<int> expected = Mesh().connectivity;
    std::rotate(expected.begin(), expected.begin() + 1, expected.begin() + 4);
    // The last file written was 2002, so the item lies on nodes.
    EXPECT_EQ(expected, ugridConnectivity(path, "node"));
}

TEST(StrataMesh, XarrayAndCdoReadTheFile) {
    // Writes each mesh, records what it should contain as JSON, and runs the Python check script
    // on the file and the JSON. It then runs CDO's sinfo on the file.
    CScratchDir dir(kScratch);
    const Mesh m;
    for (const int dataType : {2001, 2002}) {
        SCOPED_TRACE(dataType);
        const std::string path = dir / (std::to_string(dataType) + ".nc");
        writeMesh(path, dataType, true);
        const std::size_t n = dataType == 2001 ? 3 : 6;
        const std::string json = dir / "expected.json";
        // The expected times are the hourly calendar axis as ISO strings, and the values are those
        // of both timesteps.
        std::ofstream(json) << "{\"x\":" << JsonList(m.x) << ",\"y\":" << JsonList(m.y)
                            << ",\"faces\":" << JsonList(m.connectivity)
                            << ",\"name\":\"Surface elevation\",\"location\":\""
                            << (dataType == 2001 ? "face" : "node") << "\",\"values\":["
                            << JsonList(meshValues(0, n)) << "," << JsonList(meshValues(1, n))
                            << "],\"delete\":" << JsonNumber(kMeshDelete)
                            << ",\"times\":[\"2024-03-01T06:30:00\",\"2024-03-01T07:30:00\"]}";
        // The interpreter, script and CDO paths come from build-time macros. Paths are
        // single-quoted for the shell, and std::system returns 0 only when the command exits with
        // 0.
        const std::string python = std::string(TW_SYSTEM_PYTHON) + " " + TW_STRATA_CHECK_SCRIPT +
                                   " '" + path + "' '" + json + "'";
        EXPECT_EQ(0, std::system(python.c_str())) << python;
        const std::string cdo = std::string(TW_CDO) + " -s sinfo '" + path + "' > /dev/null";
        EXPECT_EQ(0, std::system(cdo.c_str())) << cdo;
    }
}

} // namespace
