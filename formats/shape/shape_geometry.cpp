/*
 * Geometry over shape records whose points are packed as 16-byte x,y pairs (with 8-byte Z and M
 * values alongside), read through ShapeLoadPoint and addressed part by part with
 * ShapeGetPartRange. Distance, nearest-segment, centroid, point-in-ring and signed-area routines
 * feed the higher operations: ShapeRewindRings orients polygon rings by their nesting, and
 * ShapePrepareForWrite runs it before recomputing bounds and Z/M ranges. The hit tests keep a Hit
 * as shared state and pass it as user data to the ShpForEach walkers. The walk covers a whole
 * file, an ERecordSet, a word set or an index list. Visitors return 0 on an exact or containing
 * hit and 1 otherwise.
 */
#include "formats/shape/shape_geometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "formats/shape/shape_extent.h"
#include "formats/shape/shp_visit.h"

namespace {

bool HasNaN(const DoublePoint& p) {
    return std::isnan(p.x) || std::isnan(p.y);
}

// The point of segment a-b nearest to p; a for a segment of length 0.
DoublePoint NearestOnSegment(const DoublePoint& p, const DoublePoint& a, const DoublePoint& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double l2 = dx * dx + dy * dy;
    // The negated test also sends a NaN length here, not only a zero one.
    if (!(l2 > 0)) return a;
    // u is where p projects onto the line, as a fraction of a-b; a=(0,0), b=(10,0), p=(3,5) gives
    // u=0.3 and the point (3,0).
    const double u = ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2;
    if (u <= 0) return a;
    if (u >= 1) return b;
    return DoublePoint{a.x + u * dx, a.y + u * dy};
}

}  // namespace

int PointInRect(double x, double y, const CDoubleRect& e) {
    return e.xmin <= x && x <= e.xmax && e.ymin <= y && y <= e.ymax ? 1 : 0;
}
int IsPointInRect(const DoublePoint& p, const CDoubleRect& e) {
    return PointInRect(p.x, p.y, e);
}
int RectContainsPoint(const CDoubleRect& e, const DoublePoint& p) {
    return PointInRect(p.x, p.y, e);
}

int IsNoDataMeasure(double m) {
    return IsNoDataValue(m) ? 1 : 0;
}

double* SetNoDataMeasure(double* m) {
    if (m) *m = kNoDataMeasure;
    return m;
}

double Distance(const DoublePoint& a, const DoublePoint& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

double DistanceToPolyline(const DoublePoint& p, const uint8_t* points, int n) {
    double best = DBL_MAX;
    // DBL_MAX is the "nothing measured" value callers compare against; a single point has no
    // segment.
    if (!points || n < 2) return best;
    DoublePoint a = ShapeLoadPoint(points, 0);
    for (int i = 1; i < n && best > 0; ++i) {
        const DoublePoint b = ShapeLoadPoint(points, i);
        // A segment with a NaN endpoint is skipped, but b still becomes the next a.
        if (!HasNaN(a) && !HasNaN(b)) {
            const double d = Distance(p, NearestOnSegment(p, a, b));
            if (d < best) best = d;
        }
        a = b;
    }
    return best;
}

// Only line and polygon types are measured, and always to the boundary: a point inside a polygon
// gets its distance to the nearest edge, not 0.
double DistanceToShape(const DoublePoint& p, const ShapeRecord* r) {
    if (!r || !IsLineOrPolygonShapeType(ShpGetRecordShapeType(nullptr, r))) return DBL_MAX;
    const int parts = ShapeGetPartCount(r);
    const uint8_t* points = ShapeGetPoints(r);
    double best = DBL_MAX;
    for (int k = parts - 1; k >= 0 && best > 0; --k) {
        int last;
        const int first = ShapeGetPartRange(r, k, &last);
        // A part whose range cannot be read is passed over rather than ending the search.
        if (first < 0) continue;
        const double d =
            DistanceToPolyline(p, points + 16 * static_cast<size_t>(first), last - first + 1);
        if (d < best) best = d;
    }
    return best;
}

// Returns i for the segment from vertex i to i+1, or -1. Unlike DistanceToPolyline, a segment
// whose perpendicular foot falls outside it is skipped, so a point beyond both ends of every
// segment finds nothing.
int FindNearestSegment(const DoublePoint& p, int n, const uint8_t* points, DoublePoint* foot,
                       double* distance) {
    if (!points || n < 2) return -1;
    int bestIndex = -1;
    double best = DBL_MAX;
    DoublePoint bestFoot{};
    for (int i = 0; i + 1 < n; ++i) {
        const DoublePoint a = ShapeLoadPoint(points, i);
        const DoublePoint b = ShapeLoadPoint(points, i + 1);
        if (HasNaN(a) || HasNaN(b)) continue;
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double l2 = dx * dx + dy * dy;
        DoublePoint f;
        double d;
        if (!(l2 > 0)) {
            // A repeated vertex (GPS tracks have them): measure to the point.
            f = a;
            d = Distance(p, a);
        } else {
            const double u = ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2;
            if (u < 0 || u > 1) continue;
            // s is the cross product over l2, so |s|*sqrt(l2) is the perpendicular distance:
            // a=(0,0), b=(10,0), p=(3,5) gives s=-0.5 and d=5.
            const double s = ((a.y - p.y) * dx - (a.x - p.x) * dy) / l2;
            f = DoublePoint{a.x + u * dx, a.y + u * dy};
            d = std::fabs(s) * std::sqrt(l2);
        }
        // The first segment at distance 0 wins at once; otherwise ties keep the earlier segment.
        if (d == 0) {
            if (foot) *foot = f;
            if (distance) *distance = 0;
            return i;
        }
        if (d < best) {
            best = d;
            bestIndex = i;
            bestFoot = f;
        }
    }
    // The outputs are left untouched when no segment qualified.
    if (bestIndex >= 0) {
        if (foot) *foot = bestFoot;
        if (distance) *distance = best;
    }
    return bestIndex;
}

// Writes the area centroid by fanning triangles from the first vertex, and returns c/3, where c is
// the sum of the fan's cross products (twice the signed area). Returns -1 with (0,0) for null or
// empty input.
double GetLabelPoint(DoublePoint* out, const uint8_t* points, int n) {
    if (!out) return -1.0;
    if (!points || n <= 0) {
        *out = DoublePoint{0, 0};
        return -1.0;
    }
    const DoublePoint p0 = ShapeLoadPoint(points, 0);
    if (n == 1) {
        *out = p0;
        return 0;
    }
    if (n == 2) {
        const DoublePoint p1 = ShapeLoadPoint(points, 1);
        *out = DoublePoint{(p0.x + p1.x) / 2, (p0.y + p1.y) / 2};
        return 0;
    }
    // Square (0,0),(1,0),(1,1),(0,1),(0,0): crosses 0,1,1,0 give c=2, sx=3, sy=3, so the point is
    // (0.5,0.5) and the return is 2/3.
    double sx = 0, sy = 0, c = 0;
    for (int k = 0; k + 1 < n; ++k) {
        const DoublePoint a = ShapeLoadPoint(points, k);
        const DoublePoint b = ShapeLoadPoint(points, k + 1);
        const double cross = (a.x - p0.x) * (b.y - p0.y) - (b.x - p0.x) * (a.y - p0.y);
        sx += (p0.x + a.x + b.x) * cross;
        sy += (p0.y + a.y + b.y) * cross;
        c += cross;
    }
    // A ring of zero net area has no centroid, so the first vertex stands in.
    if (c == 0) {
        *out = p0;
        return 0;
    }
    *out = DoublePoint{sx / (3 * c), sy / (3 * c)};
    return c / 3;
}

// Counts crossings of a ray toward +x; each edge is a consecutive pair, so the ring must repeat
// its first vertex for the closing edge to count. Square above, point (0.5,0.5): only the edge x=1
// crosses to its right, giving 1.
int PointInRing(double x, double y, const uint8_t* points, int n) {
    if (!points || n < 2) return 0;
    int inside = 0;
    DoublePoint a = ShapeLoadPoint(points, 0);
    for (int i = 1; i < n; ++i) {
        const DoublePoint b = ShapeLoadPoint(points, i);
        // Half-open in Y: a vertex level with the point belongs to the edges
        // above it, whichever way the ring runs.
        if (!HasNaN(a) && !HasNaN(b) && (a.y > y) != (b.y > y)) {
            const double cx = a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
            if (x < cx) inside ^= 1;
        }
        a = b;
    }
    return inside;
}

int PointInShape(const DoublePoint& p, const ShapeRecord* r) {
    if (!r || HasNaN(p)) return 0;
    const int parts = ShapeGetPartCount(r);
    const uint8_t* points = ShapeGetPoints(r);
    if (!points || !IsLineOrPolygonShapeType(ShpGetRecordShapeType(nullptr, r))) return 0;
    // A single part is taken as one ring over the record's whole point list.
    if (parts < 2) return PointInRing(p.x, p.y, points, ShpGetPointCount(r));
    int inside = 0;
    for (int k = 0; k < parts; ++k) {
        int last;
        const int first = ShapeGetPartRange(r, k, &last);
        if (first < 0) continue;
        // XOR makes a point inside an outer ring and one hole come out 0.
        inside ^= PointInRing(p.x, p.y, points + 16 * static_cast<size_t>(first), last - first + 1);
    }
    return inside;
}

int PointInShape(double x, double y, const ShapeRecord* r) {
    return PointInShape(DoublePoint{x, y}, r);
}

// Trapezoid sum with the closing edge from the last vertex to the first. Clockwise rings come out
// positive: (0,0),(1,0),(1,1),(0,1) run counterclockwise gives -1.
double RingSignedArea(const uint8_t* points, int n) {
    if (!points || n < 3) return 0;
    double sum = 0;
    DoublePoint prev = ShapeLoadPoint(points, n - 1);
    for (int i = 0; i < n; ++i) {
        const DoublePoint p = ShapeLoadPoint(points, i);
        sum += (p.y + prev.y) * (p.x - prev.x);
        prev = p;
    }
    return sum / 2;
}

namespace {

// p lies exactly on an edge of the ring.
bool OnRingEdge(const DoublePoint& p, const uint8_t* ring, int n) {
    for (int i = 1; i < n; ++i) {
        const DoublePoint a = ShapeLoadPoint(ring, i - 1), b = ShapeLoadPoint(ring, i);
        if (HasNaN(a) || HasNaN(b)) continue;
        // Collinearity is an exact floating-point equality of cross products, bounded by the
        // edge's box.
        if ((b.x - a.x) * (p.y - a.y) == (b.y - a.y) * (p.x - a.x) && std::fmin(a.x, b.x) <= p.x &&
            p.x <= std::fmax(a.x, b.x) && std::fmin(a.y, b.y) <= p.y && p.y <= std::fmax(a.y, b.y))
            return true;
    }
    return false;
}

struct Ring {
    int first = 0;
    int count = 0;
    CDoubleRect box;
};

// Whether ring a lies inside ring b. Rings may touch: the first of a's
// vertices (then of its edge midpoints) that is not on b's edges decides.
bool RingInside(const uint8_t* points, const Ring& a, const Ring& b) {
    // Box containment is a cheap reject before any vertex test.
    if (a.box.xmin < b.box.xmin || a.box.xmax > b.box.xmax || a.box.ymin < b.box.ymin ||
        a.box.ymax > b.box.ymax)
        return false;
    const uint8_t* ra = points + 16 * static_cast<size_t>(a.first);
    const uint8_t* rb = points + 16 * static_cast<size_t>(b.first);
    // Vertices are tried first and then edge midpoints, for rings whose every vertex lies on b.
    // Rings lying wholly on each other's edges count as not nested.
    for (bool midpoints : {false, true}) {
        for (int i = 0; i < a.count; ++i) {
            DoublePoint p = ShapeLoadPoint(ra, i);
            if (midpoints) {
                const DoublePoint q = ShapeLoadPoint(ra, i + 1 < a.count ? i + 1 : 0);
                p = DoublePoint{(p.x + q.x) / 2, (p.y + q.y) / 2};
            }
            if (HasNaN(p) || OnRingEdge(p, rb, b.count)) continue;
            return PointInRing(p.x, p.y, rb, b.count) != 0;
        }
    }
    return false;
}

// Reverses items first..last of an array of `size`-byte values.
void ReverseItems(uint8_t* values, int first, int last, size_t size) {
    // The swap buffer holds 16 bytes, so size must not exceed 16.
    uint8_t t[16];
    for (int i = first, j = last; i < j; ++i, --j) {
        uint8_t* a = values + size * static_cast<size_t>(i);
        uint8_t* b = values + size * static_cast<size_t>(j);
        memcpy(t, a, size);
        memcpy(a, b, size);
        memcpy(b, t, size);
    }
}

}  // namespace

int ShapeRewindRings(ShapeRecord* r) {
    if (!r || !IsPolygonShapeType(ShpGetRecordShapeType(nullptr, r))) return 0;
    uint8_t* points = ShapeGetPoints(r);
    const int parts = ShapeGetPartCount(r);
    if (!points || parts < 1) return 0;
    std::vector<Ring> rings;
    for (int k = 0; k < parts; ++k) {
        Ring ring;
        int last = -1;
        ring.first = ShapeGetPartRange(r, k, &last);
        // An unreadable part gets count 0, and its box is built from zero points at offset 0.
        ring.count = ring.first < 0 ? 0 : last - ring.first + 1;
        ExtentOfXYPoints(&ring.box, ring.count,
                         points + 16 * static_cast<size_t>(std::max(0, ring.first)));
        rings.push_back(ring);
    }
    uint8_t* z = ShapeGetZArray(r);
    uint8_t* m = ShapeGetMArray(r);
    int turned = 0;
    for (size_t k = 0; k < rings.size(); ++k) {
        const Ring& ring = rings[k];
        // Rings of fewer than 4 vertices are neither oriented nor counted as containers below.
        if (ring.count < 4) continue;
        // A ring inside an odd number of the others is a hole.
        bool hole = false;
        for (size_t j = 0; j < rings.size(); ++j)
            if (j != k && rings[j].count >= 4 && RingInside(points, ring, rings[j])) hole = !hole;
        const double area =
            RingSignedArea(points + 16 * static_cast<size_t>(ring.first), ring.count);
        // Outer rings are kept positive (clockwise) and holes negative; a zero-area ring is left
        // as it is.
        if (!(area != 0) || (area > 0) != hole) continue;
        const int last = ring.first + ring.count - 1;
        // Z and M are reversed over the same range so each vertex keeps its own values.
        ReverseItems(points, ring.first, last, 16);
        if (z) ReverseItems(z, ring.first, last, 8);
        if (m) ReverseItems(m, ring.first, last, 8);
        ++turned;
    }
    return turned;
}

void ShapePrepareForWrite(ShapeRecord* r) {
    const int type = r ? ShpGetRecordShapeType(nullptr, r) : kShapeNull;
    // ShapeRewindRings itself does nothing for lines and multipoints, so those only get bounds and
    // Z/M ranges.
    if (!IsLineOrPolygonShapeType(type) && !IsMultiPointShapeType(type)) return;
    ShapeRewindRings(r);
    ShpComputeShapeBounds(r);
    ShapeComputeZMRanges(r);
}

int SegmentIntersection(DoublePoint* out, const DoublePoint& p1, const DoublePoint& p2,
                        const DoublePoint& p3, const DoublePoint& p4) {
    const double d = (p2.x - p1.x) * (p4.y - p3.y) - (p2.y - p1.y) * (p4.x - p3.x);
    // Parallel and collinear segments report no intersection, even when they overlap.
    if (d == 0) return 0;
    const double ua = ((p4.x - p3.x) * (p1.y - p3.y) - (p4.y - p3.y) * (p1.x - p3.x)) / d;
    const double ub = ((p2.x - p1.x) * (p1.y - p3.y) - (p2.y - p1.y) * (p1.x - p3.x)) / d;
    // Endpoints are included. (0,0)-(2,2) against (0,2)-(2,0): d=-8, ua=ub=0.5, out=(1,1).
    if (!(ua >= 0 && ua <= 1 && ub >= 0 && ub <= 1)) return 0;
    if (out) *out = DoublePoint{p1.x + ua * (p2.x - p1.x), p1.y + ua * (p2.y - p1.y)};
    return 1;
}

// ---- hit tests ----

namespace {

// best stays DBL_MAX and record stays -1 until a visitor accepts a record.
struct Hit {
    DoublePoint p;
    double tolerance;
    CDoubleRect box;  // the query point grown by the tolerance
    double best = DBL_MAX;
    int record = -1;
};

bool MeetsBox(const ShapeRecord* r, const CDoubleRect& box) {
    CDoubleRect b;
    // A record whose bounds cannot be read never meets the box.
    return ShpGetShapeBounds(r, &b) && b.xmin <= box.xmax && b.xmax >= box.xmin &&
           b.ymin <= box.ymax && b.ymax >= box.ymin;
}

int VisitPoint(ShpHandle, int record, ShapeRecord* r, void* user) {
    Hit* hit = static_cast<Hit*>(user);
    // Every point of a multipoint counts, not the corner of its box.
    const int n = ShpGetPointCount(r);
    const uint8_t* points = ShapeGetPoints(r);
    for (int i = 0; i < n && points; ++i) {
        const DoublePoint q = ShapeLoadPoint(points, i);
        if (HasNaN(q)) continue;
        const double d = Distance(hit->p, q);
        // The tolerance bound is inclusive, and strict < keeps the earlier record on a tie.
        if (d <= hit->tolerance && d < hit->best) {
            hit->best = d;
            hit->record = record;
            if (d == 0) return 0;
        }
    }
    return 1;
}

int VisitLine(ShpHandle, int record, ShapeRecord* r, void* user) {
    Hit* hit = static_cast<Hit*>(user);
    // The box filter skips the distance work for records whose bounds are further than the
    // tolerance in x or y.
    if (!MeetsBox(r, hit->box)) return 1;
    const double d = DistanceToShape(hit->p, r);
    if (d <= hit->tolerance && d < hit->best) {
        hit->best = d;
        hit->record = record;
        if (d == 0) return 0;
    }
    return 1;
}

int VisitPolygon(ShpHandle, int record, ShapeRecord* r, void* user) {
    Hit* hit = static_cast<Hit*>(user);
    // The tolerance only widens the box filter; containment itself is exact, and the first
    // containing record in walk order wins.
    if (!MeetsBox(r, hit->box) || !PointInShape(hit->p, r)) return 1;
    hit->record = record;
    hit->best = 0;
    return 0;
}

Hit MakeHit(const DoublePoint& p, double tolerance) {
    Hit hit;
    hit.p = p;
    hit.tolerance = tolerance;
    hit.box = CDoubleRect(p.x - tolerance, p.y - tolerance, p.x + tolerance, p.y + tolerance);
    return hit;
}

int RunFile(ShpHandle h, ShpVisitCallback visit, Hit& hit, const CDoubleRect* extent, bool mapped) {
    if (mapped)
        ShpForEachMapped(h, visit, &hit, extent, 0, -1, 0);
    else
        ShpForEachRead(h, visit, &hit, extent, 0, -1, 0);
    return hit.record;
}

}  // namespace

int FindNearestPoint(ShpHandle h, const DoublePoint& p, double tolerance, double* distance,
                     const CDoubleRect* extent, bool mapped) {
    Hit hit = MakeHit(p, tolerance);
    // With no handle, or no hit within tolerance, the result is -1 and *distance gets DBL_MAX.
    const int record = h ? RunFile(h, VisitPoint, hit, extent, mapped) : -1;
    if (distance) *distance = hit.best;
    return record;
}

int FindNearestLine(ShpHandle h, const DoublePoint& p, double tolerance, double* distance,
                    const CDoubleRect* extent, bool mapped) {
    Hit hit = MakeHit(p, tolerance);
    CDoubleRect grown;
    const CDoubleRect* e = nullptr;
    if (extent) {
        // The extent is widened by the tolerance on every side, so a line lying within tolerance
        // of a point near the extent's edge is not left out by the extent.
        grown = *extent;
        grown.xmin -= tolerance, grown.ymin -= tolerance;
        grown.xmax += tolerance, grown.ymax += tolerance;
        e = &grown;
    }
    const int record = h ? RunFile(h, VisitLine, hit, e, mapped) : -1;
    if (distance) *distance = hit.best;
    return record;
}

int FindContainingPolygon(ShpHandle h, const DoublePoint& p, double tolerance,
                          const CDoubleRect* extent, bool mapped) {
    Hit hit = MakeHit(p, tolerance);
    // No distance is reported, because a containing hit always sets best to 0.
    return h ? RunFile(h, VisitPolygon, hit, extent, mapped) : -1;
}

namespace {

// A walk over a set of records: by its words, by its members alone, or by a
// list of record indexes.
struct SetWalk {
    int limit = 0, members = 0;
    const uint32_t* words = nullptr;
    const ERecordSet* set = nullptr;
    const int32_t* list = nullptr;
    // Precedence is set, then list, then words; for a list, members is its length.
    Hit Run(ShpHandle h, ShpVisitCallback visit, const DoublePoint& p, double tolerance) const {
        Hit hit = MakeHit(p, tolerance);
        if (!h) return hit;
        if (set)
            ShpForEachInSet(h, visit, &hit, *set, 0);
        else if (list)
            ShpForEachListed(h, visit, &hit, list, members, 0);
        else
            ShpForEachInSet(h, visit, &hit, limit, members, words, 0);
        return hit;
    }
};

int Nearest(const SetWalk& walk, ShpHandle h, ShpVisitCallback visit, const DoublePoint& p,
            double tolerance, double* distance) {
    const Hit hit = walk.Run(h, visit, p, tolerance);
    if (distance) *distance = hit.best;
    return hit.record;
}

}  // namespace

int FindNearestPointInSet(ShpHandle h, const DoublePoint& p, double tolerance, double* distance,
                          int limit, int members, const uint32_t* words) {
    // Aggregate order is limit, members, words, then set and list, which stay null here.
    return Nearest(SetWalk{limit, members, words}, h, VisitPoint, p, tolerance, distance);
}

int FindNearestLineInSet(ShpHandle h, const DoublePoint& p, double tolerance, double* distance,
                         int limit, int members, const uint32_t* words) {
    return Nearest(SetWalk{limit, members, words}, h, VisitLine, p, tolerance, distance);
}

int FindContainingPolygonInSet(ShpHandle h, const DoublePoint& p, double tolerance, int limit,
                               int members, const uint32_t* words) {
    return SetWalk{limit, members, words}.Run(h, VisitPolygon, p, tolerance).record;
}

int FindNearestPointInSet(ShpHandle h, const DoublePoint& p, double tolerance, double* distance,
                          const ERecordSet& set) {
    return Nearest(SetWalk{0, 0, nullptr, &set}, h, VisitPoint, p, tolerance, distance);
}

int FindNearestPointInList(ShpHandle h, const DoublePoint& p, double tolerance, double* distance,
                           const int32_t* records, int count) {
    // Returns before the walk, so *distance is not written for an empty list.
    if (count <= 0) return -1;
    return Nearest(SetWalk{0, count, nullptr, nullptr, records}, h, VisitPoint, p, tolerance,
                   distance);
}

int FindNearestLineInSet(ShpHandle h, const DoublePoint& p, double tolerance, double* distance,
                         const ERecordSet& set) {
    return Nearest(SetWalk{0, 0, nullptr, &set}, h, VisitLine, p, tolerance, distance);
}

int FindContainingPolygonInSet(ShpHandle h, const DoublePoint& p, double tolerance,
                               const ERecordSet& set) {
    return SetWalk{0, 0, nullptr, &set}.Run(h, VisitPolygon, p, tolerance).record;
}
