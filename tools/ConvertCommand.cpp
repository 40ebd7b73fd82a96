// tidewell convert IN OUT [--item N] [--timestep T]: one model file into
// another format, through the library's converter.
#include "Subcommands.h"

#include "bridges/CFileConverter.h"

#include <memory>
#include <string>

using namespace Vorn;

namespace {

// The parsed arguments; `options` goes to CFileConverter unchanged.
struct CConvertArgs {
    std::string in;
    std::string out;
    CFileConverter::COptions options;
};

} // namespace

void AddConvertCommand(CLI::App& app, CommandRun& run) {
    CLI::App* convert = app.add_subcommand("convert", "convert between .mesh and .rvxu files, and from UGRID .nc");
    convert->footer(".mesh to .rvxu: the mesh, and the bathymetry as a node item.\n"
                    ".rvxu or UGRID .nc to .mesh: the mesh, and timestep T of item N as the node values (values on\n"
                    "elements are turned into node values).\n"
                    "UGRID .nc to .rvxu: the mesh, the time axis and every item at every timestep (on elements, node\n"
                    "values turned into element values, unless all items lie on nodes).");
    // Shared so the run closure keeps the arguments alive after this function returns.
    auto args = std::make_shared<CConvertArgs>();
    convert->add_option("IN", args->in, "the file to convert")->required();
    convert->add_option("OUT", args->out, "the file to write; its extension selects the format")->required();
    // When the options are absent, item 1 and timestep 0 are used.
    convert->add_option("--item", args->options.item, "the item written to a .mesh file, from 1")
        ->type_name("N")
        ->check(WholeNumber(1))
        ->default_val(1);
    convert->add_option("--timestep", args->options.timestep, "its timestep, from 0")
        ->type_name("T")
        ->check(WholeNumber(0))
        ->default_val(0);
    // The callback only stores the conversion in `run`; nothing is read or written until the
    // caller invokes it with a `why` to fill.
    convert->callback([&run, args] {
        run = [args](CString& why) {
            return CFileConverter::Convert(CString(args->in), CString(args->out), args->options, why);
        };
    });
}
