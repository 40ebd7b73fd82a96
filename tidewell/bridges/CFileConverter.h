// CFileConverter: turns one model file into another of another format, for
// the command and every other front end. Today: a .mesh file's mesh and
// bathymetry into an rvxu file with one node item; an rvxu or UGRID file's
// mesh with one item's timestep into a .mesh file (element values become
// node values); a UGRID file whole into an rvxu file (on elements unless
// every item lies on nodes: node values then become element values). The
// output is put in place whole or not at all.
#pragma once

#include "runtime/CString.h"
#include "tidewell_export.h"

namespace Vorn {

class TIDEWELL_EXPORT CFileConverter {
public:
    struct COptions {
        int item = 1;     // the item written to a .mesh file, from 1
        int timestep = 0; // its timestep, from 0
    };

    // Converts `in` to `out`, the formats chosen by the registry (content of
    // `in`, extension of `out`); false with a one-line reason naming the file
    // at fault in `why`.
    static bool Convert(const CString& in, const CString& out, const COptions& options, CString& why);
    // True when the registry's formats of `from` and `to` (by name) can be
    // converted.
    static bool CanConvert(const char* from, const char* to);

private:
    static bool MeshToRvxu(const CString& in, const CString& out, CString& why);
    // Every item at every timestep of a file of `format`.
    static bool ToRvxu(const char* format, const CString& in, const CString& out, CString& why);
    // One item's timestep of a file of `format`.
    static bool ToMesh(const char* format, const CString& in, const CString& out, const COptions& options,
                       CString& why);
};

} // namespace Vorn
