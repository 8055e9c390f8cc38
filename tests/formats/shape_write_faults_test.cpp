// Every write path of the shapefile engine under a disk that stops taking
// bytes at every point of the operation (a write budget from 0 up to what
// the operation writes: the write that crosses it stores what fits and every
// later write is refused) and under one refused write at each step. After
// each failure, and again after the handle closes: the call said so, every
// record but the one being changed is byte for byte as before in `.shp`,
// `.shx` and `.dbf`, and the changed one reads old or new, the same for our
// reader, GDAL and shapelib's shpdump and dbfdump, none of which complains.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "formats/dbf/dbf_field.h"
#include "formats/shape/shape_record.h"
#include "platform/byte_order.h"
#include "shape_test_util.h"

namespace {

using Features = std::vector<std::string>;

class ShapeWriteFaults : public DbfRootTest {
protected:
    void SetUp() override {
        DbfRootTest::SetUp();
        ShpResetForTests();
    }

    // Three lines of 2, 3 and 4 points with their ids 0, 1 and 2.
    void MakeFixture() { MakeThreeLines(&Line); }

    static ShapeRecord* Line(ShpHandle h, const std::vector<DoublePoint>& points) {
        const int n = static_cast<int>(points.size());
        EXPECT_EQ(ShapeInitRecord(h, kShapePolyline, 1, n, nullptr), 1);
        ShapeRecord* r = ShpGetShapeBuffer(h);
        ShapeStoreInt(ShapeGetParts(r), 0);
        for (int i = 0; i < n; ++i)
            ShpSetPartPoint(h, i, points[i].x, points[i].y, 0, kNoDataMeasure, r);
        ShpComputeShapeBounds(r);
        return r;
    }

    struct Files {
        std::string shp, shx, dbf;
        bool operator==(const Files&) const = default;
        bool operator<(const Files& o) const {
            return std::tie(shp, shx, dbf) < std::tie(o.shp, o.shx, o.dbf);
        }
    };
    Files Take() const { return {Get("d.shp"), Get("d.shx"), Get("d.dbf")}; }

    // The live records as our reader gives them: "id|x y,x y,...", the id
    // "null" for a blank row.
    // *shapes: the vertices of every record by index, none for a deleted
    // one; *rows and *records: the table's rows and the records counted.
    // Until a failed write is taken back (`settled` false) the files may
    // disagree, and an open then finds them damaged.
    Features Ours(std::vector<std::vector<double>>* shapes = nullptr, int* rows = nullptr,
                  int* records = nullptr, bool settled = true) const {
        Features out;
        ShpHandle h = ShpOpen(u"\\d.shp", 0);
        EXPECT_NE(h, nullptr) << ShpGetError(nullptr);
        if (!h) return out;
        if (settled) EXPECT_EQ(ShpIsDamaged(h), 0);
        if (rows) *rows = DbfGetRecordCount(ShpGetTable(h));
        if (records) *records = ShpGetRecordCount(h);
        for (int i = 0; i < ShpGetRecordCount(h); ++i) {
            if (ShpIsRecordDeleted(h, i)) {
                if (shapes) shapes->emplace_back();
                continue;
            }
            ShapeRecord* r = ShpReadShape(h, i);
            EXPECT_NE(r, nullptr) << i << " " << text::ToUtf8(ShpGetErrorText(h));
            if (!r || !DbfReadRecord(ShpGetTable(h), i)) continue;
            std::string id = text::ToUtf8(DbfGetString(ShpGetTable(h), 0));
            id.erase(0, id.find_first_not_of(' '));
            std::string f = (id.empty() ? "null" : id) + "|";
            std::vector<double> flat;
            for (int k = 0; k < ShpGetPointCount(r); ++k) {
                const DoublePoint p = ShapeLoadPoint(ShapeGetPoints(r), k);
                f += (k ? "," : "") + text::ToUtf8(text::Format(u"%g %g", p.x, p.y));
                flat.push_back(p.x);
                flat.push_back(p.y);
            }
            if (shapes) shapes->push_back(flat);
            out.push_back(f);
        }
        ShpClose(h);
        return out;
    }

    // What the other tools make of the files, once per distinct state.
    struct Theirs {
        Features gdal;
        std::string gdalErrors;
        std::vector<DumpShape> dump;
        std::string dumpErrors;
        int dbfRows = -1;
        std::string dbfErrors;
    };
    const Theirs& Read() {
        // The tools list no box from the headers nor the table's date: the
        // states that differ only there are read once.
        Files now = Take();
        for (std::string* header : {&now.shp, &now.shx})
            if (header->size() >= 100) header->replace(36, 64, 64, '\0');
        if (now.dbf.size() >= 4) now.dbf.replace(1, 3, 3, '\0');
        auto it = seen_.find(now);
        if (it != seen_.end()) return it->second;
        Theirs t;
        int status = 0;
        const std::string info =
            RunTool("ogrinfo -ro -al -q '" + Host("d.shp") + "' 2>&1", &status);
        if (status != 0 || info.find("ERROR") != std::string::npos) t.gdalErrors = info;
        std::istringstream in(info);
        std::string line, id;
        while (std::getline(in, line)) {
            if (line.rfind("  ID (Integer) = ", 0) == 0) {
                id = line.substr(17);
                if (id == "(null)") id = "null";
            }
            if (line.rfind("  LINESTRING (", 0) == 0) {
                std::string coords = line.substr(14, line.size() - 15);
                t.gdal.push_back(id + "|" + coords);
            }
        }
        const std::string dump =
            RunTool("shpdump -precision 17 '" + Host("d.shp") + "' 2>&1", &status);
        t.dump = ParseShpdump(dump);
        // shpdump stops, with a message, at a deleted record in the middle
        // (its index entry keeps its offset with length 0): checked below.
        if (status != 0) t.dumpErrors = dump;
        const std::string rows = RunTool("dbfdump -m '" + Host("d.dbf") + "' 2>&1", &status);
        if (status != 0 || rows.find("rror") != std::string::npos) t.dbfErrors = rows;
        t.dbfRows = 0;
        for (size_t at = 0; (at = rows.find("Record:", at)) != std::string::npos; ++at) ++t.dbfRows;
        return seen_.emplace(now, t).first->second;
    }

    // Every record of `before` but `changed` is byte for byte as it was.
    void ExpectOthersKept(const Files& before, int changed) const {
        const Files after = Take();
        auto be32 = [](const std::string& s, size_t at) {
            const auto* b = reinterpret_cast<const unsigned char*>(s.data() + at);
            return size_t(b[0]) << 24 | size_t(b[1]) << 16 | size_t(b[2]) << 8 | b[3];
        };
        const size_t records = (before.shx.size() - 100) / 8;
        for (size_t i = 0; i < records; ++i) {
            if (int(i) == changed) continue;
            SCOPED_TRACE(i);
            const std::string entry = before.shx.substr(100 + 8 * i, 8);
            EXPECT_EQ(after.shx.substr(100 + 8 * i, 8), entry);
            const size_t offset = be32(entry, 0) * 2, length = be32(entry, 4) * 2 + 8;
            EXPECT_EQ(after.shp.substr(offset, length), before.shp.substr(offset, length));
        }
        auto le16 = [](const std::string& s, size_t at) {
            return size_t(uint8_t(s[at])) | size_t(uint8_t(s[at + 1])) << 8;
        };
        const size_t header = le16(before.dbf, 8), width = le16(before.dbf, 10);
        for (size_t i = 0; i < records; ++i) {
            if (int(i) == changed) continue;
            EXPECT_EQ(after.dbf.substr(header + i * width, width),
                      before.dbf.substr(header + i * width, width))
                << "row " << i;
        }
    }

    // The files read old or new, alike for every reader. `settled`: the
    // disk takes writes again and the handle closed, so the table also
    // holds no row that the shapes do not.
    void ExpectOldOrNew(const Features& old, const Features& edited, bool settled,
                        const Features& between = {}) {
        std::vector<std::vector<double>> shapes;
        int rows = 0, records = 0;
        const Features ours = Ours(&shapes, &rows, &records, settled);
        EXPECT_TRUE(ours == old || ours == edited ||
                    (!settled && !between.empty() && ours == between))
            << testing::PrintToString(ours);
        const Theirs& theirs = Read();
        EXPECT_EQ(theirs.gdalErrors, "");
        EXPECT_EQ(theirs.gdal, ours);
        EXPECT_EQ(theirs.dbfErrors, "");
        EXPECT_EQ(theirs.dbfRows, rows);
        if (settled) EXPECT_EQ(rows, records);
        // shpdump lists the shapes by index, up to a deleted one in the
        // middle (its entry keeps the offset with length 0); a record whose
        // row alone is marked deleted it lists, as the others do not.
        EXPECT_EQ(theirs.dumpErrors, "");
        for (const DumpShape& d : theirs.dump) {
            ASSERT_LT(static_cast<size_t>(d.index), shapes.size()) << "record " << d.index;
            if (shapes[d.index].empty()) continue;
            std::vector<double> flat;
            for (const auto& v : d.vertices) {
                flat.push_back(v[0]);
                flat.push_back(v[1]);
            }
            EXPECT_EQ(flat, shapes[d.index]) << "record " << d.index;
        }
    }

    std::map<Files, Theirs> seen_;
};

const std::vector<DoublePoint> kTwo = {{9, 9}, {8, 8}};
const std::vector<DoublePoint> kThree = {{9, 9}, {8, 8}, {7, 9}};
const std::vector<DoublePoint> kFive = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
const char* const kR0 = "0|0 0,1 1";
const char* const kR1 = "1|1 0,2 1,3 2";
const char* const kR2 = "2|2 0,3 1,4 2,5 3";

struct Operation {
    const char* name;
    std::function<bool(ShpHandle)> run;  // true when the call reported success
    int changed;                         // the record the operation changes (-1 none of the old)
    Features edited;
    // Also read while the disk refuses every write, until the handle can
    // take the change back: a record moved to the end that is counted
    // while the disk refuses the mark that deletes the old one.
    Features between = {};
};

// The engine's side of each edit of the map: an append (every geometry of
// the capture tools), the delete a cancelled form makes (the last record,
// cut off) and a delete in the middle, an update of the same size (a moved
// vertex, a move or resize), a smaller one (a deleted vertex), and a grown
// one in the middle (moved to the end under a new index, with its row) and
// at the end (a vertex added to the last feature).
std::vector<Operation> Operations() {
    return {
        {"append",
         [](ShpHandle h) {
             return ShpAppendShape(h, [&] {
                        ShapeInitRecord(h, kShapePolyline, 1, 5, nullptr);
                        ShapeRecord* r = ShpGetShapeBuffer(h);
                        ShapeStoreInt(ShapeGetParts(r), 0);
                        for (int i = 0; i < 5; ++i)
                            ShpSetPartPoint(h, i, kFive[i].x, kFive[i].y, 0, kNoDataMeasure, r);
                        return r;
                    }()) == 3;
         },
         -1,
         {kR0, kR1, kR2, "null|0 0,1 1,2 2,3 3,4 4"}},
        {"delete last", [](ShpHandle h) { return ShpDeleteShape(h, 2, 1) == 1; }, 2, {kR0, kR1}},
        {"delete middle", [](ShpHandle h) { return ShpDeleteShape(h, 1, 0) == 1; }, 1, {kR0, kR2}},
        {"same size", nullptr, 0, {"0|9 9,8 8", kR1, kR2}},
        {"smaller", nullptr, 2, {kR0, kR1, "2|9 9,8 8,7 9"}},
        {"grow middle",
         nullptr,
         1,
         {kR0, kR2, "1|0 0,1 1,2 2,3 3,4 4"},
         {kR0, kR1, kR2, "1|0 0,1 1,2 2,3 3,4 4"}},
        {"grow last", nullptr, 2, {kR0, kR1, "2|0 0,1 1,2 2,3 3,4 4"}},
    };
}

class ShapeWriteFaultsEach : public ShapeWriteFaults, public testing::WithParamInterface<int> {};

TEST_P(ShapeWriteFaultsEach, EveryBudgetAndEveryRefusedWrite) {
    REQUIRE_TOOL("ogrinfo");
    REQUIRE_TOOL("shpdump");
    Operation op = Operations()[GetParam()];
    SCOPED_TRACE(op.name);
    const std::string name = op.name;
    auto update = [&](ShpHandle h, int record, const std::vector<DoublePoint>& points, int result) {
        ShapeInitRecord(h, kShapePolyline, 1, static_cast<int>(points.size()), nullptr);
        ShapeRecord* r = ShpGetShapeBuffer(h);
        ShapeStoreInt(ShapeGetParts(r), 0);
        for (size_t i = 0; i < points.size(); ++i)
            ShpSetPartPoint(h, static_cast<int>(i), points[i].x, points[i].y, 0, kNoDataMeasure, r);
        return ShpUpdateShape(h, record, r) == result;
    };
    if (name == "same size") op.run = [&](ShpHandle h) { return update(h, 0, kTwo, 0); };
    if (name == "smaller") op.run = [&](ShpHandle h) { return update(h, 2, kThree, 2); };
    if (name == "grow middle") op.run = [&](ShpHandle h) { return update(h, 1, kFive, 3); };
    if (name == "grow last") op.run = [&](ShpHandle h) { return update(h, 2, kFive, 2); };
    const Features old = {kR0, kR1, kR2};

    for (int mode = 0; mode < 2; ++mode) {
        bool done = false;
        for (int step = mode == 0 ? 0 : 1; step < 4000 && !done; ++step) {
            SCOPED_TRACE(testing::Message() << (mode == 0 ? "budget " : "refused write ") << step);
            MakeFixture();
            const Files before = Take();
            ShpHandle h = ShpOpen(u"\\d.shp", kShpReadWrite);
            ASSERT_NE(h, nullptr);
            if (mode == 0)
                fs::test::SetWriteBudget(static_cast<uint64_t>(step));
            else
                fs::test::FailNthWrite(step);
            const bool ok = op.run(h);
            const bool faulted = mode == 0 || !fs::test::WriteFaultPending();
            fs::test::Reset();
            if (ok) {
                // A budget the operation did not use up, or a refused write
                // it never reached.
                EXPECT_EQ(ShpClose(h), 1);
                EXPECT_EQ(Ours(), op.edited);
                ExpectOldOrNew(op.edited, op.edited, true);
                EXPECT_TRUE(mode == 0 || !faulted) << "a refused write reported as success";
                done = true;
                continue;
            }
            EXPECT_NE(ShpGetError(h), 0);
            {
                SCOPED_TRACE("before the handle closes");
                ExpectOthersKept(before, op.changed);
                ExpectOldOrNew(old, op.edited, false, op.between);
            }
            ShpClose(h);
            {
                SCOPED_TRACE("after it closes");
                ExpectOthersKept(before, op.changed);
                ExpectOldOrNew(old, op.edited, true);
            }
        }
        EXPECT_TRUE(done);
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, ShapeWriteFaultsEach, testing::Range(0, 7),
                         [](const testing::TestParamInfo<int>& info) {
                             std::string n = Operations()[info.param].name;
                             for (char& c : n)
                                 if (c == ' ') c = '_';
                             return n;
                         });

// In a large `.shp` no copy of a record can go near the file's end with a
// one-byte index switch: the last record moved to just under the 2 GB limit
// (a hole before it) leaves the first record's copy nowhere to go. A record
// that fits is then written over itself: the rewrite succeeds, the others
// stay, the file keeps its size, and shpdump reads what our reader reads.
TEST_F(ShapeWriteFaults, ARecordThatFitsIsRewrittenInAFileNearTheSizeLimit) {
    REQUIRE_TOOL("shpdump");
    MakeFixture();
    const int64_t far = (kShpMaxFileSize - (1 << 20)) & ~int64_t{1};
    {
        std::fstream shp(Host("d.shp"), std::ios::in | std::ios::out | std::ios::binary);
        std::fstream shx(Host("d.shx"), std::ios::in | std::ios::out | std::ios::binary);
        uint8_t entry[8], header[8];
        shx.seekg(100 + 2 * 8);
        shx.read(reinterpret_cast<char*>(entry), 8);
        const int64_t at = 2 * int64_t{byte_order::LoadBe32(entry)},
                      words = byte_order::LoadBe32(entry + 4);
        std::vector<char> record(static_cast<size_t>(8 + 2 * words));
        shp.seekg(at);
        shp.read(record.data(), static_cast<std::streamsize>(record.size()));
        shp.seekp(far);
        shp.write(record.data(), static_cast<std::streamsize>(record.size()));
        byte_order::StoreBe32(entry, static_cast<uint32_t>(far / 2));
        shx.seekp(100 + 2 * 8);
        shx.write(reinterpret_cast<char*>(entry), 4);
        byte_order::StoreBe32(
            header, static_cast<uint32_t>((far + static_cast<int64_t>(record.size())) / 2));
        shp.seekp(24);
        shp.write(reinterpret_cast<char*>(header), 4);
        ASSERT_TRUE(shp.good() && shx.good());
    }
    const auto size = std::filesystem::file_size(Host("d.shp"));
    ASSERT_EQ(Ours(), (Features{kR0, kR1, kR2}));

    ShpHandle h = ShpOpen(u"\\d.shp", kShpReadWrite);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ShpUpdateShape(h, 0, Line(h, kTwo)), 0) << text::ToUtf8(ShpGetErrorText(h));
    EXPECT_EQ(ShpClose(h), 1);

    EXPECT_EQ(std::filesystem::file_size(Host("d.shp")), size);
    EXPECT_EQ(Ours(), (Features{"0|9 9,8 8", kR1, kR2}));
    int status = 0;
    const auto dump =
        ParseShpdump(RunTool("shpdump -precision 17 '" + Host("d.shp") + "' 2>&1", &status));
    ASSERT_EQ(status, 0);
    ASSERT_EQ(dump.size(), 3u);
    const std::vector<std::vector<double>> first = {{9, 9, 0}, {8, 8, 0}};
    ASSERT_EQ(dump[0].vertices.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(dump[0].vertices[k][0], first[k][0]);
        EXPECT_EQ(dump[0].vertices[k][1], first[k][1]);
    }
    EXPECT_EQ(dump[2].vertices.size(), 4u);
}

}  // namespace
