// strata: reading and writing rvx and rvxu files.
//
// A file is a netCDF file (classic model, 64-bit data) that CF tools read as it
// is; two-dimensional rvxu meshes are UGRID-1.0 meshes as well. Handles are
// opaque. Every function that returns int returns a status: 0 is success, a
// negative value is the netCDF error code that caused the failure, a positive
// one is a RVX_E_ code below. rvxLastErrorText() gives the text of the calling
// thread's last failure, naming the file, item or value concerned.
//
// Data types: 1 float, 2 double, 3 byte (signed), 4 int, 5 unsigned int,
// 6 short, 7 unsigned short; element widths 4, 8, 1, 4, 4, 2, 2 bytes.
// Items and static items are numbered from 1, timesteps from 0.
//
// Saving: rvxFileCreate and the first change of a file opened with rvxFileEdit
// work on a temporary copy ("tw_XXXXXX" beside the target); rvxFileFlush and
// rvxFileClose sync it and rename it over the target. Until then the target is
// untouched. A process killed in between leaves that "tw_*" file behind.
#pragma once

#include <cstddef>

extern "C" {

typedef struct rvxHeader rvxHeader;           // header: file fields, time axis, items, blocks
typedef struct rvxFile rvxFile;               // an open file, bound to one header
typedef struct rvxItem rvxItem;               // item info; owned by its header or static
typedef struct rvxStatic rvxStatic;           // a static item with its values; owned by caller
typedef struct rvxCustomBlock rvxCustomBlock; // a custom block; owned by its header

enum {
    RVX_OK = 0,
    RVX_E_ARGUMENT = 3001,  // a null handle, a bad number or an unknown data type
    RVX_E_NOT_FOUND = 3002, // no such item, static item or timestep
    RVX_E_BAD_FILE = 3003,  // not an rvx file, or its contents contradict each other
    RVX_E_LIMIT = 3004,     // a count or size beyond what the file or the library allows
    RVX_E_STATE = 3005,     // not allowed now: read-only file, wrong time-axis kind, ...
    RVX_E_SYSTEM = 3006,    // an operating-system call failed (temporary file, rename, sync)
    RVX_E_MEMORY = 3007,    // out of memory
};

// Text of this thread's last failure; kept until the next failure.
const char* rvxLastErrorText(void);

// ---- Files ------------------------------------------------------------------

int rvxInitSystem(void); // once per user; may be called repeatedly
// Opens read-only; *header and *file are new.
int rvxFileRead(const char* name, rvxHeader** header, rvxFile** file);
// Opens for changes; the first change copies the file to a temporary beside it.
int rvxFileEdit(const char* name, rvxHeader** header, rvxFile** file);
// Opens `size` bytes of a file image read-only (copied); `label` names it in messages.
int rvxFileReadMemory(const void* data, std::size_t size, const char* label, rvxHeader** header,
                      rvxFile** file);
int rvxEnablePlugin(rvxHeader* header, rvxFile* file); // accepted for compatibility; no effect
// Starts a new file `name` from `header` (which must not be bound to a file); 0 timesteps.
int rvxFileCreate(const char* name, rvxHeader* header, rvxFile** file);
// Writes pending changes, syncs, and puts the file in place; the file stays open.
int rvxFileFlush(rvxHeader* header, rvxFile* file);
// As flush, then frees `file` (also on failure, then the target stays as before).
int rvxFileClose(rvxHeader* header, rvxFile* file);
// Frees `file` without saving: the temporary is removed, the target stays as before.
int rvxFileAbandon(rvxHeader* header, rvxFile* file);
// Makes the next flush put the changed file in place of `name` instead of its
// own target, which then stays as it was; the file goes on under `name`.
// Only a file with changes since its last flush can be saved elsewhere.
int rvxFileRetarget(rvxHeader* header, rvxFile* file, const char* name);
// Frees the header with its items and blocks; a file still bound to it is abandoned.
int rvxHeaderDestroy(rvxHeader* header);

// ---- Header -----------------------------------------------------------------
// Texts returned through const char** live until the header changes or is destroyed.

int rvxGetFileType(const rvxHeader* header, int* fileType);
int rvxGetDataType(const rvxHeader* header, int* dataType); // the application's code
int rvxGetStatType(const rvxHeader* header, int* statType);
int rvxGetFileTitle(const rvxHeader* header, const char** title);
int rvxGetAppTitle(const rvxHeader* header, const char** appTitle);
// A new header with `itemCount` items of default info (float, axis D0).
int rvxHeaderCreate(int fileType, const char* title, const char* appTitle, int version,
                    int itemCount, int statType, rvxHeader** header);
int rvxSetDataType(rvxHeader* header, int dataType);

// ---- Time axis ----------------------------------------------------------------
// Kinds: 0 none, 1 equidistant time, 2 non-equidistant time, 3 equidistant
// calendar, 4 non-equidistant calendar. `count` is the number of timesteps in
// the file. A getter of another kind than the header's fails with RVX_E_STATE.
// Any out-pointer may be null. For non-equidistant axes `span` is the time of
// the last timestep minus that of the first.

int rvxGetTimeAxisType(const rvxHeader* header, int* kind);
int rvxGetEqTimeAxis(const rvxHeader* header, int* unit, double* start, double* step,
                     int* count, int* startIndex);
int rvxGetNeqTimeAxis(const rvxHeader* header, int* unit, double* start, double* span,
                      int* count, int* startIndex);
int rvxGetEqCalendarAxis(const rvxHeader* header, const char** startDate, const char** startTime,
                         int* unit, double* start, double* step, int* count, int* startIndex);
int rvxGetNeqCalendarAxis(const rvxHeader* header, const char** startDate,
                          const char** startTime, int* unit, double* start, double* span,
                          int* count, int* startIndex);
int rvxSetEqTimeAxis(rvxHeader* header, int unit, double start, double step, int startIndex);
int rvxSetNeqTimeAxis(rvxHeader* header, int unit, double start, int startIndex);
// startDate "YYYY-MM-DD", startTime "HH:MM:SS"; they also give the CF time reference.
int rvxSetEqCalendarAxis(rvxHeader* header, const char* startDate, const char* startTime, int unit,
                         double start, double step, int startIndex);
int rvxSetNeqCalendarAxis(rvxHeader* header, const char* startDate, const char* startTime,
                          int unit, double start, int startIndex);

// ---- Geography ----------------------------------------------------------------

int rvxGetGeoInfoType(const rvxHeader* header, int* type); // 1: a projection is stored, else 0
int rvxGetGeoInfoUTMProj(const rvxHeader* header, const char** projection, double* longitude,
                         double* latitude, double* orientation);
int rvxSetGeoInfoUTMProj(rvxHeader* header, const char* projection, double longitude,
                         double latitude, double orientation);

// ---- Items --------------------------------------------------------------------
// Axis kinds: 1 D0, 2 D1, 5 D2, 8 D3, 11 D4 equidistant; 3, 6, 9 non-equidistant
// and 4, 7, 10 time-varying (reported as read, never written by this library).
// An item holds counts[0] times every further count above 1 values.

int rvxGetNoOfItems(const rvxHeader* header, int* count);
rvxItem* rvxItemD(rvxHeader* header, int number); // dynamic item `number`; null when absent
int rvxGetItemInfo(const rvxItem* item, int* qtyType, const char** qtyText, const char** name,
                   int* unit, const char** unitText, int* dataType);
// Texts of type and unit come from the qty tables.
int rvxSetItemInfo(rvxItem* item, int qtyType, const char* name, int unit, int dataType);
int rvxGetItemAxisType(const rvxItem* item, int* kind);
int rvxGetItemAxisEqD0(const rvxItem* item, int* unit, const char** unitText);
// Arrays hold one entry per dimension (1 to 4); any pointer may be null.
int rvxGetItemAxisEqD1(const rvxItem* item, int* unit, const char** unitText, int* counts,
                       float* origins, float* spacings);
int rvxGetItemAxisEqD2(const rvxItem* item, int* unit, const char** unitText, int* counts,
                       float* origins, float* spacings);
int rvxGetItemAxisEqD3(const rvxItem* item, int* unit, const char** unitText, int* counts,
                       float* origins, float* spacings);
int rvxGetItemAxisEqD4(const rvxItem* item, int* unit, const char** unitText, int* counts,
                       float* origins, float* spacings);
int rvxSetItemAxisEqD0(rvxItem* item, int unit);
int rvxSetItemAxisEqD1(rvxItem* item, int unit, const int* counts, const float* origins,
                       const float* spacings);
int rvxSetItemAxisEqD2(rvxItem* item, int unit, const int* counts, const float* origins,
                       const float* spacings);
int rvxSetItemAxisEqD3(rvxItem* item, int unit, const int* counts, const float* origins,
                       const float* spacings);
int rvxSetItemAxisEqD4(rvxItem* item, int unit, const int* counts, const float* origins,
                       const float* spacings);
// Minimum, maximum and mean of the stored values that are not the delete value,
// over all timesteps (dynamic item of an open file) or over a static's values.
int rvxGetItemStatsGlobal(const rvxItem* item, double* minimum, double* maximum, double* mean);
int rvxGetItemElements(const rvxItem* item, int* count); // values per timestep or static

// ---- Delete values --------------------------------------------------------------
// Kept per item. The one of the item's data type is its _FillValue; short
// items use the int value and unsigned short items the unsigned int value.

int rvxGetDeleteValFloat(const rvxItem* item, float* value);
int rvxGetDeleteValDouble(const rvxItem* item, double* value);
int rvxGetDeleteValByte(const rvxItem* item, signed char* value);
int rvxGetDeleteValInt(const rvxItem* item, int* value);
int rvxGetDeleteValUnsignedInt(const rvxItem* item, unsigned int* value);
int rvxSetDeleteValFloat(rvxItem* item, float value);
int rvxSetDeleteValDouble(rvxItem* item, double value);
int rvxSetDeleteValByte(rvxItem* item, signed char value);
int rvxSetDeleteValInt(rvxItem* item, int value);
int rvxSetDeleteValUnsignedInt(rvxItem* item, unsigned int value);

// ---- Dynamic values ---------------------------------------------------------------
// A file has a position (timestep, item), (0, 1) after opening. Find sets it;
// each read or write advances it to the next item, then to the next timestep.

// Sets the position; RVX_E_NOT_FOUND when that timestep is not in the file
// (the position is set all the same, so that the next timestep can be written).
int rvxFindItemDynamic(rvxHeader* header, rvxFile* file, int timestep, int item);
// Reads the values at the position into `buffer` (rvxGetItemElements values).
int rvxReadItemTimeStep(rvxHeader* header, rvxFile* file, double* time, void* buffer);
// Writes at the position, which must be an existing timestep or the next one.
int rvxWriteItemTimeStep(rvxHeader* header, rvxFile* file, double time, const void* buffer);

// ---- Static items ---------------------------------------------------------------------

int rvxFindBlockStatic(rvxHeader* header, rvxFile* file); // the next read gives static 1
int rvxFindItemStatic(rvxHeader* header, rvxFile* file, int number); // next read gives `number`
// *item = the next static item with its values, or null after the last one.
int rvxStaticRead(rvxFile* file, rvxStatic** item);
rvxItem* rvxItemS(rvxStatic* item); // the static's item info; lives as long as the static
int rvxStaticGetData(const rvxStatic* item, void* buffer); // copies rvxGetItemElements values
int rvxStaticCreate(rvxStatic** item); // a new static with default info and no values
// A static from rvxStaticRead replaces its values (same type and count); a new
// one is appended as the next static item.
int rvxStaticWrite(rvxHeader* header, rvxFile* file, rvxStatic* item, const void* data);
int rvxStaticDestroy(rvxStatic* item);

// ---- Custom blocks ----------------------------------------------------------------------

int rvxGetCustomBlockRef(rvxHeader* header, rvxCustomBlock** first); // null when none
// Any out-pointer may be null; `data` receives size values of the block's type.
int rvxGetCustomBlock(const rvxCustomBlock* block, int* dataType, const char** name, int* size,
                      void* data, rvxCustomBlock** next);
// Appends a block; a block of the same name is replaced where it stands.
int rvxAddCustomBlock(rvxHeader* header, int dataType, const char* name, int size,
                      const void* data);
}
