/* Scriptgate: the functions through which Octave (or MATLAB) scripts open
 * model files by handle, read their definitions, meshes and timesteps into
 * arrays, write timesteps back and save. Every function has C linkage and an
 * unmangled name; each also has a MEX entry of the same name (TWOpen.mex, ...)
 * so that a script calls h = TWOpen('estuary.rvxu', 200) directly.
 *
 * Handles are 0-based indices into one process-wide open-file table. Opening
 * appends an entry; closing empties it; entries are never removed, so a handle
 * is never handed out twice. Items count from 1, timesteps from 0.
 *
 * File kinds: 10 a .mesh file; 100 to 103 an rvx grid file (rvx0 time
 * series, rvx1 line, rvx2 grid, rvx3 volume); 200 to 203 an rvxu (flexible
 * mesh) file; 300 a CF/UGRID netCDF file that another model wrote (read
 * only).
 *
 * Errors are raised with mexErrMsgIdAndTxt under identifiers that begin
 * "RVXManager:Lib:"; a raise does not return. Every C++ object of a call is
 * released before the raise, and no array is created before the checks of a
 * call have passed, so a raise leaks nothing.
 *
 * Decisions where the behaviour was open:
 * - TWReadNumElmts, TWReadNumNodes and TWReadNumLayers give 0 for a file
 *   without a mesh (a regular grid, or a manager whose file did not open).
 * - The row count of TWReadItemTimestep and TWWriteItemTimestep for a data
 *   object whose carrier is neither elements nor nodes is the number of values
 *   its value iterator walks.
 * - TWReadElmtNodeConnectivity: an element with fewer nodes than columns has
 *   0 in the columns it lacks (node numbers start at 1, so 0 is "no node"); a
 *   mesh that is not three-dimensional has 3 columns.
 * - The TWClose warning "Data file not open (%i)" names the handle given.
 * - Item number 0 and below, and timesteps below 0, fail the item and timestep
 *   checks like numbers beyond the end. TWReadTime checks its timestep against
 *   the default time axis with the "RVXManager:Lib:maxTimeStepExceeded" text.
 * - Library exceptions: while opening they count as a failed open (the handle
 *   is returned); while saving they make TWSave return 0; while reading or
 *   writing a timestep they raise that call's errorUnknown or errorWriting.
 * - TWReadRegSizes of a file without a regular grid is an empty 1 x 0 row;
 *   TWReadNodes of a file with neither grid nor mesh, and TWReadElmts of one
 *   with neither, are empty 0 x 0 matrices; TWReadProjection without a
 *   projection is the empty string; TWGetFileName of an entry without a bridge
 *   (unknown kind) is the empty string and TWSetFileName ignores it.
 * - TWWriteItemTimestep raises on every failure, so it returns 0 or raises; it
 *   returns -1 only if a raise returns, which Octave's never does. Values that
 *   are not a real double array raise
 *   "RVXManager:Lib:writeItemTimestep:wrongType".
 * - TWReadItemTimestep of an rvxu file takes the values from the bridge's
 *   reader (its cache of written values, else the file), as the bridge would,
 *   without building a data object of the whole mesh for them: the same
 *   values in the same order, several times faster for large meshes. Other
 *   files go through the item's data object and its value iterator.
 * - The MEX entries check their arguments and raise "RVXManager:Lib:usage"
 *   with the call's signature for a wrong count or type of arguments.
 * - The table lives as long as the library stays loaded; `clear all` in
 *   Octave may unload it together with the MEX files and so close every file.
 */
#ifndef SCRIPTGATE_H
#define SCRIPTGATE_H

#include "mex.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SCRIPTGATE_API __attribute__((visibility("default")))

SCRIPTGATE_API int TWOpen(const char* fileName, int kind);
SCRIPTGATE_API int TWIsOpen(int handle);
SCRIPTGATE_API void TWClose(int handle);
SCRIPTGATE_API int TWCloseAll(void);
SCRIPTGATE_API int TWSave(int handle);
SCRIPTGATE_API mxArray* TWGetFileName(int handle);
SCRIPTGATE_API void TWSetFileName(int handle, const char* fileName);
SCRIPTGATE_API mxArray* TWReadProjection(int handle);
/* count x 7 cell array: name, type text, unit text, int32 1 for values on
 * elements (0 on nodes), int32 type code, int32 unit code, undefined value. */
SCRIPTGATE_API mxArray* TWReadItemDefs(int handle);
SCRIPTGATE_API int TWReadNumDims(int handle);
SCRIPTGATE_API int TWReadNumElmts(int handle);
SCRIPTGATE_API int TWReadNumNodes(int handle);
SCRIPTGATE_API int TWReadNumLayers(int handle);
/* 1 x 3: time-axis kind, timestep count, step in seconds (kinds 1 and 3) or -1. */
SCRIPTGATE_API mxArray* TWReadTemporalDef(int handle);
/* 1 x 6 date rows: year, month, day, hour, minute, second with milliseconds. */
SCRIPTGATE_API mxArray* TWReadTemporalStartEnd(int handle);
SCRIPTGATE_API mxArray* TWReadTime(int handle, int timestep);
SCRIPTGATE_API mxArray* TWReadRegSizes(int handle);
SCRIPTGATE_API mxArray* TWReadItemTimestep(int handle, int item, int timestep);
SCRIPTGATE_API int TWWriteItemTimestep(int handle, int item, int timestep, const mxArray* values);
/* Mesh: element centres, NumElements x 3; regular grid: 3 x 3 with columns
 * (XMin, YMin, ZMin), (DX, DY, DZ), (XCount, YCount, ZCount). */
SCRIPTGATE_API mxArray* TWReadElmts(int handle);
SCRIPTGATE_API mxArray* TWReadNodes(int handle);
/* NumElements x 3 (flat mesh) or x 6 (layered mesh) node numbers from 1. */
SCRIPTGATE_API mxArray* TWReadElmtNodeConnectivity(int handle);

#ifdef __cplusplus
}
#endif

#endif
