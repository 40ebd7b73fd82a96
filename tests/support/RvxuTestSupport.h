// Helpers of the rvx and rvxu tests: item definitions, time axes and a data
// manager set up to create an rvxu file from definitions; the scratch
// directories, meshes and command output they use come with them.
#pragma once

#include "bridges/rvx/CRvxuBridge.h"
#include "model/CItemDef.h"
#include "model/CSpatialDef.h"
#include "model/CTemporalDef.h"
#include "model/CTidewell.h"
#include "qty/QtyCodes.h"
#include "spatial/CFEMData.h"
#include "support/CommandOutput.h"
#include "support/ScratchDir.h"
#include "support/TestMeshes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace Vorn::test {

// Title, description and the given items (in metres, with `undef` as their
// undefined value) of a new file.
inline void DefineFileAndItems(CTidewell& manager, const char* title, const char* description,
                               const std::vector<std::pair<const char*, long>>& items, const VornVariant& undef) {
    manager.FileDef()->Title(title);
    manager.FileDef()->Description(description);
    CSmartPtr<CItemDefinitions> defs = manager.ItemDefs();
    defs->Reset();
    for (const auto& [name, type] : items) {
        CSmartPtr<CItemDef> item = new CItemDef(&manager);
        item->Name(name);
        item->QTYType(type);
        item->QTYUnit(qtyUMetre);
        item->UndefValue(undef);
        defs->Add(item);
    }
}

// A time axis of `count` timesteps by kind: 0 undefined, 1 equidistant
// relative, 2 non-equidistant relative, 3 equidistant calendar and
// 4 non-equidistant calendar, the calendar ones from 2026-03-14 06:30.
inline void SetupAxis(CTemporalDef& t, int kind, int count) {
    const CQzDateTime start(2026, 3, 14, 6, 30, 0);
    switch (kind) {
    case 1: t.SetupEquidistantRelativeDef(CQzDateTimeSpan(0.5), qtyUHour, count); break;
    case 2: t.SetupNonEquidistantRelativeDef(count); break;
    case 3: t.SetupEquidistantCalendarDef(start, CQzDateTimeSpan(0.25), qtyUSecond, count); break;
    case 4: t.SetupNonEquidistantCalendarDef(start, count); break;
    default: t.SetupUndefinedDef(count); break;
    }
}

// A data manager with an rvxu bridge; the manager owns the bridge.
struct CRvxuSession {
    CRvxuSession() : manager(new CTidewell()), bridge(new CRvxuBridge(manager.get())) {}

    // Definitions of a new file: the mesh, a time axis, the given items.
    void Define(CSmartPtr<CFEMInfo> mesh, const std::vector<std::pair<const char*, long>>& items,
                const VornVariant& undef, CString projection = "UTM-32") {
        manager->DefaultSpatialDef(CSpatialDef::CreateFEMDef(projection, qtyUMetre, mesh, manager.get()));
        DefineFileAndItems(*manager, "Estuary run", "Hydrodynamics", items, undef);
    }

    // Create, then write the mesh as the file's static items.
    void Create(int dataType) {
        bridge->SetOption("DataType", dataType);
        ASSERT_TRUE(bridge->Create().IsSuccess()) << bridge->LastError().GetString();
        CSmartPtr<AData> mesh;
        ASSERT_TRUE(bridge->ReadBathymetry(&mesh).IsSuccess());
        ASSERT_TRUE(bridge->WriteBathymetry(mesh).IsSuccess());
    }

    CSmartPtr<AData> Read(int item, int t) {
        CSmartPtr<AData> data;
        const CTWError e = bridge->ReadItemTimestep(item, t, &data);
        EXPECT_TRUE(e.IsSuccess()) << bridge->LastError().GetString();
        return data;
    }

    CSmartPtr<CTidewell> manager;
    CRvxuBridge* bridge; // owned by the manager
};

// The carried values of a data object (nodes or elements by its carrier).
inline std::vector<VornVariant> Values(AData& data) {
    std::vector<VornVariant> out;
    CSmartPtr<AValueIterator> it = data.GetValueIterator(false);
    while (it->next()) out.push_back(it->value());
    return out;
}

} // namespace Vorn::test
