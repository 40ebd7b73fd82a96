// The runtime file module: an atomic replace keeps the permissions a user
// expects, and temporaries whose owner was killed are reclaimed by the next
// process that makes one there, while those of living owners stay.
#include "runtime/CAtomicReplace.h"
#include "runtime/CTempDirectory.h"
#include "runtime/CTempFile.h"
#include "support/FileText.h"
#include "support/KillWhenReady.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Vorn::test;

namespace {

bool Replace(const fs::path& target, const std::string& text) {
    CAtomicReplace replace;
    CString error;
    const bool ok = replace.Begin(CString(target.string()), error) && replace.Write(text.data(), text.size(), error) &&
                    replace.Commit(error);
    EXPECT_TRUE(ok) << error.GetString();
    return ok;
}

TEST(AtomicReplace, NewFilesFollowTheUmaskAndReplacedFilesKeepTheirMode) {
    CPrivateTmp scratch("runtime_files_");
    const fs::path target = scratch.Files() / "out.txt";
    const mode_t previous = ::umask(027);
    ASSERT_TRUE(Replace(target, "first"));
    EXPECT_EQ(ModeOf(target), 0640u);
    ::chmod(target.c_str(), 0664);
    ::umask(077);
    ASSERT_TRUE(Replace(target, "second"));
    ::umask(previous);
    EXPECT_EQ(ModeOf(target), 0664u);
    EXPECT_EQ(ReadText(target), "second");
    EXPECT_EQ(NamesIn(scratch.Files()), std::vector<std::string>{"out.txt"});
}

TEST(AtomicReplace, AnAbandonedReplaceLeavesTheTargetAndNoTemporary) {
    CPrivateTmp scratch("runtime_files_");
    const fs::path target = scratch.Files() / "out.txt";
    ASSERT_TRUE(Replace(target, "kept"));
    {
        CAtomicReplace replace;
        CString error;
        ASSERT_TRUE(replace.Begin(CString(target.string()), error));
        ASSERT_TRUE(replace.Write("lost", 4, error));
        EXPECT_EQ(NamesIn(scratch.Files()).size(), 2u);
    }
    EXPECT_EQ(ReadText(target), "kept");
    EXPECT_EQ(NamesIn(scratch.Files()), std::vector<std::string>{"out.txt"});

    CAtomicReplace replace;
    CString error;
    EXPECT_FALSE(replace.Begin(CString((scratch.Files() / "missing" / "x").string()), error));
    EXPECT_EQ(error.str(), (scratch.Files() / "missing" / "x").string() +
                               ": cannot make a temporary file beside it: No such file or directory");
}

// A replace moved to a target in another directory takes its temporary
// along (renamed, or copied when that directory is on another file system,
// as /dev/shm usually is) and leaves nothing behind where it was; one that
// cannot move stays whole where it was.
TEST(AtomicReplace, MovingToAnotherDirectoryTakesTheTemporaryAlong) {
    CPrivateTmp scratch("runtime_files_");
    std::vector<fs::path> elsewhere{scratch.Tmp()};
    const fs::path shm = fs::path("/dev/shm") / ("tw_test_" + std::to_string(::getpid()));
    if (fs::create_directory(shm)) elsewhere.push_back(shm);
    for (const fs::path& dir : elsewhere) {
        SCOPED_TRACE(dir.string());
        CAtomicReplace replace;
        CString error;
        ASSERT_TRUE(replace.Begin(CString((scratch.Files() / "first.txt").string()), error));
        ASSERT_TRUE(replace.Write("moved", 5, error));
        EXPECT_FALSE(replace.MoveTo(CString((dir / "missing" / "x.txt").string()), error));
        EXPECT_EQ(NamesIn(scratch.Files()).size(), 1u);
        ASSERT_TRUE(replace.MoveTo(CString((dir / "out.txt").string()), error)) << error.GetString();
        EXPECT_TRUE(NamesIn(scratch.Files()).empty());
        ASSERT_TRUE(replace.Commit(error)) << error.GetString();
        EXPECT_EQ(ReadText(dir / "out.txt"), "moved");
        EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"out.txt"});
    }
    fs::remove_all(shm);
}

// A child makes a temporary file beside a target and a temporary directory
// in TMPDIR, then is killed; the next temporary made in each place removes
// what the dead child left, but nothing of a living process.
TEST(TempFile, TemporariesOfAKilledProcessAreReclaimedThoseOfLivingOnesStay) {
    CPrivateTmp scratch("runtime_files_");
    const CString files(scratch.Files().string());
    const pid_t child = KillWhenReady([&](const auto& ready) {
        CTempFile file;
        CString error;
        CTempDirectory dir;
        if (!file.Make(files, error) || dir.Path().IsEmpty()) ::_exit(1);
        std::ofstream(dir.Path().str() + "/cache") << "values";
        ready();
    });
    ASSERT_GT(child, 0);
    const std::string owned = "tw_" + std::to_string(child) + "_";
    ASSERT_EQ(NamesIn(scratch.Files()).size(), 1u);
    EXPECT_EQ(NamesIn(scratch.Files())[0].rfind(owned, 0), 0u);
    ASSERT_EQ(NamesIn(scratch.Tmp()).size(), 1u);
    EXPECT_EQ(NamesIn(scratch.Tmp())[0].rfind(owned, 0), 0u);

    // These stay: a running owner's (the test's parent) without a lock; a dead
    // pid's whose file a living process still locks (as one in another pid
    // namespace would); names that are not of this form.
    const std::string living = "tw_" + std::to_string(::getppid()) + "_Living";
    std::ofstream(scratch.Files() / living) << "in use";
    const fs::path locked = scratch.Files() / (owned + "Locked");
    std::ofstream(locked) << "held";
    CFileDescriptor holder(::open(locked.c_str(), O_RDONLY));
    ASSERT_TRUE(CTempFile::HoldOwnerLock(holder.Get()));
    std::ofstream(scratch.Files() / "tw_abcdef") << "an older temporary";
    std::ofstream(scratch.Files() / "data.txt") << "the user's";

    CTempFile next;
    CString error;
    ASSERT_TRUE(next.Make(files, error)) << error.GetString();
    std::vector<std::string> expected{"data.txt", fs::path(next.Path().str()).filename(), living, owned + "Locked",
                                      "tw_abcdef"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(NamesIn(scratch.Files()), expected);
    {
        CTempDirectory dir;
        ASSERT_FALSE(dir.Path().IsEmpty());
        EXPECT_EQ(NamesIn(scratch.Tmp()), std::vector<std::string>{fs::path(dir.Path().str()).filename()});
    }
    EXPECT_TRUE(NamesIn(scratch.Tmp()).empty());
}

TEST(TempDirectory, AFailureNamesTheDirectoryTmpdirGives) {
    CPrivateTmp scratch("runtime_files_");
    ::setenv("TMPDIR", (scratch.Tmp() / "missing").c_str(), 1);
    CTempDirectory dir;
    EXPECT_TRUE(dir.Path().IsEmpty());
    EXPECT_EQ(dir.Error().str(), (scratch.Tmp() / "missing").string() +
                                     ": cannot make a temporary directory in TMPDIR: No such file or directory");
}

} // namespace
