/*
 * Drives the reading and writing of an rvx file through Strata on behalf of a bridge. Open loads a
 * CRVXFileHeader snapshot and the infos of the static items; reads look in the cache of written
 * values first (Lookup) and then in the file. Writes go through Store: straight into the file when
 * WriteThrough accepts them, otherwise into m_cache entries named by item, timestep and mark
 * level. Those entries are held in memory up to m_memoryBound bytes and kept in temporary files
 * beyond that. Save writes the statics, then every item for each timestep up to the last cached
 * one, then flushes; marks record header state so RestoreMark can drop later writes.
 */
#include "bridges/rvx/CRVXReader.h"

#include "model/ABridge.h"
#include "model/CRegularGridInfo.h"
#include "runtime/CAtomicReplace.h"
#include "runtime/CFileDescriptor.h"
#include "spatial/AData.h"
#include "strata/strata.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Vorn {

namespace {

struct StaticDeleter {
    // Lets a unique_ptr free a Strata static, so every early return releases it.
    void operator()(rvxStatic* s) const { rvxStaticDestroy(s); }
};
using StaticHandle = std::unique_ptr<rvxStatic, StaticDeleter>;

// Static `item` of an open file with its data type and value count; the
// Strata status of the first step that fails.
int FindStatic(rvxHeader* handle, rvxFile* file, int item, StaticHandle& out, int& dataType, int& count) {
    // Moves the file to the static item and then reads it; a read that succeeds but yields no
    // static gives RVX_E_NOT_FOUND.
    if (int s = rvxFindItemStatic(handle, file, item)) return s;
    rvxStatic* raw = nullptr;
    if (int s = rvxStaticRead(file, &raw)) return s;
    if (!raw) return RVX_E_NOT_FOUND;
    out.reset(raw);
    if (int s = rvxGetItemInfo(rvxItemS(raw), nullptr, nullptr, nullptr, nullptr, nullptr, &dataType)) return s;
    // dataType and count both come from the static's item info, and the element count's status is
    // the result.
    return rvxGetItemElements(rvxItemS(raw), &count);
}

CQzDateTime LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // tm_sec can be 60 during a leap second, so it is capped at 59 to keep the seconds within a
    // minute.
    return CQzDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                       std::min(local.tm_sec, 59));
}

// The 13 bytes of a delete value in a header state file: 4 unused bytes, the
// variant's type byte (tag and undefined mark), 8 value bytes.
void EncodeValue(const VornVariant& v, unsigned char out[13]) {
    std::memset(out, 0, 13);
    // Example: an undefined float puts its type tag combined with UndefMark in byte 4 and the
    // float's bytes in bytes 5 to 8, leaving bytes 9 to 12 zero.
    out[4] = static_cast<unsigned char>(v.Type() | (v.IsUndef() ? VornVariant::UndefMark : 0));
    switch (v.Type()) {
    case VornVariant::TypeInt:
    case VornVariant::TypeLong: {
        // Int and long both take 4 bytes; the tag byte records which of the two it was.
        const std::int32_t i = static_cast<int>(v);
        std::memcpy(out + 5, &i, 4);
        break;
    }
    case VornVariant::TypeFloat: {
        const float f = static_cast<float>(v);
        std::memcpy(out + 5, &f, 4);
        break;
    }
    case VornVariant::TypeDouble: {
        const double d = static_cast<double>(v);
        std::memcpy(out + 5, &d, 8);
        break;
    }
    default: break;
    }
}

VornVariant DecodeValue(const unsigned char in[13]) {
    // The tag is the low four bits. An unknown tag gives an empty variant.
    const int tag = in[4] & 0x0F;
    VornVariant v;
    if (tag == VornVariant::TypeInt || tag == VornVariant::TypeLong) {
        std::int32_t i;
        std::memcpy(&i, in + 5, 4);
        v = tag == VornVariant::TypeInt ? VornVariant(static_cast<int>(i)) : VornVariant(static_cast<long>(i));
    } else if (tag == VornVariant::TypeFloat) {
        float f;
        std::memcpy(&f, in + 5, 4);
        v = f;
    } else if (tag == VornVariant::TypeDouble) {
        double d;
        std::memcpy(&d, in + 5, 8);
        v = d;
    }
    // The undefined mark is applied after the value, so even an empty variant can come back
    // undefined.
    if (in[4] & VornVariant::UndefMark) v.SetUndef();
    return v;
}

} // namespace

// Strata is initialised before the reader makes any other call.
CRVXReader::CRVXReader(ABridge* owner) : m_owner(owner) { rvxInitSystem(); }

CRVXReader::~CRVXReader() {
    // Nothing unsaved is written now: the file is freed as it stands on disk.
    Abandon();
    // Close(true) also drops the cache, its temporary files and the marks.
    Close(true);
}

int CRVXReader::Status(int status) {
    // Keeps the Strata error text for a failing status and passes the status through unchanged, so
    // calls can be wrapped inline.
    if (status != 0) m_lastError = rvxLastErrorText();
    return status;
}

// ---- files ----

int CRVXReader::Close(bool discardCache) {
    int status = 0;
    if (m_unsaved && m_file) {
        // What was written straight into the file goes unsaved with it.
        Abandon();
        // Abandon has already cleared m_file, so the close below is skipped; in edit mode the
        // header handle is freed here instead.
        if (m_state == StateEdit && m_header) m_header->DestroyStrataHeader();
    }
    // The write-through flags are reset however the file ends.
    m_unsaved = m_building = m_throughFailed = false;
    if (m_header && m_header->handle && m_file) {
        status = Status(rvxFileClose(m_header->handle, m_file));
        m_file = nullptr;
        // Freed whatever the close reported: the file is gone either way.
        m_header->DestroyStrataHeader();
    }
    m_state = StateClosed;
    // Close(false) keeps the cache and the marks, so SaveCopy can reopen under a new name with
    // pending writes still in place.
    if (discardCache) {
        m_cache.clear();
        m_tempDir.RemoveFiles();
        m_marks.marks.clear();
        m_markLevel = 0;
    }
    return status;
}

void CRVXReader::Abandon() {
    if (m_file && m_header && m_header->handle) rvxFileAbandon(m_header->handle, m_file);
    m_file = nullptr;
}

int CRVXReader::SetNewHeader(CSmartPtr<CRVXFileHeader> header) {
    Close(true);
    int status = 0;
    if (header) {
        // A new file starts without timesteps; Store and WriteThrough raise the count as timesteps
        // are written.
        header->numTimesteps = 0;
        status = Status(header->CreateStrataHeader());
        if (status == 0) m_header = header;
    }
    if (status == 0) m_state = StateCreate;
    return status;
}

int CRVXReader::Open(CString fileName) {
    if (m_state != StateClosed) Close(true);
    struct stat st {};
    if (::stat(fileName.GetString(), &st) != 0) {
        m_lastError = CString::Formatted("%s: cannot open: %s", fileName.GetString(), std::strerror(errno));
        return kNoFile;
    }
    // A file its owner may write is opened for editing and any other file read-only. Only the
    // owner bit is checked, not who runs the process.
    const bool edit = (st.st_mode & S_IWUSR) != 0;
    rvxHeader* handle = nullptr;
    rvxFile* file = nullptr;
    if (int s = Status(edit ? rvxFileEdit(fileName.GetString(), &handle, &file)
                            : rvxFileRead(fileName.GetString(), &handle, &file)))
        return s;
    // A successful open that yields no header leaves the reader closed with status 0.
    if (!handle) return 0;

    // The snapshot holds the Strata header (and with it the file) from here,
    // so a load that fails or throws frees both.
    CSmartPtr<CRVXFileHeader> header = new CRVXFileHeader();
    header->handle = handle;
    if (int s = Status(rvxEnablePlugin(handle, file))) return s;
    if (int s = header->Load(handle)) return Status(s);

    if ((header->timeAxisKind < 1 || header->timeAxisKind > 4) && !header->items.empty()) {
        // Without a time axis Strata reports no count: find the first timestep
        // the file does not have (doubling, then halving).
        const auto has = [&](int t) { return rvxFindItemDynamic(handle, file, t, 1) == 0; };
        int lo = 0, hi = 1;
        while (hi < (1 << 30) && has(hi - 1)) lo = hi, hi *= 2;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (has(mid)) lo = mid + 1;
            else hi = mid;
        }
        header->numTimesteps = lo;
        // Moves the file back to timestep 0 after the probes; the status of this call is not
        // checked.
        rvxFindItemDynamic(handle, file, 0, 1);
    }

    int nodes = 0, elements = 0, dimension = 0, layers = 0;
    // The mesh counts go into every dynamic item info; the static infos read below do not get
    // them.
    if (header->MeshCounts(nodes, elements, dimension, layers))
        for (const CSmartPtr<RVXItemInfo>& info : header->items) {
            info->numNodes = nodes;
            info->numElements = elements;
            info->dimension = dimension;
            info->numLayers = layers;
        }

    // The static items' infos; their values are read when asked for.
    std::vector<CSmartPtr<RVXItemInfo>> statics;
    // Moves the file to the static block, then reads statics until Strata hands back none.
    if (int s = Status(rvxFindBlockStatic(handle, file))) return s;
    for (;;) {
        rvxStatic* raw = nullptr;
        if (int s = Status(rvxStaticRead(file, &raw))) return s;
        if (!raw) break;
        // Each static is freed at the end of its iteration, and only its info is kept.
        StaticHandle item(raw);
        CSmartPtr<RVXItemInfo> info = new RVXItemInfo();
        if (int s = Status(info->Load(rvxItemS(item.get())))) return s;
        statics.push_back(info);
    }

    // The reader's members are set only once everything has loaded. Every failure returns before
    // this point, leaving the reader closed.
    m_header = header;
    m_file = file;
    m_fileName = fileName;
    m_statics = std::move(statics);
    m_state = edit ? StateEdit : StateReadOnly;
    return 0;
}

int CRVXReader::Reopen(const CString& fileName) {
    CSmartPtr<CRVXFileHeader> kept = m_header;
    // Marking the reader closed stops Open from calling Close(true), which would drop the cache.
    m_state = StateClosed;
    const int status = Open(fileName);
    if (status == 0 && kept && m_header && kept != m_header) {
        // The caller's changes to the snapshot stay; the file's header handle moves in.
        kept->DestroyStrataHeader();
        // kept's old handle is freed first, and it then takes the handle that the fresh snapshot
        // gives up.
        kept->handle = m_header->ReleaseStrataHeader();
        m_header = kept;
    }
    return status;
}

int CRVXReader::SaveCopy(const CString& fileName) {
    // Values written straight into the file go with it to the new name; the
    // file it came from stays as it was.
    if (m_unsaved) return Status(rvxFileRetarget(m_header->handle, m_file, fileName.GetString()));
    // There is nothing to copy for a new or closed file, or when the name is unchanged; Save then
    // writes in place.
    if ((m_state != StateReadOnly && m_state != StateEdit) || fileName == m_fileName) return 0;
    // The copy is opened for editing next: it must be the owner's to write.
    CAtomicReplace copy;
    CString error;
    // The copy is committed with owner read and write permission, which Open takes as editable. A
    // read-only reader saved under another name therefore becomes an edit reader of the copy.
    if (!copy.Begin(fileName, error) || !copy.CopyFrom(m_fileName, error) || !copy.Commit(error, S_IRUSR | S_IWUSR)) {
        m_lastError = error;
        return RVX_E_SYSTEM;
    }
    // Close(false) keeps the cache, so the save that follows writes the pending values into the
    // copy.
    Close(false);
    return Reopen(fileName);
}

void CRVXReader::CheckSavable() const {
    if (m_state == StateClosed) throw "Can not save. Reader is closed";
    if (m_state == StateReadOnly) throw "Can not save. Reader is readonly";
}

int CRVXReader::WriteContents(const CString& fileName) {
    const bool creating = m_state == StateCreate;
    // A created file is made only at the save, unless write-through has already begun it
    // (m_building).
    if (creating && !m_building) {
        if (!m_header || !m_header->handle) return RVX_E_ARGUMENT;
        if (int s = Status(rvxFileCreate(fileName.GetString(), m_header->handle, &m_file))) return s;
    }
    int status = 0;
    try {
        // Statics are written first, in item order, and any non-zero status stops the rest.
        for (int i = 1; status == 0 && i <= static_cast<int>(m_statics.size()); ++i) status = WriteStaticItem(i);
        int last = -1;
        // The last timestep is the highest found among cached dynamic entries, judged by name;
        // with none, last stays -1 and no timestep is written. Every item is written for each
        // timestep up to it, with delete values wherever nothing was cached.
        for (const auto& [name, entry] : m_cache)
            if (name.str().find("/dyn_") != std::string::npos) last = std::max(last, entry->Timestep());
        const int items = m_header ? static_cast<int>(m_header->items.size()) : 0;
        for (int t = 0; status == 0 && t <= last; ++t)
            for (int item = 1; status == 0 && item <= items; ++item) status = WriteItemTimestep(item, t);
        if (status == 0) status = Status(rvxFileFlush(m_header->handle, m_file));
    } catch (...) {
        // A throw, such as WriteStaticItem's for a missing static, gives up the save and is then
        // passed on.
        GiveUpSave(creating);
        throw;
    }
    if (status != 0) {
        GiveUpSave(creating);
        return status;
    }
    // The file exists now; later saves edit it.
    m_fileName = fileName;
    m_state = StateEdit;
    m_unsaved = m_building = false;
    return 0;
}

void CRVXReader::GiveUpSave(bool creating) {
    // Values written straight into the file are nowhere else: the file stays
    // for another save. Otherwise nothing half-written reaches the file and
    // the cache still holds the values.
    if (m_unsaved) return;
    // The partial file is abandoned, and an edited file is reopened from disk, while the cache
    // keeps the values for another save.
    Abandon();
    if (!creating) Reopen(m_fileName);
}

int CRVXReader::Save(CString fileName) {
    // SaveCopy first moves the reader onto fileName when the name differs. CheckSavable then
    // throws for a reader that is closed or still read-only.
    if (int s = SaveCopy(fileName)) return s;
    CheckSavable();
    return WriteContents(fileName);
}

int CRVXReader::Flush() {
    // Values written straight into the file reach it only by a save.
    if (m_unsaved) return 0;
    // This reaches the file only when nothing has been written straight into it.
    return Status(rvxFileFlush(m_header ? m_header->handle : nullptr, m_file));
}

// ---- geometry ----

CSpatialInfo* CRVXReader::CreateSpatialInfo() {
    if (!m_header || m_header->items.empty()) return nullptr;
    const RVXItemInfo& a = *m_header->items.front();
    // Only the dimensions of the axis kind count: D0 has none, D1 to D3 one
    // to three; a fourth dimension is not part of the grid.
    const int dims = a.axisKind == 2 ? 1 : a.axisKind == 5 ? 2 : a.axisKind == 8 || a.axisKind == 11 ? 3 : 0;
    // A D4 axis has all four counts checked and multiplied into the cell total, but the grid gets
    // only three of them.
    const int counted = a.axisKind == 11 ? 4 : dims;
    const auto fail = [&](CString why) -> CSpatialInfo* {
        m_lastError = m_fileName + ": " + why;
        return nullptr;
    };
    static const char* const kAxes[4] = {"x", "y", "z", "the fourth dimension"};
    long long cells = 1;
    for (int d = 0; d < counted; ++d) {
        if (a.counts[d] < 1)
            return fail(CString::Formatted("item '%s' has %d cells along %s, not a positive count", a.name.GetString(),
                                           a.counts[d], kAxes[d]));
        cells *= a.counts[d];
        // The product is checked after every factor, so it never exceeds int max times int max and
        // the long long cannot overflow. Example: counts 100, 100 and 10 give 100000 cells.
        if (cells > 0x7fffffff)
            return fail(CString::Formatted("item '%s' has more cells per timestep than a grid can hold",
                                           a.name.GetString()));
    }
    // Origins and spacings are checked only for the grid's own dimensions.
    for (int d = 0; d < dims; ++d) {
        if (!std::isfinite(a.origins[d]))
            return fail(CString::Formatted("item '%s' has origin %s along %s, not a finite coordinate",
                                           a.name.GetString(), CRVXBuffer::Text(a.origins[d], 1).c_str(), kAxes[d]));
        if (!std::isfinite(a.spacings[d]) || a.spacings[d] <= 0)
            return fail(CString::Formatted("item '%s' has spacing %s along %s, not a positive distance",
                                           a.name.GetString(), CRVXBuffer::Text(a.spacings[d], 1).c_str(), kAxes[d]));
    }
    // The header's geography must be finite too, including an orientation derived from Q40_Misc.
    const struct {
        const char* name;
        double value;
    } place[3] = {{"longitude", m_header->longitude},
                  {"latitude", m_header->latitude},
                  {"orientation", m_header->orientation}};
    for (const auto& p : place)
        if (!std::isfinite(p.value))
            return fail(CString::Formatted("the grid's '%s' is %s, not a finite number", p.name,
                                           CRVXBuffer::Text(p.value).c_str()));
    double origins[3] = {0, 0, 0}, spacings[3] = {0, 0, 0};
    int counts[3] = {0, 0, 0};
    // Unused dimensions keep 0 for origin, spacing and count, so a D0 item gives an all-zero grid.
    for (int d = 0; d < dims; ++d) origins[d] = a.origins[d], spacings[d] = a.spacings[d], counts[d] = a.counts[d];
    return new CRegularGridInfo(CCoordinate(m_header->longitude, m_header->latitude, 0), m_header->orientation,
                                origins[0], origins[1], origins[2], spacings[0], spacings[1], spacings[2], counts[0],
                                counts[1], counts[2]);
}

void CRVXReader::StoreBathymetry(AData* data) {
    if (!data || !m_header || m_header->items.empty()) return;
    // A data type 1 file with exactly three items and at least one static keeps the values in
    // static item 1; any other file keeps them in item 1 at timestep 0.
    const bool isStatic = m_header->dataType == 1 && m_header->items.size() == 3 && !m_statics.empty();
    const RVXItemInfo& info = isStatic ? *m_statics.front() : *m_header->items.front();
    CRVXBuffer values(info.dataType, info.ValueCount());
    CSmartPtr<AValueIterator> it = data->GetValueIterator(false);
    // Filling stops at whichever is shorter, the item's count or the iterator, and values not
    // reached keep what the buffer constructor gave them.
    for (int i = 0; i < values.Count() && it && it->next(); ++i) values.Set(i, static_cast<double>(it->value()));
    // The values go through the same checks and cache as any other write.
    if (isStatic)
        StoreStaticItem(1, values.Data());
    else
        StoreItemTimestep(1, 0, 0.0, values.Data());
}

// ---- values ----

const CRVXFileHeader::RVXItemInfo* CRVXReader::ItemInfo(int item) const {
    // Items start at 1. Anything outside 1 to the item count, or a missing header, gives null.
    if (!m_header || item < 1 || item > static_cast<int>(m_header->items.size())) return nullptr;
    return m_header->items[static_cast<std::size_t>(item - 1)].get();
}

CString CRVXReader::CacheFileName(bool isStatic, int item, int timestep, int level) const {
    // A name records kind, item, timestep and mark level: for example, dir/dyn_3_7.2 is item 3,
    // timestep 7, written at level 2. Statics always use timestep 0.
    return CString::Formatted(isStatic ? "%s/sta_%d_%d.%d" : "%s/dyn_%d_%d.%d", m_tempDir.Path().GetString(), item,
                              timestep, level);
}

const CRVXItemFileCache* CRVXReader::Lookup(bool isStatic, int item, int timestep) const {
    if (m_cache.empty()) return nullptr;
    // The search runs from the current mark level downwards, so the newest entry not above
    // m_markLevel wins.
    for (int level = m_markLevel; level >= 0; --level) {
        const auto it = m_cache.find(CacheFileName(isStatic, item, isStatic ? 0 : timestep, level));
        if (it != m_cache.end()) return it->second.get();
    }
    return nullptr;
}

CRVXBuffer CRVXReader::ReadItemTimestep(int item, int timestep, int& count, double& time) {
    time = 0.0;
    // Cached values take precedence over the file, including values written but not yet saved.
    if (const CRVXItemFileCache* cached = Lookup(false, item, timestep)) {
        count = cached->Count();
        time = cached->Time();
        return cached->ReadBack();
    }
    const RVXItemInfo* info = ItemInfo(item);
    // An item the header lists but Strata cannot find reads as count 0 with an empty buffer.
    if (!info || !m_header->handle || !rvxItemD(m_header->handle, item)) {
        count = 0;
        return CRVXBuffer();
    }
    count = info->ValueCount();
    CRVXBuffer values = CRVXBuffer::Unfilled(info->dataType, count);
    if (!values) return values;
    // A timestep the file lacks, or a reader with no open file, reads as all delete values rather
    // than as an error.
    if (!m_file || rvxFindItemDynamic(m_header->handle, m_file, timestep, item) != 0) {
        values.Fill(info->deleteValue);
        return values;
    }
    if (Status(rvxReadItemTimeStep(m_header->handle, m_file, &time, values.Data())) != 0) return CRVXBuffer();
    return values;
}

bool CRVXReader::ReadItemTimestepFloats(int item, int timestep, float* out, int capacity, int& count, double& time) {
    time = 0.0;
    const RVXItemInfo* info = ItemInfo(item);
    count = info ? info->ValueCount() : 0;
    // The caller's capacity must equal the item's value count exactly; merely being large enough
    // fails.
    if (!info || !out || count != capacity) return false;
    // Float items that are not cached are read straight into out without an intermediate buffer.
    // Every other case converts value by value.
    if (info->dataType == 1 && !Lookup(false, item, timestep) && m_file && m_header->handle &&
        rvxFindItemDynamic(m_header->handle, m_file, timestep, item) == 0)
        return Status(rvxReadItemTimeStep(m_header->handle, m_file, &time, out)) == 0;
    const CRVXBuffer values = ReadItemTimestep(item, timestep, count, time);
    if (!values || values.Count() != capacity) return false;
    for (int i = 0; i < capacity; ++i) out[i] = static_cast<float>(values.At(i));
    return true;
}

int CRVXReader::GetItemStatistics(int item, double* minimum, double* maximum, double* mean) {
    // Without a header, a null item is passed to Strata.
    return Status(rvxGetItemStatsGlobal(m_header ? rvxItemD(m_header->handle, item) : nullptr, minimum, maximum, mean));
}

int CRVXReader::WriteDynamic(int item, int timestep, double time, const void* values) {
    const int found = rvxFindItemDynamic(m_header->handle, m_file, timestep, item);
    // Whether the timestep is found or not, the write follows; any other status from the find is
    // returned.
    if (found != 0 && found != RVX_E_NOT_FOUND) return Status(found);
    return Status(rvxWriteItemTimeStep(m_header->handle, m_file, time, values));
}

int CRVXReader::WriteItemTimestep(int item, int timestep) {
    // Closed and read-only readers write nothing and report success.
    if (m_state != StateEdit && m_state != StateCreate) return 0;
    const RVXItemInfo* info = ItemInfo(item);
    if (!info) return RVX_E_ARGUMENT;
    if (const CRVXItemFileCache* cached = Lookup(false, item, timestep)) {
        CRVXBuffer readBack;
        // Cached values must still match the item's current value count. A mismatch or an
        // unreadable file gives RVX_E_SYSTEM.
        const CRVXBuffer* values = CachedValues(*cached, info->ValueCount(), readBack);
        return values ? WriteDynamic(item, timestep, cached->Time(), values->Data()) : RVX_E_SYSTEM;
    }
    if (m_state == StateEdit || m_building) {
        // A timestep the file has keeps its values; one beyond its end (written
        // for another item only) gets delete values.
        const int found = rvxFindItemDynamic(m_header->handle, m_file, timestep, item);
        // A timestep the file already has returns 0 here; only a not-found result falls through.
        if (found != RVX_E_NOT_FOUND) return Status(found);
    }
    CRVXBuffer values(info->dataType, info->ValueCount());
    values.Fill(info->deleteValue);
    // The time of a filler timestep comes from the owning bridge, or is 0 without one.
    const double time = m_owner ? m_owner->ReadTimestepValue(timestep) : 0.0;
    return WriteDynamic(item, timestep, time, values.Data());
}

void CRVXReader::PutItemTimestep(int item, int timestep, double time, const void* data) {
    if (m_state == StateClosed) throw "Rvxu reader is closed.";
    StoreItemTimestep(item, timestep, time, data);
}

void CRVXReader::PutItemTimestepValues(int item, int timestep, double time, CRVXBuffer values) {
    if (m_state == StateClosed) throw "Rvxu reader is closed.";
    const RVXItemInfo* info = ItemInfo(item);
    if (!info) throw CString::Formatted("Item %d does not exist", item);
    if (timestep < 0) throw CString::Formatted("Timestep %d does not exist", timestep);
    // The buffer must match the item's data type and count exactly, and a mismatch throws a
    // CString.
    if (values.DataType() != info->dataType || values.Count() != info->ValueCount())
        throw CString::Formatted("Item %d takes %s of data type %d", item,
                                 CString::Counted(info->ValueCount(), "value").GetString(), info->dataType);
    Store(false, item, timestep, time, std::move(values));
}

const CRVXBuffer* CRVXReader::CachedValues(const CRVXItemFileCache& cached, int count, CRVXBuffer& readBack) {
    // Values held in memory are used in place, while file values are read into readBack. The
    // caller keeps readBack alive for as long as the returned pointer is used.
    const CRVXBuffer* values = cached.Held();
    if (!values) {
        readBack = cached.ReadBack();
        values = &readBack;
    }
    if (*values && values->Count() == count) return values;
    m_lastError = CString::Formatted("%s: cannot read back the values written there", cached.FileName().GetString());
    return nullptr;
}

CRVXBuffer CRVXReader::ReadStaticItem(int item, int& count) {
    count = 0;
    if (const CRVXItemFileCache* cached = Lookup(true, item, 0)) {
        count = cached->Count();
        return cached->ReadBack();
    }
    if (!m_file || !m_header || !m_header->handle) return CRVXBuffer();
    StaticHandle st;
    int dataType = 0, n = 0;
    // Only statics of data types 1 to 4 are read back; any other type gives an empty buffer.
    if (Status(FindStatic(m_header->handle, m_file, item, st, dataType, n)) != 0 || dataType < 1 || dataType > 4)
        return CRVXBuffer();
    CRVXBuffer values = CRVXBuffer::Unfilled(dataType, n);
    if (!values || Status(rvxStaticGetData(st.get(), values.Data())) != 0) return CRVXBuffer();
    count = n;
    return values;
}

bool CRVXReader::ReadStaticValues(int item, int dataType, void* out, int count) {
    if (const CRVXItemFileCache* cached = Lookup(true, item, 0)) {
        // The cached entry must match the requested type and count, because the caller has sized
        // out for them.
        if (cached->DataType() != dataType || cached->Count() != count) return false;
        CRVXBuffer readBack;
        const CRVXBuffer* values = CachedValues(*cached, count, readBack);
        if (!values) return false;
        std::memcpy(out, values->Data(), values->Bytes());
        return true;
    }
    if (!m_file || !m_header || !m_header->handle) return false;
    StaticHandle st;
    int type = 0, n = 0;
    // File statics must also match in type and count before rvxStaticGetData writes into out.
    return Status(FindStatic(m_header->handle, m_file, item, st, type, n)) == 0 && type == dataType && n == count &&
           Status(rvxStaticGetData(st.get(), out)) == 0;
}

int CRVXReader::WriteStaticItem(int item) {
    if (m_state != StateEdit && m_state != StateCreate) return 0;
    // A created file begun early has its statics already.
    const bool created = m_state == StateCreate && !m_building;
    const CRVXItemFileCache* cached = Lookup(true, item, 0);
    if (!cached) {
        // A new file must receive every static item, and a missing one throws. When editing,
        // statics never stored through the reader stay as the file has them.
        if (created) throw CString::Formatted("All static items are required. Item = %d missing.", item);
        return 0;
    }
    CRVXBuffer readBack;
    const CRVXBuffer* values = CachedValues(*cached, cached->Count(), readBack);
    if (!values) return RVX_E_SYSTEM;
    rvxStatic* raw = nullptr;
    // Editing rewrites the static the file already has, keeping that static's info. A created
    // static has its info set from m_statics below.
    if (!created) {
        if (int s = Status(rvxFindItemStatic(m_header->handle, m_file, item))) return s;
        if (int s = Status(rvxStaticRead(m_file, &raw))) return s;
        if (!raw) return RVX_E_NOT_FOUND;
    } else {
        if (int s = Status(rvxStaticCreate(&raw))) return s;
    }
    StaticHandle st(raw);
    if (created && item <= static_cast<int>(m_statics.size()))
        if (int s = Status(m_statics[static_cast<std::size_t>(item - 1)]->Store(rvxItemS(st.get())))) return s;
    return Status(rvxStaticWrite(m_header->handle, m_file, st.get(), values->Data()));
}

void CRVXReader::Store(bool isStatic, int item, int timestep, double time, const RVXItemInfo& info,
                       const void* data) {
    // Written straight into the file, the values are not copied at all.
    if (!isStatic && WriteThrough(item, timestep, time, data)) return;
    // data must point to at least ValueCount() values of the item's data type; exactly that many
    // bytes are copied.
    CRVXBuffer values = CRVXBuffer::Unfilled(info.dataType, info.ValueCount());
    // With zero bytes, as for an item whose count is 0, data is not touched.
    if (values.Bytes()) std::memcpy(values.Data(), data, values.Bytes());
    Store(isStatic, item, timestep, time, std::move(values));
}

void CRVXReader::Store(bool isStatic, int item, int timestep, double time, CRVXBuffer values) {
    // Dynamic values go straight into the file when WriteThrough takes them; otherwise they enter
    // the cache.
    if (!isStatic && WriteThrough(item, timestep, time, values.Data())) return;
    // If the temporary directory could not be made, every cached write throws its error text.
    if (m_tempDir.Path().IsEmpty()) throw CString(m_tempDir.Error());
    // Entries take a level equal to the number of marks, so writes made after mark k sit at level
    // k + 1 and RestoreMark(k) drops them.
    const int level = m_marks.Count();
    CString name = CacheFileName(isStatic, item, timestep, level);
    // The values this write replaces are not counted against the bound.
    const auto replaced = m_cache.find(name);
    std::size_t held = HeldBytes();
    if (replaced != m_cache.end() && replaced->second->Held()) held -= replaced->second->Held()->Bytes();
    CSmartPtr<CRVXItemFileCache> entry;
    // Example: with a 100 MB bound and 90 MB held, a 20 MB write replacing a 15 MB held entry
    // gives 75 + 20 = 95 MB, so it stays in memory. Without the replacement it would be 110 MB and
    // the values would go to a file.
    if (held + values.Bytes() <= m_memoryBound) {
        // An earlier write of the same name may have gone to a file.
        if (replaced != m_cache.end() && !replaced->second->Held()) ::unlink(name.GetString());
        entry = new CRVXItemFileCache(timestep, item, time, std::move(values), name);
    } else {
        CString error;
        // A failed write throws its error text before the cache changes.
        if (!CRVXItemFileCache::WriteFile(name, values.Data(), values.Bytes(), error)) throw error;
        entry = new CRVXItemFileCache(timestep, item, time, values.Count(), values.DataType(), name);
    }
    // The current level follows the write, so the next Lookup sees it.
    m_markLevel = level;
    m_cache[name] = entry;
    // The timestep count grows to cover the highest timestep written: writing timestep 9 makes it
    // at least 10.
    if (!isStatic && m_header) m_header->numTimesteps = std::max(m_header->numTimesteps, timestep + 1);
}

bool CRVXReader::WriteThrough(int item, int timestep, double time, const void* values) {
    // There is no write-through while a mark is set, so writes after a mark stay in the cache
    // where RestoreMark can undo them. There is none either once a write-through has failed.
    if (!m_writeThrough || m_throughFailed || m_marks.Count() > 0 || !m_header) return false;
    // A created file begins with its first timestep.
    if (m_state == StateCreate && !m_file && (timestep != 0 || !BeginFile())) return false;
    if ((m_state != StateEdit && m_state != StateCreate) || !m_file || !m_header->handle) return false;
    // A timestep further on waits in the cache: those before it get delete
    // values at the save, with the times they have then.
    if (timestep > 0 && rvxFindItemDynamic(m_header->handle, m_file, timestep - 1, item) != 0) return false;
    if (WriteDynamic(item, timestep, time, values) != 0) {
        // No working copy beside the file, a full disk: the cache takes over.
        m_throughFailed = true;
        return false;
    }
    // m_unsaved makes Flush wait for a save, makes SaveCopy retarget the file, and makes Close
    // abandon it.
    m_unsaved = true;
    // Values kept before for the same place are out of date.
    Forget(CacheFileName(false, item, timestep, 0));
    m_header->numTimesteps = std::max(m_header->numTimesteps, timestep + 1);
    return true;
}

bool CRVXReader::BeginFile() {
    // The file can begin only when every static is already cached, because a created file needs
    // its statics written first.
    if (m_tempDir.Path().IsEmpty() || !m_header || !m_header->handle) return false;
    const int statics = static_cast<int>(m_statics.size());
    for (int i = 1; i <= statics; ++i)
        if (!Lookup(true, i, 0)) return false;
    // The file is built inside the temporary directory; SaveCopy later hands rvxFileRetarget the
    // name to save under.
    const CString name = m_tempDir.Path() + "/unsaved";
    int status = Status(rvxFileCreate(name.GetString(), m_header->handle, &m_file));
    try {
        // WriteStaticItem throwing, as it does for a missing static, counts as a failure here.
        for (int i = 1; status == 0 && i <= statics; ++i) status = WriteStaticItem(i);
    } catch (...) {
        status = RVX_E_SYSTEM;
    }
    if (status != 0) {
        // The save makes the file from the cache instead.
        Abandon();
        m_throughFailed = true;
        return false;
    }
    // The file holds the statics from here on.
    for (int i = 1; i <= statics; ++i) Forget(CacheFileName(true, i, 0, 0));
    // m_building tells WriteContents that the file already exists, and tells WriteStaticItem that
    // its statics are in.
    m_building = m_unsaved = true;
    return true;
}

void CRVXReader::Forget(const CString& name) {
    const auto kept = m_cache.find(name);
    if (kept == m_cache.end()) return;
    // A file-backed entry's temporary file is removed along with it.
    if (!kept->second->Held()) ::unlink(name.GetString());
    m_cache.erase(kept);
}

std::size_t CRVXReader::HeldBytes() const {
    std::size_t bytes = 0;
    // Only entries held in memory count toward m_memoryBound.
    for (const auto& [name, entry] : m_cache)
        if (const CRVXBuffer* held = entry->Held()) bytes += held->Bytes();
    return bytes;
}

void CRVXReader::StoreStaticItem(int item, const void* data) {
    if (item < 1 || item > static_cast<int>(m_statics.size()))
        throw CString::Formatted("Static item %d does not exist", item);
    Store(true, item, 0, 0.0, *m_statics[static_cast<std::size_t>(item - 1)], data);
}

void CRVXReader::StoreStaticValues(int item, CRVXBuffer values) {
    if (item < 1 || item > static_cast<int>(m_statics.size()))
        throw CString::Formatted("Static item %d does not exist", item);
    const RVXItemInfo& info = *m_statics[static_cast<std::size_t>(item - 1)];
    if (values.DataType() != info.dataType || values.Count() != info.ValueCount())
        throw CString::Formatted("Static item %d takes %s of data type %d", item,
                                 CString::Counted(info.ValueCount(), "value").GetString(), info.dataType);
    Store(true, item, 0, 0.0, std::move(values));
}

void CRVXReader::StoreItemTimestep(int item, int timestep, double time, const void* data) {
    const RVXItemInfo* info = ItemInfo(item);
    if (!info) throw CString::Formatted("Item %d does not exist", item);
    if (timestep < 0) throw CString::Formatted("Timestep %d does not exist", timestep);
    Store(false, item, timestep, time, *info, data);
}

// ---- marks ----

bool CRVXReader::WriteHeaderState(int level) {
    if (!m_header || m_tempDir.Path().IsEmpty()) return false;
    // The layout, in host byte order, is the item count, then qtyType, unit and 13 delete-value
    // bytes per item, then numTimesteps. That is 8 + 21 bytes per item in all, so 3 items take 71
    // bytes.
    std::vector<unsigned char> bytes;
    const auto put32 = [&](std::int32_t v) {
        const auto* p = reinterpret_cast<const unsigned char*>(&v);
        bytes.insert(bytes.end(), p, p + 4);
    };
    put32(static_cast<std::int32_t>(m_header->items.size()));
    for (const CSmartPtr<RVXItemInfo>& info : m_header->items) {
        put32(info->qtyType);
        put32(info->unit);
        unsigned char value[13];
        EncodeValue(info->deleteValue, value);
        bytes.insert(bytes.end(), value, value + 13);
    }
    put32(m_header->numTimesteps);
    CString error;
    const CString name = CString::Formatted("%s/header.%d", m_tempDir.Path().GetString(), level);
    if (!CRVXItemFileCache::WriteFile(name, bytes.data(), bytes.size(), error)) {
        m_lastError = error;
        return false;
    }
    return true;
}

bool CRVXReader::ReadHeaderState(int level) {
    const CString name = CString::Formatted("%s/header.%d", m_tempDir.Path().GetString(), level);
    std::error_code ec;
    const auto size = std::filesystem::file_size(name.str(), ec);
    // Fewer than 8 bytes cannot hold the two counts.
    if (ec || size < 8 || !m_header) return false;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    const CFileDescriptor fd(::open(name.GetString(), O_RDONLY | O_CLOEXEC));
    // A single read must return the whole file, or the state counts as unreadable.
    if (!fd.IsOpen() || ::read(fd.Get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return false;
    std::size_t at = 0;
    const auto get32 = [&]() {
        std::int32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        at += 4;
        return v;
    };
    const std::int32_t count = get32();
    // The size must match the stored count exactly, or the file is refused.
    if (count < 0 || bytes.size() != 8 + static_cast<std::size_t>(count) * 21) return false;
    // Items added since the mark are dropped. If there are now fewer items than were stored, they
    // are not recreated, and the extra stored values are skipped.
    if (static_cast<std::size_t>(count) < m_header->items.size()) m_header->items.resize(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t type = get32();
        const std::int32_t unit = get32();
        const VornVariant value = DecodeValue(bytes.data() + at);
        at += 13;
        if (static_cast<std::size_t>(i) >= m_header->items.size()) continue;
        RVXItemInfo& info = *m_header->items[static_cast<std::size_t>(i)];
        info.qtyType = type;
        info.unit = unit;
        info.deleteValue = value;
    }
    // Restores the timestep count as it was at the mark.
    m_header->numTimesteps = get32();
    return true;
}

int CRVXReader::AddMark(CString name) {
    // A mark's level is its index: writes made before it carry that level, and writes after it the
    // next one.
    m_marks.marks.push_back(new CMarkRestoreItem(LocalNow(), name));
    const int level = m_marks.Count() - 1;
    if (!WriteHeaderState(level)) {
        // Without a saved header state the mark is removed again and -1 is returned.
        m_marks.marks.pop_back();
        return -1;
    }
    m_markLevel = level;
    return level;
}

void CRVXReader::RestoreMark(int level) {
    const int count = m_marks.Count();
    if (count == 0) return;
    // A level of -1 means the newest mark.
    if (level == -1) level = count - 1;
    if (level < 0 || level >= count) return;
    m_markLevel = level;
    // Levels above the restored one hold the writes made after that mark; going up to count also
    // covers writes made after the newest mark.
    for (int l = level + 1; l <= count; ++l) {
        const CString suffix = CString::Formatted(".%d", l);
        m_tempDir.RemoveFiles(suffix);
        for (auto it = m_cache.begin(); it != m_cache.end();)
            it = it->first.str().ends_with(suffix.str()) ? m_cache.erase(it) : std::next(it);
    }
    m_marks.marks.resize(static_cast<std::size_t>(level) + 1);
    // Header state is read from the restored level downwards, and the first readable one is used.
    for (int l = level; l >= 0; --l)
        if (ReadHeaderState(l)) break;
}

} // namespace Vorn
