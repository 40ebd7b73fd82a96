/*
 * Fills a time axis through one private Setup that every public setup calls, so each kind resets
 * the start offset to zero and zeroes the fields it does not use. GetTimestepValue then maps an
 * index to a date, but only on the two equidistant kinds.
 */
#include "model/CTemporalDef.h"

namespace Vorn {

void CTemporalDef::Setup(EKind newKind, CQzDateTime start, CQzDateTimeSpan newSpan, int unit, int newCount) {
    kind = newKind;
    // The offset is reset by every setup, so a value written directly to startOffset before a
    // setup does not survive it.
    startOffset = CQzDateTimeSpan(0.0);
    span = newSpan;
    startDate = start;
    count = newCount;
    timeUnit = unit;
}

void CTemporalDef::SetupUndefinedDef(int n) { Setup(Undefined, CQzDateTime(0.0), CQzDateTimeSpan(0.0), 0, n); }

void CTemporalDef::SetupEquidistantRelativeDef(CQzDateTimeSpan s, int unit, int n) {
    Setup(EquidistantRelative, CQzDateTime(0.0), s, unit, n);
}

void CTemporalDef::SetupNonEquidistantRelativeDef(int n) {
    Setup(NonEquidistantRelative, CQzDateTime(0.0), CQzDateTimeSpan(0.0), 0, n);
}

void CTemporalDef::SetupEquidistantCalendarDef(CQzDateTime start, CQzDateTimeSpan s, int unit, int n) {
    Setup(EquidistantCalendar, start, s, unit, n);
}

void CTemporalDef::SetupNonEquidistantCalendarDef(CQzDateTime start, int n) {
    Setup(NonEquidistantCalendar, start, CQzDateTimeSpan(0.0), 0, n);
}

CQzDateTime CTemporalDef::GetTimestepValue(int i) const {
    // The step is the span times the index: a span of 0.5 and i = 4 give a span of 2.0. It is
    // added after the offset, and it is computed for every kind but used only by the equidistant
    // ones.
    const CQzDateTimeSpan step(i * double(span));
    switch (kind) {
    case EquidistantRelative: return CQzDateTime(0.0) + startOffset + step;
    case EquidistantCalendar: return startDate + startOffset + step;
    default: return CQzDateTime(0.0);
    }
}

} // namespace Vorn
