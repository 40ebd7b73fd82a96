// CTemporalDef: a time axis: how many timesteps, and how a timestep index maps
// to a date.
#pragma once

#include "foundation/CSmartPtr.h"
#include "tidewell_export.h"
#include "zidu/CQzDateTime.h"

namespace Vorn {

class TIDEWELL_EXPORT CTemporalDef : public CSmartPtrAble {
public:
    enum EKind {
        Undefined = 0,
        EquidistantRelative = 1,
        NonEquidistantRelative = 2,
        EquidistantCalendar = 3,
        NonEquidistantCalendar = 4,
    };

    // An undefined axis of no timesteps until one of the setups is called.
    CTemporalDef() = default;
    CTemporalDef(const CTemporalDef&) = default;
    CTemporalDef& operator=(const CTemporalDef&) = default;

    void SetupUndefinedDef(int count);
    void SetupEquidistantRelativeDef(CQzDateTimeSpan span, int unit, int count);
    void SetupNonEquidistantRelativeDef(int count);
    void SetupEquidistantCalendarDef(CQzDateTime start, CQzDateTimeSpan span, int unit, int count);
    void SetupNonEquidistantCalendarDef(CQzDateTime start, int count);

    // True for the calendar kinds.
    bool HasFixedStartDate() const { return kind == EquidistantCalendar || kind == NonEquidistantCalendar; }
    // The date of timestep i on an equidistant axis (the date value 0 on the
    // other kinds); i is not checked against the count.
    CQzDateTime GetTimestepValue(int i) const;

    // The bridges, the gateway and the statistics read and write these directly.
    int count = 0;
    CQzDateTimeSpan span;
    CQzDateTimeSpan startOffset;
    CQzDateTime startDate;
    int timeUnit = 0;
    int kind = Undefined;

private:
    void Setup(EKind newKind, CQzDateTime start, CQzDateTimeSpan newSpan, int unit, int newCount);
};

} // namespace Vorn
