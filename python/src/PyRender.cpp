/*
 * Draws one item timestep to PNG for Python. Render validates the options with the interpreter
 * lock held and makes sure a Qt GUI application exists. Under the library mutex it then reads the
 * timestep, configures the chart overlay and encodes the rendered image into an in-memory buffer.
 * Any failure inside becomes a message, raised as CPyError about the file once the locks are
 * released.
 */
#include "PyRender.h"

#include "CPyFile.h"

#include "chart/CChartPicture.h"
#include "foundation/ExceptionMessage.h"
#include "model/CItemDef.h"
#include "spatial/AData.h"
#include "zuravid/CQzPalette.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace py = pybind11;

namespace Vorn {

namespace {

// Qt's notes (a missing runtime directory, say) are not the caller's output.
void QuietQt(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Only fatal messages are printed; warnings and information are dropped.
    if (type == QtFatalMsg) std::fprintf(stderr, "tidewell: %s\n", message.toLocal8Bit().constData());
}

// Qt's drawing needs an application object. Unless the process has one (a
// Qt program embedding Python), the module makes one on the first picture
// and keeps it, quiet; without a platform asked for, the offscreen one
// serves, since a picture never needs a display.
void NeedApplication() {
    if (QCoreApplication::instance()) return;
    // A platform the user set is left alone.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(QuietQt);
    // Static, because QGuiApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "tidewell";
    static char* argv[] = {name, nullptr};
    // Created once and never deleted, so later pictures reuse it.
    static QGuiApplication* application = new QGuiApplication(argc, argv);
    (void)application;
}

} // namespace

py::bytes Render(CPyFile& file, int item, int timestep, const CRenderOptions& options) {
    // "none" maps to 0, which turns shading off.
    static const std::map<std::string, int> shadings{{"flat", CQzTWFemOverlay::Flat},
                                                     {"shaded", CQzTWFemOverlay::Shaded},
                                                     {"none", 0}};
    const auto shading = shadings.find(options.shading);
    if (shading == shadings.end())
        throw py::value_error("shading '" + options.shading + "' is not one of 'flat', 'shaded', 'none'");
    // The valid palettes are whatever scheme names the chart library reports.
    const std::vector<std::string> schemes = CQzPalette::SchemeNames();
    if (std::find(schemes.begin(), schemes.end(), options.palette) == schemes.end())
        throw py::value_error("palette '" + options.palette + "' is not one the chart knows");
    // For example, 800 x 600 passes, while 32 x 600 and 20000 x 600 are rejected.
    if (options.width < 64 || options.height < 48 || options.width > 16384 || options.height > 16384)
        throw py::value_error("size: from 64 x 48 to 16384 x 16384 pixels");
    // Pairs such as (5, 5), (7, 2) or (NaN, 1) are rejected.
    if (options.range && !(std::isfinite(options.range->first) && std::isfinite(options.range->second) &&
                           options.range->first < options.range->second))
        throw py::value_error("range: two numbers, the first below the second");
    // Raises IndexError for a bad item or timestep before any Qt or library work.
    CItemDef& def = file.CheckedTimestep(item, timestep);
    NeedApplication();
    CString why;
    QByteArray png;
    {
        py::gil_scoped_release release;
        std::lock_guard lock(CPyFile::LibraryMutex());
        CString thrown;
        RunCatching(
            [&] {
                CSmartPtr<AData> data;
                if (!def.ReadTimestep(timestep, &data).IsSuccess() || !data) {
                    why = CString::Formatted("timestep %d of item %d cannot be read", timestep, item);
                    return;
                }
                // Only 3-D data has layers, and a 3-D object reporting 0 layers still counts as
                // one; so layer 0 is always valid.
                const int layers = data->NumDim() == 3 ? std::max(1, data->NumLayers()) : 1;
                if (options.layer < 0 || options.layer >= layers) {
                    why = CString::Formatted("no layer %d (item %d has %s)", options.layer, item,
                                             CString::Counted(layers, "layer").GetString());
                    return;
                }
                CChartPicture picture(options.width, options.height);
                CQzTWFemOverlay& overlay = picture.Overlay();
                CQzPalette& palette = overlay.GetPalette();
                palette.SetScheme(options.palette);
                // A given range fixes the palette; otherwise it follows the data.
                if (options.range) {
                    palette.Update(options.range->first, options.range->second);
                    palette.LockPalette(true);
                }
                overlay.SetShadingType(shading->second);
                overlay.EnableElementMesh(options.mesh);
                overlay.EnableBorder(options.border);
                overlay.EnableIsoline(options.isolines);
                overlay.SetCurrentLayer(options.layer);
                // The data goes in after every display option is set.
                overlay.SetGridData(data);
                picture.SetTitle(QString::fromStdString(options.title));
                picture.SetUnit(QString::fromStdString(options.unit));
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                if (!picture.Render().save(&buffer, "PNG")) why = "the picture cannot be encoded as PNG";
            },
            thrown);
        // A caught exception replaces any reason set inside the lambda.
        if (!thrown.IsEmpty()) why = thrown;
    }
    if (!why.IsEmpty()) throw CPyError(MessageAbout(CString(file.Path().c_str()), why).str());
    // The bytes are copied into the Python object before the buffer goes out of scope.
    return py::bytes(png.constData(), static_cast<std::size_t>(png.size()));
}

} // namespace Vorn
