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

} // namespace Vorn::test
