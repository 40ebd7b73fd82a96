// tidewell: the command-line face of the library. Each subcommand lives in a
// file of its own (see Subcommands.h); this file parses the command line,
// runs the chosen one and turns any failure into one line on stderr.
//
// Exit status: 0 on success, 1 when the work fails (a file that cannot be
// read or written), 2 on wrong usage.
#include "Subcommands.h"

#include "bridges/CBridgeRegistry.h"
#include "foundation/ExceptionMessage.h"

#include <cctype>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>

using namespace Vorn;

namespace {

constexpr const char* kUsage = "usage: tidewell info FILE\n"
                               "       tidewell convert IN OUT [--item N] [--timestep T]\n"
                               "       tidewell probe FILE --item N --points POINTS.csv [--crs CRS] [--timestep T | --all]\n"
                               "       tidewell calc IN OUT --expr 'NAME = EQUATION' [--var NAME=N]... [--unit U] [--append]\n"
                               "       tidewell stats IN OUT [--item N]... [--min] [--max] [--mean] [--std]\n"
                               "       tidewell render FILE -o OUT.png [--item N] [--timestep T] [--layer K] [--size WxH] ...\n"
                               "       tidewell view FILE [--item N] [--timestep T] [--mesh]\n"
                               "       tidewell COMMAND --help\n";

// The known formats, for the end of --help.
std::string FormatList() {
    std::ostringstream out;
    out << "A file's content selects its format (else its extension):\n";
    for (const CBridgeFormat& format : CBridgeRegistry::Instance().Formats())
        for (const CBridgeFormat::CExtension& ext : format.extensions)
            out << "  " << ext.name << std::string(ext.name.size() < 9 ? 9 - ext.name.size() : 1, ' ')
                << ext.description << "\n";
    out << "\nExit status: 0 on success, 1 when a file cannot be read or written, 2 on wrong usage.";
    return out.str();
}

} // namespace

// Accepts a whole number of at least `least`, saying what else it got.
CLI::Validator WholeNumber(int least) {
    return CLI::Validator(
        [least](std::string& text) -> std::string {
            std::size_t used = 0;
            long value = 0;
            try {
                value = std::stol(text, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            if (text.empty() || used != text.size() || value < least || value > 1000000000)
                return "'" + text + "' is not a whole number from " + std::to_string(least);
            return {};
        },
        "");
}

int main(int argc, char** argv) {
    CLI::App app("tidewell: read, describe, convert and probe the files of hydrodynamic models", "tidewell");
    app.require_subcommand(1);
    app.footer(FormatList());
    CommandRun run;
    AddInfoCommand(app, run);
    AddConvertCommand(app, run);
    AddProbeCommand(app, run);
    AddCalcCommand(app, run);
    AddStatsCommand(app, run);
    AddRenderCommand(app, run);
    AddViewCommand(app, run);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // CLI11's texts start with a capital; ours do not.
        std::string text = argc < 2 ? std::string("a command is required: info, convert, probe, calc, stats, render or view") : e.what();
        if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
            std::islower(static_cast<unsigned char>(text[1])))
            text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
        std::cerr << "tidewell: " << text << "\n" << kUsage;
        return 2;
    }
    // The library reports some faults by throwing texts or heap objects.
    CString why;
    CString thrown;
    bool done = false;
    if (!RunCatching([&] { done = run(why); }, thrown)) why = thrown;
    if (done) return 0;
    std::cerr << "tidewell: " << (why.IsEmpty() ? "failed" : why.GetString()) << "\n";
    return 1;
}
