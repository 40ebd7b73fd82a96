// _tidewell: the compiled part of the Python package `tidewell`. It opens
// files through the library's bridge registry, hands values over as float32
// numpy arrays and turns the library's failures into TidewellError with the
// library's message. The package (tidewell/__init__.py) makes definition
// objects of the plain values returned here.
#include "CPyFile.h"
#include "PyRender.h"
#include "PyWork.h"

#include "bridges/CBridgeRegistry.h"

#include <pybind11/stl.h>

namespace py = pybind11;
using namespace Vorn;

PYBIND11_MODULE(_tidewell, m) {
    m.doc() = "Tidewell: result and input files of hydrodynamic and environmental models";
    // A CPyError thrown in C++ reaches Python as TidewellError. Because its base is RuntimeError,
    // an except clause for RuntimeError also catches it.
    py::register_exception<CPyError>(m, "TidewellError", PyExc_RuntimeError);

    // The result is a list with one dict per registered format, in the registry's order.
    m.def("formats", [] {
        py::list list;
        for (const CBridgeFormat& format : CBridgeRegistry::Instance().Formats()) {
            py::list extensions;
            // Only the extension names are handed over.
            for (const CBridgeFormat::CExtension& ext : format.extensions) extensions.append(ext.name);
            py::dict d;
            d["name"] = format.name;
            d["description"] = format.description;
            d["extensions"] = extensions;
            // The format counts as writable when it has the CanWrite capability.
            d["writable"] = format.Can(CBridgeFormat::CanWrite);
            list.append(d);
        }
        return list;
    }, "The formats the library reads, with their extensions.");

    // The underscore methods return plain values or arrays, and the package builds its public
    // objects from them.
    py::class_<CPyFile>(m, "File")
        .def(py::init<const std::string&>(), py::arg("path"))
        .def_property_readonly("path", &CPyFile::Path)
        .def_property_readonly("format", &CPyFile::Format)
        .def_property_readonly("format_description", &CPyFile::FormatDescription)
        .def_property_readonly("closed", [](const CPyFile& f) { return !f.IsOpen(); })
        .def("close", &CPyFile::Close)
        .def("_file", &CPyFile::FileDefinition)
        .def("_time", &CPyFile::TemporalDefinition)
        .def("_times", &CPyFile::Times)
        .def("_spatial", &CPyFile::SpatialDefinition)
        .def("_items", &CPyFile::ItemDefinitions)
        .def("_notes", &CPyFile::Notes)
        .def("_read", &CPyFile::Read, py::arg("item"), py::arg("timestep"))
        .def("_read_at", &CPyFile::ReadAt, py::arg("item"), py::arg("days"))
        .def("_write", &CPyFile::Write, py::arg("item"), py::arg("timestep"), py::arg("values"))
        .def("_save", &CPyFile::Save, py::arg("path"))
        .def("_node_coordinates", &CPyFile::NodeCoordinates)
        .def("_connectivity", &CPyFile::Connectivity)
        .def("_element_centres", &CPyFile::ElementCentres)
        .def("_stats", &Stats, py::arg("item"), py::arg("which"), py::arg("progress"))
        .def("_probe", &Probe, py::arg("item"), py::arg("points"), py::arg("crs"), py::arg("timesteps"))
        .def(
            "_render",
            [](CPyFile& file, int item, int timestep, int layer, int width, int height, const std::string& shading,
               bool mesh, bool border, bool isolines, std::optional<std::pair<double, double>> range,
               const std::string& palette, const std::string& title, const std::string& unit) {
                // The braced list fills Render's options argument in this order, so it has to
                // match that argument's fields. A `range` of None arrives as an empty optional.
                return Render(file, item, timestep,
                              {layer, width, height, shading, mesh, border, isolines, range, palette, title, unit});
            },
            py::arg("item"), py::arg("timestep"), py::arg("layer"), py::arg("width"), py::arg("height"),
            py::arg("shading"), py::arg("mesh"), py::arg("border"), py::arg("isolines"), py::arg("range"),
            py::arg("palette"), py::arg("title"), py::arg("unit"));

    // _calc is a module function rather than a File method, because it works on input and output
    // paths instead of an open file.
    m.def("_calc", &Calc, py::arg("input"), py::arg("output"), py::arg("expression"), py::arg("variables"),
          py::arg("unit"), py::arg("append"), py::arg("progress"));
}
