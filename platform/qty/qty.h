// qty: the engineering-unit service. Units and item types are integer codes
// stored in files; a code never changes meaning once written. Code 0 is "no
// unit", 999 is "not set". Every function returns non-zero on success.
#pragma once

#include "tidewell_export.h"

extern "C" {

// *out = value expressed in unit `to` (value given in unit `from`).
TIDEWELL_EXPORT int qtyConvertUnit(int from, double value, int to, double* out);

// Texts owned by the service; *out is left as it was for an unknown code.
TIDEWELL_EXPORT int qtyGetItemTypeKey(int itemType, const char** out);
TIDEWELL_EXPORT int qtyGetUnitKey(int unit, const char** out);
TIDEWELL_EXPORT int qtyGetUnitAbbreviation(int unit, const char** out);
TIDEWELL_EXPORT int qtyGetUnitIdent(int unit, const char** out);

// *unit = the table unit that the UDUNITS-2 text names ("m s-1", "meters",
// "degC"): same dimension, scale and offset. Fails for text UDUNITS cannot
// parse and for units the table does not hold.
TIDEWELL_EXPORT int qtyUnitFromText(const char* text, int* unit);

// Non-zero when values in units a and b have the same physical dimension.
TIDEWELL_EXPORT int qtyUnitsEqv(int a, int b);

// The unit of a product, quotient or power. 0: no such unit. Otherwise either
// *exact is a table unit for the result (factor 1), or *exact is 0 and values
// are multiplied by *factor to be in unit *substitute.
TIDEWELL_EXPORT int qtyUnitMultiply(int a, int b, int* exact, int* substitute, double* factor);
TIDEWELL_EXPORT int qtyUnitDivide(int a, int b, int* exact, int* substitute, double* factor);
TIDEWELL_EXPORT int qtyUnitPower(int unit, double power, int* exact, int* substitute,
                                 double* factor);
}
