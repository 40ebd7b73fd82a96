// CTempFile: a temporary file that says who owns it. Its name is
// "tw_<pid>_XXXXXX" and, while the object holds it, it carries a shared lock
// (an open file description lock). A process killed half-way through a save
// cannot remove its temporaries, so whoever makes a temporary in a directory
// first removes those there whose owner is gone: the pid in the name is not
// running and nobody holds the lock (the lock guards against a pid that only
// looks dead, e.g. one from another pid namespace). Temporary directories
// (CTempDirectory) are named and reclaimed the same way.
#pragma once

#include "runtime/CFileDescriptor.h"
#include "runtime/CString.h"
#include "tidewell_export.h"

#include <cstddef>
#include <sys/types.h>

class TIDEWELL_EXPORT CTempFile {
public:
    CTempFile() = default;
    ~CTempFile() { Remove(); }
    CTempFile(const CTempFile&) = delete;
    CTempFile& operator=(const CTempFile&) = delete;
    CTempFile(CTempFile&& other) noexcept;
    CTempFile& operator=(CTempFile&& other) noexcept;

    // Makes an empty file in `directory`, open for reading and writing, with
    // `mode` less the umask (0600: private; 0666: as a new file of the user's).
    // False with `error` set ("DIR: cannot make a temporary file: why") when
    // that fails; a file held before is removed either way.
    bool Make(const CString& directory, CString& error, mode_t mode = 0600);
    // The directory named by TMPDIR, else /tmp.
    static CString TempDirectory();
    // True when TMPDIR names the temporary directory (for messages).
    static bool TempDirectoryFromEnvironment();

    // Writes all of `size` bytes at the end of the file.
    bool Write(const void* data, std::size_t size, CString& error);
    // Writes it to disk.
    bool Sync(CString& error);
    // Moves the file into `directory` under a new name of the same kind,
    // keeping it open: renamed on the same file system, else copied (and
    // the old one removed). False with `error` set when that fails; the file
    // then stays where it was.
    bool MoveInto(const CString& directory, CString& error);

    const CString& Path() const { return m_path; }
    int Descriptor() const { return m_fd.Get(); }
    bool IsSet() const { return !m_path.IsEmpty(); }
    // The file is no longer this object's (it was renamed into place): it is
    // closed, its lock goes, and it is not removed.
    void Keep();
    // Closes and deletes the file now.
    void Remove();

    // Removes the temporaries (files and directories) in `directory` whose
    // owner is gone; quietly skips whatever it cannot judge or remove.
    static void ReclaimAbandoned(const CString& directory);
    // Takes the owner's lock on an open file or directory; false when the
    // file system has no such locks (the temporary is then judged by its pid
    // alone).
    static bool HoldOwnerLock(int fd);
    // "DIR/tw_<pid>_" with the six random characters that make it unique.
    static CString OwnedName(const CString& directory);

private:
    CString m_path;
    CFileDescriptor m_fd;
};
