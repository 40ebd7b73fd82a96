// The gateway's open-file table and operations without Octave: handles,
// failures with their identifiers and texts, values against what the file
// generator wrote, and a write that survives saving and reopening. These run
// in the sanitizer build too, where the Octave tests do not.
#include "CGateTable.h"

#include "bridges/rvx/CRvxuBridge.h"
#include "spatial/AData.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

using namespace Vorn;

namespace {

// Each test gets a new scratch directory, filled by running the file generator program named by
// TW_MAKE_GATE_FILES on it, and a new empty table.
class GateTable : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string command = std::string(TW_MAKE_GATE_FILES) + " " + m_dir.Path().string();
        // A generator that exits with anything but 0 stops the test here.
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    CString File(const char* name) const { return CString((m_dir / name).string()); }

    // Declared before table, so the table is destroyed before the scratch directory.
    test::CScratchDir m_dir{"gate_test_"};
    CGateTable table;
};

// f must throw a CGateError with this identifier and text.
void ExpectFailure(const std::function<void()>& f, const char* id, const char* text) {
    // If f returns normally, a failure is recorded; an exception of any other type leaves the test
    // uncaught.
    try {
        f();
        ADD_FAILURE() << "no failure, expected " << id;
    } catch (const CGateError& e) {
        EXPECT_STREQ(e.Id(), id);
        EXPECT_EQ(e.Text(), text);
    }
}

// The generator's formula, 100 item + 10 t + i / 4, exact in double.
double Value(int item, int t, int i) { return 100.0 * item + 10.0 * t + 0.25 * i; }

// Handles count up from 0, and each Open takes the next one.
TEST_F(GateTable, HandlesAreNeverReusedAndClosedOnesFailEverywhere) {
    const int h0 = table.Open(File("elements.rvxu"), 200);
    EXPECT_EQ(h0, 0);
    // Kind 5 gives -1, yet handle 1 is used up and is reported open.
    EXPECT_EQ(table.Open(File("elements.rvxu"), 5), -1);
    EXPECT_TRUE(table.IsOpen(1));
    EXPECT_EQ(table.Open(File("quads.mesh"), 10), 2);
    EXPECT_TRUE(table.Close(2));
    EXPECT_FALSE(table.IsOpen(2));
    EXPECT_FALSE(table.Close(2));
    // Handle 2 is closed and not given out again; the next Open gets 3.
    EXPECT_EQ(table.Open(File("elements.rvxu"), 200), 3);

    // 2 is closed, 4 was never given out and -1 is negative; each must fail every call with the
    // same identifier.
    for (int h : {2, 4, -1}) {
        const std::vector<std::function<void()>> calls = {
            [&] { table.Save(h); },          [&] { table.FileName(h); },      [&] { table.FileName(h, "x"); },
            [&] { table.Projection(h); },    [&] { table.ItemDefs(h); },      [&] { table.NumDims(h); },
            [&] { table.NumElements(h); },   [&] { table.NumNodes(h); },      [&] { table.NumLayers(h); },
            [&] { table.TemporalDef(h); },   [&] { table.StartDate(h); },     [&] { table.Time(h, 0); },
            [&] { table.RegularSizes(h); },  [&] { table.ReadItemTimestep(h, 1, 0); },
            [&] { table.Elements(h); },      [&] { table.Nodes(h); },         [&] { table.Connectivity(h); }};
        for (const auto& call : calls) ExpectFailure(call, "RVXManager:Lib:fileNotOpen", "Data file not open");
        // Writes fail with an identifier of their own.
        const double v[4] = {};
        ExpectFailure([&] { table.WriteItemTimestep(h, 1, 0, v, 4); },
                      "RVXManager:Lib:writeItemTimestep:fileNotOpen", "Data file not open");
    }
    // After CloseAll every entry up to Size() is closed, and numbering still goes on at 4.
    table.CloseAll();
    for (int h = 0; h < table.Size(); ++h) EXPECT_FALSE(table.IsOpen(h));
    EXPECT_EQ(table.Open(File("elements.rvxu"), 200), 4);
}

// elements.rvxu has 2 items, 3 timesteps and 4 elements; items count from 1 and timesteps from 0,
// and the read and write identifiers differ in the capital S of "TimeStep" too.
TEST_F(GateTable, ItemAndTimestepChecks) {
    const int h = table.Open(File("elements.rvxu"), 200);
    const double v[4] = {};
    struct Case {
        int item, t;
        const char *readId, *writeId, *text;
    } cases[] = {
        {3, 0, "RVXManager:Lib:maxItemExceeded", "RVXManager:Lib:writeItemTimestep:maxItemExceeded",
         "Requesting item no: 3  - file has only 2 items"},
        {0, 0, "RVXManager:Lib:maxItemExceeded", "RVXManager:Lib:writeItemTimestep:maxItemExceeded",
         "Requesting item no: 0  - file has only 2 items"},
        {1, 3, "RVXManager:Lib:maxTimeStepExceeded", "RVXManager:Lib:writeItemTimestep:maxTimestepExceeded",
         "Requesting timestep no: 3  - file has only 3 timesteps (0 to 2)"},
        {2, -1, "RVXManager:Lib:maxTimeStepExceeded", "RVXManager:Lib:writeItemTimestep:maxTimestepExceeded",
         "Requesting timestep no: -1  - file has only 3 timesteps (0 to 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ExpectFailure([&] { table.ReadItemTimestep(h, c.item, c.t); }, c.readId, c.text);
        ExpectFailure([&] { table.WriteItemTimestep(h, c.item, c.t, v, 4); }, c.writeId, c.text);
    }
    ExpectFailure([&] { table.Time(h, 3); }, "RVXManager:Lib:maxTimeStepExceeded",
                  "Requesting timestep no: 3  - file has only 3 timesteps (0 to 2)");
    // The write must give exactly one value per element, here 4.
    ExpectFailure([&] { table.WriteItemTimestep(h, 1, 0, v, 3); }, "RVXManager:Lib:writeItemTimestep:wrongSize",
                  "Error: wrong size of input data (should have size 4)");
    // A null data pointer counts as the wrong type.
    ExpectFailure([&] { table.WriteItemTimestep(h, 1, 0, nullptr, 4); }, "RVXManager:Lib:writeItemTimestep:wrongType",
                  "Error: input data must be a real double array");
}

TEST_F(GateTable, WrittenTimestepSurvivesSaveAndReopen) {
    int h = table.Open(File("elements.rvxu"), 200);
    // Item 2 at timestep 1 holds the undefined value -999 at element 2, as the generator writes
    // it.
    const CGateMatrix before = table.ReadItemTimestep(h, 2, 1);
    ASSERT_EQ(before.rows, 4);
    ASSERT_EQ(before.cols, 1);
    EXPECT_EQ(before.values, (std::vector<double>{Value(2, 1, 0), Value(2, 1, 1), -999.0, Value(2, 1, 3)}));
    const double written[4] = {1.5, -2.5, 3.5, -4.5};
    table.WriteItemTimestep(h, 2, 1, written, 4);
    EXPECT_TRUE(table.Save(h));
    table.Close(h);
    // After the reopen, timestep 1 reads back the written values and timestep 0 keeps the
    // generated ones.
    h = table.Open(File("elements.rvxu"), 200);
    EXPECT_EQ(table.ReadItemTimestep(h, 2, 1).values, std::vector<double>(written, written + 4));
    EXPECT_EQ(table.ReadItemTimestep(h, 2, 0).values,
              (std::vector<double>{Value(2, 0, 0), Value(2, 0, 1), Value(2, 0, 2), Value(2, 0, 3)}));
    // A target that cannot be written: false, nothing thrown.
    table.FileName(h, File("no/such/dir.rvxu"));
    EXPECT_FALSE(table.Save(h));
}

// layered.rvxu holds 4 prisms of 6 nodes over 12 nodes in 2 layers.
TEST_F(GateTable, LayeredMeshGeometry) {
    const int h = table.Open(File("layered.rvxu"), 200);
    EXPECT_EQ(table.NumDims(h), 3);
    EXPECT_EQ(table.NumLayers(h), 2);
    const CGateMatrix c = table.Connectivity(h);
    ASSERT_EQ(c.rows, 4);
    ASSERT_EQ(c.cols, 6);
    // Element 2: the upper prism of triangle (0, 1, 2), nodes numbered from 1.
    for (int col = 0; col < 6; ++col) EXPECT_EQ(c.at(1, col), (std::vector<double>{2, 5, 8, 3, 6, 9})[col]);
    const CGateMatrix nodes = table.Nodes(h);
    ASSERT_EQ(nodes.rows, 12);
    EXPECT_EQ(nodes.at(4, 0), 10.0);
    EXPECT_EQ(nodes.at(4, 2), -2.0);
    // No regular grid here.
    EXPECT_EQ(table.RegularSizes(h).cols, 0);
}

TEST_F(GateTable, GridFile) {
    int h = table.Open(File("grid.rvx2"), 102);
    EXPECT_EQ(table.RegularSizes(h).values, (std::vector<double>{4, 3}));
    // Nine values: minimum, spacing and count, each for x, y and z, with zeros for the unused z
    // axis.
    EXPECT_EQ(table.Elements(h).values, (std::vector<double>{5, -10, 0, 25, 50, 0, 4, 3, 0}));
    EXPECT_EQ(table.NumNodes(h), 0);
    ExpectFailure([&] { table.Nodes(h); }, "RVXManager:Lib:wrongFileType",
                  "Node information not available for regular grids");
    ExpectFailure([&] { table.Connectivity(h); }, "RVXManager:Lib:wrongFileType",
                  "The file seems not to have an unstructured grid (rvxu file)");
    // Twelve values, one per cell of the 4 x 3 grid, at -0.5 i.
    std::vector<double> written(12);
    for (int i = 0; i < 12; ++i) written[static_cast<std::size_t>(i)] = -0.5 * i;
    table.WriteItemTimestep(h, 1, 1, written.data(), written.size());
    EXPECT_TRUE(table.Save(h));
    table.Close(h);
    // Kind 100 also reads the rvx2 file back.
    h = table.Open(File("grid.rvx2"), 100);
    EXPECT_EQ(table.ReadItemTimestep(h, 1, 1).values, written);
    // Timestep 0 keeps the generated value of cell 11.
    EXPECT_EQ(table.ReadItemTimestep(h, 1, 0).values[11], Value(1, 0, 11));
}

// rvxu values are read from the bridge's reader without a data object: they
// must be exactly what the data object's value iterator gives.
TEST_F(GateTable, RvxuValuesMatchTheDataObjectWalk) {
    // Each file is opened both through the table and through a separate manager with an rvxu
    // bridge, and every item and timestep is compared.
    for (const char* name : {"elements.rvxu", "nodes.rvxu", "layered.rvxu"}) {
        SCOPED_TRACE(name);
        const int h = table.Open(File(name), 200);
        CSmartPtr<CTidewell> manager = new CTidewell();
        // The bridge is given the manager at construction and is not held here.
        new CRvxuBridge(manager.get());
        CString path = File(name);
        ASSERT_TRUE(manager->Open(path));
        CSmartPtr<CItemDefinitions> items = manager->ItemDefs();
        ASSERT_GT(items->Count(), 0);
        for (int item = 1; item <= items->Count(); ++item)
            for (int t = 0; t < manager->DefaultTemporalDef()->count; ++t) {
                CSmartPtr<AData> data;
                ASSERT_TRUE((*items)[item - 1]->ReadTimestep(t, &data).IsSuccess());
                std::vector<double> walked;
                CSmartPtr<AValueIterator> it = data->GetValueIterator(false);
                while (it->next()) walked.push_back(double(it->value()));
                EXPECT_EQ(table.ReadItemTimestep(h, item, t).values, walked) << "item " << item << " timestep " << t;
            }
        manager->Close();
    }
}

// A file that does not open keeps its handle; the reason names the file and
// says what is wrong, whether the bridge returned it or threw it.
TEST_F(GateTable, AFailedOpenKeepsItsHandleAndSaysWhy) {
    {
        // A text file with an rvxu name, so that the failure comes from its content.
        std::FILE* f = std::fopen(File("text.rvxu"), "w");
        ASSERT_TRUE(f);
        std::fputs("not a model file\n", f);
        std::fclose(f);
    }
    // The last case opens a real rvxu file as kind 102, and the reason names the format it really
    // has.
    const struct {
        const char* name;
        int kind;
        const char* says;
    } cases[] = {
        {"missing.rvxu", 200, "No such file"},
        {"missing.mesh", 10, "No such file"},
        {"missing.rvx2", 102, "No such file"},
        {"text.rvxu", 200, "netCDF"},
        {"elements.rvxu", 102, "the content is of format 'rvxu'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CString why;
        const int h = table.Open(File(c.name), c.kind, &why);
        // Even a failed open leaves its handle reported open.
        EXPECT_TRUE(table.IsOpen(h));
        // The reason starts with the path and a colon, contains the cause, and fits on one line.
        EXPECT_EQ(why.str().rfind(File(c.name).str() + ": ", 0), 0u) << why.str();
        EXPECT_NE(why.str().find(c.says), std::string::npos) << why.str();
        EXPECT_EQ(why.str().find('\n'), std::string::npos) << why.str();
    }
    CString why;
    const int h = table.Open(File("elements.rvxu"), 200, &why);
    // A successful open leaves the reason empty.
    EXPECT_TRUE(why.IsEmpty()) << why.str();
    // A save that fails says why as well.
    table.FileName(h, File("no/such/dir.rvxu"));
    // The failed save reports its reason, prefixed by the target path.
    EXPECT_FALSE(table.Save(h, &why));
    EXPECT_EQ(why.str().rfind(File("no/such/dir.rvxu").str() + ": ", 0), 0u) << why.str();
}

// 58 seconds and 250 milliseconds show as 58.25 in the sixth value.
TEST(GateDate, RowCarriesMillisecondsInTheSeconds) {
    const CGateMatrix row = DateRow(CQzDateTime(2026, 2, 28, 23, 59, 58, 250));
    EXPECT_EQ(row.values, (std::vector<double>{2026, 2, 28, 23, 59, 58.25}));
}

} // namespace
