// Fuzz target for opening other models' UGRID files through CUgridBridge.
//
// Input: the bytes of a netCDF classic file (CDF-1, CDF-2 or CDF-5), written
// to a read-only temporary file. Opening must either fail with a reason, or
// give a mesh whose every element names nodes of the mesh, a time axis, and
// items whose first timesteps (and one beyond the end) read into new and
// existing data objects with one value per node or element. netCDF-4 inputs
// are passed over: their parser is HDF5's, not ours.
#include "FuzzBridge.h"
#include "bridges/ugrid/CUgridBridge.h"
#include "model/CFEMInfo.h"
#include "model/CSpatialDef.h"
#include "model/CTemporalDef.h"
#include "spatial/CFEMData.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace Vorn;

namespace {

using fuzz::Require;

void Walk(CTidewell& manager, CUgridBridge& bridge) {
    CSmartPtr<CSpatialDef> spatial = manager.DefaultSpatialDef();
    Require(spatial && spatial->FEMInfo());
    const CFEMInfo& mesh = *spatial->FEMInfo();
    for (std::size_t e = 0; e < static_cast<std::size_t>(mesh.NumElements()); ++e) {
        const std::size_t corners = mesh.ElementNodes()[e].size();
        Require(corners == 3 || corners == 4);
        for (int n : mesh.ElementNodes()[e]) Require(n >= 0 && n < mesh.NumNodes());
    }
    const int steps = manager.DefaultTemporalDef()->count;
    Require(steps >= 0);
    for (int t = 0; t < steps && t < 3; ++t) (void)bridge.ReadTimestepValue(t);
    fuzz::ReadItems(manager, bridge, steps, [&](const CSmartPtr<AData>& data) {
        Require(data && data->NumNodes() == mesh.NumNodes() && data->NumElements() == mesh.NumElements());
        CSmartPtr<AValueIterator> it = data->GetValueIterator(false);
        while (it->next())
            if (!it->value().IsUndef()) (void)static_cast<double>(it->value());
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size >= 4 && std::memcmp(data, "\x89HDF", 4) == 0) return 0;
    static const fuzz::CScratch scratch("ugrid", "input.nc");
    scratch.WriteInput(data, size);
    fuzz::OpenAndWalk<CUgridBridge>(scratch, Walk);
    return 0;
}
