// Statistics over the timesteps of items in small rvxu and rvx files written
// here: the values per statistic (undefined timesteps left out of the mean
// and the standard deviation), one pass equal to separate ones, every way of
// using the cores, a cancel and a timestep that cannot be read.
#include "statistics/CStatistic.h"
#include "support/RvxTestSupport.h"
#include "support/RvxuTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace Vorn;
using namespace Vorn::test;

namespace {

// The item's undefined value, stored in the file and skipped by the reference computation; element
// 1 is kUndef in every timestep, so each statistic must leave it undefined.
constexpr float kUndef = -999.0f;
constexpr float U = kUndef;

// Element values per timestep of the one item "Depth" on the flat mesh.
const std::vector<std::vector<float>> kSteps = {
    {3.0f, U, 1.5f, 10000.1f},
    {U, U, 2.5f, 10000.2f},
    {1.0f, U, 3.5f, 10000.4f},
};

// ASSERTs in this void helper only return from it, so a failed write shows up as a test failure,
// not as a return value.
void WriteDepths(const std::string& path, const std::vector<std::vector<float>>& steps) {
    CRvxuSession s;
    s.Define(FlatMesh(), {{"Depth", qtyIWaterDepth}}, VornVariant(kUndef));
    SetupAxis(*s.manager->DefaultTemporalDef(), 3, static_cast<int>(steps.size()));
    s.Create(2001);
    for (std::size_t t = 0; t < steps.size(); ++t) {
        // Item numbers are one-based here: item 1 is "Depth", the only item.
        CSmartPtr<AData> data = s.bridge->AllocateItemData(1);
        // A reference dynamic_cast throws std::bad_cast instead of yielding null if the data is
        // not finite-element data.
        ASSERT_TRUE(dynamic_cast<CFEMData&>(*data).SetElementValues(steps[t], kUndef));
        ASSERT_TRUE(s.bridge->WriteItemTimestep(1, static_cast<int>(t), data).IsSuccess());
    }
    ASSERT_TRUE(s.bridge->Save(CString(path)).IsSuccess()) << s.bridge->LastError().GetString();
}

// Opens a saved file in a session of its own; a failed open is only reported, and the checks that
// follow then fail.
struct COpened {
    explicit COpened(const std::string& path) {
        EXPECT_TRUE(s.bridge->Open(CString(path)).IsSuccess()) << s.bridge->LastError().GetString();
    }
    // Maps one-based item numbers onto the zero-based item list.
    CSmartPtr<CItemDef> Item(int i) { return (*s.manager->ItemDefs())[i - 1]; }
    CRvxuSession s;
};

// Per element: the defined values' min, max, mean and standard deviation
// (divisor n) in double, none where no timestep defines the element.
struct CExpected {
    // An empty field marks an element that no timestep defines, and ExpectValues then wants the
    // marked undefined value.
    std::optional<double> min, max, mean, std;
};
// Reference for element `e`: the float values widened to double, those equal to kUndef skipped, a
// two-pass mean, then squared deviations over n. E.g. element 2 (1.5, 2.5, 3.5) gives min 1.5, max
// 3.5, mean 2.5 and deviation sqrt(2/3) ≈ 0.8165.
CExpected Expected(const std::vector<std::vector<float>>& steps, std::size_t e) {
    std::vector<double> v;
    for (const auto& step : steps)
        if (step[e] != kUndef) v.push_back(step[e]);
    // No timestep defines the element, so every field stays empty.
    if (v.empty()) return {};
    double sum = 0, squares = 0;
    for (double x : v) sum += x;
    const double mean = sum / static_cast<double>(v.size());
    for (double x : v) squares += (x - mean) * (x - mean);
    return {*std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()), mean,
            std::sqrt(squares / static_cast<double>(v.size()))};
}

// Checks one statistic element by element, choosing the field through a pointer to member so one
// loop serves all four; `type` is the variant type each defined result must have and `what` labels
// the failures.
void ExpectValues(AData* data, const std::vector<std::vector<float>>& steps, std::optional<double> CExpected::*which,
                  int type, const std::string& what) {
    // A null result, from a failed or cancelled run, ends this check here.
    ASSERT_TRUE(data) << what;
    const std::vector<VornVariant> values = Values(*data);
    // One result per element, as many as there are values in a timestep.
    ASSERT_EQ(values.size(), steps[0].size()) << what;
    for (std::size_t e = 0; e < values.size(); ++e) {
        const std::optional<double> want = Expected(steps, e).*which;
        if (!want) {
            // As the bridge delivers it: the item's undefined value, marked.
            EXPECT_TRUE(values[e].IsUndef()) << what << " element " << e;
            EXPECT_EQ(static_cast<float>(values[e]), kUndef) << what << " element " << e;
            continue;
        }
        EXPECT_FALSE(values[e].IsUndef()) << what << " element " << e;
        // Min and max keep the stored float type, while mean and deviation come back as doubles.
        EXPECT_EQ(values[e].Type(), type) << what << " element " << e;
        // The tolerance is 1e-9 relative, with a floor of 1e-9 near zero; for element 3, whose
        // mean is about 10000.23, it is about 1e-5.
        EXPECT_NEAR(static_cast<double>(values[e]), *want, 1e-9 * std::max(1.0, std::abs(*want)))
            << what << " element " << e;
    }
}

// Runs the four statistics under several settings of thread count, read-ahead and group size, and
// each setting must give the same per-element values.
TEST(Statistic, EachStatisticOverTheDefinedValues) {
    CPrivateTmp tmp;
    const std::string path = tmp.File("depth.rvxu");
    WriteDepths(path, kSteps);
    COpened file(path);
    struct SMode {
        int threads;
        bool readAhead;
        int group;
    };
    // The settings include 0 threads, a group of 0, and a group of 5, which is larger than the
    // three timesteps.
    for (const SMode mode : {SMode{1, false, 1}, SMode{2, false, 0}, SMode{1, true, 1}, SMode{0, true, 2},
                             SMode{2, false, 5}}) {
        const std::string what = "threads " + std::to_string(mode.threads) + (mode.readAhead ? " read ahead" : "") +
                                 " group " + std::to_string(mode.group);
        CStatistic statistic(file.Item(1));
        statistic.Parallelism(mode.threads, mode.readAhead, mode.group);
        // Element 0 (3, undefined, 1): minimum 1, maximum 3, mean 2, deviation 1.
        ExpectValues(statistic.CalculateMin(), kSteps, &CExpected::min, VornVariant::TypeFloat, what + " min");
        ExpectValues(statistic.CalculateMax(), kSteps, &CExpected::max, VornVariant::TypeFloat, what + " max");
        ExpectValues(statistic.CalculateMean(), kSteps, &CExpected::mean, VornVariant::TypeDouble, what + " mean");
        ExpectValues(statistic.CalculateStdVar(), kSteps, &CExpected::std, VornVariant::TypeDouble, what + " std");
        // Exact equality pins the divisor n: with n-1, element 0's deviation would be sqrt(2), not
        // 1.
        EXPECT_EQ(static_cast<double>(Values(*statistic.CalculateMean())[0]), 2.0);
        EXPECT_EQ(static_cast<double>(Values(*statistic.CalculateStdVar())[0]), 1.0);

        // One pass gives what the four separate runs give.
        const CStatistic::CResults all = statistic.Calculate(CStatistic::All);
        ExpectValues(all.min, kSteps, &CExpected::min, VornVariant::TypeFloat, what + " one pass min");
        ExpectValues(all.max, kSteps, &CExpected::max, VornVariant::TypeFloat, what + " one pass max");
        ExpectValues(all.mean, kSteps, &CExpected::mean, VornVariant::TypeDouble, what + " one pass mean");
        ExpectValues(all.stdVar, kSteps, &CExpected::std, VornVariant::TypeDouble, what + " one pass std");
        // Only the results that were asked for are produced, and the others stay null.
        const CStatistic::CResults some = statistic.Calculate(CStatistic::Max | CStatistic::Mean);
        EXPECT_FALSE(some.min || some.stdVar);
        EXPECT_TRUE(some.max && some.mean);
    }
}

// Records what the calculation tells it; cancels after `cancelAfter` queries.
class CRecorder : public IProgressGUI {
public:
    // With cancelAfter 1 the first query cancels; a large count such as 100 lets the short runs
    // here finish.
    explicit CRecorder(int cancelAfter) : m_cancelAfter(cancelAfter) {}
    void Begin() override { ++begun; }
    void SetCaption(const char* caption) override { captions.emplace_back(caption); }
    void SetRange(int low, int high) override { range = {low, high}; }
    void SetPosition(int position) override { positions.push_back(position); }
    // Counts each query and answers true from the cancelAfter-th one on.
    bool IsCancelled() override { return ++m_asked >= m_cancelAfter; }

    int begun = 0;
    std::vector<std::string> captions;
    // Stays {-1, -1} until SetRange is called.
    std::pair<int, int> range{-1, -1};
    std::vector<int> positions;

private:
    int m_cancelAfter;
    int m_asked = 0;
};

TEST(Statistic, ProgressAndCancel) {
    CPrivateTmp tmp;
    const std::string path = tmp.File("depth.rvxu");
    WriteDepths(path, kSteps);
    COpened file(path);
    for (const bool readAhead : {false, true}) {
        CStatistic statistic(file.Item(1));
        statistic.Parallelism(0, readAhead);
        CRecorder cancelling(1);
        statistic.SetProgressGUI(&cancelling);
        // SetProgressGUI calls Begin at once, before any calculation runs.
        EXPECT_EQ(cancelling.begun, 1);
        // The cancelled run returns null and leaves LastError empty, which tells a cancel apart
        // from a failure.
        EXPECT_FALSE(statistic.CalculateMean());
        EXPECT_TRUE(statistic.Cancelled());
        EXPECT_TRUE(statistic.LastError().IsEmpty());
        EXPECT_EQ(cancelling.positions, (std::vector<int>{0, 1})); // the reset, then one update
        // The range spans the three timesteps.
        EXPECT_EQ(cancelling.range, (std::pair<int, int>{0, 3}));
        EXPECT_EQ(cancelling.captions, std::vector<std::string>{"Calculating statistical mean"});

        // A second recorder replaces the first on the same statistic, with records that start
        // empty.
        CRecorder patient(100);
        statistic.SetProgressGUI(&patient);
        EXPECT_TRUE(statistic.CalculateStdVar());
        EXPECT_FALSE(statistic.Cancelled());
        EXPECT_TRUE(statistic.CalculateMin() && statistic.CalculateMax());
        EXPECT_EQ(patient.captions,
                  (std::vector<std::string>{"Calculating statistical standard deviation",
                                            "Calculating statistical minimum", "Calculating statistical maximum"}));
        // Each of the three runs resets to 0, then reports 1, 2 and 3 as the three timesteps go
        // by.
        EXPECT_EQ(patient.positions, (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}));
    }
}

// An rvxu bridge whose reads of one timestep fail.
class CFailingBridge : public CRvxuBridge {
public:
    CFailingBridge(CTidewell* manager, int failAt) : CRvxuBridge(manager), m_failAt(failAt) {}
    CTWError ReadItemTimestep(int item, int timestep, CSmartPtr<AData>* data) override {
        // Reads of timestep m_failAt, counted from 0 like the writes, fail with a message that
        // names the file; the other timesteps are read normally.
        if (timestep == m_failAt) return Fail(FileName() + ": disk on fire");
        return CRvxuBridge::ReadItemTimestep(item, timestep, data);
    }

private:
    int m_failAt;
};

// A timestep that cannot be read stops the run with a reason, told apart from
// a cancel.
TEST(Statistic, UnreadableTimestepFails) {
    CPrivateTmp tmp;
    const std::string path = tmp.File("depth.rvxu");
    WriteDepths(path, kSteps);
    CSmartPtr<CTidewell> manager = new CTidewell();
    // Fails index 2, the third and last timestep, so two are read before the failure.
    auto* bridge = new CFailingBridge(manager.get(), 2);
    ASSERT_TRUE(bridge->Open(CString(path)).IsSuccess()) << bridge->LastError().GetString();
    for (const bool readAhead : {false, true}) {
        CStatistic statistic((*manager->ItemDefs())[0]);
        statistic.Parallelism(0, readAhead, 1);
        CRecorder patient(100);
        statistic.SetProgressGUI(&patient);
        // All four statistics are asked for together, so the one failure must leave all four null.
        const CStatistic::CResults results = statistic.Calculate(CStatistic::All);
        EXPECT_FALSE(results.min || results.max || results.mean || results.stdVar);
        EXPECT_FALSE(statistic.Cancelled());
        const std::string why = statistic.LastError().GetString();
        // The reason names the file, the timestep and the item, and keeps the bridge's own message
        // in parentheses.
        EXPECT_EQ(why, path + ": timestep 2 of item 1 cannot be read (" + path + ": disk on fire)");
        EXPECT_EQ(patient.positions, (std::vector<int>{0, 1, 2})); // the timesteps before the failure
    }
}

// On a regular grid the results are floats in the grid's array.
TEST(Statistic, GridCells) {
    CPrivateTmp tmp;
    const std::string path = tmp.File("waves.rvx2");
    // A 12-cell grid over two timesteps: cell 1 is undefined in both, cell 2 is defined only in
    // the first, and cells 4 to 10 are 0 throughout.
    const std::vector<std::vector<float>> steps = {{1, U, 4, 2, 0, 0, 0, 0, 0, 0, 0, 8},
                                                   {2, U, U, 6, 0, 0, 0, 0, 0, 0, 0, 9}};
    {
        CRvxSession s;
        s.Define(FormGrid(2), {{"Wave height", qtyISignificantWaveHeight}}, VornVariant(kUndef));
        SetupAxis(*s.manager->DefaultTemporalDef(), 1, 0);
        ASSERT_TRUE(s.bridge->Create().IsSuccess()) << s.bridge->LastError().GetString();
        for (int t = 0; t < 2; ++t) {
            CSmartPtr<AData> data = s.bridge->AllocateItemData(1);
            // The cell count is checked before the grid's float array is filled by copy, kUndef
            // included.
            ASSERT_EQ(data->NumElements(), 12);
            auto& grid = dynamic_cast<CGridData&>(*data);
            std::copy(steps[t].begin(), steps[t].end(), grid.Data());
            // Writes through the item definition instead of the bridge.
            ASSERT_TRUE((*s.manager->ItemDefs())[0]->WriteTimestep(t, data).IsSuccess());
        }
        ASSERT_TRUE(s.bridge->Save(CString(path)).IsSuccess()) << s.bridge->LastError().GetString();
    }
    // A fresh session reopens the file, so the results come from what was saved.
    CRvxSession r;
    ASSERT_TRUE(r.bridge->Open(CString(path)).IsSuccess()) << r.bridge->LastError().GetString();
    CStatistic statistic((*r.manager->ItemDefs())[0]);
    const CStatistic::CResults all = statistic.Calculate(CStatistic::All);
    ASSERT_TRUE(all.min && all.max && all.mean && all.stdVar);
    ExpectValues(all.min, steps, &CExpected::min, VornVariant::TypeFloat, "grid min");
    ExpectValues(all.max, steps, &CExpected::max, VornVariant::TypeFloat, "grid max");
    const std::vector<VornVariant> mean = Values(*all.mean), deviation = Values(*all.stdVar);
    // mean[0] = (1+2)/2 = 1.5, mean[2] = 4 from its one defined value, mean[11] = (8+9)/2 = 8.5,
    // and deviation[3] = sqrt(((2-4)² + (6-4)²)/2) = 2.
    EXPECT_EQ(static_cast<float>(mean[0]), 1.5f);
    EXPECT_EQ(static_cast<float>(mean[2]), 4.0f);
    EXPECT_EQ(static_cast<float>(mean[11]), 8.5f);
    EXPECT_EQ(static_cast<float>(deviation[3]), 2.0f);
    // Cell 1 has no defined value, so its mean and deviation come back marked undefined.
    EXPECT_TRUE(mean[1].IsUndef());
    EXPECT_TRUE(deviation[1].IsUndef());
}

} // namespace
