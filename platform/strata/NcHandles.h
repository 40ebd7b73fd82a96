// NcId: owns a netCDF id and closes it once, in its destructor or when told to.
#pragma once

#include <netcdf.h>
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

} // namespace tw::strata
