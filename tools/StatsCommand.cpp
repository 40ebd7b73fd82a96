// tidewell stats IN OUT [--item N]... [--min] [--max] [--mean] [--std]: per
// value, the minimum, maximum, mean and standard deviation over the timesteps
// of IN's items (of the values defined in each timestep), written to OUT on
// IN's geometry as one item per item and statistic ("Water level (mean)"),
// with one timestep.
#include "CCommandProgress.h"
#include "DerivedFile.h"
#include "Subcommands.h"

#include "bridges/CBridgeRegistry.h"
#include "model/ABridge.h"
#include "model/CFileDef.h"
#include "model/CItemDef.h"
#include "model/CSpatialDef.h"
#include "model/CTemporalDef.h"
#include "model/CTidewell.h"
#include "qty/QtyCodes.h"
#include "spatial/AData.h"
#include "statistics/CStatistic.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Vorn;

namespace {

// `items` counts from 1, may repeat, and means every item when empty. When all four flags are
// unset, all statistics are taken.
struct CStatsArgs {
    std::string in;
    std::string out;
    std::vector<int> items;
    bool min = false, max = false, mean = false, std = false;
};

struct CKind {
    CStatistic::EStatistic statistic;
    const char* name;
};
// The order matters: `wanted` is indexed by position here, and the output items and result writes
// follow the same min, max, mean, std order.
constexpr CKind kKinds[] = {{CStatistic::Min, "min"},
                            {CStatistic::Max, "max"},
                            {CStatistic::Mean, "mean"},
                            {CStatistic::StdVar, "std"}};

// The statistics' progress on the command's bar, over all items: item k of
// `items` covers timesteps k * count to (k + 1) * count.
class CBarProgress : public IProgressGUI {
public:
    // For example, with 3 items and SetRange(0, 10), item k = 1 at position 4 reports 14 of 30.
    CBarProgress(CCommandProgress& bar, int items) : m_bar(bar), m_items(items) {}
    void Item(int k) { m_item = k; }
    void Begin() override {}
    void SetCaption(const char*) override {}
    // The low end is ignored, so positions are taken as counted from 0.
    void SetRange(int, int high) override { m_count = high; }
    void SetPosition(int position) override { m_bar.Update(m_item * m_count + position, m_items * m_count); }
    // Lets CStatistic see the global Ctrl-C flag.
    bool IsCancelled() override { return CCommandProgress::Cancelled(); }

private:
    CCommandProgress& m_bar;
    int m_items;
    int m_item = 0;
    int m_count = 0;
};

// Checks run before anything is written (format, output format, items, time axis). OUT's
// definitions are then built, its geometry and time written, and each statistic added in
// definition order. OUT is saved only at the end, and not on failure or interruption.
bool Stats(const CStatsArgs& args, CString& why) {
    const CString in(args.in.c_str()), out(args.out.c_str());
    const CBridgeRegistry& registry = CBridgeRegistry::Instance();
    const CBridgeFormat* format = registry.FormatOf(in, why);
    if (!format) return false;
    // A mesh format is refused by its name before an output format is looked for.
    if (std::strcmp(format->name, "mesh") == 0) {
        why = in + ": a .mesh file holds one bathymetry, no timesteps to take statistics of";
        return false;
    }
    const CBridgeFormat* outFormat = DerivedFileFormat("stats", *format, out, why);
    if (!outFormat) return false;
    CSmartPtr<CTidewell> source = new CTidewell();
    if (!CBridgeRegistry::Open(*format, *source, in, why)) return false;
    CSmartPtr<CItemDefinitions> items = source->ItemDefs();
    const int itemCount = items ? items->Count() : 0;
    CSmartPtr<CTemporalDef> axis = source->DefaultTemporalDef();
    // This also ensures there is at least one item, so that (*items)[0] below exists.
    if (!axis || axis->count < 1 || itemCount == 0) {
        why = in + ": no timesteps of items to take statistics of";
        return false;
    }
    // A layered mesh keeps its layer heights in item 1.
    const bool layered = (*items)[0]->QTYType() == qtyIItemGeometry3D;
    std::vector<int> chosen = args.items;
    if (chosen.empty())
        for (int i = layered ? 2 : 1; i <= itemCount; ++i) chosen.push_back(i);
    // Only the upper bound is checked here, because WholeNumber(1) keeps the numbers at 1 or more.
    // Repeats are kept, so `--item 2 --item 2` adds item 2's statistics twice.
    for (int i : chosen) {
        if (i > itemCount) {
            why = CString::Formatted("%s: no item %d (the file has %s)", in.GetString(), i,
                                     CString::Counted(itemCount, "item").GetString());
            return false;
        }
        if (layered && i == 1) {
            why = in + ": item 1 holds the layer heights of the mesh";
            return false;
        }
    }
    const bool all = !args.min && !args.max && !args.mean && !args.std;
    const bool wanted[4] = {all || args.min, all || args.max, all || args.mean, all || args.std};
    // For example, --mean --std gives Mean | StdVar, and no flags give all four bits.
    unsigned which = 0;
    for (int k = 0; k < 4; ++k)
        if (wanted[k]) which |= kKinds[k].statistic;

    // OUT: IN's geometry and first date, one timestep.
    CSmartPtr<CTidewell> target = new CTidewell();
    ABridge* bridge = MakeDerivedFile(*outFormat, *source, *target);
    ABridge& sourceBridge = *source->Bridge();
    // A copy of IN's axis keeps its kind and start, but with one step.
    CSmartPtr<CTemporalDef> single = new CTemporalDef(*axis);
    single->count = 1;
    target->DefaultTemporalDef(single);
    CSmartPtr<CItemDefinitions> defs = new CItemDefinitions();
    // The layer heights become OUT's item 1, ahead of every statistic, just as they are written
    // first below.
    if (layered) defs->Add((*items)[0]);
    for (int i : chosen)
        for (int k = 0; k < 4; ++k) {
            if (!wanted[k]) continue;
            // Definitions follow chosen item, then statistic in kKinds order, which is the order
            // the writes must use.
            const CItemDef& item = *(*items)[i - 1];
            CSmartPtr<CItemDef> def = new CItemDef(target.get());
            def->Name(item.Name() + " (" + kKinds[k].name + ")");
            def->QTYType(item.QTYType());
            def->QTYUnit(item.QTYUnit());
            def->UndefValue(item.UndefValue());
            def->DataCarrier(item.DataCarrier());
            defs->Add(def);
        }
    target->ItemDefs(defs);
    const auto failed = [&](const char* what) {
        // The bridge's own error is preferred; only when it is empty does the reason become "OUT:
        // what".
        why = bridge->LastError().IsEmpty() ? out + ": " + what : bridge->LastError();
        return false;
    };
    if (!bridge->Create().IsSuccess()) return failed("cannot create");
    CSmartPtr<AData> bathymetry;
    // Geometry is copied only when the source yields one; a failed read is not an error here.
    if (sourceBridge.ReadBathymetry(&bathymetry).IsSuccess() && bathymetry &&
        !bridge->WriteBathymetry(bathymetry).IsSuccess())
        return failed("cannot write the geometry");
    // Only non-equidistant axes store per-step time values, so step 0's value is copied for the
    // single step.
    if (axis->kind == CTemporalDef::NonEquidistantRelative || axis->kind == CTemporalDef::NonEquidistantCalendar)
        if (!bridge->WriteTimestepValue(0, sourceBridge.ReadTimestepValue(0)).IsSuccess())
            return failed("cannot write the time axis");
    int written = 0;
    const auto write = [&](CSmartPtr<AData> data) {
        // `written` is pre-incremented, so items are numbered from 1 in write order: the heights
        // take 1 when present, and each statistic takes the next number.
        if (bridge->WriteItemTimestep(++written, 0, data).IsSuccess()) return true;
        return failed("cannot write the statistics");
    };
    if (layered) {
        CSmartPtr<AData> heights;
        if (!(*items)[0]->ReadTimestep(0, &heights).IsSuccess() || !heights) {
            why = in + ": cannot read the layer heights";
            return false;
        }
        if (!write(heights)) return false;
    }

    CCommandProgress bar("stats");
    CBarProgress progress(bar, static_cast<int>(chosen.size()));
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        // One CStatistic per chosen item; `progress.Item(k)` places its timesteps on the shared
        // bar.
        CStatistic statistic((*items)[chosen[k] - 1]);
        statistic.SetProgressGUI(&progress);
        progress.Item(static_cast<int>(k));
        const CStatistic::CResults results = statistic.Calculate(which);
        // Returning before Save leaves OUT unsaved.
        if (statistic.Cancelled()) {
            why = "interrupted; " + out + " is not written";
            return false;
        }
        if (!statistic.LastError().IsEmpty()) {
            why = statistic.LastError();
            return false;
        }
        for (const CSmartPtr<AData>& data : {results.min, results.max, results.mean, results.stdVar})
            if (data && !write(data)) return false;
    }
    // A Ctrl-C after the last item's calculation also stops before saving.
    if (CCommandProgress::Cancelled()) {
        why = "interrupted; " + out + " is not written";
        return false;
    }
    // Save writes to OUT; Close follows only on success.
    if (!bridge->Save(out).IsSuccess()) return failed("cannot save");
    bridge->Close();
    return true;
}

} // namespace

void AddStatsCommand(CLI::App& app, CommandRun& run) {
    CLI::App* stats = app.add_subcommand("stats", "per value, the minimum, maximum, mean and deviation over time");
    stats->footer(
        "Reads every timestep of IN's items once and writes OUT in IN's format and geometry with one timestep:\n"
        "one item per item and statistic, named after both (\"Water level (mean)\"), with the item's unit and\n"
        "undefined value. Each statistic is over the values defined in each timestep: a cell dry half the time\n"
        "has the mean of its wet timesteps; one never defined stays undefined. The standard deviation divides\n"
        "by the number of those values (as cdo timstd). Without --min, --max, --mean or --std, all four; without\n"
        "--item, every item (a layered mesh's layer heights are copied as they are at the first timestep).\n"
        "\n"
        "Example: tidewell stats run.rvxu run-stats.rvxu --item 1 --mean --std\n"
        "\n"
        "Ctrl-C stops between timesteps and leaves OUT as it was.");
    // Shared so that the stored `run` reads the values CLI11 filled in.
    auto args = std::make_shared<CStatsArgs>();
    stats->add_option("IN", args->in, "the model file to read")->required();
    stats->add_option("OUT", args->out, "the file to write, of IN's format (.rvxu for a UGRID .nc file)")->required();
    // Each repeat of --item appends to the vector.
    stats->add_option("--item", args->items, "an item, from 1; may be repeated (default: every item)")
        ->type_name("N")
        ->check(WholeNumber(1));
    stats->add_flag("--min", args->min, "the minimum");
    stats->add_flag("--max", args->max, "the maximum");
    stats->add_flag("--mean", args->mean, "the mean");
    stats->add_flag("--std", args->std, "the standard deviation (divisor n)");
    stats->callback([&run, args] { run = [args](CString& why) { return Stats(*args, why); }; });
}
