// CRVXTempDirectory: a private directory "tw_XXXXXX" (mkdtemp) in TMPDIR or
// /tmp, removed with everything in it when the owner lets go of it.
#pragma once

#include "runtime/CString.h"

namespace Vorn {

class CRVXTempDirectory {
public:
    // Makes the directory; Path() stays empty when that fails (Error() says why).
    CRVXTempDirectory();
    ~CRVXTempDirectory();
    CRVXTempDirectory(const CRVXTempDirectory&) = delete;
    CRVXTempDirectory& operator=(const CRVXTempDirectory&) = delete;

    const CString& Path() const { return m_path; }
    const CString& Error() const { return m_error; }
    // Deletes the plain files in the directory whose names end in `suffix`
    // (all of them for an empty suffix); the directory stays.
    void RemoveFiles(const CString& suffix = CString());

private:
    CString m_path;
    CString m_error;
};

} // namespace Vorn
