/*
 * Tests the shared behaviour of AData through ListData, a small subclass that keeps node and
 * element values in two public vectors and walks them with ListIterator. The iterators write
 * straight into those vectors, so a test can run an AData method and then read the vectors to see
 * what changed. Setting iterates to false makes ListData fall back to the base iterator methods.
 * The tests show that these give no iterator, so GetValueIterator returns nothing and ConvertUnit
 * only relabels the unit.
 */
#include "model/CSpatialDef.h"
#include "spatial/AData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Vorn;

namespace {

// Walks a plain list of values; the kind (node or element) is the base.
template <class Base> class ListIterator : public Base {
public:
    // Holds a reference, not a copy, so the vector must outlive the iterator, and every value()
    // setter changes ListData's own values.
    explicit ListIterator(std::vector<VornVariant>& values) : m_values(values) {}
    // Position -1 means before the first value, so the first next() moves to index 0 and an empty
    // list stops at once.
    void reset() override { m_pos = -1; }
    void value(float v) override { Current() = v; }
    void value(double v) override { Current() = v; }
    void value(const VornVariant& v) override { Current() = v; }
    const VornVariant& value() override { return Current(); }
    bool next() override { return ++m_pos < length(); }
    // Positioning by several indices or by layer is not supported here and always reports failure.
    bool idx(int, int, int) override { return false; }
    bool idx(int, int) override { return false; }
    // Stores n even when it is out of range and only reports whether it is valid.
    bool idx(int n) override {
        m_pos = n;
        return n >= 0 && n < length();
    }
    bool layer(int) override { return false; }
    int length() override { return static_cast<int>(m_values.size()); }
    CCoordinate coordinate() override { return CCoordinate(); }

protected:
    // at() checks bounds, so reading before the first next() or past the end throws
    // std::out_of_range instead of reading outside the vector.
    VornVariant& Current() { return m_values.at(static_cast<std::size_t>(m_pos)); }

private:
    std::vector<VornVariant>& m_values;
    int m_pos = -1;
};

class NodeList : public ListIterator<ANodeIterator> {
public:
    using ListIterator::ListIterator;
    ANode* node() override { return nullptr; }
};

class ElementList : public ListIterator<AElementIterator> {
public:
    using ListIterator::ListIterator;
    int id() override { return 0; }
    AElement* element() override { return nullptr; }
};

// One function-local static gives every ListData the same timestamp, which StoresWhatItIsGiven
// reads back as 45000.5.
CQzDateTime& Noon() {
    static CQzDateTime t(45000.5);
    return t;
}

// Values on nodes and on elements.
class ListData : public AData {
public:
    // The undefined value "missing" and item number 4 are fixed here so that the tests can compare
    // them.
    ListData(EDataCarrier carrier, int unit, CSmartPtr<CSpatialDef> def = nullptr)
        : AData(carrier, unit, VornVariant("missing"), 4, Noon(), def) {}

    std::vector<VornVariant> nodes;
    std::vector<VornVariant> elements;
    bool iterates = true;

    // The bool is ignored: a clone always copies both vectors through the copy constructor.
    AData* Clone(bool) override { return new ListData(*this); }
    int NumNodes() const override { return static_cast<int>(nodes.size()); }
    int NumElements() const override { return static_cast<int>(elements.size()); }
    int NumLayers() const override { return 0; }
    int NumDim() const override { return 2; }
    CSmartPtr<AElementIterator> GetElementIterator(bool filtered) override {
        if (!iterates) return AData::GetElementIterator(filtered);
        return CSmartPtr<AElementIterator>(new ElementList(elements));
    }
    CSmartPtr<ANodeIterator> GetNodeIterator(bool filtered) override {
        if (!iterates) return AData::GetNodeIterator(filtered);
        return CSmartPtr<ANodeIterator>(new NodeList(nodes));
    }
};

std::string Text(const VornVariant& v) {
    return static_cast<CString>(v).str();
}

} // namespace

TEST(AData, StoresWhatItIsGiven) {
    CSmartPtr<CSpatialDef> def(new CSpatialDef(nullptr));
    {
        ListData data(Nodes, 1000, def);
        EXPECT_EQ(data.QTYUnit(), 1000);
        EXPECT_EQ(data.DataCarrier(), Nodes);
        EXPECT_EQ(data.ItemNo(), 4);
        EXPECT_EQ(double(data.Timestep()), 45000.5);
        EXPECT_EQ(Text(data.UndefValue()), "missing");
        EXPECT_FALSE(data.IsFilteringEnabled());
        EXPECT_EQ(data.BoundingRect(), CRectangle());
        EXPECT_TRUE(data.FilteredNodes().empty());

        // Two holders: the test's pointer and the one held by data.
        EXPECT_EQ(def->RefCount(), 2);
        EXPECT_EQ(data.SpatialDef().get(), def.get());
        CSmartPtr<CSpatialDef> other(new CSpatialDef(nullptr));
        data.SetSpatialDef(other);
        EXPECT_EQ(def->RefCount(), 1);
        EXPECT_EQ(other->RefCount(), 2);
        data.SetSpatialDef(other); // the same again: still held
        EXPECT_EQ(other->RefCount(), 2);

        // Copies share the definition and start uncounted.
        ListData copy(data);
        // A stack copy is not owned by a smart pointer, so its count starts at 0, but it still
        // takes its own hold on the shared definition.
        EXPECT_EQ(copy.RefCount(), 0);
        EXPECT_EQ(other->RefCount(), 3);

        data.EnableFiltering(true);
        EXPECT_TRUE(data.IsFilteringEnabled());
        data.BoundingRect(CRectangle(0, 0, 5, 6));
        EXPECT_EQ(data.BoundingRect().GetArea(), 30.0);
        data.UndefValue(VornVariant(-99.0));
        EXPECT_EQ(double(data.UndefValue()), -99.0);
    }
    // Both objects are gone, and def has had only the test's hold since data switched to other.
    EXPECT_EQ(def->RefCount(), 1);
}

TEST(AData, ValueIteratorFollowsTheCarrier) {
    ListData data(Nodes, 0);
    data.nodes = {1, 2, 3};
    data.elements = {10};
    // With the Nodes carrier the value iterator is a node iterator over the three node values.
    CSmartPtr<AValueIterator> it = data.GetValueIterator(false);
    ASSERT_TRUE(it);
    EXPECT_NE(dynamic_cast<ANodeIterator*>(it.get()), nullptr);
    EXPECT_EQ(it->length(), 3);

    data.DataCarrier(Elements);
    it = data.GetValueIterator(true);
    ASSERT_TRUE(it);
    EXPECT_NE(dynamic_cast<AElementIterator*>(it.get()), nullptr);
    EXPECT_EQ(it->length(), 1);

    // The base kinds have no iterators.
    data.iterates = false;
    EXPECT_FALSE(data.GetValueIterator(false));
    data.DataCarrier(Nodes);
    EXPECT_FALSE(data.GetValueIterator(false));
}

TEST(AData, ConvertUnitConvertsEveryCarriedValue) {
    // Going from 1401 to 1400 multiplies each node value by 60. For example, 3 becomes 180, 1.5f
    // becomes 90, "2" becomes 120 and the empty value becomes 0. All of them end as type 5, and
    // the undefined value keeps both its 2.0 and its mark.
    ListData data(Nodes, 1401); // minutes
    VornVariant undef = 2.0;
    undef.SetUndef();
    data.nodes = {3, 1.5f, undef, "2", VornVariant()};
    data.elements = {1};
    data.ConvertUnit(1400);
    EXPECT_EQ(data.QTYUnit(), 1400);

    const struct {
        int type;
        double value;
        bool undef;
    } expected[] = {
        {5, 180.0, false}, {5, 90.0, false}, {5, 2.0, true}, {5, 120.0, false}, {5, 0.0, false}};
    ASSERT_EQ(data.nodes.size(), std::size(expected));
    for (std::size_t i = 0; i < data.nodes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(data.nodes[i].Type(), expected[i].type);
        EXPECT_EQ(double(data.nodes[i]), expected[i].value);
        EXPECT_EQ(data.nodes[i].IsUndef(), expected[i].undef);
    }
    // Values not carried are not touched.
    EXPECT_EQ(data.elements[0].Type(), 2);
}

// When either unit is 0, no value is scaled: the int 3 keeps its type 2 and its value.
TEST(AData, ConvertUnitWithoutUnitOnlyRelabels) {
    const struct {
        int from;
        long to;
    } rows[] = {{0, 1400}, {1401, 0}};
    for (const auto& r : rows) {
        ListData data(Nodes, r.from);
        data.nodes = {3};
        data.ConvertUnit(r.to);
        EXPECT_EQ(data.QTYUnit(), r.to);
        EXPECT_EQ(data.nodes[0].Type(), 2);
        EXPECT_EQ(int(data.nodes[0]), 3);
    }
    // Without iterators only the unit changes.
    ListData bare(Elements, 1401);
    bare.iterates = false;
    bare.ConvertUnit(1400);
    EXPECT_EQ(bare.QTYUnit(), 1400);
}
