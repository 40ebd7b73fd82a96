// CF time units, "UNIT since DATE": the unit of a time coordinate's values
// and the date they count from.
#pragma once
#ifndef TIDEWELL_INTERNAL
#error "bridges/ugrid/CfTimeUnits.h is internal to Tidewell; include its public headers only"
#endif

#include "zidu/CQzDateTime.h"

#include <string>

namespace Vorn {

struct CfTimeUnits {
    int unit = 0;           // qty code: second, minute, hour or day
    double unitDays = 0.0;  // one unit in days
    CQzDateTime reference;  // the date the values count from, in UTC
};

// Parses "seconds|minutes|hours|days since DATE" (singular and the usual
// abbreviations too), DATE as CF writes it: "Y-M-D", then optionally a time
// "h:m", "h:m:s" or "h:m:s.f" after a blank or a 'T', then optionally a zone
// "Z", "UTC" or "+h", "+hh:mm", "-hhmm". False for anything else.
bool ParseCfTimeUnits(const std::string& text, CfTimeUnits& out);

// Whether a CF calendar name is the standard calendar (or none is given).
bool IsStandardCalendar(const std::string& calendar);

} // namespace Vorn
