// A shapefile's name stands for a set of files (formats/shape/shapefile_set.h).
// Whatever replaces, deletes or packs a shapefile leaves no file of the old
// set that would describe the new one: an index of other records, another
// projection, another code page. A create that fails keeps the old set whole.
#include "formats/shape/shapefile_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

#include "formats/message_sink.h"
#include "formats/shape/shape_builders.h"
#include "formats/shape/shape_file.h"
#include "formats/shape/shape_pack.h"
#include "platform/fs/fs.h"
#include "shape_test_util.h"
#include "tests/formats/point_lattice.h"

namespace {

class ShapefileSet : public DbfRootTest {
protected:
    void SetUp() override {
        DbfRootTest::SetUp();
        ShpResetForTests();
    }
    // "\\p.shp" with three points, the second deleted, and every other file
    // of the set beside it, each holding "old".
    void MakeOldSet() {
        ShpHandle h = ShpCreate(u"\\p.shp", kShapePoint, 0);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(DbfAddField(ShpGetTable(h), "NAME", 'C', 10, 0), 0);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(ShpAppendPointXY(h, i, i), i);
        ASSERT_EQ(ShpDeleteShape(h, 1, 0), 1);
        ASSERT_EQ(ShpClose(h), 1);
        for (const char* e : {"sbn", "sbx", "ain", "aih", "prj", "cpg"})
            Put(std::string("p.") + e, "old");
    }
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> files;
        for (const std::string& name : HostList("")) files[name] = Get(name);
        return files;
    }
};

// The list itself: every file once, the subsets inside the whole set.
TEST_F(ShapefileSet, TheSubsetsAreFilesOfTheSet) {
    const std::vector<WString> all(kShapefileFiles.begin(), kShapefileFiles.end());
    for (const WChar* e : kShapefileDataFiles)
        EXPECT_NE(std::find(all.begin(), all.end(), e), all.end());
    for (const WChar* e : kShapefileIndexFiles)
        EXPECT_NE(std::find(all.begin(), all.end(), e), all.end());
    for (const WChar* e : {u"prj", u"cpg"})
        EXPECT_NE(std::find(all.begin(), all.end(), e), all.end());
    std::vector<WString> sorted = all;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
}

// Each way a shapefile is replaced, deleted or packed, and the exact files
// left: a new shapefile of the name has none of the old set's index,
// projection or code page; a pack keeps the projection and the code page
// (they describe the packed records too) but none of the old indexes.
TEST_F(ShapefileSet, ReplacingDeletingAndPackingLeaveNoFileOfTheOldSet) {
    struct Case {
        const char* what;
        std::function<void()> run;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases = {
        {"created again",
         [] {
             ShpHandle h = ShpCreate(u"\\p.shp", kShapePoint, 0);
             ASSERT_NE(h, nullptr);
             ASSERT_EQ(ShpClose(h), 1);
         },
         {"p.dbf", "p.shp", "p.shx"}},
        {"deleted",
         [] {
             CShapeFile f;
             ASSERT_TRUE(f.Open(u"\\p.shp", kShpReadWrite));
             EXPECT_EQ(f.DeleteFiles(), 1);
         },
         {}},
        {"packed",
         [] {
             CShapeFile f;
             ASSERT_TRUE(f.Open(u"\\p.shp", kShpReadWrite));
             QuietPackUi ui;
             EXPECT_EQ(PackShapefile(f, false, ui), 1);
             EXPECT_EQ(ShpGetRecordCount(f.GetHandle()), 2);
         },
         {"p.cpg", "p.dbf", "p.prj", "p.shp", "p.shx"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeOldSet();
        c.run();
        EXPECT_EQ(HostList(""), c.left);
        for (const std::string& name : c.left) {
            if (name == "p.prj" || name == "p.cpg") EXPECT_EQ(Get(name), "old");
        }
        for (const std::string& name : HostList("")) std::remove(Host(name).c_str());
    }
}

// A create that cannot finish (its first header write fails, after the old
// files went aside) puts every file of the old set back as it was.
TEST_F(ShapefileSet, AFailedCreateKeepsTheWholeOldSet) {
    MakeOldSet();
    const auto before = Snapshot();
    fs::test::FailNthWrite(1);
    EXPECT_EQ(ShpCreate(u"\\p.shp", kShapePoint, 0), nullptr);
    fs::test::Reset();
    EXPECT_EQ(Snapshot(), before);
}

}  // namespace
