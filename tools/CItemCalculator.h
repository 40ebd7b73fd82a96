// CItemCalculator: the work of `tidewell calc`. Evaluates an equation over
// the items of a model file at every timestep and writes the result as a new
// item into a file of the same format and geometry, with or without the
// input's items. OUT is put in place whole or not at all.
#pragma once

#include "runtime/CString.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Vorn {

class CItemCalculator {
public:
    struct COptions {
        // "NAME = equation" or an equation; `=` in the equation compares.
        std::string expression;
        // Variable names for items by number (from 1), beside the item names.
        std::vector<std::pair<std::string, int>> variables;
        // The new item's unit as a qty code or abbreviation; empty: the
        // equation's result unit.
        std::string unit;
        // Write the input's items too.
        bool append = false;
    };
    // Told the timesteps done and their count after each.
    using Progress = std::function<void(int done, int count)>;
    // Asked before each timestep and before saving: true stops the work.
    using Cancelled = std::function<bool()>;

    // False with a one-line reason in `why`; a cancelled run leaves OUT as it
    // was and says so.
    static bool Run(const CString& in, const CString& out, const COptions& options, const Progress& progress,
                    const Cancelled& cancelled, CString& why);

    // An item name as a variable name: characters that cannot stand in a name
    // become '_' (digits and points may follow the first character).
    static std::string VariableName(const std::string& itemName);
    // A leading "NAME =" (a plain name, one '=') split off: the new item's
    // name and the equation. Without it the name is the equation.
    static std::pair<std::string, std::string> SplitName(const std::string& expression);
};

} // namespace Vorn
