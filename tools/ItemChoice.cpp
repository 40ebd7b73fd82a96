/*
 * Three checks a subcommand makes in order: open the file through the format registry, pick an
 * item, check a timestep. Each one gives false or a null pointer, with a one-line reason in `why`
 * that names the path.
 */
#include "ItemChoice.h"

#include "bridges/CBridgeRegistry.h"
#include "model/CTemporalDef.h"

using namespace Vorn;

bool OpenModelFile(const CString& path, CSmartPtr<CTidewell>& manager, CString& why) {
    const CBridgeFormat* format = CBridgeRegistry::Instance().FormatOf(path, why);
    if (!format) return false;
    manager = new CTidewell();
    return CBridgeRegistry::Open(*format, *manager, path, why);
}

CSmartPtr<CItemDef> ChooseItem(CTidewell& manager, const CString& path, int number, CString& why) {
    CSmartPtr<CItemDefinitions> items = manager.ItemDefs();
    // With no item definitions the count is 0, so every number fails. For example, item 3 of a
    // two-item file is refused, and item 2 is element 1.
    const int count = items ? items->Count() : 0;
    if (number < 1 || number > count) {
        why = CString::Formatted("%s: no item %d (the file has %s)", path.GetString(), number,
                                 CString::Counted(count, "item").GetString());
        return CSmartPtr<CItemDef>();
    }
    return (*items)[number - 1];
}

bool HasTimestep(CItemDef& item, const CString& path, int number, int t, CString& why) {
    CSmartPtr<CTemporalDef> time = item.TemporalDef();
    // Without a temporal definition there are 0 steps, so any `t` is refused. A negative `t` is
    // kept out by the option validators.
    const int steps = time ? time->count : 0;
    if (t < steps) return true;
    why = CString::Formatted("%s: no timestep %d (item %d has %s)", path.GetString(), t, number,
                             CString::Counted(steps, "timestep").GetString());
    return false;
}
