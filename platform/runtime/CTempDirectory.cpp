/*
 * Creates, locks and later removes the private directory. It uses CTempFile's naming, owner lock
 * and reclaiming, so directories and files share one cleanup scheme.
 */
#include "runtime/CTempDirectory.h"

#include "runtime/CTempFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <vector>

CTempDirectory::CTempDirectory() {
    const CString base = CTempFile::TempDirectory();
    CTempFile::ReclaimAbandoned(base);
    // The random part is mkdtemp's: the name ends in its six characters.
    std::string pattern = CTempFile::OwnedName(base).str();
    // For example, /tmp/tw_4242_aB3xYz becomes the template /tmp/tw_4242_XXXXXX.
    pattern.replace(pattern.size() - 6, 6, "XXXXXX");
    if (!::mkdtemp(pattern.data())) {
        m_error = CString::Formatted(CTempFile::TempDirectoryFromEnvironment()
                                         ? "%s: cannot make a temporary directory in TMPDIR: %s"
                                         : "%s: cannot make a temporary directory: %s",
                                     base.GetString(), std::strerror(errno));
        return;
    }
    m_path = CString(std::move(pattern));
    // The open descriptor carries the lock that makes ReclaimAbandoned in other processes skip
    // this directory. When the open fails, the directory exists without a lock.
    m_lock = CFileDescriptor(::open(m_path.GetString(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (m_lock.IsOpen()) CTempFile::HoldOwnerLock(m_lock.Get());
}

CTempDirectory::~CTempDirectory() {
    if (m_path.IsEmpty()) return;
    std::error_code ec;
    // Errors are ignored, and m_lock closes after this body, once the directory is gone.
    std::filesystem::remove_all(m_path.str(), ec);
}

void CTempDirectory::RemoveFiles(const CString& suffix) {
    if (m_path.IsEmpty()) return;
    // Collected first: removing entries while the directory is read may skip others.
    std::vector<std::filesystem::path> doomed;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(m_path.str(), ec), end; !ec && it != end; it.increment(ec)) {
        // Only regular files count, so subdirectories stay; a listing error ends the loop early.
        if (it->is_regular_file(ec) &&
            (suffix.IsEmpty() || it->path().filename().string().ends_with(suffix.str())))
            doomed.push_back(it->path());
    }
    for (const std::filesystem::path& path : doomed) std::filesystem::remove(path, ec);
}
