// Prints the definitions a data manager holds, as `tidewell` shows them.
#pragma once

#include <ostream>

namespace Vorn {
class CTidewell;
}

// The name of a time axis kind (a CTemporalDef kind), as reports show it.
const char* AxisKindName(int kind);

void PrintDefinitions(Vorn::CTidewell& manager, std::ostream& out);
