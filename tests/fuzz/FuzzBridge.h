// What the fuzz targets that open files through a bridge share: reading the
// first items of an opened file every way a user would, and one run of a
// target from the input to the check that nothing was left behind.
#pragma once

#include "FuzzScratch.h"
#include "model/ABridge.h"
#include "model/CItemDef.h"
#include "model/CTidewell.h"
#include "spatial/AData.h"

#include <filesystem>
#include <unistd.h>

namespace fuzz {

// Items 1 to 4 of an opened file: a new data object, and timesteps 0, 1 and
// `steps` (beyond the end: delete values) into an existing and into a new
// data object, each handed to `check`.
template <typename Check> void ReadItems(Vorn::CTidewell& manager, Vorn::ABridge& bridge, int steps, Check check) {
    using namespace Vorn;
    CSmartPtr<CItemDefinitions> items = manager.ItemDefs();
    for (int k = 1; k <= items->Count() && k <= 4; ++k) {
        CSmartPtr<AData> fresh = bridge.AllocateItemData(k);
        if (fresh) check(fresh);
        CSmartPtr<AData> data;
        for (int t : {0, 1, steps}) {
            if (bridge.ReadItemTimestep(k, t, &data).IsSuccess()) check(data);
            CSmartPtr<AData> once;
            if (bridge.ReadItemTimestep(k, t, &once).IsSuccess()) check(once);
        }
    }
}

// Opens the input written into `scratch` through a new `Bridge` on a new data
// manager: an opened file is handed to `walk`, a refused one must give a
// reason. Texts thrown by the reader by design are accepted. Closing and
// dropping the manager must leave the scratch directory empty once the input
// is gone: the reader's temporary directory goes with it.
template <typename Bridge, typename Walk> void OpenAndWalk(const CScratch& scratch, Walk walk) {
    using namespace Vorn;
    CSmartPtr<CTidewell> manager = new CTidewell();
    Bridge* bridge = new Bridge(manager.get()); // owned by the manager
    try {
        if (bridge->Open(CString(scratch.file)).IsSuccess())
            walk(*manager, *bridge);
        else
            Require(!bridge->LastError().IsEmpty());
    } catch (const char*) {
    } catch (const CString&) {
    }
    bridge->Close();
    manager = nullptr;
    ::unlink(scratch.file.c_str());
    Require(std::filesystem::is_empty(scratch.dir));
}

} // namespace fuzz
