// tidewell render FILE -o OUT.png [options]: a picture of one item at one
// timestep (and layer), with a title and a colour bar, drawn without a
// display, so that it runs on servers and in CI. Mesh values are shaded
// within elements or filled flat per element; grid cells are drawn as
// elements. The PNG appears whole or not at all.
#include "CCommandProgress.h"
#include "ItemChoice.h"
#include "Subcommands.h"

#include "chart/CChartPicture.h"
#include "model/CItemDef.h"
#include "model/CTemporalDef.h"
#include "model/CTidewell.h"
#include "qty/qty.h"
#include "spatial/AData.h"
#include "zuravid/CQzPalette.h"

#include <QGuiApplication>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

using namespace Vorn;

namespace {

// The defaults are used when an option is absent. `size` and `range` stay as text and are parsed
// again in Render after the validators have accepted them.
struct CRenderArgs {
    std::string file;
    std::string out;
    int item = 1;
    int timestep = 0;
    int layer = 0;
    std::string size = "1600x1200";
    std::string shading = "shaded";
    bool mesh = false;
    bool border = false;
    bool isolines = false;
    std::string range;
    std::string palette = "rainbow";
};

// "WxH" or "MIN:MAX" as two numbers, locale-independent; false when the text
// is not that.
template <class T> bool ParsePair(const std::string& text, char separator, T& a, T& b) {
    // Both halves must be used up entirely. For example, "1600x1200" splits at 4 into 1600 and
    // 1200. "1600x" fails because the empty second half gives an error, "1600x1200px" fails
    // because the second half stops short of the end, and a leading '+' or a space is refused by
    // from_chars.
    const std::size_t at = text.find(separator);
    if (at == std::string::npos) return false;
    const char* end = text.data() + text.size();
    const auto first = std::from_chars(text.data(), text.data() + at, a);
    const auto second = std::from_chars(text.data() + at + 1, end, b);
    return first.ec == std::errc() && first.ptr == text.data() + at && second.ec == std::errc() && second.ptr == end;
}

CLI::Validator SizeText() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            int w = 0, h = 0;
            // A negative or too-small width such as "-64x48" parses, but it is refused by these
            // bounds.
            if (!ParsePair(text, 'x', w, h) || w < 64 || h < 48 || w > 16384 || h > 16384)
                return "'" + text + "' is not a size WIDTHxHEIGHT from 64x48 to 16384x16384";
            return {};
        },
        "");
}

CLI::Validator RangeText() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            double lo = 0, hi = 0;
            // !(lo < hi) refuses equal bounds such as "5:5" as well as reversed ones.
            if (!ParsePair(text, ':', lo, hi) || !std::isfinite(lo) || !std::isfinite(hi) || !(lo < hi))
                return "'" + text + "' is not a range MIN:MAX of two numbers, MIN below MAX";
            return {};
        },
        "");
}

// Qt's notes (a missing runtime directory, say) are not the command's output.
void QuietQt(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Every message below fatal is dropped; a fatal one is printed in the command's own style.
    if (type == QtFatalMsg) std::fprintf(stderr, "tidewell: %s\n", message.toLocal8Bit().constData());
}

// The model work comes first (open, item, timestep, read, layer check), so these errors appear
// without starting Qt. Then the picture is set up, drawn and saved.
bool Render(const CRenderArgs& args, CString& why) {
    const CString path(args.file.c_str());
    const CString out(args.out.c_str());
    CSmartPtr<CTidewell> manager;
    if (!OpenModelFile(path, manager, why)) return false;
    CSmartPtr<CItemDef> item = ChooseItem(*manager, path, args.item, why);
    if (!item || !HasTimestep(*item, path, args.item, args.timestep, why)) return false;
    CSmartPtr<CTemporalDef> time = item->TemporalDef();
    CCommandProgress progress("render");
    CSmartPtr<AData> data;
    const CTWError error = item->ReadTimestep(args.timestep, &data);
    if (error.code != 0 || !data) {
        why = CString::Formatted("%s: timestep %d of item %d cannot be read", path.GetString(), args.timestep,
                                 args.item);
        return false;
    }
    // Only 3-dimensional data counts layers, and at least 1 of them. Two-dimensional data
    // therefore has 1 layer, and `--layer 1` is refused with "no layer 1".
    const int layers = data->NumDim() == 3 ? std::max(1, data->NumLayers()) : 1;
    if (args.layer >= layers) {
        why = CString::Formatted("%s: no layer %d (item %d has %s)", path.GetString(), args.layer, args.item,
                                 CString::Counted(layers, "layer").GetString());
        return false;
    }

    // Qt's drawing needs an application object; without a platform asked
    // for, the offscreen one serves, since a picture never needs a display.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(QuietQt);
    // Qt keeps referring to argc and argv, so they must live as long as `application`. All three
    // are locals that last until Render returns.
    int argc = 1;
    char name[] = "tidewell";
    char* argv[] = {name, nullptr};
    const QGuiApplication application(argc, argv);
    int width = 0, height = 0;
    // The result is not checked because SizeText accepted the text and the default "1600x1200"
    // also parses.
    ParsePair(args.size, 'x', width, height);
    CChartPicture picture(width, height);
    CQzTWFemOverlay& overlay = picture.Overlay();
    CQzPalette& palette = overlay.GetPalette();
    palette.SetScheme(args.palette);
    double lo = 0, hi = 0;
    // Without --range the text is empty and has no ':', so the palette is neither updated here nor
    // locked.
    if (ParsePair(args.range, ':', lo, hi)) {
        palette.Update(lo, hi);
        palette.LockPalette(true);
    }
    // at() finds every value the option can hold: IsMember limits --shading to these three keys,
    // and the default is "shaded".
    static const std::map<std::string, int> shadings{{"flat", 1}, {"shaded", 2}, {"none", 0}};
    overlay.SetShadingType(shadings.at(args.shading));
    overlay.EnableElementMesh(args.mesh);
    overlay.EnableBorder(args.border);
    overlay.EnableIsoline(args.isolines);
    overlay.SetCurrentLayer(args.layer);
    overlay.SetGridData(data);

    CString title = item->Name();
    // `time` is non-null here, because HasTimestep accepted the timestep only when there is a
    // temporal definition with steps.
    if (time->HasFixedStartDate())
        title += CString(", ") + data->Timestep().Format("%Y-%m-%d %H:%M:%S");
    else
        title += CString::Formatted(", timestep %d", args.timestep);
    // For example, layer 2 of 5 gives a title ending in ", layer 2 of 5"; single-layer data adds
    // nothing.
    if (layers > 1) title += CString::Formatted(", layer %d of %d", args.layer, layers);
    picture.SetTitle(QString::fromUtf8(title.GetString()));
    const char* unit = "";
    // `unit` starts as "" and is checked for null again, so SetUnit always gets a valid text.
    qtyGetUnitAbbreviation(static_cast<int>(item->QTYUnit()), &unit);
    picture.SetUnit(QString::fromUtf8(unit ? unit : ""));

    const QImage image = picture.Render();
    // The callback lets a Ctrl-C during saving stop the write. Close is reached only after a
    // successful save.
    if (!CChartPicture::SavePng(image, out, why, [] { return CCommandProgress::Cancelled(); })) return false;
    manager->Close();
    return true;
}

} // namespace

void AddRenderCommand(CLI::App& app, CommandRun& run) {
    CLI::App* render = app.add_subcommand("render", "draw an item at one timestep into a PNG picture");
    render->footer("Mesh values are shaded within elements (or filled flat per element), grid cells are drawn as\n"
                   "elements; undefined values stay white. The colour classes span the values in view unless\n"
                   "--range fixes them. No display is needed. Palettes: rainbow, viridis, grey, diverging.");
    // Shared, so that the stored `run` and the option bindings use the same live object.
    auto args = std::make_shared<CRenderArgs>();
    render->add_option("FILE", args->file, "the model file")->required();
    render->add_option("-o,--output", args->out, "the picture to write")->type_name("OUT.png")->required();
    render->add_option("--item", args->item, "the item, from 1")->type_name("N")->check(WholeNumber(1))->default_val(1);
    render->add_option("--timestep", args->timestep, "the timestep, from 0 (default 0)")
        ->type_name("T")
        ->check(WholeNumber(0));
    render->add_option("--layer", args->layer, "the layer of layered data, from 0 (lowest, default 0)")
        ->type_name("K")
        ->check(WholeNumber(0));
    render->add_option("--size", args->size, "the picture's size in pixels (default 1600x1200)")
        ->type_name("WxH")
        ->check(SizeText());
    render->add_option("--shading", args->shading, "the fill (default shaded)")
        ->type_name("flat|shaded|none")
        ->check(CLI::IsMember({"flat", "shaded", "none"}));
    render->add_flag("--mesh", args->mesh, "draw the element outlines");
    render->add_flag("--border", args->border, "draw the mesh's boundary");
    render->add_flag("--isolines", args->isolines, "draw lines at the class bounds");
    render->add_option("--range", args->range, "the values the colour classes span")
        ->type_name("MIN:MAX")
        ->check(RangeText());
    render->add_option("--palette", args->palette, "the colour scheme (default rainbow)")
        ->type_name("NAME")
        ->check(CLI::IsMember(CQzPalette::SchemeNames()));
    render->callback([&run, args] { run = [args](CString& why) { return Render(*args, why); }; });
}
