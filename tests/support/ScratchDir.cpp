/*
 * Makes a uniquely named directory under the system temporary directory with mkdtemp and removes
 * it recursively on destruction. CPrivateTmp makes "files" and "tmp" inside one, points TMPDIR at
 * "tmp" while it lives, then restores or unsets the earlier value.
 */
#include "support/ScratchDir.h"

#include "support/FileText.h"

#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace Vorn::test {

CScratchDir::CScratchDir(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
    // mkdtemp replaces the six X's in place, so the edited pattern itself becomes the path.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error(pattern + ": cannot make a scratch directory");
    m_path = pattern;
}

CScratchDir::~CScratchDir() {
    // A test may have made parts read-only; removal needs them writable.
    std::error_code ec;
    // Every error goes into ec and is ignored, so the destructor never throws, even for a
    // directory that is already gone.
    for (auto& entry : fs::recursive_directory_iterator(m_path, ec))
        fs::permissions(entry, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
}

CPrivateTmp::CPrivateTmp(const std::string& prefix) : m_root(prefix) {
    fs::create_directory(Files());
    fs::create_directory(Tmp());
    // The old value is copied into a string before setenv can replace it.
    const char* old = std::getenv("TMPDIR");
    m_hadOldTmp = old != nullptr;
    if (old) m_oldTmp = old;
    ::setenv("TMPDIR", Tmp().c_str(), 1);
}

CPrivateTmp::~CPrivateTmp() {
    if (m_hadOldTmp)
        ::setenv("TMPDIR", m_oldTmp.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

int CPrivateTmp::TmpEntries() const {
    int n = 0;
    // Files and directories both count. Without an error_code the iterator throws if "tmp" cannot
    // be read.
    for (auto it = fs::recursive_directory_iterator(Tmp()); it != fs::recursive_directory_iterator(); ++it) ++n;
    return n;
}

int CPrivateTmp::SaveLeftovers() const { return TemporariesIn(Files()); }

} // namespace Vorn::test
