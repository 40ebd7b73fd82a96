// The tidewell command on rvxu files written here: what it refuses to write
// and what it leaves behind.
#include "support/FileText.h"
#include "support/CommandRun.h"
#include "support/RvxTestSupport.h"
#include "support/RvxuTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Vorn;
using namespace Vorn::test;

namespace {

// The command's exit status and what it printed on stdout and stderr.
struct CRun {
    int status = -1;
    std::string err;
    std::string out;
};

// Runs the command with `args` under `mask`; stderr goes through a file in `dir`.
CRun Tidewell(const std::vector<std::string>& args, const fs::path& dir, mode_t mask = 022) {
    const std::string errPath = (dir / "stderr.txt").string(), outPath = (dir / "stdout.txt").string();
    const pid_t child = ::fork();
    if (child == 0) {
        ::umask(mask);
        const int fd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        std::vector<char*> argv{const_cast<char*>(TW_CLI)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(TW_CLI, argv.data());
        ::_exit(127);
    }
    CRun run;
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.err = ReadText(errPath);
    run.out = ReadText(outPath);
    fs::remove(errPath);
    fs::remove(outPath);
    return run;
}

// A flat rvxu file with one node item "Level" at one timestep.
void WriteNodeFile(const std::string& path, const std::vector<float>& values) {
    CRvxuSession s;
    s.Define(FlatMesh(), {{"Level", qtyIWaterLevel}}, VornVariant(1e-35f));
    s.manager->DefaultTemporalDef()->SetupUndefinedDef(0);
    s.Create(2002);
    CSmartPtr<AData> data = s.bridge->AllocateItemData(1);
    CSmartPtr<AValueIterator> it = data->GetValueIterator(false);
    for (float v : values) {
        ASSERT_TRUE(it->next());
        it->value(static_cast<double>(v));
    }
    ASSERT_TRUE((*s.manager->ItemDefs())[0]->WriteTimestep(0, data).IsSuccess()) << s.bridge->LastError().GetString();
    ASSERT_TRUE(s.bridge->Save(CString(path)).IsSuccess()) << s.bridge->LastError().GetString();
}

// NaN and infinities cannot be written to a .mesh file: the command says
// which node holds what and leaves an existing target as it was.
TEST(TidewellConvert, RefusesValuesAMeshFileCannotHold) {
    CPrivateTmp tmp;
    const std::string out = tmp.File("out.mesh");
    for (const float bad : {std::nanf(""), HUGE_VALF, -HUGE_VALF}) {
        const std::string in = tmp.File("bad.rvxu");
        WriteNodeFile(in, {1, 2, 3, bad, 5, 6});
        std::ofstream(out) << "the earlier file\n";
        const CRun run = Tidewell({"convert", in, out}, tmp.Files());
        const std::string shown = std::isnan(bad) ? "nan" : bad > 0 ? "inf" : "-inf";
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "tidewell: " + in + ": item 'Level' at timestep 0: node 4 has the value " + shown +
                               ", which a .mesh file cannot hold\n");
        EXPECT_EQ(ReadText(out), "the earlier file\n");
    }
    EXPECT_EQ(tmp.SaveLeftovers(), 0);
}

// Both directions: a new output gets 0666 less the umask, an output that
// replaces a file keeps that file's permissions.
TEST(TidewellConvert, OutputsFollowTheUmaskOrKeepTheModeOfTheFileTheyReplace) {
    const std::string mesh = Fixture("mesh/estuary.mesh");
    CPrivateTmp tmp;
    const std::string rvxu = tmp.File("estuary.rvxu"), back = tmp.File("back.mesh");
    struct Case {
        std::string in, out, fresh;
    };
    for (const auto& [in, out, fresh] :
         {Case{mesh, rvxu, tmp.File("fresh.rvxu")}, Case{rvxu, back, tmp.File("fresh.mesh")}}) {
        SCOPED_TRACE(out);
        CRun run = Tidewell({"convert", in, out}, tmp.Files(), 002);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ModeOf(out), 0664u);
        ::chmod(out.c_str(), 0664);
        run = Tidewell({"convert", in, out}, tmp.Files(), 077);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ModeOf(out), 0664u);
        run = Tidewell({"convert", in, fresh}, tmp.Files(), 077);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ModeOf(fresh), 0600u);
    }
    EXPECT_EQ(tmp.SaveLeftovers(), 0);
}

// A TMPDIR where nothing can be made is named as the cause, not the input.
TEST(TidewellConvert, BlamesTmpdirForAWorkingDirectoryItCannotMake) {
    const std::string mesh = Fixture("mesh/estuary.mesh");
    CPrivateTmp tmp;
    const std::string missing = (tmp.Tmp() / "missing").string();
    ::setenv("TMPDIR", missing.c_str(), 1);
    const CRun run = Tidewell({"convert", mesh, tmp.File("out.rvxu")}, tmp.Files());
    ::setenv("TMPDIR", tmp.Tmp().c_str(), 1);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tidewell: " + missing +
                           ": cannot make a temporary directory in TMPDIR: No such file or directory\n");
    EXPECT_FALSE(fs::exists(tmp.File("out.rvxu")));
}

} // namespace

// A grid is probed by cell: each point takes the value of the cell whose box
// holds it, at every timestep of a calendar axis, with the time as an ISO
// date; a point off the grid is empty.
TEST(TidewellProbe, GridCellsOverTime) {
    CPrivateTmp tmp;
    const std::string path = tmp.File("waves.rvx2"), points = tmp.File("points.csv");
    WriteWaveGrid(path);
    std::ofstream(points) << "x,y\n500005,6099990\n500041,6100030\n499991,6099990\n";
    const CRun run = Tidewell({"probe", path, "--item", "1", "--points", points, "--all"}, tmp.Files());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "point,x,y,z,timestep,time,Wave height\n"
                       "1,500005,6099990,,0,2026-03-01T06:00:00,0\n"
                       "2,500041,6100030,,0,2026-03-01T06:00:00,5\n"
                       "3,499991,6099990,,0,2026-03-01T06:00:00,\n"
                       "1,500005,6099990,,1,2026-03-01T07:00:00,100\n"
                       "2,500041,6100030,,1,2026-03-01T07:00:00,\n"
                       "3,499991,6099990,,1,2026-03-01T07:00:00,\n");
}

// Ctrl-C stops a probe after a whole row: one line and status 1 (or, when it
// lands after the end, a complete run).
namespace {

TEST(TidewellProbe, CtrlCStopsAfterAWholeRow) {
    CPrivateTmp tmp;
    const std::string path = tmp.File("waves.rvx2"), points = tmp.File("points.csv");
    {
        CRvxSession s;
        s.Define(FormGrid(2), {{"Wave height", qtyISignificantWaveHeight}}, VornVariant(-99.0f));
        SetupAxis(*s.manager->DefaultTemporalDef(), 1, 0);
        ASSERT_TRUE(s.bridge->Create().IsSuccess()) << s.bridge->LastError().GetString();
        CSmartPtr<AData> data = s.bridge->AllocateItemData(1);
        for (int t = 0; t < 300; ++t) ASSERT_TRUE((*s.manager->ItemDefs())[0]->WriteTimestep(t, data).IsSuccess());
        ASSERT_TRUE(s.bridge->Save(CString(path)).IsSuccess()) << s.bridge->LastError().GetString();
    }
    std::ofstream list(points);
    for (int i = 0; i < 3000; ++i) list << 500000 + i % 100 << "," << 6099980 + i / 30 << "\n";
    list.close();
    const CCommandRun run =
        RunCommand(TW_CLI, {"probe", path, "--item", "1", "--points", points, "--all"}, tmp.Files(), 20);
    if (run.status != 0) {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "tidewell: interrupted; the output ends after a whole row\n");
    }
}

} // namespace
