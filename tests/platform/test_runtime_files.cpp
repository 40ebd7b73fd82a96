// The runtime file module: an atomic replace keeps the permissions a user
// expects, and temporaries whose owner was killed are reclaimed by the next
// process that makes one there, while those of living owners stay.
#include "runtime/CAtomicReplace.h"
#include "runtime/CTempDirectory.h"
#include "runtime/CTempFile.h"
#include "support/KillWhenReady.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A scratch directory with "files" and "tmp" (TMPDIR while it lives).
class CScratch {
public:
    CScratch() {
        std::string pattern = (fs::temp_directory_path() / "runtime_files_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        m_root = pattern;
        fs::create_directory(Files());
        fs::create_directory(Tmp());
        const char* old = std::getenv("TMPDIR");
        if (old) m_old = old;
        m_hadOld = old != nullptr;
        ::setenv("TMPDIR", Tmp().c_str(), 1);
    }
    ~CScratch() {
        if (m_hadOld)
            ::setenv("TMPDIR", m_old.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    fs::path Files() const { return m_root / "files"; }
    fs::path Tmp() const { return m_root / "tmp"; }

private:
    fs::path m_root;
    std::string m_old;
    bool m_hadOld = false;
};

std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool Replace(const fs::path& target, const std::string& text) {
    CAtomicReplace replace;
    CString error;
    const bool ok = replace.Begin(CString(target.string()), error) && replace.Write(text.data(), text.size(), error) &&
                    replace.Commit(error);
    EXPECT_TRUE(ok) << error.GetString();
    return ok;
}

TEST(AtomicReplace, NewFilesFollowTheUmaskAndReplacedFilesKeepTheirMode) {
    CScratch scratch;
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
    EXPECT_EQ(Names(scratch.Files()), std::vector<std::string>{"out.txt"});
}

TEST(AtomicReplace, AnAbandonedReplaceLeavesTheTargetAndNoTemporary) {
    CScratch scratch;
    const fs::path target = scratch.Files() / "out.txt";
    ASSERT_TRUE(Replace(target, "kept"));
    {
        CAtomicReplace replace;
        CString error;
        ASSERT_TRUE(replace.Begin(CString(target.string()), error));
        ASSERT_TRUE(replace.Write("lost", 4, error));
        EXPECT_EQ(Names(scratch.Files()).size(), 2u);
    }
    EXPECT_EQ(ReadText(target), "kept");
    EXPECT_EQ(Names(scratch.Files()), std::vector<std::string>{"out.txt"});

    CAtomicReplace replace;
    CString error;
    EXPECT_FALSE(replace.Begin(CString((scratch.Files() / "missing" / "x").string()), error));
    EXPECT_EQ(error.str(), (scratch.Files() / "missing" / "x").string() +
                               ": cannot make a temporary file beside it: No such file or directory");
}

// A child makes a temporary file beside a target and a temporary directory
// in TMPDIR, then is killed; the next temporary made in each place removes
// what the dead child left, but nothing of a living process.
TEST(TempFile, TemporariesOfAKilledProcessAreReclaimedThoseOfLivingOnesStay) {
    CScratch scratch;
    const CString files(scratch.Files().string());
    const pid_t child = tw::test::KillWhenReady([&](const auto& ready) {
        CTempFile file;
        CString error;
        CTempDirectory dir;
        if (!file.Make(files, error) || dir.Path().IsEmpty()) ::_exit(1);
        std::ofstream(dir.Path().str() + "/cache") << "values";
        ready();
    });
    ASSERT_GT(child, 0);
    const std::string owned = "tw_" + std::to_string(child) + "_";
    ASSERT_EQ(Names(scratch.Files()).size(), 1u);
    EXPECT_EQ(Names(scratch.Files())[0].rfind(owned, 0), 0u);
    ASSERT_EQ(Names(scratch.Tmp()).size(), 1u);
    EXPECT_EQ(Names(scratch.Tmp())[0].rfind(owned, 0), 0u);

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
    EXPECT_EQ(Names(scratch.Files()), expected);
    {
        CTempDirectory dir;
        ASSERT_FALSE(dir.Path().IsEmpty());
        EXPECT_EQ(Names(scratch.Tmp()), std::vector<std::string>{fs::path(dir.Path().str()).filename()});
    }
    EXPECT_TRUE(Names(scratch.Tmp()).empty());
}

TEST(TempDirectory, AFailureNamesTheDirectoryTmpdirGives) {
    CScratch scratch;
    ::setenv("TMPDIR", (scratch.Tmp() / "missing").c_str(), 1);
    CTempDirectory dir;
    EXPECT_TRUE(dir.Path().IsEmpty());
    EXPECT_EQ(dir.Error().str(), (scratch.Tmp() / "missing").string() +
                                     ": cannot make a temporary directory in TMPDIR: No such file or directory");
}

} // namespace
