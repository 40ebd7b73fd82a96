/*
 * Makes, empties and removes the private temporary directory. Each member does nothing once the
 * constructor has left the path empty.
 */
#include "bridges/CRVXTempDirectory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace Vorn {

CRVXTempDirectory::CRVXTempDirectory() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = base && *base ? base : "/tmp";
    // TMPDIR "/var/tmp/" gives "/var/tmp/tw_XXXXXX". mkdtemp replaces the Xs in place, so
    // `pattern` then holds the directory's name.
    pattern += pattern.back() == '/' ? "tw_XXXXXX" : "/tw_XXXXXX";
    if (::mkdtemp(pattern.data()))
        m_path = CString(std::move(pattern));
    else
        m_error = CString::Formatted("cannot make a temporary directory in %s: %s",
                                     base && *base ? base : "/tmp", std::strerror(errno));
}

CRVXTempDirectory::~CRVXTempDirectory() {
    if (m_path.IsEmpty()) return;
    std::error_code ec;
    // The error_code form keeps failures from throwing out of the destructor.
    std::filesystem::remove_all(m_path.str(), ec);
}

void CRVXTempDirectory::RemoveFiles(const CString& suffix) {
    if (m_path.IsEmpty()) return;
    // Collected first: removing entries while the directory is read may skip others.
    std::vector<std::filesystem::path> doomed;
    std::error_code ec;
    // Listing stops at the first error, and only what was collected by then is removed.
    for (std::filesystem::directory_iterator it(m_path.str(), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) &&
            (suffix.IsEmpty() || it->path().filename().string().ends_with(suffix.str())))
            doomed.push_back(it->path());
    }
    // A file that cannot be removed is skipped without a report.
    for (const std::filesystem::path& path : doomed) std::filesystem::remove(path, ec);
}

} // namespace Vorn
