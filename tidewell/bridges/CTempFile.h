// CTempFile: a file made under a unique "tw_" name (mkstemp) that is removed
// again when the owner lets go of it, unless it was kept.
#pragma once

#include "runtime/CString.h"

namespace Vorn {

class CTempFile {
public:
    CTempFile() = default;
    ~CTempFile() { Remove(); }
    CTempFile(const CTempFile&) = delete;
    CTempFile& operator=(const CTempFile&) = delete;
    CTempFile(CTempFile&& other) noexcept;
    CTempFile& operator=(CTempFile&& other) noexcept;

    // Makes an empty file "tw_XXXXXX" in `directory` and keeps it open for
    // writing. False with `error` set when that fails.
    bool Make(const CString& directory, CString& error);
    // The directory named by TMPDIR, else /tmp.
    static CString TempDirectory();

    // Writes all of `size` bytes at the end of the file.
    bool Write(const char* data, std::size_t size, CString& error);
    // Flushes to disk and closes the descriptor; the file stays.
    bool Finish(bool sync, CString& error);

    const CString& Path() const { return m_path; }
    bool IsSet() const { return !m_path.IsEmpty(); }
    // The file is no longer removed by this object (it was renamed away).
    void Keep();
    // Closes and deletes the file now.
    void Remove();

private:
    CString m_path;
    int m_fd = -1;
};

} // namespace Vorn
