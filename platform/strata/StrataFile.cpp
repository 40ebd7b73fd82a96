/*
 * Opens, creates, reads, edits and saves rvx files through the netCDF C library, with all state
 * kept in rvxFile. An existing file is opened read-only after its classic header has been checked.
 * The first change copies it into a CAtomicReplace working copy and reopens that for writing.
 * publish writes what is pending, closes the copy and moves it into place. Records are written
 * without netCDF fill, so (timestep, item) pairs left without values wait in unfilled and get
 * delete values before any read or save. Dynamic values go through a cursor that findDynamic sets
 * and each read or write advances.
 */
#include "strata/StrataFile.h"

#include "strata/StrataHeaderCheck.h"
#include "strata/StrataLayout.h"

#include "runtime/CFileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netcdf_mem.h>
#include <sys/stat.h>

// The netCDF id, which may be open on the working copy, is closed before that copy is abandoned. A
// header still pointing at this file is unbound so it holds no pointer to a destroyed file.
rvxFile::~rvxFile() {
    nc.close();
    work.Abandon();
    if (header && header->file == this) header->file = nullptr;
}

namespace tw::strata {

std::string about(const rvxFile& file, const std::string& what) { return file.name + ": " + what; }

namespace {

// errno is read here, so this must run right after the failing system call, before another call
// can change it.
[[noreturn]] void failSystem(const std::string& what) {
    fail(RVX_E_SYSTEM, what + ": " + std::strerror(errno));
}

// Only the classic formats are opened: their headers are parsed by netCDF
// itself, with every count checked here afterwards.
void requireClassicMagic(const unsigned char* bytes, std::size_t size, const std::string& name) {
    // A short or failed read in openFile also arrives as size 0 and is reported as an empty file.
    if (size == 0) fail(RVX_E_BAD_FILE, name + ": the file is empty");
    if (size >= 4 && std::memcmp(bytes, "\x89HDF", 4) == 0)
        fail(RVX_E_BAD_FILE, name + ": the file is netCDF-4 (HDF5); rvx and rvxu files are "
                                    "classic netCDF (64-bit offset or CDF-5)");
    // Version bytes 1, 2 and 5 are the classic, 64-bit offset and CDF-5 formats; anything else, or
    // fewer than four bytes, is refused before netCDF sees it.
    if (size < 4 || std::memcmp(bytes, "CDF", 3) != 0 ||
        (bytes[3] != 1 && bytes[3] != 2 && bytes[3] != 5))
        fail(RVX_E_BAD_FILE, name + ": not an rvx file (not a netCDF classic file)");
}

void ensureDefined(rvxFile& file) {
    // A new file gets its variables only here: on its first data, statistics or save. Opened files
    // are already defined.
    if (!file.defined) defineNewFile(file);
}

void requireUsable(const rvxFile& file) {
    if (file.failed)
        fail(RVX_E_STATE, about(file, "saving failed earlier; the file can only be closed"));
}

// From here on changes go to a working copy beside the target.
void ensureWritable(rvxFile& file) {
    requireUsable(file);
    if (file.mode == rvxFile::Mode::Read)
        fail(RVX_E_STATE, about(file, "open read-only"));
    // One working copy takes all changes until publish puts it in place.
    if (file.work.IsActive()) return;
    CAtomicReplace work;
    CString error;
    if (!work.Begin(CString(file.name), error) || !work.CopyFrom(CString(file.name), error))
        fail(RVX_E_SYSTEM, error.str()); // names the file it could not copy or make
    // The copy is opened before the target's id is closed. If opening fails, the file stays open
    // read-only on the target.
    int id = -1;
    check(nc_open(work.TempPath().GetString(), NC_WRITE, &id), file, "opening the working copy");
    check(file.nc.close(), file, "closing");
    // The id is installed before the working copy moves into the file, so an active working copy
    // always comes with an id open on it.
    file.nc = NcId(id);
    file.work = std::move(work);
}

// The count for one record is 1 along the record dimension, then each other dimension's length,
// e.g. {1, 500} for a variable on (time, 500 faces). Callers set only start[0].
std::vector<std::size_t> recordShape(rvxFile& file, int var) {
    int ndims = 0;
    int dims[NC_MAX_VAR_DIMS];
    check(nc_inq_varndims(file.nc.get(), var, &ndims), file, "reading an item");
    check(nc_inq_vardimid(file.nc.get(), var, dims), file, "reading an item");
    std::vector<std::size_t> count(static_cast<std::size_t>(ndims), 1);
    for (int d = 1; d < ndims; ++d)
        check(nc_inq_dimlen(file.nc.get(), dims[d], &count[d]), file, "reading an item");
    return count;
}

// With 3 items, (timestep 4, item 3) becomes (timestep 5, item 1), so consecutive reads or writes
// walk the file record by record.
void advance(rvxFile& file) {
    if (++file.cursorItem > static_cast<int>(file.header->items.size())) {
        file.cursorItem = 1;
        ++file.cursorTimestep;
    }
}

// The 1-based cursor item becomes its variable id; an item outside 1 to the item count is reported
// as not found.
int cursorVariable(const rvxFile& file) {
    const int items = static_cast<int>(file.header->items.size());
    if (file.cursorItem < 1 || file.cursorItem > items)
        fail(RVX_E_NOT_FOUND, about(file, "no item " + std::to_string(file.cursorItem)));
    return file.itemVars[static_cast<std::size_t>(file.cursorItem - 1)];
}

std::string position(const rvxFile& file) {
    return "timestep " + std::to_string(file.cursorTimestep) + " of item " + std::to_string(file.cursorItem);
}

template <typename T>
void accumulate(Statistics& s, const T* v, std::size_t n, double missing) {
    // Values equal to the delete value, compared as doubles, are left out. The first counted value
    // sets both minimum and maximum, so a record of only delete values leaves count 0.
    for (std::size_t i = 0; i < n; ++i) {
        const double x = static_cast<double>(v[i]);
        if (x == missing) continue;
        if (s.count == 0 || x < s.minimum) s.minimum = x;
        if (s.count == 0 || x > s.maximum) s.maximum = x;
        s.sum += x;
        ++s.count;
    }
}

// `n` copies of the item's delete value in its element type (its _FillValue).
std::vector<unsigned char> deleteValues(const ItemInfo& info, std::size_t n) {
    const DeleteValues& d = info.deleteValues;
    // Short and UShort items take their delete values from the int and unsigned fields. A value
    // outside the type's range becomes 32767 or 65535; for example, d.i = 40000 gives 32767.
    const short s = d.i >= -32768 && d.i <= 32767 ? static_cast<short>(d.i) : short(32767);
    const unsigned short us = d.u <= 65535u ? static_cast<unsigned short>(d.u) : 65535;
    const void* one = nullptr;
    switch (info.dataType) {
    case Float: one = &d.f; break;
    case Double: one = &d.d; break;
    case Byte: one = &d.b; break;
    case Int: one = &d.i; break;
    case UInt: one = &d.u; break;
    case Short: one = &s; break;
    case UShort: one = &us; break;
    }
    const std::size_t width = elementWidth(info.dataType);
    // n copies of one value make a record-sized buffer in the variable's own type for nc_put_vara.
    std::vector<unsigned char> out(n * width);
    for (std::size_t i = 0; i < n; ++i) std::memcpy(out.data() + i * width, one, width);
    return out;
}

// Delete values into the places of records that never got values.
void fillUnwritten(rvxFile& file) {
    // Each listed pair gets a whole record of delete values. The list is cleared only after every
    // write succeeded, so a failure leaves the pairs for the next attempt.
    if (file.unfilled.empty()) return;
    for (const auto& [timestep, item] : file.unfilled) {
        const ItemInfo& info = file.header->items[static_cast<std::size_t>(item - 1)]->info;
        const int var = file.itemVars[static_cast<std::size_t>(item - 1)];
        std::vector<std::size_t> count = recordShape(file, var);
        std::vector<std::size_t> start(count.size(), 0);
        start[0] = static_cast<std::size_t>(timestep);
        const std::vector<unsigned char> values =
            deleteValues(info, static_cast<std::size_t>(axisElements(info.axis)));
        check(nc_put_vara(file.nc.get(), var, start.data(), count.data(), values.data()), file,
              "writing the delete values of timestep " + std::to_string(timestep) + " of item " +
                  std::to_string(item));
    }
    file.unfilled.clear();
}

// A header that fails to load dies before the file: unbind it first.
void loadChecked(rvxFile& file, rvxHeader& header, std::uint64_t size,
                 const std::vector<std::uint64_t>& begins) {
    file.header = &header;
    try {
        loadLayout(file, header, size, begins);
    } catch (...) {
        // The caller owns the header through a unique_ptr that destroys it while this exception
        // unwinds, so the file must stop pointing at it first.
        file.header = nullptr;
        throw;
    }
}

} // namespace

void Statistics::add(const ItemInfo& info, const void* values, std::size_t n) {
    const DeleteValues& d = info.deleteValues;
    // Each pointer is cast to the item's own element type. Shorts are compared with the int delete
    // value and unsigned shorts with the unsigned one, the same fields deleteValues writes from.
    switch (info.dataType) {
    case Float: accumulate(*this, static_cast<const float*>(values), n, d.f); break;
    case Double: accumulate(*this, static_cast<const double*>(values), n, d.d); break;
    case Byte: accumulate(*this, static_cast<const signed char*>(values), n, d.b); break;
    case Int: accumulate(*this, static_cast<const int*>(values), n, d.i); break;
    case UInt: accumulate(*this, static_cast<const unsigned*>(values), n, d.u); break;
    case Short: accumulate(*this, static_cast<const short*>(values), n, d.i); break;
    case UShort: accumulate(*this, static_cast<const unsigned short*>(values), n, d.u); break;
    }
}

std::unique_ptr<rvxHeader> openFile(rvxFile& file, const std::string& name, bool edit) {
    file.name = name;
    struct stat st {};
    // stat follows links, so a link to a regular file is accepted; directories and devices are
    // refused here.
    if (::stat(name.c_str(), &st) != 0) failSystem(name + ": cannot open");
    if (!S_ISREG(st.st_mode)) fail(RVX_E_BAD_FILE, name + ": not a regular file");
    file.mode = edit ? rvxFile::Mode::Edit : rvxFile::Mode::Read;
    std::vector<std::uint64_t> begins;
    {
        // The descriptor is closed at the end of this block, before netCDF parses the file. The
        // check returns each variable's begin offset for loadChecked.
        const CFileDescriptor fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd.IsOpen()) failSystem(name + ": cannot open");
        unsigned char magic[4] = {};
        const ssize_t got = ::read(fd.Get(), magic, sizeof magic);
        requireClassicMagic(magic, got > 0 ? static_cast<std::size_t>(got) : 0, name);
        begins = checkClassicHeader(
            [&](std::uint64_t offset, void* out, std::size_t n) {
                // A read counts only when it delivers all n bytes, so a read past the file's end
                // is reported as damage.
                return ::pread(fd.Get(), out, n, static_cast<off_t>(offset)) ==
                       static_cast<ssize_t>(n);
            },
            static_cast<std::uint64_t>(st.st_size), name);
    }
    int id = -1;
    // Opened read-only even for editing: ensureWritable makes a working copy on the first change.
    check(nc_open(name.c_str(), NC_NOWRITE, &id), file, "opening");
    file.nc = NcId(id);
    auto header = std::make_unique<rvxHeader>();
    file.header = header.get();
    loadChecked(file, *header, static_cast<std::uint64_t>(st.st_size), begins);
    file.defined = true;
    return header;
}

std::unique_ptr<rvxHeader> openMemory(rvxFile& file, const void* data, std::size_t size,
                                      const std::string& label) {
    file.name = label;
    requireClassicMagic(static_cast<const unsigned char*>(data), size, label);
    const std::vector<std::uint64_t> begins = checkClassicHeader(
        [&](std::uint64_t offset, void* out, std::size_t n) {
            // Two comparisons keep offset + n from overflowing: offset 100, n 50 and size 120 fail
            // because 50 > 20.
            if (offset > size || n > size - offset) return false;
            std::memcpy(out, static_cast<const unsigned char*>(data) + offset, n);
            return true;
        },
        size, label);
    // netCDF fails on images of less than a few hundred bytes: zeros after the
    // end make them readable, and the checks use the true size.
    file.memory.assign(std::max<std::size_t>(size, 4096), 0);
    // A 300-byte image sits in a 4096-byte buffer with zeros after it, while loadChecked is given
    // 300. file.memory keeps the buffer as long as the file exists.
    std::memcpy(file.memory.data(), data, size);
    int id = -1;
    check(nc_open_mem(label.c_str(), NC_NOWRITE, file.memory.size(), file.memory.data(), &id),
          file, "opening");
    file.nc = NcId(id);
    auto header = std::make_unique<rvxHeader>();
    file.header = header.get();
    loadChecked(file, *header, size, begins);
    file.defined = true;
    return header;
}

void createFile(rvxFile& file, const std::string& name, rvxHeader& header) {
    file.name = name;
    file.mode = rvxFile::Mode::Create;
    CString error;
    // The new file is made at the working copy's path and appears under name only when publish
    // places it.
    if (!file.work.Begin(CString(name), error)) fail(RVX_E_SYSTEM, error.str());
    int id = -1;
    // NC_64BIT_OFFSET gives the CDF-2 format; NC_CLOBBER replaces anything already at the
    // temporary path.
    check(nc_create(file.work.TempPath().GetString(), NC_CLOBBER | NC_64BIT_OFFSET, &id), file, "creating");
    file.nc = NcId(id);
    file.header = &header;
    // defined stays false, so statics keep their values as pending until ensureDefined makes the
    // variables.
    header.timesteps = 0;
}

void publish(rvxFile& file) {
    requireUsable(file);
    if (file.mode == rvxFile::Mode::Read) return;
    const bool attributes = file.header->changed || file.staticsChanged;
    if (!file.work.IsActive()) {
        // Without a working copy, only changed attributes or a changed mesh need a save. They are
        // then written into a fresh copy of the target.
        if (!attributes && !file.meshChanged) return;
        ensureWritable(file);
    }
    try {
        // Variables come first, then delete values, mesh and attributes. The close flushes
        // everything, so the copy is whole on disk before it moves.
        ensureDefined(file);
        fillUnwritten(file);
        updateMesh(file);
        if (file.header->changed || file.staticsChanged) rewriteAttributes(file);
        check(file.nc.close(), file, "writing");
    } catch (...) {
        // A failure after writing began marks the file failed; requireUsable then refuses every
        // call except closing.
        file.failed = true;
        throw;
    }
    // The working copy is whole on disk now: when it cannot be put in place
    // it stays open for changes and another save.
    CString error;
    // Commit runs only after a successful move; error keeps the message of whichever step failed.
    const bool placed = file.work.MoveTo(CString(file.name), error) && file.work.Commit(error);
    const bool working = file.work.IsActive();
    int id = -1;
    // The id is reopened on the file that now holds the data: the unplaced working copy for
    // writing, else the saved target read-only. A failed reopen marks the file failed.
    const int reopened = working ? nc_open(file.work.TempPath().GetString(), NC_WRITE, &id)
                                 : nc_open(file.name.c_str(), NC_NOWRITE, &id);
    if (reopened == NC_NOERR) file.nc = NcId(id);
    else file.failed = true;
    // Once in place, further changes start a new working copy of the saved file.
    if (!working) file.mode = rvxFile::Mode::Edit;
    // Both errors are raised only after nc, failed and mode have been updated, and placement
    // errors take precedence.
    if (!placed) fail(RVX_E_SYSTEM, error.str());
    check(reopened, file, "reopening");
}

void retarget(rvxFile& file, const std::string& name) {
    requireUsable(file);
    // A name change needs an active working copy. The next publish moves the copy to the new name,
    // and messages use it from now on.
    if (!file.work.IsActive())
        fail(RVX_E_STATE, about(file, "holds no changes to save as " + name));
    file.name = name;
}

void findDynamic(rvxFile& file, int timestep, int item) {
    requireUsable(file);
    const int items = static_cast<int>(file.header->items.size());
    // Items are 1-based and timesteps 0-based. Bad values are argument errors and leave the cursor
    // unchanged.
    if (item < 1 || item > items || timestep < 0)
        fail(RVX_E_ARGUMENT, about(file, "asked for timestep " + std::to_string(timestep) + " of item " +
                                              std::to_string(item) + "; the file has items 1 to " +
                                              std::to_string(items)));
    // The cursor is set before the timestep is checked. Asking for timestep == timesteps fails as
    // not found, but leaves the cursor there so writeDynamic can add that next timestep.
    file.cursorTimestep = timestep;
    file.cursorItem = item;
    if (timestep >= file.header->timesteps)
        fail(RVX_E_NOT_FOUND, about(file, position(file) + " is not in the file (it has " +
                                              CString::Counted(file.header->timesteps, "timestep").str() + ")"));
}

void readDynamic(rvxFile& file, double* time, void* buffer) {
    requireUsable(file);
    const int var = cursorVariable(file);
    if (file.cursorTimestep >= file.header->timesteps)
        fail(RVX_E_NOT_FOUND, about(file, position(file) + " is not in the file"));
    // Records left without values are filled first; without netCDF fill their bytes are otherwise
    // undefined.
    fillUnwritten(file);
    std::vector<std::size_t> count = recordShape(file, var);
    std::vector<std::size_t> start(count.size(), 0);
    start[0] = static_cast<std::size_t>(file.cursorTimestep);
    check(nc_get_vara(file.nc.get(), var, start.data(), count.data(), buffer), file,
          "reading " + position(file));
    double t = 0;
    // The time read is the one stored as given, at the same record index; time may be null.
    check(nc_get_var1_double(file.nc.get(), file.rawTimeVar, start.data(), &t), file,
          "reading the time of " + position(file));
    if (time) *time = t;
    advance(file);
}

void writeDynamic(rvxFile& file, double time, const void* buffer) {
    ensureWritable(file);
    ensureDefined(file);
    const int var = cursorVariable(file);
    // Only existing timesteps or the next one can be written: with 5 timesteps the cursor may be 0
    // to 5.
    if (file.cursorTimestep > file.header->timesteps)
        fail(RVX_E_NOT_FOUND, about(file, position(file) + " cannot be written: the file has " +
                                              CString::Counted(file.header->timesteps, "timestep").str() +
                                              " and only the next one can be added"));
    std::vector<std::size_t> count = recordShape(file, var);
    std::vector<std::size_t> start(count.size(), 0);
    start[0] = static_cast<std::size_t>(file.cursorTimestep);
    // Fill mode belongs to the open id, which ensureWritable or publish may have reopened, so it
    // is set before every write.
    check(nc_set_fill(file.nc.get(), NC_NOFILL, nullptr), file, "setting the fill mode");
    check(nc_put_vara(file.nc.get(), var, start.data(), count.data(), buffer), file,
          "writing " + position(file));
    // Example with 3 items and 5 timesteps: writing item 2 at timestep 5 lists (5,1) and (5,3) and
    // raises timesteps to 6. A later write of item 1 at timestep 5 removes (5,1).
    if (file.cursorTimestep == file.header->timesteps) {
        for (int item = 1; item <= static_cast<int>(file.header->items.size()); ++item)
            if (item != file.cursorItem) file.unfilled.emplace_back(file.cursorTimestep, item);
    } else {
        std::erase(file.unfilled, std::pair(file.cursorTimestep, file.cursorItem));
    }
    // Each record gets two times: the time as given, and the CF time that cfTime derives from the
    // header.
    const double cf = cfTime(*file.header, file.cursorTimestep, time);
    check(nc_put_var1_double(file.nc.get(), file.rawTimeVar, start.data(), &time), file,
          "writing the time of " + position(file));
    check(nc_put_var1_double(file.nc.get(), file.timeVar, start.data(), &cf), file,
          "writing the time of " + position(file));
    // Rewriting an earlier timestep never lowers the count.
    file.header->timesteps = std::max(file.header->timesteps, file.cursorTimestep + 1);
    advance(file);
}

Statistics itemStatistics(rvxFile& file, int item) {
    requireUsable(file);
    ensureDefined(file);
    // The item number is not checked here. Unwritten records are filled first so that their delete
    // values are skipped rather than counted.
    fillUnwritten(file);
    const ItemInfo& info = file.header->items[static_cast<std::size_t>(item - 1)]->info;
    const int var = file.itemVars[static_cast<std::size_t>(item - 1)];
    std::vector<std::size_t> count = recordShape(file, var);
    std::vector<std::size_t> start(count.size(), 0);
    const auto n = static_cast<std::size_t>(axisElements(info.axis));
    std::vector<unsigned char> values(n * elementWidth(info.dataType));
    Statistics s;
    // One record is read at a time into a single buffer, so memory does not grow with the number
    // of timesteps.
    for (int t = 0; t < file.header->timesteps; ++t) {
        start[0] = static_cast<std::size_t>(t);
        check(nc_get_vara(file.nc.get(), var, start.data(), count.data(), values.data()), file,
              "reading item " + std::to_string(item));
        s.add(info, values.data(), n);
    }
    return s;
}

double timeSpan(rvxFile& file) {
    const int n = file.header->timesteps;
    // Returns 0 without calling netCDF for fewer than two timesteps, a file without variables, or
    // a failed file. Given times 0 and 3600, it returns 3600.
    if (n < 2 || !file.defined || file.failed) return 0;
    const std::size_t first = 0, last = static_cast<std::size_t>(n - 1);
    double a = 0, b = 0;
    check(nc_get_var1_double(file.nc.get(), file.rawTimeVar, &first, &a), file, "reading times");
    check(nc_get_var1_double(file.nc.get(), file.rawTimeVar, &last, &b), file, "reading times");
    return b - a;
}

void readStatic(rvxFile& file, std::size_t index, rvxStatic& out) {
    requireUsable(file);
    // index must be below statics.size(); it is not checked here.
    const StaticEntry& entry = file.statics[index];
    out.item.info = entry.info;
    out.number = static_cast<int>(index) + 1;
    // Pending values of a new file are copied into the handle. Otherwise the handle refers to the
    // file and reads later, guarded by the file's alive token.
    if (!entry.pending.empty()) {
        out.data = entry.pending;
        return;
    }
    out.source = &file;
    out.sourceOpen = file.alive;
}

void staticValues(const rvxStatic& item, void* buffer) {
    const std::int64_t n = axisElements(item.item.info.axis);
    const std::size_t bytes = n < 0 ? 0 : static_cast<std::size_t>(n) * elementWidth(item.item.info.dataType);
    // Values the handle holds win, and are required when it has no source file; their size must
    // equal count times element width.
    if (!item.data.empty() || !item.source) {
        if (item.data.empty() || item.data.size() != bytes)
            fail(RVX_E_STATE, "static item '" + item.item.info.name + "' holds no values of its data type and count");
        std::memcpy(buffer, item.data.data(), bytes);
        return;
    }
    // sourceOpen expires when the rvxFile is destroyed, so a handle that outlived its file fails
    // instead of dereferencing it.
    if (item.sourceOpen.expired())
        fail(RVX_E_STATE, "static item '" + item.item.info.name + "': its file is closed");
    rvxFile& file = *item.source;
    requireUsable(file);
    const std::size_t index = static_cast<std::size_t>(item.number - 1);
    if (index >= file.statics.size()) fail(RVX_E_NOT_FOUND, about(file, "no static item " + std::to_string(item.number)));
    const StaticEntry& entry = file.statics[index];
    // The static may have been rewritten since it was read. A different type or count would not
    // match the caller's buffer, so it is refused.
    if (entry.info.dataType != item.item.info.dataType || axisElements(entry.info.axis) != n)
        fail(RVX_E_STATE, about(file, "static item " + std::to_string(item.number) + " changed its data type or count"));
    if (!entry.pending.empty()) {
        std::memcpy(buffer, entry.pending.data(), bytes);
        return;
    }
    check(nc_get_var(file.nc.get(), entry.varid, buffer), file, "reading static item " + std::to_string(item.number));
}

void writeStatic(rvxFile& file, rvxStatic& item, const void* data) {
    const ItemInfo& info = item.item.info;
    const std::int64_t n = axisElements(info.axis);
    if (n < 1)
        fail(RVX_E_ARGUMENT, about(file, "static item '" + info.name + "' has an axis without values"));
    const auto* bytes = static_cast<const unsigned char*>(data);
    const std::size_t size = static_cast<std::size_t>(n) * elementWidth(info.dataType);
    ensureWritable(file);
    // Statics numbered 1, 8 and 9 set meshChanged when the file has a mesh variable, and that
    // alone makes publish save.
    const bool meshStatic = item.number == 1 || item.number == 8 || item.number == 9;

    // Number 0 is a handle not yet in the file. It is appended with its values pending and
    // numbered from 1 in order. In a defined file, defineStatic makes its variable at once.
    if (item.number == 0) {
        if (file.statics.size() >= static_cast<std::size_t>(kMaxStatics))
            fail(RVX_E_LIMIT, about(file, "no more static items allowed"));
        file.statics.push_back(StaticEntry{info, -1, std::vector<unsigned char>(bytes, bytes + size)});
        const int number = static_cast<int>(file.statics.size());
        if (file.defined) defineStatic(file, file.statics.back(), number);
        item.number = number;
    } else {
        if (item.number > static_cast<int>(file.statics.size()))
            fail(RVX_E_NOT_FOUND, about(file, "no static item " + std::to_string(item.number)));
        StaticEntry& entry = file.statics[static_cast<std::size_t>(item.number - 1)];
        // An existing static keeps its type and count; only its info and values change. In a
        // defined file, staticsChanged gets the attributes rewritten on save.
        if (entry.info.dataType != info.dataType || axisElements(entry.info.axis) != n)
            fail(RVX_E_STATE, about(file, "static item " + std::to_string(item.number) +
                                              ": data type and value count cannot change"));
        entry.info = info;
        if (file.defined) {
            check(nc_put_var(file.nc.get(), entry.varid, data), file,
                  "writing static item " + std::to_string(item.number));
            file.staticsChanged = true;
        } else {
            entry.pending.assign(bytes, bytes + size);
        }
        if (meshStatic && file.meshVar >= 0) file.meshChanged = true;
    }
    // The handle gives the values from the file from now on.
    std::vector<unsigned char>().swap(item.data);
    item.source = &file;
    item.sourceOpen = file.alive;
}

} // namespace tw::strata
