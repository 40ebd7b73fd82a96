// Uses the installed library as an application would: opens a mesh file
// through the format registry, sums its bathymetry, and reports an error the
// library throws through its message helper.
#include "bridges/CBridgeRegistry.h"
#include "foundation/ExceptionMessage.h"
#include "foundation/VornVariant.h"
#include "model/CFEMInfo.h"
#include "model/CItemDef.h"
#include "model/CSpatialDef.h"
#include "model/CTidewell.h"
#include "spatial/AData.h"
#include "spatial/AValueIterator.h"

#include <cmath>
#include <cstdio>

using namespace Vorn;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: consumer FILE.mesh\n");
        return 2;
    }
    const CString path(argv[1]);
    CString why;
    const CBridgeFormat* format = CBridgeRegistry::Instance().FormatOf(path, why);
    CSmartPtr<CTidewell> manager = new CTidewell();
    if (!format || !CBridgeRegistry::Open(*format, *manager, path, why)) {
        std::fprintf(stderr, "%s\n", why.GetString());
        return 1;
    }
    CSmartPtr<CFEMInfo> mesh = manager->DefaultSpatialDef()->FEMInfo();
    CSmartPtr<CItemDef> item = (*manager->ItemDefs())[0];
    CSmartPtr<AData> data;
    if (!item->ReadTimestep(0, &data).IsSuccess() || !data) {
        std::fprintf(stderr, "%s: timestep 0 of item 1 cannot be read\n", path.GetString());
        return 1;
    }
    double sum = 0.0;
    CSmartPtr<AValueIterator> it = data->GetValueIterator(false);
    while (it->next()) sum += static_cast<double>(it->value());
    std::printf("format %s, %d nodes, %d elements, %s sums to %g\n", format->name, mesh->NumNodes(),
                mesh->NumElements(), item->Name().GetString(), sum);
    manager->Close();

    // An exception thrown inside the library is caught out here.
    CString thrown;
    const bool ran = RunCatching([] { VornVariant(-1.0).Math([](double x) { return std::sqrt(x); }); }, thrown);
    std::printf("square root of -1: %s\n", ran ? "no error" : thrown.GetString());
    return 0;
}
