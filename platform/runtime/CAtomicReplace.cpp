/*
 * Carries out a replace in steps taken in order: Begin makes the temporary beside the target
 * through CTempFile, Write and CopyFrom append to it, MoveTo may retarget it, and Commit reopens
 * it, sets its mode, syncs it, renames it over m_target and syncs the directory. A set m_temp
 * means a replace is under way; Commit clears it with Keep once the rename has happened.
 */
#include "runtime/CAtomicReplace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace {

// The directory a path's temporary goes in: "out.txt" has no parent and gives ".", while
// "data/out.txt" gives "data".
CString DirectoryOf(const CString& path) {
    const std::filesystem::path parent = std::filesystem::path(path.str()).parent_path();
    return parent.empty() ? CString(".") : CString(parent.string());
}

} // namespace

bool CAtomicReplace::Begin(const CString& target, CString& error) {
    // Removing first abandons any earlier temporary, so a second Begin never leaves two behind.
    m_temp.Remove();
    m_target = target;
    // Made as any new file of the user's: 0666 less the umask.
    if (m_temp.Make(DirectoryOf(target), error, 0666)) return true;
    // Make leaves errno as it was when it failed, so strerror here names the real cause.
    error = CString::Formatted("%s: cannot make a temporary file beside it: %s", target.GetString(),
                               std::strerror(errno));
    return false;
}

bool CAtomicReplace::Write(const void* data, std::size_t size, CString& error) {
    if (m_temp.Write(data, size, error)) return true;
    error = m_target + ": " + error;
    return false;
}

bool CAtomicReplace::CopyFrom(const CString& source, CString& error) {
    CFileDescriptor in(::open(source.GetString(), O_RDONLY | O_CLOEXEC));
    if (!in.IsOpen()) {
        error = CString::Formatted("%s: cannot open: %s", source.GetString(), std::strerror(errno));
        return false;
    }
    // Reads in 1 MiB chunks. An interrupted read is retried, a read of 0 is end of file and ends
    // the copy, and Write puts the target name in front of its errors.
    constexpr std::size_t kChunk = std::size_t(1) << 20;
    std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kChunk);
    for (;;) {
        const ssize_t n = ::read(in.Get(), buffer.get(), kChunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = CString::Formatted("%s: cannot read: %s", source.GetString(), std::strerror(errno));
            return false;
        }
        if (n == 0) return true;
        if (!Write(buffer.get(), static_cast<std::size_t>(n), error)) return false;
    }
}

bool CAtomicReplace::MoveTo(const CString& target, CString& error) {
    if (!m_temp.IsSet()) {
        error = target + ": nothing to put in place";
        return false;
    }
    // Moves only when the directory changes; within one directory the same temporary just gets a
    // new target.
    if (DirectoryOf(target) != DirectoryOf(m_target) && !m_temp.MoveInto(DirectoryOf(target), error)) return false;
    m_target = target;
    return true;
}

bool CAtomicReplace::Commit(CString& error, mode_t addMode) {
    if (!m_temp.IsSet()) {
        error = m_target + ": nothing to put in place";
        return false;
    }
    const auto failed = [&](const char* what) {
        error = CString::Formatted("%s: cannot %s: %s", m_target.GetString(), what, std::strerror(errno));
        return false;
    };
    struct stat st {};
    // Opened again by name: a writer that works by path may have replaced
    // the file it was given.
    CFileDescriptor fd(::open(m_temp.Path().GetString(), O_RDWR | O_CLOEXEC));
    if (!fd.IsOpen() || ::fstat(fd.Get(), &st) != 0) return failed("write the new contents");
    // The default is the temporary's own mode (0666 less the umask); an existing target's mode
    // replaces it.
    mode_t mode = st.st_mode & 07777;
    struct stat existing {};
    if (::stat(m_target.GetString(), &existing) == 0) mode = existing.st_mode & 07777;
    if (::fchmod(fd.Get(), mode | addMode) != 0) return failed("set the permissions");
    // Close's result is checked because a write that failed late may show only there.
    if (::fsync(fd.Get()) != 0 || fd.Close() != 0) return failed("write the new contents");
    if (::rename(m_temp.Path().GetString(), m_target.GetString()) != 0) return failed("be replaced");
    // After the rename the temporary's name is the target's, so Keep forgets it; a later Remove
    // would otherwise unlink the new file. A failed directory sync below still returns false,
    // though the target is already replaced.
    m_temp.Keep();
    CFileDescriptor dir(::open(DirectoryOf(m_target).GetString(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.IsOpen() || ::fsync(dir.Get()) != 0) {
        error = CString::Formatted("%s: cannot sync its directory: %s", m_target.GetString(), std::strerror(errno));
        return false;
    }
    return true;
}
