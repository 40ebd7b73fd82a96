// Demo: a data manager with the definitions of a small estuary model, printed.
#include "DefinitionReport.h"

#include "model/CFEMInfo.h"
#include "model/CFileDef.h"
#include "model/CItemDef.h"
#include "model/CSpatialDef.h"
#include "model/CTemporalDef.h"
#include "model/CTidewell.h"
#include "qty/QtyCodes.h"

#include <iostream>

using namespace Vorn;

namespace {

// Two triangles over a unit square, in UTM zone 32 metres.
CSmartPtr<CFEMInfo> SquareMesh() {
    // The node coordinates are metres in the projection, and each element's centre below is
    // averaged from them. Element lists refer to nodes by zero-based position in this vector, not
    // by node id.
    std::vector<CNodeDescription> nodes = {
        {1, 1, 500000.0, 6100000.0, -4.0},
        {2, 1, 500100.0, 6100000.0, -6.5},
        {3, 0, 500100.0, 6100100.0, -8.0},
        {4, 1, 500000.0, 6100100.0, -5.0},
    };
    CIndexLists elementNodes;
    const int first[] = {0, 1, 2};
    const int second[] = {0, 2, 3};
    elementNodes.push_back(first);
    elementNodes.push_back(second);
    std::vector<CElementDescription> elements;
    // Element ids are one-based. The centre is the mean of the three corner nodes: for the first
    // triangle, x = (500000 + 500100 + 500100) / 3 ≈ 500066.67 and z = (-4 - 6.5 - 8) / 3 ≈ -6.17.
    for (std::size_t e = 0; e < elementNodes.size(); ++e) {
        CElementDescription d;
        d.id = static_cast<int>(e) + 1;
        d.code = 21; // triangle
        for (int n : elementNodes[e]) {
            d.centre.x += nodes[n].x / 3;
            d.centre.y += nodes[n].y / 3;
            d.centre.z += nodes[n].z / 3;
        }
        elements.push_back(d);
    }
    // The node-to-element lists come from transposing the element lists, sized by the four nodes.
    CIndexLists nodeElements = elementNodes.Transposed(static_cast<int>(nodes.size()));
    return new CFEMInfo(std::move(elements), std::move(nodes), std::move(elementNodes), std::move(nodeElements), 0);
}

// Every item is created with the manager it belongs to.
CSmartPtr<CItemDef> Item(CTidewell& manager, const char* name, long type, long unit, EDataCarrier carrier) {
    CSmartPtr<CItemDef> item = new CItemDef(&manager);
    item->Name(name);
    item->QTYType(type);
    item->QTYUnit(unit);
    item->DataCarrier(carrier);
    return item;
}

} // namespace

int main() {
    CSmartPtr<CTidewell> manager = new CTidewell();

    CSmartPtr<CFileDef> file = manager->FileDef();
    file->Title("Estuary demo");
    file->Name("estuary.rvxu");
    file->Description("Two triangles, three items, hourly output for one day");

    CSmartPtr<CTemporalDef> axis = new CTemporalDef();
    CQzDateTime start;
    start.ParseDateTime("2026-01-01 00:00:00");
    // Steps are one hour apart. With 25 steps, the axis covers 00:00 through 24:00 of the start
    // day inclusive.
    axis->SetupEquidistantCalendarDef(start, CQzDateTimeSpan(0, 1, 0, 0), qtyUSecond, 25);
    manager->DefaultTemporalDef(axis);

    CString projection("UTM-32");
    manager->DefaultSpatialDef(CSpatialDef::CreateFEMDef(projection, qtyUMetre, SquareMesh(), manager));

    CSmartPtr<CItemDefinitions> items = new CItemDefinitions();
    items->Add(Item(*manager, "Water level", qtyIWaterLevel, qtyUMetre, EDataCarrier::Elements));
    items->Add(Item(*manager, "Current speed", qtyICurrentSpeed, qtyUMetrePerSecond, EDataCarrier::Elements));
    // Bathymetry sits on nodes, like the depths given as node z values. The other two items sit on
    // elements.
    items->Add(Item(*manager, "Bathymetry", qtyIBathymetry, qtyUMetre, EDataCarrier::Nodes));
    manager->ItemDefs(items);

    // The report runs only after the file, temporal, spatial and item definitions are all in
    // place.
    PrintDefinitions(*manager, std::cout);
    return 0;
}
