// CRvxBridge: rvx0 to rvx3 files created from definitions on every time-axis
// kind, written, saved, reopened and read back equal; both bathymetry
// layouts; operations grid files do not offer; damaged and unsupported files.
#include "bridges/rvx/CRVXFileHeader.h"
#include "bridges/rvx/CRVXReader.h"
#include "support/RvxTestSupport.h"

#include "foundation/CNotSupportedException.h"
#include "strata/strata.h"

#include <gtest/gtest.h>

#include <netcdf.h>

#include <array>
#include <cmath>
#include <functional>

using namespace Vorn;
using namespace Vorn::test;

namespace {

// Exercises CRvxBridge end to end through CRvxSession. Each round-trip case defines a grid with
// FormGrid, sets a time axis with SetupAxis, creates the file, writes values, saves and closes,
// then opens the saved path in a second session and compares definitions and values with what was
// written. Other tests cover the bathymetry layouts, the spatial-timestep calls that throw
// CNotSupportedException, size checks on writes, files damaged afterwards with the netCDF C
// library, and grids whose numbers do not fit a float. kUndef is the undefined value given to
// every item defined here.
constexpr float kUndef = -999.0f;

// Item k at timestep t, cell i; cell t of every timestep is undefined.
float ValueAt(int k, int t, int i) { return 100.0f * k + 10.0f * t + 0.5f * i + 0.25f; }
// With three timesteps, cells 0, 1 and 2 each carry the undefined flag once, and the undefined
// cell moves from step to step. A reader that kept the previous timestep's flags would therefore
// fail the comparison.
bool UndefinedAt(int t, int i) { return i == t; }

// One round-trip case. name is used both for the file name and the test name. form goes to
// FormGrid and into the file suffix. timeAxis goes to SetupAxis. axisKind is what every item in
// the reopened header must report.
struct SCase {
    const char* name;
    int form;     // rvx0 .. rvx3
    int timeAxis; // temporal kind 0 .. 4
    int axisKind; // the item axis kind the file records
};
// Lets gtest print a parameter by its case name instead of its raw bytes.
void PrintTo(const SCase& c, std::ostream* out) { *out << c.name; }

class RvxRoundTrip : public testing::TestWithParam<SCase> {};

TEST_P(RvxRoundTrip, CreatedFileReadsBackEqual) {
    const SCase& c = GetParam();
    CPrivateTmp tmp;
    // The suffix carries the form, so form 2 gives for example grid_calendar.rvx2, inside the
    // CPrivateTmp directory.
    const std::string path = tmp.File(std::string(c.name) + ".rvx" + std::to_string(c.form));
    constexpr int kSteps = 3;
    // Keeps the element count seen while writing, so that each read below can check its length
    // against it.
    int cells = 0;
    {
        // The writing session lives only in this block, so it is destroyed before the
        // temporary-file checks and before the file is reopened.
        CRvxSession s;
        s.Define(FormGrid(c.form, CCoordinate(500000, 6100000, 0), 30.0),
                 {{"Wave height", qtyISignificantWaveHeight}, {"Wave period", qtyIPeakWavePeriod}}, VornVariant(kUndef));
        // The axis starts with a count of 0 and grows as timesteps are written. The read side
        // builds its expectation with kSteps instead.
        SetupAxis(*s.manager->DefaultTemporalDef(), c.timeAxis, 0);
        ASSERT_TRUE(s.bridge->Create().IsSuccess()) << s.bridge->LastError().GetString();
        for (int t = 0; t < kSteps; ++t) {
            // Gives timestep values 60, 1860 and 3660, which the reads compare exactly.
            s.bridge->WriteTimestepValue(t, 1800.0 * t + 60.0);
            for (int k = 1; k <= 2; ++k) {
                // Item numbers passed to the bridge start at 1, while ItemDefs() below is indexed
                // from 0, hence the k - 1 there.
                CSmartPtr<AData> data = s.bridge->AllocateItemData(k);
                ASSERT_TRUE(data);
                cells = data->NumElements();
                CSmartPtr<AValueIterator> it = data->GetValueIterator(false);
                for (int i = 0; it->next(); ++i) {
                    // Data fresh from AllocateItemData must start with every value undefined.
                    EXPECT_TRUE(it->value().IsUndef());
                    // For k = 2, t = 1, i = 3 this gives 200 + 10 + 1.5 + 0.25 = 211.75. Every
                    // value of this pattern is exact in float, so the reads can compare with
                    // EXPECT_EQ.
                    VornVariant v(ValueAt(k, t, i));
                    if (UndefinedAt(t, i)) v.SetUndef();
                    it->value(v);
                }
                // Writes through the item definition rather than the bridge, so that path is
                // covered as well.
                ASSERT_TRUE((*s.manager->ItemDefs())[k - 1]->WriteTimestep(t, data).IsSuccess())
                    << s.bridge->LastError().GetString();
            }
        }
        ASSERT_TRUE(s.bridge->Save(CString(path)).IsSuccess()) << s.bridge->LastError().GetString();
        ASSERT_TRUE(s.bridge->Close().IsSuccess());
    }
    // After Save and Close, neither temporary entries nor leftovers from the save may remain in
    // the private directories.
    EXPECT_EQ(tmp.TmpEntries(), 0);
    EXPECT_EQ(tmp.SaveLeftovers(), 0);

    // A new session with its own manager, so everything checked below has to come from the saved
    // file.
    CRvxSession r;
    ASSERT_TRUE(r.bridge->Open(CString(path)).IsSuccess()) << r.bridge->LastError().GetString();
    // Title and description are not set in this test. They must come back equal to what the
    // writing session stored.
    EXPECT_EQ(r.manager->FileDef()->Title(), "Basin run");
    EXPECT_EQ(r.manager->FileDef()->Description(), "Waves");
    // The header records an axis kind per item, and all items must carry the kind the case expects
    // for its form.
    for (const auto& info : r.bridge->GetRVXFileHeader()->items) EXPECT_EQ(info->axisKind, c.axisKind);

    CSmartPtr<CSpatialDef> spatial = r.manager->DefaultSpatialDef();
    EXPECT_EQ(spatial->Projection(), "UTM-32");
    EXPECT_EQ(spatial->QTYUnit(), qtyUMetre);
    // want is the grid FormGrid builds for this form without origin or orientation. Counts,
    // minimums and spacings are compared with it; origin and orientation are compared with the
    // values passed when writing.
    CSmartPtr<CRegularGridInfo> grid = spatial->RegularGridInfo(), want = FormGrid(c.form);
    ASSERT_TRUE(grid);
    EXPECT_EQ(spatial->NumDim(), want->NumDim());
    EXPECT_EQ(grid->Origin(), CCoordinate(500000, 6100000, 0));
    EXPECT_EQ(grid->Orientation(), 30.0);
    // Wrapping the values in std::array makes a single assertion print all three counts on
    // failure.
    EXPECT_EQ((std::array{grid->XCount(), grid->YCount(), grid->ZCount()}),
              (std::array{want->XCount(), want->YCount(), want->ZCount()}));
    EXPECT_EQ((std::array{grid->XMin(), grid->YMin(), grid->ZMin(), grid->DX(), grid->DY(), grid->DZ()}),
              (std::array{want->XMin(), want->YMin(), want->ZMin(), want->DX(), want->DY(), want->DZ()}));

    const CTemporalDef& t = *r.manager->DefaultTemporalDef();
    CTemporalDef expected;
    // The expected axis is built with the final count kSteps, since the file records the grown
    // axis.
    SetupAxis(expected, c.timeAxis, kSteps);
    EXPECT_EQ(t.kind, expected.kind);
    EXPECT_EQ(t.count, kSteps);
    // Span is compared within 1e-12 rather than exactly.
    EXPECT_NEAR(double(t.span), double(expected.span), 1e-12);
    // The start date is compared only when the reopened axis has a fixed one.
    if (t.HasFixedStartDate()) { EXPECT_EQ(double(t.startDate), double(expected.startDate)); }

    CSmartPtr<CItemDefinitions> items = r.manager->ItemDefs();
    ASSERT_EQ(items->Count(), 2);
    EXPECT_EQ((*items)[1]->Name(), "Wave period");
    EXPECT_EQ((*items)[1]->QTYType(), qtyIPeakWavePeriod);
    // The undefined value is read back as a float and must equal kUndef.
    EXPECT_EQ(static_cast<float>((*items)[1]->UndefValue()), kUndef);

    CSmartPtr<AData> reused; // read into the same object after the first timestep
    for (int step = 0; step < kSteps; ++step)
        for (int k = 1; k <= 2; ++k) {
            // before is null on the first read, so only the later reads must land in the same
            // object.
            AData* before = reused.get();
            ASSERT_TRUE(r.bridge->ReadItemTimestep(k, step, &reused).IsSuccess()) << r.bridge->LastError().GetString();
            if (before) { EXPECT_EQ(reused.get(), before); }
            EXPECT_EQ(r.bridge->ReadTimestepValue(step), 1800.0 * step + 60.0);
            CSmartPtr<AValueIterator> it = reused->GetValueIterator(false);
            // The read length must equal the element count allocated on the write side.
            ASSERT_EQ(it->length(), cells);
            for (int i = 0; it->next(); ++i) {
                SCOPED_TRACE(testing::Message() << "item " << k << " timestep " << step << " cell " << i);
                // The flag must match exactly: undefined only at cell step, defined everywhere
                // else.
                EXPECT_EQ(it->value().IsUndef(), UndefinedAt(step, i));
                if (!UndefinedAt(step, i)) { EXPECT_EQ(static_cast<float>(it->value()), ValueAt(k, step, i)); }
            }
        }
}

// A non-equidistant or undefined time axis still records equidistant item
// axes, so such files open again.
INSTANTIATE_TEST_SUITE_P(Forms, RvxRoundTrip,
                         testing::Values(SCase{"series_calendar", 0, 3, 1}, SCase{"series_uneven", 0, 2, 1},
                                         SCase{"line_relative", 1, 1, 2}, SCase{"line_uneven_calendar", 1, 4, 2},
                                         SCase{"grid_calendar", 2, 3, 5}, SCase{"grid_uneven", 2, 2, 5},
                                         SCase{"grid_undefined_time", 2, 0, 5}, SCase{"volume_relative", 3, 1, 8},
                                         SCase{"volume_uneven_calendar", 3, 4, 8}),
                         [](const testing::TestParamInfo<SCase>& p) { return std::string(p.param.name); });

// name labels the test. dataType is the DataType option set before Create. items is how many of
// the three items are kept. isStatic says whether the layout keeps one static item.
struct SLayout {
    const char* name;
    int dataType;
    int items;
    bool isStatic;
};
void PrintTo(const SLayout& c, std::ostream* out) { *out << c.name; }

class RvxBathymetry : public testing::TestWithParam<SLayout> {};

TEST_P(RvxBathymetry, WrittenAndReadBackByLayout) {
    const SLayout& c = GetParam();
    CPrivateTmp tmp;
    const std::string path = tmp.File("bathymetry.rvx2");
    std::vector<std::pair<const char*, long>> items = {{"Bathymetry", qtyIBathymetry}, {"U", qtyIUVelocity},
                                                       {"V", qtyIVVelocity}};
    // resize keeps the first c.items entries, so 1 leaves only Bathymetry and 3 keeps U and V too.
    items.resize(static_cast<std::size_t>(c.items));
    {
        CRvxSession s;
        s.Define(FormGrid(2), items, VornVariant(kUndef));
        SetupAxis(*s.manager->DefaultTemporalDef(), 1, 0);
        // The option must be set before Create, which lays the file out by it.
        s.bridge->SetOption("DataType", c.dataType);
        ASSERT_TRUE(s.bridge->Create().IsSuccess());
        // Right after Create, only the static layout reports one static item.
        EXPECT_EQ(s.bridge->Reader()->StaticItems().size(), c.isStatic ? 1u : 0u);
        CSmartPtr<AData> depth = s.bridge->AllocateItemData(1);
        CSmartPtr<AValueIterator> it = depth->GetValueIterator(false);
        // Writes depths -1.0, -1.5, -2.0 and so on, down to -6.5 at cell 11.
        for (int i = 0; it->next(); ++i) it->value(-1.0 - 0.5 * i);
        ASSERT_TRUE(s.bridge->WriteBathymetry(depth).IsSuccess());
        // Only in the static layout are the items written at timestep 0, with freshly allocated
        // all-undefined data. Otherwise the loop condition is false at once.
        for (int k = 1; k <= c.items && c.isStatic; ++k)
            ASSERT_TRUE(s.bridge->WriteItemTimestep(k, 0, s.bridge->AllocateItemData(k)).IsSuccess());
        ASSERT_TRUE(s.bridge->Save(CString(path)).IsSuccess()) << s.bridge->LastError().GetString();
        ASSERT_TRUE(s.bridge->Close().IsSuccess());
    }
    CRvxSession r;
    ASSERT_TRUE(r.bridge->Open(CString(path)).IsSuccess()) << r.bridge->LastError().GetString();
    // The static-item count must survive the save and reopen.
    EXPECT_EQ(r.bridge->Reader()->StaticItems().size(), c.isStatic ? 1u : 0u);
    CSmartPtr<AData> depth;
    ASSERT_TRUE(r.bridge->ReadBathymetry(&depth).IsSuccess()) << r.bridge->LastError().GetString();
    // The cast reaches the raw float array so the depths can be compared element by element.
    CGridData* grid = dynamic_cast<CGridData*>(depth.get());
    ASSERT_NE(grid, nullptr);
    // FormGrid(2) has 12 cells, the same count the size-check test below expects in its message.
    ASSERT_EQ(grid->NumElements(), 12);
    // Compares against the float rounding of the double depth, matching how the values were
    // stored.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(grid->Data()[i], static_cast<float>(-1.0 - 0.5 * i));
    // In the static layout item 1 keeps its own values (all undefined here).
    if (c.isStatic) { EXPECT_EQ(r.Read(1, 0)->Data()[0], kUndef); }
}

INSTANTIATE_TEST_SUITE_P(Layouts, RvxBathymetry,
                         testing::Values(SLayout{"FirstTimestep0", 0, 1, false}, SLayout{"FirstTimestep22", 22, 1, false},
                                         SLayout{"StaticItem", 1, 3, true}),
                         [](const testing::TestParamInfo<SLayout>& p) { return std::string(p.param.name); });

// BathymetryLayout is first checked for two argument pairs that give NoBathymetry. Then a file
// holding only U and V must refuse ReadBathymetry.
TEST(CRvxBridge, NoBathymetryOutsideTheLayouts) {
    EXPECT_EQ(CRvxBridge::BathymetryLayout(0, 2), CRvxBridge::NoBathymetry);
    EXPECT_EQ(CRvxBridge::BathymetryLayout(1, 1), CRvxBridge::NoBathymetry);
    CPrivateTmp tmp;
    CRvxSession s;
    s.Define(FormGrid(2), {{"U", qtyIUVelocity}, {"V", qtyIVVelocity}}, VornVariant(kUndef));
    ASSERT_TRUE(s.bridge->Create().IsSuccess());
    CSmartPtr<AData> depth;
    const CTWError e = s.bridge->ReadBathymetry(&depth);
    // The refusal carries code 1 at error severity and leaves depth null.
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.severity, CTWError::SeverityError);
    EXPECT_FALSE(depth);
}

// Each of the three spatial-timestep calls must throw a CNotSupportedException with a non-empty
// message.
TEST(CRvxBridge, SpatialTimestepsAreNotOffered) {
    CRvxSession s;
    // The exception is thrown by pointer, so the lambda deletes it. The lambda returns false when
    // nothing is thrown.
    const auto notSupported = [](const std::function<void()>& f) {
        try {
            f();
        } catch (CNotSupportedException* e) {
            const bool named = !e->Message().IsEmpty();
            delete e;
            return named;
        }
        return false;
    };
    EXPECT_TRUE(notSupported([&] { s.bridge->AllocateSpatialData(); }));
    EXPECT_TRUE(notSupported([&] {
        CSmartPtr<AData> d;
        s.bridge->ReadSpatialTimestep(0, &d);
    }));
    EXPECT_TRUE(notSupported([&] { s.bridge->WriteSpatialTimestep(0, nullptr); }));
}

// Data built on another form's grid must be refused, and the error must name the expected count.
TEST(CRvxBridge, WritingDataOfAnotherSizeFails) {
    CPrivateTmp tmp;
    CRvxSession s;
    s.Define(FormGrid(2), {{"U", qtyIUVelocity}}, VornVariant(kUndef));
    ASSERT_TRUE(s.bridge->Create().IsSuccess());
    // A spatial definition on the FormGrid(1) grid, used to carry 7 zero-initialised floats.
    CSmartPtr<CSpatialDef> other = CSpatialDef::CreateRegularGridDef("UTM-32", qtyUMetre, FormGrid(1), s.manager.get());
    CSmartPtr<AData> line = new CGridData(EDataCarrier::Elements, 0, new float[7](), VornVariant(kUndef), 1,
                                          CQzDateTime(), other);
    EXPECT_FALSE(s.bridge->WriteItemTimestep(1, 0, line).IsSuccess());
    // The error names the 12 values the FormGrid(2) item takes.
    EXPECT_NE(s.bridge->LastError().str().find("takes 12 values"), std::string::npos) << s.bridge->LastError().GetString();
}

// Sets the grid spacing along dimension `d` of the item variable `var`.
int Spacings(int nc, int var, int d, float value) {
    // All four spacings are read first so that only dimension d changes. A non-zero netCDF status
    // is returned at once.
    float spacings[4] = {};
    if (int s = nc_get_att_float(nc, var, "tw_axis_spacings", spacings)) return s;
    spacings[d] = value;
    // Writes all four spacings back as NC_FLOAT.
    return nc_put_att_float(nc, var, "tw_axis_spacings", NC_FLOAT, 4, spacings);
}

// Saves a small rvx2 file, changes it with netCDF and opens it again.
class RvxDamaged : public testing::Test {
protected:
    // Also called by hand once per case in the loops below, so each edit starts from a newly
    // saved, undamaged file.
    void SetUp() override {
        path = tmp.File("damaged.rvx2");
        CRvxSession s;
        s.Define(FormGrid(2), {{"U", qtyIUVelocity}}, VornVariant(kUndef));
        SetupAxis(*s.manager->DefaultTemporalDef(), 1, 0);
        ASSERT_TRUE(s.bridge->Create().IsSuccess());
        // One all-undefined timestep is written so that U exists with data in the file.
        ASSERT_TRUE(s.bridge->WriteItemTimestep(1, 0, s.bridge->AllocateItemData(1)).IsSuccess());
        ASSERT_TRUE(s.bridge->Save(CString(path)).IsSuccess());
        ASSERT_TRUE(s.bridge->Close().IsSuccess());
    }
    // Opens the file for writing and enters define mode, because attributes are changed. It then
    // looks up variable U, applies the edit and closes, which ends define mode and writes the
    // change. The edit's status is only EXPECTed, so a failing case still closes the file.
    void Change(const std::function<int(int nc, int var)>& edit) {
        int nc = -1, var = -1;
        ASSERT_EQ(nc_open(path.c_str(), NC_WRITE, &nc), NC_NOERR);
        ASSERT_EQ(nc_redef(nc), NC_NOERR);
        ASSERT_EQ(nc_inq_varid(nc, "U", &var), NC_NOERR);
        EXPECT_EQ(edit(nc, var), NC_NOERR);
        ASSERT_EQ(nc_close(nc), NC_NOERR);
    }
    CPrivateTmp tmp;
    std::string path;
};

// Each case damages one attribute, and the open must fail at error severity with the given
// fragment in LastError.
TEST_F(RvxDamaged, FailsWithAClearMessage) {
    const struct {
        const char* what;
        std::function<int(int, int)> edit;
        const char* message;
    } cases[] = {
        {"counts against the array",
         [](int nc, int var) {
             // Counts of 5 by 3 describe 15 values against the 12 stored.
             const int counts[4] = {5, 3, 0, 0};
             return nc_put_att_int(nc, var, "tw_axis_counts", NC_INT, 4, counts);
         },
         "values but its axis counts give"},
        {"no axis",
         [](int nc, int var) {
             const int kind = 0;
             return nc_put_att_int(nc, var, "tw_axis_kind", NC_INT, 1, &kind);
         },
         "axis kind 0"},
        {"no items",
         [](int nc, int var) {
             const int none = 0;
             // Removes the item attribute and records a count of zero.
             nc_del_att(nc, var, "tw_item");
             return nc_put_att_int(nc, NC_GLOBAL, "tw_item_count", NC_INT, 1, &none);
         },
         "no items"},
        {"spacing 0", [](int nc, int var) { return Spacings(nc, var, 1, 0.0f); },
         ": item 'U' has spacing 0 along y, not a positive distance"},
        {"spacing NaN", [](int nc, int var) { return Spacings(nc, var, 0, std::nanf("")); },
         ": item 'U' has spacing nan along x, not a positive distance"},
        {"spacing -1", [](int nc, int var) { return Spacings(nc, var, 0, -1.0f); },
         ": item 'U' has spacing -1 along x, not a positive distance"},
        {"time step NaN",
         [](int nc, int) {
             const double nan = std::nan("");
             return nc_put_att_double(nc, NC_GLOBAL, "tw_time_step", NC_DOUBLE, 1, &nan);
         },
         ": time axis 'step' is nan, not a positive time"},
        {"start date",
         [](int nc, int) {
             // Sets the calendar axis kind so that the start date is used. The text length of 8
             // includes the terminating NUL.
             const int calendar = 3;
             nc_put_att_int(nc, NC_GLOBAL, "tw_time_axis_kind", NC_INT, 1, &calendar);
             return nc_put_att_text(nc, NC_GLOBAL, "tw_start_date", 8, "someday");
         },
         ": time axis 'start date' and 'start time' give 'someday"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Re-creates the file in the same private directory before each edit.
        SetUp();
        Change(c.edit);
        CRvxSession r;
        const CTWError e = r.bridge->Open(CString(path));
        EXPECT_EQ(e.severity, CTWError::SeverityError);
        EXPECT_NE(r.bridge->LastError().str().find(c.message), std::string::npos) << r.bridge->LastError().GetString();
        // A failed open must leave the reader closed.
        EXPECT_EQ(r.bridge->Reader()->State(), CRVXReader::StateClosed);
    }
}

// The two-dimensional kinds a file may record besides the equidistant one.
TEST_F(RvxDamaged, OtherAxisKindsAreRejectedWhileOpening) {
    // For these two kinds the reader throws a C string rather than returning an error.
    const std::pair<int, const char*> cases[] = {{6, "Non equidistant spatial axises not implemented yet..."},
                                                 {7, "Time varying spatial axises not implemented yet..."}};
    for (const auto& [kind, text] : cases) {
        SetUp();
        // The init-capture copies the bound kind into the lambda, whose address is then passed to
        // netCDF.
        Change([kind = kind](int nc, int var) { return nc_put_att_int(nc, var, "tw_axis_kind", NC_INT, 1, &kind); });
        CRvxSession r;
        const char* thrown = nullptr;
        try {
            r.bridge->Open(CString(path));
        } catch (const char* t) {
            thrown = t;
        }
        // thrown stays null when nothing is thrown, and EXPECT_STREQ then fails.
        EXPECT_STREQ(thrown, text) << kind << ": " << r.bridge->LastError().GetString();
    }
}

// A grid file keeps origins, spacings and undefined values as floats: a
// value that would come back as infinity stops Create.
TEST(CRvxBridge, GridOrUndefinedValueBeyondFloatIsRefused) {
    CPrivateTmp tmp;
    const std::string path = tmp.File("range.rvx2");
    // Each case holds one number a float grid file cannot take, and the exact message that must
    // follow the path.
    const struct {
        CSmartPtr<CRegularGridInfo> grid;
        double undef;
        std::string message;
    } cases[] = {
        {FormGrid(2), 1e300, ": item 'U' has undefined value 1e+300, beyond the range of a float"},
        {new CRegularGridInfo(CCoordinate(0, 0, 0), 0, 5, 1e300, 25, 50, 4, 3), kUndef,
         ": the grid has origin 1e+300 along y, beyond the range of a float"},
        {new CRegularGridInfo(CCoordinate(0, std::nan(""), 0), 0, 5, 0, 25, 50, 4, 3), kUndef,
         ": the grid's 'latitude' is nan, not a finite number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        CRvxSession s;
        s.Define(c.grid, {{"U", qtyIUVelocity}}, VornVariant(c.undef));
        // The file name is set first, so the error starts with path. Create must then fail before
        // anything is saved.
        s.bridge->FileName(CString(path));
        EXPECT_FALSE(s.bridge->Create().IsSuccess());
        // The whole message is compared, path included.
        EXPECT_EQ(s.bridge->LastError().str(), path + c.message);
    }
}

} // namespace
