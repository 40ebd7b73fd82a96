/*
 * Supplies the parts of a bridge that do not depend on the format: registration with the manager
 * on construction, undo marks that do nothing, a factory that always throws, and option access
 * limited to names declared earlier.
 */
#include "model/ABridge.h"

#include "model/CMarkRestoreInfo.h"
#include "model/CTidewell.h"

namespace Vorn {

ABridge::ABridge(CTidewell* manager) : m_manager(manager) {
    if (m_manager) {
        // The manager now counts this bridge; the temporary leaves that count.
        CSmartPtr<ABridge> self(this);
        m_manager->SetBridge(self);
    }
    m_openState = Closed;
}

int ABridge::AddMark(CString) { return -1; }

void ABridge::RestoreMark(int) {}

// The newest mark is the last of the Count() marks the restore info holds; a bridge with no
// restore info has nothing to pop.
void ABridge::PopMark() {
    CMarkRestoreInfo* info = MarkRestoreInfo();
    if (!info) return;
    RestoreMark(info->Count() - 1);
}

CMarkRestoreInfo* ABridge::MarkRestoreInfo() { return nullptr; }

ABridge* ABridge::CreateBridge(CTidewell*, CString) { throw CString("Not implemented"); }

// GetOption and SetOption both go through this lookup, so SetOption only overwrites options that
// DeclareOption created and never adds a new name.
std::map<CString, COptionValue>::iterator ABridge::FindOption(const CString& name) {
    auto it = m_options.find(name);
    if (it == m_options.end()) throw CString("Option " + name + " not defined for this bridge");
    return it;
}

COptionValue ABridge::GetOption(CString name) { return FindOption(name)->second; }

void ABridge::SetOption(CString name, COptionValue value) { FindOption(name)->second = value; }

} // namespace Vorn
