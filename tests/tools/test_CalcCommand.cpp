// tidewell calc on small rvxu files written here: the new item checked with
// xarray against the same equation computed with numpy, the messages of what
// it refuses, and a stop that leaves nothing behind.
#include "../../tools/CItemCalculator.h"
#include "support/FileText.h"
#include "support/CommandRun.h"
#include "support/RvxuTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Vorn;
using namespace Vorn::test;

namespace {

// Undefined value of both items. It is written into element 2 of U velocity at timestep 1 and
// given to SetElementValues, so that value is stored as undefined.
constexpr float kUndef = -999.0f;

// Two element items, "U velocity" and "v" in m/s, over `steps` timesteps of a
// calendar axis; U velocity is undefined on element 2 at timestep 1.
void WriteVelocities(const std::string& path, int steps) {
    CRvxuSession s;
    s.Define(FlatMesh(), {{"U velocity", qtyIUVelocity}, {"v", qtyIVVelocity}}, VornVariant(kUndef));
    // Define gives every item metres, so the units are replaced afterwards. The --unit case below
    // expects the equation's values to be in m/s.
    for (int i = 0; i < 2; ++i) (*s.manager->ItemDefs())[i]->QTYUnit(qtyUMetrePerSecond);
    // Kind 3 is an equidistant calendar axis of `steps` timesteps.
    SetupAxis(*s.manager->DefaultTemporalDef(), 3, steps);
    // 2001 is handed to the bridge as its DataType option. Create then copies the mesh into the
    // file's static items.
    s.Create(2001);
    for (int t = 0; t < steps; ++t)
        for (int item = 1; item <= 2; ++item) {
            std::vector<float> values;
            // Element e holds 0.5 (e + 1) + t - item. For item 1 at t = 0 that is -0.5, 0, 0.5, 1.
            // For item 2 at t = 0 it is -1.5, -1, -0.5, 0, so v - 100 is negative everywhere and
            // log of it fails.
            for (int e = 0; e < 4; ++e) values.push_back(item == 1 && e == 2 && t == 1 ? kUndef : 0.5f * (e + 1) + t - item);
            CSmartPtr<AData> data = s.bridge->AllocateItemData(item);
            // The reference dynamic_cast throws if the allocated data is not CFEMData.
            ASSERT_TRUE(dynamic_cast<CFEMData&>(*data).SetElementValues(values, kUndef));
            ASSERT_TRUE(s.bridge->WriteItemTimestep(item, t, data).IsSuccess()) << s.bridge->LastError().GetString();
        }
    ASSERT_TRUE(s.bridge->Save(CString(path)).IsSuccess()) << s.bridge->LastError().GetString();
}

struct CRun {
    int status = -1; // exit status, or 128 + the signal that ended it
    std::string err;
};

// Runs the command with stderr sent to dir/stderr.txt and waits for it. The file is read and then
// removed, so the leftover checks see only the files the command wrote.
CRun Tidewell(const std::vector<std::string>& args, const fs::path& dir) {
    const std::string errPath = (dir / "stderr.txt").string();
    const pid_t child = ::fork();
    if (child == 0) {
        // The file is opened in the child, so only the child's descriptor 2 changes.
        const int fd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        std::vector<char*> argv{const_cast<char*>(TW_CLI)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(TW_CLI, argv.data());
        ::_exit(127);
    }
    CRun run;
    int status = 0;
    // If fork or waitpid fails, status stays -1. A signal death maps to 128 + the signal number,
    // so SIGKILL (9) gives 137.
    if (child > 0 && ::waitpid(child, &status, 0) == child)
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.err = ReadText(errPath);
    fs::remove(errPath);
    return run;
}

// The two paths are single-quoted for the shell that std::system starts. `mode` chooses the check
// the script runs.
std::string Python(const std::string& in, const std::string& out, const char* mode) {
    return std::string(TW_SYSTEM_PYTHON) + " " + TW_CALC_CHECK_SCRIPT + " '" + in + "' '" + out + "' " + mode;
}

TEST(TidewellCalc, NewItemMatchesNumpy) {
    CPrivateTmp tmp;
    const std::string in = tmp.File("in.rvxu"), speed = tmp.File("speed.rvxu"), ratio = tmp.File("ratio.rvxu");
    WriteVelocities(in, 3);
    // Item names become variables with the space replaced, so "U velocity" is U_velocity.
    CRun run = Tidewell({"calc", in, speed, "--expr", "speed = sqrt(U_velocity^2 + v^2)"}, tmp.Files());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, ""); // no bar without a terminal
    EXPECT_EQ(0, std::system(Python(in, speed, "speed").c_str()));

    // --var names an item by number; --append keeps the input's items.
    run = Tidewell({"calc", in, ratio, "--expr", "ratio=void(w / u)", "--var", "u=1", "--var", "w=2", "--append"},
                   tmp.Files());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(0, std::system(Python(in, ratio, "append").c_str()));
    // Both counts must be zero: no save temporaries beside the files and nothing left in TMPDIR.
    EXPECT_EQ(tmp.SaveLeftovers(), 0);
    EXPECT_EQ(tmp.TmpEntries(), 0);
}

// Each case adds its arguments to "calc in out". An empty expected message means the run must
// succeed. Its output is then removed so that later cases can check out is absent.
TEST(TidewellCalc, SaysWhatIsWrongInOneLine) {
    CPrivateTmp tmp;
    const std::string in = tmp.File("in.rvxu"), out = tmp.File("out.rvxu");
    WriteVelocities(in, 2);
    const std::string missing = tmp.File("missing.rvxu");
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--expr", "U_velocity + w"}, "--expr 'U_velocity + w': Variable not defined - w"},
        {{"--expr", "s = U_velocity v"}, "--expr 's = U_velocity v': Unexpected 'v' in equation."},
        {{"--expr", "U_velocity * 2 +"}, "--expr 'U_velocity * 2 +': Argument not supplied near + operation."},
        {{"--expr", "x = U_velocity + v", "--var", "t=1"}, ""}, // fine: t names item 1 too
        {{"--expr", "U_velocity + t", "--var", "t=3"}, "--var 't=3': no item 3 (items 1 to 2)"},
        {{"--expr", "t", "--var", "2t=1"}, "--var '2t=1': '2t' is not a name"},
        {{"--expr", "t", "--var", "t"}, "--var 't': NAME=N expected, N an item number from 1"},
        {{"--expr", "v", "--unit", "furlong"}, "--unit 'furlong': no such unit"},
        {{"--expr", "v", "--unit", "s"}, "--unit 's': the equation gives values in 'm/s', which cannot be converted"},
        {{"--expr", "log(v - 100)"}, in + ": timestep 0: Floating point exception in log"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"calc", in, out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CRun run = Tidewell(args, tmp.Files());
        if (c.err.empty()) {
            EXPECT_EQ(run.status, 0) << run.err;
            fs::remove(out);
            continue;
        }
        // A refused run must exit 1 with exactly the prefixed message and one newline, and must
        // leave no output file.
        EXPECT_EQ(run.status, 1) << c.err;
        EXPECT_EQ(run.err, "tidewell: " + c.err + "\n");
        EXPECT_FALSE(fs::exists(out)) << c.err;
    }
    // An output path with another extension is refused before anything is written.
    CRun run = Tidewell({"calc", in, tmp.File("out.mesh"), "--expr", "v"}, tmp.Files());
    EXPECT_EQ(run.err, "tidewell: " + tmp.File("out.mesh") + ": calc writes its input's format (.rvxu)\n");
    run = Tidewell({"calc", missing, out, "--expr", "v"}, tmp.Files());
    EXPECT_EQ(run.status, 1);
    // rfind at 0 checks only the prefix, since the reason after the path comes from the system.
    EXPECT_EQ(run.err.rfind("tidewell: " + missing + ": ", 0), 0u) << run.err;
    EXPECT_EQ(tmp.SaveLeftovers(), 0);
    EXPECT_EQ(tmp.TmpEntries(), 0);
}

// Stopped between timesteps, the calculation leaves no OUT and no temporary.
TEST(TidewellCalc, StopsCleanly) {
    CPrivateTmp tmp;
    const std::string in = tmp.File("in.rvxu"), out = tmp.File("out.rvxu");
    WriteVelocities(in, 5);
    CItemCalculator::COptions options;
    options.expression = "speed = sqrt(U_velocity^2 + v^2)";
    options.append = true;
    // The stop callback answers true on its fourth call. By then three progress reports must have
    // been counted and nothing written.
    int asked = 0, reported = 0;
    CString why;
    EXPECT_FALSE(CItemCalculator::Run(CString(in), CString(out), options, [&](int, int) { ++reported; },
                                      [&] { return ++asked > 3; }, why));
    EXPECT_EQ(why, CString("interrupted; ") + out.c_str() + " is not written");
    EXPECT_EQ(reported, 3);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(tmp.SaveLeftovers(), 0);
    EXPECT_EQ(tmp.TmpEntries(), 0);

    // Ctrl-C, wherever it lands: a complete OUT and status 0, or none, one
    // line and status 1; never anything left over.
    WriteVelocities(in, 400);
    // The interrupt may land before, during or after the work. Either outcome is accepted, but
    // each must be whole and leave no temporaries.
    for (int delay : {0, 20, 100}) {
        const CCommandRun run = RunCommand(
            TW_CLI, {"calc", in, out, "--expr", "sqrt(U_velocity^2 + v^2)", "--append"}, tmp.Files(), delay);
        // Status 0 means the run completed. The output is removed so the next delay starts without
        // it.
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

// SplitName takes a name only when a single '=' follows a valid identifier. Otherwise both halves
// are the whole text: a comparison, an expression on the left, or a name starting with a digit.
TEST(TidewellCalc, SplitsTheNameAndNamesVariables) {
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(CItemCalculator::SplitName(" speed = sqrt(u^2) "), P("speed", "sqrt(u^2)"));
    EXPECT_EQ(CItemCalculator::SplitName("s=u"), P("s", "u"));
    EXPECT_EQ(CItemCalculator::SplitName("a == b"), P("a == b", "a == b")); // a comparison, not a name
    EXPECT_EQ(CItemCalculator::SplitName("u + 1 = v"), P("u + 1 = v", "u + 1 = v"));
    EXPECT_EQ(CItemCalculator::SplitName("2x = u"), P("2x = u", "2x = u"));
    // Going by the expected names, spaces, '-', non-ASCII bytes and a leading digit each become
    // '_', while '.' stays. "ö" is two UTF-8 bytes, hence two underscores.
    EXPECT_EQ(CItemCalculator::VariableName("Water level"), "Water_level");
    EXPECT_EQ(CItemCalculator::VariableName("U10.max-2"), "U10.max_2");
    EXPECT_EQ(CItemCalculator::VariableName("2nd level"), "_nd_level");
    EXPECT_EQ(CItemCalculator::VariableName("Höhe"), "H__he");
}

} // namespace
