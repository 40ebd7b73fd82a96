// tidewell calc IN OUT --expr 'NAME = EQUATION' [--var NAME=N]... [--unit U]
// [--append]: a new item computed from the items of IN at every timestep.
#include "CCommandProgress.h"
#include "CItemCalculator.h"
#include "Subcommands.h"

#include <memory>
#include <string>

using namespace Vorn;

namespace {

// `variables` holds the raw NAME=N texts of --var; Calc parses them into options.variables.
struct CCalcArgs {
    std::string in;
    std::string out;
    std::vector<std::string> variables;
    CItemCalculator::COptions options;
};

bool Calc(const CCalcArgs& args, CString& why) {
    // A copy, because `args` is const and the parsed variables are appended.
    CItemCalculator::COptions options = args.options;
    for (const std::string& v : args.variables) {
        const std::size_t eq = v.find('=');
        std::size_t used = 0;
        int number = 0;
        try {
            // stoi reads after the first '=' and reports in `used` how many characters it took.
            // Its exceptions (no number, out of range) turn into used == 0.
            number = eq == std::string::npos ? 0 : std::stoi(v.substr(eq + 1), &used);
        } catch (const std::exception&) {
            used = 0;
        }
        // The number must reach the end of the text. "depth=3" gives eq 5 and used 1, and 5 + 1 +
        // 1 equals the size 7. "depth=3x" and "depth" are refused.
        if (eq == std::string::npos || used == 0 || eq + 1 + used != v.size()) {
            why = CString::Formatted("--var '%s': NAME=N expected, N an item number from 1", v.c_str());
            return false;
        }
        // The name is everything before the first '='.
        options.variables.emplace_back(v.substr(0, eq), number);
    }
    // Run's progress and cancel callbacks forward to this reporter and to
    // CCommandProgress::Cancelled.
    CCommandProgress progress("calc");
    return CItemCalculator::Run(
        CString(args.in), CString(args.out), options, [&progress](int d, int n) { progress.Update(d, n); },
        [] { return CCommandProgress::Cancelled(); }, why);
}

} // namespace

// The CLI options write into a CCalcArgs shared by the parser bindings and the run closure, so it
// outlives this function.
void AddCalcCommand(CLI::App& app, CommandRun& run) {
    CLI::App* calc = app.add_subcommand("calc", "compute a new item from the items of a file");
    calc->footer(
        "Evaluates the equation at every timestep of IN and writes OUT in IN's format and geometry: the new\n"
        "item alone, or with --append after IN's items. A leading 'NAME =' names the new item; without it\n"
        "the item is named after the equation. In the equation '=' compares. Every item is a variable under\n"
        "its name, each character that cannot stand in a name turned into '_' (\"Water level\" is\n"
        "Water_level); --var gives an item another name. Numbers, + - * / ^, comparisons, && || and the\n"
        "functions abs acos asin atan ceil cos cosh exp floor log log10 max min sin sinh sqrt tan tanh\n"
        "if(c, a, b) foreach(x in v, e) convert(x, unit code) undefined(x) void(x) are understood. Units\n"
        "follow the items': adding metres to feet converts, adding metres to seconds is an error.\n"
        "The new item's unit is the equation's, or --unit, converted into.\n"
        "\n"
        "Example: tidewell calc run.rvxu speed.rvxu --expr 'speed = sqrt(u^2 + v^2)'\n"
        "\n"
        "Ctrl-C stops between timesteps and leaves OUT as it was.");
    auto args = std::make_shared<CCalcArgs>();
    calc->add_option("IN", args->in, "the model file to read")->required();
    calc->add_option("OUT", args->out, "the file to write, of IN's format (.rvxu for a UGRID .nc file)")->required();
    calc->add_option("--expr", args->options.expression, "the equation, 'NAME = EQUATION' or 'EQUATION'")
        ->type_name("EQUATION")
        ->required();
    calc->add_option("--var", args->variables, "names item N (from 1) NAME in the equation; may be repeated")
        ->type_name("NAME=N");
    calc->add_option("--unit", args->options.unit, "the new item's unit: a qty code or symbol (m, ft, m/s)")
        ->type_name("CODE|SYMBOL");
    calc->add_flag("--append", args->options.append, "write IN's items too, before the new one");
    // Parsing only stores the work in `run`; Calc runs when the caller invokes it, so `run` must
    // outlive the parser.
    calc->callback([&run, args] { run = [args](CString& why) { return Calc(*args, why); }; });
}
