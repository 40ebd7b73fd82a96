// ABridge: the adapter between the data manager and one file format. It holds
// what every format shares (owning manager, file name, open state, named
// options) and fixes the operations each format implements.
#pragma once

#include "foundation/CSmartPtr.h"
#include "foundation/CTWError.h"
#include "runtime/COptionValue.h"
#include "runtime/CString.h"
#include "tidewell_export.h"

#include <map>
#include <vector>

namespace Vorn {

class AData;
class CFileDef;
class CItemDefinitions;
class CMarkRestoreInfo;
class CSpatialDef;
class CTemporalDef;
class CTidewell;

class TIDEWELL_EXPORT ABridge : public CSmartPtrAble {
public:
    enum EOpenState { Closed = 0, Opened = 2, Created = 3, CloseFailed = 4 };

    ~ABridge() override = default;
    ABridge(const ABridge&) = delete;
    ABridge& operator=(const ABridge&) = delete;

    virtual CTWError ReadItemDefinitions(CSmartPtr<CItemDefinitions>* defs) = 0;
    virtual CTWError WriteItemDefinitions(CSmartPtr<CItemDefinitions> defs) = 0;
    virtual CTWError ReadFileDefinition(CSmartPtr<CFileDef>* def) = 0;
    virtual CTWError WriteFileDefinition(CSmartPtr<CFileDef> def) = 0;
    virtual CTWError ReadSpatialDefinition(CSmartPtr<CSpatialDef>* def) = 0;
    virtual CTWError WriteSpatialDefinition(CSmartPtr<CSpatialDef> def) = 0;
    virtual CTWError ReadTemporalDefinition(CSmartPtr<CTemporalDef>* def) = 0;
    virtual CTWError WriteTemporalDefinition(CSmartPtr<CTemporalDef> def) = 0;
    virtual CSmartPtr<AData> AllocateItemData(int item) = 0;
    virtual CTWError ReadItemTimestep(int item, int timestep, CSmartPtr<AData>* data) = 0;
    virtual CTWError WriteItemTimestep(int item, int timestep, CSmartPtr<AData> data) = 0;
    virtual CSmartPtr<AData> AllocateSpatialData() = 0;
    virtual CTWError ReadSpatialTimestep(int timestep, CSmartPtr<AData>* data) = 0;
    virtual CTWError WriteSpatialTimestep(int timestep, CSmartPtr<AData> data) = 0;
    virtual CTWError ReadBathymetry(CSmartPtr<AData>* data) = 0;
    virtual CTWError WriteBathymetry(CSmartPtr<AData> data) = 0;
    virtual CTWError Open(CString fileName) = 0;
    virtual CTWError Create() = 0;
    virtual CTWError Save(CString fileName) = 0;
    virtual CTWError Close() = 0;
    virtual CTWError Flush() = 0;
    virtual bool IsDataValid(AData& data) = 0;
    virtual void SetupOptions() = 0;
    virtual double ReadTimestepValue(int timestep) = 0;
    virtual CTWError WriteTimestepValue(int timestep, double value) = 0;

    // Undo marks; a bridge without them makes none (-1) and restores nothing.
    virtual int AddMark(CString name);
    virtual void RestoreMark(int mark);
    // Restores the newest mark.
    virtual void PopMark();
    virtual CMarkRestoreInfo* MarkRestoreInfo();

    // There is no bridge factory by name: always throws CString "Not implemented".
    // Bridges are made by constructing the concrete class with the manager.
    static ABridge* CreateBridge(CTidewell* manager, CString name);

    // Throw CString "Option <name> not defined for this bridge" for a name that
    // SetupOptions did not declare.
    COptionValue GetOption(CString name);
    void SetOption(CString name, COptionValue value);

    CString FileName() const { return m_fileName; }
    void FileName(CString name) { m_fileName = name; }
    bool IsOpen() const { return m_openState != Closed; }
    int OpenState() const { return m_openState; }
    CTidewell* Tidewell() const { return m_manager; }
    // Why the last failed operation failed, in one line that names the file;
    // empty when the bridge keeps no reason.
    const CString& LastError() const { return m_lastError; }
    // What the open file holds that the bridge does not read, and why, one
    // line each ("variable 'x': on the edges of the mesh"); empty for most
    // formats.
    const std::vector<CString>& Notes() const { return m_notes; }

protected:
    // Installs the new bridge as the manager's bridge (releasing the previous
    // one). Concrete constructors then call their own SetupOptions.
    explicit ABridge(CTidewell* manager);

    // For SetupOptions: declares an option with its default value.
    void DeclareOption(const CString& name, COptionValue value) { m_options[name] = value; }
    void OpenState(int state) { m_openState = state; }

    CString m_lastError;
    std::vector<CString> m_notes;

private:
    std::map<CString, COptionValue>::iterator FindOption(const CString& name);

    CTidewell* m_manager;
    std::map<CString, COptionValue> m_options;
    int m_openState = Closed;
    CString m_fileName;
};

} // namespace Vorn
