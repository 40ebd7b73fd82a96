// CRvxuBridge: the bridge for rvxu (flexible mesh) files. The mesh is kept as
// nine static items; dynamic items hold values on elements (data type 2001)
// or on nodes (2002). A layered three-dimensional mesh has the z coordinate of
// every node at every timestep as its first item (type qtyIItemGeometry3D).
// Values written are kept by the reader's item file cache until Save; marks
// layer that cache, so writes can be undone (AddMark, RestoreMark, PopMark).
#pragma once

#include <span>

#include "bridges/rvx/ARVXBridge.h"
#include "foundation/VornVariant.h"
#include "spatial/EDataCarrier.h"
#include "tidewell_export.h"

#include <functional>
#include <map>
#include <vector>

namespace Vorn {

class CFEMData;
class CItemDef;

class TIDEWELL_EXPORT CRvxuBridge : public ARVXBridge {
public:
    // Becomes `manager`'s bridge at once (see ABridge); options "FileType" 1,
    // "StatType" 1, "TimeAxisType" 3, "DataType" 2001.
    explicit CRvxuBridge(CTidewell* manager);
    ~CRvxuBridge() override;

    // Opens the file and hands file, temporal, spatial and item definitions to
    // the manager; (5, 3, s) for a Strata status s, (0, 3, 1) when the file
    // is not a valid rvxu file (LastError says why).
    CTWError Open(CString fileName) override;
    // Starts a new file from the manager's definitions and the options. The
    // mesh must then be written with WriteBathymetry before Save.
    CTWError Create() override;
    // Carries the item definitions into the header and saves (see CRVXReader).
    CTWError Save(CString fileName) override;

    CTWError ReadItemDefinitions(CSmartPtr<CItemDefinitions>* defs) override;
    CTWError WriteItemDefinitions(CSmartPtr<CItemDefinitions> defs) override;
    CTWError ReadSpatialDefinition(CSmartPtr<CSpatialDef>* def) override;
    CTWError WriteSpatialDefinition(CSmartPtr<CSpatialDef> def) override;

    // A data object on the mesh with every value undefined.
    CSmartPtr<AData> AllocateItemData(int item) override;
    // Values equal to the item's undefined value read as undefined. In a
    // layered file the nodes also move to the z coordinates of the timestep.
    CTWError ReadItemTimestep(int item, int timestep, CSmartPtr<AData>* data) override;
    // Undefined values are written as the item's undefined value. In a
    // layered file the nodes' z coordinates go to item 1 as well.
    CTWError WriteItemTimestep(int item, int timestep, CSmartPtr<AData> data) override;
    CSmartPtr<AData> AllocateSpatialData() override;
    // The z coordinates of a layered file; (0, 4, 0) for a flat one.
    CTWError ReadSpatialTimestep(int timestep, CSmartPtr<AData>* data) override;
    CTWError WriteSpatialTimestep(int timestep, CSmartPtr<AData> data) override;
    // The mesh with each node's z coordinate as its value.
    CTWError ReadBathymetry(CSmartPtr<AData>* data) override;
    // Stores the data object's mesh as the file's static items.
    CTWError WriteBathymetry(CSmartPtr<AData> data) override;

    // A mesh data object with as many nodes and elements as the file's mesh.
    bool IsDataValid(AData& data) override;

    int AddMark(CString name) override;
    void RestoreMark(int mark) override;
    CMarkRestoreInfo* MarkRestoreInfo() override;

    // False with the reason in `message` for a layered file whose first item
    // is not the z coordinate.
    bool Validate(CString& message);

private:
    // Data type 2001 or 2002 on a three-dimensional mesh.
    bool Is3D() const;
    // Where the file keeps an item's values.
    EDataCarrier CarrierOf(int item) const;
    // Item definitions' names, types, units and undefined values into the header.
    void CarryItemDefinitions();
    // A data object on the mesh with every value empty; `z`, when given,
    // replaces the node heights (a layered mesh at one timestep).
    CSmartPtr<CFEMData> MakeData(EDataCarrier carrier, int unit, const VornVariant& undef, int itemNo,
                                 std::span<const float> z);
};

} // namespace Vorn
