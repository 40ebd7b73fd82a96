// CTidewell: the data manager, root of the object model. It owns one bridge
// and the definitions of the open file: file, default temporal, default
// spatial and item definitions.
#pragma once

#include "foundation/CSmartPtr.h"
#include "model/CFileDef.h"
#include "model/CItemDef.h"
#include "model/CSpatialDef.h"
#include "model/CTemporalDef.h"
#include "runtime/CString.h"
#include "tidewell_export.h"

namespace Vorn {

class ABridge;

class TIDEWELL_EXPORT CTidewell : public CSmartPtrAble {
public:
    CTidewell();
    // Shares all five members with `other`; nothing is deep-copied.
    CTidewell(const CTidewell& other);
    CTidewell& operator=(const CTidewell&) = delete;
    ~CTidewell() override;

    CSmartPtr<ABridge>& Bridge() { return m_bridge; }
    void SetBridge(CSmartPtr<ABridge>& bridge);
    // Throws CString "Bridge '<name>' does not exist" when there is no such
    // bridge; there is no bridge factory by name, so this always throws.
    void SetBridge(CString& name);
    bool IsBridgeOpen();

    // False without a bridge; otherwise true exactly when the bridge succeeds.
    bool Open(CString& fileName);
    bool Create();
    bool Save(CString& fileName);
    bool Close();

    CSmartPtr<CFileDef> FileDef() const { return m_fileDef; }
    // Stores the given object itself.
    void FileDef(CSmartPtr<CFileDef> def);
    CSmartPtr<CTemporalDef> DefaultTemporalDef() const { return m_temporalDef; }
    // Stores a copy: later changes to `def` do not reach the manager.
    void DefaultTemporalDef(CSmartPtr<CTemporalDef> def);
    CSmartPtr<CSpatialDef> DefaultSpatialDef() const { return m_spatialDef; }
    // Stores `def` itself when it has no owner or is owned by this manager,
    // else a copy owned by this manager.
    void DefaultSpatialDef(CSmartPtr<CSpatialDef> def);
    CSmartPtr<CItemDefinitions> ItemDefs() const { return m_itemDefs; }
    // Replaces the items of the own list (which stays the same object) by
    // copies of the source's items owned by this manager.
    void ItemDefs(CSmartPtr<CItemDefinitions> source);

private:
    CSmartPtr<ABridge> m_bridge;
    CSmartPtr<CSpatialDef> m_spatialDef;
    CSmartPtr<CTemporalDef> m_temporalDef;
    CSmartPtr<CFileDef> m_fileDef;
    CSmartPtr<CItemDefinitions> m_itemDefs;
};

} // namespace Vorn
