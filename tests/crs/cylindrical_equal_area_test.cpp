#include "crs/cylindrical_equal_area.h"

#include <gtest/gtest.h>

#include <cmath>

#include "reference_table.h"

using namespace crs_test;

namespace {

TEST(CylindricalEqArea, StandardParallelZeroHasUnitScale) {
    CCylindricalEqArea s;
    s.SetDatum(Wgs84());
    EXPECT_EQ(s.m_k, 1.0);
    double x, y;
    s.GeographicToProjected(0, 35, &x, &y);
    EXPECT_EQ(x, 0.0);
    s.GeographicToProjected(45, 35, &x, &y);
    EXPECT_DOUBLE_EQ(x, 6378137.0 * M_PI / 4);
}

// Regression: ten fixed iterations left 0.0078 degrees (870 m) at 89.9 and
// 0.051 at 89.99. The inverse now runs to convergence. The round trip holds
// 1e-10 deg to 89.9 and 2e-10 at 89.99, where the forward's q is only good to
// a few units in the last place; at the pole the last bit of y is worth
// 2e-6 deg.
TEST(CylindricalEqArea, InverseConvergesNearThePoles) {
    for (double ts : {0.0, 45.0}) {
        CCylindricalEqArea s;
        EditParameters(s, [&](ProjectionParameters& p) { p.standardParallel1 = ts; });
        s.SetDatum(Wgs84());
        const double lats[] = {0, 1e-7, 30, -60, 89, 89.5, 89.9, -89.99, 89.99, 90, -90};
        for (double lat : lats) {
            const double tolerance = std::fabs(lat) < 89.95 ? 1e-10
                                     : std::fabs(lat) < 90  ? 2e-10
                                                            : 2e-6;
            double x, y, lon, la;
            s.GeographicToProjected(120, lat, &x, &y);
            s.ProjectedToGeographic(x, y, &lon, &la);
            EXPECT_NEAR(la, lat, tolerance) << ts << " " << lat;
            EXPECT_NEAR(lon, 120, 1e-12);
            EXPECT_LE(s.m_lastIterations, 60);
        }
    }
}

// A sphere gave NaN everywhere (q divided by e = 0).
TEST(CylindricalEqArea, SphereIsFinite) {
    CCylindricalEqArea s;
    s.SetDatum(Sphere());
    double x, y, lon, lat;
    s.GeographicToProjected(10, 30, &x, &y);
    EXPECT_NEAR(y, 6371000.0 * 0.5, 1e-6);  // R sin(phi)
    s.ProjectedToGeographic(x, y, &lon, &lat);
    EXPECT_NEAR(lon, 10, 1e-12);
    EXPECT_NEAR(lat, 30, 1e-12);
}

}  // namespace
