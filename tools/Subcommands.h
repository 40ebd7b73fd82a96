// The subcommands of `tidewell`, one file each. Each adds itself to the
// application with its options and help, and sets `run` to what it does when
// the user chose it: true on success, else false with the one-line reason
// (naming the file at fault) in `why`.
#pragma once

#include "runtime/CString.h"

#include <CLI/CLI.hpp>

#include <functional>

using CommandRun = std::function<bool(CString& why)>;

void AddInfoCommand(CLI::App& app, CommandRun& run);
void AddConvertCommand(CLI::App& app, CommandRun& run);
void AddProbeCommand(CLI::App& app, CommandRun& run);

// Accepts a whole number from `least` on, saying what else it got.
CLI::Validator WholeNumber(int least);
void AddCalcCommand(CLI::App& app, CommandRun& run);
void AddStatsCommand(CLI::App& app, CommandRun& run);
void AddRenderCommand(CLI::App& app, CommandRun& run);
void AddViewCommand(CLI::App& app, CommandRun& run);
