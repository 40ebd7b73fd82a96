// tidewell stats on small rvxu files with undefined values written here: the
// result checked against CDO's timmin, timmax, timmean and timstd, the items
// and statistics chosen, what it refuses, and Ctrl-C.
#include "support/CommandRun.h"
#include "support/RvxuTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace Vorn;
using namespace Vorn::test;

namespace {

// Declared as the undefined value in Define and passed to SetElementValues, so element values
// equal to it count as undefined in the written runs.
constexpr float kUndef = -999.0f;

// Two element items in m, "Water level" and "Speed", over `steps` timesteps;
// Water level is undefined on element 3 always and on element 2 at odd
// timesteps. A layered mesh has the layer heights as item 1 before them.
void WriteRun(const std::string& path, int steps, bool layered = false) {
    CRvxuSession s;
    s.Define(layered ? LayeredMesh() : FlatMesh(500000, 6100000),
             {{"Water level", qtyIWaterLevel}, {"Speed", qtyICurrentSpeed}}, VornVariant(kUndef));
    SetupAxis(*s.manager->DefaultTemporalDef(), 3, steps);
    s.Create(2001);
    // Item numbers start at 1; in a layered run item 1 holds the heights, so the two items written
    // below start at 2.
    const int first = layered ? 2 : 1;
    for (int t = 0; t < steps; ++t)
        for (int item = first; item <= first + 1; ++item) {
            std::vector<float> values;
            for (int e = 0; e < 4; ++e) {
                // Only the first written item (Water level) gets undefined values: element 3 at
                // every timestep, and element 2 at timesteps 1, 3, 5 and so on.
                const bool undefined = item == first && (e == 3 || (e == 2 && t % 2 == 1));
                // Defined values are 100 times the item number plus 0.37 times (5e + 7t) mod 11,
                // so they vary over elements and time; for example item 2, e = 1, t = 2 gives (5 +
                // 14) mod 11 = 8, so 200 + 2.96 = 202.96.
                values.push_back(undefined ? kUndef : 100.0f * item + 0.37f * static_cast<float>((e * 5 + t * 7) % 11));
            }
            CSmartPtr<AData> data = s.bridge->AllocateItemData(item);
            // The loop gives four values per timestep, one per element, and the call must accept
            // them with kUndef as the undefined marker.
            ASSERT_TRUE(dynamic_cast<CFEMData&>(*data).SetElementValues(values, kUndef));
            ASSERT_TRUE(s.bridge->WriteItemTimestep(item, t, data).IsSuccess()) << s.bridge->LastError().GetString();
        }
    ASSERT_TRUE(s.bridge->Save(CString(path)).IsSuccess()) << s.bridge->LastError().GetString();
}

// Reopens the file in a fresh session and lists its item names in order; when steps is given it
// also receives the timestep count of the default time axis. EXPECT rather than ASSERT lets a
// failed open still return what was read.
std::vector<std::string> ItemNames(const std::string& path, int* steps = nullptr) {
    CRvxuSession s;
    EXPECT_TRUE(s.bridge->Open(CString(path)).IsSuccess()) << s.bridge->LastError().GetString();
    std::vector<std::string> names;
    for (int i = 0; i < s.manager->ItemDefs()->Count(); ++i) names.push_back((*s.manager->ItemDefs())[i]->Name().str());
    if (steps) *steps = s.manager->DefaultTemporalDef()->count;
    return names;
}

TEST(TidewellStats, MatchesCdo) {
    CPrivateTmp tmp;
    const std::string in = tmp.File("run.rvxu"), out = tmp.File("stats.rvxu");
    WriteRun(in, 6);
    // With no item or statistic chosen, every item gets min, max, mean and std in that order,
    // reduced to a single timestep.
    const CCommandRun run = RunCommand(TW_CLI, {"stats", in, out}, tmp.Files());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    int steps = 0;
    EXPECT_EQ(ItemNames(out, &steps),
              (std::vector<std::string>{"Water level (min)", "Water level (max)", "Water level (mean)",
                                        "Water level (std)", "Speed (min)", "Speed (max)", "Speed (mean)",
                                        "Speed (std)"}));
    EXPECT_EQ(steps, 1);
    // The check script compares the output with CDO's timmin, timmax, timmean and timstd of the
    // input. The paths are single-quoted for the shell, and a nonzero exit fails the test.
    const std::string check = std::string(TW_SYSTEM_PYTHON) + " " + TW_STATS_CHECK_SCRIPT + " '" + in + "' '" + out +
                              "' '" + tmp.Files().string() + "'";
    EXPECT_EQ(std::system(check.c_str()), 0) << check;
    // The command must leave nothing in the private temporary directory.
    EXPECT_EQ(tmp.TmpEntries(), 0);
}

TEST(TidewellStats, ChosenItemsAndStatisticsAndRefusals) {
    CPrivateTmp tmp;
    const std::string in = tmp.File("run.rvxu"), out = tmp.File("stats.rvxu");
    WriteRun(in, 3);
    // The output lists min before std even though --std comes first on the command line.
    CCommandRun run = RunCommand(TW_CLI, {"stats", in, out, "--item", "2", "--std", "--min"}, tmp.Files());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ItemNames(out), (std::vector<std::string>{"Speed (min)", "Speed (std)"}));
    // Removed so that each refused case below can check that no output appears.
    fs::remove(out);

    struct SCase {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::string missing = tmp.File("missing.rvxu");
    const std::string mesh = std::string(std::getenv("TW_TEST_DATA")) + "/mesh/estuary.mesh";
    // Item 3 is out of range and the output extension is not .rvxu. Item 0 exits with 2, and its
    // message is not compared. A .mesh input has no timesteps to reduce.
    const std::vector<SCase> cases = {
        {{"stats", in, out, "--item", "3"}, 1, "tidewell: " + in + ": no item 3 (the file has 2 items)\n"},
        {{"stats", in, tmp.File("out.mesh")}, 1,
         "tidewell: " + tmp.File("out.mesh") + ": stats writes its input's format (.rvxu)\n"},
        {{"stats", in, out, "--item", "0"}, 2, ""},
        {{"stats", mesh, tmp.File("out.mesh")}, 1,
         "tidewell: " + mesh + ": a .mesh file holds one bathymetry, no timesteps to take statistics of\n"},
    };
    for (const SCase& c : cases) {
        run = RunCommand(TW_CLI, c.args, tmp.Files());
        EXPECT_EQ(run.status, c.status) << run.err;
        if (!c.err.empty()) {
            EXPECT_EQ(run.err, c.err);
        }
        EXPECT_FALSE(fs::exists(out));
    }
    // A missing input must give a line that starts with its path; the rest of the line is the
    // system's reason and is not compared.
    run = RunCommand(TW_CLI, {"stats", missing, out}, tmp.Files());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("tidewell: " + missing + ": ", 0), 0u) << run.err;
    EXPECT_EQ(tmp.SaveLeftovers(), 0);
    EXPECT_EQ(tmp.TmpEntries(), 0);
}

// A layered mesh's heights are copied, not reduced.
TEST(TidewellStats, LayeredMeshKeepsItsHeights) {
    CPrivateTmp tmp;
    const std::string in = tmp.File("layered.rvxu"), out = tmp.File("stats.rvxu");
    WriteRun(in, 3, true);
    CCommandRun run = RunCommand(TW_CLI, {"stats", in, out, "--mean"}, tmp.Files());
    ASSERT_EQ(run.status, 0) << run.err;
    // The heights item Z coordinate is copied through ahead of the means, keeping its place as
    // item 1.
    EXPECT_EQ(ItemNames(out), (std::vector<std::string>{"Z coordinate", "Water level (mean)", "Speed (mean)"}));
    fs::remove(out);
    // Choosing the heights item alone is refused rather than written unchanged.
    run = RunCommand(TW_CLI, {"stats", in, out, "--item", "1"}, tmp.Files());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tidewell: " + in + ": item 1 holds the layer heights of the mesh\n");
}

// Ctrl-C, wherever it lands: a complete OUT and status 0, or none, one line
// and status 1; never anything left over.
TEST(TidewellStats, CtrlCLeavesNothing) {
    CPrivateTmp tmp;
    const std::string in = tmp.File("run.rvxu"), out = tmp.File("stats.rvxu");
    // 400 timesteps make the run long enough that the interrupt sent after each delay can land
    // before it ends.
    WriteRun(in, 400);
    for (int delay : {0, 20, 100}) {
        const CCommandRun run = RunCommand(TW_CLI, {"stats", in, out}, tmp.Files(), delay);
        // Both outcomes are accepted, since where the interrupt lands is not controlled; only
        // partial output or leftovers fail.
        if (run.status == 0) {
            EXPECT_TRUE(fs::exists(out));
            fs::remove(out);
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "tidewell: interrupted; " + out + " is not written\n");
            EXPECT_FALSE(fs::exists(out));
        }
        EXPECT_EQ(tmp.SaveLeftovers(), 0);
        EXPECT_EQ(tmp.TmpEntries(), 0);
    }
}

} // namespace
