/*
 * Runs the chosen statistics over every timestep of one item. Run reads the timesteps in groups
 * through the item's ReadTimestep into data objects that are used again for each group.
 * CTimestepValues turns each object into the raw arrays that the accumulator reads, and
 * CStatisticAccumulator folds each group into its running state in one pass. With reading ahead,
 * two sets of objects take turns, so one OpenMP section reads the next group while the other
 * combines. At the end each asked-for statistic gets a new object from the bridge, which Store
 * fills only where a timestep defined the value.
 */
#include "statistics/CStatistic.h"

#include "model/ABridge.h"
#include "model/CItemDef.h"
#include "model/CTemporalDef.h"
#include "model/CTidewell.h"
#include "spatial/AData.h"
#include "spatial/CGridData.h"
#include "spatial/CNodeElementData.h"
#include "statistics/CStatisticAccumulator.h"

#include <omp.h>

#include <cmath>
#include <exception>
#include <limits>
#include <vector>

namespace Vorn {

namespace {

bool OnNodes(const AData& data) { return data.DataCarrier() == EDataCarrier::Nodes; }

// Only a grid whose values sit on cells and that has a float array is read and written through
// that array; null otherwise, and the caller falls back to a value iterator.
CGridData* GridOfCells(AData& data) {
    CGridData* grid = dynamic_cast<CGridData*>(&data);
    return grid && !OnNodes(data) && grid->Data() ? grid : nullptr;
}

// The carried values of one timestep as the accumulator reads them: a mesh
// column's arrays with their states (empty values derived first), a grid's
// floats, else copied value by value as doubles (texts and data objects
// among a column's values, other kinds of data object).
struct CTimestepValues {
    // Points into the data object's arrays or into the two vectors below, so it holds only until
    // the next Take or the next read into that object.
    CStatisticAccumulator::CStep step;
    std::vector<double> doubles;
    std::vector<std::uint8_t> marks;

    void Take(AData& data) {
        step = {};
        // The accumulator counts a value as undefined where marks[i] & mark is non-zero; a
        // column's own states and the marks copied below are both tested against this bit.
        step.mark = VornVariant::UndefMark;
        if (auto* mesh = dynamic_cast<CNodeElementData*>(&data)) {
            mesh->DeriveAll(OnNodes(data));
            const CValueColumn& column = mesh->Column(OnNodes(data));
            // A column with texts or data objects among its values has no arrays for them, so it
            // takes the copying path at the end.
            if (column.HasValues() && !column.HasOthers()) {
                step.floats = column.Floats();
                step.doubles = column.Doubles();
                step.marks = column.States();
                step.n = column.size();
                return;
            }
        }
        if (CGridData* grid = GridOfCells(data)) {
            const VornVariant& undef = data.UndefValue();
            step.floats = grid->Data();
            // NaN compares unequal to every float, so with an empty undefined value the
            // accumulator's test values[i] != undef counts every cell as defined.
            step.undef = undef.Type() == VornVariant::TypeEmpty ? std::numeric_limits<float>::quiet_NaN()
                                                                 : static_cast<float>(undef);
            step.n = static_cast<std::size_t>(grid->NumElements());
            return;
        }
        doubles.clear();
        marks.clear();
        CSmartPtr<AValueIterator> it = data.GetValueIterator(false);
        while (it && it->next()) {
            const VornVariant& v = it->value();
            // Undefined values are stored as 0.0 with the mark set; the accumulator's masks drop
            // them, so the 0.0 never reaches a sum or an extreme.
            marks.push_back(v.IsUndef() ? step.mark : 0);
            doubles.push_back(v.IsUndef() ? 0.0 : static_cast<double>(v));
        }
        step.doubles = doubles.data();
        step.marks = marks.data();
        step.n = doubles.size();
    }
};

// Stores one statistic into a new result object where a timestep defined the
// value; `asFloat` stores floats. A mesh column is filled through its arrays.
template <typename Value> void Store(AData& result, const CStatisticAccumulator& sum, bool asFloat, Value value) {
    if (auto* mesh = dynamic_cast<CNodeElementData*>(&result)) {
        const bool nodes = OnNodes(result);
        CValueColumn& column = mesh->Column(nodes);
        const std::uint8_t state = asFloat ? CValueColumn::kFloat : CValueColumn::kDouble;
        // Only the first n values are written; values past the accumulator's size or past the
        // column keep what the bridge delivered.
        const std::size_t n = std::min(column.size(), sum.size());
        // With texts or data objects in the column there is no array to write into, so each number
        // goes through SetNumber.
        if (column.HasOthers()) {
            for (std::size_t i = 0; i < n; ++i)
                if (sum.Defined(i)) column.SetNumber(i, state, value(i));
        } else {
            column.Reserve(!asFloat);
            std::uint8_t* states = column.States();
            // After Reserve, the column's double array is written if it has one; otherwise the
            // floats are written, each value cast.
            if (double* doubles = column.Doubles()) {
                for (std::size_t i = 0; i < n; ++i)
                    if (sum.Defined(i)) {
                        doubles[i] = value(i);
                        states[i] = state;
                    }
            } else {
                float* floats = column.Floats();
                for (std::size_t i = 0; i < n; ++i)
                    if (sum.Defined(i)) {
                        floats[i] = static_cast<float>(value(i));
                        states[i] = state;
                    }
            }
        }
        // The other kind derives from the new values, as after the setters.
        if (mesh->Column(!nodes).HasValues()) mesh->Column(!nodes).Clear();
        return;
    }
    // A grid holds floats only, so every statistic, mean and deviation included, is cast to float.
    if (CGridData* grid = GridOfCells(result)) {
        float* cells = grid->Data();
        const std::size_t n = std::min(static_cast<std::size_t>(grid->NumElements()), sum.size());
        for (std::size_t i = 0; i < n; ++i)
            if (sum.Defined(i)) cells[i] = static_cast<float>(value(i));
        return;
    }
    CSmartPtr<AValueIterator> it = result.GetValueIterator(false);
    // Value i of the iterator is paired with accumulator value i, stopping at whichever runs out
    // first.
    for (std::size_t i = 0; it && i < sum.size() && it->next(); ++i) {
        if (!sum.Defined(i)) continue;
        if (asFloat) it->value(static_cast<float>(value(i)));
        else it->value(value(i));
    }
}

} // namespace

CStatistic::CStatistic(CSmartPtr<CItemDef> item) : m_item(item) {}

CStatistic::~CStatistic() = default;

void CStatistic::SetProgressGUI(IProgressGUI* gui) {
    m_progress = gui;
    if (m_progress) m_progress->Begin();
}

CSmartPtr<AData> CStatistic::CalculateMin() { return One(Min, "Calculating statistical minimum"); }
CSmartPtr<AData> CStatistic::CalculateMax() { return One(Max, "Calculating statistical maximum"); }
CSmartPtr<AData> CStatistic::CalculateMean() { return One(Mean, "Calculating statistical mean"); }
CSmartPtr<AData> CStatistic::CalculateStdVar() {
    return One(StdVar, "Calculating statistical standard deviation");
}

CStatistic::CResults CStatistic::Calculate(unsigned which) { return Run(which & All, "Calculating statistics"); }

// Any statistic other than Min, Max or Mean reaches the default and returns the deviation, which
// is what CalculateStdVar relies on.
CSmartPtr<AData> CStatistic::One(EStatistic which, const char* caption) {
    CResults results = Run(which, caption);
    switch (which) {
    case Min: return results.min;
    case Max: return results.max;
    case Mean: return results.mean;
    default: return results.stdVar;
    }
}

// Timesteps combined in one pass: one while the running state per value is
// small, more as it grows, so that reading and writing it once per pass
// does not outweigh reading the values (each more timestep held costs one
// timestep's memory).
int CStatistic::DefaultGroup(unsigned which) {
    // Example: Min|StdVar or All gives 4, Mean or Mean|Min gives 2, and Min, Max or Min|Max gives
    // 1.
    if ((which & StdVar) && (which & (Min | Max))) return 4;
    return (which & (Mean | StdVar)) ? 2 : 1;
}

CStatistic::CResults CStatistic::Fail(const CString& why) {
    m_lastError = why;
    return {};
}

CStatistic::CResults CStatistic::Run(unsigned which, const char* caption) {
    // Both are reset first, so that Cancelled() and LastError() describe only this run.
    m_cancelled = false;
    m_lastError.Empty();
    CTidewell* manager = m_item ? m_item->Tidewell() : nullptr;
    ABridge* bridge = manager ? manager->Bridge().get() : nullptr;
    if (!bridge) return Fail("statistics: the item belongs to no open file");
    const CString file = bridge->FileName();
    const int itemNo = m_item->ItemNo();
    CSmartPtr<CTemporalDef> axis = m_item->TemporalDef();
    // With no time axis or a count below 1 nothing is read; the results are still allocated but
    // keep what the bridge delivered.
    const int count = axis && axis->count > 0 ? axis->count : 0;
    if (m_progress) {
        m_progress->SetCaption(caption);
        m_progress->SetRange(0, count);
        m_progress->SetPosition(0);
    }

    // A group of timesteps is read, then combined in one pass; with reading
    // ahead, the next group is read into a second set of objects meanwhile.
    // Each object is refilled by each read.
    const int group = std::max(1, m_group > 0 ? m_group : DefaultGroup(which));
    // Reading ahead needs more than one group. Set 0 then occupies buffer slots 0 to group-1 and
    // set 1 the slots after them.
    const bool readAhead = m_readAhead && count > group;
    std::vector<CSmartPtr<AData>> buffers(static_cast<std::size_t>(readAhead ? 2 * group : group));
    CString readError;
    // Reads timesteps first to first+group-1, clipped at count, into the given set. A failed read
    // or a null object stops the group and leaves a message naming the file, item and timestep.
    const auto readGroup = [&](int first, int set) {
        for (int t = first; t < std::min(count, first + group); ++t) {
            CSmartPtr<AData>& into = buffers[static_cast<std::size_t>(set * group + t - first)];
            const CTWError error = m_item->ReadTimestep(t, &into);
            if (error.code == 0 && into) continue;
            readError = CString::Formatted("%s: timestep %d of item %d cannot be read", file.GetString(), t, itemNo);
            if (!bridge->LastError().IsEmpty()) readError += CString(" (") + bridge->LastError() + ")";
            return false;
        }
        return true;
    };
    if (count > 0 && !readGroup(0, 0)) return Fail(readError);

    const int threads = readAhead ? 1 : m_threads > 0 ? m_threads : omp_get_max_threads();
    std::vector<CTimestepValues> values(static_cast<std::size_t>(group));
    std::vector<CStatisticAccumulator::CStep> steps;
    std::unique_ptr<CStatisticAccumulator> sum;
    // With reading ahead, set alternates 0, 1, 0, and so on; without it, set stays 0. Example:
    // group 2 and count 5 give passes at 0, 2 and 4, the last of size 1.
    for (int first = 0, set = 0; first < count; first += group, set = readAhead ? 1 - set : 0) {
        const int size = std::min(group, count - first);
        steps.clear();
        for (int k = 0; k < size; ++k) {
            // The steps point into these objects' arrays, so the objects must not be refilled
            // before Add. The next read therefore goes into the other set, or runs after Add.
            values[static_cast<std::size_t>(k)].Take(*buffers[static_cast<std::size_t>(set * group + k)]);
            steps.push_back(values[static_cast<std::size_t>(k)].step);
        }
        // The accumulator is sized by the first timestep. A later, shorter timestep counts as
        // undefined past its end, and values past that size are not read.
        if (!sum) sum = std::make_unique<CStatisticAccumulator>(steps[0].n, which, threads);
        const int next = first + group;
        bool nextRead = true;
        if (readAhead && next < count) {
            // An exception cannot leave an OpenMP section, so the reader's exception is caught and
            // rethrown once both sections have joined.
            std::exception_ptr thrown;
#pragma omp parallel sections num_threads(2)
            {
#pragma omp section
                {
                    try {
                        nextRead = readGroup(next, 1 - set);
                    } catch (...) {
                        thrown = std::current_exception();
                    }
                }
#pragma omp section
                sum->Add(steps.data(), steps.size());
            }
            if (thrown) std::rethrow_exception(thrown);
        } else {
            sum->Add(steps.data(), steps.size());
        }
        // Cancelling returns empty results at once, and m_cancelled tells that apart from a
        // failure, which sets m_lastError.
        for (int t = first; m_progress && t < first + size; ++t) {
            m_progress->SetPosition(t + 1);
            if (m_progress->IsCancelled()) {
                m_cancelled = true;
                return {};
            }
        }
        if (!readAhead && next < count) nextRead = readGroup(next, 0);
        if (!nextRead) return Fail(readError);
    }
    buffers.clear(); // the results take their place

    // Each result in turn, the running state it came from freed as soon as
    // no later result needs it.
    CResults results;
    // The kind of the extremes is read before anything is released.
    const bool asFloat = sum && sum->FloatExtremes();
    const CStatisticAccumulator* s = sum.get();
    if (sum) sum->Release(All & ~which);
    // Allocates, stores, and then frees that statistic's state, so that only what later statistics
    // need stays allocated.
    const auto make = [&](EStatistic statistic, CSmartPtr<AData>& result, bool floats, auto value) {
        if (!(which & statistic)) return true;
        result = bridge->AllocateItemData(itemNo);
        if (result && s) Store(*result, *s, floats, value);
        if (sum) sum->Release(statistic);
        return bool(result);
    };
    // The && chain stops at the first statistic that gets no object, so the later ones are neither
    // allocated nor stored.
    const bool made = make(Min, results.min, asFloat, [s](std::size_t i) { return s->Minimum(i); }) &&
                      make(Max, results.max, asFloat, [s](std::size_t i) { return s->Maximum(i); }) &&
                      make(StdVar, results.stdVar, false, [s](std::size_t i) { return s->StdVarOf(i); }) &&
                      make(Mean, results.mean, false, [s](std::size_t i) { return s->MeanOf(i); });
    sum.reset();
    if (!made)
        return Fail(CString::Formatted("%s: item %d has no data object to hold its statistics", file.GetString(),
                                       itemNo));
    return results;
}

} // namespace Vorn
