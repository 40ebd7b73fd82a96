// What calc and stats share in writing a file derived from their input: the
// output takes the input's format (a read-only format's writable stand-in)
// and the input bridge's options, title, description and geometry.
#pragma once

#include "bridges/CBridgeRegistry.h"
#include "runtime/CString.h"

namespace Vorn {

class ABridge;
class CTidewell;

// The format `out` is written in, or null with `why` when its name says
// another; `command` names the command in the message.
const CBridgeFormat* DerivedFileFormat(const char* command, const CBridgeFormat& in, const CString& out,
                                       CString& why);

// A bridge of `format` on `target` set up like `source`: its bridge options,
// title and description, and its geometry (a mesh is shared with `source`).
// Definitions of time and items are the caller's.
ABridge* MakeDerivedFile(const CBridgeFormat& format, CTidewell& source, CTidewell& target);

} // namespace Vorn
