// CRVXUReader: the reader of rvxu (flexible mesh) files. The mesh is stored as
// nine static items: node id, x, y, z (double precision; single precision is
// read too), node code, element id, element code, nodes per element, and the
// node ids of all elements one after the other.
#pragma once
#ifndef TIDEWELL_INTERNAL
#error "bridges/rvx/CRVXUReader.h is internal to Tidewell; include its public headers only"
#endif

#include "bridges/rvx/CRVXReader.h"

namespace Vorn {

class CRVXUReader : public CRVXReader {
public:
    // Static items of the mesh, numbered from 1.
    enum EStatic {
        NodeId = 1,
        NodeX,
        NodeY,
        NodeZ,
        NodeCode,
        ElementId,
        ElementCode,
        ElementNodeCount,
        ElementNodes,
        StaticCount = ElementNodes
    };

    explicit CRVXUReader(ABridge* owner) : CRVXReader(owner) {}

    int SetNewHeader(CSmartPtr<CRVXFileHeader> header) override;
    // As the base, and an opened file also takes the snapshot's header fields
    // and item infos (a created one got them with its header).
    int Save(CString fileName) override;
    // A CFEMInfo from the nine static items; null, with LastError saying
    // why, when they do not form a mesh.
    CSpatialInfo* CreateSpatialInfo() override;
    // A finite-element data object's mesh as the nine static items. Throws a
    // plain text for other data or a mesh of another size than the file's.
    void StoreBathymetry(AData* data) override;

private:
    // The file's name of a static item, or the one Create gives it.
    CString StaticName(int item);
    // Null, with "FILE: why" kept as the last error.
    CSpatialInfo* NoMesh(CString why);
};

} // namespace Vorn
