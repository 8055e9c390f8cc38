// Server workspaces files: writing, reading back, the stored URL.
#include "map/server/server_workspaces.h"

#include <cstdio>

#include "tests/map/map_doubles.h"
#include "tests/support/run_command.h"

namespace {

class ServerWorkspaces : public MapTest {
protected:
    // Runs an XPath query on the host copy of a test file and returns what it prints; stderr is
    // dropped, so a bad query or missing file yields an empty string that fails the comparison.
    // The expression sits inside single quotes and must not contain one.
    std::string Xpath(const std::string& file, const std::string& expr) {
        std::string out = testsupport::RunCommand("xmllint --xpath '" + expr + "' '" + Host(file) +
                                                  "' 2>/dev/null");
        // Only one trailing newline is removed, so values that end in their own newline keep it.
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
};

TEST_F(ServerWorkspaces, SaveAndLoadRoundTrip) {
    CServerWorkspaces file;
    // The name holds an ampersand, double quotes and a non-ASCII letter, and the URL an ampersand,
    // so the save must escape them and the load must undo that escaping.
    ASSERT_NE(file.AddImageServerWorkspace(u"Roads & \"Rails\" \u00e9",
                                           u"http://maps.example:8080/q?a=1&b=2", u"Roads"),
              nullptr);
    ASSERT_TRUE(file.Save(u"\\Docs\\roads.mvd"));
    EXPECT_EQ(Xpath("Docs/roads.mvd", "string(/OMBRXL/@version)"), "1.0.1");
    EXPECT_EQ(Xpath("Docs/roads.mvd", "count(/OMBRXL/CONFIG/MAP/WORKSPACES/IMAGESERVERWORKSPACE)"),
              "1");
    // The query returns the unescaped value, with the accented letter as its UTF-8 bytes.
    EXPECT_EQ(Xpath("Docs/roads.mvd", "string(//IMAGESERVERWORKSPACE/@name)"),
              "Roads & \"Rails\" \xC3\xA9");
    EXPECT_EQ(Xpath("Docs/roads.mvd", "string(//IMAGESERVERWORKSPACE/@url)"),
              "http://maps.example:8080/q?a=1&b=2");
    EXPECT_EQ(Xpath("Docs/roads.mvd", "string(//IMAGESERVERWORKSPACE/@service)"), "Roads");

    CServerWorkspaces back;
    // The upper-case path shows that loading finds the saved file whatever the case of its name.
    ASSERT_TRUE(back.Load(u"\\DOCS\\ROADS.MVD"));
    WString name, url, service;
    ASSERT_TRUE(back.FindImageServerWorkspace(name, url, service));
    EXPECT_EQ(name, u"Roads & \"Rails\" \u00e9");
    EXPECT_EQ(url, u"http://maps.example:8080/q?a=1&b=2");
    EXPECT_EQ(service, u"Roads");
}

// A bare host, with or without a trailing slash or port, gets the servlet path appended once; a
// URL with its own path is kept unchanged; an ftp scheme, a missing scheme or port 99999 make the
// add return null.
TEST_F(ServerWorkspaces, StoredUrl) {
    const struct {
        const WChar* typed;
        const WChar* stored;
    } rows[] = {
        {u"http://h", u"http://h/servlet/com.qova.qovamap.Qovamap"},
        {u"http://h/", u"http://h/servlet/com.qova.qovamap.Qovamap"},
        {u"http://h:8080", u"http://h:8080/servlet/com.qova.qovamap.Qovamap"},
        {u"https://h", u"https://h/servlet/com.qova.qovamap.Qovamap"},
        {u"http://h/servlet/com.qova.qovamap.Qovamap",
         u"http://h/servlet/com.qova.qovamap.Qovamap"},
        {u"http://h/maps/x", u"http://h/maps/x"},
        {u"ftp://h", nullptr},
        {u"h", nullptr},
        {u"http://h:99999", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(text::ToUtf8(row.typed));
        // Each row uses a fresh object, so a rejected or accepted URL cannot affect the next row.
        CServerWorkspaces file;
        CXmlNode* workspace = file.AddImageServerWorkspace(u"n", row.typed, u"s");
        if (!row.stored) {
            EXPECT_EQ(workspace, nullptr);
            continue;
        }
        ASSERT_NE(workspace, nullptr);
        EXPECT_EQ(workspace->GetAttribute(u"url"), row.stored);
    }
}

// Rows pair file text with the load result and the service of the workspace found.
TEST_F(ServerWorkspaces, ReadingTakesTheFirstWorkspace) {
    const struct {
        const char* text;
        bool loads;
        // The first two rows show that a well-formed file without any workspace does not load. The
        // fourth shows that the search is not bound to the path Save writes: the workspace is
        // found outside any WORKSPACES element. Of two workspaces, the first wins.
        const char* service;  // of the workspace found, null for none
    } rows[] = {
        {"<OMBRXL><CONFIG><MAP/></CONFIG></OMBRXL>", false, nullptr},
        {"<OMBRXL><CONFIG><MAP><WORKSPACES/></MAP></CONFIG></OMBRXL>", false, nullptr},
        {"<OMBRXL><WORKSPACES><IMAGESERVERWORKSPACE name=\"a\" url=\"http://h/x\" "
         "service=\"first\"/>"
         "<IMAGESERVERWORKSPACE name=\"b\" url=\"http://h/y\" "
         "service=\"second\"/></WORKSPACES></OMBRXL>",
         true, "first"},
        {"<OMBRXL><X><Y><WORKSPACES><OTHER/></WORKSPACES></Y></X>"
         "<IMAGESERVERWORKSPACE name=\"a\" url=\"u\" service=\"deep\"/></OMBRXL>",
         true, "deep"},
        {"<OMBRXL><WORKSPACES>", false, nullptr},
        {"", false, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // The same file is overwritten on each row.
        Put("Docs/x.mvd", row.text);
        CServerWorkspaces file;
        EXPECT_EQ(file.Load(u"\\Docs\\x.mvd"), row.loads);
        WString name, url, service;
        // After a failed load, nothing is found either.
        EXPECT_EQ(file.FindImageServerWorkspace(name, url, service), row.service != nullptr);
        if (row.service) EXPECT_EQ(text::ToUtf8(service), row.service);
    }
    CServerWorkspaces missing;
    EXPECT_FALSE(missing.Load(u"\\Docs\\none.mvd"));
    // An object that has loaded and added nothing also refuses to save.
    EXPECT_FALSE(missing.Save(u"\\Docs\\none.mvd"));
}

}  // namespace
