// CTempDirectory: a private directory "tw_<pid>_XXXXXX" in TMPDIR (else
// /tmp), removed with everything in it when the owner lets go of it. While it
// lives it carries its owner's lock, so that one left by a killed process is
// removed by a later run (see CTempFile).
#pragma once
#ifndef TIDEWELL_INTERNAL
#error "runtime/CTempDirectory.h is internal to Tidewell; include its public headers only"
#endif

#include "runtime/CFileDescriptor.h"
#include "runtime/CString.h"

class CTempDirectory {
public:
    // Makes the directory; Path() stays empty when that fails (Error() says
    // why, naming the directory it was to be made in).
    CTempDirectory();
    ~CTempDirectory();
    CTempDirectory(const CTempDirectory&) = delete;
    CTempDirectory& operator=(const CTempDirectory&) = delete;

    const CString& Path() const { return m_path; }
    const CString& Error() const { return m_error; }
    // Deletes the plain files in the directory whose names end in `suffix`
    // (all of them for an empty suffix); the directory stays.
    void RemoveFiles(const CString& suffix = CString());

private:
    CString m_path;
    CString m_error;
    CFileDescriptor m_lock;
};
