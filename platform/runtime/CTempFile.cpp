/*
 * Names, creates, locks, moves and removes temporary files, and deletes those whose owners have
 * died. Each name is "tw_<pid>_" plus six random letters, and each live entry carries a shared OFD
 * lock on a descriptor. ReclaimAbandoned runs before each Make and in CTempDirectory; it removes
 * entries whose pid no longer runs and whose lock nobody holds. A CTempFile is set while m_path is
 * non-empty. Keep and Remove both clear it and differ only in whether the file is unlinked.
 */
#include "runtime/CTempFile.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view kPrefix = "tw_";

// The owner's pid when `name` is "tw_<pid>_XXXXXX", else 0.
pid_t OwnerOf(std::string_view name) {
    if (!name.starts_with(kPrefix)) return 0;
    name.remove_prefix(kPrefix.size());
    const std::size_t underscore = name.find('_');
    // Exactly six characters must follow the first underscore: "tw_1234_aB3xYz" passes, while
    // "tw_1234_abc" gives 0.
    if (underscore == std::string_view::npos || name.size() - underscore - 1 != 6) return 0;
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + underscore, pid);
    // The digits must fill everything before the underscore: "tw_12a_abcdef" stops at 'a' and
    // gives 0.
    return ec == std::errc() && end == name.data() + underscore && pid > 0 ? pid : 0;
}

// True when some open file description still holds a lock on the file.
bool Locked(const std::string& path) {
    CFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsOpen()) return true; // cannot tell: leave it
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    // The owner's read lock blocks a write-lock probe, so any holder shows as an l_type other than
    // F_UNLCK. Where such locks are unsupported (EINVAL, ENOLCK, ENOSYS) the file counts as
    // unlocked; any other error leaves it in place.
    if (::fcntl(fd.Get(), F_OFD_GETLK, &probe) != 0) return errno != EINVAL && errno != ENOLCK && errno != ENOSYS;
    return probe.l_type != F_UNLCK;
}

} // namespace

// The moved-from object gets an empty path, so it no longer unlinks the name.
CTempFile::CTempFile(CTempFile&& other) noexcept
    : m_path(std::exchange(other.m_path, CString())), m_fd(std::move(other.m_fd)) {}

CTempFile& CTempFile::operator=(CTempFile&& other) noexcept {
    if (this != &other) {
        // The file this object held is removed before it takes over the other's.
        Remove();
        m_path = std::exchange(other.m_path, CString());
        m_fd = std::move(other.m_fd);
    }
    return *this;
}

CString CTempFile::TempDirectory() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? CString(dir) : CString("/tmp");
}

bool CTempFile::TempDirectoryFromEnvironment() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir;
}

CString CTempFile::OwnedName(const CString& directory) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    // sizeof counts the terminating NUL, so indexes 0 to 61 cover the 62 letters exactly.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kLetters) - 2);
    std::string name(directory.IsEmpty() ? std::string_view(".") : std::string_view(directory.str()));
    if (name.back() != '/') name += '/';
    name += kPrefix;
    name += std::to_string(::getpid());
    name += '_';
    for (int i = 0; i < 6; ++i) name += kLetters[pick(random)];
    return CString(std::move(name));
}

bool CTempFile::HoldOwnerLock(int fd) {
    struct flock lock {};
    lock.l_type = F_RDLCK; // shared: the owner's other descriptors may lock too
    lock.l_whence = SEEK_SET;
    // A zeroed flock with l_len 0 covers the whole file. The lock belongs to the open file
    // description and goes when that description is last closed.
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

void CTempFile::ReclaimAbandoned(const CString& directory) {
    const std::string dir = directory.IsEmpty() ? std::string(".") : directory.str();
    std::vector<std::string> abandoned;
    if (DIR* listing = ::opendir(dir.c_str())) {
        while (const dirent* entry = ::readdir(listing)) {
            const pid_t owner = OwnerOf(entry->d_name);
            if (owner == 0 || owner == ::getpid()) continue;
            if (::kill(owner, 0) == 0 || errno != ESRCH) continue; // running, or not ours to judge
            abandoned.push_back(dir + "/" + entry->d_name);
        }
        ::closedir(listing);
    }
    for (const std::string& path : abandoned) {
        struct stat st {};
        // Checked only after the listing: a symlink, another user's entry, or anything other than
        // a plain file or directory is left alone.
        if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid()) continue;
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
        if (Locked(path)) continue;
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
}

bool CTempFile::Make(const CString& directory, CString& error, mode_t mode) {
    Remove();
    ReclaimAbandoned(directory);
    const CString shown = directory.IsEmpty() ? CString(".") : directory;
    // Up to 100 names are tried. Only EEXIST moves on to another name; any other open error ends
    // the tries at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        CString name = OwnedName(directory);
        CFileDescriptor fd(::open(name.GetString(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (!fd.IsOpen() && errno == EEXIST) continue;
        if (!fd.IsOpen()) break;
        HoldOwnerLock(fd.Get());
        m_path = std::move(name);
        m_fd = std::move(fd);
        return true;
    }
    // Saved because formatting the message may change errno.
    const int why = errno;
    error = CString::Formatted("%s: cannot make a temporary file: %s", shown.GetString(), std::strerror(why));
    errno = why; // for callers that word the message themselves
    return false;
}

bool CTempFile::Write(const void* data, std::size_t size, CString& error) {
    if (m_fd.IsOpen() && m_fd.WriteAll(data, size)) return true;
    error = CString::Formatted("%s: cannot write: %s", m_path.GetString(),
                               m_fd.IsOpen() ? std::strerror(errno) : "not open");
    return false;
}

bool CTempFile::Sync(CString& error) {
    if (m_fd.IsOpen() && ::fsync(m_fd.Get()) == 0) return true;
    error = CString::Formatted("%s: cannot write: %s", m_path.GetString(),
                               m_fd.IsOpen() ? std::strerror(errno) : "not open");
    return false;
}

bool CTempFile::MoveInto(const CString& directory, CString& error) {
    struct stat st {};
    if (!IsSet() || ::fstat(m_fd.Get(), &st) != 0) {
        error = CString::Formatted("%s: cannot move: %s", m_path.GetString(), IsSet() ? std::strerror(errno) : "not open");
        return false;
    }
    CTempFile moved;
    // Make reserves a name in the new directory with the same permission bits, st_mode & 07777.
    if (!moved.Make(directory, error, st.st_mode & 07777)) return false;
    if (::rename(m_path.GetString(), moved.m_path.GetString()) == 0) {
        // This descriptor and its lock are on the renamed file; the empty
        // file made for the name is gone.
        m_path = std::exchange(moved.m_path, CString());
        return true;
    }
    // Any failure other than crossing filesystems leaves this file as it was.
    if (errno != EXDEV) {
        error = CString::Formatted("%s: cannot move it to %s: %s", m_path.GetString(), moved.m_path.GetString(),
                                   std::strerror(errno));
        return false;
    }
    constexpr std::size_t kChunk = std::size_t(1) << 20;
    std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kChunk);
    // The copy reads with pread from offset 0, so the descriptor's own position does not matter.
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(m_fd.Get(), buffer.get(), kChunk, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = CString::Formatted("%s: cannot read: %s", m_path.GetString(), std::strerror(errno));
            return false;
        }
        if (n == 0) break;
        if (!moved.Write(buffer.get(), static_cast<std::size_t>(n), error)) return false;
        at += n;
    }
    *this = std::move(moved);
    return true;
}

void CTempFile::Keep() {
    // Closing drops the owner lock, and emptying the path means nothing unlinks the file later.
    m_fd.Close();
    m_path.Empty();
}

void CTempFile::Remove() {
    m_fd.Close();
    if (!m_path.IsEmpty()) ::unlink(m_path.GetString());
    m_path.Empty();
}
