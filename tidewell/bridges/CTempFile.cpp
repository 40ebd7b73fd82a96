/*
 * Owns one temporary file through its path and open descriptor. Make creates it with mkostemp
 * (close-on-exec), Write appends, and Finish optionally syncs and closes while keeping the file.
 * After that, Keep drops ownership, or Remove closes and unlinks it. Remove also runs in the
 * destructor, in Make and in move assignment. A moved-from object holds an empty path and
 * descriptor -1, so it deletes nothing.
 */
#include "bridges/CTempFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace Vorn {

CTempFile::CTempFile(CTempFile&& other) noexcept
    : m_path(std::exchange(other.m_path, CString())), m_fd(std::exchange(other.m_fd, -1)) {}

CTempFile& CTempFile::operator=(CTempFile&& other) noexcept {
    if (this != &other) {
        Remove();
        m_path = std::exchange(other.m_path, CString());
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

CString CTempFile::TempDirectory() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? CString(dir) : CString("/tmp");
}

bool CTempFile::Make(const CString& directory, CString& error) {
    Remove();
    std::string name(directory.IsEmpty() ? std::string_view(".") : std::string_view(directory.str()));
    // A trailing slash is not doubled: "/tmp/" gives "/tmp/tw_XXXXXX" and an empty directory gives
    // "./tw_XXXXXX". mkostemp rewrites the Xs in place, so name ends up as the real path.
    name += name.back() == '/' ? "tw_XXXXXX" : "/tw_XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        error = CString::Formatted("cannot make a temporary file in %s: %s", directory.GetString(),
                                   std::strerror(errno));
        return false;
    }
    m_path = CString(std::move(name));
    m_fd = fd;
    return true;
}

bool CTempFile::Write(const char* data, std::size_t size, CString& error) {
    if (m_fd < 0) {
        error = "no temporary file open for writing";
        return false;
    }
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size);
        // Interrupted writes are retried. A write of zero bytes counts as an error rather than a
        // loop that never ends.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = CString::Formatted("cannot write %s: %s", m_path.GetString(),
                                       n < 0 ? std::strerror(errno) : "nothing written");
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool CTempFile::Finish(bool sync, CString& error) {
    if (m_fd < 0) {
        error = "no temporary file open for writing";
        return false;
    }
    bool ok = true;
    if (sync && ::fsync(m_fd) != 0) {
        error = CString::Formatted("cannot write %s: %s", m_path.GetString(), std::strerror(errno));
        ok = false;
    }
    // The descriptor is closed even after a failed sync, and the first error is the one reported.
    if (::close(m_fd) != 0 && ok) {
        error = CString::Formatted("cannot write %s: %s", m_path.GetString(), std::strerror(errno));
        ok = false;
    }
    m_fd = -1;
    return ok;
}

void CTempFile::Keep() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_path.Empty();
}

void CTempFile::Remove() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (!m_path.IsEmpty()) ::unlink(m_path.GetString());
    m_path.Empty();
}

} // namespace Vorn
