// tidewell probe FILE --item N --points POINTS.csv [--crs CRS] [--timestep T | --all]:
// the value of one item at given points, over time, as CSV on stdout. Mesh
// data is interpolated (CFEMInterpolator); a grid gives the value of the cell
// that holds the point. Points outside the mesh or grid give an empty value.
#include "CCommandProgress.h"
#include "CPointProber.h"
#include "CProbePoints.h"
#include "ItemChoice.h"
#include "Subcommands.h"

#include "foundation/ExceptionMessage.h"
#include "model/CItemDef.h"
#include "model/CTemporalDef.h"
#include "model/CTidewell.h"
#include "spatial/AData.h"
#include "vuzude/CVuZudeography.h"

#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace Vorn;

namespace {

// Filled by CLI11: `item` counts from 1, `timestep` from 0, and `all` excludes `timestep`.
struct CProbeArgs {
    std::string file;
    int item = 1;
    std::string points;
    std::string crs;
    int timestep = 0;
    bool all = false;
};

// The shortest text that reads back as the same double, locale-independent.
void AppendNumber(std::string& out, double v) {
    // std::to_chars without a format gives the shortest form that reads back exactly, and 32
    // characters hold any double's. `result.ptr` marks the end of the written text.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, result.ptr);
}

// The points are read first, so a bad CSV fails before the model file is opened. After that come
// the item, the timestep (unless --all), the CRS and then one pass per timestep.
bool Probe(const CProbeArgs& args, CString& why) {
    const CString path(args.file.c_str());
    std::vector<CProbePoint> points;
    std::string reason;
    if (!CProbePoints::Read(args.points, points, reason)) {
        why = CString(reason.c_str());
        return false;
    }
    CSmartPtr<CTidewell> manager;
    if (!OpenModelFile(path, manager, why)) return false;
    CSmartPtr<CItemDef> item = ChooseItem(*manager, path, args.item, why);
    // With --all, the timestep check is skipped. A file with 0 steps then gives first 0 and last
    // -1, so only the header line is printed.
    if (!item || (!args.all && !HasTimestep(*item, path, args.item, args.timestep, why))) return false;
    CSmartPtr<CTemporalDef> time = item->TemporalDef();
    const int steps = time ? time->count : 0;
    std::unique_ptr<CVuZudeography> crs;
    // `crs` stays owned here and is lent to each prober as a raw pointer for the whole loop.
    if (!CPointProber::PointCrs("--crs", args.crs, path, *manager, crs, why)) return false;

    CCommandProgress progress("probe");
    std::string out = "point,x,y,z,timestep,time," + std::string(item->Name().GetString()) + "\n";
    // For example, `--timestep 3` gives first = last = 3, and `--all` over 5 steps gives 0 to 4.
    const int first = args.all ? 0 : args.timestep, last = args.all ? steps - 1 : args.timestep;
    for (int t = first; t <= last; ++t) {
        CSmartPtr<AData> data;
        const CTWError error = item->ReadTimestep(t, &data);
        if (error.code != 0 || !data) {
            why = CString::Formatted("%s: timestep %d of item %d cannot be read", path.GetString(), t, args.item);
            return false;
        }
        // The prober is built again for each timestep because it works on that step's data.
        CPointProber prober(*data, crs.get());
        if (!prober.CanProbe()) {
            why = CString::Formatted("%s: item %d cannot be probed at points", path.GetString(), args.item);
            return false;
        }
        const std::string when =
            time->HasFixedStartDate() ? std::string(data->Timestep().Format("%Y-%m-%dT%H:%M:%S").GetString()) : "";
        for (std::size_t i = 0; i < points.size(); ++i) {
            // A cancel between points leaves a partial step in `out`. It is never printed, because
            // the final write is skipped when interrupted.
            if (CCommandProgress::Cancelled()) break;
            const CProbePoint& p = points[i];
            out += std::to_string(i + 1) + ",";
            AppendNumber(out, p.x);
            out += ",";
            AppendNumber(out, p.y);
            out += ",";
            if (p.hasZ) AppendNumber(out, p.z);
            out += "," + std::to_string(t) + "," + when + ",";
            // When the point is outside, At gives no value and the field stays empty between the
            // commas.
            if (const std::optional<double> v = prober.At(p.x, p.y, p.z)) AppendNumber(out, *v);
            out += "\n";
            // The buffer is flushed only after a row's newline, once it passes 65536 bytes.
            // Anything already on stdout therefore ends on a whole row.
            if (out.size() > (1 << 16)) {
                std::fwrite(out.data(), 1, out.size(), stdout);
                out.clear();
            }
        }
        if (CCommandProgress::Cancelled()) break;
        // For example, first 0, last 4 and t = 2 reports 3 of 5.
        progress.Update(t - first + 1, last - first + 1);
    }
    // Stopped: the rows not yet printed are dropped, those printed are whole.
    const bool interrupted = CCommandProgress::Cancelled();
    if (!interrupted) std::fwrite(out.data(), 1, out.size(), stdout);
    // The flush is checked before the interruption, so a write error is the reason reported even
    // after Ctrl-C.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        why = "standard output: cannot be written";
        return false;
    }
    if (interrupted) {
        why = "interrupted; the output ends after a whole row";
        return false;
    }
    // Close is reached only when every row was written.
    manager->Close();
    return true;
}

} // namespace

void AddProbeCommand(CLI::App& app, CommandRun& run) {
    CLI::App* probe = app.add_subcommand("probe", "print an item's values at points, over time, as CSV");
    probe->footer("POINTS.csv holds one point a line, x,y or x,y,z (a header line is allowed). Mesh values are\n"
                  "interpolated, a grid gives the value of the cell holding the point; outside the mesh or grid\n"
                  "the value is empty. Output: point,x,y,z,timestep,time,<item name>, one row per point and\n"
                  "timestep, the time as an ISO date on calendar time axes.");
    // The options write into this shared object, which the stored `run` keeps alive after this
    // function returns.
    auto args = std::make_shared<CProbeArgs>();
    probe->add_option("FILE", args->file, "the model file")->required();
    probe->add_option("--item", args->item, "the item, from 1")
        ->type_name("N")
        ->check(WholeNumber(1))
        ->default_val(1);
    probe->add_option("--points", args->points, "the points, as CSV")->type_name("POINTS.csv")->required();
    probe->add_option("--crs", args->crs,
                      "the points' projection (EPSG:4326, WKT, a PROJ string, LONG/LAT, UTM-32, ...), converted "
                      "to the file's")
        ->type_name("CRS");
    CLI::Option* timestep = probe->add_option("--timestep", args->timestep, "the timestep, from 0 (default 0)")
                                ->type_name("T")
                                ->check(WholeNumber(0));
    CLI::Option* all = probe->add_flag("--all", args->all, "every timestep");
    // --timestep and --all cannot be given together, so `args.timestep` keeps its default 0 under
    // --all.
    timestep->excludes(all);
    probe->callback([&run, args] { run = [args](CString& why) { return Probe(*args, why); }; });
}
