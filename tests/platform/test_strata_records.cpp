// Records that did not get values for every item: the missing places hold the
// item's delete value (its _FillValue, as netCDF tools expect), in the file as
// saved and when read back before saving, while values written in any order
// stay as written. Items of several element types, written new and in an
// edited file.
#include "strata/strata.h"

#include "qty/QtyCodes.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace Vorn::test;

#define ASSERT_RVX(expr) ASSERT_EQ(RVX_OK, (expr)) << #expr << ": " << rvxLastErrorText()
#define EXPECT_RVX(expr) EXPECT_EQ(RVX_OK, (expr)) << #expr << ": " << rvxLastErrorText()

namespace {

constexpr int kValues = 5;

// Item 1 float (delete -1e30), item 2 int (delete -7), item 3 short (delete 99).
rvxHeader* NewHeader() {
    rvxHeader* h = nullptr;
    if (rvxHeaderCreate(1, "records", "test", 1, 3, 1, &h) != RVX_OK) return nullptr;
    rvxSetEqTimeAxis(h, 1400, 0, 60, 0);
    const int types[3] = {1, 4, 6};
    for (int k = 1; k <= 3; ++k) {
        rvxItem* item = rvxItemD(h, k);
        rvxSetItemInfo(item, 999, ("item " + std::to_string(k)).c_str(), qtyUMetre, types[k - 1]);
        const int counts[1] = {kValues};
        const float origins[1] = {0}, spacings[1] = {1};
        rvxSetItemAxisEqD1(item, qtyUMetre, counts, origins, spacings);
    }
    rvxSetDeleteValFloat(rvxItemD(h, 1), -1e30f);
    rvxSetDeleteValInt(rvxItemD(h, 2), -7);
    rvxSetDeleteValInt(rvxItemD(h, 3), 99);
    return h;
}

template <typename T>
std::vector<T> Values(T first) {
    std::vector<T> v(kValues);
    for (int i = 0; i < kValues; ++i) v[static_cast<std::size_t>(i)] = static_cast<T>(first + static_cast<T>(i));
    return v;
}

void Write(rvxHeader* h, rvxFile* f, int timestep, int item, const void* values) {
    const int found = rvxFindItemDynamic(h, f, timestep, item);
    ASSERT_TRUE(found == RVX_OK || found == RVX_E_NOT_FOUND) << rvxLastErrorText();
    ASSERT_RVX(rvxWriteItemTimeStep(h, f, 60.0 * timestep, values));
}

template <typename T>
std::vector<T> Read(rvxHeader* h, rvxFile* f, int timestep, int item) {
    std::vector<T> v(kValues);
    double time = 0;
    EXPECT_RVX(rvxFindItemDynamic(h, f, timestep, item));
    EXPECT_RVX(rvxReadItemTimeStep(h, f, &time, v.data()));
    return v;
}

const std::vector<float> kFloats = Values(1.5f), kFloats2 = Values(20.5f);
const std::vector<int> kInts = Values(100);
const std::vector<short> kShorts = Values(short(-40));
const std::vector<float> kNoFloats(kValues, -1e30f);
const std::vector<int> kNoInts(kValues, -7);
const std::vector<short> kNoShorts(kValues, short(99));

// Timestep 0: items 3 and 1 (in that order); timestep 1: item 2 only;
// timestep 2: nothing but item 1 later on, in an edited file.
TEST(StrataRecords, PlacesWithoutValuesHoldDeleteValues) {
    CScratchDir dir("strata_records_");
    const std::string path = dir / "records.rvx";
    {
        rvxHeader* h = NewHeader();
        ASSERT_NE(h, nullptr);
        rvxFile* f = nullptr;
        ASSERT_RVX(rvxFileCreate(path.c_str(), h, &f));
        Write(h, f, 0, 3, kShorts.data());
        Write(h, f, 0, 1, kFloats.data());
        Write(h, f, 1, 2, kInts.data());
        // Read back before saving.
        EXPECT_EQ(Read<int>(h, f, 0, 2), kNoInts);
        EXPECT_EQ(Read<short>(h, f, 0, 3), kShorts);
        EXPECT_EQ(Read<float>(h, f, 1, 1), kNoFloats);
        double lo = 0, hi = 0, mean = 0;
        EXPECT_RVX(rvxGetItemStatsGlobal(rvxItemD(h, 2), &lo, &hi, &mean));
        EXPECT_EQ(lo, 100);
        EXPECT_EQ(hi, 104);
        // A place filled by a read may still get its values.
        Write(h, f, 1, 3, kShorts.data());
        EXPECT_RVX(rvxFileClose(h, f));
        rvxHeaderDestroy(h);
    }
    {
        rvxHeader* h = nullptr;
        rvxFile* f = nullptr;
        ASSERT_RVX(rvxFileEdit(path.c_str(), &h, &f));
        Write(h, f, 2, 1, kFloats2.data());
        EXPECT_RVX(rvxFileClose(h, f));
        rvxHeaderDestroy(h);
    }
    rvxHeader* h = nullptr;
    rvxFile* f = nullptr;
    ASSERT_RVX(rvxFileRead(path.c_str(), &h, &f));
    EXPECT_EQ(Read<float>(h, f, 0, 1), kFloats);
    EXPECT_EQ(Read<int>(h, f, 0, 2), kNoInts);
    EXPECT_EQ(Read<short>(h, f, 0, 3), kShorts);
    EXPECT_EQ(Read<float>(h, f, 1, 1), kNoFloats);
    EXPECT_EQ(Read<int>(h, f, 1, 2), kInts);
    EXPECT_EQ(Read<short>(h, f, 1, 3), kShorts);
    EXPECT_EQ(Read<float>(h, f, 2, 1), kFloats2);
    EXPECT_EQ(Read<int>(h, f, 2, 2), kNoInts);
    EXPECT_EQ(Read<short>(h, f, 2, 3), kNoShorts);
    EXPECT_RVX(rvxFileClose(h, f));
    rvxHeaderDestroy(h);

    // netCDF itself sees the delete values (xarray masks them).
    int nc = -1, var = -1;
    ASSERT_EQ(NC_NOERR, nc_open(path.c_str(), NC_NOWRITE, &nc));
    ASSERT_EQ(NC_NOERR, nc_inq_varid(nc, "item_2", &var));
    std::vector<int> raw(kValues);
    const std::size_t start[2] = {2, 0}, count[2] = {1, kValues};
    EXPECT_EQ(NC_NOERR, nc_get_vara_int(nc, var, start, count, raw.data()));
    EXPECT_EQ(raw, kNoInts);
    nc_close(nc);
}

} // namespace
