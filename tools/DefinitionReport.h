// Prints the definitions a data manager holds, as `tidewell` shows them.
#pragma once

#include <ostream>

namespace Vorn {
class CTidewell;
}

void PrintDefinitions(Vorn::CTidewell& manager, std::ostream& out);
