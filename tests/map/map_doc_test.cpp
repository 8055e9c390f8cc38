// Map documents: writing and reading .znm files, the coordinate-system
// decision when layers are added, failed saves, broken documents and new maps.
#include "map/layers/map_doc.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "core/xml_node.h"
#include "crs/coord_sys.h"
#include "crs/datum_table.h"
#include "crs/wkt.h"
#include "map/layers/jpeg_layer.h"
#include "map/layers/layer_factory.h"
#include "map/map_messages.h"
#include "platform/fs/fs.h"
#include "platform/win/msgbox.h"
#include "platform/win/winconst.h"
#include "resources/zres.h"
#include "tests/map/map_doubles.h"
#include "tests/support/run_command.h"

namespace {

// Converts wide strings to UTF-8 so they can be compared with the bytes that Put and Get exchange
// with host files, and so they can be streamed into gtest failure messages.
std::string Utf8(const WString& s) {
    return text::ToUtf8(s);
}

// The text a system has when our writer writes it.
WString WrittenWkt(const WChar* wkt) {
    // Parses the WKT, builds a system from it and formats that system again with FormatWkt's
    // second argument false. The result is exactly the text a save writes, so fixtures built from
    // it compare equal byte for byte. If no system can be created, the result is empty.
    CWktCoordSys parser;
    EXPECT_TRUE(parser.ParseWkt(wkt));
    std::unique_ptr<CCoordSys> cs = parser.CreateProjection();
    return cs ? FormatWkt(*cs, false) : WString();
}

// A view that records every OnUpdate hint and counts toolbar refreshes, so a test can check how
// many notifications a document operation sends to its views.
class RecordingView : public IMapDocView {
public:
    void OnUpdate(win::DocumentView*, LPARAM hint) override { hints.push_back(hint); }
    void UpdateEditToolbars() override { ++toolbarUpdates; }
    std::vector<LPARAM> hints;
    int toolbarUpdates = 0;
};

// Fixture for map document tests. SetUp computes the default system's written text once, so every
// .prj file and fixture in these tests can carry exactly what the writer produces.
class MapDoc : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        // wgs84_ is the default WKT after one parse and write. A .prj holding this text reads back
        // as a system equal to the document's, and a saved COORDSYS attribute reproduces it
        // unchanged.
        wgs84_ = Utf8(WrittenWkt(CMapDoc::kDefaultWkt));
    }
    // Two point layers: roads beside the document, wells elsewhere; both
    // with the document's system as our writer writes it.
    void MakeLayers() {
        // Roads sits beside the document in maps and wells lies in another folder. A document can
        // then name one dataset relatively and the other by an absolute path.
        MakePointShapefile("maps", "roads", {"-10 40", "5 50"});
        MakePointShapefile("data", "wells", {"1 45", "2 46"});
        Put("maps/roads.prj", wgs84_);
        Put("data/wells.prj", wgs84_);
    }
    // WKT quotes its names, so the text must be XML-escaped before it can sit inside a
    // double-quoted COORDSYS string attribute. Without this, the attribute would end at the first
    // quote.
    std::string Escaped(const std::string& wkt) {
        WString w = text::FromUtf8(wkt);
        XmlEscape(w);
        return Utf8(w);
    }
    std::string wgs84_;
};

// Puts a carriage return before every line feed, so "a\nb" becomes "a\r\nb". Fixtures are built
// this way because the writer's output is compared with them byte for byte and ends its lines with
// CRLF.
std::string Crlf(const std::string& lf) {
    std::string out;
    for (char c : lf) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The fixture covers escaped ampersands, angle brackets and quotes in the map name, a bookmark and
// a comment. It also has one relative and one absolute dataset name, scales, a hidden layer, an
// edit layer and hidden status and scale bars. Every one of these must survive a read and a write
// unchanged.
TEST_F(MapDoc, RoundTripsByteForByte) {
    MakeLayers();
    const std::string fixture = Crlf(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
        "<Zarnip>\n"
        "  <MAP name=\"Field &amp; survey\">\n"
        "    <PROPERTIES>\n"
        "      <ENVELOPE minx=\"-10.5\" miny=\"40\" maxx=\"5.25\" maxy=\"50\"/>\n"
        "      <COORDSYS string=\"" +
        Escaped(wgs84_) +
        "\"/>\n"
        "    </PROPERTIES>\n"
        "    <BOOKMARKS>\n"
        "      <BOOKMARK name=\"a &amp; b &lt; c &quot;d&quot;\" minx=\"1\" miny=\"2\" maxx=\"3\" "
        "maxy=\"4.5\"/>\n"
        "    </BOOKMARKS>\n"
        "    <LAYER name=\"Roads\" visible=\"false\" minscale=\"1:1000\" maxscale=\"1:50000\">\n"
        "      <DATASET name=\"roads.shp\"/>\n"
        "      <METADATA/>\n"
        "    </LAYER>\n"
        "    <LAYER name=\"Wells\" identify=\"true\" edit=\"true\">\n"
        "      <DATASET name=\"\\data\\wells.shp\"/>\n"
        "      <METADATA>\n"
        "        <COMMENTS>Dug &amp; drilled &lt;2004&gt;</COMMENTS>\n"
        "      </METADATA>\n"
        "    </LAYER>\n"
        "    <STATUSBAR visible=\"false\"/>\n"
        "    <SCALEBAR visible=\"false\"/>\n"
        "  </MAP>\n"
        "</Zarnip>\n");
    Put("maps/field.znm", fixture);

    CMapDoc doc;
    // Opening must raise no message box. Everything below is read only from the parsed document.
    ASSERT_TRUE(doc.OnOpenDocument(u"\\maps\\field.znm"));
    EXPECT_TRUE(MessageTexts().empty());
    CLayerList& layers = doc.GetLayers();
    ASSERT_EQ(layers.GetCount(), 2);
    EXPECT_EQ(layers.GetAt(0)->GetName(), u"Roads");
    EXPECT_FALSE(layers.GetAt(0)->IsVisible());
    // The minscale attribute "1:1000" is read as the number 1000.
    EXPECT_EQ(layers.GetAt(0)->GetMinScale(), 1000);
    EXPECT_EQ(layers.GetAt(1)->GetComments(), u"Dug & drilled <2004>");
    // edit="true" on Wells makes it the point edit layer, because the wells shapefile holds
    // points.
    EXPECT_EQ(layers.GetEditLayer(DisplayClass::Point), layers.GetAt(1));
    EXPECT_FALSE(mainWindow_.statusBarShown);
    EXPECT_FALSE(doc.IsScaleBarVisible());
    EXPECT_EQ(doc.GetMapTitle(), u"Field & survey");
    // The ENVELOPE is not kept as a plain extent: it becomes the bookmark named *Default*, holding
    // the same four values.
    CDoubleRect def;
    EXPECT_TRUE(mainWindow_.bookmarks.GetExtentByName(u"*Default*", def));
    EXPECT_EQ(def, CDoubleRect(-10.5, 40, 5.25, 50));

    // Writing must give back the fixture exactly, including attribute order, escaping and line
    // ends. A second document then reads that output and writes it again, so reading and writing
    // stay stable over two generations, not just one.
    ASSERT_TRUE(doc.WriteMapFile(u"\\maps\\again.znm"));
    EXPECT_EQ(Get("maps/again.znm"), fixture);

    CMapDoc second;
    ASSERT_TRUE(second.OnOpenDocument(u"\\maps\\again.znm"));
    ASSERT_TRUE(second.WriteMapFile(u"\\maps\\third.znm"));
    EXPECT_EQ(Get("maps/third.znm"), fixture);

    // Independent readers agree.
    int rc = -1;
    // xmllint --noout prints nothing for a well-formed file and reports the result through its
    // exit status, which RunCommand stores in rc.
    testsupport::RunCommand("xmllint --noout '" + Host("maps/again.znm") + "' 2>&1", &rc);
    EXPECT_EQ(rc, 0);
    auto xpath = [&](const std::string& expr) {
        std::string out = testsupport::RunCommand("xmllint --xpath '" + expr + "' '" +
                                                  Host("maps/again.znm") + "' 2>/dev/null");
        // xmllint ends its xpath output with a newline, which is removed before the comparison.
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    };
    EXPECT_EQ(xpath("string(/Zarnip/MAP/@name)"), "Field & survey");
    EXPECT_EQ(xpath("string(//BOOKMARK/@name)"), "a & b < c \"d\"");
    EXPECT_EQ(xpath("string(//ENVELOPE/@maxx)"), "5.25");
    EXPECT_EQ(xpath("string(//LAYER[2]/DATASET/@name)"), "\\data\\wells.shp");
    EXPECT_EQ(xpath("string(//LAYER[1]/@maxscale)"), "1:50000");
    EXPECT_EQ(xpath("string(//COMMENTS)"), "Dug & drilled <2004>");
    // The COORDSYS attribute must unescape to exactly wgs84_. projinfo must then accept the same
    // text, so the written system is readable outside the program too.
    std::string wkt = xpath("string(//COORDSYS/@string)");
    EXPECT_EQ(wkt, wgs84_);
    testsupport::RunCommand("projinfo '" + wkt + "' >/dev/null 2>&1", &rc);
    EXPECT_EQ(rc, 0) << wkt;
}

// The document states the default system, but its only layer carries UTM zone 33N. After reading,
// the map takes the layer's system, and it does so silently.
TEST_F(MapDoc, FirstLayerSystemReplacesTheDocumentsOnReading) {
    MakePointShapefile("maps", "utm", {"431000 5411000", "439000 5414000"});
    Put("maps/utm.prj", text::ToUtf8(kUtm33Wkt));
    Put("maps/m.znm",
        "<Zarnip><MAP><PROPERTIES><COORDSYS string=\"" + Escaped(wgs84_) +
            "\"/></PROPERTIES><LAYER><DATASET name=\"utm.shp\"/></LAYER></MAP></Zarnip>");
    CMapDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(u"\\maps\\m.znm"));
    ASSERT_NE(doc.GetMapCoordSys(), nullptr);
    // 43000 is the code the default system reports in the new-map test. A different code shows
    // that the document's COORDSYS did not survive.
    EXPECT_NE(doc.GetMapCoordSys()->GetProjectionCode(), 43000);
    EXPECT_EQ(doc.GetMapCoordSys()->GetProjectedName(), u"WGS_1984_UTM_Zone_33N");
    EXPECT_TRUE(MessageTexts().empty());
}

// A document written with comma decimals, CRLF line ends, a backslash path as the map name and a
// layer without a name attribute. The commas must read as decimal points, so "1,5" gives 1.5.
TEST_F(MapDoc, DesktopExportersFormOpens) {
    MakePointShapefile("out", "roads", {"1 2", "3 4"});
    Put("out/roads.prj", wgs84_);
    Put("out/map.znm",
        "<Zarnip>\r\n<MAP name=\"\\out\\map\">\r\n<PROPERTIES>\r\n"
        "<ENVELOPE minx=\"1,5\" miny=\"2,25\" maxx=\"3,5\" maxy=\"4\"/>\r\n"
        "<COORDSYS string=\"" +
            Escaped(wgs84_) +
            "\"/>\r\n</PROPERTIES>\r\n"
            "<LAYER visible=\"false\">\r\n<DATASET name=\"roads.shp\"/>\r\n</LAYER>\r\n"
            "</MAP>\r\n</Zarnip>\r\n");
    CMapDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(u"\\out\\map.znm"));
    EXPECT_EQ(doc.GetMapExtent(), CDoubleRect(1.5, 2.25, 3.5, 4));
    ASSERT_EQ(doc.GetLayers().GetCount(), 1);
    EXPECT_FALSE(doc.GetLayers().GetAt(0)->IsVisible());
    // A layer with no name attribute is named after its dataset file.
    EXPECT_EQ(doc.GetLayers().GetAt(0)->GetName(), u"roads.shp");
    EXPECT_EQ(doc.GetMapTitle(), u"\\out\\map");
}

// Saving under a .txt name replaces the extension with .znm. No .txt file is left, and a
// successful save clears the modified flag.
TEST_F(MapDoc, SavingToTxtWritesZnm) {
    CMapDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    doc.SetModifiedFlag(true);
    ASSERT_TRUE(doc.OnSaveDocument(u"\\Docs\\x.txt"));
    EXPECT_TRUE(HostExists("Docs/x.znm"));
    EXPECT_FALSE(HostExists("Docs/x.txt"));
    EXPECT_FALSE(doc.IsModified());
}

// The host files are renamed to upper case, while the document names the data set in lower case
// and again by a mixed-case absolute path. Both names must find the same files, and the second
// listing must be dropped.
TEST_F(MapDoc, UpperCaseDatasetNamesOpen) {
    MakePointShapefile("maps", "roads", {"1 2", "3 4"});
    Put("maps/roads.prj", wgs84_);
    Put("maps/roads.spi", "[Dataset Information]\r\nTitle=Roads of the valley\r\n");
    ASSERT_TRUE(ShellIn("maps",
                        "mv roads.shp ROADS.SHP && mv roads.shx ROADS.SHX && "
                        "mv roads.dbf ROADS.DBF && mv roads.prj ROADS.PRJ && "
                        "mv roads.spi ROADS.SPI"));
    // One pass uses a name that differs from the files only by case, and one pass uses the exact
    // case.
    for (const char* name : {"roads.shp", "ROADS.SHP"}) {
        SCOPED_TRACE(name);
        Put("maps/m.znm", std::string("<Zarnip><MAP><LAYER><DATASET name=\"") + name +
                              "\"/></LAYER><LAYER><DATASET name=\"\\MAPS\\Roads.Shp\"/></LAYER>"
                              "</MAP></Zarnip>");
        CMapDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(u"\\maps\\m.znm"));
        ASSERT_EQ(doc.GetLayers().GetCount(), 1);  // listed twice, opened once
        // The layer's name comes from the Title line of the renamed ROADS.SPI, so the sidecar file
        // is found despite the case difference.
        EXPECT_EQ(doc.GetLayers().GetAt(0)->GetName(), u"Roads of the valley");
        ASSERT_NE(doc.GetMapCoordSys(), nullptr);
        EXPECT_EQ(doc.GetMapCoordSys()->GetProjectionCode(), 43000);
        EXPECT_TRUE(MessageTexts().empty());
    }

    // A bare name beside a document on a storage card.
    char tmpl[] = "/tmp/zn-card-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string card = tmpl;
    std::string mounts = "\\Storage Card=" + card;
    setenv("ZARNIP_MOUNTS", mounts.c_str(), 1);
    // Resets the file layer's configuration so the mount set in the environment just before takes
    // effect.
    fs::ResetConfiguration();
    ASSERT_EQ(std::system(("cp '" + Host("maps") + "'/ROADS.* '" + card + "/'").c_str()), 0);
    std::string doc = "<Zarnip><MAP><LAYER><DATASET name=\"roads.shp\"/></LAYER></MAP></Zarnip>";
    ASSERT_TRUE(fs::WriteWholeFile(u"\\Storage Card\\card.znm", doc.data(), doc.size()));
    CMapDoc onCard;
    // The path is given in lower case, so the mount name must also match regardless of case. The
    // bare dataset name resolves beside the document on the card.
    ASSERT_TRUE(onCard.OnOpenDocument(u"\\storage card\\card.znm"));
    EXPECT_EQ(onCard.GetLayers().GetCount(), 1);
    (void)std::system(("rm -rf '" + card + "'").c_str());
}

// Without a Docs/Zarnip.prj, a new map takes the default system and the whole world as its extent.
TEST_F(MapDoc, NewMapTakesTheDefaultSystem) {
    CMapDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    ASSERT_NE(doc.GetMapCoordSys(), nullptr);
    EXPECT_EQ(doc.GetMapCoordSys()->GetProjectionCode(), 43000);
    EXPECT_EQ(doc.GetMapCoordSys()->GetGeographicName(), u"GCS_WGS_1984");
    EXPECT_EQ(doc.GetMapExtent(), CDoubleRect(-180, -90, 180, 90));

    // Once Docs/Zarnip.prj exists, the next new map takes its system instead, and its extent is
    // empty.
    Put("Docs/Zarnip.prj", text::ToUtf8(kUtm33Wkt));
    ASSERT_TRUE(doc.OnNewDocument());
    ASSERT_NE(doc.GetMapCoordSys(), nullptr);
    EXPECT_EQ(doc.GetMapCoordSys()->GetProjectedName(), u"WGS_1984_UTM_Zone_33N");
    EXPECT_TRUE(doc.GetMapExtent().IsEmpty());
}

// One row per outcome of adding a layer.
TEST_F(MapDoc, CoordinateSystemDecision) {
    enum MapSys { None, Geo, Proj };
    enum LayerPrj { Equal, Unequal, AbsentGeoExtent, AbsentProjExtent };
    struct Row {
        const char* what;
        MapSys map;
        bool mapHasLayers;
        LayerPrj prj;
        bool reprojectable;
        // 0 queues no answer. Rows that expect a question queue the answer the simulated user
        // gives.
        int answer;  // IDYES / IDNO for questions
        // expected
        bool added;
        // A message resource id. Only the leading characters of the shown text are compared with
        // its loaded string.
        UINT messageId;          // 0 none
        const WChar* resultSys;  // name of the resulting map system; u"?" unknown
        // The number of OnUpdate hints the attached view must receive during AddLayer. Every row
        // expects none.
        int notified;
    } rows[] = {
        {"no map system takes the layer's", None, false, Unequal, false, 0, true, 0,
         u"WGS_1984_UTM_Zone_33N", 0},
        {"first layer brings its system", Geo, false, Unequal, false, 0, true, 0,
         u"WGS_1984_UTM_Zone_33N", 0},
        {"equal system", Geo, true, Equal, false, 0, true, 0, u"GCS_WGS_1984", 0},
        {"unequal system refused", Geo, true, Unequal, false, 0, false, 8017, u"GCS_WGS_1984", 0},
        {"unequal but reprojectable", Geo, true, Unequal, true, 0, true, 0, u"GCS_WGS_1984", 0},
        {"no prj, geographic extent, yes", Geo, true, AbsentGeoExtent, false, IDYES, true, 7402,
         u"GCS_WGS_1984", 0},
        {"no prj, geographic extent, no", Geo, true, AbsentGeoExtent, false, IDNO, false, 7402,
         u"GCS_WGS_1984", 0},
        {"no prj on an empty geographic map asks too", Geo, false, AbsentGeoExtent, false, IDYES,
         true, 7402, u"GCS_WGS_1984", 0},
        {"no prj, projected extent on geographic map, yes", Geo, true, AbsentProjExtent, false,
         IDYES, true, 7405, u"?", 0},
        {"no prj, projected extent on geographic map, no", Geo, true, AbsentProjExtent, false, IDNO,
         false, 7405, u"GCS_WGS_1984", 0},
        {"no prj, projected extent on an empty geographic map asks too", Geo, false,
         AbsentProjExtent, false, IDNO, false, 7405, u"GCS_WGS_1984", 0},
        {"no prj on a projected map, yes", Proj, true, AbsentProjExtent, false, IDYES, true, 7403,
         u"WGS_1984_UTM_Zone_33N", 0},
        {"no prj on a projected map, no", Proj, true, AbsentGeoExtent, false, IDNO, false, 7403,
         u"WGS_1984_UTM_Zone_33N", 0},
        {"neither has a system", None, true, AbsentGeoExtent, false, 0, true, 0, u"", 0},
    };
    // base gives the map an existing layer. geo and proj hold the same kind of points, in
    // degree-sized and in metre-sized coordinates.
    MakePointShapefile("d", "base", {"-10 40", "5 50"});
    MakePointShapefile("d", "geo", {"-10 40", "5 50"});
    MakePointShapefile("d", "proj", {"431000 5411000", "439000 5414000"});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Clears the message box log, the queued answers and the beeps between rows.
        win::ResetForTests();
        CMapDoc doc;
        RecordingView view;
        // Starts from a map without a system. Geo and Proj rows then set one, while None rows
        // leave it empty.
        doc.ResetMap(false);
        if (r.map == Geo) doc.SetMapCoordSys(MakeCoordSys(CMapDoc::kDefaultWkt), false);
        if (r.map == Proj) doc.SetMapCoordSys(MakeCoordSys(kUtm33Wkt), false);
        if (r.mapHasLayers) {
            auto* base = new CTestShapeLayer();
            ASSERT_TRUE(base->Open(u"\\d\\base.shp"));
            base->SetMapCoordSysRef(nullptr);
            doc.GetLayers().AddTail(std::unique_ptr<CLayer>(base));
        }
        // Rows without a .prj choose their extent through the data set: proj for a projected
        // extent, geo for a geographic one.
        std::string name = r.prj == AbsentProjExtent ? "proj" : "geo";
        std::string prjPath = "d/" + name + ".prj";
        // Any .prj left by an earlier row is removed first, so Absent rows really have none. Equal
        // and Unequal rows then write theirs afresh.
        std::remove(Host(prjPath).c_str());
        if (r.prj == Equal) Put(prjPath, wgs84_);
        if (r.prj == Unequal) Put(prjPath, text::ToUtf8(kUtm33Wkt));
        auto layer = std::make_unique<CTestShapeLayer>();
        ASSERT_TRUE(layer->Open(text::FromUtf8("\\d\\" + name + ".shp").c_str()));
        layer->SetReprojectable(r.reprojectable);
        // The answer is queued before the add, because the question is asked inside AddLayer.
        if (r.answer) win::QueueMessageBoxAnswers({r.answer});
        doc.AddView(&view);
        // AddLayer returns null when the layer is refused. The view is attached only around this
        // call, so only the hints this call sends are counted.
        bool added = doc.AddLayer(std::move(layer), 0) != nullptr;
        doc.RemoveView(&view);
        EXPECT_EQ(static_cast<int>(view.hints.size()), r.notified);
        EXPECT_EQ(added, r.added);
        auto log = win::MessageBoxLog();
        if (r.messageId == 0) {
            EXPECT_TRUE(log.empty());
            EXPECT_TRUE(Beeps().empty());
        } else {
            ASSERT_EQ(log.size(), 1u);
            // Only the first ten characters are compared, so any text filled in after them does
            // not affect the match.
            EXPECT_EQ(log[0].text.substr(0, 10), LoadMapString(r.messageId).substr(0, 10));
            ASSERT_EQ(Beeps().size(), 1u);
            // Message 8017 is a refusal and beeps with the hand icon. Every other message here
            // beeps with the exclamation icon.
            EXPECT_EQ(Beeps()[0], r.messageId == 8017 ? MB_ICONHAND : MB_ICONEXCLAMATION);
        }
        CCoordSys* cs = doc.GetMapCoordSys();
        // resultSys "" means the map must end with no system. "?" means it must end with a system
        // of code 0.
        if (WString(r.resultSys) == u"") {
            EXPECT_EQ(cs, nullptr);
        } else if (WString(r.resultSys) == u"?") {
            ASSERT_NE(cs, nullptr);
            EXPECT_EQ(cs->GetProjectionCode(), 0);
        } else {
            ASSERT_NE(cs, nullptr);
            EXPECT_EQ(cs->IsGeographic() ? cs->GetGeographicName() : cs->GetProjectedName(),
                      r.resultSys);
        }
    }
}

// A .prj that is there but cannot be read is told as such, with the reason,
// before the question a layer without one gets; on a map without a system it
// is told alone.
TEST_F(MapDoc, AProjectionFileThatCannotBeReadIsToldAsSuch) {
    // The map needs a layer for the question to be asked. geo.prj starts like WKT but cannot be
    // parsed.
    MakePointShapefile("d", "base", {"-10 40", "5 50"});
    MakePointShapefile("d", "geo", {"-10 40", "5 50"});
    Put("d/geo.prj", "GEOGCS[garbage \x01\x02");
    const WString notWkt =
        u"The projection file '\\d\\geo.prj' of the layer geo.shp cannot be read. It does not "
        u"hold a coordinate system the program can read.";
    struct Row {
        const char* what;
        bool mapSystem;
        uint32_t openError;  // fails opening the .prj (0: it opens)
        // The message texts expected, in order. When there is a question, the reason and the
        // question share one box, joined by a newline.
        std::vector<WString> boxes;
    } rows[] = {
        {"unreadable text, geographic map",
         true,
         0,
         {notWkt + u"\nThe layer geo.shp appears to be in geographic coordinates. Do you want to "
                   u"assume the projection is GCS_WGS_1984 ?"}},
        {"unreadable text, no map system", false, 0, {notWkt}},
        {"a file that does not open",
         true,
         fs::kErrorAccessDenied,
         {u"The projection file '\\d\\geo.prj' of the layer geo.shp cannot be read. Access is "
          u"denied.\nThe layer geo.shp appears to be in geographic coordinates. Do you want to "
          u"assume the projection is GCS_WGS_1984 ?"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        win::ResetForTests();
        // Clears any file fault armed by an earlier row.
        fs::test::Reset();
        CMapDoc doc;
        doc.ResetMap(false);
        if (r.mapSystem) {
            doc.SetMapCoordSys(MakeCoordSys(CMapDoc::kDefaultWkt), false);
            auto* base = new CTestShapeLayer();
            ASSERT_TRUE(base->Open(u"\\d\\base.shp"));
            base->SetMapCoordSysRef(nullptr);
            doc.GetLayers().AddTail(std::unique_ptr<CLayer>(base));
        }
        auto layer = std::make_unique<CTestShapeLayer>();
        ASSERT_TRUE(layer->Open(u"\\d\\geo.shp"));
        // The fault is armed only after the layer has been opened. Opening the shapefile therefore
        // succeeds, and only the later read of its .prj fails, with access denied.
        if (r.openError) fs::test::FailPath(u"\\d\\geo.prj", r.openError);
        win::QueueMessageBoxAnswers({IDYES});
        // The layer is added in every row, because the queued IDYES accepts the assumed system
        // wherever the question is asked.
        EXPECT_NE(doc.AddLayer(std::move(layer), 0), nullptr);
        EXPECT_EQ(MessageTexts(), r.boxes);
    }
    // Leaves no injected file fault behind for later tests.
    fs::test::Reset();
}

// A layer without a system whose coordinates are not degrees would cost a
// geographic map its system: the user is asked, and No changes nothing, not
// even what a save writes.
TEST_F(MapDoc, ALayerNotInDegreesAsksBeforeTheMapLosesItsSystem) {
    MakeLayers();
    // The survey points are metre-sized, so they cannot be read as degrees on the geographic map.
    MakePointShapefile("maps", "survey", {"431000 5411000", "439000 5414000"});
    Put("maps/m.znm", "<Zarnip><MAP name=\"Valley\"><PROPERTIES><COORDSYS string=\"" +
                          Escaped(wgs84_) +
                          "\"/></PROPERTIES><LAYER><DATASET name=\"roads.shp\"/>"
                          "</LAYER></MAP></Zarnip>");
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "yes" : "no");
        win::ResetForTests();
        CMapDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(u"\\maps\\m.znm"));
        // This save is made before the question, so after a No the same save can be compared with
        // it byte for byte.
        ASSERT_TRUE(doc.OnSaveDocument(u"\\maps\\before.znm"));
        // The pointer is kept so a No can be shown to leave the very same system object in place,
        // not just an equal copy.
        const CCoordSys* system = doc.GetMapCoordSys();
        win::QueueMessageBoxAnswers({answer});
        CLayer* added = nullptr;
        // AddLayerFromPath returns true only when the user answers Yes.
        EXPECT_EQ(doc.AddLayerFromPath(u"\\maps\\survey.shp", &added), answer == IDYES);
        ASSERT_EQ(MessageTexts().size(), 1u);
        EXPECT_EQ(
            MessageTexts()[0],
            u"The layer survey.shp has no projection information and its coordinates are not in "
            u"degrees. Do you want to show the map without a projection ?");
        ASSERT_EQ(win::MessageBoxLog().size(), 1u);
        EXPECT_EQ(win::MessageBoxLog()[0].type, static_cast<UINT>(MB_YESNO | MB_ICONEXCLAMATION));
        ASSERT_NE(doc.GetMapCoordSys(), nullptr);
        if (answer == IDNO) {
            EXPECT_EQ(added, nullptr);
            EXPECT_EQ(doc.GetMapCoordSys(), system);
            EXPECT_EQ(doc.GetMapCoordSys()->GetGeographicName(), u"GCS_WGS_1984");
            EXPECT_EQ(doc.GetLayers().GetCount(), 1);
            ASSERT_TRUE(doc.OnSaveDocument(u"\\maps\\after.znm"));
            EXPECT_EQ(Get("maps/after.znm"), Get("maps/before.znm"));
        } else {
            EXPECT_NE(added, nullptr);
            // After a Yes, the map keeps a system object, but one with code 0 rather than none.
            EXPECT_EQ(doc.GetMapCoordSys()->GetProjectionCode(), 0);
            EXPECT_EQ(doc.GetLayers().GetCount(), 2);
        }
    }
}

// The harbour chart of the sample data reads its .prj as its own system:
// alone it makes the map's; added to the sample map (geographic, WGS 1984),
// an image that cannot be reprojected is refused and the map stays as it was.
TEST_F(MapDoc, TheSampleChartBringsItsSystem) {
    // Copies the sample documents and data into the Maps folder of the test's file system.
    ASSERT_TRUE(ShellIn("Maps", "cp '" + std::string(ZN_SOURCE_DIR) + "'/data/Samples/* ."));
    CMapDoc harbour;
    ASSERT_TRUE(harbour.OnOpenDocument(u"\\Maps\\Harbour.znm"));
    ASSERT_EQ(harbour.GetLayers().GetCount(), 1);
    ASSERT_NE(harbour.GetMapCoordSys(), nullptr);
    // The harbour document's layer brings its own projected system, which becomes the map's.
    EXPECT_EQ(harbour.GetMapCoordSys()->GetProjectionCode(), 43020);
    EXPECT_EQ(harbour.GetMapCoordSys()->GetProjectedName(),
              u"NAD83(HARN) / Massachusetts Mainland");
    EXPECT_TRUE(MessageTexts().empty());

    CMapDoc sample;
    ASSERT_TRUE(sample.OnOpenDocument(u"\\Maps\\Sample.znm"));
    ASSERT_TRUE(sample.OnSaveDocument(u"\\Maps\\before.znm"));
    const int layers = sample.GetLayers().GetCount();
    CLayer* added = nullptr;
    // The sample map is geographic. The chart's projected system does not match it and cannot be
    // reprojected, so the chart is refused.
    EXPECT_FALSE(sample.AddLayerFromPath(u"\\Maps\\n13250i.sid", &added));
    EXPECT_EQ(added, nullptr);
    ASSERT_EQ(MessageTexts().size(), 1u);
    EXPECT_EQ(
        MessageTexts()[0],
        u"The map projection for layer 'n13250i.sid' doesn't match the current map projection.");
    EXPECT_EQ(sample.GetLayers().GetCount(), layers);
    ASSERT_NE(sample.GetMapCoordSys(), nullptr);
    EXPECT_EQ(sample.GetMapCoordSys()->GetGeographicName(), u"GCS_WGS_1984");
    ASSERT_TRUE(sample.OnSaveDocument(u"\\Maps\\after.znm"));
    // A refused add must leave nothing that a save would write differently.
    EXPECT_EQ(Get("Maps/after.znm"), Get("Maps/before.znm"));
}

// A save that fails at any step keeps the old file and leaves no temporary.
TEST_F(MapDoc, FailedSavesKeepTheOldFile) {
    CMapDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    doc.SetMapTitle(u"First");
    ASSERT_TRUE(doc.OnSaveDocument(u"\\Docs\\m.znm"));
    const std::string before = Get("Docs/m.znm");
    // A longer title makes the new content differ from the saved file, so any partial write would
    // show in the comparison.
    doc.SetMapTitle(u"Second version with a longer title");
    struct Fault {
        const char* what;
        std::function<void()> arm;
    } faults[] = {
        {"first write fails", [] { fs::test::FailNthWrite(1); }},
        {"disk full after 10 bytes", [] { fs::test::SetWriteBudget(10); }},
        {"disk full at once", [] { fs::test::SetWriteBudget(0); }},
        {"the target cannot be replaced",
         [] { fs::test::FailPath(u"\\Docs\\m.znm", fs::kErrorAccessDenied); }},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        doc.SetModifiedFlag(true);
        f.arm();
        EXPECT_FALSE(doc.OnSaveDocument(u"\\Docs\\m.znm"));
        // Faults are cleared before the checks, so Get and HostList read the real files.
        fs::test::Reset();
        // A failed save must leave the document modified, so the changes are not silently
        // considered saved.
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(Get("Docs/m.znm"), before);
        // Only m.znm remains in the folder, so no temporary file from the failed save is left
        // behind.
        EXPECT_EQ(HostList("Docs"), std::vector<std::string>{"m.znm"});
    }
    // With no fault armed, the same save succeeds and writes the new title.
    ASSERT_TRUE(doc.OnSaveDocument(u"\\Docs\\m.znm"));
    EXPECT_NE(Get("Docs/m.znm"), before);
}

TEST_F(MapDoc, BrokenDocumentsTellTheUser) {
    MakePointShapefile("maps", "roads", {"1 2", "3 4"});
    Put("maps/roads.prj", wgs84_);
    ::mkdir(Host("maps/folder.shp").c_str(), 0755);
    Put("maps/junk.shp", "junk");
    std::string deep;
    // Builds 300 nested opening tags with no closing tags, for the deep nesting row.
    for (int i = 0; i < 300; ++i) deep += "<A>";
    struct Row {
        const char* what;
        std::string bytes;
        bool opens;
        // When set, the box must hold a second line after a newline.
        bool reason;  // a second line with the parser's reason
        int layers;
        bool defaultBookmark;
        // When set, the only box is "Error opening '…'" with this text. Several missing data sets
        // are joined by "', '".
        const char16_t* told = nullptr;  // a layer not opened (missing or not readable), named once
    } rows[] = {
        {"empty", "", false, true, 0, false},
        {"truncated", "<Zarnip><MAP><LAYER><DATASET name=\"roads.shp\"/>", false, true, 0, false},
        {"binary", std::string("\x00\x01\xff\xfe\x80<", 6), false, true, 0, false},
        {"wrong root", "<Other><MAP/></Other>", false, true, 0, false},
        {"no MAP", "<Zarnip><PLAN/></Zarnip>", false, true, 0, false},
        {"deep nesting", "<Zarnip>" + deep, false, true, 0, false},
        {"envelope with text",
         "<Zarnip><MAP><PROPERTIES><ENVELOPE minx=\"a\" miny=\"0\" maxx=\"1\" "
         "maxy=\"1\"/></PROPERTIES></MAP></Zarnip>",
         true, false, 0, false},
        {"envelope reversed",
         "<Zarnip><MAP><PROPERTIES><ENVELOPE minx=\"5\" miny=\"0\" maxx=\"1\" "
         "maxy=\"1\"/></PROPERTIES></MAP></Zarnip>",
         true, false, 0, false},
        {"envelope infinite",
         "<Zarnip><MAP><PROPERTIES><ENVELOPE minx=\"-1e999\" miny=\"0\" maxx=\"1\" "
         "maxy=\"1\"/></PROPERTIES></MAP></Zarnip>",
         true, false, 0, false},
        {"coordsys that does not parse",
         "<Zarnip><MAP><PROPERTIES><COORDSYS string=\"NOTWKT[\"/></PROPERTIES><LAYER><DATASET "
         "name=\"roads.shp\"/></LAYER></MAP></Zarnip>",
         true, false, 1, false},
        {"layer without dataset",
         "<Zarnip><MAP><LAYER name=\"x\"/><LAYER><DATASET "
         "name=\"roads.shp\"/></LAYER></MAP></Zarnip>",
         true, false, 1, false},
        {"dataset naming a folder",
         "<Zarnip><MAP><LAYER><DATASET name=\"folder.shp\"/></LAYER></MAP></Zarnip>", true, false,
         0, false, u"\\maps\\folder.shp"},
        {"dataset missing",
         "<Zarnip><MAP><LAYER><DATASET name=\"gone.shp\"/></LAYER><LAYER><DATASET "
         "name=\"roads.shp\"/></LAYER></MAP></Zarnip>",
         true, false, 1, false, u"\\maps\\gone.shp"},
        {"two datasets missing: one message names both",
         "<Zarnip><MAP><LAYER><DATASET name=\"gone.shp\"/></LAYER><LAYER><DATASET "
         "name=\"roads.shp\"/></LAYER><LAYER><DATASET name=\"lost.shp\"/></LAYER></MAP></Zarnip>",
         true, false, 1, false, u"\\maps\\gone.shp', '\\maps\\lost.shp"},
        {"dataset that does not open",
         "<Zarnip><MAP><LAYER><DATASET name=\"junk.shp\"/></LAYER></MAP></Zarnip>", true, false, 0,
         false, u"\\maps\\junk.shp"},
        {"good envelope",
         "<Zarnip><MAP><PROPERTIES><ENVELOPE minx=\"0\" miny=\"0\" maxx=\"1\" "
         "maxy=\"1\"/></PROPERTIES></MAP></Zarnip>",
         true, false, 0, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        win::ResetForTests();
        Put("maps/bad.znm", r.bytes);
        CMapDoc doc;
        EXPECT_EQ(doc.OnOpenDocument(u"\\maps\\bad.znm"), r.opens);
        auto texts = MessageTexts();
        if (r.told) {
            // A layer that cannot be opened does not fail the document. It only produces this one
            // box.
            EXPECT_EQ(texts, std::vector<WString>{u"Error opening '" + WString(r.told) + u"'"});
        } else if (r.opens) {
            EXPECT_TRUE(texts.empty());
        } else {
            ASSERT_EQ(texts.size(), 1u);
            // A document that fails to open is reported by a box naming the map file. A newline
            // shows whether the parser's reason follows.
            const WString first = u"Error opening map '\\maps\\bad.znm'";
            EXPECT_EQ(texts[0].substr(0, first.size()), first);
            EXPECT_EQ(texts[0].find(u'\n') != WString::npos, r.reason) << Utf8(texts[0]);
            EXPECT_EQ(Beeps(), std::vector<UINT>{MB_ICONHAND});
        }
        EXPECT_EQ(doc.GetLayers().GetCount(), r.layers);
        CDoubleRect def;
        // Only a valid envelope becomes the *Default* bookmark. Text, reversed or infinite values
        // are dropped without a message.
        EXPECT_EQ(mainWindow_.bookmarks.GetExtentByName(u"*Default*", def), r.defaultBookmark);
        // A document that did not open is left as it was (a new one has no
        // extent); one that stores none shows its layers whole, or else
        // the default geographic map's world.
        CDoubleRect expected;
        expected.SetEmpty();
        // An opened document with no stored extent and no layers shows the whole world. With
        // layers, it shows their full extent. A failed open leaves the document's extent empty.
        if (r.opens && !r.layers) expected = CDoubleRect(-180, -90, 180, 90);
        if (r.opens && r.layers) doc.GetLayers().GetFullExtent(expected, false);
        if (!r.defaultBookmark) EXPECT_EQ(doc.GetMapExtent(), expected);
        // The main window's bookmarks persist across rows, so the *Default* bookmark is removed
        // before the next row.
        mainWindow_.bookmarks.RemoveBookmarks(true);
    }
}

// Saving while a card is missing keeps the layers that were on it.
TEST_F(MapDoc, MissingLayersAreWrittenBack) {
    // Two layers open and two layers on "\Storage Card" are missing. The missing ones are
    // interleaved with the open ones, so keeping their order can be checked.
    MakePointShapefile("maps", "roads", {"1 2", "3 4"});
    MakePointShapefile("maps", "rivers", {"1 2", "3 4"});
    Put("maps/roads.prj", wgs84_);
    Put("maps/rivers.prj", wgs84_);
    const std::string fixture = Crlf(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
        "<Zarnip>\n"
        "  <MAP>\n"
        "    <PROPERTIES>\n"
        "      <ENVELOPE minx=\"1\" miny=\"2\" maxx=\"3\" maxy=\"4\"/>\n"
        "      <COORDSYS string=\"" +
        Escaped(wgs84_) +
        "\"/>\n"
        "    </PROPERTIES>\n"
        "    <BOOKMARKS/>\n"
        "    <LAYER name=\"Card top\">\n"
        "      <DATASET name=\"\\Storage Card\\top.shp\"/>\n"
        "      <METADATA/>\n"
        "    </LAYER>\n"
        "    <LAYER name=\"Roads\">\n"
        "      <DATASET name=\"roads.shp\"/>\n"
        "      <METADATA/>\n"
        "    </LAYER>\n"
        "    <LAYER name=\"Card middle\" visible=\"false\">\n"
        "      <DATASET name=\"\\Storage Card\\middle.shp\"/>\n"
        "      <METADATA>\n"
        "        <COMMENTS>kept &amp; safe</COMMENTS>\n"
        "      </METADATA>\n"
        "    </LAYER>\n"
        "    <LAYER name=\"Rivers\">\n"
        "      <DATASET name=\"rivers.shp\"/>\n"
        "      <METADATA/>\n"
        "    </LAYER>\n"
        "    <STATUSBAR visible=\"true\"/>\n"
        "    <SCALEBAR visible=\"true\"/>\n"
        "  </MAP>\n"
        "</Zarnip>\n");
    Put("maps/m.znm", fixture);
    CMapDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(u"\\maps\\m.znm"));
    EXPECT_EQ(doc.GetLayers().GetCount(), 2);
    // Missing layers are not in the layer list, but are held by the document so it can write them
    // back.
    EXPECT_EQ(doc.GetKeptLayerCount(), 2);
    // The user is told once, with both.
    EXPECT_EQ(MessageTexts(), std::vector<WString>{u"Error opening '\\Storage Card\\top.shp', "
                                                   u"'\\Storage Card\\middle.shp'"});
    ASSERT_TRUE(doc.WriteMapFile(u"\\maps\\m.znm"));
    // The write puts each kept layer back in its original place, with its name, visibility and
    // comments, so the file comes out unchanged.
    EXPECT_EQ(Get("maps/m.znm"), fixture);

    // With its anchor removed, a kept layer moves up to the next one above.
    doc.GetLayers().RemoveLayer(doc.GetLayers().GetAt(0));
    ASSERT_TRUE(doc.WriteMapFile(u"\\maps\\n.znm"));
    std::string n = Get("maps/n.znm");
    EXPECT_LT(n.find("Card top"), n.find("Card middle"));
    EXPECT_LT(n.find("Card middle"), n.find("Rivers"));

    // ResetMap(true) also drops the kept layers.
    doc.ResetMap(true);
    EXPECT_EQ(doc.GetKeptLayerCount(), 0);
}

// Layers whose files are there but do not open (a shapefile without its
// index, an image without its world file, an unknown kind) are kept like
// missing ones, the user is told once, and "Save As" into another folder
// keeps every relative dataset name pointing at the same file.
TEST_F(MapDoc, LayersThatDoNotOpenAreKeptAndSaveAsMovesTheirPaths) {
    MakePointShapefile("maps", "roads", {"1 2", "3 4"});
    MakePointShapefile("maps", "survey", {"1 2", "3 4"});
    Put("maps/roads.prj", wgs84_);
    Put("maps/survey.prj", wgs84_);
    // Without its .shx index, survey.shp exists but cannot be opened.
    ASSERT_EQ(::unlink(Host("maps/survey.shx").c_str()), 0);
    // photo.jpg has no world file beside it, and odd.xyz has an extension no layer kind handles.
    // Both therefore fail to open as well.
    Put("maps/photo.jpg", "\xff\xd8\xff\xd9");
    Put("maps/odd.xyz", "?");
    const std::string fixture = Crlf(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
        "<Zarnip>\n"
        "  <MAP>\n"
        "    <PROPERTIES>\n"
        "      <ENVELOPE minx=\"1\" miny=\"2\" maxx=\"3\" maxy=\"4\"/>\n"
        "      <COORDSYS string=\"" +
        Escaped(wgs84_) +
        "\"/>\n"
        "    </PROPERTIES>\n"
        "    <BOOKMARKS/>\n"
        "    <LAYER name=\"Survey\" visible=\"false\" minscale=\"1:5000\">\n"
        "      <DATASET name=\"survey.shp\"/>\n"
        "      <METADATA>\n"
        "        <COMMENTS>walked in May</COMMENTS>\n"
        "      </METADATA>\n"
        "    </LAYER>\n"
        "    <LAYER name=\"Roads\">\n"
        "      <DATASET name=\"roads.shp\"/>\n"
        "      <METADATA/>\n"
        "    </LAYER>\n"
        "    <LAYER name=\"Photo\">\n"
        "      <DATASET name=\"photo.jpg\"/>\n"
        "      <METADATA/>\n"
        "    </LAYER>\n"
        "    <LAYER name=\"Odd\">\n"
        "      <DATASET name=\"odd.xyz\"/>\n"
        "      <METADATA/>\n"
        "    </LAYER>\n"
        "    <LAYER name=\"Gone\">\n"
        "      <DATASET name=\"gone.shp\"/>\n"
        "      <METADATA/>\n"
        "    </LAYER>\n"
        "    <STATUSBAR visible=\"true\"/>\n"
        "    <SCALEBAR visible=\"true\"/>\n"
        "  </MAP>\n"
        "</Zarnip>\n");
    Put("maps/m.znm", fixture);
    CMapDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(u"\\maps\\m.znm"));
    EXPECT_EQ(doc.GetLayers().GetCount(), 1);
    // Only roads opens. survey, photo, odd and gone are all kept.
    EXPECT_EQ(doc.GetKeptLayerCount(), 4);
    // One message for every layer not opened, whatever the reason.
    EXPECT_EQ(MessageTexts(),
              std::vector<WString>{u"Error opening '\\maps\\survey.shp', '\\maps\\photo.jpg', "
                                   u"'\\maps\\odd.xyz', '\\maps\\gone.shp'"});
    // Written back unchanged, including survey's scale, visibility and comments, which were never
    // loaded into an open layer.
    ASSERT_TRUE(doc.WriteMapFile(u"\\maps\\m.znm"));
    EXPECT_EQ(Get("maps/m.znm"), fixture);

    // Save As elsewhere: the copy names the same files, and opens them.
    ::mkdir(Host("backup").c_str(), 0755);
    ASSERT_TRUE(doc.OnSaveDocument(u"\\backup\\copy.znm"));
    std::string copy = Get("backup/copy.znm");
    for (const char* name : {"survey.shp", "roads.shp", "photo.jpg", "odd.xyz", "gone.shp"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(copy.find(std::string("<DATASET name=\"\\maps\\") + name + "\"/>"),
                  std::string::npos);
    }
    EXPECT_NE(copy.find("<COMMENTS>walked in May</COMMENTS>"), std::string::npos);
    EXPECT_NE(copy.find("minscale=\"1:5000\""), std::string::npos);
    CMapDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(u"\\backup\\copy.znm"));
    ASSERT_EQ(reopened.GetLayers().GetCount(), 1);
    // The copy's roads layer resolves to the original file in maps. The other four layers are kept
    // again.
    EXPECT_EQ(reopened.GetLayers().GetAt(0)->GetPath(), u"\\maps\\roads.shp");
    EXPECT_EQ(reopened.GetKeptLayerCount(), 4);
}

// A FIFO where a file is expected (the document itself, a layer's data set,
// its world file, its table) is refused at once: the open never waits for a
// writer, and the layer is kept for saving like any that does not open.
TEST_F(MapDoc, SpecialFilesAreRefusedWithoutWaiting) {
    struct Row {
        const char* what;
        const char* fifo;     // made a FIFO
        const char* dataset;  // the document's layer
        bool opens;
    } rows[] = {
        {"map document", "maps/m.znm", "roads.shp", false},
        {"layer data set", "maps/roads.shp", "roads.shp", true},
        {"table", "maps/roads.dbf", "roads.shp", true},
        {"world file", "maps/photo.jgw", "photo.jpg", true},
    };
    // The picture layer that reads its world file.
    UseBuiltInLayerClass(LayerKind::Jpeg);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        win::ResetForTests();
        // The folder is cleared each row, because the previous row left a FIFO in place of one of
        // its files.
        ShellIn("maps", "rm -f ./*");
        MakePointShapefile("maps", "roads", {"1 2", "3 4"});
        Put("maps/roads.prj", wgs84_);
        Put("maps/photo.jpg", "\xff\xd8\xff\xd9");
        Put("maps/photo.jgw", "1\n0\n0\n-1\n0\n0\n");
        Put("maps/m.znm", std::string("<Zarnip><MAP><LAYER name=\"L\"><DATASET name=\"") +
                              r.dataset + "\"/></LAYER></MAP></Zarnip>");
        // The regular file is replaced by a FIFO at the same path. Opening a FIFO for reading
        // would block without a writer, so a hang here shows it was not refused.
        ASSERT_EQ(::unlink(Host(r.fifo).c_str()), 0);
        ASSERT_EQ(::mkfifo(Host(r.fifo).c_str(), 0644), 0);
        CMapDoc doc;
        EXPECT_EQ(doc.OnOpenDocument(u"\\maps\\m.znm"), r.opens);
        auto texts = MessageTexts();
        ASSERT_EQ(texts.size(), 1u);
        // rfind with position 0 tests for a prefix. A refused document produces "Error opening map
        // '", while a refused layer produces "Error opening '".
        EXPECT_EQ(texts[0].rfind(r.opens ? u"Error opening '" : u"Error opening map '", 0), 0u)
            << Utf8(texts[0]);
        EXPECT_EQ(doc.GetLayers().GetCount(), 0);
        // When the document itself opens, its layer that did not open is kept for saving.
        if (r.opens) EXPECT_EQ(doc.GetKeptLayerCount(), 1);
    }
}

TEST_F(MapDoc, AddingADocumentsLayersKeepsTheTitle) {
    MakePointShapefile("maps", "roads", {"1 2", "3 4"});
    Put("maps/roads.prj", wgs84_);
    Put("maps/other.znm",
        "<Zarnip><MAP name=\"Other\"><LAYER><DATASET name=\"roads.shp\"/></LAYER></MAP></Zarnip>");
    CMapDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    doc.SetMapTitle(u"Mine");
    // Adding a .znm as a layer adds that document's layers, but the map keeps its own title.
    ASSERT_TRUE(doc.AddLayerFromPath(u"\\maps\\other.znm", nullptr));
    EXPECT_EQ(doc.GetMapTitle(), u"Mine");
    EXPECT_EQ(doc.GetLayers().GetCount(), 1);
    CLayer* again = nullptr;
    // The path differs only by case from the layer already added, so the existing layer is
    // returned instead of a second copy.
    ASSERT_TRUE(doc.AddLayerFromPath(u"\\MAPS\\ROADS.SHP", &again));
    EXPECT_EQ(again, doc.GetLayers().GetAt(0));
    // A dataset that cannot be opened: 8015 with the engine's code.
    Put("maps/broken.shp", "not a shapefile");
    EXPECT_FALSE(doc.AddLayerFromPath(u"\\maps\\broken.shp", &again));
    EXPECT_EQ(again, nullptr);
    auto texts = MessageTexts();
    ASSERT_EQ(texts.size(), 1u);
    // 35 characters is the prefix "Error opening '\maps\broken.shp' : ". The text after it comes
    // from the engine.
    EXPECT_EQ(texts[0].substr(0, 35), u"Error opening '\\maps\\broken.shp' : ");
}

TEST_F(MapDoc, FrameworkSaveAsAndViews) {
    CMapDoc doc;
    RecordingView view;
    doc.AddView(&view);
    ASSERT_TRUE(doc.OnNewDocument());
    // OnNewDocument refreshes the toolbars once and sends the view one hint, with value 1.
    EXPECT_EQ(view.toolbarUpdates, 1);
    EXPECT_EQ(view.hints, std::vector<LPARAM>{1});  // the new map's system
    EXPECT_TRUE(doc.GetPathName().empty());

    // No path: Save As asks for one; the extension becomes .znm.
    WString filter;
    win::CommonDialogResponder responder;
    // The simulated dialog checks that it is a save dialog, records its filter and answers with a
    // .txt path.
    responder.file = [&](OPENFILENAME& ofn, bool save) {
        EXPECT_TRUE(save);
        filter = ofn.filter;
        ofn.file = u"\\Docs\\chosen.txt";
        return true;
    };
    win::SetCommonDialogResponder(responder);
    doc.SetMapTitle(u"Chosen map");
    doc.SetModifiedFlag(true);
    // An empty path makes DoSave ask for one. The .txt chosen in the dialog is saved as
    // chosen.znm.
    ASSERT_TRUE(doc.DoSave(u""));
    EXPECT_NE(filter.find(u"Zarnip Map Documents (*.znm)"), WString::npos);
    EXPECT_NE(filter.find(u"*.znm"), WString::npos);
    EXPECT_TRUE(HostExists("Docs/chosen.znm"));
    EXPECT_FALSE(doc.IsModified());
    // The document's title follows the map title, not the file name.
    EXPECT_EQ(doc.GetTitle(), u"Chosen map");

    // Cancelled: nothing written, still modified.
    responder.file = [](OPENFILENAME&, bool) { return false; };
    win::SetCommonDialogResponder(responder);
    doc.SetModifiedFlag(true);
    EXPECT_FALSE(doc.DoSave(u""));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(HostList("Docs"), std::vector<std::string>{"chosen.znm"});
    doc.RemoveView(&view);
}

}  // namespace

namespace {

// A layer whose positions cannot be converted to the map's (a datum whose
// only shift is a grid, a projection we do not know) or whose datum is not
// in the table says so once when it is added; its points give "cannot
// convert" instead of being drawn in the wrong place.
TEST_F(MapDoc, PositionsThatCannotBeConvertedAreToldOnce) {
    // The shipped table and one datum whose only transformation is a grid,
    // added by an outside tool.
    ASSERT_TRUE(ShellIn("sys", "cp '" ZN_SOURCE_DIR "/data/System/znDatums.dbf' datums.dbf && "
                               "dbfadd datums.dbf F 9999 9998 D_Grid_Only Clarke_1866 6378206.4 "
                               "294.9786982139 NTv2 0 0 0 0 0 0 0"));
    // From here on, datums are looked up in the copied table with the added grid-only row.
    ASSERT_TRUE(SetDatumTableFile(u"\\sys\\datums.dbf"));
    // The shared end of every geographic part below: the prime meridian and the degree unit.
    const std::string geog = "PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.0174532925199433]]";
    // Each row gives the layer's .prj, the message expected when the layer is added, and whether
    // its points must convert to finite values.
    const struct {
        const char* what;
        std::string prj;
        UINT messageId;  // 0 none
        bool converts;
    } rows[] = {
        {"grid-only datum",
         "GEOGCS[\"GCS_Grid_Only\",DATUM[\"D_Grid_Only\",SPHEROID[\"Clarke_1866\",6378206.4,"
         "294.9786982139]]," +
             geog,
         IDP_DATUM_SHIFT_NOT_SUPPORTED, false},
        {"unknown projection",
         "PROJCS[\"Odd\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\","
         "6378137,298.257223563]]," +
             geog +
             ",PROJECTION[\"No_Such_Projection\"],"
             "UNIT[\"Meter\",1]]",
         IDP_CANNOT_CONVERT, false},
        {"datum not in the table",
         "GEOGCS[\"GCS_Nowhere\",DATUM[\"D_Nowhere\",SPHEROID[\"WGS_1984\",6378137,"
         "298.257223563]]," +
             geog,
         IDP_UNKNOWN_DATUM, true},
        {"datum with a shift",
         "GEOGCS[\"GCS_North_American_1927\",DATUM[\"D_North_American_1927\",SPHEROID["
         "\"Clarke_1866\",6378206.4,294.9786982]]," +
             geog,
         0, true},
    };
    MakePointShapefile("d", "base", {"-10 40", "5 50"});
    MakePointShapefile("d", "lyr", {"-10 40", "5 50"});
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        win::ResetForTests();
        CMapDoc doc;
        doc.ResetMap(false);
        doc.SetMapCoordSys(MakeCoordSys(CMapDoc::kDefaultWkt), false);
        auto* base = new CTestShapeLayer();
        ASSERT_TRUE(base->Open(u"\\d\\base.shp"));
        doc.GetLayers().AddTail(std::unique_ptr<CLayer>(base));
        Put("d/lyr.prj", r.prj);
        auto* layer = new CTestShapeLayer();
        ASSERT_TRUE(layer->Open(u"\\d\\lyr.shp"));
        // The layer is made reprojectable so it is always accepted. What differs between rows is
        // only the message and whether conversion works.
        layer->SetReprojectable(true);
        ASSERT_TRUE(doc.AddLayer(std::unique_ptr<CLayer>(layer), 0));
        const std::vector<WString> told = MessageTexts();
        if (r.messageId == 0) {
            EXPECT_TRUE(told.empty());
        } else {
            ASSERT_EQ(told.size(), 1u);
            const WString head = LoadMapString(r.messageId);
            // Only the text before the first '%' is fixed. The layer name is checked for
            // separately.
            const WString fixed = head.substr(0, head.find(u'%'));
            EXPECT_EQ(told[0].substr(0, fixed.size()), fixed) << Utf8(told[0]);
            EXPECT_NE(told[0].find(layer->GetName()), WString::npos) << Utf8(told[0]);
        }
        // Its points convert many times over; the user was told once.
        std::unique_ptr<CCoordSys> cs(layer->GetCoordSys());
        ASSERT_NE(cs, nullptr);
        for (int i = 0; i < 3; ++i) {
            double x = NAN, y = NAN;
            // Geographic layers convert x = -10, and the projected one converts x = 1000. y runs
            // 40, 41, 42 over three conversions.
            cs->ConvertTo(cs->IsGeographic() ? -10 : 1000, 40 + i, doc.GetMapCoordSys(), &x, &y);
            EXPECT_EQ(std::isfinite(x) && std::isfinite(y), r.converts) << x << " " << y;
        }
        // Three conversions add no message boxes, so the user was told only once, when the layer
        // was added.
        EXPECT_EQ(MessageTexts().size(), told.size());
    }
}

}  // namespace

namespace {

// Reads the whole dialect file in binary mode. A missing file yields an empty string, which the
// callers assert against.
std::string DialectText(const std::string& name) {
    std::ifstream in(std::string(ZN_TEST_DATA) + "/crs/dialects/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One system as the two common dialects write it (tools/prj_dialects.sh):
// a Gauss-Kruger zone named "Gauss_Kruger" by one and "Transverse_Mercator"
// by the other, and a Paris-based grid whose datum the other names by its
// long name and registry code. Layers that cannot be reprojected go on one
// map in either order. A geographic system in grads is refused as one the
// program cannot compute: its points are placed nowhere rather than read as
// degrees.
TEST_F(MapDoc, TwoDialectsOfOneSystemGoOnOneMap) {
    ASSERT_TRUE(ShellIn("sys", "cp '" ZN_SOURCE_DIR "/data/System/znDatums.dbf' datums.dbf"));
    ASSERT_TRUE(SetDatumTableFile(u"\\sys\\datums.dbf"));
    MakePointShapefile("d", "gk_a", {"3500000 5600000", "3510000 5610000"});
    MakePointShapefile("d", "gk_b", {"3500000 5600000", "3510000 5610000"});
    // Each code names a pair of dialect files, one per writing convention.
    for (const char* code : {"31467", "28404", "27572"}) {
        // Both orders are run, so whichever dialect sets the map's system, the other must be
        // accepted as equal.
        for (bool desktopFirst : {true, false}) {
            SCOPED_TRACE(std::string(code) +
                         (desktopFirst ? " desktop dialect first" : " registry dialect first"));
            win::ResetForTests();
            const std::string desktop = DialectText(std::string(code) + ".desktop.prj");
            const std::string registry = DialectText(std::string(code) + ".registry.prj");
            ASSERT_FALSE(desktop.empty());
            ASSERT_FALSE(registry.empty());
            Put("d/gk_a.prj", desktopFirst ? desktop : registry);
            Put("d/gk_b.prj", desktopFirst ? registry : desktop);
            CMapDoc doc;
            doc.ResetMap(false);
            for (const char* name : {"gk_a", "gk_b"}) {
                auto layer = std::make_unique<CTestShapeLayer>();
                ASSERT_TRUE(
                    layer->Open(text::FromUtf8(std::string("\\d\\") + name + ".shp").c_str()));
                // Not reprojectable, so the second layer goes on the map only if its system is
                // judged the same as the first.
                layer->SetReprojectable(false);
                EXPECT_NE(doc.AddLayer(std::move(layer), 1), nullptr) << name;
            }
            EXPECT_EQ(doc.GetLayers().GetCount(), 2);
            EXPECT_TRUE(MessageTexts().empty())
                << (MessageTexts().empty() ? "" : Utf8(MessageTexts()[0]));
        }
    }
    // Grads: on a geographic map in degrees, told that it cannot be
    // converted, and placed nowhere.
    MakePointShapefile("d", "base", {"2 46", "3 47"});
    // The grads points are not degrees. Read as degrees, they would land at a wrong position.
    MakePointShapefile("d", "grads", {"0 51", "1 52"});
    for (const char* dialect : {".desktop.prj", ".registry.prj"}) {
        SCOPED_TRACE(dialect);
        win::ResetForTests();
        Put("d/grads.prj", DialectText(std::string("4807") + dialect));
        CMapDoc doc;
        doc.ResetMap(false);
        doc.SetMapCoordSys(MakeCoordSys(CMapDoc::kDefaultWkt), false);
        auto* base = new CTestShapeLayer();
        ASSERT_TRUE(base->Open(u"\\d\\base.shp"));
        doc.GetLayers().AddTail(std::unique_ptr<CLayer>(base));
        auto* layer = new CTestShapeLayer();
        ASSERT_TRUE(layer->Open(u"\\d\\grads.shp"));
        layer->SetReprojectable(true);
        // Reprojectable, so the layer is added, but the user is told its points cannot be
        // converted.
        ASSERT_TRUE(doc.AddLayer(std::unique_ptr<CLayer>(layer), 0));
        ASSERT_EQ(MessageTexts().size(), 1u);
        const WString head = LoadMapString(IDP_CANNOT_CONVERT);
        EXPECT_EQ(MessageTexts()[0].substr(0, head.find(u'%')), head.substr(0, head.find(u'%')));
        std::unique_ptr<CCoordSys> cs(layer->GetCoordSys());
        ASSERT_NE(cs, nullptr);
        // The grads system becomes an unknown system with code 0.
        EXPECT_EQ(cs->GetProjectionCode(), 0);
        double x = 0, y = 0;
        cs->ConvertTo(0, 51, doc.GetMapCoordSys(), &x, &y);
        // Its points convert to NaN, not to a position.
        EXPECT_TRUE(std::isnan(x) && std::isnan(y)) << x << " " << y;
    }
    // Restores the default datum table for the tests that follow.
    SetDatumTableFile(u"");
}

// A projected system whose angular unit has no size (a factor of 0): its
// angles cannot be read, so the map knows it as an unknown system and never
// places its layer as if they were degrees, whether the layer is added or
// comes with a map document or is opened as a map.
TEST_F(MapDoc, AProjectedSystemWithAnglesOfNoSizeIsUnknownToTheMap) {
    // The registry dialect of the zone, and the desktop dialect with its angular unit made zero.
    const std::string zone = DialectText("31467.registry.prj");
    std::string noUnit = DialectText("31467.desktop.prj");
    const size_t degree = noUnit.find("0.0174532925199433");
    ASSERT_NE(degree, std::string::npos);
    // The angular factor string is 18 characters long. Replacing it with "0.0" leaves the rest of
    // the WKT unchanged.
    noUnit.replace(degree, 18, "0.0");
    for (const char* name : {"zone", "nounit"})
        MakePointShapefile("d", name, {"3500000 5600000", "3510000 5610000"});
    Put("d/zone.prj", zone);
    Put("d/nounit.prj", noUnit);
    // Passes only when exactly one box shows, it starts with the fixed part of the given message,
    // and it names the nounit layer.
    auto told = [&](UINT id) {
        const std::vector<WString> texts = MessageTexts();
        if (texts.size() != 1) return ::testing::AssertionFailure() << texts.size() << " messages";
        const WString head = LoadMapString(id);
        const WString fixed = head.substr(0, head.find(u'%'));
        if (texts[0].substr(0, fixed.size()) != fixed || texts[0].find(u"nounit") == WString::npos)
            return ::testing::AssertionFailure() << Utf8(texts[0]);
        return ::testing::AssertionSuccess();
    };
    auto open = [](const char* name, bool reprojectable) {
        auto layer = std::make_unique<CTestShapeLayer>();
        EXPECT_TRUE(layer->Open(text::FromUtf8(std::string("\\d\\") + name + ".shp").c_str()));
        layer->SetReprojectable(reprojectable);
        return layer;
    };
    for (bool reprojectable : {false, true}) {
        SCOPED_TRACE(reprojectable ? "reprojectable" : "not reprojectable");
        win::ResetForTests();
        CMapDoc doc;
        doc.ResetMap(false);
        ASSERT_NE(doc.AddLayer(open("zone", false), 1), nullptr);
        // The zone layer, the first on an empty map, sets the map's system.
        ASSERT_EQ(doc.GetMapCoordSys()->GetProjectionCode(), 43006);
        // Unreadable angles make the system unequal to the zone's. Whether the layer is added
        // depends only on whether it can be reprojected.
        CLayer* added = doc.AddLayer(open("nounit", reprojectable), 1);
        if (!reprojectable) {
            // Refused as another system than the map's.
            EXPECT_EQ(added, nullptr);
            EXPECT_EQ(doc.GetLayers().GetCount(), 1);
            EXPECT_TRUE(told(IDP_PROJECTION_MISMATCH));
            continue;
        }
        // Added, told that it cannot be converted, and placed nowhere.
        ASSERT_NE(added, nullptr);
        EXPECT_TRUE(told(IDP_CANNOT_CONVERT));
        std::unique_ptr<CCoordSys> cs(added->GetCoordSys());
        ASSERT_NE(cs, nullptr);
        EXPECT_EQ(cs->GetProjectionCode(), 0);
        double x = 0, y = 0;
        cs->ConvertTo(3500000, 5600000, doc.GetMapCoordSys(), &x, &y);
        EXPECT_TRUE(std::isnan(x) && std::isnan(y)) << x << " " << y;
    }
    // A map document of the zone holding the layer: the layer is refused
    // (and kept in the document); opened as a map, its system is unknown.
    win::ResetForTests();
    // The document's system is the zone. The layer with no-size angles is refused, as when it is
    // added by hand, and it is kept in the document.
    Put("d/m.znm", "<Zarnip><MAP><PROPERTIES><COORDSYS string=\"" + Escaped(zone) +
                       "\"/></PROPERTIES><LAYER><DATASET name=\"zone.shp\"/></LAYER>"
                       "<LAYER><DATASET name=\"nounit.shp\"/></LAYER></MAP></Zarnip>");
    CMapDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(u"\\d\\m.znm"));
    EXPECT_EQ(doc.GetLayers().GetCount(), 1);
    EXPECT_TRUE(told(IDP_PROJECTION_MISMATCH));
    win::ResetForTests();
    // Opening the shapefile alone as a map gives it a map system of code 0, never the zone read as
    // degrees.
    ASSERT_TRUE(doc.OnOpenDocument(u"\\d\\nounit.shp"));
    EXPECT_EQ(doc.GetLayers().GetCount(), 1);
    ASSERT_NE(doc.GetMapCoordSys(), nullptr);
    EXPECT_EQ(doc.GetMapCoordSys()->GetProjectionCode(), 0);
}

}  // namespace
