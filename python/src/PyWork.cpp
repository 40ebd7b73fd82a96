/*
 * Python entry points for longer jobs: statistics of an item, sampling an item at points, and the
 * item calculator. Each validates its arguments with the interpreter lock held, then runs the work
 * with that lock released and the library mutex taken. Stats and Calc report through a CPyProgress
 * and rethrow any exception from the callback or a signal before turning a library failure into
 * CPyError.
 */
#include "PyWork.h"

#include "CPyFile.h"
#include "CPyProgress.h"

#include "CItemCalculator.h"
#include "CPointProber.h"
#include "foundation/ExceptionMessage.h"
#include "model/CItemDef.h"
#include "spatial/AData.h"
#include "statistics/CStatistic.h"
#include "vuzude/CVuZudeography.h"

#include <cmath>
#include <limits>
#include <memory>

namespace py = pybind11;

namespace Vorn {

namespace {

struct CStatisticName {
    const char* name;
    CStatistic::EStatistic bit;
};
// The order matches the result pointers at the end of Stats: entry k names data[k].
constexpr CStatisticName kStatistics[] = {
    {"min", CStatistic::Min}, {"max", CStatistic::Max}, {"mean", CStatistic::Mean}, {"std", CStatistic::StdVar}};

} // namespace

py::dict Stats(CPyFile& file, int item, const std::vector<std::string>& which, py::object progressCallback) {
    unsigned bits = 0;
    for (const std::string& name : which) {
        const CStatisticName* known = nullptr;
        for (const CStatisticName& s : kStatistics)
            if (name == s.name) known = &s;
        if (!known) throw py::value_error("statistic '" + name + "' is not one of 'min', 'max', 'mean', 'std'");
        bits |= known->bit;
    }
    // An empty list asks for every statistic.
    if (bits == 0) bits = CStatistic::All;
    CSmartPtr<CItemDef> def(&file.Item(item));
    // Declared outside the locked block, so RaiseIfStopped can use it after the work ends.
    CPyProgress progress(std::move(progressCallback));
    CStatistic::CResults results;
    CString why;
    {
        py::gil_scoped_release release;
        std::lock_guard lock(CPyFile::LibraryMutex());
        CStatistic statistic(def);
        statistic.SetProgressGUI(&progress);
        CString thrown;
        // A run that was not cancelled but produced no result counts as a failure. A cancelled run
        // goes on to RaiseIfStopped.
        if (!RunCatching([&] { results = statistic.Calculate(bits); }, thrown)) why = thrown;
        else if (!statistic.Cancelled() && !results.min && !results.max && !results.mean && !results.stdVar)
            why = statistic.LastError().IsEmpty() ? CString("the statistics failed") : statistic.LastError();
    }
    // Raised first, so the callback's exception or a Ctrl-C takes precedence over a library
    // message.
    progress.RaiseIfStopped();
    if (!why.IsEmpty()) throw CPyError(MessageAbout(CString(file.Path().c_str()), why).str());
    py::dict out;
    const CSmartPtr<AData>* data[] = {&results.min, &results.max, &results.mean, &results.stdVar};
    for (std::size_t k = 0; k < 4; ++k)
        if (*data[k]) out[kStatistics[k].name] = CPyFile::ToArray(**data[k]);
    return out;
}

py::array_t<double> Probe(CPyFile& file, int item,
                          py::array_t<double, py::array::c_style | py::array::forcecast> points, const std::string& crs,
                          const std::vector<int>& timesteps) {
    // For example, a (10, 2) or (10, 3) array passes, while (10, 4) or a 1-D array is rejected.
    if (points.ndim() != 2 || (points.shape(1) != 2 && points.shape(1) != 3))
        throw py::value_error("points: an array of n x 2 (x, y) or n x 3 (x, y, z) numbers is needed");
    CItemDef& def = file.Item(item);
    // Every timestep is checked before any read, so a bad one raises IndexError before any work
    // starts.
    for (int t : timesteps) file.CheckedTimestep(item, t);
    const CString path(file.Path().c_str());
    std::unique_ptr<CVuZudeography> projection;
    CString why;
    // On failure, why holds the reason, raised as it stands.
    if (!CPointProber::PointCrs("crs", crs, path, file.Manager(), projection, why)) throw CPyError(why.str());
    const py::ssize_t n = points.shape(0);
    const bool hasZ = points.shape(1) == 3;
    // One row per requested timestep, one column per point.
    py::array_t<double> out({static_cast<py::ssize_t>(timesteps.size()), n});
    double* v = out.mutable_data();
    const double* p = points.data();
    {
        py::gil_scoped_release release;
        std::lock_guard lock(CPyFile::LibraryMutex());
        // One data object is reused across all timesteps.
        CSmartPtr<AData> data;
        for (int t : timesteps) {
            CString thrown;
            bool read = false;
            RunCatching([&] { read = def.ReadTimestep(t, &data).IsSuccess() && data; }, thrown);
            if (!read) {
                why = CString::Formatted("timestep %d of item %d cannot be read", t, item);
                break;
            }
            CPointProber prober(*data, projection.get());
            if (!prober.CanProbe()) {
                why = CString::Formatted("item %d cannot be probed at points", item);
                break;
            }
            for (py::ssize_t i = 0; i < n; ++i) {
                const double* q = p + i * (hasZ ? 3 : 2);
                // Two-column points are probed at z = 0, and a point with no value gives NaN.
                const std::optional<double> value = prober.At(q[0], q[1], hasZ ? q[2] : 0.0);
                *v++ = value ? *value : std::numeric_limits<double>::quiet_NaN();
            }
        }
    }
    if (!why.IsEmpty()) throw CPyError(MessageAbout(path, why).str());
    return out;
}

void Calc(const std::string& in, const std::string& out, const std::string& expression,
          const std::map<std::string, int>& variables, const std::string& unit, bool append,
          py::object progressCallback) {
    CItemCalculator::COptions options;
    options.expression = expression;
    // The map is ordered by name, so the variables are passed in name order.
    options.variables.assign(variables.begin(), variables.end());
    options.unit = unit;
    options.append = append;
    CPyProgress progress(std::move(progressCallback));
    CString why;
    bool done = false;
    {
        py::gil_scoped_release release;
        std::lock_guard lock(CPyFile::LibraryMutex());
        CString thrown;
        if (!RunCatching(
                [&] {
                    // The lambdas pass the calculator's step reports to the callback and let a
                    // raised exception or a signal stop it.
                    done = CItemCalculator::Run(
                        CString(in.c_str()), CString(out.c_str()), options,
                        [&](int step, int count) { progress.Report(step, count); }, [&] { return progress.Stop(); },
                        why);
                },
                thrown))
            why = thrown;
    }
    progress.RaiseIfStopped();
    // A failed run with no reason gives "calc failed".
    if (!done) throw CPyError(why.IsEmpty() ? std::string("calc failed") : why.str());
}

} // namespace Vorn
