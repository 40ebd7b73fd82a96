// CMeshBridge: the bridge for .mesh text files, a triangle or quadrangle mesh
// with one bathymetry value per node. The file shows as one item,
// "Bathymetry", on an undefined time axis of one timestep, read and written as
// finite-element data on the nodes. Writes go to a private working copy that
// Save copies to the target; the opened file itself is never written.
#pragma once

#include "model/ABridge.h"
#include "runtime/CTempFile.h"
#include "tidewell_export.h"

namespace Vorn {

class TIDEWELL_EXPORT CMeshBridge : public ABridge {
public:
    // Becomes `manager`'s bridge at once (see ABridge).
    explicit CMeshBridge(CTidewell* manager);
    ~CMeshBridge() override;

    // Reads the mesh and sets the manager's definitions; a file that cannot be
    // read leaves bridge and manager as they were.
    CTWError Open(CString fileName) override;
    // Nothing to set up for a mesh file.
    CTWError Create() override;
    // Copies the working copy (after a write) or the opened file to
    // `fileName` through a temporary file beside it, so a failed save leaves an
    // existing target untouched. The bridge's file name becomes `fileName`.
    CTWError Save(CString fileName) override;
    // Deletes the working copy; the definitions stay with the manager.
    CTWError Close() override;

    // A new node-carried data object of the working copy or the opened file.
    // When the file cannot be parsed the result is a failure and *data stays.
    CTWError ReadBathymetry(CSmartPtr<AData>* data) override;
    // Writes a finite-element data object to the working copy.
    CTWError WriteBathymetry(CSmartPtr<AData> data) override;
    // The bathymetry; null when it cannot be read.
    CSmartPtr<AData> AllocateItemData(int item) override;
    // The bathymetry whatever the item and timestep; the spatial filters and
    // filtering switch of the object *data held move to the new object.
    CTWError ReadItemTimestep(int item, int timestep, CSmartPtr<AData>* data) override;
    CTWError WriteItemTimestep(int item, int timestep, CSmartPtr<AData> data) override;
    // Throws a CNotSupportedException (by pointer).
    CSmartPtr<AData> AllocateSpatialData() override;

    // Not part of this format: each returns the not-supported record (0, 4, 0).
    CTWError ReadItemDefinitions(CSmartPtr<CItemDefinitions>* defs) override;
    CTWError WriteItemDefinitions(CSmartPtr<CItemDefinitions> defs) override;
    CTWError ReadFileDefinition(CSmartPtr<CFileDef>* def) override;
    CTWError WriteFileDefinition(CSmartPtr<CFileDef> def) override;
    CTWError ReadSpatialDefinition(CSmartPtr<CSpatialDef>* def) override;
    CTWError WriteSpatialDefinition(CSmartPtr<CSpatialDef> def) override;
    CTWError ReadTemporalDefinition(CSmartPtr<CTemporalDef>* def) override;
    CTWError WriteTemporalDefinition(CSmartPtr<CTemporalDef> def) override;
    CTWError ReadSpatialTimestep(int timestep, CSmartPtr<AData>* data) override;
    CTWError WriteSpatialTimestep(int timestep, CSmartPtr<AData> data) override;
    CTWError Flush() override;
    CTWError WriteTimestepValue(int timestep, double value) override;

    // 0.0: the single timestep has no time.
    double ReadTimestepValue(int timestep) override;
    bool IsDataValid(AData& data) override;
    // A mesh file has no options.
    void SetupOptions() override;

    // LastError() names the file and, for a parse error, the line.
    // The working copy's path; empty until the first write.
    const CString& WorkingCopy() const { return m_workingCopy.Path(); }
    bool IsModified() const { return m_modified; }

private:
    CTWError Fail(CString why);
    // The file that holds the current bathymetry.
    CString CurrentFile() const { return m_modified ? m_workingCopy.Path() : m_openedFile; }

    // The file that Open read (or the last Save wrote): unlike FileName(),
    // which a caller may set to the name of a later save, it is never another file.
    CString m_openedFile;
    CTempFile m_workingCopy;
    bool m_modified = false;
};

} // namespace Vorn
