// The names of the files beside a data file, as the program and the desktop
// host both make them, and what a world file holds.
#include "core/side_files.h"

#include <gtest/gtest.h>

#include <utility>

TEST(SideFiles, NamesFromTheDataFile) {
    struct Case {
        const char16_t* path;
        const char16_t* world;
        const char16_t* prj;
        const char16_t* cpg;
    } cases[] = {
        {u"\\a\\x.jpg", u"\\a\\x.jgw", u"\\a\\x.prj", u"\\a\\x.cpg"},
        {u"\\a\\x.SID", u"\\a\\x.SDw", u"\\a\\x.prj", u"\\a\\x.cpg"},
        {u"\\a\\x.jpeg", u"\\a\\x.jpegw", u"\\a\\x.prj", u"\\a\\x.cpg"},
        {u"\\a\\x.tf", u"\\a\\x.tfw", u"\\a\\x.prj", u"\\a\\x.cpg"},
        {u"\\a\\x.tar.shp", u"\\a\\x.tar.spw", u"\\a\\x.tar.prj", u"\\a\\x.tar.cpg"},
        // A dot in a folder's name starts no extension, whichever separator.
        {u"\\maps.v2\\roads", u"\\maps.v2\\roads.w", u"\\maps.v2\\roads.prj",
         u"\\maps.v2\\roads.cpg"},
        {u"/maps.v2/roads", u"/maps.v2/roads.w", u"/maps.v2/roads.prj", u"/maps.v2/roads.cpg"},
        {u"\\a\\x.", u"\\a\\x.w", u"\\a\\x.prj", u"\\a\\x.cpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text::ToUtf8(c.path));
        EXPECT_EQ(GetWorldFilePath(c.path), WString(c.world));
        EXPECT_EQ(GetProjectionFilePath(c.path), WString(c.prj));
        EXPECT_EQ(GetCodePageFilePath(c.path), WString(c.cpg));
    }
}

// Every file named from another's name takes this one rule: the last
// component's extension is replaced, and a name without one gets it
// appended (the shapefile engine refuses such a name before naming).
TEST(SideFiles, ExtensionReplacedOrAppended) {
    struct Case {
        const char16_t* path;
        const char16_t* side;
        bool hasExtension;
    } cases[] = {
        {u"\\a\\roads.shp", u"\\a\\roads.dbf", true}, {u"\\roads.SHP", u"\\roads.dbf", true},
        {u"roads.tar.shp", u"roads.tar.dbf", true},   {u"\\a\\roads.", u"\\a\\roads.dbf", true},
        {u"\\a\\roads", u"\\a\\roads.dbf", false},    {u"\\a.b\\roads", u"\\a.b\\roads.dbf", false},
        {u"/a.b/roads", u"/a.b/roads.dbf", false},    {u"", u".dbf", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text::ToUtf8(c.path));
        EXPECT_EQ(SideFilePath(c.path, u"dbf"), WString(c.side));
        EXPECT_EQ(HasExtension(c.path), c.hasExtension);
    }
}

TEST(WorldFileTest, ParsesSixNumbersOrRefuses) {
    struct Case {
        const char* text;
        bool ok;
        double pw, ph, x, y;
    };
    const Case cases[] = {
        {"0.5\n0\n0\n-2\n100\n200\n", true, 0.5, 2, 100, 200},
        {"0,5\r\n0\r\n0\r\n-2,25\r\n100,5\r\n200\r\n", true, 0.5, 2.25, 100.5, 200},
        {"  1.052095703780650 \n 0.0\n\t0.0\n -1.052095703780650\n 663570.5\n 4224014.25  \n\n",
         true, 1.052095703780650, 1.052095703780650, 663570.5, 4224014.25},
        {"1\n0\n0\n-1\n5\n", false, 0, 0, 0, 0},       // five numbers
        {"0\n0\n0\n-1\n5\n6\n", false, 0, 0, 0, 0},    // zero width
        {"1\n0\n0\n0\n5\n6\n", false, 0, 0, 0, 0},     // zero height
        {"1\n0\n0\n-1\nabc\n6\n", false, 0, 0, 0, 0},  // letters
        {"1\n0\n0\n-1\n5x\n6\n", false, 0, 0, 0, 0},   // trailing letters
        {"1\n0\n\n0\n-1\n5\n6\n", false, 0, 0, 0, 0},  // a blank line among them
        {"inf\n0\n0\n-1\n5\n6\n", false, 0, 0, 0, 0},  // not finite
        {"", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WorldFile w;
        ASSERT_EQ(ParseWorldFile(c.text, w), c.ok);
        if (!c.ok) continue;
        EXPECT_DOUBLE_EQ(w.pixelWidth, c.pw);
        EXPECT_DOUBLE_EQ(w.pixelHeight, c.ph);
        EXPECT_DOUBLE_EQ(w.leftX, c.x);
        EXPECT_DOUBLE_EQ(w.topY, c.y);
    }
    const std::pair<const char16_t*, const char16_t*> names[] = {
        {u"\\a\\x.bmp", u"\\a\\x.bpw"},    {u"\\a\\x.2bp", u"\\a\\x.2pw"},
        {u"\\a\\x.jpg", u"\\a\\x.jgw"},    {u"\\a\\x.sid", u"\\a\\x.sdw"},
        {u"\\a\\x.jpeg", u"\\a\\x.jpegw"}, {u"\\a\\x.tf", u"\\a\\x.tfw"}};
    for (auto& [image, world] : names) EXPECT_EQ(GetWorldFilePath(image), WString(world));
}
