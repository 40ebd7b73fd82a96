#include "MeshFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>
#include <numeric>

using namespace Vorn;
using namespace Vorn::test;

namespace {

std::vector<int> Ids(AValueIterator& it) {
    std::vector<int> ids;
    while (it.next()) ids.push_back(it.id());
    return ids;
}

const char* Thrown(const std::function<void()>& f) {
    try {
        f();
    } catch (const char* text) {
        return text;
    }
    return nullptr;
}

} // namespace

TEST(CFEMData, BuildsFromNodesAndElements) {
    Mesh m = TwoTriangles();
    m.nodes[3].z = -4.0;
    CSmartPtr<CFEMData> data = MakeData(m, Elements, Numbers({1, 2}));
    EXPECT_EQ(data->NumNodes(), 4);
    EXPECT_EQ(data->NumElements(), 2);
    EXPECT_EQ(data->NumLayers(), 0);
    EXPECT_EQ(data->NumDim(), 2);
    // The extent comes from the nodes.
    EXPECT_EQ(data->BoundingRect(), CRectangle(CCoordinate(0, 0, -4), CCoordinate(1, 1, 0)));
    for (const CSmartPtr<ANode>& n : *data->Nodes()) EXPECT_EQ(n->GetParentData(), data.get());
    for (const CSmartPtr<AElement>& e : *data->Elements()) EXPECT_EQ(e->GetParentData(), data.get());

    CSmartPtr<CFEMData> prisms = MakeData(TwoLayerPrisms(), Elements, Numbers({1, 2, 3, 4}));
    EXPECT_EQ(prisms->NumLayers(), 2);
    EXPECT_EQ(prisms->NumDim(), 3);
}

TEST(CFEMData, IteratorsWalkAndPosition) {
    CSmartPtr<CFEMData> data = MakeData(TwoTriangles(), Nodes, Numbers({10, 11, 12, 13}));
    CSmartPtr<ANodeIterator> it = data->GetNodeIterator(false);
    // Nothing is current before the first step.
    EXPECT_EQ(it->node(), nullptr);
    EXPECT_EQ(&it->value(), &VornVariant::Empty());
    EXPECT_EQ(it->id(), -1);
    EXPECT_EQ(it->coordinate(), CCoordinate());
    it->value(5.0); // ignored without a current item

    EXPECT_EQ(it->length(), 4);
    EXPECT_EQ(Ids(*it), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(it->node(), nullptr); // cleared at the end

    ASSERT_TRUE(it->idx(2));
    EXPECT_EQ(double(it->value()), 12.0);
    EXPECT_EQ(it->coordinate(), CCoordinate(0, 1));
    it->value(99.0f);
    EXPECT_EQ(double((*data->Nodes())[2]->Value()), 99.0);
    EXPECT_TRUE(it->idx(1, 0)); // stride 1: column 1
    EXPECT_EQ(it->id(), 2);
    EXPECT_FALSE(it->idx(4));
    EXPECT_EQ(it->node(), nullptr);
    EXPECT_FALSE(it->idx(-1));
    EXPECT_FALSE(it->idx(0, 1));

    // Layers need three dimensions; the walk is left as it was.
    ASSERT_TRUE(it->idx(1));
    EXPECT_FALSE(it->layer(0));
    EXPECT_EQ(it->id(), 2);

    CSmartPtr<AElementIterator> elements = data->GetElementIterator(false);
    for (AValueIterator* i : {static_cast<AValueIterator*>(it.get()), static_cast<AValueIterator*>(elements.get())})
        for (int k : {0, 7}) EXPECT_STREQ(Thrown([&] { i->idx(0, 0, k); }), "3d indexing not allowed on FEM data");
}

TEST(CFEMData, LayeredIteratorsUseTheLayerStride) {
    CSmartPtr<CFEMData> data = MakeData(TwoLayerPrisms(), Elements, Numbers({1, 2, 3, 4}));
    CSmartPtr<AElementIterator> it = data->GetElementIterator(false);
    EXPECT_EQ(Ids(*it), (std::vector<int>{1, 2, 3, 4}));

    ASSERT_TRUE(it->layer(1));
    EXPECT_EQ(Ids(*it), (std::vector<int>{2, 4}));
    ASSERT_TRUE(it->layer(0));
    EXPECT_EQ(Ids(*it), (std::vector<int>{1, 3}));
    EXPECT_FALSE(it->layer(2));
    EXPECT_FALSE(it->layer(-1));

    // (column, layer) addresses column * stride + layer.
    ASSERT_TRUE(it->idx(1, 0));
    EXPECT_EQ(it->id(), 3);
    ASSERT_TRUE(it->idx(0, 1));
    EXPECT_EQ(it->id(), 2);
    EXPECT_FALSE(it->idx(0, 2));
    EXPECT_FALSE(it->idx(2, 0));

    // Nodes use the same stride (NumLayers()), not the node levels per column.
    CSmartPtr<ANodeIterator> nodes = data->GetNodeIterator(false);
    ASSERT_TRUE(nodes->layer(1));
    EXPECT_EQ(Ids(*nodes), (std::vector<int>{2, 4, 6, 8, 10, 12}));
}

TEST(CFEMData, NeighbourIteratorsFollowTheMesh) {
    CSmartPtr<CFEMData> data = MakeData(TwoTriangles(), Elements, Numbers({1, 2}));
    AElement* second = (*data->Elements())[1].get();
    CSmartPtr<AValueIterator> nodes = second->GetNeighborIterator();
    EXPECT_EQ(Ids(*nodes), (std::vector<int>{2, 4, 3}));
    CSmartPtr<AValueIterator> shared = (*data->Nodes())[1]->GetNeighborIterator();
    EXPECT_EQ(Ids(*shared), (std::vector<int>{1, 2}));
    CSmartPtr<AValueIterator> corner = (*data->Nodes())[0]->GetNeighborIterator();
    EXPECT_EQ(Ids(*corner), (std::vector<int>{1}));
    EXPECT_FALSE(corner->idx(1));
}

TEST(CFEMData, EdgeTableCountsSharedEdgesOnce) {
    CSmartPtr<CFEMData> data = MakeData(TwoTriangles(), Elements, Numbers({1, 2}));
    const std::map<CSegment, int>& faces = data->GetFaces();
    ASSERT_EQ(faces.size(), 5u);
    std::vector<std::tuple<int, int, int>> edges;
    for (const auto& [s, count] : faces) edges.emplace_back(s.First()->Id(), s.Second()->Id(), count);
    EXPECT_EQ(edges, (std::vector<std::tuple<int, int, int>>{
                         {1, 2, 1}, {1, 3, 1}, {2, 3, 2}, {2, 4, 1}, {3, 4, 1}}));
    EXPECT_EQ(&data->GetFaces(), &faces);

    // The prism mesh lists the lower-face edges of every element.
    CSmartPtr<CFEMData> prisms = MakeData(TwoLayerPrisms(), Elements, Numbers({1, 2, 3, 4}));
    EXPECT_EQ(prisms->GetFaces().size(), 10u);

    // A line across the square crosses edges 1-3 (x = 0), 2-3 and 2-4 (x = 1).
    std::vector<CCoordinate> points = {CCoordinate(7, 7)};
    EXPECT_TRUE(data->GetIntersections({CCoordinate(-1, 0.25), CCoordinate(2, 0.25)}, points));
    ASSERT_EQ(points.size(), 4u);
    std::vector<double> xs;
    for (std::size_t i = 1; i < points.size(); ++i) {
        EXPECT_DOUBLE_EQ(points[i].y, 0.25);
        xs.push_back(points[i].x);
    }
    std::sort(xs.begin(), xs.end());
    EXPECT_DOUBLE_EQ(xs[0], 0.0);
    EXPECT_DOUBLE_EQ(xs[1], 0.75);
    EXPECT_DOUBLE_EQ(xs[2], 1.0);
}

TEST(CFEMData, ElementsDeriveTheMeanOfTheirNodes) {
    std::vector<VornVariant> values = Numbers({1, 2, 3, 4});
    values[3] = VornVariant("10"); // text converts by its number
    CSmartPtr<CFEMData> data = MakeData(TwoTriangles(), Nodes, values);
    CSmartPtr<AElementIterator> it = data->GetElementIterator(false);
    ASSERT_TRUE(it->next());
    EXPECT_EQ(it->value().Type(), VornVariant::TypeDouble);
    EXPECT_DOUBLE_EQ(double(it->value()), 2.0);
    ASSERT_TRUE(it->next());
    EXPECT_DOUBLE_EQ(double(it->value()), 5.0);
}

// A linear field over element centres is reproduced exactly at an interior
// node by the weighting, where a plain or inverse-distance mean is not.
TEST(CFEMData, NodesWeightSurroundingElementValues) {
    const Mesh m = TriangleGrid({0, 1, 3}, {0, 1, 2.5});
    auto field = [](const CCoordinate& c) { return 2.0 + 3.0 * c.x - 5.0 * c.y; };
    std::vector<VornVariant> values;
    for (const auto& list : m.elements) {
        CCoordinate c;
        for (int n : list) c = CCoordinate(c.x + m.nodes[n].x / 3, c.y + m.nodes[n].y / 3);
        values.emplace_back(field(c));
    }
    CSmartPtr<CFEMData> data = MakeData(m, Elements, values);
    ANode* centre = (*data->Nodes())[4].get(); // (1, 1)
    EXPECT_NEAR(double(centre->Value()), field(CCoordinate(1, 1)), 1e-12);
    EXPECT_FALSE(centre->Value().IsUndef());
    // Stored once derived.
    EXPECT_EQ(&centre->Value(), &centre->Value());
    EXPECT_EQ(centre->Value().Type(), VornVariant::TypeDouble);
}

TEST(CFEMData, NodeDerivationFallbacks) {
    VornVariant undef(-1e30);
    undef.SetUndef();
    // Centres (1, 0) and (-2, 0) lie on one line through the node at the
    // origin: inverse distance, (10 / 1 + 40 / 4) / (1 + 1 / 4) = 16.
    const Mesh line{{{0, 0}, {1.5, -1}, {1.5, 1}, {-3, 1}, {-3, -1}}, {{0, 1, 2}, {0, 3, 4}}};
    // A degenerate element whose centre is the node itself (value 7), with
    // one or two further elements: the node takes 7 on either path.
    const Mesh onCentre2{{{0, 0}, {1, 0}, {-1, 0}, {0, 3}}, {{0, 1, 2}, {0, 1, 3}}};
    const Mesh onCentre3{{{0, 0}, {1, 0}, {-1, 0}, {0, 3}, {-1, -3}}, {{0, 1, 2}, {0, 1, 3}, {0, 2, 4}}};
    const struct {
        const char* name;
        Mesh mesh;
        std::vector<VornVariant> values;
        double expected;
        bool undefined;
    } rows[] = {
        {"collinear centres", line, Numbers({10, 40}), 16.0, false},
        {"node on a centre, zero determinant", onCentre2, Numbers({7, 100}), 7.0, false},
        {"node on a centre, weighting", onCentre3, Numbers({7, 100, -50}), 7.0, false},
        {"all neighbours undefined", line, {undef, undef}, -1e-30, true},
        {"undefined neighbour skipped", line, {undef, VornVariant(40.0)}, 40.0, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CSmartPtr<CFEMData> data = MakeData(r.mesh, Elements, r.values);
        const VornVariant& v = (*data->Nodes())[0]->Value();
        EXPECT_NEAR(double(v), r.expected, 1e-12);
        EXPECT_EQ(v.IsUndef(), r.undefined);
    }

    // A node that belongs to no element.
    Mesh lonely = TwoTriangles();
    lonely.nodes.emplace_back(5, 5);
    CSmartPtr<CFEMData> data = MakeData(lonely, Elements, Numbers({1, 2}));
    EXPECT_TRUE((*data->Nodes())[4]->Value().IsUndef());
    EXPECT_EQ(double((*data->Nodes())[4]->Value()), -1e-30);
}

TEST(CFEMData, SettingAValueResetsTheOtherKind) {
    CSmartPtr<CFEMData> data = MakeData(TwoTriangles(), Nodes, Numbers({3, 6, 9, 12}));
    AElement* first = (*data->Elements())[0].get();
    AElement* second = (*data->Elements())[1].get();
    ANode* shared = (*data->Nodes())[1].get();
    EXPECT_DOUBLE_EQ(double(first->Value()), 6.0);
    EXPECT_DOUBLE_EQ(double(second->Value()), 9.0);

    // The same value again: the nodes keep theirs.
    first->Value(6.0);
    first->Value(VornVariant(6.0));
    EXPECT_EQ(double(shared->Value()), 6.0);
    EXPECT_EQ(shared->Value().Type(), VornVariant::TypeDouble);

    // A new value: the element's nodes are derived again from the elements.
    first->Value(VornVariant(30));
    EXPECT_EQ(double((*data->Nodes())[3]->Value()), 12.0); // not a node of the first element
    EXPECT_DOUBLE_EQ(double((*data->Nodes())[0]->Value()), 30.0); // the first element alone
    const double derived = double(shared->Value());
    EXPECT_GT(derived, 9.0);
    EXPECT_LT(derived, 30.0);

    // Setting a node empties its elements, which then follow the nodes.
    CSmartPtr<CFEMData> other = MakeData(TwoTriangles(), Nodes, Numbers({3, 6, 9, 12}));
    AElement* cached = (*other->Elements())[1].get();
    EXPECT_DOUBLE_EQ(double(cached->Value()), 9.0);
    (*other->Nodes())[1]->Value(99.0f);
    EXPECT_DOUBLE_EQ(double(cached->Value()), (99.0 + 12.0 + 9.0) / 3.0);

    // An empty element takes a number equal to what its empty value converts
    // to (0) instead of staying empty and derived.
    CSmartPtr<CFEMData> fresh = MakeData(TwoTriangles(), Nodes, Numbers({3, 6, 9, 12}));
    AElement* e = (*fresh->Elements())[0].get();
    e->Value(0.0);
    EXPECT_EQ(double(e->Value()), 0.0);
}

TEST(CFEMData, EmptyNeighboursDoNotRecurseForever) {
    // Neither kind holds a value: every read ends, with a finite number.
    std::vector<double> lines(60);
    std::iota(lines.begin(), lines.end(), 0.0);
    const Mesh m = TriangleGrid(lines, lines);
    CSmartPtr<CFEMData> data = MakeData(m, Elements, std::vector<VornVariant>(m.elements.size()));
    EXPECT_TRUE(std::isfinite(double((*data->Nodes())[0]->Value())));
    EXPECT_TRUE(std::isfinite(double((*data->Elements())[500]->Value())));
}

TEST(CFEMData, CloneDeepOrShallow) {
    CSmartPtr<CFEMData> data = MakeData(TwoTriangles(), Nodes, Numbers({1, 2, 3, 4}));
    CPolygon all;
    for (CCoordinate c : {CCoordinate(-1, -1), CCoordinate(2, -1), CCoordinate(2, 2), CCoordinate(-1, 2)})
        all.AddPoint(c);
    CSpatialFilter filter(all);
    data->AddSpatialFilter(filter);
    data->EnableFiltering(true);

    CSmartPtr<CFEMData> deep = static_cast<CFEMData*>(data->Clone(true));
    EXPECT_EQ(deep->RefCount(), 1);
    EXPECT_EQ(deep->NumLayers(), data->NumLayers());
    EXPECT_EQ(deep->QTYUnit(), 1000);
    EXPECT_EQ(deep->DataCarrier(), Nodes);
    EXPECT_EQ(deep->SpatialDef().get(), data->SpatialDef().get());
    EXPECT_TRUE(deep->IsFilteringEnabled());
    EXPECT_EQ(deep->FilteredNodes(), data->FilteredNodes());
    EXPECT_EQ(deep->GetSpatialFilters().size(), 1u);
    ANode* copy = (*deep->Nodes())[0].get();
    EXPECT_NE(copy, (*data->Nodes())[0].get());
    EXPECT_EQ(copy->GetParentData(), deep.get());
    copy->Value(50.0);
    EXPECT_EQ(double((*data->Nodes())[0]->Value()), 1.0);
    EXPECT_DOUBLE_EQ(double((*deep->Elements())[0]->Value()), (50.0 + 2 + 3) / 3);
    EXPECT_DOUBLE_EQ(double((*data->Elements())[0]->Value()), 2.0);

    CFEMData copied(*data); // the copy constructor copies deeply
    EXPECT_NE((*copied.Nodes())[0].get(), (*data->Nodes())[0].get());
    EXPECT_EQ((*copied.Nodes())[0]->GetParentData(), &copied);

    CSmartPtr<CFEMData> shallow = static_cast<CFEMData*>(data->Clone(false));
    EXPECT_EQ((*shallow->Nodes())[0].get(), (*data->Nodes())[0].get());
    EXPECT_EQ((*shallow->Nodes())[0]->GetParentData(), data.get()); // still the original's
    EXPECT_EQ(shallow->FilteredNodes(), data->FilteredNodes());
}

namespace {

// A bulk set gives the same values as setting each one in turn.
void ExpectBulkLikeEach(EDataCarrier carrier, bool elements) {
    std::vector<double> lines(8);
    std::iota(lines.begin(), lines.end(), 0.0);
    const Mesh m = TriangleGrid(lines, lines);
    std::vector<VornVariant> start;
    for (std::size_t i = 0; i < (carrier == Nodes ? m.nodes.size() : m.elements.size()); ++i)
        start.emplace_back(static_cast<double>(i % 7));
    CSmartPtr<CFEMData> bulk = MakeData(m, carrier, start);
    CSmartPtr<CFEMData> each = MakeData(m, carrier, start);
    const std::size_t n = elements ? m.elements.size() : m.nodes.size();
    std::vector<float> values(n);
    // Every third value kept as it is, every fifth undefined, the rest new.
    for (std::size_t i = 0; i < n; ++i) {
        const VornVariant& now = elements ? (*each->Elements())[i]->Value() : (*each->Nodes())[i]->Value();
        values[i] = i % 3 == 0 ? static_cast<float>(now) : i % 5 == 0 ? -7.0f : static_cast<float>(i) + 0.5f;
        (void)(elements ? (*bulk->Elements())[i]->Value() : (*bulk->Nodes())[i]->Value());
    }
    // Derived values of the other kind are cached before the set.
    for (CFEMData* d : {bulk.get(), each.get()}) {
        for (auto& e : *d->Elements()) (void)e->Value();
        for (auto& v : *d->Nodes()) (void)v->Value();
    }
    for (std::size_t i = 0; i < n; ++i) {
        VornVariant v(values[i]);
        if (values[i] == -7.0f) v.SetUndef();
        if (elements)
            (*each->Elements())[i]->Value(v);
        else
            (*each->Nodes())[i]->Value(v);
    }
    EXPECT_TRUE(elements ? bulk->SetElementValues(values, -7.0f) : bulk->SetNodeValues(values, -7.0f));
    // The bulk getter gives back what was set, undefined values as the mark.
    std::vector<float> got(n);
    EXPECT_TRUE(elements ? bulk->GetElementValues(got, -7.0f) : bulk->GetNodeValues(got, -7.0f));
    EXPECT_EQ(got, values);
    for (std::size_t i = 0; i < m.elements.size(); ++i) {
        const VornVariant& a = (*bulk->Elements())[i]->Value();
        const VornVariant& b = (*each->Elements())[i]->Value();
        EXPECT_EQ(a.Type(), b.Type()) << "element " << i;
        EXPECT_EQ(a.IsUndef(), b.IsUndef()) << "element " << i;
        EXPECT_EQ(double(a), double(b)) << "element " << i;
    }
    for (std::size_t i = 0; i < m.nodes.size(); ++i) {
        const VornVariant& a = (*bulk->Nodes())[i]->Value();
        const VornVariant& b = (*each->Nodes())[i]->Value();
        EXPECT_EQ(a.Type(), b.Type()) << "node " << i;
        EXPECT_EQ(a.IsUndef(), b.IsUndef()) << "node " << i;
        EXPECT_EQ(double(a), double(b)) << "node " << i;
    }
}

} // namespace

TEST(CFEMData, BulkSettersMarkUndefinedAndResetTheOtherKind) {
    CSmartPtr<CFEMData> data = MakeData(TwoTriangles(), Nodes, Numbers({3, 6, 9, 12}));
    AElement* first = (*data->Elements())[0].get();
    AElement* second = (*data->Elements())[1].get();
    EXPECT_DOUBLE_EQ(double(first->Value()), 6.0);

    // The first element keeps its value, so its own node keeps 3; the nodes
    // of the second are derived again.
    EXPECT_TRUE(data->SetElementValues(std::vector<float>{6.0f, 50.0f}, -1.0f));
    EXPECT_EQ(double((*data->Nodes())[0]->Value()), 3.0);
    EXPECT_EQ(second->Value().Type(), VornVariant::TypeFloat);
    EXPECT_FALSE(second->Value().IsUndef());
    EXPECT_DOUBLE_EQ(double((*data->Nodes())[3]->Value()), 50.0);

    // The undefined value is marked; a node of that element alone has no
    // defined element left.
    EXPECT_TRUE(data->SetElementValues(std::vector<float>{-1.0f, 50.0f}, -1.0f));
    EXPECT_TRUE(first->Value().IsUndef());
    EXPECT_EQ(double(first->Value()), -1.0);
    EXPECT_TRUE((*data->Nodes())[0]->Value().IsUndef());

    // A wrong count sets nothing.
    EXPECT_FALSE(data->SetElementValues(std::vector<float>{1.0f}, -1.0f));
    EXPECT_FALSE(data->SetNodeValues(std::vector<float>{1.0f, 2.0f}, -1.0f));
    EXPECT_DOUBLE_EQ(double(second->Value()), 50.0);

    // Nodes: the elements follow the new node values.
    EXPECT_TRUE(data->SetNodeValues(std::vector<float>{1, 2, 3, -1}, -1.0f));
    EXPECT_TRUE((*data->Nodes())[3]->Value().IsUndef());
    EXPECT_DOUBLE_EQ(double(first->Value()), 2.0);

    // The getters write undefined values as the given mark and derive empty
    // values.
    std::vector<float> nodeValues(4), elementValues(2);
    EXPECT_TRUE(data->GetNodeValues(nodeValues, -9.0f));
    EXPECT_EQ(nodeValues, (std::vector<float>{1, 2, 3, -9}));
    EXPECT_TRUE(data->GetElementValues(elementValues, -9.0f));
    EXPECT_EQ(elementValues[0], 2.0f);
    EXPECT_EQ(elementValues[1], static_cast<float>(double(second->Value())));
    EXPECT_FALSE(data->GetElementValues(nodeValues, -9.0f));

    // Floats set in bulk on an object without views come back as set, the
    // undefined ones as the getter's mark, also after a value of another
    // type joins them.
    std::vector<double> lines(8);
    std::iota(lines.begin(), lines.end(), 0.0);
    const Mesh grid = TriangleGrid(lines, lines);
    CSmartPtr<CFEMData> onGrid = MakeData(grid, Elements, std::vector<VornVariant>(grid.elements.size(), VornVariant(0.0f)));
    CSmartPtr<CFEMData> floats =
        new CFEMData(Elements, 1000, 0, VornVariant(-1e30), 1, CQzDateTime(45000.0), onGrid->SpatialDef());
    std::vector<float> set(grid.elements.size());
    for (std::size_t i = 0; i < set.size(); ++i) set[i] = i % 5 == 0 ? -7.0f : 0.5f * static_cast<float>(i);
    ASSERT_TRUE(floats->SetElementValues(set, -7.0f));
    std::vector<float> want = set;
    std::replace(want.begin(), want.end(), -7.0f, -9.0f);
    std::vector<float> got(set.size());
    EXPECT_TRUE(floats->GetElementValues(got, -9.0f));
    EXPECT_EQ(got, want);
    floats->SetElementValue(40, VornVariant(2.25));
    want[40] = 2.25f;
    EXPECT_TRUE(floats->GetElementValues(got, -9.0f));
    EXPECT_EQ(got, want);

    ExpectBulkLikeEach(Nodes, true);
    ExpectBulkLikeEach(Elements, true);
    ExpectBulkLikeEach(Nodes, false);
    ExpectBulkLikeEach(Elements, false);
}

namespace {

// An element-carried object on the mesh of `like`, built without node or
// element objects, as the bridges build theirs.
CSmartPtr<CFEMData> OnTheSameMesh(CFEMData& like, EDataCarrier carrier) {
    return new CFEMData(carrier, 1000, like.NumLayers(), VornVariant(-1e30), 1, CQzDateTime(45000.0),
                        like.SpatialDef());
}

std::vector<float> Floats(const CFEMData& data, bool nodes) {
    std::vector<float> out(static_cast<std::size_t>(nodes ? data.NumNodes() : data.NumElements()));
    if (nodes) data.GetNodeValues(out, -1.0f);
    else data.GetElementValues(out, -1.0f);
    return out;
}

} // namespace

TEST(CFEMData, ViewsIteratorsAndBulkPathsShareTheValues) {
    CSmartPtr<CFEMData> mesh = MakeData(TriangleGrid({0, 1, 2}, {0, 1}), Elements, Numbers({1, 2, 3, 4}));
    CSmartPtr<CFEMData> data = OnTheSameMesh(*mesh, Elements);
    EXPECT_FALSE(data->HasViews());
    ASSERT_TRUE(data->SetElementValues(std::vector<float>{10, 20, 30, 40}, -1.0f));

    // A value set in bulk is what an iterator reads; no view is made for it.
    CSmartPtr<AElementIterator> it = data->GetElementIterator(false);
    ASSERT_TRUE(it->idx(2));
    EXPECT_EQ(it->value().Type(), VornVariant::TypeFloat);
    EXPECT_EQ(float(it->value()), 30.0f);
    EXPECT_EQ(it->coordinate(), mesh->ElementCentre(2));
    EXPECT_FALSE(data->HasViews());

    // A node read through a view derives from the bulk values; a value set
    // through the iterator's view is read by the bulk getter and empties the
    // nodes of that element, which derive again from the new value.
    const double before = double((*data->Nodes())[1]->Value());
    EXPECT_TRUE(data->HasViews());
    EXPECT_EQ(Floats(*data, true)[1], static_cast<float>(before));
    it->element()->Value(VornVariant(400.0f));
    EXPECT_EQ(Floats(*data, false), (std::vector<float>{10, 20, 400, 40}));
    EXPECT_NE(double((*data->Nodes())[1]->Value()), before);
    EXPECT_EQ(Floats(*data, true)[1], static_cast<float>(double((*data->Nodes())[1]->Value())));

    // The reverse: a bulk set reaches the views made earlier, and marks the
    // undefined values.
    AElement* view = (*data->Elements())[0].get();
    ASSERT_TRUE(data->SetElementValues(std::vector<float>{-1, 2, 3, 4}, -1.0f));
    EXPECT_TRUE(view->Value().IsUndef());
    EXPECT_EQ(float((*data->Elements())[3]->Value()), 4.0f);

    // A view kept from an iterator of an object without views follows the
    // iterator; a clone of it keeps its value.
    CSmartPtr<CFEMData> other = OnTheSameMesh(*mesh, Elements);
    ASSERT_TRUE(other->SetElementValues(std::vector<float>{5, 6, 7, 8}, -1.0f));
    CSmartPtr<AElementIterator> walk = other->GetElementIterator(false);
    ASSERT_TRUE(walk->next());
    AElement* current = walk->element();
    CSmartPtr<AElement> kept = current->Clone(false);
    ASSERT_TRUE(walk->next());
    EXPECT_EQ(walk->element(), current); // one view, moved on
    EXPECT_EQ(float(current->Value()), 6.0f);
    EXPECT_EQ(current->Id(), 2);
    EXPECT_EQ(float(kept->Value()), 5.0f);
    EXPECT_EQ(kept->Id(), 1);
    EXPECT_FALSE(other->HasViews());
}

TEST(CFEMData, ClonesShareTheGeometryDeepOnesNotTheValues) {
    CSmartPtr<CFEMData> mesh = MakeData(TwoTriangles(), Elements, Numbers({1, 2}));
    CSmartPtr<CFEMData> data = OnTheSameMesh(*mesh, Elements);
    ASSERT_TRUE(data->SetElementValues(std::vector<float>{1, 2}, -1.0f));
    CSmartPtr<CFEMData> deep = static_cast<CFEMData*>(data->Clone(true));
    CSmartPtr<CFEMData> shallow = static_cast<CFEMData*>(data->Clone(false));
    EXPECT_EQ(deep->Mesh(), data->Mesh());
    EXPECT_EQ(shallow->Mesh(), data->Mesh());
    EXPECT_EQ(data->Mesh(), mesh->Mesh());

    ASSERT_TRUE(data->SetElementValues(std::vector<float>{7, 8}, -1.0f));
    EXPECT_EQ(Floats(*deep, false), (std::vector<float>{1, 2}));
    EXPECT_EQ(Floats(*shallow, false), (std::vector<float>{7, 8}));
    shallow->SetElementValue(1, VornVariant(9.0f));
    EXPECT_EQ(float(data->ElementValue(1)), 9.0f);
    deep->SetElementValue(0, VornVariant(3.0f));
    EXPECT_EQ(float(data->ElementValue(0)), 7.0f);
    // Derived node values are cached per value store as well.
    EXPECT_NE(double(deep->NodeValue(0)), double(data->NodeValue(0)));
    EXPECT_EQ(double(shallow->NodeValue(1)), double(data->NodeValue(1)));
}
