/*
 * Keeps the unit and item-type tables as compile-time arrays and answers every lookup with a
 * linear scan over them. Both public table functions hand out spans over these arrays, and each
 * finder passes such a span to findIn with a predicate on one field. A finder returns a pointer to
 * the first matching entry, or null when none matches. The arrays have static storage, so those
 * pointers and the text they hold stay valid for the whole process. qtyFamilySIUnit builds on
 * qtyFindUnit and depends on each family's NN00 entry being present in kUnits.
 */
#include "qty/QtyTables.h"

#include <algorithm>
#include <iterator>

namespace {

// Factors and offsets are never typed here: UDUNITS-2 derives them from the
// symbol in the last column. Within a family the SI unit comes first, so when
// two units have the same scale (kilogram per cubic metre and gram per litre)
// a search in table order finds the SI one.
constexpr QtyUnitEntry kUnits[] = {
    {qtyUNoUnit, "qtyUNoUnit", "", "no unit", ""},
    {qtyUNotSet, "qtyUNotSet", "", "unit not set", ""},

    {qtyUMetre, "qtyUMetre", "m", "metre", "m"},
    {qtyUKilometre, "qtyUKilometre", "km", "kilometre", "km"},
    {qtyUCentimetre, "qtyUCentimetre", "cm", "centimetre", "cm"},
    {qtyUMillimetre, "qtyUMillimetre", "mm", "millimetre", "mm"},
    {qtyUFoot, "qtyUFoot", "ft", "foot", "ft"},
    {qtyUInch, "qtyUInch", "in", "inch", "in"},
    {qtyUYard, "qtyUYard", "yd", "yard", "yd"},
    {qtyUMile, "qtyUMile", "mi", "mile", "mile"},
    {qtyUNauticalMile, "qtyUNauticalMile", "nmi", "nautical mile", "nautical_mile"},

    {qtyUSquareMetre, "qtyUSquareMetre", "m^2", "square metre", "m2"},
    {qtyUSquareKilometre, "qtyUSquareKilometre", "km^2", "square kilometre", "km2"},
    {qtyUHectare, "qtyUHectare", "ha", "hectare", "hectare"},
    {qtyUSquareCentimetre, "qtyUSquareCentimetre", "cm^2", "square centimetre", "cm2"},
    {qtyUSquareFoot, "qtyUSquareFoot", "ft^2", "square foot", "ft2"},
    {qtyUAcre, "qtyUAcre", "acre", "acre", "acre"},

    {qtyUCubicMetre, "qtyUCubicMetre", "m^3", "cubic metre", "m3"},
    {qtyULitre, "qtyULitre", "l", "litre", "L"},
    {qtyUMillilitre, "qtyUMillilitre", "ml", "millilitre", "mL"},
    {qtyUCubicFoot, "qtyUCubicFoot", "ft^3", "cubic foot", "ft3"},
    {qtyUUSGallon, "qtyUUSGallon", "gal", "US gallon", "US_liquid_gallon"},
    {qtyUMillionCubicMetre, "qtyUMillionCubicMetre", "Mm^3", "million cubic metres", "1e6 m3"},

    {qtyUPerMetre, "qtyUPerMetre", "1/m", "per metre", "m-1"},
    {qtyUPerKilometre, "qtyUPerKilometre", "1/km", "per kilometre", "km-1"},

    {qtyUSecond, "qtyUSecond", "s", "second", "s"},
    {qtyUMinute, "qtyUMinute", "min", "minute", "min"},
    {qtyUHour, "qtyUHour", "h", "hour", "h"},
    {qtyUDay, "qtyUDay", "day", "day", "day"},
    {qtyUWeek, "qtyUWeek", "week", "week", "week"},
    {qtyUYear, "qtyUYear", "yr", "year (365 days)", "common_year"},
    {qtyUMillisecond, "qtyUMillisecond", "ms", "millisecond", "ms"},

    {qtyUHertz, "qtyUHertz", "Hz", "hertz", "Hz"},
    {qtyUPerHour, "qtyUPerHour", "1/h", "per hour", "h-1"},
    {qtyUPerDay, "qtyUPerDay", "1/day", "per day", "day-1"},

    {qtyUMetreSecond, "qtyUMetreSecond", "m*s", "metre second", "m.s"},
    {qtyUMetreHour, "qtyUMetreHour", "m*h", "metre hour", "m.h"},

    {qtyUMetrePerSecond, "qtyUMetrePerSecond", "m/s", "metre per second", "m/s"},
    {qtyUKilometrePerHour, "qtyUKilometrePerHour", "km/h", "kilometre per hour", "km/h"},
    {qtyUKnot, "qtyUKnot", "knot", "knot", "knot"},
    {qtyUFootPerSecond, "qtyUFootPerSecond", "ft/s", "foot per second", "ft/s"},
    {qtyUMillimetrePerSecond, "qtyUMillimetrePerSecond", "mm/s", "millimetre per second", "mm/s"},
    {qtyUCentimetrePerSecond, "qtyUCentimetrePerSecond", "cm/s", "centimetre per second", "cm/s"},
    {qtyUMilePerHour, "qtyUMilePerHour", "mph", "mile per hour", "mile/h"},
    {qtyUMillimetrePerHour, "qtyUMillimetrePerHour", "mm/h", "millimetre per hour", "mm/h"},
    {qtyUMillimetrePerDay, "qtyUMillimetrePerDay", "mm/day", "millimetre per day", "mm/day"},
    {qtyUMetrePerDay, "qtyUMetrePerDay", "m/day", "metre per day", "m/day"},

    {qtyUMetrePerSecondSquared, "qtyUMetrePerSecondSquared", "m/s^2", "metre per second squared",
     "m/s2"},
    {qtyUFootPerSecondSquared, "qtyUFootPerSecondSquared", "ft/s^2", "foot per second squared",
     "ft/s2"},

    {qtyUCubicMetrePerSecond, "qtyUCubicMetrePerSecond", "m^3/s", "cubic metre per second", "m3/s"},
    {qtyULitrePerSecond, "qtyULitrePerSecond", "l/s", "litre per second", "L/s"},
    {qtyUCubicFootPerSecond, "qtyUCubicFootPerSecond", "ft^3/s", "cubic foot per second", "ft3/s"},
    {qtyUCubicMetrePerHour, "qtyUCubicMetrePerHour", "m^3/h", "cubic metre per hour", "m3/h"},
    {qtyUCubicMetrePerDay, "qtyUCubicMetrePerDay", "m^3/day", "cubic metre per day", "m3/day"},
    {qtyUUSGallonPerMinute, "qtyUUSGallonPerMinute", "gal/min", "US gallon per minute",
     "US_liquid_gallon/min"},

    {qtyUSquareMetrePerSecond, "qtyUSquareMetrePerSecond", "m^2/s",
     "square metre per second (cubic metre per second per metre)", "m2/s"},
    {qtyUSquareFootPerSecond, "qtyUSquareFootPerSecond", "ft^2/s", "square foot per second",
     "ft2/s"},
    {qtyULitrePerSecondPerMetre, "qtyULitrePerSecondPerMetre", "l/s/m",
     "litre per second per metre", "L/s/m"},
    {qtyUSquareMetrePerDay, "qtyUSquareMetrePerDay", "m^2/day", "square metre per day", "m2/day"},

    {qtyUSquareMetrePerSecondSquared, "qtyUSquareMetrePerSecondSquared", "m^2/s^2",
     "square metre per second squared", "m2/s2"},

    {qtyUSquareMetrePerSecondCubed, "qtyUSquareMetrePerSecondCubed", "m^2/s^3",
     "square metre per second cubed", "m2/s3"},

    {qtyUKilogram, "qtyUKilogram", "kg", "kilogram", "kg"},
    {qtyUGram, "qtyUGram", "g", "gram", "g"},
    {qtyUMilligram, "qtyUMilligram", "mg", "milligram", "mg"},
    {qtyUTonne, "qtyUTonne", "t", "tonne", "tonne"},
    {qtyUPound, "qtyUPound", "lb", "pound", "lb"},

    {qtyUKilogramPerCubicMetre, "qtyUKilogramPerCubicMetre", "kg/m^3", "kilogram per cubic metre",
     "kg/m3"},
    {qtyUGramPerLitre, "qtyUGramPerLitre", "g/l", "gram per litre", "g/L"},
    {qtyUMilligramPerLitre, "qtyUMilligramPerLitre", "mg/l", "milligram per litre", "mg/L"},
    {qtyUGramPerCubicMetre, "qtyUGramPerCubicMetre", "g/m^3", "gram per cubic metre", "g/m3"},
    {qtyUMicrogramPerLitre, "qtyUMicrogramPerLitre", "ug/l", "microgram per litre", "ug/L"},
    {qtyUPoundPerCubicFoot, "qtyUPoundPerCubicFoot", "lb/ft^3", "pound per cubic foot", "lb/ft3"},

    {qtyUKilogramPerSecond, "qtyUKilogramPerSecond", "kg/s", "kilogram per second", "kg/s"},
    {qtyUGramPerSecond, "qtyUGramPerSecond", "g/s", "gram per second", "g/s"},
    {qtyUKilogramPerHour, "qtyUKilogramPerHour", "kg/h", "kilogram per hour", "kg/h"},
    {qtyUTonnePerDay, "qtyUTonnePerDay", "t/day", "tonne per day", "tonne/day"},

    {qtyUKilogramPerSquareMetre, "qtyUKilogramPerSquareMetre", "kg/m^2",
     "kilogram per square metre", "kg/m2"},
    {qtyUGramPerSquareMetre, "qtyUGramPerSquareMetre", "g/m^2", "gram per square metre", "g/m2"},

    {qtyUKilogramPerMetrePerSecond, "qtyUKilogramPerMetrePerSecond", "kg/m/s",
     "kilogram per metre per second", "kg/m/s"},

    {qtyUKilogramPerSquareMetrePerSecond, "qtyUKilogramPerSquareMetrePerSecond", "kg/m^2/s",
     "kilogram per square metre per second", "kg/m2/s"},
    {qtyUGramPerSquareMetrePerDay, "qtyUGramPerSquareMetrePerDay", "g/m^2/day",
     "gram per square metre per day", "g/m2/day"},

    {qtyUPascal, "qtyUPascal", "Pa", "pascal", "Pa"},
    {qtyUKilopascal, "qtyUKilopascal", "kPa", "kilopascal", "kPa"},
    {qtyUMegapascal, "qtyUMegapascal", "MPa", "megapascal", "MPa"},
    {qtyUBar, "qtyUBar", "bar", "bar", "bar"},
    {qtyUMillibar, "qtyUMillibar", "mbar", "millibar", "mbar"},
    {qtyUHectopascal, "qtyUHectopascal", "hPa", "hectopascal", "hPa"},
    {qtyUPoundPerSquareInch, "qtyUPoundPerSquareInch", "psi", "pound per square inch", "psi"},
    {qtyUAtmosphere, "qtyUAtmosphere", "atm", "standard atmosphere", "atm"},
    {qtyUDecibar, "qtyUDecibar", "dbar", "decibar", "dbar"},

    {qtyUNewton, "qtyUNewton", "N", "newton", "N"},
    {qtyUKilonewton, "qtyUKilonewton", "kN", "kilonewton", "kN"},
    {qtyUPoundForce, "qtyUPoundForce", "lbf", "pound-force", "lbf"},

    {qtyUJoule, "qtyUJoule", "J", "joule", "J"},
    {qtyUKilojoule, "qtyUKilojoule", "kJ", "kilojoule", "kJ"},
    {qtyUMegajoule, "qtyUMegajoule", "MJ", "megajoule", "MJ"},
    {qtyUWattHour, "qtyUWattHour", "Wh", "watt hour", "W.h"},
    {qtyUKilowattHour, "qtyUKilowattHour", "kWh", "kilowatt hour", "kW.h"},

    {qtyUJoulePerSquareMetre, "qtyUJoulePerSquareMetre", "J/m^2", "joule per square metre", "J/m2"},
    {qtyUKilojoulePerSquareMetre, "qtyUKilojoulePerSquareMetre", "kJ/m^2",
     "kilojoule per square metre", "kJ/m2"},

    {qtyUWatt, "qtyUWatt", "W", "watt", "W"},
    {qtyUKilowatt, "qtyUKilowatt", "kW", "kilowatt", "kW"},
    {qtyUMegawatt, "qtyUMegawatt", "MW", "megawatt", "MW"},

    {qtyUWattPerMetre, "qtyUWattPerMetre", "W/m", "watt per metre", "W/m"},
    {qtyUKilowattPerMetre, "qtyUKilowattPerMetre", "kW/m", "kilowatt per metre", "kW/m"},

    {qtyUWattPerSquareMetre, "qtyUWattPerSquareMetre", "W/m^2", "watt per square metre", "W/m2"},

    {qtyUKelvin, "qtyUKelvin", "K", "kelvin", "K"},
    {qtyUDegreeCelsius, "qtyUDegreeCelsius", "degC", "degree Celsius", "degC"},
    {qtyUDegreeFahrenheit, "qtyUDegreeFahrenheit", "degF", "degree Fahrenheit", "degF"},

    {qtyUDimensionless, "qtyUDimensionless", "-", "dimensionless", "1"},
    {qtyUPercent, "qtyUPercent", "%", "percent", "percent"},
    {qtyUPerMille, "qtyUPerMille", "per mille", "per mille", "1e-3"},
    {qtyUPSU, "qtyUPSU", "PSU", "practical salinity unit", "1e-3"},
    {qtyUPartsPerMillion, "qtyUPartsPerMillion", "ppm", "parts per million", "1e-6"},

    {qtyURadian, "qtyURadian", "rad", "radian", "rad"},
    {qtyUDegree, "qtyUDegree", "deg", "degree", "degree"},
};

// Each entry ties an item-type code to the unit its values carry when nothing else is given. Every
// defaultUnit used here is a code that has an entry in kUnits, so qtyFindUnit on it never returns
// null. The not-set item maps to the not-set unit and the undefined item maps to no unit, so both
// get a unit with an empty UDUNITS symbol. qtyINotSet is 999, which sits outside the 100000 range
// of the other codes. Its listed position has no effect on lookups, because codes are unique and a
// scan finds the single match wherever it is.
constexpr QtyItemTypeEntry kItemTypes[] = {
    {qtyINotSet, "qtyINotSet", "Item type not set", qtyUNotSet},
    {qtyIUndefined, "qtyIUndefined", "Undefined", qtyUNoUnit},

    {qtyIWaterLevel, "qtyIWaterLevel", "Water level", qtyUMetre},
    {qtyIWaterDepth, "qtyIWaterDepth", "Water depth", qtyUMetre},
    {qtyILayerThickness, "qtyILayerThickness", "Layer thickness", qtyUMetre},
    {qtyISignificantWaveHeight, "qtyISignificantWaveHeight", "Significant wave height", qtyUMetre},
    {qtyIMaximumWaveHeight, "qtyIMaximumWaveHeight", "Maximum wave height", qtyUMetre},
    {qtyIWaveLength, "qtyIWaveLength", "Wave length", qtyUMetre},
    {qtyIBedLevelChange, "qtyIBedLevelChange", "Bed level change", qtyUMetre},
    {qtyIBathymetry, "qtyIBathymetry", "Bathymetry", qtyUMetre},
    {qtyIItemGeometry3D, "qtyIItemGeometry3D", "Z coordinate of a layered mesh", qtyUMetre},

    {qtyIPeakWavePeriod, "qtyIPeakWavePeriod", "Peak wave period", qtyUSecond},
    {qtyIMeanWavePeriod, "qtyIMeanWavePeriod", "Mean wave period", qtyUSecond},
    {qtyIDuration, "qtyIDuration", "Duration", qtyUHour},

    {qtyICurrentSpeed, "qtyICurrentSpeed", "Current speed", qtyUMetrePerSecond},
    {qtyIUVelocity, "qtyIUVelocity", "U velocity", qtyUMetrePerSecond},
    {qtyIVVelocity, "qtyIVVelocity", "V velocity", qtyUMetrePerSecond},
    {qtyIWVelocity, "qtyIWVelocity", "W velocity", qtyUMetrePerSecond},
    {qtyIWindSpeed, "qtyIWindSpeed", "Wind speed", qtyUMetrePerSecond},
    {qtyIWindUVelocity, "qtyIWindUVelocity", "Wind U velocity", qtyUMetrePerSecond},
    {qtyIWindVVelocity, "qtyIWindVVelocity", "Wind V velocity", qtyUMetrePerSecond},
    {qtyIPrecipitationRate, "qtyIPrecipitationRate", "Precipitation rate", qtyUMillimetrePerHour},
    {qtyIEvaporationRate, "qtyIEvaporationRate", "Evaporation rate", qtyUMillimetrePerDay},

    {qtyICurrentDirection, "qtyICurrentDirection", "Current direction", qtyUDegree},
    {qtyIWaveDirection, "qtyIWaveDirection", "Wave direction", qtyUDegree},
    {qtyIWindDirection, "qtyIWindDirection", "Wind direction", qtyUDegree},

    {qtyIDischarge, "qtyIDischarge", "Discharge", qtyUCubicMetrePerSecond},
    {qtyIFlowPerWidth, "qtyIFlowPerWidth", "Flow per unit width", qtyUSquareMetrePerSecond},
    {qtyIEddyViscosity, "qtyIEddyViscosity", "Eddy viscosity", qtyUSquareMetrePerSecond},
    {qtyIDiffusionCoefficient, "qtyIDiffusionCoefficient", "Diffusion coefficient",
     qtyUSquareMetrePerSecond},
    {qtyISedimentTransportPerWidth, "qtyISedimentTransportPerWidth",
     "Sediment transport per unit width", qtyUKilogramPerMetrePerSecond},

    {qtyITemperature, "qtyITemperature", "Temperature", qtyUDegreeCelsius},
    {qtyIAirTemperature, "qtyIAirTemperature", "Air temperature", qtyUDegreeCelsius},
    {qtyISalinity, "qtyISalinity", "Salinity", qtyUPSU},
    {qtyIConcentration, "qtyIConcentration", "Concentration", qtyUMilligramPerLitre},
    {qtyIDensity, "qtyIDensity", "Density", qtyUKilogramPerCubicMetre},
    {qtyISuspendedSedimentConcentration, "qtyISuspendedSedimentConcentration",
     "Suspended sediment concentration", qtyUMilligramPerLitre},

    {qtyIPressure, "qtyIPressure", "Pressure", qtyUPascal},
    {qtyIAtmosphericPressure, "qtyIAtmosphericPressure", "Atmospheric pressure", qtyUHectopascal},
    {qtyIBedShearStress, "qtyIBedShearStress", "Bed shear stress", qtyUPascal},

    {qtyIWaveEnergy, "qtyIWaveEnergy", "Wave energy", qtyUJoulePerSquareMetre},
    {qtyIWaveEnergyFlux, "qtyIWaveEnergyFlux", "Wave energy flux", qtyUKilowattPerMetre},
    {qtyIHeatFlux, "qtyIHeatFlux", "Heat flux", qtyUWattPerSquareMetre},
    {qtyITurbulentKineticEnergy, "qtyITurbulentKineticEnergy", "Turbulent kinetic energy",
     qtyUSquareMetrePerSecondSquared},
    {qtyIDissipationRate, "qtyIDissipationRate", "Dissipation rate of turbulent energy",
     qtyUSquareMetrePerSecondCubed},

    {qtyIArea, "qtyIArea", "Area", qtyUSquareMetre},
    {qtyIVolume, "qtyIVolume", "Volume", qtyUCubicMetre},
    {qtyIMass, "qtyIMass", "Mass", qtyUKilogram},
    {qtyIFraction, "qtyIFraction", "Fraction", qtyUDimensionless},
    {qtyIIceCover, "qtyIIceCover", "Ice cover", qtyUPercent},
    {qtyIFrequency, "qtyIFrequency", "Frequency", qtyUHertz},
    {qtyIDragCoefficient, "qtyIDragCoefficient", "Drag coefficient", qtyUDimensionless},
};

// Shared scan behind every finder. It walks the table in array order and returns the first entry
// the predicate accepts. Where two entries could match, the earlier one wins. The cost grows with
// table length, which is acceptable for tables of this size.
template <class Entry, class Pred> const Entry* findIn(std::span<const Entry> table, Pred pred) {
    auto it = std::find_if(table.begin(), table.end(), pred);
    // The pointer refers into the static array, not to a copy, so callers may keep it as long as
    // they like. Null is the only signal for "not found".
    return it == table.end() ? nullptr : &*it;
}

} // namespace

// The array converts to a span whose length is fixed at compile time. The span never dangles,
// because kUnits outlives every caller.
std::span<const QtyUnitEntry> qtyUnitTable() {
    return kUnits;
}
// Item types follow the same pattern: the span covers all of kItemTypes in declaration order.
std::span<const QtyItemTypeEntry> qtyItemTypeTable() {
    return kItemTypes;
}

// Enum codes are distinct, so at most one entry matches. Code 0 finds the no-unit entry and 999
// finds the not-set entry; both are real entries, so this returns non-null for them.
const QtyUnitEntry* qtyFindUnit(int code) {
    return findIn(qtyUnitTable(), [code](const QtyUnitEntry& e) { return e.code == code; });
}

// Keys are compared byte for byte against the enumerator-style names. For example, "qtyUMetre"
// matches, while "qtyumetre" or "qtyUMetre " with a trailing space returns null.
const QtyUnitEntry* qtyFindUnitByKey(std::string_view key) {
    return findIn(qtyUnitTable(), [key](const QtyUnitEntry& e) { return e.key == key; });
}

// Apart from the two dimensionless entries, each abbreviation in kUnits is distinct. A non-empty
// string therefore names at most one unit.
const QtyUnitEntry* qtyFindUnitByAbbreviation(std::string_view abbreviation) {
    // Units without a dimension share the empty abbreviation; it names none of them.
    if (abbreviation.empty()) return nullptr;
    // Matching is exact and case-sensitive. For example, "m" finds metre but "M" finds nothing,
    // and "mi" finds mile while "mile" finds nothing, because "mile" is only the UDUNITS symbol.
    // Whitespace is not trimmed.
    return findIn(qtyUnitTable(),
                  [abbreviation](const QtyUnitEntry& e) { return e.abbreviation == abbreviation; });
}

// Item-type codes live in a separate table from unit codes. So 999 here finds qtyINotSet rather
// than the unit of the same number, and a unit code such as 1000 returns null.
const QtyItemTypeEntry* qtyFindItemType(int code) {
    return findIn(qtyItemTypeTable(), [code](const QtyItemTypeEntry& e) { return e.code == code; });
}

// Keys are compared case-sensitively, as for units. A unit key such as "qtyUMetre" is not found
// here.
const QtyItemTypeEntry* qtyFindItemTypeByKey(std::string_view key) {
    return findIn(qtyItemTypeTable(), [key](const QtyItemTypeEntry& e) { return e.key == key; });
}

// The result is always either 0 or the code of an entry in kUnits whose code ends in 00. For an SI
// unit itself, for example 2200, the result is that same code.
int qtyFamilySIUnit(int code) {
    // The code must first be present in the table. An unlisted code inside a real family, such as
    // 1099, therefore yields 0 rather than metre.
    const QtyUnitEntry* unit = qtyFindUnit(code);
    // An empty symbol marks the no-unit and not-set entries. Without this test, 999 would round
    // down to 900 and fall through to the lookup below. With it, both 0 and 999 stop here and
    // return 0.
    if (!unit || unit->udunits[0] == '\0') return 0;
    // Integer division drops the last two digits. For example, 2203 (cubic metre per hour) becomes
    // 22, then 2200 (cubic metre per second). Likewise 6101 (degree) becomes 6100 (radian) and
    // 5001 becomes 5000. Only positive codes get past the lookup above, so truncation toward zero
    // never affects the result.
    const QtyUnitEntry* si = qtyFindUnit(code / 100 * 100);
    // Each family in the current table has its NN00 entry. The 0 here is therefore reached only
    // for a family whose first code is not listed.
    return si ? si->code : 0;
}
