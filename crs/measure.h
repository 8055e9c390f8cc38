// Distance, length and area. The planar family works on coordinates as they
// are; the measuring family takes the system into account: on a geographic
// system distances are ellipsoidal (metres) and areas are taken in a
// cylindrical equal-area projection centred on the ring (square metres);
// on any other system it is the planar family in projection units.
//
// Ellipsoidal distance: Sodano's non-iterative inverse to the second order in
// the flattening (E. M. Sodano, "General non-iterative solution of the inverse
// and direct geodetic problems", Bulletin Geodesique 75, 1965, pp. 69-89).
// Departure: the arc sigma from atan2(sin, cos) instead of asin(sin), so
// arcs over 90 degrees are measured, not their supplement.
// Accuracy against GeodSolve on WGS 1984 (tests/crs/measure_test.cpp), by
// the length of the line, relative to it: distances within 5e-8 (about f^3:
// 0.7 mm at 14 km, 5 cm at 900 km, 0.75 m at 15 000 km) up to 15 000 km,
// 7e-8 up to 17 000 km, 2e-7 (3.6 m) up to 18 000 km and 8e-7 (15 m) up
// to 19 000 km. The azimuths at both ends are the
// series' weak part, their error growing with the length of the line: within
// 2e-4 deg up to 7 000 km, 1e-3 deg up to 11 000 km, 2e-3 deg up to 13 000 km,
// 1e-2 deg up to 16 000 km and 0.1 deg up to 18 000 km. Towards antipodal
// points both fail: from 18 000 to 19 500 km azimuths are off by up to a
// degree, and beyond 19 000 km distances by hundreds of metres; nearer the
// antipode by kilometres and tens of degrees.
// Areas on a geographic system: each edge is a straight line in the
// projection, exact for meridians and parallels (cells of a degree within
// 1e-6 of Planimeter -R) but not for slanted edges, which the projection
// bends away from the geodesic. Against the geodesic area (Planimeter) of
// rings with slanted edges, at latitudes up to 60 degrees: within 1e-4 of the
// area for rings 1 km across (0.01 degree), 1e-3 at 10 km, 1 % at a degree and
// 5 % at five degrees (tests/crs/measure_test.cpp); the difference grows with
// the ring's size and towards the poles, and shrinks where edges of opposite
// slant cancel. Rings across 180 degrees are measured about their first
// vertex.
#pragma once

#include "core/double_rect.h"

class CCoordSys;
struct ShapeRecord;

// Azimuths in degrees clockwise from north (+y), in (0, 360]; null pointers
// skip them.
double PlanarDistance(double x1, double y1, double x2, double y2, double* forwardAzimuth = nullptr,
                      double* backAzimuth = nullptr);
double PlanarPointDistance(const DoublePoint& p1, const DoublePoint& p2,
                           double* forwardAzimuth = nullptr, double* backAzimuth = nullptr);
// Sum of the segment lengths; 0 for fewer than 2 points.
double PolylineLength(int n, const DoublePoint* points);
// Shoelace area, positive for a clockwise ring; 0 for fewer than 3 points.
double RingArea(int n, const DoublePoint* points);

// Distance in the unit of a between two positions (degrees) on the spheroid.
// Coincident points give 0 and NaN azimuths.
double EllipsoidDistance(double a, double f, double lon1, double lat1, double lon2, double lat2,
                         double* forwardAzimuth = nullptr, double* backAzimuth = nullptr);

// An azimuth as the read-outs show it, in whole degrees: rounded to the
// nearest, kept in (0, 360] as the functions here give azimuths (north is
// 360); 0 for no azimuth (NaN, coincident points). The status bar and the
// Measurement Information window both show this number.
int WholeAzimuth(double degrees);

double MeasureDistanceXY(CCoordSys* cs, double x1, double y1, double x2, double y2,
                         double* forwardAzimuth = nullptr, double* backAzimuth = nullptr);
double MeasureDistance(CCoordSys* cs, const DoublePoint& p1, const DoublePoint& p2,
                       double* forwardAzimuth = nullptr, double* backAzimuth = nullptr);
// p1 in s1, p2 in s2 (null: s1). Equal systems: MeasureDistance in s1; else
// the ellipsoidal distance on s1's spheroid (metres) after shifting p2 to
// s1's datum.
double MeasureDistanceBetween(CCoordSys* s1, const DoublePoint& p1, const DoublePoint& p2,
                              CCoordSys* s2, double* forwardAzimuth = nullptr,
                              double* backAzimuth = nullptr);
double MeasureLength(CCoordSys* cs, int n, const DoublePoint* points);
// Absolute area of a ring.
double MeasureArea(CCoordSys* cs, int n, const DoublePoint* points);
// The same, signed: clockwise positive. A polygon's area is the absolute value
// of the sum over its rings, so holes (anticlockwise) are subtracted.
double MeasureSignedArea(CCoordSys* cs, int n, const DoublePoint* points);

// Shapes (shape records): lengths of polyline and polygon shapes, areas of
// polygon shapes as the sum over their rings; 0 for other types or no parts.
double ShapeLength(const ShapeRecord* shape);
// Signed: clockwise outer rings count positive, holes negative.
double ShapeArea(const ShapeRecord* shape);
double MeasureShapeLength(CCoordSys* cs, const ShapeRecord* shape);
// |sum of the signed ring areas|: holes are subtracted.
double MeasureShapeArea(CCoordSys* cs, const ShapeRecord* shape);
