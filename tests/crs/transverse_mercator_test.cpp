/*
 * Tests the transverse Mercator in five ways: choosing a signed UTM zone from a position, what
 * SetUtmZone sets and when, exact values on the central meridian and the equator, sameness of the
 * Gauss-Kruger subclass, and round trips across a zone. Each object gets its datum before
 * SetUtmZone is called. A fresh object projects with no scale factor until a zone is set.
 */
#include "crs/transverse_mercator.h"

#include <gtest/gtest.h>

#include <cmath>

#include "reference_table.h"

using namespace crs_test;

namespace {

TEST(TransverseMercator, UtmZoneFromLongitude) {
    struct Row {
        double lon, lat;
        int zone;
    };
    // Negative zones are southern, and latitudes 0 and -0.0 count as northern. Longitudes wrap by
    // 360, so 180, -180 and 540 all fall in zone 1. The rows on zone edges fix which side each
    // edge belongs to.
    const Row rows[] = {
        {6.0, 1, 32},     {0.0, 1, 30},   {-6.0, 1, 29},  {179.9, 1, 60},
        {-0.5, -10, -30}, {0.5, 10, 31},  {0.0, 0, 30},   {9, -0.0, 32},
        {180.0, 5, 1},    {-180.0, 5, 1}, {-180, -5, -1}, {-179.99, 5, 1},
        {3.0, 84, 31},    {-174, 1, 1},   {-173.9, 1, 2}, {540, 5, 1},  // the same meridian as 180
    };
    for (const auto& r : rows)
        EXPECT_EQ(UtmZoneFromLongitude(r.lon, r.lat), r.zone) << r.lon << " " << r.lat;
    // A NaN longitude yields zone 0, a value outside the zone range.
    EXPECT_EQ(UtmZoneFromLongitude(NAN, 0), 0);
}

TEST(TransverseMercator, SetUtmZoneSetsTheZoneParametersOnlyWhenTheZoneChanges) {
    CTransverseMercator tm;
    tm.SetDatum(Wgs84Datum());
    // Zone -33 is southern zone 33: its central meridian is 6 × 33 − 183 = 15, and its false
    // northing is 10,000,000 m.
    tm.SetUtmZone(-33);
    EXPECT_EQ(tm.GetParameters().centralMeridian, 15.0);
    EXPECT_EQ(tm.GetParameters().scaleFactor, 0.9996);
    EXPECT_EQ(tm.GetParameters().falseEasting, 500000.0);
    EXPECT_EQ(tm.GetParameters().falseNorthing, 10000000.0);
    // Edited parameters survive a repeated call for the same zone. Any other zone, here the
    // northern 33, rewrites the false easting and northing.
    EditParameters(tm, [&](ProjectionParameters& p) { p.falseEasting = 0; });
    tm.SetUtmZone(-33);  // same zone: the caller's false easting stays
    EXPECT_EQ(tm.GetParameters().falseEasting, 0.0);
    tm.SetUtmZone(33);
    EXPECT_EQ(tm.GetParameters().falseEasting, 500000.0);
    EXPECT_EQ(tm.GetParameters().falseNorthing, 0.0);
}

// On the central meridian the easting is the false easting exactly and the
// northing k0 times the meridian arc (GeodSolve: 5318427.5955 m to 48 N).
TEST(TransverseMercator, CentralMeridianAndFreshObject) {
    CTransverseMercator tm;
    tm.SetDatum(Wgs84Datum());
    double x, y;
    tm.GeographicToProjected(9, 48, &x, &y);  // no scale factor yet
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    // Zone 32 has central meridian 6 × 32 − 183 = 9, so longitude 9 projects to the false easting
    // exactly.
    tm.SetUtmZone(32);
    tm.GeographicToProjected(9, 48, &x, &y);
    EXPECT_EQ(x, 500000.0);
    EXPECT_NEAR(y, 0.9996 * 5318427.5955, 0.001);
    // On the equator at the central meridian, the northing is exactly the false northing, which is
    // 0 for a northern zone.
    tm.GeographicToProjected(9, 0, &x, &y);
    EXPECT_EQ(x, 500000.0);
    EXPECT_EQ(y, 0.0);
}

TEST(TransverseMercator, GaussKrugerIsTheSameProjection) {
    CTransverseMercator tm;
    CGaussKruger gk;
    EXPECT_EQ(gk.GetProjectionCode(), 43005);
    // Both objects are set up through the same base-class pointer, so any difference comes from
    // the projection itself. EXPECT_EQ then demands identical bits.
    for (CTransverseMercator* s : {&tm, static_cast<CTransverseMercator*>(&gk)}) {
        s->SetDatum(Wgs84Datum());
        s->SetUtmZone(32);
    }
    double x1, y1, x2, y2;
    tm.GeographicToProjected(10.5, 50, &x1, &y1);
    gk.GeographicToProjected(10.5, 50, &x2, &y2);
    EXPECT_EQ(x1, x2);
    EXPECT_EQ(y1, y2);
}

// Round trip across a UTM zone, to latitude 84.
TEST(TransverseMercator, RoundTripInsideAZone) {
    CTransverseMercator tm;
    tm.SetDatum(Wgs84Datum());
    // Zone -20 has central meridian -63. The loop reaches half a degree beyond the zone's 3-degree
    // half width on each side.
    tm.SetUtmZone(-20);
    double worst = 0;
    for (double lat = -84; lat <= 84; lat += 3.5)
        for (double dl = -3.5; dl <= 3.5; dl += 0.5) {
            double x, y, lon, la;
            tm.GeographicToProjected(-63 + dl, lat, &x, &y);
            tm.ProjectedToGeographic(x, y, &lon, &la);
            worst = std::max({worst, std::fabs(lon - (-63 + dl)), std::fabs(la - lat)});
        }
    // 3e-8 degrees is about 3 mm of latitude on the ground.
    EXPECT_LE(worst, 3e-8);
}

}  // namespace
