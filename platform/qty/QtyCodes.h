// Named unit and item-type codes of the qty service.
//
// These integers are stored in files, so a code never changes meaning and is
// never reused. New units and item types take fresh codes in their family.
//
// Units come in families of one hundred codes, one physical dimension per
// family; the family's first code (NN00) is its coherent SI unit, which products,
// quotients and powers fall back on when no table unit has the result's scale.
#pragma once

enum QtyUnitCode : int {
    qtyUNoUnit = 0,
    qtyUNotSet = 999,

    // length
    qtyUMetre = 1000,
    qtyUKilometre = 1001,
    qtyUCentimetre = 1002,
    qtyUMillimetre = 1003,
    qtyUFoot = 1004,
    qtyUInch = 1005,
    qtyUYard = 1006,
    qtyUMile = 1007,
    qtyUNauticalMile = 1008,

    // area
    qtyUSquareMetre = 1100,
    qtyUSquareKilometre = 1101,
    qtyUHectare = 1102,
    qtyUSquareCentimetre = 1103,
    qtyUSquareFoot = 1104,
    qtyUAcre = 1105,

    // volume
    qtyUCubicMetre = 1200,
    qtyULitre = 1201,
    qtyUMillilitre = 1202,
    qtyUCubicFoot = 1203,
    qtyUUSGallon = 1204,
    qtyUMillionCubicMetre = 1205,

    // inverse length (wave number, attenuation)
    qtyUPerMetre = 1300,
    qtyUPerKilometre = 1301,

    // time
    qtyUSecond = 1400,
    qtyUMinute = 1401,
    qtyUHour = 1402,
    qtyUDay = 1403,
    qtyUWeek = 1404,
    qtyUYear = 1405, // a common year of 365 days
    qtyUMillisecond = 1406,

    // frequency and rates
    qtyUHertz = 1500,
    qtyUPerHour = 1501,
    qtyUPerDay = 1502,

    // length times time (time-integrated levels)
    qtyUMetreSecond = 1600,
    qtyUMetreHour = 1601,

    // velocity
    qtyUMetrePerSecond = 2000,
    qtyUKilometrePerHour = 2001,
    qtyUKnot = 2002,
    qtyUFootPerSecond = 2003,
    qtyUMillimetrePerSecond = 2004,
    qtyUCentimetrePerSecond = 2005,
    qtyUMilePerHour = 2006,
    qtyUMillimetrePerHour = 2007,
    qtyUMillimetrePerDay = 2008,
    qtyUMetrePerDay = 2009,

    // acceleration
    qtyUMetrePerSecondSquared = 2100,
    qtyUFootPerSecondSquared = 2101,

    // discharge
    qtyUCubicMetrePerSecond = 2200,
    qtyULitrePerSecond = 2201,
    qtyUCubicFootPerSecond = 2202,
    qtyUCubicMetrePerHour = 2203,
    qtyUCubicMetrePerDay = 2204,
    qtyUUSGallonPerMinute = 2205,

    // discharge per width, diffusivity
    qtyUSquareMetrePerSecond = 2300,
    qtyUSquareFootPerSecond = 2301,
    qtyULitrePerSecondPerMetre = 2302,
    qtyUSquareMetrePerDay = 2303,

    // specific energy (turbulent kinetic energy)
    qtyUSquareMetrePerSecondSquared = 2400,

    // dissipation rate
    qtyUSquareMetrePerSecondCubed = 2500,

    // mass
    qtyUKilogram = 3000,
    qtyUGram = 3001,
    qtyUMilligram = 3002,
    qtyUTonne = 3003,
    qtyUPound = 3004,

    // density and mass concentration
    qtyUKilogramPerCubicMetre = 3100,
    qtyUGramPerLitre = 3101,
    qtyUMilligramPerLitre = 3102,
    qtyUGramPerCubicMetre = 3103,
    qtyUMicrogramPerLitre = 3104,
    qtyUPoundPerCubicFoot = 3105,

    // mass flow
    qtyUKilogramPerSecond = 3200,
    qtyUGramPerSecond = 3201,
    qtyUKilogramPerHour = 3202,
    qtyUTonnePerDay = 3203,

    // mass per area
    qtyUKilogramPerSquareMetre = 3300,
    qtyUGramPerSquareMetre = 3301,

    // mass flow per width
    qtyUKilogramPerMetrePerSecond = 3400,

    // mass flow per area
    qtyUKilogramPerSquareMetrePerSecond = 3500,
    qtyUGramPerSquareMetrePerDay = 3501,

    // pressure and stress
    qtyUPascal = 4000,
    qtyUKilopascal = 4001,
    qtyUMegapascal = 4002,
    qtyUBar = 4003,
    qtyUMillibar = 4004,
    qtyUHectopascal = 4005,
    qtyUPoundPerSquareInch = 4006,
    qtyUAtmosphere = 4007,
    qtyUDecibar = 4008,

    // force
    qtyUNewton = 4100,
    qtyUKilonewton = 4101,
    qtyUPoundForce = 4102,

    // energy
    qtyUJoule = 4300,
    qtyUKilojoule = 4301,
    qtyUMegajoule = 4302,
    qtyUWattHour = 4303,
    qtyUKilowattHour = 4304,

    // energy per area (the same dimension as force per width)
    qtyUJoulePerSquareMetre = 4400,
    qtyUKilojoulePerSquareMetre = 4401,

    // power
    qtyUWatt = 4500,
    qtyUKilowatt = 4501,
    qtyUMegawatt = 4502,

    // power per width (wave energy flux)
    qtyUWattPerMetre = 4600,
    qtyUKilowattPerMetre = 4601,

    // power per area (heat flux, radiation)
    qtyUWattPerSquareMetre = 4700,

    // temperature
    qtyUKelvin = 5000,
    qtyUDegreeCelsius = 5001,
    qtyUDegreeFahrenheit = 5002,

    // dimensionless
    qtyUDimensionless = 6000,
    qtyUPercent = 6001,
    qtyUPerMille = 6002,
    qtyUPSU = 6003, // practical salinity, a dimensionless 1e-3
    qtyUPartsPerMillion = 6004,

    // angle and direction; UDUNITS counts angles as dimensionless, so these
    // are equivalent to the dimensionless family
    qtyURadian = 6100,
    qtyUDegree = 6101,
};

enum QtyItemTypeCode : int {
    qtyIUndefined = 100000,
    qtyINotSet = 999,

    // levels, depths and other lengths
    qtyIWaterLevel = 100100,
    qtyIWaterDepth = 100101,
    qtyILayerThickness = 100102,
    qtyISignificantWaveHeight = 100103,
    qtyIMaximumWaveHeight = 100104,
    qtyIWaveLength = 100105,
    qtyIBedLevelChange = 100106,
    qtyIBathymetry = 100187,
    qtyIItemGeometry3D = 100188, // z coordinate of a layered mesh

    // times
    qtyIPeakWavePeriod = 100200,
    qtyIMeanWavePeriod = 100201,
    qtyIDuration = 100202,

    // speeds and velocity components
    qtyICurrentSpeed = 100300,
    qtyIUVelocity = 100301,
    qtyIVVelocity = 100302,
    qtyIWVelocity = 100303,
    qtyIWindSpeed = 100304,
    qtyIWindUVelocity = 100305,
    qtyIWindVVelocity = 100306,
    qtyIPrecipitationRate = 100307,
    qtyIEvaporationRate = 100308,

    // directions
    qtyICurrentDirection = 100400,
    qtyIWaveDirection = 100401,
    qtyIWindDirection = 100402,

    // discharges and fluxes
    qtyIDischarge = 100500,
    qtyIFlowPerWidth = 100501,
    qtyIEddyViscosity = 100502,
    qtyIDiffusionCoefficient = 100503,
    qtyISedimentTransportPerWidth = 100504,

    // water properties
    qtyITemperature = 100600,
    qtyIAirTemperature = 100601,
    qtyISalinity = 100602,
    qtyIConcentration = 100603,
    qtyIDensity = 100604,
    qtyISuspendedSedimentConcentration = 100605,

    // pressures and stresses
    qtyIPressure = 100700,
    qtyIAtmosphericPressure = 100701,
    qtyIBedShearStress = 100702,

    // energy
    qtyIWaveEnergy = 100800,
    qtyIWaveEnergyFlux = 100801,
    qtyIHeatFlux = 100802,
    qtyITurbulentKineticEnergy = 100803,
    qtyIDissipationRate = 100804,

    // other quantities
    qtyIArea = 100900,
    qtyIVolume = 100901,
    qtyIMass = 100902,
    qtyIFraction = 100903,
    qtyIIceCover = 100904,
    qtyIFrequency = 100905,
    qtyIDragCoefficient = 100906,
};
