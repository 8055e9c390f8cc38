// Well-known text of coordinate systems: the dialect of .prj files.
//
//   GEOGCS[name,DATUM[name,SPHEROID[name,a,rf]],PRIMEM[name,lon],UNIT[name,factor]]
//   PROJCS[name,GEOGCS[...],PROJECTION[name],PARAMETER[name,value]*,UNIT[name,factor]]
//
// Read permissively: [ ] or ( ), " or ' (a quoted text ends at the quote
// that opened it: "Clarke's foot"), keywords in any case, white space
// between tokens. The nodes real texts carry beside these (AUTHORITY, AXIS,
// TOWGS84, EXTENSION) are passed over, except that the DATUM's registry code
// finds a datum the table does not know by name; the registry's spellings of
// projection and unit names (Albers_Conic_Equal_Area, metre) are taken as
// ours. In a PROJCS, PROJECTION, PARAMETERs and UNIT may come in any order;
// whatever follows the UNIT that follows the PROJECTION is ignored (a UNIT
// before the PROJECTION ends nothing). Written with no blanks, double
// quotes, "%.15g" numbers and no line end. As desktop tools write it, the
// angular PARAMETERs of a PROJCS are in the GEOGCS's angular unit (grads for
// the Paris-based French grids) and PRIMEM is in degrees; the system holds
// degrees, and angles are written back in the text's unit.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "crs/coord_sys.h"
#include "platform/text/text.h"

// The text of a system when no other is known.
extern const WChar kDefaultCoordSysWkt[];

class CWktCoordSys {
public:
    CWktCoordSys();
    virtual ~CWktCoordSys();

    void Clear();
    // Clears, reads the file (each byte one character, as Latin-1) and parses;
    // false also when the file cannot be read, and, before anything is read,
    // when it holds more than kMaxPrjFileBytes (no real text comes near).
    static constexpr uint64_t kMaxPrjFileBytes = 1u << 20;
    bool ReadPrjFile(WStringView path);
    bool ParseWkt(WStringView text);
    // A new system of the class the text names; null when nothing was parsed.
    // Afterwards m_datumFound tells whether the table knew the datum name:
    // when not, the system has the WGS 1984 shift (none) under the text's
    // datum and spheroid names, and callers should say so.
    // *datumFound (when given) gets the same answer.
    std::unique_ptr<CCoordSys> CreateProjection(bool* datumFound = nullptr);
    // After CreateProjection: false when the text names a system this
    // program cannot compute (a "Polar_Stereographic" with a standard
    // parallel off the pole, an unknown name, angles in grads or in a unit
    // of no size). The system returned is then an unknown projection (code
    // 0), which every caller treats as unknown; it keeps the text for
    // writing back. Callers may say the system is not supported.
    bool m_projectionSupported = true;

    WChar m_openBracket = u'[';
    WChar m_closeBracket = u']';
    WChar m_quote = u'"';
    bool m_parsed = false;
    WString m_geogcsName;
    WString m_angularUnitName;
    double m_angularUnitFactor = 1.0;
    WString m_datumName;
    WString m_spheroidName;
    double m_semiMajorAxis = 0.0;
    double m_inverseFlattening = 0.0;
    WString m_primeMeridianName;
    double m_primeMeridianLongitude = 0.0;
    WString m_projcsName;
    WString m_projectionName;
    WString m_linearUnitName;
    double m_linearUnitFactor = 1.0;
    double m_falseEasting = 0.0;
    double m_falseNorthing = 0.0;
    double m_centralMeridian = 0.0;
    double m_scaleFactor = 0.0;
    double m_latitudeOfOrigin = 0.0;
    double m_standardParallel1 = 0.0;
    double m_standardParallel2 = 0.0;
    double m_azimuth = 0.0;
    // Every PARAMETER in text order, and which of the interpreted ones were there.
    struct Parameter {
        WString name;
        double value;
    };
    std::vector<Parameter> m_parameters;
    bool m_hasCentralMeridian = false;
    bool m_hasStandardParallel1 = false;
    bool m_hasStandardParallel2 = false;
    bool m_hasLongitudeOfOrigin = false;
    double m_longitudeOfOrigin = 0.0;
    bool m_hasLatitudeOfOrigin = false;
    // Longitude_Of_Center and Latitude_Of_Center: the origin of an Albers
    // text in the registry's spelling.
    bool m_hasLongitudeOfCenter = false;
    double m_longitudeOfCenter = 0.0;
    bool m_hasLatitudeOfCenter = false;
    double m_latitudeOfCenter = 0.0;
    bool m_datumFound = false;
    // The registry code of the DATUM (its AUTHORITY["EPSG",...]); 0 none.
    int32_t m_datumCode = 0;

private:
    bool IsPolarAtThePole(WStringView name);
};

// The text of a system. With escapeXml the names are escaped for an XML
// attribute (& < > " ').
WString FormatWkt(const CCoordSys& cs, bool escapeXml);
// Writes the text, one byte per character (its low byte), no line end; the
// file is replaced whole. False when it cannot be written.
[[nodiscard]] bool WritePrjFile(WStringView path, const CCoordSys& cs);
