// The unit and item-type tables of the qty service, for C++ callers.
//
// The tables are static: entries and their texts live for the whole process.
#pragma once
#ifndef TIDEWELL_INTERNAL
#error "qty/QtyTables.h is internal to Tidewell; include its public headers only"
#endif

#include "qty/QtyCodes.h"

#include <span>
#include <string_view>

struct QtyUnitEntry {
    int code;
    const char* key;          // stable name, e.g. "qtyUMetre"
    const char* abbreviation; // short display text, e.g. "m"
    const char* ident;        // readable name, e.g. "metre"
    const char* udunits;      // UDUNITS-2 symbol; empty for "no unit" and "not set"
};

struct QtyItemTypeEntry {
    int code;
    const char* key;  // stable name, e.g. "qtyIWaterLevel"
    const char* name; // readable name, e.g. "Water level"
    int defaultUnit;  // a unit code of the unit table
};

// All entries, in code order within each family.
std::span<const QtyUnitEntry> qtyUnitTable();
std::span<const QtyItemTypeEntry> qtyItemTypeTable();

// Lookups; nullptr when nothing matches. Texts compare case-sensitively.
const QtyUnitEntry* qtyFindUnit(int code);
const QtyUnitEntry* qtyFindUnitByKey(std::string_view key);
const QtyUnitEntry* qtyFindUnitByAbbreviation(std::string_view abbreviation);
const QtyItemTypeEntry* qtyFindItemType(int code);
const QtyItemTypeEntry* qtyFindItemTypeByKey(std::string_view key);

// The SI unit of a unit's family (code rounded down to the hundred); 0 for
// units without a dimension (0, 999) and unknown codes.
int qtyFamilySIUnit(int code);

// Empty when the UDUNITS-2 unit database was read; else why it was not. Without
// the database every conversion and unit operation fails.
std::string_view qtyUnitDatabaseError();
