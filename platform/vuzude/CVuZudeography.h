// CVuZudeography: a map projection, made from a projection text and three
// numbers (for grids: origin x, origin y and orientation; zeros for meshes).
//
// The projection text may be WKT, an authority code ("EPSG:32632"), a PROJ
// string ("+proj=utm +zone=32 +datum=WGS84"), the exact name of a CRS in PROJ's
// database, or one of the short names (any case) "NON-UTM" (local coordinates,
// never converted), "LONG/LAT" (WGS 84 geographic), "UTM-<zone>" (WGS 84 / UTM
// north, EPSG:326<zone>; "UTM-<zone>N" too) and "UTM-<zone>S" (south,
// EPSG:327<zone>). A text that PROJ does not know still makes a projection; it
// keeps the text as its name and cannot be converted to or from another
// projection.
//
// Coordinates are x = easting or longitude, y = northing or latitude (degrees),
// whatever axis order the CRS itself declares (EPSG:4326 included).
//
// PROJ objects are costly to make, so CRSs and transformations are made once per
// text and pair of texts and kept in one cache for the process, freed at exit.
// A mutex guards the cache and every use of its PROJ objects, so projections
// may be used from several threads.
#pragma once

#include "runtime/CString.h"
#include "tidewell_export.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class TIDEWELL_EXPORT CVuZudeography {
public:
    CVuZudeography(const char* projection, double originX, double originY, double orientation);
    virtual ~CVuZudeography();
    CVuZudeography(const CVuZudeography&) = delete;
    CVuZudeography& operator=(const CVuZudeography&) = delete;

    // The projection's name: the text it was made from.
    const char* GetProjectionName() const;
    // True when PROJ knows the projection (or it is "NON-UTM").
    bool IsKnown() const;

    // The three numbers given at construction, kept for the caller; they do not
    // take part in ConvertFrom.
    double OriginX() const;
    double OriginY() const;
    double Orientation() const;

    // Converts x, y given in `from`'s projection into this projection, in
    // place. Equal projection names convert nothing. Throws a CString with a
    // message naming both projections when the conversion is impossible (an
    // unknown projection, or PROJ fails); x and y are then unchanged.
    void ConvertFrom(const CVuZudeography& from, double& x, double& y) const;

    // What a CF-1.8 grid mapping says of the CRS, as PROJ describes it.
    struct CfDescription {
        bool geographic = false;     // x and y are longitude and latitude in degrees
        double metresPerUnit = 1.0;  // of a projected CRS's coordinates
        std::string wkt;             // OGC WKT (WKT1 as GDAL writes it where it can express the CRS)
        std::string epsg;            // "EPSG:<code>" when PROJ identifies one, else empty
        std::string gridMappingName; // CF name (latitude_longitude, transverse_mercator); empty for others
        std::vector<std::pair<std::string, double>> parameters; // CF attributes of the mapping
    };
    // False, leaving `out` alone, for "NON-UTM" and projections PROJ does not know.
    bool DescribeForCf(CfDescription& out) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
