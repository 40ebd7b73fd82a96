// Fuzz target for the equation tokenizer, compiler and evaluator together.
//
// Input: two bytes of set-up, then the text of an equation. The first byte
// chooses whether the built-in functions are there and the unit of each
// variable, the second the values of the item objects. The variables hold
// numbers (a, b, z, an undefined u), a text (t) and small item objects on one
// mesh (d and e on its elements, n on its nodes). Every text must compile to
// a tree or throw one of the library's exceptions, and so must evaluating it,
// twice: no crash, hang or leak.
#include "equation/CEqCompiler.h"
#include "equation/CValue.h"
#include "model/CFEMInfo.h"
#include "model/CSpatialDef.h"
#include "spatial/CFEMData.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace Vorn;

namespace {

// Two triangles over the unit square.
CSmartPtr<CSpatialDef> Square() {
    const double xy[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    std::vector<CNodeDescription> nodes;
    for (int i = 0; i < 4; ++i) nodes.push_back({i + 1, 0, xy[i][0], xy[i][1], 0.0});
    std::vector<CElementDescription> elements;
    CIndexLists elementNodes;
    const std::vector<std::vector<int>> triangles = {{0, 1, 2}, {1, 3, 2}};
    for (std::size_t e = 0; e < triangles.size(); ++e) {
        CElementDescription d;
        d.code = 21;
        d.id = static_cast<int>(e) + 1;
        d.minCorner = CCoordinate(0, 0, 0);
        d.maxCorner = CCoordinate(1, 1, 0);
        d.centre = CCoordinate(e == 0 ? 1.0 / 3 : 2.0 / 3, e == 0 ? 1.0 / 3 : 2.0 / 3, 0);
        elements.push_back(d);
        elementNodes.push_back(triangles[e]);
    }
    CIndexLists nodeElements = elementNodes.Transposed(4);
    CString projection("NON-UTM");
    return CSpatialDef::CreateFEMDef(
        projection, 1000, new CFEMInfo(std::move(elements), std::move(nodes), std::move(elementNodes),
                                       std::move(nodeElements), 0),
        nullptr);
}

// Values chosen by two bits each: zero, negative, large or undefined.
CSmartPtr<AData> Item(const CSmartPtr<CSpatialDef>& def, EDataCarrier carrier, int unit, unsigned bits) {
    CSmartPtr<CFEMData> data = new CFEMData(carrier, unit, 0, VornVariant(-999.0f), 1, CQzDateTime(45000.0), def);
    const float choices[4] = {0.0f, -2.5f, 3.0e38f, -999.0f};
    std::vector<float> values(carrier == EDataCarrier::Nodes ? 4 : 2);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = choices[(bits >> (2 * i)) & 3];
    if (carrier == EDataCarrier::Nodes)
        data->SetNodeValues(values, -999.0f);
    else
        data->SetElementValues(values, -999.0f);
    return data;
}

// Reads every value of a result that is item data.
void Walk(const VornVariant& result) {
    AData* data = static_cast<AData*>(result);
    if (!data) return;
    const CSmartPtr<AValueIterator> values = data->GetValueIterator(false);
    double sum = 0;
    for (values->reset(); values->next();) sum += static_cast<double>(values->value());
    if (sum == 1234.5678) std::abort(); // keeps the walk
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const unsigned setup = data[0], values = data[1];
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    const long units[4] = {0, 1000, 1004, 1400};

    const CSmartPtr<CSpatialDef> def = Square();
    CSmartPtr<CEqCompiler> compiler = new CEqCompiler(text.c_str(), (setup & 1) != 0);
    compiler->SetVariable("a", VornVariant(2.5), units[(setup >> 1) & 3]);
    compiler->SetVariable("b", VornVariant(-3), units[(setup >> 3) & 3]);
    compiler->SetVariable("z", VornVariant(0.0));
    VornVariant undefined(7.0);
    undefined.SetUndef();
    compiler->SetVariable("u", undefined, 1000);
    compiler->SetVariable("t", VornVariant("1.5"));
    compiler->SetVariable("d", VornVariant(Item(def, EDataCarrier::Elements, 1000, values).get()),
                          units[(setup >> 5) & 3]);
    compiler->SetVariable("e", VornVariant(Item(def, EDataCarrier::Elements, 1004, values >> 4).get()), 1004);
    compiler->SetVariable("n", VornVariant(Item(def, EDataCarrier::Nodes, 0, values >> 2).get()));

    for (int round = 0; round < 2; ++round) {
        try {
            Walk(compiler->Calculate());
        } catch (...) {
            if (CEqCompiler::CurrentErrorMessage().IsEmpty()) std::abort(); // every failure says why
        }
    }
    // A copy compiles and evaluates on its own.
    CEqCompiler copy(*compiler);
    try {
        Walk(copy.Calculate());
    } catch (...) {
        CEqCompiler::CurrentErrorMessage();
    }
    return 0;
}
