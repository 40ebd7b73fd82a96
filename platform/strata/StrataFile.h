// An open rvx file: its netCDF id, its working copy and where values go.
//
// Layout in the netCDF file (classic model, 64-bit offset (CDF-2), which every
// tool of the field opens; CDF-5 files written earlier are read and edited too):
// - global attributes: title, source (application title), Conventions, and the
//   header fields as tw_* attributes; custom block i (from 0) as tw_block_<i>_name
//   and tw_block_<i>_data, the latter of the block's type;
// - "time" (unlimited) with the CF coordinate "time" (seconds since the start
//   date of a calendar axis, plain seconds on a relative axis, no units on an
//   undefined one) and "tw_time", the times as given, its auxiliary coordinate;
// - one variable per item (time, ...) and per static item (...), marked by
//   tw_item or tw_static and carrying long_name, units, _FillValue and the item
//   info as tw_* attributes;
// - where PROJ knows the projection, a CF grid mapping variable ("crs") that the
//   data variables name in grid_mapping;
// - for two-dimensional rvxu meshes also "mesh2d" (UGRID mesh_topology) and
//   "mesh2d_face_nodes" (every face anticlockwise); static items 2 and 3 are
//   its node coordinates.
#pragma once

#include "runtime/CAtomicReplace.h"
#include "strata/NcHandles.h"
#include "strata/StrataModel.h"

#include <sys/types.h>
#include <utility>

namespace tw::strata {

struct StaticEntry {
    ItemInfo info;
    int varid = -1;                     // -1 until defined in the file
    std::vector<unsigned char> pending; // values of a new file, until its variables exist
};

} // namespace tw::strata

struct rvxFile {
    enum class Mode { Read, Edit, Create };

    Mode mode = Mode::Read;
    rvxHeader* header = nullptr;
    std::string name;                  // the target path, or the label of a memory image
    std::vector<unsigned char> memory; // the image of a file opened from memory
    tw::strata::NcId nc;
    CAtomicReplace work;       // the working copy; not active while the target is open read-only
    bool defined = false;      // the file's variables exist (a new file: after its first data)
    bool failed = false;       // an earlier save failed half-way; only closing is left
    bool meshChanged = false;  // a static of the mesh topology was rewritten
    bool staticsChanged = false;

    std::vector<int> itemVars; // variable of item n at n-1
    std::vector<tw::strata::StaticEntry> statics;
    int recordDim = -1, timeVar = -1, rawTimeVar = -1;
    int meshVar = -1, connectivityVar = -1;

    // Values go in without netCDF's fill: a new record would otherwise be
    // written twice, fill values first. The (timestep, item) pairs of records
    // added without that item's values get its delete values before anything
    // reads them and before the file is saved.
    std::vector<std::pair<int, int>> unfilled;

    int cursorTimestep = 0, cursorItem = 1;
    std::size_t nextStatic = 0; // index of the static the next rvxStaticRead gives
    // Held by the statics read from this file; expires with it.
    std::shared_ptr<const bool> alive = std::make_shared<const bool>(true);

    ~rvxFile();
};

namespace tw::strata {

// Opening: reads the header, items and statics into a new header and checks
// that every count agrees with the arrays and the file's size.
std::unique_ptr<rvxHeader> openFile(rvxFile& file, const std::string& name, bool edit);
std::unique_ptr<rvxHeader> openMemory(rvxFile& file, const void* data, std::size_t size,
                                      const std::string& label);
void createFile(rvxFile& file, const std::string& name, rvxHeader& header);

// Saving: writes what is pending and puts the working copy in place.
void publish(rvxFile& file);
// The working copy is put in place of `name` from the next save on.
void retarget(rvxFile& file, const std::string& name);

void findDynamic(rvxFile& file, int timestep, int item);
void readDynamic(rvxFile& file, double* time, void* buffer);
void writeDynamic(rvxFile& file, double time, const void* buffer);

// Minimum, maximum, sum and number of the values that are not the delete value.
struct Statistics {
    double minimum = 0, maximum = 0, sum = 0;
    std::size_t count = 0;
    void add(const ItemInfo& info, const void* values, std::size_t n);
};
Statistics itemStatistics(rvxFile& file, int item);
// Time of the last timestep minus that of the first, as the times were given.
double timeSpan(rvxFile& file);

// The info of static `index`; its values are read later by staticValues.
void readStatic(rvxFile& file, std::size_t index, rvxStatic& out);
// The values of a static into `buffer` (its count times its element width):
// those it holds, else those of its file now.
void staticValues(const rvxStatic& item, void* buffer);
void writeStatic(rvxFile& file, rvxStatic& item, const void* data);

// A message about the file: "path: " and what.
std::string about(const rvxFile& file, const std::string& what);

} // namespace tw::strata
