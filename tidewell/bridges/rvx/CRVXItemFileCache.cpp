/*
 * Keeps one array of item values for the reader until a save, either in memory or as a file of raw
 * bytes, and reads it back in one piece. The first constructor describes values already on file,
 * and the second moves a buffer in and keeps it in memory. ReadBack returns a fresh copy in both
 * cases.
 */
#include "bridges/rvx/CRVXItemFileCache.h"

#include "runtime/CFileDescriptor.h"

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

CRVXItemFileCache::CRVXItemFileCache(int timestep, int item, double time, CRVXBuffer values, CString fileName)
    : CRVXItemFileCache(timestep, item, time, values.Count(), values.DataType(), std::move(fileName)) {
    // The delegation has already read the count and data type from values, so the buffer is moved
    // in only afterwards.
    m_held = std::move(values);
}

bool CRVXItemFileCache::WriteFile(const CString& fileName, const void* data, std::size_t bytes, CString& error) {
    // Mode 0600 limits the file to its owner, and O_CLOEXEC keeps the descriptor out of child
    // processes.
    CFileDescriptor fd(::open(fileName.GetString(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!fd.IsOpen()) {
        error = CString::Formatted("%s: cannot write: %s", fileName.GetString(), std::strerror(errno));
        return false;
    }
    // The result of Close is checked as well, because a failed close can mean the written bytes
    // never reached the file.
    const bool ok = fd.WriteAll(data, bytes) && fd.Close() == 0;
    if (!ok) error = CString::Formatted("%s: cannot write: %s", fileName.GetString(), std::strerror(errno));
    // The incomplete file is removed so that a later ReadBack cannot pick up partial values.
    if (!ok) ::unlink(fileName.GetString());
    return ok;
}

CRVXBuffer CRVXItemFileCache::ReadBack() const {
    // The buffer is sized from the recorded type and count, not from the size of the file.
    CRVXBuffer values = CRVXBuffer::Unfilled(m_dataType, m_count);
    if (!values) return values;
    if (m_held) {
        std::memcpy(values.Data(), m_held.Data(), values.Bytes());
        return values;
    }
    const CFileDescriptor fd(::open(m_fileName.GetString(), O_RDONLY | O_CLOEXEC));
    if (!fd.IsOpen()) return CRVXBuffer();
    char* p = reinterpret_cast<char*>(values.Data());
    std::size_t left = values.Bytes();
    // The loop reads until every byte is in, retrying on EINTR. End of file or any other error
    // stops it, and a short result becomes an empty buffer.
    while (left > 0) {
        const ssize_t n = ::read(fd.Get(), p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return left == 0 ? std::move(values) : CRVXBuffer();
}

} // namespace Vorn
