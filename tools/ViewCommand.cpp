// tidewell view FILE [--item N] [--timestep T] [--mesh]: a window with the
// chosen item and timestep drawn over the mesh or grid, to zoom, pan and
// read values in (see CViewWindow). Needs a display; without one it says so
// in one line.
#include "CViewWindow.h"
#include "ItemChoice.h"
#include "Subcommands.h"

#include "chart/CChartWnd.h"
#include "model/CTidewell.h"
#include "spatial/AData.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace Vorn;

namespace {

struct CViewArgs {
    std::string file;
    int item = 1;
    int timestep = 0;
    bool mesh = false;
};

// While Qt starts: its warnings are held back, and its fatal error (no
// platform could open the display) becomes the command's one line.
std::string g_startWarnings;

void StartupMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtFatalMsg) {
        g_startWarnings += text.toStdString() + "\n";
        return;
    }
    const char* display = std::getenv("DISPLAY");
    if (display && *display)
        std::fprintf(stderr, "tidewell: no display: the window system at DISPLAY '%s' cannot be reached\n", display);
    else
        std::fprintf(stderr, "tidewell: no display: DISPLAY is not set\n");
    std::_Exit(1);
}

bool View(const CViewArgs& args, CString& why) {
    const CString path(args.file.c_str());
    CSmartPtr<CTidewell> manager;
    if (!OpenModelFile(path, manager, why)) return false;
    CSmartPtr<AData> data;
    if (!CViewWindow::Read(*manager, path, args.item, args.timestep, data, why)) return false;

    static int argc = 1;
    static char name[] = "tidewell";
    static char* argv[] = {name, nullptr};
    const QtMessageHandler before = qInstallMessageHandler(StartupMessages);
    QApplication app(argc, argv);
    qInstallMessageHandler(before);
    std::fputs(g_startWarnings.c_str(), stderr);

    CViewWindow window(manager, path);
    window.Show(args.item, args.timestep, data);
    if (args.mesh) window.ChartWnd().OnCommand(CChartWnd::CmdShowMesh);
    window.show();
    app.exec();
    manager->Close();
    return true;
}

} // namespace

void AddViewCommand(CLI::App& app, CommandRun& run) {
    CLI::App* view = app.add_subcommand("view", "show an item in a window: zoom, pan and read values");
    view->footer("The right mouse button opens the chart's menu: zoom in (drag a rectangle), zoom out and pan\n"
                 "(click), zoom full, lock the palette, show the grid and the mesh. The arrow keys pan; the\n"
                 "status line shows the position and value under the cursor.");
    auto args = std::make_shared<CViewArgs>();
    view->add_option("FILE", args->file, "the model file")->required();
    view->add_option("--item", args->item, "the item, from 1")->type_name("N")->check(WholeNumber(1))->default_val(1);
    view->add_option("--timestep", args->timestep, "the timestep, from 0")
        ->type_name("T")
        ->check(WholeNumber(0))
        ->default_val(0);
    view->add_flag("--mesh", args->mesh, "show the element mesh from the start");
    view->callback([&run, args] { run = [args](CString& why) { return View(*args, why); }; });
}
