// tidewell info FILE: what a model file holds, as ncdump -h or gdalinfo show.
#include "DefinitionReport.h"
#include "Subcommands.h"

#include "bridges/CBridgeRegistry.h"
#include "foundation/ExceptionMessage.h"
#include "model/CTidewell.h"

#include <iostream>
#include <memory>
#include <string>

using namespace Vorn;

namespace {

// Detects the format from the file, opens it into a new manager and prints the format line before
// the definitions. PrintDefinitions may throw, so it runs under RunCatching, and a throw becomes a
// reason naming the path; the format line is then already on stdout.
bool Info(const CString& path, CString& why) {
    const CBridgeRegistry& registry = CBridgeRegistry::Instance();
    const CBridgeFormat* format = registry.FormatOf(path, why);
    if (!format) return false;
    CSmartPtr<CTidewell> manager = new CTidewell();
    if (!CBridgeRegistry::Open(*format, *manager, path, why)) return false;
    std::cout << "format:\n  " << format->DescriptionOf(path) << "\n";
    CString thrown;
    if (!RunCatching([&] { PrintDefinitions(*manager, std::cout); }, thrown)) {
        why = MessageAbout(path, thrown);
        return false;
    }
    // Close is reached only on success; every early return leaves the manager to its smart
    // pointer.
    manager->Close();
    return true;
}

} // namespace

void AddInfoCommand(CLI::App& app, CommandRun& run) {
    CLI::App* info = app.add_subcommand("info", "print what a model file holds");
    info->footer("Prints the file's title and name, the time axis, the geometry (projection, mesh or grid size,\n"
                 "extent) and each item with its type, unit, where its values sit and its undefined value.");
    auto path = std::make_shared<std::string>();
    info->add_option("FILE", *path, "the model file; its content (else its extension) selects the format")
        ->required();
    // The callback only stores the work in `run`, for main to call after parsing. `path` is shared
    // so that the string CLI11 fills outlives this function.
    info->callback([&run, path] { run = [path](CString& why) { return Info(CString(*path), why); }; });
}
