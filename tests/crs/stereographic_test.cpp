/*
 * Tests the double (oblique) stereographic and the plain stereographic in four ways. It checks a
 * published worked example, compares the two projections on a sphere, checks the aspect chosen
 * from the latitude of origin, and runs forward-then-inverse round trips. Each test sets the
 * projection parameters through EditParameters and only then calls SetDatum, so the datum step
 * sees the finished parameters.
 */
#include "crs/stereographic.h"

#include <gtest/gtest.h>

#include <cmath>

#include "reference_table.h"

using namespace crs_test;

namespace {

// Builds the RD New system of the worked example below. SetDatum comes last because EditParameters
// leaves the set-up to the caller.
void MakeRd(CDoubleStereographic& rd) {
    EditParameters(rd, [&](ProjectionParameters& p) {
        p.latitudeOfOrigin = 52.15616055555555;
        p.centralMeridian = 5.38763888888889;
        p.scaleFactor = 0.9999079;
        p.falseEasting = 155000;
        p.falseNorthing = 463000;
    });
    rd.SetDatum(Bessel());
}

// IOGP Guidance Note 7-2, Oblique Stereographic worked example (Amersfoort /
// RD New): 53 N 6 E -> E 196105.283 m, N 557057.739 m.
TEST(DoubleStereographic, ReproducesThePublishedWorkedExample) {
    CDoubleStereographic rd;
    MakeRd(rd);
    double x, y, lon, lat;
    rd.GeographicToProjected(6, 53, &x, &y);
    EXPECT_NEAR(x, 196105.283, 0.001);
    EXPECT_NEAR(y, 557057.739, 0.001);
    // The inverse of the forward result must come back within 1e-12 degrees, which is well under a
    // micrometre on the ground.
    rd.ProjectedToGeographic(x, y, &lon, &lat);
    EXPECT_NEAR(lon, 6, 1e-12);
    EXPECT_NEAR(lat, 53, 1e-12);
    rd.ProjectedToGeographic(155000, 463000, &lon, &lat);  // the origin
    EXPECT_NEAR(lon, 5.38763888888889, 1e-12);
    EXPECT_NEAR(lat, 52.15616055555555, 1e-12);
}

// With no flattening the double stereographic must reduce to the plain one. EXPECT_DOUBLE_EQ
// allows only a few units in the last place, so both must compute the same spherical formulas.
TEST(DoubleStereographic, SphereUsesTheSphericalProjectionDirectly) {
    CDoubleStereographic ds;
    EditParameters(ds, [&](ProjectionParameters& p) {
        p.latitudeOfOrigin = 52;
        p.centralMeridian = 5;
        p.scaleFactor = 1;
    });
    ds.SetDatum(Sphere());
    CStereographic st;
    EditParameters(st, [&](ProjectionParameters& p) {
        p.latitudeOfOrigin = 52;
        p.centralMeridian = 5;
        p.scaleFactor = 1;
    });
    st.SetDatum(Sphere());
    double x1, y1, x2, y2, lon, lat;
    ds.GeographicToProjected(7, 50, &x1, &y1);
    st.GeographicToProjected(7, 50, &x2, &y2);
    EXPECT_DOUBLE_EQ(x1, x2);
    EXPECT_DOUBLE_EQ(y1, y2);
    ds.ProjectedToGeographic(x1, y1, &lon, &lat);
    EXPECT_NEAR(lon, 7, 1e-12);
    EXPECT_NEAR(lat, 50, 1e-12);
}

// Only an exact 90 or -90 gives a polar aspect, and only an exact 0 gives the equatorial one. A
// latitude of origin a millionth of a degree off the pole stays oblique.
TEST(Stereographic, AspectComesFromTheExactLatitudeOfOrigin) {
    struct Row {
        double lat0;
        int aspect;
    };
    const Row rows[] = {{90, CStereographic::kNorthPolar},
                        {-90, CStereographic::kSouthPolar},
                        {0, CStereographic::kEquatorial},
                        {-89.999999, CStereographic::kOblique},
                        {70, CStereographic::kOblique}};
    for (const auto& r : rows) {
        CStereographic s;
        EditParameters(s, [&](ProjectionParameters& p) { p.latitudeOfOrigin = r.lat0; });
        s.SetDatum(Wgs84());
        EXPECT_EQ(s.m_aspect, r.aspect) << r.lat0;
    }
}

// South polar with central meridian 10: a point on the central meridian lies
// on the positive y axis, on the ellipsoid and on the sphere alike.
TEST(Stereographic, SouthPolarCentralMeridianPointsUp) {
    // Runs on an ellipsoid and on the sphere so both branches of the south polar case are checked.
    // A point 20 degrees from the pole lies more than 2000 km out, hence y > 2e6.
    for (const auto& spheroid : {Wgs84(), Sphere()}) {
        CStereographic s;
        EditParameters(s, [&](ProjectionParameters& p) {
            p.latitudeOfOrigin = -90;
            p.centralMeridian = 10;
            p.scaleFactor = 0.994;
        });
        s.SetDatum(spheroid);
        double x, y, lon, lat;
        s.GeographicToProjected(10, -70, &x, &y);
        EXPECT_NEAR(x, 0, 1e-9) << spheroid.a;
        EXPECT_GT(y, 2e6);
        s.ProjectedToGeographic(x, y, &lon, &lat);
        EXPECT_NEAR(lon, 10, 1e-12);
        EXPECT_NEAR(lat, -70, 1e-10);
    }
}

// Regression: the oblique inverse took the one-argument arctangent and put
// points more than 90 degrees from the central meridian 180 degrees off.
TEST(Stereographic, ObliqueInverseKeepsTheQuadrant) {
    // The central meridian stays 0, so 150, 180, -120 and -179.5 all lie more than 90 degrees from
    // it.
    CStereographic s;
    EditParameters(s, [&](ProjectionParameters& p) {
        p.latitudeOfOrigin = 70;
        p.scaleFactor = 1;
    });
    s.SetDatum(Wgs84());
    const double points[][2] = {{150, 80}, {180, 75}, {-120, 60}, {-179.5, 85}};
    for (const auto& p : points) {
        double x, y, lon, lat;
        s.GeographicToProjected(p[0], p[1], &x, &y);
        s.ProjectedToGeographic(x, y, &lon, &lat);
        // std::remainder compares longitudes modulo 360, so 180 coming back as -180 still passes.
        EXPECT_NEAR(std::remainder(lon - p[0], 360.0), 0, 1e-10) << p[0] << " " << p[1];
        EXPECT_NEAR(lat, p[1], 1e-10);
    }
    double lon, lat;
    // At the origin the inverse must return the latitude of origin and the central meridian
    // exactly, with no rounding from the general formulas.
    s.ProjectedToGeographic(0, 0, &lon, &lat);  // the origin, exactly
    EXPECT_EQ(lon, 0.0);
    EXPECT_EQ(lat, 70.0);
}

}  // namespace
