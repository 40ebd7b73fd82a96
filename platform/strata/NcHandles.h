// Owners of a netCDF id, a file descriptor and a temporary file: each closes or
// removes its resource once, in its destructor or when told to.
#pragma once

#include <netcdf.h>
#include <string>
#include <unistd.h>
#include <utility>

namespace tw::strata {

class NcId {
public:
    NcId() = default;
    explicit NcId(int id) : id_(id) {}
    ~NcId() { close(); }
    NcId(const NcId&) = delete;
    NcId& operator=(const NcId&) = delete;
    NcId(NcId&& other) noexcept : id_(std::exchange(other.id_, -1)) {}
    NcId& operator=(NcId&& other) noexcept {
        if (this != &other) {
            close();
            id_ = std::exchange(other.id_, -1);
        }
        return *this;
    }

    int get() const { return id_; }
    bool valid() const { return id_ >= 0; }
    // Closes now; the netCDF status of the close (which writes pending data).
    int close() { return id_ >= 0 ? nc_close(std::exchange(id_, -1)) : NC_NOERR; }

private:
    int id_ = -1;
};

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    int close() { return fd_ >= 0 ? ::close(std::exchange(fd_, -1)) : 0; }

private:
    int fd_;
};

// A file that is removed unless released (after it was renamed into place).
class TempFile {
public:
    TempFile() = default;
    explicit TempFile(std::string path) : path_(std::move(path)) {}
    ~TempFile() { remove(); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    TempFile(TempFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    TempFile& operator=(TempFile&& other) noexcept {
        if (this != &other) {
            remove();
            path_ = std::exchange(other.path_, {});
        }
        return *this;
    }

    const std::string& path() const { return path_; }
    bool empty() const { return path_.empty(); }
    void release() { path_.clear(); }
    void remove() {
        if (!path_.empty()) ::unlink(std::exchange(path_, {}).c_str());
    }

private:
    std::string path_;
};

} // namespace tw::strata
