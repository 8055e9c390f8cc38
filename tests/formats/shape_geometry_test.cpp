/*
 * Checks the shape geometry routines in two ways: on records built in memory (point-in-polygon,
 * nearest segment, distances, label points, ring area, segment intersection, no-data measures) and
 * on files made with ShpCreate (hit tests, builders, figure winding). Polygon and Points build the
 * in-memory inputs. The file tests write records through a handle, read them back or search them,
 * and close the handle. The last two tests also run the external shapelib tools shpdump and
 * shprewind, and only where REQUIRE_TOOL finds them.
 */
#include "formats/shape/shape_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "formats/shape/shape_builders.h"
#include "shape_test_util.h"

namespace {

// Gives 16 bytes to each point and stores it at its index, making the flat point array that
// FindNearestSegment, DistanceToPolyline, GetLabelPoint and RingSignedArea take along with a
// count.
std::vector<uint8_t> Points(const std::vector<DoublePoint>& pts) {
    std::vector<uint8_t> b(16 * pts.size());
    for (size_t i = 0; i < pts.size(); ++i) ShapeStorePoint(b.data(), static_cast<int>(i), pts[i]);
    return b;
}

// A polygon record of the given rings, placed at an odd offset.
struct Polygon {
    std::vector<uint8_t> bytes;
    ShapeRecord* r = nullptr;
    // Each part entry holds the running index of the ring's first point: kSquare then kHole gives
    // starts 0 and 5, out of 10 points.
    explicit Polygon(const std::vector<std::vector<DoublePoint>>& rings) {
        int n = 0;
        for (auto& ring : rings) n += static_cast<int>(ring.size());
        // The extra leading byte is what lets r start one byte into the buffer.
        bytes.assign(1 + ShapeRecordSize(kShapePolygon, static_cast<int>(rings.size()), n), 0);
        r = AsShapeRecord(bytes.data() + 1);
        ShapeInitRecord(nullptr, kShapePolygon, static_cast<int>(rings.size()), n, r);
        int i = 0;
        for (size_t k = 0; k < rings.size(); ++k) {
            ShapeStoreInt(ShapeGetParts(r) + 4 * k, i);
            for (const DoublePoint& p : rings[k]) ShapeStorePoint(ShapeGetPoints(r), i++, p);
        }
        // Runs only after every ring's points are stored.
        ShpComputeShapeBounds(r);
    }
};

// Clockwise for y pointing up: from (0,1) the ring climbs to (1,2) and then goes right.
// kDiamondCcw visits the same points in reverse.
const std::vector<DoublePoint> kDiamondCw = {{0, 1}, {1, 2}, {2, 1}, {1, 0}, {0, 1}};
const std::vector<DoublePoint> kDiamondCcw = {{0, 1}, {1, 0}, {2, 1}, {1, 2}, {0, 1}};
// Its side vertices (0,1) and (4,1) lie on the same row as the probe points below.
const std::vector<DoublePoint> kHexagon = {{0, 1}, {1, 2}, {3, 2}, {4, 1}, {3, 0}, {1, 0}, {0, 1}};
const std::vector<DoublePoint> kSquare = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
// kHole lies wholly inside kSquare; kShifted overlaps kSquare over the square from (5,5) to
// (10,10).
const std::vector<DoublePoint> kHole = {{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}};
const std::vector<DoublePoint> kShifted = {{5, 5}, {5, 15}, {15, 15}, {15, 5}, {5, 5}};

}  // namespace

// Each probe lies level with ring vertices or in an overlap. A point covered by two rings counts
// as outside, so (7,7) in both kSquare and kShifted gives 0, and (12,12) in kShifted alone gives
// 1.
TEST(ShapeGeometry, PointInShapeOnVertexRowsForBothWindings) {
    struct Row {
        const char* what;
        std::vector<std::vector<DoublePoint>> rings;
        DoublePoint p;
        int inside;
    } rows[] = {
        {"clockwise diamond, level with both side vertices", {kDiamondCw}, {1, 1}, 1},
        {"anticlockwise diamond", {kDiamondCcw}, {1, 1}, 1},
        {"clockwise, level with right vertex, outside", {kDiamondCw}, {2.5, 1}, 0},
        {"clockwise, level with left vertex, outside", {kDiamondCw}, {-0.5, 1}, 0},
        {"hexagon on its side-vertex row", {kHexagon}, {2, 1}, 1},
        {"hexagon just above", {kHexagon}, {2, 1.0001}, 1},
        {"reversed hexagon", {{kHexagon.rbegin(), kHexagon.rend()}}, {2, 1}, 1},
        {"inside a hole", {kSquare, kHole}, {3, 3}, 0},
        {"beside a hole", {kSquare, kHole}, {1, 3}, 1},
        {"on the hole's vertex row", {kSquare, kHole}, {6, 2}, 1},
        {"two overlapping rings, overlap", {kSquare, kShifted}, {7, 7}, 0},
        {"two overlapping rings, one only", {kSquare, kShifted}, {12, 12}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Polygon poly(row.rings);
        EXPECT_EQ(PointInShape(row.p, poly.r), row.inside);
    }
    // A NaN coordinate is reported as outside.
    EXPECT_EQ(PointInShape(DoublePoint{NAN, 1}, Polygon({kSquare}).r), 0);
}

TEST(ShapeGeometry, DistancesSegmentsAndLabels) {
    const auto line = Points({{0, 0}, {10, 0}, {10, 10}});
    DoublePoint foot{};
    double d = -1;
    // The probe (5,1) drops onto the first segment (0,0)-(10,0) at foot (5,0), at distance 1.
    EXPECT_EQ(FindNearestSegment({5, 1}, 3, line.data(), &foot, &d), 0);
    EXPECT_EQ(foot.x, 5);
    EXPECT_EQ(foot.y, 0);
    EXPECT_EQ(d, 1);
    // The probe (12,12) projects past the ends of both segments, so no segment is found.
    // DistanceToPolyline still measures to the end vertex (10,10): the square root of 2²+2²=8.
    EXPECT_EQ(FindNearestSegment({12, 12}, 3, line.data(), &foot, &d), -1);
    EXPECT_DOUBLE_EQ(DistanceToPolyline({12, 12}, line.data(), 3), std::sqrt(8.0));
    // A repeated vertex, as GPS tracks have, measures to the point itself.
    const auto track = Points({{0, 0}, {0, 0}, {4, 4}});
    // The zero-length first segment still counts, and (-1,0) lies 1 from the point (0,0).
    EXPECT_EQ(FindNearestSegment({-1, 0}, 3, track.data(), &foot, &d), 0);
    EXPECT_EQ(d, 1);
    // A single point has no segment, so the distance stays at DBL_MAX.
    EXPECT_EQ(DistanceToPolyline({0, 0}, track.data(), 1), DBL_MAX);

    const auto square = Points({{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}});
    DoublePoint label;
    // For the 2 by 2 square the label lands at its centre (1,1), and the magnitude of the return
    // is expected to be 8/3.
    EXPECT_DOUBLE_EQ(std::fabs(GetLabelPoint(&label, square.data(), 5)), 8.0 / 3);
    EXPECT_DOUBLE_EQ(label.x, 1);
    EXPECT_DOUBLE_EQ(label.y, 1);
    // A positive area means clockwise order: from (0,0) the ring goes up to (0,2) and then right.
    // Two points enclose nothing and give 0.
    EXPECT_GT(RingSignedArea(square.data(), 5), 0);  // clockwise
    EXPECT_EQ(RingSignedArea(square.data(), 2), 0);

    DoublePoint x;
    // The diagonals of the square from (0,0) to (2,2) cross at (1,1). The next pair, both of slope
    // 1, are parallel and give 0.
    EXPECT_EQ(SegmentIntersection(&x, {0, 0}, {2, 2}, {0, 2}, {2, 0}), 1);
    EXPECT_EQ(x.x, 1);
    EXPECT_EQ(SegmentIntersection(&x, {0, 0}, {2, 2}, {0, 1}, {2, 3}), 0);
    // NaN and -1e39 count as no-data while -9.9e38 does not, so the cut lies between -1e39 and
    // -9.9e38.
    EXPECT_EQ(IsNoDataMeasure(-1e39), 1);
    EXPECT_EQ(IsNoDataMeasure(NAN), 1);
    EXPECT_EQ(IsNoDataMeasure(-9.9e38), 0);
}

class ShapeHitTest : public DbfRootTest {};

TEST_F(ShapeHitTest, HitTestsPickTheRightRecord) {
    ShpHandle polys = ShpCreate(u"\\p.shp", kShapePolygon, 0);
    ShpAppendRectangle(polys, CDoubleRect(0, 0, 10, 10));
    ShpAppendRectangle(polys, CDoubleRect(5, 5, 15, 15));
    for (bool mapped : {true, false}) {
        // (7,7) lies in both rectangles and record 0 is returned. (12,12) lies in the second only.
        // The answers must match whether or not mapped is set.
        EXPECT_EQ(FindContainingPolygon(polys, {7, 7}, 0.1, nullptr, mapped), 0);
        EXPECT_EQ(FindContainingPolygon(polys, {12, 12}, 0.1, nullptr, mapped), 1);
        EXPECT_EQ(FindContainingPolygon(polys, {20, 20}, 0.1, nullptr, mapped), -1);
    }
    ShpClose(polys);

    ShpHandle pts = ShpCreate(u"\\q.shp", kShapePoint, 0);
    ShpAppendPointXY(pts, 1, 0);
    ShpAppendPointXY(pts, -1, 0);
    double d;
    // Both points are 1 from the origin and record 0 is returned. With tolerance 0.5 nothing
    // qualifies, and d is set to DBL_MAX.
    EXPECT_EQ(FindNearestPoint(pts, {0, 0}, 2, &d, nullptr, true), 0);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(FindNearestPoint(pts, {0, 0}, 0.5, &d, nullptr, false), -1);
    EXPECT_EQ(d, DBL_MAX);
    ShpClose(pts);

    // Every point of a multipoint counts, not the corner of its box.
    ShpHandle multi = ShpCreate(u"\\m.shp", kShapeMultiPoint, 0);
    // With a handle and a null record the shape is built through the handle: its two points are
    // set one by one, then appended.
    ShapeInitRecord(multi, kShapeMultiPoint, 0, 2, nullptr);
    ShpSetPartPointXY(multi, 0, 0, 10);
    ShpSetPartPointXY(multi, 1, 10, 0);
    ShpAppendShape(multi);
    EXPECT_EQ(FindNearestPoint(multi, {10, 0.5}, 1, &d, nullptr, true), 0);
    // The origin is a corner of the multipoint's box but lies 10 from each of its points, so
    // nothing is within tolerance 1.
    EXPECT_EQ(FindNearestPoint(multi, {0, 0}, 1, &d, nullptr, true), -1);
    ShpClose(multi);

    ShpHandle lines = ShpCreate(u"\\l.shp", kShapePolyline, 0);
    ShpAppendSegmentXY(lines, 0, 0, 10, 0, 0, kNoDataMeasure);
    ShpAppendSegmentXY(lines, 0, 2, 10, 2, 0, kNoDataMeasure);
    // (5,1.5) is 1.5 from the line at y=0 and 0.5 from the line at y=2, so record 1 is the
    // nearest.
    EXPECT_EQ(FindNearestLine(lines, {5, 1.5}, 1, &d, nullptr, true), 1);
    EXPECT_EQ(d, 0.5);
    const uint32_t words[] = {0x2};  // record number 1 only
    // Record 1, though only 0.5 away, is never returned here, so the set admits record 0 alone.
    // Record 0 is out of reach at tolerance 1 and found at 1.5 with tolerance 2.
    EXPECT_EQ(FindNearestLineInSet(lines, {5, 1.5}, 1, &d, 2, 1, words), -1);
    EXPECT_EQ(d, DBL_MAX);
    EXPECT_EQ(FindNearestLineInSet(lines, {5, 1.5}, 2, &d, 2, 1, words), 0);
    EXPECT_EQ(d, 1.5);
    ShpClose(lines);
}

TEST_F(ShapeHitTest, BuildersAcceptTheirFileTypesOnly) {
    using Builder = int (*)(ShpHandle);
    struct B {
        const char* name;
        Builder build;
        std::vector<int> accepted;
    } builders[] = {
        {"point", [](ShpHandle h) { return ShpAppendPointXY(h, 1, 2); }, {1, 11, 21}},
        {"rectangle",
         [](ShpHandle h) { return ShpAppendRectangle(h, CDoubleRect(0, 0, 10, 5)); },
         {3, 5, 13, 15, 23, 25}},
        {"ellipse",
         [](ShpHandle h) { return ShpAppendEllipse(h, CDoubleRect(0, 0, 8, 4), 4); },
         {3, 5, 13, 15, 23, 25}},
        {"segment",
         [](ShpHandle h) {
             return ShpAppendSegment(h, DoublePoint{0, 0}, DoublePoint{1, 1});
         },
         {3, 13, 23}},
        {"flat ellipse",
         [](ShpHandle h) { return ShpAppendEllipse(h, CDoubleRect(0, 0, 0, 4), 4); },
         {}},
        {"ellipse q 0",
         [](ShpHandle h) { return ShpAppendEllipse(h, CDoubleRect(0, 0, 8, 4), 0); },
         {}},
    };
    for (const B& b : builders) {
        // Type 8 is in no accepted list, so every builder must refuse it.
        for (int type : {1, 11, 21, 3, 5, 13, 15, 23, 25, 8}) {
            SCOPED_TRACE(std::string(b.name) + " on " + std::to_string(type));
            ShpHandle h = ShpCreate(u"\\b.shp", type, 0);
            ASSERT_NE(h, nullptr);
            const int64_t size = ShpGetTotalSize(h);
            const bool ok =
                std::find(b.accepted.begin(), b.accepted.end(), type) != b.accepted.end();
            // A refused build returns -1 and must leave the file's total size unchanged.
            EXPECT_EQ(b.build(h), ok ? 0 : -1);
            if (!ok) {
                EXPECT_EQ(ShpGetTotalSize(h), size);
            }
            ShpClose(h);
        }
    }
}

TEST_F(ShapeHitTest, FiguresAreClosedAndClockwise) {
    ShpHandle h = ShpCreate(u"\\g.shp", kShapePolygon, 0);
    ASSERT_EQ(ShpAppendRectangle(h, CDoubleRect(0, 0, 10, 5)), 0);
    ShapeRecord* r = ShpReadShape(h, 0);
    // The ring starts at the top-left corner (0,5) and runs clockwise back to it.
    const std::vector<DoublePoint> ring = {{0, 5}, {10, 5}, {10, 0}, {0, 0}, {0, 5}};
    ASSERT_EQ(ShpGetPointCount(r), 5);
    for (int i = 0; i < 5; ++i) {
        const DoublePoint p = ShapeLoadPoint(ShapeGetPoints(r), i);
        EXPECT_EQ(p.x, ring[i].x);
        EXPECT_EQ(p.y, ring[i].y);
    }
    ASSERT_EQ(ShpAppendEllipse(h, CDoubleRect(0, 0, 8, 4), 4), 1);
    r = ShpReadShape(h, 1);
    // With 4 as the last argument the ellipse has 17 points, 16 plus the closing repeat. The first
    // point, (4,4), is top centre and the fifth, (8,2), is the right end, so each quarter takes 4
    // steps.
    ASSERT_EQ(ShpGetPointCount(r), 17);
    const DoublePoint first = ShapeLoadPoint(ShapeGetPoints(r), 0);
    const DoublePoint fifth = ShapeLoadPoint(ShapeGetPoints(r), 4);
    EXPECT_EQ(first.x, 4);
    EXPECT_EQ(first.y, 4);
    EXPECT_EQ(fifth.x, 8);
    EXPECT_EQ(fifth.y, 2);
    EXPECT_GT(RingSignedArea(ShapeGetPoints(r), 17), 0);
    // An anticlockwise triangle is closed and stored clockwise.
    const DoublePoint tri[] = {{0, 0}, {2, 0}, {1, 1}};
    ASSERT_EQ(ShpAppendPointList(h, 3, tri), 2);
    r = ShpReadShape(h, 2);
    // Three points come back as 4 because the ring is closed.
    ASSERT_EQ(ShpGetPointCount(r), 4);
    EXPECT_GT(RingSignedArea(ShapeGetPoints(r), 4), 0);
    const DoublePoint degenerate[] = {{0, 0}, {1, 1}, {0, 0}, {1, 1}};
    // Points that go back and forth over one line are refused with -1.
    EXPECT_EQ(ShpAppendPointList(h, 4, degenerate), -1);
    ShpClose(h);
    {
        REQUIRE_TOOL("shpdump");
        int status = -1;
        const std::string v = RunTool("shpdump -validate '" + Host("g.shp") + "'", &status);
        EXPECT_EQ(status, 0) << v;
        EXPECT_NE(v.find("Shape:2"), std::string::npos) << v;
        EXPECT_EQ(v.find("wrong direction"), std::string::npos) << v;
    }
    // The same triangle in a polyline file is stored as given: 3 points, not closed.
    h = ShpCreate(u"\\g.shp", kShapePolyline, 0);
    ASSERT_EQ(ShpAppendPointList(h, 3, tri), 0);
    EXPECT_EQ(ShpGetPointCount(ShpReadShape(h, 0)), 3);
    ShpClose(h);
}

// Rings as the format winds them, whatever order they were given in: the
// program's rewind against shapelib's shprewind over the same records, byte
// for byte (heights and measures move with their points), and shpdump's
// validation of the result.
TEST_F(ShapeHitTest, RingsAreWoundAsShprewindWindsThem) {
    REQUIRE_TOOL("shprewind");
    using Rings = std::vector<std::vector<DoublePoint>>;
    auto reversed = [](std::vector<DoublePoint> r) {
        std::reverse(r.begin(), r.end());
        return r;
    };
    const std::vector<DoublePoint> island = {{6, 6}, {6, 8}, {8, 8}, {8, 6}, {6, 6}};
    const std::vector<DoublePoint> bigHole = {{1, 1}, {9, 1}, {9, 9}, {1, 9}, {1, 1}};
    // A hole meeting the outline at its corner (0, 0).
    const std::vector<DoublePoint> cornerHole = {{0, 0}, {5, 2}, {2, 5}, {0, 0}};
    const std::vector<Rings> cases = {
        {reversed(kSquare)},                        // tapped anticlockwise
        {kSquare},                                  // already right
        {kSquare, reversed(kHole)},                 // hole wound like the outline
        {reversed(kSquare), kHole},                 // both wrong
        {reversed(kSquare), reversed(kDiamondCw)},  // a hole with a vertex on the outline
        {reversed(kDiamondCw), {{20, 0}, {20, 5}, {25, 5}, {25, 0}, {20, 0}}},  // two islands
        {reversed(kSquare), reversed(bigHole), reversed(island)},  // an island in a hole
        {kSquare, reversed(cornerHole)},                           // a hole touching the outline
    };
    // raw receives each record as given and ours receives it after ShapePrepareForWrite, so
    // shprewind's output from raw can be compared with ours.
    ShpHandle raw = ShpCreate(u"\\raw.shp", kShapePolygonZ, 0);
    ShpHandle ours = ShpCreate(u"\\ours.shp", kShapePolygonZ, 0);
    ASSERT_TRUE(raw && ours);
    int record = 0;
    for (const Rings& rings : cases) {
        int n = 0;
        for (const auto& ring : rings) n += static_cast<int>(ring.size());
        const int parts = static_cast<int>(rings.size());
        ShapeRecord* r = ShapeHeapRealloc(nullptr, ShapeRecordSize(kShapePolygonZ, parts, n));
        ASSERT_TRUE(r && ShapeInitRecord(nullptr, kShapePolygonZ, parts, n, r));
        int i = 0;
        for (size_t k = 0; k < rings.size(); ++k) {
            ShapeStoreInt(ShapeGetParts(r) + 4 * k, i);
            for (const DoublePoint& p : rings[k]) {
                // Heights and measures that tell every vertex apart.
                ShapeStorePoint(ShapeGetPoints(r), i, p);
                // Heights 100+i and measures 0.5*i differ at every vertex, so a ring reversed
                // without its Z and M values would show in the bytes.
                ShapeStoreDouble(ShapeGetZArray(r) + 8 * i, 100 + i);
                ShapeStoreDouble(ShapeGetMArray(r) + 8 * i, 0.5 * i);
                ++i;
            }
        }
        ShpComputeShapeBounds(r);
        ShapeComputeZMRanges(r);
        ASSERT_EQ(ShpAppendShape(raw, r), record);
        // Runs after the raw append, so raw keeps the winding as given.
        ShapePrepareForWrite(r);
        ASSERT_EQ(ShpAppendShape(ours, r), record);
        // A second pass turns nothing.
        EXPECT_EQ(ShapeRewindRings(r), 0) << "case " << record;
        ++record;
        ShapeFreeBuffer(r);
    }
    ShpClose(raw);
    ShpClose(ours);
    int status = -1;
    const std::string out =
        RunTool("shprewind '" + Host("raw.shp") + "' '" + Host("theirs.shp") + "'", &status);
    ASSERT_EQ(status, 0) << out;
    auto bytes = [&](const char* name) {
        std::ifstream in(Host(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(bytes("ours.shp"), bytes("theirs.shp"));
    // The index files must match too, so the record offsets and lengths agree.
    EXPECT_EQ(bytes("ours.shx"), bytes("theirs.shx"));
    const std::string v = RunTool("shpdump -validate '" + Host("ours.shp") + "'", &status);
    EXPECT_NE(v.find("0 object has invalid ring orderings"), std::string::npos) << v;
    EXPECT_EQ(v.find("wrong direction"), std::string::npos) << v;
    // The raw file is what shpdump would refuse.
    EXPECT_NE(RunTool("shpdump -validate '" + Host("raw.shp") + "'").find("wrong direction"),
              std::string::npos);
}
