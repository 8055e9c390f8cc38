// The ranges in the main header of the files we write, against what
// shapelib's own tools (shpcreate, shpadd) and GDAL (ogr2ogr) write for the
// same records: the box, and the Z and M ranges, which the format sets to
// 0.0 where they hold no value.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shape_test_util.h"

namespace {

struct HeaderCase {
    const char* name;                  // shpcreate's type name
    int type;                          // ours
    const char* values;                // shpadd's flag: "", "-z", "-m" or "-zm"
    std::vector<std::string> records;  // shpadd's coordinates, "+" between parts
};

// The 64 bytes of box and ranges, as doubles.
std::vector<double> Ranges(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    char header[100] = {};
    in.read(header, 100);
    std::vector<double> out(8);
    std::memcpy(out.data(), header + 36, 64);
    return out;
}

// A record of our own with the numbers shpadd is given.
ShapeRecord* RecordOf(int type, const std::string& values, const std::string& coords) {
    const int stride =
        2 + (values.find('z') != std::string::npos) + (values.find('m') != std::string::npos);
    std::vector<std::vector<double>> vertices;
    std::vector<int> starts{0};
    std::istringstream in(coords);
    std::string word;
    std::vector<double> v;
    while (in >> word) {
        if (word == "+") {
            starts.push_back(static_cast<int>(vertices.size()));
            continue;
        }
        v.push_back(std::stod(word));
        if (static_cast<int>(v.size()) == stride) {
            vertices.push_back(v);
            v.clear();
        }
    }
    const int n = static_cast<int>(vertices.size()), parts = static_cast<int>(starts.size());
    ShapeRecord* r = ShapeHeapRealloc(nullptr, ShapeRecordSize(type, parts, n));
    if (!r || !ShapeInitRecord(nullptr, type, parts, n, r)) return r;
    if (uint8_t* p = ShapeGetParts(r))
        for (int k = 0; k < parts; ++k) ShapeStoreInt(p + 4 * k, starts[static_cast<size_t>(k)]);
    for (int i = 0; i < n; ++i) {
        const auto& c = vertices[static_cast<size_t>(i)];
        const bool z = values.find('z') != std::string::npos;
        const double zv = z ? c[2] : 0;
        // Without measures given ours have none (shapelib writes 0.0).
        const double mv = values.find('m') != std::string::npos ? c[z ? 3 : 2] : kNoDataMeasure;
        ShpSetPartPoint(nullptr, i, c[0], c[1], zv, mv, r);
    }
    ShapePrepareForWrite(r);
    return r;
}

class ShapeHeaderOracle : public DbfRootTest {};

TEST_F(ShapeHeaderOracle, RangesEqualShapelibsAndGdalsForTheSameRecords) {
    REQUIRE_TOOL("shpcreate");
    REQUIRE_TOOL("ogr2ogr");
    const std::string square = "0 0 0 10 10 10 10 0 0 0";
    const std::vector<HeaderCase> cases = {
        {"point", kShapePoint, "", {}},
        {"point", kShapePoint, "", {"1 2", "4 -5"}},
        {"pointz", kShapePointZ, "-z", {}},
        {"pointz", kShapePointZ, "-z", {"1 2 3", "4 5 -6"}},
        {"pointz", kShapePointZ, "-zm", {"1 2 3 7", "4 5 6 -8"}},
        {"pointm", kShapePointM, "-m", {}},
        {"pointm", kShapePointM, "-m", {"1 2 3", "4 5 9"}},
        {"arc", kShapePolyline, "", {"0 0 1 1", "5 5 7 2 + 8 8 9 9"}},
        {"arcz", kShapePolylineZ, "-z", {"0 0 5 1 1 6", "2 2 -1 3 3 4"}},
        {"arcz", kShapePolylineZ, "-zm", {"0 0 5 1 1 1 6 2"}},
        {"arcm", kShapePolylineM, "-m", {"0 0 5 1 1 6"}},
        {"arcm", kShapePolylineM, "-m", {}},
        {"polygon", kShapePolygon, "", {square}},
        {"polygonz", kShapePolygonZ, "-z", {"0 0 1 0 10 2 10 10 3 10 0 4 0 0 1"}},
        {"polygonm", kShapePolygonM, "-m", {"0 0 1 0 10 2 10 10 3 10 0 4 0 0 1"}},
        {"multipoint", kShapeMultiPoint, "", {"0 0 3 4"}},
        {"multipointz", kShapeMultiPointZ, "-z", {"0 0 7 3 4 8"}},
    };
    int k = 0;
    for (const HeaderCase& c : cases) {
        const std::string name = "c" + std::to_string(k++);
        SCOPED_TRACE(name + " " + c.name + " " + c.values);
        // Theirs.
        std::string command = "cd '" + Host("") + "' && shpcreate " + name + "_shapelib " + c.name;
        for (const std::string& coords : c.records)
            command += " && shpadd " + name + "_shapelib " + c.values + " " + coords;
        int status = -1;
        const std::string out = RunTool(command + " </dev/null 2>&1", &status);
        ASSERT_EQ(status, 0) << out;
        // Ours.
        const std::u16string path = text::FromUtf8("\\" + name + ".shp");
        ShpHandle h = ShpCreate(path.c_str(), c.type, 0);
        ASSERT_NE(h, nullptr);
        for (const std::string& coords : c.records) {
            ShapeRecord* r = RecordOf(c.type, c.values, coords);
            ASSERT_NE(r, nullptr);
            EXPECT_GE(ShpAppendShape(h, r), 0);
            ShapeFreeBuffer(r);
        }
        ASSERT_EQ(ShpClose(h), 1);
        // GDAL's copy of ours.
        const std::string gdal = RunTool("cd '" + Host("") + "' && ogr2ogr -f 'ESRI Shapefile' " +
                                             name + "_gdal.shp " + name + ".shp 2>&1",
                                         &status);
        ASSERT_EQ(status, 0) << gdal;
        for (const char* ext : {".shp", ".shx"}) {
            const std::vector<double> ours = Ranges(Host(name + ext));
            EXPECT_EQ(ours, Ranges(Host(name + "_shapelib" + ext))) << ext;
            EXPECT_EQ(ours, Ranges(Host(name + "_gdal" + ext))) << ext;
        }
        // The engine reads back what it meant: an empty file has the empty
        // box and no measure range, and so has a type without measures.
        // (With records, 0.0 is taken as measures of 0, as other writers
        // put them.)
        h = ShpOpen(path.c_str(), 0);
        ASSERT_NE(h, nullptr);
        ShapeExtent e{};
        ShpGetFullExtent(h, &e);
        if (c.records.empty()) {
            EXPECT_GT(e.xmin, e.xmax);
        }
        if (c.records.empty() || !ShapeTypeHasM(c.type)) {
            EXPECT_TRUE(IsNoDataMeasure(e.mmin) && IsNoDataMeasure(e.mmax));
        }
        ShpClose(h);
    }
}

// Appending to a file whose header the format wrote with unused ranges
// (shapelib's empty file) widens from the first record, not from 0.0.
TEST_F(ShapeHeaderOracle, AppendingToAnEmptyFileOfAnotherWriterStartsTheRanges) {
    REQUIRE_TOOL("shpcreate");
    int status = -1;
    RunTool("cd '" + Host("") + "' && shpcreate e arcz && dbfcreate e -n ID 5 0 </dev/null 2>&1",
            &status);
    ASSERT_EQ(status, 0);
    ShpHandle h = ShpOpen(u"\\e.shp", kShpReadWrite);
    ASSERT_NE(h, nullptr);
    ShapeRecord* r = RecordOf(kShapePolylineZ, "-zm", "5 6 7 8 9 10 11 12");
    ASSERT_EQ(ShpAppendShape(h, r), 0);
    ShapeFreeBuffer(r);
    ASSERT_EQ(ShpClose(h), 1);
    EXPECT_EQ(Ranges(Host("e.shp")), (std::vector<double>{5, 6, 9, 10, 7, 11, 8, 12}));
}

}  // namespace
