/*
 * Checks item definitions: the defaults of a new item, local definitions and copying to another
 * manager, 1-based numbering in item lists, and timestep reads and writes through the in-memory
 * test bridge. Fixture builds a manager with one item on a one-day equidistant axis and creates
 * the file, so that writes go to the bridge's open file. Write and Values convert between plain
 * doubles and CTestData, with CTestBridge::undefined marking an undefined value. Reads by date are
 * checked for exact hits, linear interpolation with undefined neighbours, dates off the axis and a
 * failing neighbour read.
 */
#include "model/CTestBridge.h"
#include "qty/qty.h"

#include <gtest/gtest.h>

using namespace Vorn;
using Vorn::test::CTestBridge;
using Vorn::test::CTestData;

TEST(CItemDef, NewItemDefaults) {
    CSmartPtr<CTidewell> manager = new CTidewell();
    CSmartPtr<CItemDef> item = new CItemDef(manager);
    // An item stays unnumbered at -1 until a list numbers it, and without local definitions it
    // uses the manager's defaults.
    EXPECT_EQ(item->ItemNo(), -1);
    EXPECT_EQ(item->QTYType(), 999);
    EXPECT_EQ(item->QTYUnit(), 0);
    EXPECT_EQ(item->DataCarrier(), EDataCarrier::Elements);
    EXPECT_EQ(item->UndefValue().Type(), 4); // float
    EXPECT_TRUE(item->UndefValue().IsUndef());
    EXPECT_EQ(float(item->UndefValue()), -1e-30f);
    EXPECT_FALSE(item->HasLocalSpatialDef());
    EXPECT_EQ(item->TemporalDef().get(), manager->DefaultTemporalDef().get());

    // Key texts follow the codes through the unit service.
    const char* metre = "";
    // The expected texts come from the unit service itself rather than being written here. The
    // non-empty check keeps the comparison from passing on two empty texts.
    qtyGetUnitKey(1000, &metre);
    item->QTYUnit(1000);
    EXPECT_EQ(item->QTYUnitStr(), metre);
    EXPECT_FALSE(item->QTYUnitStr().IsEmpty());
    const char* bathymetry = "";
    qtyGetItemTypeKey(100187, &bathymetry);
    item->QTYType(100187);
    EXPECT_EQ(item->QTYTypeStr(), bathymetry);
}

// A copy made for another manager starts unnumbered and belongs to that manager. It shares the
// local temporal definition object, and since there is no local spatial definition it takes the
// new manager's default.
TEST(CItemDef, LocalDefinitionsOverrideTheDefaultsAndCopiesShareThem) {
    CSmartPtr<CTidewell> a = new CTidewell();
    CSmartPtr<CTidewell> b = new CTidewell();
    CSmartPtr<CItemDef> item = new CItemDef(a);
    CSmartPtr<CTemporalDef> own = new CTemporalDef();
    item->TemporalDef(own);
    EXPECT_TRUE(item->HasLocalTemporalDef());
    EXPECT_EQ(item->TemporalDef().get(), own.get());

    item->Name("Salinity");
    item->QTYUnit(6003);
    VornVariant undef(-99.0);
    undef.SetUndef();
    item->UndefValue(undef);
    item->DataCarrier(EDataCarrier::Nodes);
    CSmartPtr<CItemDef> copy = new CItemDef(*item, b);
    EXPECT_EQ(copy->ItemNo(), -1);
    EXPECT_EQ(copy->Tidewell(), b.get());
    EXPECT_EQ(copy->TemporalDef().get(), own.get());
    EXPECT_EQ(copy->SpatialDef().get(), b->DefaultSpatialDef().get());
    EXPECT_EQ(copy->Name(), "Salinity");
    EXPECT_EQ(copy->QTYUnit(), 6003);
    EXPECT_EQ(copy->QTYUnitStr(), item->QTYUnitStr());
    EXPECT_EQ(double(copy->UndefValue()), -99.0);
    EXPECT_TRUE(copy->UndefValue().IsUndef());
    EXPECT_EQ(copy->DataCarrier(), EDataCarrier::Nodes);
}

// Add numbers items from 1, and Insert renumbers every item after the insert point; Insert at the
// count appends. A copied list holds the same item objects, and Reset empties the list without
// renumbering the items it held.
TEST(CItemDefinitions, AddAndInsertNumberTheItems) {
    CItemDefinitions list;
    CSmartPtr<CItemDef> a = new CItemDef(nullptr), b = new CItemDef(nullptr), x = new CItemDef(nullptr),
                        y = new CItemDef(nullptr);
    list.Add(a);
    EXPECT_EQ(a->ItemNo(), 1);
    list.Add(b);
    list.Insert(0, x);
    EXPECT_EQ(x->ItemNo(), 1);
    EXPECT_EQ(a->ItemNo(), 2);
    EXPECT_EQ(b->ItemNo(), 3);
    list.Insert(3, y); // at the end
    EXPECT_EQ(y->ItemNo(), 4);
    EXPECT_EQ(list[3].get(), y.get());
    EXPECT_THROW(list[4], std::out_of_range);

    CItemDefinitions shared(list);
    EXPECT_EQ(shared[0].get(), x.get());
    list.Reset();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(b->ItemNo(), 3);
}

namespace {

// A manager with the test bridge and one item whose timesteps t hold the given
// values; the axis is equidistant relative, one day per timestep.
struct Fixture {
    // The bridge pointer is kept raw because constructing the bridge hands it to the manager,
    // which keeps it alive.
    explicit Fixture(int timesteps) {
        manager = new CTidewell();
        bridge = new CTestBridge(manager);
        CSmartPtr<CTemporalDef> axis = new CTemporalDef();
        axis->SetupEquidistantRelativeDef(CQzDateTimeSpan(1.0), 1403, timesteps);
        manager->DefaultTemporalDef(axis);
        CSmartPtr<CItemDefinitions> items = new CItemDefinitions();
        items->Add(new CItemDef(manager));
        manager->ItemDefs(items);
        EXPECT_TRUE(manager->Create());
        item = (*manager->ItemDefs())[0];
    }
    // On failure, ASSERT_TRUE ends only this helper, so the calling test goes on after a failed
    // write.
    void Write(int t, std::vector<double> values) {
        std::vector<VornVariant> v;
        for (double d : values) {
            VornVariant value(d);
            if (d == CTestBridge::undefined) value.SetUndef();
            v.push_back(value);
        }
        ASSERT_TRUE(item->WriteTimestep(t, new CTestData(v)).IsSuccess());
    }
    // Assumes data is a CTestData, which is the only kind the test bridge creates.
    std::vector<VornVariant> Values(const CSmartPtr<AData>& data) { return static_cast<CTestData&>(*data).values; }

    CSmartPtr<CTidewell> manager;
    CTestBridge* bridge;
    CSmartPtr<CItemDef> item;
};

} // namespace

// With 5 timesteps the axis runs from 0 to 4: writing 2 leaves it as it is, and writing 5 grows it
// to 6.
TEST(CItemDef, WritingPastTheEndExtendsTheAxis) {
    Fixture f(5);
    f.Write(2, {1.0});
    EXPECT_EQ(f.manager->DefaultTemporalDef()->count, 5);
    f.Write(5, {1.0});
    EXPECT_EQ(f.manager->DefaultTemporalDef()->count, 6);
    // A failed write does not.
    EXPECT_FALSE(f.bridge->WriteItemTimestep(7, 9, new CTestData({})).IsSuccess());
    // Neither the bridge refusing item 7 of a one-item file nor an item never added to the list
    // may grow the axis.
    CSmartPtr<CItemDef> orphan = new CItemDef(f.manager);
    EXPECT_FALSE(orphan->WriteTimestep(9, new CTestData({})).IsSuccess());
    EXPECT_EQ(f.manager->DefaultTemporalDef()->count, 6);
}

// Dates are in days from the axis start, one timestep per day, so date 2.0 falls exactly on
// timestep 2.
TEST(CItemDef, ReadingByDate) {
    const double u = CTestBridge::undefined;
    Fixture f(4);
    f.Write(0, {0.0, 10.0, u, 1.0});
    f.Write(1, {4.0, 20.0, 8.0, u});
    f.Write(2, {6.0, 6.0, 6.0, 6.0});
    f.Write(3, {7.0, 7.0, 7.0, 7.0});

    // On a timestep: that timestep, read once.
    CSmartPtr<AData> data;
    f.bridge->reads = 0;
    ASSERT_TRUE(f.item->ReadTimestep(CQzDateTime(2.0), &data).IsSuccess());
    EXPECT_EQ(f.bridge->reads, 1);
    EXPECT_EQ(double(f.Values(data)[0]), 6.0);
    ASSERT_TRUE(f.item->ReadTimestep(CQzDateTime(3.0), &data).IsSuccess()); // the last one
    EXPECT_EQ(double(f.Values(data)[0]), 7.0);

    // Between two timesteps: a straight line from the earlier to the later value.
    for (double w : {0.25, 0.5, 0.999}) {
        // At w = 0.25 the expected values are 0 + 0.25 × 4 = 1, then 10 + 0.25 × 10 = 12.5, then
        // 0.25 × 8 = 2 with an undefined earlier value, and 1 where the later value is undefined.
        CSmartPtr<AData> between;
        ASSERT_TRUE(f.item->ReadTimestep(CQzDateTime(w), &between).IsSuccess());
        const std::vector<VornVariant> v = f.Values(between);
        EXPECT_NEAR(double(v[0]), 4.0 * w, 1e-12) << w;
        EXPECT_NEAR(double(v[1]), 10.0 + 10.0 * w, 1e-12) << w;
        EXPECT_NEAR(double(v[2]), w * 8.0, 1e-12) << w; // earlier undefined: w times the later value
        EXPECT_FALSE(v[2].IsUndef());
        EXPECT_EQ(double(v[3]), 1.0) << w; // later undefined: the earlier value
    }

    // Off the axis: source 1, severity 3, code 1, and the data object untouched.
    for (double date : {-0.5, 3.5, 100.0}) {
        // Dates before 0 or after 3, the last timestep, fail, and the object passed in still holds
        // 42.
        CSmartPtr<AData> kept = new CTestData({VornVariant(42.0)});
        const CTWError e = f.item->ReadTimestep(CQzDateTime(date), &kept);
        EXPECT_EQ(e.source, CTWError::SourceDate);
        EXPECT_EQ(e.severity, CTWError::SeverityError);
        EXPECT_EQ(e.code, 1);
        EXPECT_EQ(double(f.Values(kept)[0]), 42.0);
    }
}

TEST(CItemDef, ReadingByDateStopsAtAFailedRead) {
    // Only timestep 0 is written, so date 0.5 also needs timestep 1, which the bridge has no entry
    // for. The object still holds timestep 0's value, so the earlier read was kept when the later
    // one failed.
    Fixture f(3);
    f.Write(0, {1.0});
    // Timestep 1 was never written: the read between 0 and 1 fails.
    CSmartPtr<AData> data;
    EXPECT_FALSE(f.item->ReadTimestep(CQzDateTime(0.5), &data).IsSuccess());
    ASSERT_TRUE(data);
    EXPECT_EQ(double(f.Values(data)[0]), 1.0);
}

TEST(CTimestepIterator, WalksAndReadsTimesteps) {
    Fixture f(3);
    for (int t = 0; t < 3; ++t) f.Write(t, {double(t) * 10});
    // The iterator reads into one data object and refills it at each step.
    CSmartPtr<CTimestepIterator> it = f.item->GetTimestepIterator();
    EXPECT_EQ(it->length(), 3u);
    EXPECT_FALSE(it->current()); // before the first timestep
    std::vector<double> seen;
    CSmartPtr<AData> first;
    while (it->next()) {
        CSmartPtr<AData> d = it->current();
        ASSERT_TRUE(d);
        if (!first) first = d;
        EXPECT_EQ(d.get(), first.get()); // one object, refilled
        seen.push_back(double(f.Values(d)[0]));
    }
    EXPECT_EQ(seen, std::vector<double>({0, 10, 20}));
    // After the end, next() is false and the last timestep's data is kept; idx(3) is past a length
    // of 3.
    EXPECT_FALSE(it->next()); // stays on the last timestep
    EXPECT_EQ(double(f.Values(it->current())[0]), 20);
    EXPECT_FALSE(it->idx(3));
    EXPECT_TRUE(it->idx(1));
    EXPECT_EQ(double(f.Values(it->current())[0]), 10);
    it->reset();
    EXPECT_FALSE(it->current());

    // A negative index is accepted; next() counts up from it.
    EXPECT_TRUE(it->idx(-2));
    // Starting from -2, it takes two calls to next() to reach timestep 0.
    EXPECT_FALSE(it->current());
    EXPECT_TRUE(it->next());
    EXPECT_TRUE(it->next());
    EXPECT_EQ(double(f.Values(it->current())[0]), 0);

    // The length is fixed at construction; an empty axis gives nothing.
    f.manager->DefaultTemporalDef()->count = 0;
    // Setting count to 0 does not change the iterator made earlier; one made now has no timesteps.
    EXPECT_EQ(it->length(), 3u);
    CSmartPtr<CTimestepIterator> none = f.item->GetTimestepIterator();
    EXPECT_FALSE(none->next());
}
