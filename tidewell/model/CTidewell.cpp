/*
 * Holds the manager's bridge and four definitions behind counted pointers, and forwards the file
 * operations to the bridge. The setters differ in ownership. The file definition is stored as
 * given and the temporal definition is copied. A spatial definition owned by another manager is
 * copied with this manager as owner. Item definitions are copied into the existing list, which
 * keeps its identity.
 */
#include "model/CTidewell.h"

#include "model/ABridge.h"
#include "model/CFileDef.h"
#include "model/CItemDef.h"
#include "model/CSpatialDef.h"
#include "model/CTemporalDef.h"

namespace Vorn {

CTidewell::CTidewell() {
    m_temporalDef = new CTemporalDef();
    m_fileDef = new CFileDef();
    m_itemDefs = new CItemDefinitions();
    // The spatial definition gets this manager as owner; DefaultSpatialDef compares that owner to
    // decide between sharing and copying.
    m_spatialDef = new CSpatialDef(this);
}

CTidewell::CTidewell(const CTidewell& other)
    : CSmartPtrAble(other), m_bridge(other.m_bridge), m_spatialDef(other.m_spatialDef),
      m_temporalDef(other.m_temporalDef), m_fileDef(other.m_fileDef), m_itemDefs(other.m_itemDefs) {}

CTidewell::~CTidewell() {
    m_itemDefs.reset();
    m_fileDef.reset();
    m_temporalDef.reset();
    m_spatialDef.reset();
    m_bridge.reset();
}

void CTidewell::SetBridge(CSmartPtr<ABridge>& bridge) { m_bridge = bridge; }

void CTidewell::SetBridge(CString& name) {
    CSmartPtr<ABridge> bridge = ABridge::CreateBridge(this, name);
    if (!bridge) throw CString("Bridge '" + name + "' does not exist");
    m_bridge = bridge;
}

bool CTidewell::IsBridgeOpen() { return m_bridge && m_bridge->IsOpen(); }

// Only the bridge result code 0 counts as success; any other code gives false, as for Create, Save
// and Close.
bool CTidewell::Open(CString& fileName) { return m_bridge && m_bridge->Open(fileName).code == 0; }

bool CTidewell::Create() { return m_bridge && m_bridge->Create().code == 0; }

bool CTidewell::Save(CString& fileName) { return m_bridge && m_bridge->Save(fileName).code == 0; }

bool CTidewell::Close() { return m_bridge && m_bridge->Close().code == 0; }

void CTidewell::FileDef(CSmartPtr<CFileDef> def) { m_fileDef = def; }

void CTidewell::DefaultTemporalDef(CSmartPtr<CTemporalDef> def) {
    // An empty pointer leaves the current axis in place rather than clearing it.
    if (def) m_temporalDef = new CTemporalDef(*def);
}

void CTidewell::DefaultSpatialDef(CSmartPtr<CSpatialDef> def) {
    if (def && def->Tidewell() && def->Tidewell() != this)
        m_spatialDef = new CSpatialDef(*def, this);
    else
        m_spatialDef = def;
}

void CTidewell::ItemDefs(CSmartPtr<CItemDefinitions> source) {
    // Copy first: the source may be the own list.
    std::vector<CSmartPtr<CItemDef>> copies;
    if (source) {
        for (int i = 0; i < source->Count(); ++i) copies.push_back(new CItemDef(*(*source)[i], this));
    }
    // An empty source leaves the own list empty.
    m_itemDefs->Reset();
    for (CSmartPtr<CItemDef>& item : copies) m_itemDefs->Add(item);
}

} // namespace Vorn
