// Scratch directories of the tests: private directories under the system's
// temporary directory, removed with everything in them when they go.
#pragma once

#include <filesystem>
#include <string>

namespace Vorn::test {

namespace fs = std::filesystem;

// A directory <prefix>XXXXXX of its own, removed with its contents (read-only
// parts included).
class CScratchDir {
public:
    explicit CScratchDir(const std::string& prefix);
    ~CScratchDir();
    CScratchDir(const CScratchDir&) = delete;
    CScratchDir& operator=(const CScratchDir&) = delete;

    const fs::path& Path() const { return m_path; }
    fs::path operator/(const std::string& name) const { return m_path / name; }

private:
    fs::path m_path;
};

// A scratch directory with "files" for the files under test and "tmp", which
// is TMPDIR while it lives, so every temporary file of the code under test
// lands in it and can be counted.
class CPrivateTmp {
public:
    explicit CPrivateTmp(const std::string& prefix = "rvxu_test_");
    ~CPrivateTmp();
    CPrivateTmp(const CPrivateTmp&) = delete;
    CPrivateTmp& operator=(const CPrivateTmp&) = delete;

    // Where the files under test are written.
    std::string File(const std::string& name) const { return (Files() / name).string(); }
    fs::path Files() const { return m_root / "files"; }
    fs::path Tmp() const { return m_root / "tmp"; }
    // Everything in TMPDIR, recursively.
    int TmpEntries() const;
    // Temporaries of a save left beside the files.
    int SaveLeftovers() const;

private:
    CScratchDir m_root;
    std::string m_oldTmp;
    bool m_hadOldTmp = false;
};

} // namespace Vorn::test
