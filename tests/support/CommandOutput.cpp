/*
 * Runs a command through the shell with popen and appends all of its standard output, read 4096
 * bytes at a time until fread returns 0.
 */
#include "support/CommandOutput.h"

#include <cstdio>

namespace Vorn::test {

std::string CommandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

} // namespace Vorn::test
