// Fuzz target for opening rvxu files through CRvxuBridge.
//
// Input: the bytes of a file, written to a read-only temporary file (the
// reader opens files by name). Opening must either fail with a reason, or
// give a bridge whose definitions, mesh and values can all be read: header,
// file, temporal, spatial and item definitions, bathymetry, every item's
// first timesteps into new and into existing data objects, and a timestep
// beyond the end. Texts thrown by the reader by design are accepted; anything
// else (another exception, a crash, a sanitizer report) is a finding.
#include "FuzzBridge.h"
#include "bridges/rvx/CRVXFileHeader.h"
#include "bridges/rvx/CRVXReader.h"
#include "bridges/rvx/CRvxuBridge.h"
#include "model/CFEMInfo.h"
#include "model/CItemDef.h"
#include "model/CSpatialDef.h"
#include "model/CTemporalDef.h"
#include "model/CTidewell.h"
#include "spatial/CFEMData.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace Vorn;

namespace {

using fuzz::ReadItems;
using fuzz::Require;

// The values of a data object on the mesh of the file.
void CheckData(const CSmartPtr<AData>& data, const CFEMInfo& mesh) {
    Require(data && data->NumNodes() == mesh.NumNodes() && data->NumElements() == mesh.NumElements());
    CSmartPtr<AValueIterator> it = data->GetValueIterator(false);
    int n = 0;
    while (it->next()) {
        const VornVariant& v = it->value();
        if (!v.IsUndef()) (void)static_cast<double>(v);
        ++n;
    }
    Require(n == mesh.NumNodes() || n == mesh.NumElements());
}

void Walk(CTidewell& manager, CRvxuBridge& bridge) {
    Require(bool(bridge.GetRVXFileHeader()));
    CString message;
    Require(bridge.Validate(message));
    CSmartPtr<CSpatialDef> spatial = manager.DefaultSpatialDef();
    Require(spatial && spatial->FEMInfo());
    const CFEMInfo& mesh = *spatial->FEMInfo();
    for (int n = 0; n < mesh.NumNodes(); ++n) {
        const CCoordinate c = mesh.NodeCoordinate(n);
        Require(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z));
    }
    for (std::size_t e = 0; e < mesh.Elements().size(); ++e)
        for (int n : mesh.ElementNodes()[e]) Require(n >= 0 && n < mesh.NumNodes());
    const int steps = manager.DefaultTemporalDef()->count;
    Require(steps >= 0);

    CSmartPtr<AData> bathymetry;
    if (bridge.ReadBathymetry(&bathymetry).IsSuccess()) CheckData(bathymetry, mesh);
    CSmartPtr<AData> layers; // a flat file reads nothing, without failing
    if (bridge.ReadSpatialTimestep(0, &layers).IsSuccess() && layers) CheckData(layers, mesh);

    ReadItems(manager, bridge, steps, [&](const CSmartPtr<AData>& data) { CheckData(data, mesh); });
    double minimum = 0, maximum = 0, mean = 0;
    if (manager.ItemDefs()->Count() > 0) bridge.Reader()->GetItemStatistics(1, &minimum, &maximum, &mean);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::CScratch scratch("rvxu", "input.rvxu");
    scratch.WriteInput(data, size);
    fuzz::OpenAndWalk<CRvxuBridge>(scratch, Walk);
    return 0;
}
