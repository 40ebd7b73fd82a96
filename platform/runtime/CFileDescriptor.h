// CFileDescriptor: owns one open file descriptor and closes it exactly once,
// when told to or when it goes.
#pragma once

#include <cerrno>
#include <cstddef>
#include <unistd.h>
#include <utility>

class CFileDescriptor {
public:
    CFileDescriptor() = default;
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor() { Close(); }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    CFileDescriptor(CFileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    CFileDescriptor& operator=(CFileDescriptor&& other) noexcept {
        if (this != &other) {
            Close();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    // Closes now: 0, or -1 with errno set as close() left it (a write that
    // failed late shows here).
    int Close() { return m_fd >= 0 ? ::close(std::exchange(m_fd, -1)) : 0; }
    // Writes all of `size` bytes, retrying after interruptions and short
    // writes; false with errno set when that fails.
    bool WriteAll(const void* data, std::size_t size) const {
        const char* bytes = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t n = ::write(m_fd, bytes, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n == 0) errno = EIO;
                return false;
            }
            bytes += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    int m_fd = -1;
};
