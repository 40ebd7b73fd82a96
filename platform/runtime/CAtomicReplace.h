// CAtomicReplace: puts a file in place whole or not at all. The new contents
// go to a temporary beside the target (see CTempFile); Commit writes it to
// disk, gives it the permissions of the file it replaces (a new file keeps
// 0666 less the umask), renames it over the target and syncs the directory.
// Until Commit the target is untouched; an abandoned replace removes its
// temporary, and one killed half-way leaves a temporary that a later run
// reclaims.
#pragma once
#ifndef TIDEWELL_INTERNAL
#error "runtime/CAtomicReplace.h is internal to Tidewell; include its public headers only"
#endif

#include "runtime/CTempFile.h"
#include "tidewell_export.h"

#include <sys/types.h>

class TIDEWELL_EXPORT CAtomicReplace {
public:
    CAtomicReplace() = default;
    CAtomicReplace(const CAtomicReplace&) = delete;
    CAtomicReplace& operator=(const CAtomicReplace&) = delete;
    CAtomicReplace(CAtomicReplace&&) noexcept = default;
    CAtomicReplace& operator=(CAtomicReplace&&) noexcept = default;

    // Makes the temporary for `target`; a replace begun before is abandoned.
    bool Begin(const CString& target, CString& error);
    // Appends to the temporary.
    bool Write(const void* data, std::size_t size, CString& error);
    // Appends all of the file `source`.
    bool CopyFrom(const CString& source, CString& error);
    // Makes `target` the file the temporary replaces, moving the temporary
    // beside it when it lies in another directory. False with `error` set
    // when it cannot be moved; the replace then stays as it was.
    bool MoveTo(const CString& target, CString& error);
    // Puts the temporary in place of the target; `addMode` bits are added to
    // its permissions. Whoever wrote the temporary by its path must have
    // closed it first. When that fails before the rename the temporary stays
    // for another try until the replace is abandoned or destroyed.
    bool Commit(CString& error, mode_t addMode = 0);
    // Removes the temporary; the target stays as it was.
    void Abandon() { m_temp.Remove(); }

    bool IsActive() const { return m_temp.IsSet(); }
    const CString& Target() const { return m_target; }
    // The temporary, for writers that open files by name.
    const CString& TempPath() const { return m_temp.Path(); }

private:
    CString m_target;
    CTempFile m_temp;
};
