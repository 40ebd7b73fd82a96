// tidewell calc IN OUT --expr 'NAME = EQUATION' [--var NAME=N]... [--unit U]
// [--append]: a new item computed from the items of IN at every timestep.
#include "CItemCalculator.h"
#include "Subcommands.h"

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

using namespace Vorn;

namespace {

struct CCalcArgs {
    std::string in;
    std::string out;
    std::vector<std::string> variables;
    CItemCalculator::COptions options;
};

volatile std::sig_atomic_t g_interrupted = 0;

// The first Ctrl-C asks the work to stop between timesteps (a save in
// progress is finished); a second one ends the process at once, leaving at
// most the save's temporary.
extern "C" void OnCalcInterrupt(int) {
    g_interrupted = 1;
    std::signal(SIGINT, SIG_DFL);
}

// A bar on stderr, redrawn in place, when stderr is a terminal.
class CProgressBar {
public:
    CProgressBar() : m_shown(::isatty(STDERR_FILENO) == 1) {}
    ~CProgressBar() {
        if (m_drawn) std::fputs("\r\033[K", stderr);
    }
    CProgressBar(const CProgressBar&) = delete;
    CProgressBar& operator=(const CProgressBar&) = delete;

    void operator()(int done, int count) {
        if (!m_shown || count <= 0) return;
        constexpr int kWidth = 30;
        const int filled = static_cast<int>(static_cast<long long>(kWidth) * done / count);
        std::fprintf(stderr, "\rcalc [%s%s] %d/%d timesteps", std::string(filled, '#').c_str(),
                     std::string(kWidth - filled, ' ').c_str(), done, count);
        std::fflush(stderr);
        m_drawn = true;
    }

private:
    bool m_shown;
    bool m_drawn = false;
};

bool Calc(const CCalcArgs& args, CString& why) {
    CItemCalculator::COptions options = args.options;
    for (const std::string& v : args.variables) {
        const std::size_t eq = v.find('=');
        std::size_t used = 0;
        int number = 0;
        try {
            number = eq == std::string::npos ? 0 : std::stoi(v.substr(eq + 1), &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (eq == std::string::npos || used == 0 || eq + 1 + used != v.size()) {
            why = CString::Formatted("--var '%s': NAME=N expected, N an item number from 1", v.c_str());
            return false;
        }
        options.variables.emplace_back(v.substr(0, eq), number);
    }
    g_interrupted = 0;
    // Installed for the rest of the process: a Ctrl-C after a successful
    // save must not end it as if the work had been stopped.
    struct sigaction action {};
    action.sa_handler = OnCalcInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    CProgressBar bar;
    const bool done = CItemCalculator::Run(
        CString(args.in), CString(args.out), options, [&bar](int d, int n) { bar(d, n); },
        [] { return g_interrupted != 0; }, why);
    if (!done && g_interrupted) {
        // Everything is cleaned up: end as a process stopped by Ctrl-C does.
        std::fprintf(stderr, "tidewell: %s\n", why.GetString());
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
    }
    return done;
}

} // namespace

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
    calc->add_option("OUT", args->out, "the file to write, of IN's format")->required();
    calc->add_option("--expr", args->options.expression, "the equation, 'NAME = EQUATION' or 'EQUATION'")
        ->type_name("EQUATION")
        ->required();
    calc->add_option("--var", args->variables, "names item N (from 1) NAME in the equation; may be repeated")
        ->type_name("NAME=N");
    calc->add_option("--unit", args->options.unit, "the new item's unit: a qty code or symbol (m, ft, m/s)")
        ->type_name("CODE|SYMBOL");
    calc->add_flag("--append", args->options.append, "write IN's items too, before the new one");
    calc->callback([&run, args] { run = [args](CString& why) { return Calc(*args, why); }; });
}
