/*
 * Holds one item's values for one timestep in a file on disk. The constructor records the
 * timestep, item, time, value count, data type and file name, taking the width of one value from
 * CRVXBuffer::Width. WriteFile stores raw bytes, and ReadBack fills a buffer of the recorded type
 * and count from m_fileName.
 */
#include "bridges/CRVXItemFileCache.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Vorn {

CRVXItemFileCache::CRVXItemFileCache(int timestep, int item, double time, int count, int dataType,
                                     CString fileName)
    : m_timestep(timestep), m_item(item), m_time(time), m_count(count),
      m_width(static_cast<std::uint16_t>(CRVXBuffer::Width(dataType))), m_dataType(dataType),
      m_fileName(std::move(fileName)) {}

bool CRVXItemFileCache::WriteFile(const CString& fileName, const void* data, std::size_t bytes, CString& error) {
    // Mode 0600 keeps the file to its owner. O_TRUNC drops any older content.
    const int fd = ::open(fileName.GetString(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = CString::Formatted("cannot write %s: %s", fileName.GetString(), std::strerror(errno));
        return false;
    }
    const char* p = static_cast<const char*>(data);
    bool ok = true;
    while (bytes > 0) {
        const ssize_t n = ::write(fd, p, bytes);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes is a failure, so the loop cannot spin without progress.
        if (n <= 0) {
            error = CString::Formatted("cannot write %s: %s", fileName.GetString(),
                                       n < 0 ? std::strerror(errno) : "nothing written");
            ok = false;
            break;
        }
        p += n;
        bytes -= static_cast<std::size_t>(n);
    }
    // A close error is reported only when the writes succeeded, so the first error is the one
    // kept.
    if (::close(fd) != 0 && ok) {
        error = CString::Formatted("cannot write %s: %s", fileName.GetString(), std::strerror(errno));
        ok = false;
    }
    // Removes a partly written file, so no file of the wrong size is left behind.
    if (!ok) ::unlink(fileName.GetString());
    return ok;
}

CRVXBuffer CRVXItemFileCache::ReadBack() const {
    CRVXBuffer values = CRVXBuffer::Unfilled(m_dataType, m_count);
    if (!values) return values;
    const int fd = ::open(m_fileName.GetString(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return CRVXBuffer();
    char* p = reinterpret_cast<char*>(values.Data());
    std::size_t left = values.Bytes();
    while (left > 0) {
        const ssize_t n = ::read(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    ::close(fd);
    // A file shorter than the buffer gives an empty buffer. Bytes beyond it are never read.
    return left == 0 ? std::move(values) : CRVXBuffer();
}

} // namespace Vorn
