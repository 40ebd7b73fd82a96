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

CGridData* GridOfCells(AData& data) {
    CGridData* grid = dynamic_cast<CGridData*>(&data);
    return grid && !OnNodes(data) && grid->Data() ? grid : nullptr;
}

// The number of values a data object carries.
std::size_t CarriedCount(AData& data) {
    if (auto* mesh = dynamic_cast<CNodeElementData*>(&data)) return mesh->Column(OnNodes(data)).size();
    if (CGridData* grid = GridOfCells(data)) return static_cast<std::size_t>(grid->NumElements());
    CSmartPtr<AValueIterator> it = data.GetValueIterator(false);
    return it ? static_cast<std::size_t>(std::max(0, it->length())) : 0;
}

// Makes a mesh object's values ready to be read as arrays: empty values are
// derived (and kept) first.
void Prepare(AData& data) {
    if (auto* mesh = dynamic_cast<CNodeElementData*>(&data)) mesh->DeriveAll(OnNodes(data));
}

// Adds the carried values of one timestep: a mesh column's arrays with their
// states, a grid's floats, else value by value (texts and data objects among
// a column's values, other kinds of data object).
void AddTimestep(CStatisticAccumulator& sum, AData& data) {
    const std::uint8_t undefMark = VornVariant::UndefMark;
    if (auto* mesh = dynamic_cast<CNodeElementData*>(&data)) {
        const CValueColumn& column = mesh->Column(OnNodes(data));
        if (column.HasValues() && !column.HasOthers()) {
            if (column.IsDouble()) sum.Add(column.Doubles(), column.States(), undefMark, column.size());
            else sum.Add(column.Floats(), column.States(), undefMark, column.size());
            return;
        }
    }
    if (CGridData* grid = GridOfCells(data)) {
        const VornVariant& undef = data.UndefValue();
        sum.AddFloats(grid->Data(),
                      undef.Type() == VornVariant::TypeEmpty ? std::numeric_limits<float>::quiet_NaN()
                                                             : static_cast<float>(undef),
                      static_cast<std::size_t>(grid->NumElements()));
        return;
    }
    std::vector<double> values;
    std::vector<std::uint8_t> undefined;
    CSmartPtr<AValueIterator> it = data.GetValueIterator(false);
    while (it && it->next()) {
        const VornVariant& v = it->value();
        undefined.push_back(v.IsUndef() ? undefMark : 0);
        values.push_back(v.IsUndef() ? 0.0 : static_cast<double>(v));
    }
    sum.Add(values.data(), undefined.data(), undefMark, values.size());
}

// Stores one statistic into a new result object where a timestep defined the
// value; `asFloat` stores floats.
template <typename Value> void Store(AData& result, const CStatisticAccumulator& sum, bool asFloat, Value value) {
    if (auto* mesh = dynamic_cast<CNodeElementData*>(&result)) {
        const bool nodes = OnNodes(result);
        CValueColumn& column = mesh->Column(nodes);
        const std::uint8_t state = asFloat ? CValueColumn::kFloat : CValueColumn::kDouble;
        const std::size_t n = std::min(column.size(), sum.size());
        for (std::size_t i = 0; i < n; ++i)
            if (sum.Defined(i)) column.SetNumber(i, state, value(i));
        // The other kind derives from the new values, as after the setters.
        if (mesh->Column(!nodes).HasValues()) mesh->Column(!nodes).Clear();
        return;
    }
    if (CGridData* grid = GridOfCells(result)) {
        float* cells = grid->Data();
        const std::size_t n = std::min(static_cast<std::size_t>(grid->NumElements()), sum.size());
        for (std::size_t i = 0; i < n; ++i)
            if (sum.Defined(i)) cells[i] = static_cast<float>(value(i));
        return;
    }
    CSmartPtr<AValueIterator> it = result.GetValueIterator(false);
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

CSmartPtr<AData> CStatistic::One(EStatistic which, const char* caption) {
    CResults results = Run(which, caption);
    switch (which) {
    case Min: return results.min;
    case Max: return results.max;
    case Mean: return results.mean;
    default: return results.stdVar;
    }
}

CStatistic::CResults CStatistic::Fail(const CString& why) {
    m_lastError = why;
    return {};
}

CStatistic::CResults CStatistic::Run(unsigned which, const char* caption) {
    m_cancelled = false;
    m_lastError.Empty();
    CTidewell* manager = m_item ? m_item->Tidewell() : nullptr;
    ABridge* bridge = manager ? manager->Bridge().get() : nullptr;
    if (!bridge) return Fail("statistics: the item belongs to no open file");
    const CString file = bridge->FileName();
    const int itemNo = m_item->ItemNo();
    CSmartPtr<CTemporalDef> axis = m_item->TemporalDef();
    const int count = axis && axis->count > 0 ? axis->count : 0;
    if (m_progress) {
        m_progress->SetCaption(caption);
        m_progress->SetRange(0, count);
        m_progress->SetPosition(0);
    }

    // Timestep t is read into buffers[t % 2], refilled by each read.
    CSmartPtr<AData> buffers[2];
    CString readError;
    const auto read = [&](int t) {
        CSmartPtr<AData>& into = buffers[t % 2];
        const CTWError error = m_item->ReadTimestep(t, &into);
        if (error.code == 0 && into) return true;
        readError = CString::Formatted("%s: timestep %d of item %d cannot be read", file.GetString(), t, itemNo);
        if (!bridge->LastError().IsEmpty()) readError += CString(" (") + bridge->LastError() + ")";
        into = nullptr;
        return false;
    };
    if (count > 0 && !read(0)) return Fail(readError);

    const int threads = m_threads > 0 ? m_threads : omp_get_max_threads();
    const bool readAhead = m_readAhead && count > 1;
    std::unique_ptr<CStatisticAccumulator> sum;
    for (int t = 0; t < count; ++t) {
        AData& data = *buffers[t % 2];
        Prepare(data);
        if (!sum) sum = std::make_unique<CStatisticAccumulator>(CarriedCount(data), which, readAhead ? 1 : threads);
        bool nextRead = true;
        if (readAhead && t + 1 < count) {
            std::exception_ptr thrown;
#pragma omp parallel sections num_threads(2)
            {
#pragma omp section
                {
                    try {
                        nextRead = read(t + 1);
                    } catch (...) {
                        thrown = std::current_exception();
                    }
                }
#pragma omp section
                AddTimestep(*sum, data);
            }
            if (thrown) std::rethrow_exception(thrown);
        } else {
            AddTimestep(*sum, data);
        }
        if (m_progress) {
            m_progress->SetPosition(t + 1);
            if (m_progress->IsCancelled()) {
                m_cancelled = true;
                return {};
            }
        }
        if (!readAhead && t + 1 < count) nextRead = read(t + 1);
        if (!nextRead) return Fail(readError);
    }
    buffers[0] = buffers[1] = nullptr; // the results take their place

    CResults results;
    const auto allocate = [&](CSmartPtr<AData>& result) {
        result = bridge->AllocateItemData(itemNo);
        return bool(result);
    };
    const bool asFloat = sum && sum->FloatExtremes();
    const CStatisticAccumulator* s = sum.get();
    if (((which & Min) && !allocate(results.min)) || ((which & Max) && !allocate(results.max)) ||
        ((which & Mean) && !allocate(results.mean)) || ((which & StdVar) && !allocate(results.stdVar)))
        return Fail(CString::Formatted("%s: item %d has no data object to hold its statistics", file.GetString(),
                                       itemNo));
    if (s) {
        if (results.min) Store(*results.min, *s, asFloat, [s](std::size_t i) { return s->Minimum(i); });
        if (results.max) Store(*results.max, *s, asFloat, [s](std::size_t i) { return s->Maximum(i); });
        if (results.mean) Store(*results.mean, *s, false, [s](std::size_t i) { return s->MeanOf(i); });
        if (results.stdVar) Store(*results.stdVar, *s, false, [s](std::size_t i) { return s->StdVarOf(i); });
    }
    return results;
}

} // namespace Vorn
