// Distance, length and area: planar cases, the ellipsoidal distance against
// GeodSolve and the geographic area against Planimeter
// (tools/measure_reference.sh).
#include "crs/measure.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "crs/geographic.h"
#include "crs/transverse_mercator.h"
#include "formats/shape/shape_record.h"
#include "reference_table.h"
#include "tests/support/run_command.h"

namespace {

// Planimeter's area of the cell lon0..lon1 x lat0..lat1 (m^2), from the table.
double PlanimeterArea(double lon0, double lat0, double lon1, double lat1) {
    for (const auto& r : crs_test::ReadReferenceTable("area_planimeter").rows)
        if (r[0] == lon0 && r[1] == lat0 && r[2] == lon1 && r[3] == lat1) return r[4];
    ADD_FAILURE() << "no reference cell " << lon0 << " " << lat0 << " " << lon1 << " " << lat1;
    return NAN;
}

// Difference of two azimuths in degrees, across 0/360.
double AzimuthDiff(double a, double b) {
    return std::fabs(std::remainder(a - b, 360.0));
}

// The azimuth accuracy crs/measure.h states (degrees, at both ends) for a
// line of s metres; none for lines longer than 18 000 km.
double StatedAzimuthAccuracy(double s) {
    if (s <= 7.0e6) return 2e-4;
    if (s <= 11.0e6) return 1e-3;
    if (s <= 13.0e6) return 2e-3;
    if (s <= 16.0e6) return 1e-2;
    if (s <= 18.0e6) return 0.1;
    return INFINITY;
}

TEST(Measure, PlanarDistanceAndAzimuths) {
    struct Case {
        double x2, y2, d, fwd, back;
    } cases[] = {
        {0, 10, 10, 360, 180},
        {10, 0, 10, 90, 270},
        {-10, 0, 10, 270, 90},
        {0, -10, 10, 180, 360},
        {0, 0, 0, 360, 180},  // coincident
        {3, 4, 5, 36.86989764584402, 216.86989764584402},
    };
    for (const auto& c : cases) {
        double fwd, back;
        EXPECT_DOUBLE_EQ(PlanarDistance(0, 0, c.x2, c.y2, &fwd, &back), c.d);
        EXPECT_DOUBLE_EQ(fwd, c.fwd) << c.x2 << " " << c.y2;
        EXPECT_DOUBLE_EQ(back, c.back) << c.x2 << " " << c.y2;
    }
    EXPECT_EQ(PlanarDistance(1, 1, 4, 5), 5.0);  // no azimuths asked
    const DoublePoint line[] = {{0, 0}, {3, 4}, {3, 10}};
    EXPECT_EQ(PolylineLength(3, line), 11.0);
    EXPECT_EQ(PolylineLength(1, line), 0.0);
}

TEST(Measure, RingAreaSignAndHoles) {
    const DoublePoint cw[] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const DoublePoint ccw[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    EXPECT_EQ(RingArea(4, cw), 1.0);
    EXPECT_EQ(RingArea(4, ccw), -1.0);
    EXPECT_EQ(RingArea(2, cw), 0.0);
    // A 10 x 10 square (clockwise, closed) with a 2 x 2 hole (anticlockwise).
    const DoublePoint outer[] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    const DoublePoint hole[] = {{4, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 4}};
    CTransverseMercator tm;
    tm.SetDatum(Wgs84Datum());
    EXPECT_EQ(RingArea(5, outer) + RingArea(5, hole), 96.0);
    EXPECT_EQ(std::fabs(MeasureSignedArea(&tm, 5, outer) + MeasureSignedArea(&tm, 5, hole)), 96.0);
    EXPECT_EQ(MeasureArea(&tm, 5, hole), 4.0);
    // The same in degrees on a geographic system: holes subtract there too.
    CGeographic g;
    g.SetDatum(Wgs84Datum());
    const double whole = PlanimeterArea(0, 0, 10, 10), hole4 = PlanimeterArea(4, 4, 6, 6);
    EXPECT_NEAR(MeasureSignedArea(&g, 5, outer), whole, whole * 1e-6);
    EXPECT_NEAR(MeasureSignedArea(&g, 5, hole), -hole4, hole4 * 1e-6);
    EXPECT_NEAR(MeasureSignedArea(&g, 5, outer) + MeasureSignedArea(&g, 5, hole), whole - hole4,
                whole * 1e-6);
}

TEST(Measure, EllipsoidDistanceAgreesWithGeodSolve) {
    const auto t = crs_test::ReadReferenceTable("geodesic_geodsolve");
    CGeographic g;
    g.SetDatum(Wgs84Datum());
    for (const auto& r : t.rows) {
        double fwd, back;
        const double s = MeasureDistanceXY(&g, r[0], r[1], r[2], r[3], &fwd, &back);
        // Second order in f: the error is about f^3 of the distance (0.5 m at
        // 13 000 km); nearly antipodal points (19 585 km) are off by 12 m.
        const bool antipodal = r[4] > 1.9e7;
        const double tol = std::max(0.001, r[4] * (antipodal ? 1e-6 : 5e-8));
        EXPECT_NEAR(s, r[4], tol) << r[0] << " " << r[1] << " " << r[2] << " " << r[3];
        if (antipodal) continue;
        EXPECT_LT(AzimuthDiff(fwd, r[5]), StatedAzimuthAccuracy(r[4])) << fwd << " " << r[5];
        EXPECT_LT(AzimuthDiff(back, r[6] + 180.0), StatedAzimuthAccuracy(r[4]))
            << back << " " << r[6];
        EXPECT_GT(fwd, 0.0);
        EXPECT_LE(fwd, 360.0);
    }
    double fwd = 0, back = 0;
    EXPECT_EQ(EllipsoidDistance(6378137.0, 1 / 298.257223563, 10, 50, 10, 50, &fwd, &back), 0.0);
    EXPECT_TRUE(std::isnan(fwd));
    EXPECT_TRUE(std::isnan(back));
}

TEST(Measure, GeographicAreaAgreesWithPlanimeter) {
    const auto t = crs_test::ReadReferenceTable("area_planimeter");
    CGeographic g;
    g.SetDatum(Wgs84Datum());
    for (const auto& r : t.rows) {
        const DoublePoint cell[] = {
            {r[0], r[1]}, {r[0], r[3]}, {r[2], r[3]}, {r[2], r[1]}, {r[0], r[1]}};
        EXPECT_NEAR(MeasureArea(&g, 5, cell), r[4], r[4] * 1e-6) << r[0] << " " << r[1];
        EXPECT_GT(MeasureSignedArea(&g, 5, cell), 0.0);  // clockwise
    }
    const DoublePoint outside[] = {{0, 0}, {0, 1}, {181, 1}};
    EXPECT_TRUE(std::isnan(MeasureArea(&g, 3, outside)));
}

TEST(Measure, DistanceBetweenSystems) {
    // Geographic WGS 1984 and UTM 32 on a shifted datum.
    CGeographic g;
    g.SetDatum(Wgs84Datum());
    CTransverseMercator utm;
    DatumTransformation shifted = crs_test::International();
    shifted.method = 9603;
    shifted.dx = -87, shifted.dy = -98, shifted.dz = -121;
    utm.SetDatum(shifted);
    utm.SetUtmZone(32);
    // The same place given in each system.
    double lon, lat, x, y;
    TransformBetweenDatums(nullptr, 9.5, 48.0, 0.0, &shifted, &lon, &lat, nullptr, false);
    utm.GeographicToProjected(lon, lat, &x, &y);
    EXPECT_NEAR(MeasureDistanceBetween(&g, {9.5, 48.0}, {x, y}, &utm), 0.0, 0.01);
    // Without the shift the two would be about 100 m apart.
    CTransverseMercator plain;
    plain.SetDatum(crs_test::International());
    plain.SetUtmZone(32);
    EXPECT_GT(MeasureDistanceBetween(&g, {9.5, 48.0}, {x, y}, &plain), 50.0);
    // Equal systems: planar, in the system's units.
    EXPECT_EQ(MeasureDistanceBetween(&utm, {0, 0}, {3, 4}, &utm), 5.0);
    EXPECT_EQ(MeasureDistanceBetween(&utm, {0, 0}, {3, 4}, nullptr), 5.0);
    const DoublePoint pts[] = {{0, 0}, {3, 4}, {3, 10}};
    EXPECT_EQ(MeasureLength(&utm, 3, pts), 11.0);
}

// A polygon or polyline record of the rings, built one byte off alignment.
ShapeRecord* Build(std::vector<uint8_t>& bytes, int type,
                   const std::vector<std::vector<DoublePoint>>& parts) {
    int n = 0;
    for (const auto& p : parts) n += static_cast<int>(p.size());
    bytes.assign(1 + ShapeRecordSize(type, static_cast<int>(parts.size()), n), 0);
    ShapeRecord* r = AsShapeRecord(bytes.data() + 1);
    ShapeInitRecord(nullptr, type, static_cast<int>(parts.size()), n, r);
    int i = 0;
    for (size_t k = 0; k < parts.size(); ++k) {
        ShapeStoreInt(ShapeGetParts(r) + 4 * k, i);
        for (const auto& v : parts[k]) ShapeStorePoint(ShapeGetPoints(r), i++, v);
    }
    return r;
}

TEST(Measure, ShapesSubtractHoles) {
    std::vector<uint8_t> bytes;
    const std::vector<DoublePoint> outer = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    const std::vector<DoublePoint> hole = {{4, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 4}};
    ShapeRecord* poly = Build(bytes, kShapePolygon, {outer, hole});
    CTransverseMercator tm;
    tm.SetDatum(Wgs84Datum());
    EXPECT_EQ(ShapeArea(poly), 96.0);
    EXPECT_EQ(MeasureShapeArea(&tm, poly), 96.0);  // not 104
    EXPECT_EQ(ShapeLength(poly), 48.0);
    EXPECT_EQ(MeasureShapeLength(&tm, poly), 48.0);
    // The same rings in degrees: the hole's share comes off the outline's.
    CGeographic g;
    g.SetDatum(Wgs84Datum());
    const double expected = PlanimeterArea(0, 0, 10, 10) - PlanimeterArea(4, 4, 6, 6);
    EXPECT_NEAR(MeasureShapeArea(&g, poly), expected, expected * 1e-6);
    std::vector<uint8_t> lineBytes;
    ShapeRecord* line = Build(lineBytes, kShapePolylineZ, {{{0, 0}, {3, 4}}, {{0, 0}, {0, 2}}});
    EXPECT_EQ(ShapeLength(line), 7.0);
    EXPECT_EQ(ShapeArea(line), 0.0);  // not a polygon
    EXPECT_EQ(MeasureShapeArea(&tm, line), 0.0);
    EXPECT_EQ(ShapeLength(nullptr), 0.0);
}

}  // namespace

namespace {

struct GeodSolveLine {
    double lon1, lat1, lon2, lat2;
    double azi1, azi2, s12;  // GeodSolve's answer
};

// 20 000 lines spread evenly over the sphere (fixed seed) with GeodSolve's
// answers for them, worked out once.
const std::vector<GeodSolveLine>& GeodSolveLines() {
    static std::vector<GeodSolveLine> lines;
    if (!lines.empty()) return lines;
    std::mt19937_64 random(20261213);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<GeodSolveLine> made;
    const double kDeg = 180.0 / M_PI;
    for (int i = 0; i < 20000; ++i)
        made.push_back({180.0 * unit(random), std::asin(unit(random)) * kDeg, 180.0 * unit(random),
                        std::asin(unit(random)) * kDeg, 0, 0, 0});
    // One file per process: ctest runs the tests that share these lines at once.
    const std::string input =
        testing::TempDir() + "geodsolve_lines_" + std::to_string(getpid()) + ".txt";
    {
        std::ofstream out(input);
        out.precision(17);
        for (const auto& l : made)
            out << l.lat1 << " " << l.lon1 << " " << l.lat2 << " " << l.lon2 << "\n";
    }
    int status = -1;
    const std::string answers =
        testsupport::RunCommand("GeodSolve -i -p 9 < '" + input + "'", &status);
    std::remove(input.c_str());
    EXPECT_EQ(status, 0);
    std::istringstream in(answers);
    for (auto& l : made)
        if (!(in >> l.azi1 >> l.azi2 >> l.s12)) return lines;  // empty: the caller fails
    lines = std::move(made);
    return lines;
}

}  // namespace

// The stated azimuth accuracy over lines of every length and direction,
// each against GeodSolve. Filed 2026-12 after a line of 11 925 km was
// 7.8e-4 degrees off where the header promised 2e-4 for any length.
TEST(Measure, AzimuthsHoldTheStatedAccuracyAgainstGeodSolve) {
    if (testsupport::RunCommand("command -v GeodSolve").empty())
        GTEST_FAIL() << "GeodSolve not installed: run tools/setup";
    const auto& lines = GeodSolveLines();
    ASSERT_EQ(lines.size(), 20000u);
    CGeographic g;
    g.SetDatum(Wgs84Datum());
    double worst[19] = {};
    for (const auto& l : lines) {
        const double azi1 = l.azi1, azi2 = l.azi2, s12 = l.s12;
        double fwd, back;
        MeasureDistanceXY(&g, l.lon1, l.lat1, l.lon2, l.lat2, &fwd, &back);
        const double error = std::max(AzimuthDiff(fwd, azi1), AzimuthDiff(back, azi2 + 180.0));
        double& w = worst[std::min(18, static_cast<int>(s12 / 1e6))];
        w = std::max(w, error);
        EXPECT_LE(error, StatedAzimuthAccuracy(s12))
            << l.lon1 << " " << l.lat1 << " " << l.lon2 << " " << l.lat2 << ": " << s12 << " m";
    }
    // The bands are no looser than they must be: near each limit the error
    // comes within a factor of four of it.
    EXPECT_GT(worst[6], 2e-4 / 4);
    EXPECT_GT(worst[10], 1e-3 / 4);
    EXPECT_GT(worst[12], 2e-3 / 4);
    EXPECT_GT(worst[15], 1e-2 / 4);
    EXPECT_GT(worst[17], 0.1 / 4);
}

namespace {

// The distance accuracy crs/measure.h states, relative to the distance, for
// a line of s metres; none for lines longer than 19 000 km.
double StatedDistanceAccuracy(double s) {
    if (s <= 15.0e6) return 5e-8;
    if (s <= 17.0e6) return 7e-8;
    if (s <= 18.0e6) return 2e-7;
    if (s <= 19.0e6) return 8e-7;
    return INFINITY;
}

}  // namespace

// The stated distance accuracy by length, against GeodSolve over the same
// lines; the bands are no looser than they must be.
TEST(Measure, DistancesHoldTheStatedAccuracyAgainstGeodSolve) {
    if (testsupport::RunCommand("command -v GeodSolve").empty())
        GTEST_FAIL() << "GeodSolve not installed: run tools/setup";
    const auto& lines = GeodSolveLines();
    ASSERT_EQ(lines.size(), 20000u);
    CGeographic g;
    g.SetDatum(Wgs84Datum());
    double worst[20] = {};
    for (const auto& l : lines) {
        const double s = MeasureDistanceXY(&g, l.lon1, l.lat1, l.lon2, l.lat2);
        const double error = std::fabs(s - l.s12) / l.s12;
        double& w = worst[std::min(19, static_cast<int>(l.s12 / 1e6))];
        w = std::max(w, error);
        EXPECT_LE(error, StatedDistanceAccuracy(l.s12))
            << l.lon1 << " " << l.lat1 << " " << l.lon2 << " " << l.lat2 << ": " << l.s12 << " m";
    }
    for (int band = 0; band < 20; ++band)
        std::printf("[ measured ] %5d-%5d km: distance within %.2g of GeodSolve's\n", band * 1000,
                    band * 1000 + 1000, worst[band]);
    EXPECT_GT(worst[14], 5e-8 / 4);
    EXPECT_GT(worst[16], 7e-8 / 4);
    EXPECT_GT(worst[17], 2e-7 / 4);
    EXPECT_GT(worst[18], 8e-7 / 4);
}

// The relative difference crs/measure.h states between the equal-area
// projection's straight edges and geodesic edges, for a ring d degrees across.
double StatedSlantedAreaBound(double d) {
    if (d <= 0.01) return 1e-4;
    if (d <= 0.1) return 1e-3;
    if (d <= 1) return 1e-2;
    return 5e-2;
}

TEST(Measure, SlantedRingsStayWithinTheStatedBoundOfTheGeodesicArea) {
    const auto t = crs_test::ReadReferenceTable("area_slanted_planimeter");
    CGeographic g;
    g.SetDatum(Wgs84Datum());
    for (const auto& r : t.rows) {
        const double x = r[1], y = r[2], d = r[3];
        std::vector<DoublePoint> ring;
        if (r[0] == 3)
            ring = {{x, y}, {x + d, y + d / 2}, {x + d / 2, y + d}, {x, y}};
        else
            ring = {{x, y},
                    {x + d, y + d / 4},
                    {x + 3 * d / 4, y + d},
                    {x - d / 4, y + 3 * d / 4},
                    {x, y}};
        const double ours = MeasureArea(&g, static_cast<int>(ring.size()), ring.data());
        const double rel = std::fabs(ours - r[4]) / r[4];
        EXPECT_LE(rel, StatedSlantedAreaBound(d)) << r[0] << " " << y << " " << d;
    }
}
