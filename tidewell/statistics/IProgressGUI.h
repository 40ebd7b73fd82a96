// IProgressGUI: what a long calculation tells its caller and asks of it. The
// caller implements it (a dialog, a bar on a terminal) and hands it over; the
// calculation names its work, sets a range, moves the position and asks
// between steps whether to stop.
#pragma once

#include "tidewell_export.h"

namespace Vorn {

class TIDEWELL_EXPORT IProgressGUI {
public:
    virtual ~IProgressGUI() = default;
    // Called once when the interface is handed over.
    virtual void Begin() = 0;
    // The work is over; not called by the statistics.
    virtual void End() {}
    virtual void SetCaption(const char* caption) = 0;
    virtual void SetRange(int low, int high) = 0;
    virtual void SetPosition(int position) = 0;
    // True stops the calculation.
    virtual bool IsCancelled() = 0;
};

} // namespace Vorn
