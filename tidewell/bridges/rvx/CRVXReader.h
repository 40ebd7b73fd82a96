// CRVXReader: the one user of Strata. It opens, creates, saves and closes one
// rvx file, keeps a snapshot of its header and the list of static items, reads
// item values into typed buffers, and keeps the values written through it
// until the file is saved. While no undo mark exists a timestep goes straight
// into Strata's working copy of the file (for a created file, one made in a
// private temporary directory once the static items are there), which only a
// save puts in place; every other value goes to an item file cache layered by
// the marks: in memory up to a bound, beyond it in temporary files.
//
// State: 0 closed, 1 opened read-only (the file's owner-write bit is clear),
// 2 opened for edit, 3 created (SetNewHeader). Items and static items count
// from 1, timesteps from 0. Statuses are Strata's (0 success); 2003 means the
// file does not exist or its status cannot be read.
#pragma once
#ifndef TIDEWELL_INTERNAL
#error "bridges/rvx/CRVXReader.h is internal to Tidewell; include its public headers only"
#endif

#include "bridges/rvx/CRVXBuffer.h"
#include "bridges/rvx/CRVXFileHeader.h"
#include "bridges/rvx/CRVXItemFileCache.h"
#include "foundation/CSmartPtr.h"
#include "model/CMarkRestoreInfo.h"
#include "runtime/CString.h"
#include "runtime/CTempDirectory.h"

#include <cstddef>
#include <map>
#include <utility>
#include <vector>

extern "C" {
typedef struct rvxFile rvxFile;
}

namespace Vorn {

class ABridge;
class AData;
class CSpatialInfo;

class CRVXReader : public CSmartPtrAble {
public:
    using RVXItemInfo = CRVXFileHeader::RVXItemInfo;
    enum EState { StateClosed = 0, StateReadOnly = 1, StateEdit = 2, StateCreate = 3 };
    static constexpr int kNoFile = 2003;

    // `owner` gives the times of timesteps that a created file never got
    // values for; it is not owned. Makes the temporary directory.
    explicit CRVXReader(ABridge* owner);
    // Closes the file without saving and removes the temporary directory.
    ~CRVXReader() override;
    CRVXReader(const CRVXReader&) = delete;
    CRVXReader& operator=(const CRVXReader&) = delete;

    // Closes the file; with `discardCache` the item file cache, its files and
    // the marks go too. The header snapshot and static items stay.
    virtual int Close(bool discardCache);
    // Closes, then starts a new file from `header` (0 timesteps): state 3.
    virtual int SetNewHeader(CSmartPtr<CRVXFileHeader> header);
    // Opens read-only or for edit by the file's owner-write bit.
    virtual int Open(CString fileName);
    // Writes the static items and every cached timestep into the file
    // `fileName` and puts it in place (through a temporary file, so a failed
    // save leaves the earlier file as it was). Under another name an opened
    // file is first copied there and the copy is edited; a working copy with
    // values written straight into it goes there instead, and stays for
    // another try when the save fails. Throws "Can not save. Reader is
    // closed" or "Can not save. Reader is readonly".
    virtual int Save(CString fileName);
    virtual int Flush();
    // The geometry of the file; null when it has none. The caller owns it.
    // Here the regular grid of the first item's axis, in as many dimensions
    // as its kind has (up to three).
    virtual CSpatialInfo* CreateSpatialInfo();
    // Puts a data object's values into the cache as the file's bathymetry.
    virtual void StoreBathymetry(AData* data);
    // One timestep of an item: from the cache when it was written, else from
    // the file; a timestep the file does not have gives delete values. Empty
    // for an unknown item or a failed read.
    virtual CRVXBuffer ReadItemTimestep(int item, int timestep, int& count, double& time);
    // As ReadItemTimestep, into `out` as floats (a float item of the file is
    // read straight into it). False, with `count` the item's value count,
    // when `capacity` does not match it or the read fails.
    bool ReadItemTimestepFloats(int item, int timestep, float* out, int capacity, int& count, double& time);
    virtual int GetItemStatistics(int item, double* minimum, double* maximum, double* mean);
    // Writes the cached values of (item, timestep) into the file.
    virtual int WriteItemTimestep(int item, int timestep);
    // Throws "Rvxu reader is closed." when closed; else StoreItemTimestep.
    virtual void PutItemTimestep(int item, int timestep, double time, const void* data);
    // As PutItemTimestep, taking over `values` (the item's data type and
    // value count) instead of copying them.
    void PutItemTimestepValues(int item, int timestep, double time, CRVXBuffer values);
    // A static item's values, from the cache or the file; empty on failure.
    virtual CRVXBuffer ReadStaticItem(int item, int& count);
    // The same straight into `out`, when the item holds `count` values of
    // data type `dataType`; false otherwise or when the read fails.
    bool ReadStaticValues(int item, int dataType, void* out, int count);
    virtual int WriteStaticItem(int item);
    // Put values into the cache (item axis count x element width bytes from
    // `data`). Throw a CString when the item does not exist or the
    // temporary file cannot be written.
    virtual void StoreStaticItem(int item, const void* data);
    // As StoreStaticItem, taking over `values` (the static's data type and
    // value count) instead of copying them.
    void StoreStaticValues(int item, CRVXBuffer values);
    virtual void StoreItemTimestep(int item, int timestep, double time, const void* data);

    // A new mark: later writes go to a new level. Returns its index (-1 when
    // the header state cannot be written).
    int AddMark(CString name);
    // Drops every level above `level` (-1: the newest mark) and brings item
    // infos and timestep count back to their state at that mark.
    void RestoreMark(int level);
    CMarkRestoreInfo* MarkRestoreInfo() { return &m_marks; }
    int MarkLevel() const { return m_markLevel; }
    // How many bytes of written values the cache holds in memory at most;
    // values written beyond go to temporary files. 0 puts every value on file.
    void SetMemoryBound(std::size_t bytes) { m_memoryBound = bytes; }
    // Bytes of written values held in memory now.
    std::size_t HeldBytes() const;
    // Whether timesteps written while no mark exists go straight into the
    // file being saved (the default) or into the cache like later ones.
    void SetWriteThrough(bool on) { m_writeThrough = on; }

    CSmartPtr<CRVXFileHeader> Header() const { return m_header; }
    std::vector<CSmartPtr<RVXItemInfo>>& StaticItems() { return m_statics; }
    int State() const { return m_state; }
    const CString& FileName() const { return m_fileName; }
    const CString& TempDirectory() const { return m_tempDir.Path(); }
    // Why the last failed Strata call or file operation failed.
    const CString& LastError() const { return m_lastError; }

protected:
    // Save, step by step: a copy under a new name, reopened for edit.
    int SaveCopy(const CString& fileName);
    // Throws for the states that cannot save.
    void CheckSavable() const;
    // Statics and cached timesteps into the file, then put in place.
    int WriteContents(const CString& fileName);
    // After a failed save: the file as it was before it, but for values
    // written straight into it, which stay for another try.
    void GiveUpSave(bool creating);

    // Strata status with its text kept.
    int Status(int status);
    // Keeps why something that is not a Strata call failed.
    void SetLastError(CString why) { m_lastError = std::move(why); }
    rvxFile* File() const { return m_file; }

private:
    CString CacheFileName(bool isStatic, int item, int timestep, int level) const;
    const CRVXItemFileCache* Lookup(bool isStatic, int item, int timestep) const;
    void Store(bool isStatic, int item, int timestep, double time, const RVXItemInfo& info, const void* data);
    // Keeps `values` under the cache name of (item, timestep) at the level
    // of the newest mark: in memory while the bound allows, else on file.
    void Store(bool isStatic, int item, int timestep, double time, CRVXBuffer values);
    // The values of a cache entry for writing into the file: those held, or
    // read back into `readBack`; null, with the reason kept, when the file
    // cannot be read back or holds another count than `count`.
    const CRVXBuffer* CachedValues(const CRVXItemFileCache& cached, int count, CRVXBuffer& readBack);
    const RVXItemInfo* ItemInfo(int item) const;
    // Writes a timestep straight into the file when no mark exists and the
    // file has the timestep or it is the next one; false when the values
    // are to be cached instead.
    bool WriteThrough(int item, int timestep, double time, const void* values);
    // Starts a created file in the temporary directory, with the cached
    // static items; false when they are not all there or that fails.
    bool BeginFile();
    // Drops the cache entry `name` with its file.
    void Forget(const CString& name);
    // Writes the file position's values from `values` (or delete values).
    int WriteDynamic(int item, int timestep, double time, const void* values);
    // Frees the Strata file without writing anything more.
    void Abandon();
    // Opens `fileName` again and keeps the current header snapshot.
    int Reopen(const CString& fileName);
    bool WriteHeaderState(int level);
    bool ReadHeaderState(int level);

    rvxFile* m_file = nullptr;
    CSmartPtr<CRVXFileHeader> m_header;
    CString m_fileName;
    int m_state = StateClosed;
    CTempDirectory m_tempDir;
    std::map<CString, CSmartPtr<CRVXItemFileCache>> m_cache;
    std::vector<CSmartPtr<RVXItemInfo>> m_statics;
    ABridge* m_owner;
    int m_markLevel = 0;
    CMarkRestoreInfo m_marks;
    // 1 GiB: a few hundred timesteps of a mesh of a million elements.
    std::size_t m_memoryBound = std::size_t(1) << 30;
    CString m_lastError;
    bool m_writeThrough = true;
    // The Strata file holds values that only a save puts in place (closing
    // drops them), ...
    bool m_unsaved = false;
    // ... it is a created file begun in the temporary directory, ...
    bool m_building = false;
    // ... or a write straight into it failed: later ones are cached.
    bool m_throughFailed = false;
};

} // namespace Vorn
