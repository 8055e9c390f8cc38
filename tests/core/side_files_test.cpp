// The names of the files beside a data file, as the program and the desktop
// host both make them.
#include "core/side_files.h"

#include <gtest/gtest.h>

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
        {u"\\maps.v2\\roads", u"\\maps.v2\\roads.w", u"\\maps.v2\\roads.prj", u"\\maps.v2\\roads.cpg"},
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
