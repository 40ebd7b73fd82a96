// CPyFile: a model file open for Python, the object behind tidewell.File.
// It holds the data manager. The library's file work is serialised
// process-wide (netCDF-C, under the rvx, rvxu and UGRID bridges, is not
// thread-safe) by a lock that is taken only while the interpreter lock is
// released, so that reads from several Python threads neither race nor block
// the other threads' Python work.
#pragma once

#include "bridges/CBridgeRegistry.h"
#include "foundation/CSmartPtr.h"
#include "model/CTidewell.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <mutex>
#include <string>
#include <vector>

namespace Vorn {

class AData;
class CFEMInfo;

class CPyFile {
public:
    // Opens `path` with the format its content (else its extension) names;
    // throws TidewellError with the reason.
    explicit CPyFile(const std::string& path);
    ~CPyFile();
    CPyFile(const CPyFile&) = delete;
    CPyFile& operator=(const CPyFile&) = delete;

    const std::string& Path() const { return m_path; }
    const char* Format() const { return m_format->name; }
    const char* FormatDescription() const { return m_format->DescriptionOf(CString(m_path.c_str())); }
    bool IsOpen() const { return bool(m_manager); }
    void Close();

    // The definitions as plain Python values (the package makes objects of
    // them).
    pybind11::dict FileDefinition();
    pybind11::dict TemporalDefinition();
    pybind11::dict SpatialDefinition();
    pybind11::list ItemDefinitions();
    // One time value per timestep: days since 1899-12-30 on calendar axes,
    // seconds from the first timestep on relative ones, the index otherwise.
    pybind11::array_t<double> Times();
    // Bridge notes: what the file holds that is not read.
    pybind11::list Notes();

    // Item `item` (from 1) at timestep `t` (from 0), or at the date `days`.
    pybind11::array_t<float> Read(int item, int t);
    pybind11::array_t<float> ReadAt(int item, double days);
    // Item `item` at timestep `t` from `values` (NaN: undefined); a
    // timestep at the end of the axis extends it.
    void Write(int item, int t, pybind11::array_t<float, pybind11::array::c_style | pybind11::array::forcecast> values);
    // Saves to `path`, or to the file's own name when empty.
    void Save(const std::string& path);

    // Mesh geometry: node x, y, z (n x 3); element node indices from 0,
    // -1 where an element has fewer nodes than the widest (e x k).
    pybind11::array_t<double> NodeCoordinates();
    pybind11::array_t<int> Connectivity();
    pybind11::array_t<double> ElementCentres();

    // For the work functions: the manager, the item (checked).
    CTidewell& Manager();
    CItemDef& Item(int item);
    // Item `item` with its timestep `t` checked.
    CItemDef& CheckedTimestep(int item, int t);
    // The lock around the library's file work. Recursive, so that a progress
    // callback may read while the work it follows holds the lock.
    static std::recursive_mutex& LibraryMutex();
    // The values of a data object as a new array (the GIL held).
    static pybind11::array_t<float> ToArray(AData& data);

private:
    CFEMInfo* Mesh();
    // Raises TidewellError with `message` about this file.
    [[noreturn]] void Fail(const CString& message) const;

    std::string m_path;
    const CBridgeFormat* m_format = nullptr;
    CSmartPtr<CTidewell> m_manager;
    // Per item, the data object that reads refill.
    std::vector<CSmartPtr<AData>> m_data;
};

// The exception that library errors become (tidewell.TidewellError).
class CPyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace Vorn
