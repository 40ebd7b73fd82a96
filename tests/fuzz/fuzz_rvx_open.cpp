// Fuzz target for opening grid files (rvx0 to rvx3) through CRvxBridge.
//
// Input: the bytes of a file, written to a read-only temporary file (the
// reader opens files by name). Opening must either fail with a reason, or
// give a bridge whose definitions and values can all be read: the regular
// grid, the bathymetry, every item's first timesteps into new and existing
// data objects and a timestep beyond the end, each walked by element and by
// node. Texts thrown by the reader by design are accepted; anything else
// (another exception, a crash, a sanitizer report) is a finding.
#include "FuzzBridge.h"
#include "bridges/rvx/CRVXFileHeader.h"
#include "bridges/rvx/CRvxBridge.h"
#include "model/CItemDef.h"
#include "model/CRegularGridInfo.h"
#include "model/CSpatialDef.h"
#include "model/CTemporalDef.h"
#include "model/CTidewell.h"
#include "spatial/CGridData.h"

#include <cstddef>
#include <cstdint>

using namespace Vorn;

namespace {

using fuzz::ReadItems;
using fuzz::Require;

// Every value by element and by node; the node walk stays inside the array.
void CheckData(const CSmartPtr<AData>& data, int cells) {
    CGridData* grid = dynamic_cast<CGridData*>(data.get());
    Require(grid && grid->NumElements() == cells && grid->Data());
    CSmartPtr<AElementIterator> elements = grid->GetElementIterator(false);
    int n = 0;
    while (elements->next()) {
        (void)static_cast<double>(elements->value());
        ++n;
    }
    Require(n == cells);
    CSmartPtr<ANodeIterator> nodes = grid->GetNodeIterator(false);
    n = 0;
    while (nodes->next() && n < 100000) {
        (void)static_cast<double>(nodes->value());
        ++n;
    }
}

void Walk(CTidewell& manager, CRvxBridge& bridge) {
    Require(bool(bridge.GetRVXFileHeader()));
    CSmartPtr<CSpatialDef> spatial = manager.DefaultSpatialDef();
    Require(spatial && spatial->RegularGridInfo());
    const int cells = CGridData::CellCount(*spatial->RegularGridInfo());
    const int steps = manager.DefaultTemporalDef()->count;
    Require(steps >= 0);

    CSmartPtr<AData> bathymetry;
    if (bridge.ReadBathymetry(&bathymetry).IsSuccess()) CheckData(bathymetry, cells);

    ReadItems(manager, bridge, steps, [&](const CSmartPtr<AData>& data) { CheckData(data, cells); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::CScratch scratch("rvx", "input.rvx2");
    scratch.WriteInput(data, size);
    fuzz::OpenAndWalk<CRvxBridge>(scratch, Walk);
    return 0;
}
