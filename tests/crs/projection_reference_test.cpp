// Every projection, forward and inverse, against the reference tables made by
// cs2cs and GeoConvert. The tolerance of each table is the accuracy its class
// states; the largest error met is printed, so a drift shows before it fails.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

#include "crs/albers.h"
#include "crs/code_tables.h"
#include "crs/cylindrical_equal_area.h"
#include "crs/lambert_conformal_conic.h"
#include "crs/nz_map_grid.h"
#include "crs/stereographic.h"
#include "crs/transverse_mercator.h"
#include "reference_table.h"

using namespace crs_test;

namespace {

// Error limits for one point: forward bounds the straight-line distance between computed and
// reference x, y; inverse bounds the larger of the latitude error and the cos(lat)-scaled
// longitude error.
struct Tolerance {
    double forward;  // projection units
    double inverse;  // degrees (longitude error scaled by cos(lat))
};

// One parameter instance: the reference table's name, a factory that builds a fresh, fully set-up
// system for each run, and a function giving the limits at each row's longitude and latitude.
struct Case {
    const char* table;
    std::function<std::unique_ptr<CCoordSys>()> make;
    std::function<Tolerance(double lon, double lat)> tolerance;
};

// Builds a T, lets set fill in its projection parameters or unit, and only then applies the datum,
// so the setup that SetDatum runs sees the finished parameters; the caller owns the returned
// system.
template <class T>
std::unique_ptr<CCoordSys> Make(const DatumTransformation& spheroid,
                                const std::function<void(T&)>& set) {
    auto s = std::make_unique<T>();
    set(*s);
    s->SetDatum(spheroid);  // copies a and f and runs Setup
    return s;
}

// WGS 84 Transverse Mercator in a UTM zone, with the datum set before the zone; the tmerc_utm33s
// table is run with the negative zone -33.
std::unique_ptr<CCoordSys> Utm(int zone) {
    auto s = std::make_unique<CTransverseMercator>();
    s->SetDatum(Wgs84());
    s->SetUtmZone(zone);
    return s;
}

// Ignores the point: every row of the table gets the same forward and inverse limits.
std::function<Tolerance(double, double)> Fixed(double forward, double inverse) {
    return [=](double, double) { return Tolerance{forward, inverse}; };
}

// Kruger's series hold a millimetre and 1e-9 degrees well beyond a zone
// (New Zealand's grid reaches 10.5 degrees out to the Chatham Islands).
std::function<Tolerance(double, double)> TmBands(double, double unitsPerMetre = 1.0) {
    // Every point gets the same limits: 1 mm scaled into projection units by unitsPerMetre, and
    // 1e-9 degrees; with unitsPerMetre = 1 / kUsFoot the forward limit is about 0.00328 US feet.
    return [=](double, double) { return Tolerance{0.001 * unitsPerMetre, 1e-9}; };
}

// The US survey foot in metres, 1200/3937; dividing a metre value by it gives US feet, so 213360 m
// becomes 699 998.6 ft.
const double kUsFoot = 0.30480060960121924;

// Each entry pairs a table with how its system is built and the limits it is checked against;
// entries are evaluated lazily, since make and tolerance run only inside the test.
const Case kCases[] = {
    {"tmerc_utm32n", [] { return Utm(32); }, TmBands(9)},
    {"tmerc_utm33s", [] { return Utm(-33); }, TmBands(15)},
    {"tmerc_gk3_bessel",
     [] {
         // Central meridian 9, scale 1 and a false easting of 3 500 000 on Bessel; latitude of
         // origin and false northing are not touched.
         return Make<CGaussKruger>(Bessel(), [](CGaussKruger& s) {
             EditParameters(s, [&](ProjectionParameters& p) {
                 p.centralMeridian = 9;
                 p.scaleFactor = 1;
                 p.falseEasting = 3500000;
             });
         });
     },
     TmBands(9)},
    {"tmerc_us_feet",
     [] {
         return Make<CTransverseMercator>(Grs80(), [](CTransverseMercator& s) {
             EditParameters(s, [&](ProjectionParameters& p) {
                 p.latitudeOfOrigin = 31;
                 p.centralMeridian = -111.9166666666667;
                 p.scaleFactor = 0.9999;
             });
             // The unit is switched to code 9003 between the two edits, and the false easting
             // written after it is in that unit, the metre value divided by kUsFoot; EXPECT_TRUE
             // records a refused code but the build goes on.
             EXPECT_TRUE(s.SetProjectionUnit(9003));
             EditParameters(s, [&](ProjectionParameters& p) { p.falseEasting = 213360 / kUsFoot; });
         });
     },
     TmBands(-111.9166666666667, 1 / kUsFoot)},
    {"tmerc_nztm",
     [] {
         return Make<CTransverseMercator>(Grs80(), [](CTransverseMercator& s) {
             EditParameters(s, [&](ProjectionParameters& p) {
                 p.centralMeridian = 173;
                 p.scaleFactor = 0.9996;
                 p.falseEasting = 1600000;
                 p.falseNorthing = 10000000;
             });
         });
     },
     TmBands(173)},
    {"stere_ups_north",
     [] {
         return Make<CStereographic>(Wgs84(), [](CStereographic& s) {
             EditParameters(s, [&](ProjectionParameters& p) {
                 p.latitudeOfOrigin = 90;
                 p.scaleFactor = 0.994;
                 // The chained assignment gives false easting and false northing the same 2 000
                 // 000.
                 p.falseEasting = p.falseNorthing = 2000000;
             });
         });
     },
     Fixed(0.001, 1e-10)},
    {"stere_ups_south",
     [] {
         return Make<CStereographic>(Wgs84(), [](CStereographic& s) {
             EditParameters(s, [&](ProjectionParameters& p) {
                 p.latitudeOfOrigin = -90;
                 p.scaleFactor = 0.994;
                 p.falseEasting = p.falseNorthing = 2000000;
             });
         });
     },
     Fixed(0.001, 1e-10)},
    {"stere_south_cm10",
     [] {
         // Unlike the two UPS cases, the false origin is left unset and the central meridian is
         // moved to 10.
         return Make<CStereographic>(Wgs84(), [](CStereographic& s) {
             EditParameters(s, [&](ProjectionParameters& p) {
                 p.latitudeOfOrigin = -90;
                 p.centralMeridian = 10;
                 p.scaleFactor = 0.994;
             });
         });
     },
     Fixed(0.001, 1e-10)},
    {"stere_oblique70",
     [] {
         return Make<CStereographic>(Wgs84(), [](CStereographic& s) {
             EditParameters(s, [&](ProjectionParameters& p) {
                 p.latitudeOfOrigin = 70;
                 p.scaleFactor = 1;
             });
         });
     },
     Fixed(0.001, 1e-10)},
    {"stere_equatorial",
     [] {
         // Only the central meridian and scale are set; the latitude of origin is left as
         // constructed.
         return Make<CStereographic>(Wgs84(), [](CStereographic& s) {
             EditParameters(s, [&](ProjectionParameters& p) {
                 p.centralMeridian = 30;
                 p.scaleFactor = 1;
             });
         });
     },
     Fixed(0.001, 1e-10)},
    {"sterea_rd",
     [] {
         return Make<CDoubleStereographic>(Bessel(), [](CDoubleStereographic& s) {
             EditParameters(s, [&](ProjectionParameters& p) {
                 p.latitudeOfOrigin = 52.15616055555555;
                 p.centralMeridian = 5.38763888888889;
                 p.scaleFactor = 0.9999079;
                 p.falseEasting = 155000;
                 p.falseNorthing = 463000;
             });
         });
     },
     Fixed(0.001, 1e-12)},
    {"sterea_south",
     [] {
         return Make<CDoubleStereographic>(Grs80(), [](CDoubleStereographic& s) {
             EditParameters(s, [&](ProjectionParameters& p) {
                 p.latitudeOfOrigin = -46.5;
                 p.centralMeridian = -66.5;
                 p.scaleFactor = 0.999912;
                 p.falseEasting = 2500000;
                 p.falseNorthing = 7500000;
             });
         });
     },
     Fixed(0.001, 1e-12)},
    {"cea_ts0", [] { return Make<CCylindricalEqArea>(Wgs84(), [](CCylindricalEqArea&) {}); },
     Fixed(0.001, 1e-10)},
    {"cea_ts30",
     [] {
         // Only the standard parallel and central meridian change here; cea_ts0 passes an empty
         // set function, so its system runs on the constructor's parameters.
         return Make<CCylindricalEqArea>(Wgs84(), [](CCylindricalEqArea& s) {
             EditParameters(s, [&](ProjectionParameters& p) {
                 p.standardParallel1 = 30;
                 p.centralMeridian = -75;
             });
         });
     },
     Fixed(0.001, 1e-10)},
    {"nzmg", [] { return Make<CNewZealandMapGrid>(International(), [](CNewZealandMapGrid&) {}); },
     Fixed(0.001, 1e-9)},
    {"lcc_snyder",
     [] {
         return Make<CLambertConformalConic>(Clarke1866(), [](CLambertConformalConic& s) {
             EditParameters(s, [&](ProjectionParameters& p) {
                 p.standardParallel1 = 33;
                 p.standardParallel2 = 45;
                 p.latitudeOfOrigin = 23;
                 p.centralMeridian = -96;
             });
         });
     },
     Fixed(0.001, 1e-9)},
    {"lcc_wgs84",
     [] {
         // The same parameters as lcc_snyder on WGS 84 instead of Clarke 1866, so only the
         // ellipsoid differs between the two tables.
         return Make<CLambertConformalConic>(Wgs84(), [](CLambertConformalConic& s) {
             EditParameters(s, [&](ProjectionParameters& p) {
                 p.standardParallel1 = 33;
                 p.standardParallel2 = 45;
                 p.latitudeOfOrigin = 23;
                 p.centralMeridian = -96;
             });
         });
     },
     Fixed(0.001, 1e-9)},
    {"lcc_south",
     [] {
         return Make<CLambertConformalConic>(Grs80(), [](CLambertConformalConic& s) {
             EditParameters(s, [&](ProjectionParameters& p) {
                 // Two southern parallels, -18 listed before -36; the latitude of origin is left
                 // unset.
                 p.standardParallel1 = -18;
                 p.standardParallel2 = -36;
                 p.centralMeridian = 134;
             });
         });
     },
     Fixed(0.001, 1e-9)},
    {"lcc_us_feet",
     [] {
         return Make<CLambertConformalConic>(Grs80(), [](CLambertConformalConic& s) {
             EditParameters(s, [&](ProjectionParameters& p) {
                 // The first standard parallel is the northern one, the reverse of lcc_snyder's
                 // order.
                 p.standardParallel1 = 31.88333333333333;
                 p.standardParallel2 = 30.11666666666667;
                 p.latitudeOfOrigin = 29.66666666666667;
                 p.centralMeridian = -100.3333333333333;
             });
             // As in tmerc_us_feet, the unit is set before the false origin, which is then given
             // in US feet: 700 000 m and 3 000 000 m divided by kUsFoot.
             EXPECT_TRUE(s.SetProjectionUnit(9003));
             EditParameters(s, [&](ProjectionParameters& p) {
                 p.falseEasting = 700000 / kUsFoot;
                 p.falseNorthing = 3000000 / kUsFoot;
             });
         });
     },
     Fixed(0.001 / kUsFoot, 1e-9)},
    {"aea_snyder",
     [] {
         return Make<CAlbers>(Clarke1866(), [](CAlbers& s) {
             EditParameters(s, [&](ProjectionParameters& p) {
                 p.standardParallel1 = 29.5;
                 p.standardParallel2 = 45.5;
                 p.latitudeOfOrigin = 23;
                 p.centralMeridian = -96;
             });
         });
     },
     Fixed(0.001, 1e-12)},
    {"aea_alaska",
     [] {
         return Make<CAlbers>(Grs80(), [](CAlbers& s) {
             EditParameters(s, [&](ProjectionParameters& p) {
                 p.standardParallel1 = 55;
                 p.standardParallel2 = 65;
                 p.latitudeOfOrigin = 50;
                 p.centralMeridian = -154;
             });
         });
     },
     Fixed(0.001, 1e-12)},
    {"aea_alaska_antimeridian",
     [] {
         // The same system as aea_alaska; only the reference table differs.
         return Make<CAlbers>(Grs80(), [](CAlbers& s) {
             EditParameters(s, [&](ProjectionParameters& p) {
                 p.standardParallel1 = 55;
                 p.standardParallel2 = 65;
                 p.latitudeOfOrigin = 50;
                 p.centralMeridian = -154;
             });
         });
     },
     Fixed(0.001, 1e-12)},
    // Tangent cones and spheres: the plain two-parallel and ellipsoidal
    // formulas give NaN there.
    {"lcc_tangent40",
     [] {
         return Make<CLambertConformalConic>(Wgs84(), [](CLambertConformalConic& s) {
             EditParameters(s, [&](ProjectionParameters& p) {
                 // All three latitudes are chained to 40, so both standard parallels coincide.
                 p.standardParallel1 = p.standardParallel2 = p.latitudeOfOrigin = 40;
                 p.centralMeridian = -96;
             });
         });
     },
     Fixed(0.001, 1e-9)},
    {"aea_tangent40",
     [] {
         return Make<CAlbers>(Wgs84(), [](CAlbers& s) {
             EditParameters(s, [&](ProjectionParameters& p) {
                 p.standardParallel1 = p.standardParallel2 = p.latitudeOfOrigin = 40;
                 p.centralMeridian = -96;
             });
         });
     },
     Fixed(0.001, 1e-12)},
    {"aea_sphere",
     [] {
         // aea_snyder's parameters on Sphere() instead of Clarke 1866.
         return Make<CAlbers>(Sphere(), [](CAlbers& s) {
             EditParameters(s, [&](ProjectionParameters& p) {
                 p.standardParallel1 = 29.5;
                 p.standardParallel2 = 45.5;
                 p.latitudeOfOrigin = 23;
                 p.centralMeridian = -96;
             });
         });
     },
     Fixed(0.001, 1e-12)},
    {"cea_sphere", [] { return Make<CCylindricalEqArea>(Sphere(), [](CCylindricalEqArea&) {}); },
     Fixed(0.001, 1e-10)},
    {"stere_sphere_south_cm10",
     [] {
         return Make<CStereographic>(Sphere(), [](CStereographic& s) {
             EditParameters(s, [&](ProjectionParameters& p) {
                 p.latitudeOfOrigin = -90;
                 p.centralMeridian = 10;
                 p.scaleFactor = 0.994;
             });
         });
     },
     Fixed(0.001, 1e-12)},
    {"stere_sphere_oblique70",
     [] {
         return Make<CStereographic>(Sphere(), [](CStereographic& s) {
             EditParameters(s, [&](ProjectionParameters& p) {
                 p.latitudeOfOrigin = 70;
                 p.scaleFactor = 1;
             });
         });
     },
     Fixed(0.001, 1e-12)},
};

// The parameterised suite; each instance reads its Case through GetParam.
class ProjectionReference : public ::testing::TestWithParam<Case> {};

TEST_P(ProjectionReference, ForwardAndInverseMatchTheReference) {
    const Case& c = GetParam();
    const ReferenceTable t = ReadReferenceTable(c.table);
    // A table with fewer than four rows stops the test, so a short or empty table cannot pass with
    // nothing checked.
    ASSERT_GE(t.rows.size(), 4u);
    auto sys = c.make();
    // Columns are found by header name, so a table's column order does not matter.
    const size_t ilon = t.Column("lon"), ilat = t.Column("lat"), ix = t.Column("x"),
                 iy = t.Column("y");
    double worstForward = 0, worstInverse = 0;
    for (const auto& r : t.rows) {
        // X and Y are the reference projected coordinates for this longitude and latitude.
        const double lon = r[ilon], lat = r[ilat], X = r[ix], Y = r[iy];
        const Tolerance tol = c.tolerance(lon, lat);

        double x, y;
        sys->GeographicToProjected(lon, lat, &x, &y);
        // Errors of 0.0006 in x and 0.0008 in y give 0.001, exactly at a 1 mm limit.
        const double df = std::hypot(x - X, y - Y);
        worstForward = std::max(worstForward, df);
        EXPECT_LE(df, tol.forward) << c.table << " forward at " << lon << ", " << lat << ": got "
                                   << x << ", " << y << " want " << X << ", " << Y;

        double glon, glat;
        // The inverse starts from the reference X, Y rather than the computed x, y, so a forward
        // error does not carry into the inverse check.
        sys->ProjectedToGeographic(X, Y, &glon, &glat);
        // At a pole every longitude is the same point.
        const double dlon =
            std::fabs(std::remainder(glon - lon, 360.0)) * std::cos(lat * 0.017453292519943295);
        // The longitude term is dropped only where the reference latitude is exactly plus or minus
        // 90.
        const double di = std::max(std::fabs(glat - lat), std::fabs(lat) == 90 ? 0.0 : dlon);
        worstInverse = std::max(worstInverse, di);
        EXPECT_LE(di, tol.inverse) << c.table << " inverse at " << X << ", " << Y << ": got "
                                   << glon << ", " << glat << " want " << lon << ", " << lat;
    }
    // The worst errors are printed on every run, passing or not.
    std::printf("[ measured ] %-24s %3zu points: forward %.3g units, inverse %.3g deg\n", c.table,
                t.rows.size(), worstForward, worstInverse);
}

// The name generator names each instance after its table, so table names in kCases must be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Tables, ProjectionReference, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.table); });

// GeographicLib's exact Transverse Mercator, zone by zone as the read-outs
// re-zone: UtmZoneFromLongitude, SetUtmZone, convert.
TEST(UtmReference, MatchesGeoConvertAfterRezoning) {
    // Each row carries its own zone beside the point and the expected x, y.
    const ReferenceTable t = ReadReferenceTable("tmerc_utm_geoconvert");
    // One system serves every row; the zone is reset before each conversion, so each point is
    // projected in the zone its row gives.
    CTransverseMercator tm;
    tm.SetDatum(Wgs84());
    const size_t iz = t.Column("zone"), ilon = t.Column("lon"), ilat = t.Column("lat"),
                 ix = t.Column("x"), iy = t.Column("y");
    double worst = 0;
    for (const auto& r : t.rows) {
        const int zone = static_cast<int>(r[iz]);
        tm.SetUtmZone(zone);
        double x, y;
        tm.GeographicToProjected(r[ilon], r[ilat], &x, &y);
        const double d = std::hypot(x - r[ix], y - r[iy]);
        worst = std::max(worst, d);
        // The limit here is 2 mm, twice the 1 mm of the parameterised UTM cases.
        EXPECT_LE(d, 0.002) << "zone " << zone << " at " << r[ilon] << ", " << r[ilat];
    }
    std::printf("[ measured ] UTM vs GeoConvert: forward %.3g m\n", worst);
}

// PROJ's exact Transverse Mercator on a grid 0 to 6 degrees either side of
// the central meridian, latitudes 0 to 84 both ways, on WGS 84 (UTM's scale)
// and on Airy 1830 as British National Grid, with that grid's western edge:
// forward within 1 mm, inverse within 1e-9 degrees.
TEST(TransverseMercatorReference, GridToTheZoneEdge) {
    const ReferenceTable t = ReadReferenceTable("tmerc_grid");
    // UTM's scale and false easting on central meridian 0, built without SetUtmZone.
    auto wgs84 = Make<CTransverseMercator>(Wgs84(), [](CTransverseMercator& s) {
        EditParameters(s, [&](ProjectionParameters& p) {
            p.centralMeridian = 0;
            p.scaleFactor = 0.9996;
            p.falseEasting = 500000;
        });
    });
    // A copy of the WGS 84 transformation with only a and f replaced; every other field stays as
    // WGS 84's.
    DatumTransformation airy = Wgs84();
    airy.a = 6377563.396;
    airy.f = 1 / 299.3249646;
    auto bng = Make<CTransverseMercator>(airy, [](CTransverseMercator& s) {
        EditParameters(s, [&](ProjectionParameters& p) {
            p.latitudeOfOrigin = 49;
            p.centralMeridian = -2;
            p.scaleFactor = 0.9996012717;
            p.falseEasting = 400000;
            p.falseNorthing = -100000;
        });
    });
    const size_t ia = t.Column("airy"), ilon = t.Column("lon"), ilat = t.Column("lat"),
                 ix = t.Column("x"), iy = t.Column("y"), iilon = t.Column("ilon"),
                 iilat = t.Column("ilat");
    // Index 0 holds the WGS 84 system's worst errors, index 1 the Airy grid's.
    double worstForward[2] = {}, worstInverse[2] = {};
    for (const auto& r : t.rows) {
        // A nonzero airy column selects the British grid system; k then indexes the worst-error
        // pairs.
        const int k = r[ia] != 0 ? 1 : 0;
        CCoordSys& sys = k ? *bng : *wgs84;
        double x, y;
        sys.GeographicToProjected(r[ilon], r[ilat], &x, &y);
        const double df = std::hypot(x - r[ix], y - r[iy]);
        worstForward[k] = std::max(worstForward[k], df);
        EXPECT_LE(df, 0.001) << "forward at " << r[ilon] << ", " << r[ilat];
        double lon, lat;
        // The inverse input is the reference x, y, and its answer is checked against the table's
        // own ilon and ilat columns, not against the forward input.
        sys.ProjectedToGeographic(r[ix], r[iy], &lon, &lat);
        // Unlike the parameterised test, the longitude error here is neither wrapped across 180
        // nor scaled by cos(lat).
        const double di = std::max(std::fabs(lon - r[iilon]), std::fabs(lat - r[iilat]));
        worstInverse[k] = std::max(worstInverse[k], di);
        EXPECT_LE(di, 1e-9) << "inverse at " << r[ix] << ", " << r[iy];
    }
    std::printf("[ measured ] tmerc grid WGS 84: forward %.3g m, inverse %.3g deg\n",
                worstForward[0], worstInverse[0]);
    std::printf("[ measured ] tmerc grid Airy/BNG: forward %.3g m, inverse %.3g deg\n",
                worstForward[1], worstInverse[1]);
    // The far side of the globe has no image.
    double x, y;
    // Longitudes 91 and -135 lie more than 90 degrees from central meridian 0; both must come back
    // with NaN x and y.
    wgs84->GeographicToProjected(91, 10, &x, &y);
    EXPECT_TRUE(std::isnan(x) && std::isnan(y));
    wgs84->GeographicToProjected(-135, -40, &x, &y);
    EXPECT_TRUE(std::isnan(x) && std::isnan(y));
}

}  // namespace
