// Helpers of the grid-file tests: a data manager set up to create an rvx0 to
// rvx3 file from a regular grid, a time axis and items.
#pragma once

#include "support/RvxuTestSupport.h"

#include "bridges/rvx/CRvxBridge.h"
#include "model/CRegularGridInfo.h"
#include "spatial/CGridData.h"

namespace Vorn::test {

// The grid of each file form: a time series, a line, a grid, a volume.
inline CSmartPtr<CRegularGridInfo> FormGrid(int form, CCoordinate origin = CCoordinate(500000, 6100000, 0),
                                            double orientation = 0) {
    switch (form) {
    case 0: return new CRegularGridInfo(origin, orientation, 0, 0, 0);
    case 1: return new CRegularGridInfo(origin, orientation, 5, 2.5, 7);
    case 2: return new CRegularGridInfo(origin, orientation, 5, -10, 25, 50, 4, 3);
    default: return new CRegularGridInfo(origin, orientation, 0.5, 1.5, -20, 1, 2, 4, 3, 2, 5);
    }
}

// A data manager with a grid bridge; the manager owns the bridge.
struct CRvxSession {
    CRvxSession() : manager(new CTidewell()), bridge(new CRvxBridge(manager.get())) {}

    void Define(CSmartPtr<CRegularGridInfo> grid, const std::vector<std::pair<const char*, long>>& items,
                const VornVariant& undef, CString projection = "UTM-32") {
        manager->DefaultSpatialDef(CSpatialDef::CreateRegularGridDef(projection, qtyUMetre, grid, manager.get()));
        DefineFileAndItems(*manager, "Basin run", "Waves", items, undef);
    }

    CSmartPtr<CGridData> Read(int item, int t) {
        CSmartPtr<AData> data;
        const CTWError e = bridge->ReadItemTimestep(item, t, &data);
        EXPECT_TRUE(e.IsSuccess()) << bridge->LastError().GetString();
        return dynamic_cast<CGridData*>(data.get());
    }

    CSmartPtr<CTidewell> manager;
    CRvxBridge* bridge; // owned by the manager
};

// A grid file of 4 x 3 cells of 25 x 50 centred at x = 500005 + 25 i,
// y = 6099990 + 50 j (FormGrid(2)), item "Wave height" (undefined -99) at two
// hourly timesteps from 2026-03-01 06:00: cell n holds 100 t + n at timestep
// t, cell 5 undefined at timestep 1.
inline void WriteWaveGrid(const std::string& path) {
    CRvxSession s;
    s.Define(FormGrid(2), {{"Wave height", qtyISignificantWaveHeight}}, VornVariant(-99.0f));
    s.manager->DefaultTemporalDef()->SetupEquidistantCalendarDef(CQzDateTime(2026, 3, 1, 6, 0, 0, 0),
                                                                CQzDateTimeSpan(0, 1, 0, 0), qtyUHour, 0);
    ASSERT_TRUE(s.bridge->Create().IsSuccess()) << s.bridge->LastError().GetString();
    for (int t = 0; t < 2; ++t) {
        CSmartPtr<AData> data = s.bridge->AllocateItemData(1);
        CSmartPtr<AValueIterator> it = data->GetValueIterator(false);
        for (int i = 0; it->next(); ++i) {
            VornVariant v(static_cast<float>(100 * t + i));
            if (t == 1 && i == 5) v.SetUndef();
            it->value(v);
        }
        ASSERT_TRUE((*s.manager->ItemDefs())[0]->WriteTimestep(t, data).IsSuccess());
    }
    ASSERT_TRUE(s.bridge->Save(CString(path.c_str())).IsSuccess()) << s.bridge->LastError().GetString();
}

} // namespace Vorn::test
