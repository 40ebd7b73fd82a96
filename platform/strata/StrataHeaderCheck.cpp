/*
 * Checks the header of a classic netCDF file (CDF-1, CDF-2 or CDF-5) through the caller's ReadAt
 * before netCDF parses it. HeaderReader keeps a position and a 4096-byte window refilled through
 * ReadAt; every count and skip is bounded by the bytes left, so damage ends in RVX_E_BAD_FILE
 * naming the byte offset. checkClassicHeader walks dimensions, global attributes and variables in
 * header order. It rejects impossible names, counts, types and dimension ids, and any variable
 * whose values could not fit in the file. It returns each variable's begin offset in that order.
 */
#include "strata/StrataHeaderCheck.h"

#include <netcdf.h>

#include <algorithm>

namespace tw::strata {

namespace {

// Tags of the lists in a classic header.
constexpr std::uint64_t kDimensionTag = 0x0A, kVariableTag = 0x0B, kAttributeTag = 0x0C;

// Reads the header through a window of the file, failing past its end.
class HeaderReader {
public:
    // readAt and name are held by reference, so the reader must not outlive them.
    HeaderReader(const ReadAt& readAt, std::uint64_t size, const std::string& name)
        : readAt_(readAt), size_(size), name_(name) {}

    // Numbers are big-endian, as classic headers store them: bytes 00 00 01 2C give 300.
    std::uint64_t number(std::size_t width) {
        std::uint64_t n = 0;
        for (std::size_t k = 0; k < width; ++k) n = n << 8 | byte();
        return n;
    }
    // A count of entries of at least `least` bytes each, bounded by what is left.
    std::uint64_t count(std::size_t width, std::uint64_t least, std::uint64_t limit) {
        // Each entry takes at least least bytes. With 100 bytes left and least 12, at most 8
        // entries can be real, so larger counts fail before any vector is sized by them.
        const std::uint64_t n = number(width);
        if (n > limit || n > (size_ - at_) / least) damaged("a count beyond the file's end");
        return n;
    }
    std::string text(std::uint64_t n) {
        std::string s;
        for (std::uint64_t k = 0; k < n; ++k) s += static_cast<char>(byte());
        return s;
    }
    void skip(std::uint64_t n) {
        // Compared with what is left rather than at_ + n, which could overflow for a huge n.
        if (n > size_ - at_) damaged("data beyond the file's end");
        at_ += n;
    }
    [[noreturn]] void damaged(const std::string& what) const {
        fail(RVX_E_BAD_FILE, name_ + ": damaged header: " + what + " at byte " + std::to_string(at_));
    }

private:
    unsigned char byte() {
        // at_ never passes size_, so size_ - at_ in count and skip cannot wrap.
        if (at_ >= size_) damaged("the header ends early");
        // When at_ leaves the window, it is refilled from the current byte. Sequential reads cost
        // one ReadAt per 4096 bytes, and a skip past the window only moves the next read.
        if (at_ < start_ || at_ >= start_ + length_) {
            start_ = at_;
            length_ = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer_, size_ - at_));
            if (!readAt_(start_, buffer_, length_)) damaged("the file cannot be read");
        }
        return buffer_[at_++ - start_];
    }

    const ReadAt& readAt_;
    std::uint64_t size_;
    const std::string& name_;
    std::uint64_t at_ = 0, start_ = 0;
    std::size_t length_ = 0;
    unsigned char buffer_[4096] = {};
};

// 0 marks a type this format cannot hold; unsigned and 64-bit types exist only in CDF-5.
std::size_t typeWidth(std::uint64_t type, bool cdf5) {
    switch (type) {
    case NC_BYTE: case NC_CHAR: return 1;
    case NC_SHORT: return 2;
    case NC_INT: case NC_FLOAT: return 4;
    case NC_DOUBLE: return 8;
    case NC_UBYTE: return cdf5 ? 1 : 0;
    case NC_USHORT: return cdf5 ? 2 : 0;
    case NC_UINT: return cdf5 ? 4 : 0;
    case NC_INT64: case NC_UINT64: return cdf5 ? 8 : 0;
    default: return 0;
    }
}

} // namespace

std::vector<std::uint64_t> checkClassicHeader(const ReadAt& readAt, std::uint64_t size,
                                              const std::string& name) {
    HeaderReader r(readAt, size, name);
    // The three magic bytes were checked by the caller; the fourth is the version.
    r.skip(3);
    const std::uint64_t version = r.number(1);
    const bool cdf5 = version == 5;
    // CDF-5 stores counts in 8 bytes. CDF-1 stores offsets in 4 bytes, the others in 8.
    const std::size_t countWidth = cdf5 ? 8 : 4, offsetWidth = version == 1 ? 4 : 8;
    // Header entries are padded to multiples of 4: 5 becomes 8, 8 stays 8.
    auto pad = [](std::uint64_t n) { return (n + 3) & ~std::uint64_t(3); };
    auto readName = [&] {
        const std::uint64_t length = r.number(countWidth);
        // Empty names and names longer than NC_MAX_NAME are damage; the padding after a name is
        // skipped.
        if (length == 0 || length > NC_MAX_NAME) r.damaged("a name of " + std::to_string(length) + " bytes");
        std::string read = r.text(length);
        r.skip(pad(length) - length);
        return read;
    };
    auto skipName = [&] { readName(); };
    // A list starts with its tag (0 when absent) and its number of entries.
    auto list = [&](std::uint64_t tag, std::uint64_t least, std::uint64_t limit) {
        const std::uint64_t found = r.number(4);
        const std::uint64_t n = r.count(countWidth, least, limit);
        // An absent list is tag 0 with count 0; any other tag, or tag 0 with entries, is damage.
        if ((found != tag && found != 0) || (found == 0 && n != 0)) r.damaged("an unknown list");
        return n;
    };
    auto attributes = [&] {
        // At most 2^20 attributes of at least 12 bytes each. Value counts are bounded by the bytes
        // left at the type's width, so values * width cannot overflow.
        const std::uint64_t n = list(kAttributeTag, 12, 1u << 20);
        for (std::uint64_t a = 0; a < n; ++a) {
            skipName();
            const std::size_t width = typeWidth(r.number(4), cdf5);
            if (width == 0) r.damaged("an attribute of unknown type");
            const std::uint64_t values = r.count(countWidth, width, UINT64_MAX);
            r.skip(pad(values * width));
        }
    };

    const std::uint64_t records = r.number(countWidth); // checked against the data later
    struct Dimension {
        std::string name;
        std::uint64_t length;
    };
    std::vector<Dimension> dimensions(list(kDimensionTag, 8, 1u << 20));
    for (Dimension& d : dimensions) {
        d.name = readName();
        d.length = r.number(countWidth);
    }
    attributes();
    const std::uint64_t vars = list(kVariableTag, 16, 1u << 20);
    std::vector<std::uint64_t> begins;
    for (std::uint64_t v = 0; v < vars; ++v) {
        const std::string variable = readName();
        // Each dimension id takes countWidth bytes, which bounds nd by the bytes left as well as
        // by NC_MAX_VAR_DIMS.
        const std::uint64_t nd = r.count(countWidth, countWidth, NC_MAX_VAR_DIMS);
        std::vector<std::size_t> dims;
        for (std::uint64_t d = 0; d < nd; ++d) {
            const std::uint64_t dim = r.number(countWidth);
            if (dim >= dimensions.size()) r.damaged("a variable on an unknown dimension");
            dims.push_back(static_cast<std::size_t>(dim));
        }
        attributes();
        const std::size_t width = typeWidth(r.number(4), cdf5);
        if (width == 0) r.damaged("a variable of unknown type");
        r.number(countWidth); // size, recomputed from the dimensions
        begins.push_back(r.number(offsetWidth));

        // The values of a fixed variable, or of one record of a record variable
        // (the unlimited dimension has length 0 here), must fit in the file.
        // A dimension that makes them larger than the whole file cannot be.
        const bool record = !dims.empty() && dimensions[dims[0]].length == 0;
        // A record variable in a file without records holds no data, so its shape is not checked;
        // its begin offset is still kept.
        if (record && records == 0) continue;
        std::uint64_t bytes = width;
        const Dimension* longest = nullptr;
        for (std::size_t d = record ? 1 : 0; d < dims.size(); ++d) {
            const Dimension& dim = dimensions[dims[d]];
            if (!longest || dim.length > longest->length) longest = &dim;
            // The product saturates at size + 1 instead of overflowing. Width 4 on dimensions 1000
            // and 1000 in a 1,000,000-byte file gives 4000, then 4000 > 1000 gives size + 1.
            bytes = dim.length != 0 && bytes > size / dim.length ? size + 1 : bytes * dim.length;
        }
        // The message names the variable's longest dimension. A scalar, or a variable on the
        // record dimension alone, has none and passes.
        if (longest && bytes > size)
            fail(RVX_E_BAD_FILE, name + ": dimension '" + longest->name + "' has length " +
                                     std::to_string(longest->length) +
                                     ", more than the file holds (variable '" + variable +
                                     "' on it would not fit in the file's " +
                                     std::to_string(size) + " bytes)");
    }
    return begins;
}

} // namespace tw::strata
