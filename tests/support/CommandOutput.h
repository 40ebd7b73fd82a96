// What a command run through the shell prints on its standard output.
#pragma once

#include <string>

namespace Vorn::test {

// Empty when the command cannot be started.
std::string CommandOutput(const std::string& command);

} // namespace Vorn::test
