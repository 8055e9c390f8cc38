// The six symbol elements: reading (defaults, names in any case, unknown
// names, decimal commas, values out of range), writing back what was read,
// the stipple pattern, images beside the XML file and copies.
#include <sys/stat.h>

#include "tests/map/symbology_harness.h"

namespace {

using SymbolXmlTest = SymbologyTest;

struct Read {
    std::unique_ptr<CXmlDocument> doc;
    std::unique_ptr<CSymbol> s = std::make_unique<CSymbol>();
};

// Each row parses one element into a fresh symbol and checks every style field it sets. Names
// match in any case ("SQUARE", "Dash", "NULL"), and unknown names fall back: "hexagon" gives
// marker style 0 and "dotted" gives PS_SOLID. A width of 99999999999 clamps the marker size to
// 10000. For lines, the pen width is the line width truncated: 2.7 gives 2, "2,7" is read with its
// decimal comma as 2.7, -4 gives pen 0, and 1e30 gives pen 10000 while lineWidth keeps 1e30.
TEST_F(SymbolXmlTest, MarkerAndLineAttributes) {
    // Columns in table order; type 1 is the marker element and type 2 the line element, as the
    // rows show.
    struct Case {
        const char* xml;
        int type, size, style, penStyle, penWidth;
        double lineWidth;
        COLORREF fill, pen;
    } cases[] = {
        {"<SIMPLEMARKERSYMBOL/>", 1, 3, 0, 0, 0, 0, 0, 0},
        {"<SIMPLEMARKERSYMBOL color=\"1,2,3\" width=\"7\" type=\"SQUARE\" outline=\"4,5,6\"/>", 1,
         7, 2, 0, 0, 0, RGB(1, 2, 3), RGB(4, 5, 6)},
        {"<SIMPLEMARKERSYMBOL type=\"star\"/>", 1, 3, 4, 0, 0, 0, 0, 0},
        {"<SIMPLEMARKERSYMBOL type=\"hexagon\" width=\"99999999999\"/>", 1, 10000, 0, 0, 0, 0, 0,
         0},
        {"<SIMPLELINESYMBOL/>", 2, 3, 0, PS_SOLID, 0, 0, 0, 0},
        {"<SIMPLELINESYMBOL color=\"9,8,7\" type=\"Dash\" width=\"2.7\"/>", 2, 3, 0, PS_DASH, 2,
         2.7, 0, RGB(9, 8, 7)},
        {"<SIMPLELINESYMBOL type=\"NULL\" width=\"2,7\"/>", 2, 3, 0, PS_NULL, 2, 2.7, 0, 0},
        {"<SIMPLELINESYMBOL type=\"dotted\" width=\"-4\"/>", 2, 3, 0, PS_SOLID, 0, -4, 0, 0},
        {"<SIMPLELINESYMBOL width=\"1e30\"/>", 2, 3, 0, PS_SOLID, 10000, 1e30, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        // A new symbol for each row, because ReadXml can leave earlier values in place (see the
        // unknown filltype check in the next test).
        CSymbol s;
        auto doc = Parse(c.xml);
        EXPECT_TRUE(s.ReadXml(doc->GetRoot(), false));
        EXPECT_EQ(s.GetType(), c.type);
        EXPECT_EQ(s.GetStyle().size, c.size);
        EXPECT_EQ(s.GetStyle().markerStyle, c.style);
        EXPECT_EQ(static_cast<int>(s.GetStyle().pen.lopnStyle), c.penStyle);
        // The pen's x and y widths are checked apart; both must carry the same truncated width.
        EXPECT_EQ(s.GetStyle().pen.lopnWidth.x, c.penWidth);
        EXPECT_EQ(s.GetStyle().pen.lopnWidth.y, c.penWidth);
        EXPECT_EQ(s.GetStyle().lineWidth, c.lineWidth);
        EXPECT_EQ(s.GetStyle().fillColor, c.fill);
        EXPECT_EQ(s.GetStyle().pen.lopnColor, c.pen);
        // Only marker rows (type 1) get a brush; line symbols have none.
        EXPECT_EQ(s.GetBrush() != nullptr, c.type == 1);
    }
}

// Polygon rows show how filltype picks fillMode, brushKind and brushIndex. With no filltype, mode
// 2, kind 1 and index 5 remain. "solid" gives mode 1, kind 0. A hatch name gives mode 2, kind 2
// and the HS_ index. A stock grey or "Hollow" gives mode 3, kind -1 and the stock brush index.
// filltransparency "0" or "0,0" gives mode 0. "stipple" gives mode 4 with a white background, and
// "opaquestipple" mode 5 with the given one. "plaid" changes nothing.
TEST_F(SymbolXmlTest, PolygonFillAndBoundary) {
    struct Case {
        const char* attrs;
        int fillMode, brushKind, brushIndex, bkMode;
        UINT penStyle;
        COLORREF bk;
    } cases[] = {
        {"", 2, 1, 5, 1, PS_SOLID, 0},  // no filltype: the reset's fill stays
        {"filltype=\"solid\"", 1, 0, 5, 1, PS_SOLID, 0},
        {"filltype=\"BDiagonal\" backgroundcolor=\"0,0,255\"", 2, 2, HS_BDIAGONAL, 1, PS_SOLID,
         RGB(0, 0, 255)},
        {"filltype=\"diagcross\"", 2, 2, HS_DIAGCROSS, 1, PS_SOLID, 0},
        {"filltype=\"lightgray\"", 3, -1, LTGRAY_BRUSH, 1, PS_SOLID, 0},
        {"filltype=\"Hollow\"", 3, -1, NULL_BRUSH, 1, PS_SOLID, 0},
        {"filltype=\"solid\" filltransparency=\"0\"", 0, 1, 5, 1, PS_SOLID, 0},
        {"filltype=\"solid\" filltransparency=\"0,0\"", 0, 1, 5, 1, PS_SOLID, 0},
        {"filltype=\"plaid\"", 2, 1, 5, 1, PS_SOLID, 0},
        {"filltype=\"stipple\"", 4, 3, 5, 1, PS_SOLID, RGB(255, 255, 255)},
        {"filltype=\"opaquestipple\" backgroundcolor=\"1,1,1\"", 5, 3, 5, 1, PS_SOLID,
         RGB(1, 1, 1)},
        {"boundarytransparency=\"0\" boundarywidth=\"3\" boundarycolor=\"9,9,9\"", 2, 1, 5, 1,
         PS_NULL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attrs);
        CSymbol s;
        auto doc = Parse(std::string("<SIMPLEPOLYGONSYMBOL ") + c.attrs + "/>");
        ASSERT_TRUE(s.ReadXml(doc->GetRoot(), false));
        EXPECT_EQ(s.GetType(), 3);
        EXPECT_EQ(s.GetStyle().fillMode, c.fillMode);
        EXPECT_EQ(s.GetStyle().brushKind, c.brushKind);
        EXPECT_EQ(s.GetStyle().brushIndex, c.brushIndex);
        EXPECT_EQ(s.GetStyle().backgroundMode, c.bkMode);
        EXPECT_EQ(s.GetStyle().pen.lopnStyle, c.penStyle);
        EXPECT_EQ(s.GetStyle().backgroundColor, c.bk);
        // Every row leaves the fill colour white, since no row sets fillcolor.
        EXPECT_EQ(s.GetStyle().fillColor, RGB(255, 255, 255));
        EXPECT_NE(s.GetBrush(), nullptr);
        // boundarytransparency="0" makes the pen PS_NULL and clears width and colour to 0, even
        // though boundarywidth 3 and boundarycolor 9,9,9 were given.
        if (c.penStyle == PS_NULL) {
            EXPECT_EQ(s.GetStyle().pen.lopnWidth.x, 0);
            EXPECT_EQ(s.GetStyle().pen.lopnColor, 0u);
        }
    }
    // An unknown filltype keeps the fill read before.
    CSymbol s;
    // The same symbol reads twice: "cross" sets mode 2 with HS_CROSS, then the unknown "tartan"
    // leaves both as they were.
    ASSERT_TRUE(s.ReadXml(Parse("<SIMPLEPOLYGONSYMBOL filltype=\"cross\"/>")->GetRoot(), false));
    ASSERT_TRUE(s.ReadXml(Parse("<SIMPLEPOLYGONSYMBOL filltype=\"tartan\"/>")->GetRoot(), false));
    EXPECT_EQ(s.GetStyle().fillMode, 2);
    EXPECT_EQ(s.GetStyle().brushIndex, HS_CROSS);
}

// Stipple bytes are stored inverted, one two-byte row per pattern row with the second byte 0.
// "AA55" becomes rows 0x55, 0xAA, and rows not given stay 0. Width clamps to 1..16 and height to
// 1..8: 40 gives 16, 0 gives 1, -3 gives 1, 99 gives 8, and the default is 8x8. A single digit "1"
// makes no byte, so all rows stay 0. The nine bytes of "ff00ff00ff00ff00ff" keep only eight rows.
// "zz" reads as 0x00, stored as 0xFF.
TEST_F(SymbolXmlTest, StipplePatternIsStoredInvertedAndClamped) {
    struct Case {
        const char* attrs;
        int width, height;
        uint8_t rows[8];
    } cases[] = {
        {"stipplepattern=\"AA55\"", 8, 8, {0x55, 0xAA, 0, 0, 0, 0, 0, 0}},
        {"stipplewidth=\"40\" stippleheight=\"-3\" stipplepattern=\"ff00ff00ff00ff00ff\"",
         16,
         1,
         {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF}},
        {"stipplewidth=\"0\" stippleheight=\"99\" stipplepattern=\"1\"", 1, 8, {0}},
        {"stipplepattern=\"zz\"", 8, 8, {0xFF}},  // not hex: digits read as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attrs);
        CSymbol s;
        auto doc =
            Parse(std::string("<SIMPLEPOLYGONSYMBOL filltype=\"stipple\" ") + c.attrs + "/>");
        ASSERT_TRUE(s.ReadXml(doc->GetRoot(), false));
        // A stipple fill must produce a bit buffer; the loop below reads 16 bytes from it.
        ASSERT_TRUE(s.GetStippleBits());
        EXPECT_EQ(s.GetStippleSize().cx, c.width);
        EXPECT_EQ(s.GetStippleSize().cy, c.height);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(s.GetStippleBits()[2 * i], c.rows[i]) << "row " << i;
            EXPECT_EQ(s.GetStippleBits()[2 * i + 1], 0) << "row " << i;
        }
        BITMAP bm;
        // The pattern bitmap made from the bits must have the clamped size, not the size given in
        // the attributes.
        ASSERT_TRUE(GetObject(s.GetPatternBitmap(), sizeof bm, &bm));
        EXPECT_EQ(bm.bmWidth, c.width);
        EXPECT_EQ(bm.bmHeight, c.height);
    }
}

// fontsize is stored in tenths and so is angle: 8.5 gives 85 and -45 gives -450. Bad or absent
// values fall back to defaults: character 0, -5 or 70000 keeps '#', and a missing fontsize gives
// 100. Decimal commas are read, with truncation: "12,75" gives 127 and "-12,5" gives -125.
// fontsize 1e12 clamps to 100000 and angle 1e300 gives 0. angle="400" is stored as 400. charset
// takes a name ("symbol" gives 2) or a number (186), and the default is 1.
TEST_F(SymbolXmlTest, TrueTypeMarkerAttributes) {
    struct Case {
        const char* attrs;
        WChar glyph;
        int size, angle, charSet;
    } cases[] = {
        {"", u'#', 100, 0, 1},
        {"character=\"65\" fontsize=\"8.5\" angle=\"-45\" charset=\"symbol\"", u'A', 85, -450, 2},
        {"character=\"70000\" angle=\"400\" charset=\"186\"", u'#', 100, 400, 186},
        {"character=\"0\" fontsize=\"12,75\" angle=\"-12,5\"", u'#', 127, -125, 1},
        {"character=\"-5\" fontsize=\"1e12\" angle=\"1e300\"", u'#', 100000, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attrs);
        CSymbol s;
        auto doc = Parse(std::string("<TRUETYPEMARKERSYMBOL font=\"Wingdings\" ") + c.attrs + "/>");
        ASSERT_TRUE(s.ReadXml(doc->GetRoot(), false));
        EXPECT_EQ(s.GetType(), 5);
        EXPECT_EQ(s.GetStyle().glyph, c.glyph);
        EXPECT_EQ(s.GetStyle().size, c.size);
        EXPECT_EQ(s.GetStyle().angle, c.angle);
        EXPECT_EQ(s.GetStyle().charSet, c.charSet);
        EXPECT_EQ(s.GetStyle().fontFace, u"Wingdings");
        // TrueType markers (type 5) get no brush, unlike simple markers.
        EXPECT_EQ(s.GetBrush(), nullptr);
    }
}

// With the child flag true, ReadXml skips non-symbol children such as COMMENT and reads the first
// symbol child below the given element. The symbol starts constructed with 3, and the type
// switches to 2 from the line child.
TEST_F(SymbolXmlTest, ChildFlagAndUnknownElements) {
    CSymbol s(3);
    auto doc = Parse("<EXACT value=\"a\"><COMMENT/><SIMPLELINESYMBOL width=\"2\"/></EXACT>");
    EXPECT_TRUE(s.ReadXml(doc->GetRoot(), true));
    EXPECT_EQ(s.GetType(), 2);
    EXPECT_EQ(s.GetStyle().lineWidth, 2);
    // No symbol child: false, nothing changes; an unknown element itself: true, nothing changes.
    auto none = Parse("<EXACT><COMMENT/></EXACT>");
    EXPECT_FALSE(s.ReadXml(none->GetRoot(), true));
    // Passing the same unknown element with the flag false still returns true, but the type and
    // width checked next stay as before.
    EXPECT_TRUE(s.ReadXml(none->GetRoot(), false));
    EXPECT_EQ(s.GetType(), 2);
    EXPECT_EQ(s.GetStyle().lineWidth, 2);
    // A null node is refused without touching the symbol.
    EXPECT_FALSE(s.ReadXml(nullptr, false));
}

// Each row is read, written and compared byte for byte. The writer puts out every attribute in a
// fixed order with defaults filled in. A line width is left out when none was read, and
// boundarywidth only when one was read. boundarytransparency 0 comes back as boundarytype="null".
// Stipple rows are written re-inverted, in upper-case hex, one byte per row of stippleheight.
// Height 3 with "F0" thus gives "F0FFFF", since the two missing rows hold 0. charset 2 is written
// by name as "Symbol", and "&amp;" in an image path survives the round trip.
TEST_F(SymbolXmlTest, WritesWhatWasRead) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        // A one-pixel marker keeps its width 0 (the reader's default is 3).
        {"<SIMPLEMARKERSYMBOL color=\"1,2,3\" width=\"0\" type=\"star\"/>",
         "<SIMPLEMARKERSYMBOL color=\"1,2,3\" width=\"0\" type=\"star\" outline=\"0,0,0\"/>\n"},
        {"<SIMPLEMARKERSYMBOL/>",
         "<SIMPLEMARKERSYMBOL color=\"0,0,0\" width=\"3\" type=\"circle\" outline=\"0,0,0\"/>\n"},
        // Widths stay doubles, so reference scaling keeps working.
        {"<SIMPLELINESYMBOL color=\"9,8,7\" type=\"dash\" width=\"2.7\"/>",
         "<SIMPLELINESYMBOL color=\"9,8,7\" type=\"dash\" width=\"2.7\"/>\n"},
        {"<SIMPLELINESYMBOL/>", "<SIMPLELINESYMBOL color=\"0,0,0\" type=\"solid\"/>\n"},
        // A hatch, a stock grey and a stipple come back as they were; rows
        // the pattern did not give stay zero in the block and so show filled.
        {"<SIMPLEPOLYGONSYMBOL filltype=\"bdiagonal\" boundarywidth=\"1.5\"/>",
         "<SIMPLEPOLYGONSYMBOL fillcolor=\"255,255,255\" filltransparency=\"1\" "
         "filltype=\"bdiagonal\" "
         "backgroundcolor=\"0,0,0\" boundarycolor=\"0,0,0\" boundarywidth=\"1.5\" "
         "boundarytype=\"solid\" "
         "boundarytransparency=\"1\"/>\n"},
        {"<SIMPLEPOLYGONSYMBOL filltype=\"darkgray\" boundarytransparency=\"0\"/>",
         "<SIMPLEPOLYGONSYMBOL fillcolor=\"255,255,255\" filltransparency=\"1\" "
         "filltype=\"darkgray\" "
         "backgroundcolor=\"0,0,0\" boundarycolor=\"0,0,0\" boundarytype=\"null\" "
         "boundarytransparency=\"0\"/>\n"},
        {"<SIMPLEPOLYGONSYMBOL filltransparency=\"0\" filltype=\"solid\"/>",
         "<SIMPLEPOLYGONSYMBOL fillcolor=\"255,255,255\" filltransparency=\"0\" filltype=\"solid\" "
         "backgroundcolor=\"0,0,0\" boundarycolor=\"0,0,0\" boundarytype=\"solid\" "
         "boundarytransparency=\"1\"/>\n"},
        {"<SIMPLEPOLYGONSYMBOL fillcolor=\"255,0,0\" filltype=\"stipple\" stippleheight=\"2\" "
         "stipplepattern=\"aa55\"/>",
         "<SIMPLEPOLYGONSYMBOL fillcolor=\"255,0,0\" filltransparency=\"1\" filltype=\"stipple\" "
         "stipplewidth=\"8\" stippleheight=\"2\" stipplepattern=\"AA55\" "
         "backgroundcolor=\"255,255,255\" "
         "boundarycolor=\"0,0,0\" boundarytype=\"solid\" boundarytransparency=\"1\"/>\n"},
        {"<SIMPLEPOLYGONSYMBOL filltype=\"opaquestipple\" stipplewidth=\"4\" stippleheight=\"3\" "
         "stipplepattern=\"F0\"/>",
         "<SIMPLEPOLYGONSYMBOL fillcolor=\"255,255,255\" filltransparency=\"1\" "
         "filltype=\"opaquestipple\" stipplewidth=\"4\" stippleheight=\"3\" "
         "stipplepattern=\"F0FFFF\" "
         "backgroundcolor=\"0,0,0\" boundarycolor=\"0,0,0\" boundarytype=\"solid\" "
         "boundarytransparency=\"1\"/>\n"},
        {"<TRUETYPEMARKERSYMBOL fontcolor=\"1,2,3\" character=\"61473\" font=\"Wingdings\" "
         "charset=\"2\" fontsize=\"14.5\" angle=\"-45\"/>",
         "<TRUETYPEMARKERSYMBOL fontcolor=\"1,2,3\" character=\"61473\" font=\"Wingdings\" "
         "charset=\"Symbol\" fontsize=\"14.5\" angle=\"-45\"/>\n"},
        {"<TRUETYPEMARKERSYMBOL/>",
         "<TRUETYPEMARKERSYMBOL fontcolor=\"0,0,0\" character=\"35\" font=\"\" charset=\"Default\" "
         "fontsize=\"10\"/>\n"},
        {"<RASTERMARKERSYMBOL image=\"\\Maps\\pin &amp; flag.bmp\"/>",
         "<RASTERMARKERSYMBOL image=\"\\Maps\\pin &amp; flag.bmp\"/>\n"},
        {"<RASTERFILLSYMBOL image=\"fill.bmp\"/>", "<RASTERFILLSYMBOL image=\"fill.bmp\"/>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        CSymbol s;
        auto doc = Parse(c.in);
        ASSERT_TRUE(s.ReadXml(doc->GetRoot(), false));
        bool ok = false;
        // WriteBody hands the writer to the lambda and returns only the text the lambda wrote; ok
        // records WriteXml's own result.
        std::string out = WriteBody([&](CConfigXmlFile& w) { ok = s.WriteXml(w); });
        EXPECT_TRUE(ok);
        EXPECT_EQ(out, c.out);
        // Read again, it writes the same bytes.
        CSymbol again;
        // Reading the written text back and writing again must give the same string, so nothing
        // drifts over repeated saves.
        ASSERT_TRUE(again.ReadXml(Parse(out)->GetRoot(), false));
        EXPECT_EQ(WriteBody([&](CConfigXmlFile& w) { again.WriteXml(w); }), out);
    }
    // A default-constructed symbol writes nothing and reports false.
    CSymbol none;
    bool ok = true;
    EXPECT_EQ(WriteBody([&](CConfigXmlFile& w) { ok = none.WriteXml(w); }), "");
    EXPECT_FALSE(ok);
}

// Name lookups ignore case, and unknown names or indexes fall back. "dot" gives PS_SOLID and style
// 7 is named "solid". "solid" is no hatch (-1), yet hatch 9 is named "solid". An empty marker name
// gives 0 and marker 9 is named "circle". "grey" is no stock fill.
TEST_F(SymbolXmlTest, NameTables) {
    EXPECT_EQ(CSymbol::LineStyleFromName(u"DASH"), PS_DASH);
    EXPECT_EQ(CSymbol::LineStyleFromName(u"dot"), PS_SOLID);
    EXPECT_EQ(WString(CSymbol::LineStyleName(7)), u"solid");
    EXPECT_EQ(CSymbol::HatchFromName(u"Vertical"), HS_VERTICAL);
    EXPECT_EQ(CSymbol::HatchFromName(u"solid"), -1);
    EXPECT_EQ(WString(CSymbol::HatchName(9)), u"solid");
    EXPECT_EQ(CSymbol::MarkerStyleFromName(u"TRIANGLE"), 1);
    EXPECT_EQ(CSymbol::MarkerStyleFromName(u""), 0);
    EXPECT_EQ(WString(CSymbol::MarkerStyleName(9)), u"circle");
    EXPECT_EQ(CSymbol::StockFillFromName(u"DarkGray"), DKGRAY_BRUSH);
    EXPECT_EQ(CSymbol::StockFillFromName(u"grey"), -1);

    // ParseHexBytes reads two digits per byte and stops at max. A trailing odd digit is dropped:
    // "A" gives 0 bytes and "a5F" gives 1 byte, 0xA5. Twenty digits with max 8 give 8 bytes, and
    // "ff00" with max 1 gives just 0xFF.
    struct Hex {
        const char16_t* text;
        int max, count;
        uint8_t first;
    } hex[] = {{u"", 8, 0, 0},
               {u"A", 8, 0, 0},
               {u"a5F", 8, 1, 0xA5},
               {u"0102030405060708090A", 8, 8, 1},
               {u"ff00", 1, 1, 0xFF}};
    for (const Hex& h : hex) {
        // Zeroed so that rows with a count of 0 can check that nothing was written.
        uint8_t buf[8] = {};
        EXPECT_EQ(CSymbol::ParseHexBytes(h.text, buf, h.max), h.count);
        EXPECT_EQ(buf[0], h.first);
    }
    uint8_t buf[2];
    // A null string counts as no bytes.
    EXPECT_EQ(CSymbol::ParseHexBytes(nullptr, buf, 2), 0);
}

// Images are looked up beside the XML file that holds the symbol. "\elsewhere\pin.bmp" still loads
// from maps, "\maps\PIN.BMP" matches despite its case, and "missing.bmp" gives null.
TEST_F(SymbolXmlTest, ImageFoundBesideTheXmlFile) {
    Put("maps/pin.bmp", BitmapFile(3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 1, 2, 3}));
    Put("maps/layer.znl",
        "<Zarnip><LAYER><RASTERMARKERSYMBOL image=\"\\elsewhere\\pin.bmp\"/>"
        "<RASTERMARKERSYMBOL image=\"\\maps\\PIN.BMP\"/>"
        "<RASTERMARKERSYMBOL image=\"missing.bmp\"/></LAYER></Zarnip>");
    CXmlDocument doc;
    ASSERT_TRUE(doc.LoadFile(u"\\maps\\layer.znl"));
    CXmlNode* layer = doc.FindElement(u"LAYER", true);
    for (int i = 0; i < 3; ++i) {
        // The caller owns the returned bitmap; DeleteObject below frees it so the GDI object count
        // stays level.
        HBITMAP bm = CSymbol::LoadSymbolImage(layer->GetChild(i));
        EXPECT_EQ(bm != nullptr, i < 2) << i;
        if (!bm) continue;
        BITMAP info;
        GetObject(bm, sizeof info, &info);
        EXPECT_EQ(info.bmWidth, 3);
        // Only the magnitude of the height is checked, so a bitmap of either row order passes.
        EXPECT_EQ(std::abs(info.bmHeight), 2);
        DeleteObject(bm);
    }
    // A fragment parsed from text has no folder to look in.
    auto fragment = Parse("<RASTERMARKERSYMBOL image=\"pin.bmp\"/>");
    // A node parsed from a string has no file behind it, so even a plain file name is not found;
    // an element with no image attribute also gives null.
    EXPECT_EQ(CSymbol::LoadSymbolImage(fragment->GetRoot()), nullptr);
    EXPECT_EQ(CSymbol::LoadSymbolImage(Parse("<RASTERMARKERSYMBOL/>")->GetRoot()), nullptr);
}

// An image name that is a folder (the root, "\\" or "/"), a FIFO or a file
// that is no bitmap gives no picture; reading the symbol never ends the
// program, and a FIFO never waits for a writer.
TEST_F(SymbolXmlTest, ImagesThatAreNoBitmapFilesGiveNoPicture) {
    // The file starts with "BM" but holds no valid bitmap after it.
    Put("maps/junk.bmp", "BM junk");
    // A folder and a FIFO both named .bmp, created on the host side of the mapped paths.
    ASSERT_EQ(::mkdir(Host("maps/folder.bmp").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(Host("maps/pipe.bmp").c_str(), 0644), 0);
    for (const char* image :
         {"/", "\\", "\\maps", "\\maps\\folder.bmp", "\\maps\\pipe.bmp", "\\maps\\junk.bmp"}) {
        SCOPED_TRACE(image);
        auto doc = Parse(std::string("<RASTERMARKERSYMBOL image=\"") + image + "\"/>");
        EXPECT_EQ(CSymbol::LoadSymbolImage(doc->GetRoot()), nullptr);
        CSymbol symbol;
        // A failed image load does not make ReadXml fail.
        EXPECT_TRUE(symbol.ReadXml(doc->GetRoot(), false));
    }
}

// Each of the three symbols (stipple polygon, raster fill, raster marker) is copied into a symbol
// that already has a class and label. The copy takes type and style, but its label "kept" stays.
// It must get its own pattern bitmap handle and still draw after the original is destroyed.
TEST_F(SymbolXmlTest, CopyKeepsPatternsOfItsOwn) {
    Put("pin.bmp", BitmapFile(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}));
    Put("l.znl",
        "<Zarnip><SIMPLEPOLYGONSYMBOL fillcolor=\"255,0,0\" filltype=\"stipple\" "
        "stipplepattern=\"AA55AA55AA55AA55\"/><RASTERFILLSYMBOL image=\"\\pin.bmp\"/>"
        "<RASTERMARKERSYMBOL image=\"\\pin.bmp\"/></Zarnip>");
    CXmlDocument doc;
    ASSERT_TRUE(doc.LoadFile(u"\\l.znl"));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto original = std::make_unique<CSymbol>();
        ASSERT_TRUE(original->ReadXml(doc.GetRoot()->GetChild(i), false));
        CSymbol copy;
        copy.SetClass(CSymbol::kClassExact, u"K", WString(), u"kept");
        // CopyFrom leaves the copy's class and label untouched, as the label check shows.
        copy.CopyFrom(*original);
        EXPECT_EQ(copy.GetLabel(), u"kept");
        EXPECT_EQ(copy.GetType(), original->GetType());
        EXPECT_EQ(copy.GetStyle().fillMode, original->GetStyle().fillMode);
        ASSERT_NE(copy.GetPatternBitmap(), nullptr);
        // A distinct handle means destroying the original cannot free the bitmap the copy draws
        // with.
        EXPECT_NE(copy.GetPatternBitmap(), original->GetPatternBitmap());
        // The original goes; the copy still draws its pattern.
        original.reset();
        gditest::Canvas before(8, 8, gditest::kBlue), after(8, 8, gditest::kBlue);
        (void)before;
        RECT r{0, 0, 8, 8};
        // The swatch is drawn on a blue 8x8 canvas; any red pixel shows the pattern drew after the
        // original was gone.
        copy.DrawSwatch(after.dc, r);
        bool red = false;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) red |= after.At(x, y) == gditest::kRed;
        EXPECT_TRUE(red);
    }
    // Once the shared caches are cleared, the live GDI object count must match the count at the
    // start, so neither copies nor originals leave handles behind.
    CSymbol::ResetCaches();
    EXPECT_EQ(gdi::LiveObjectCount(), liveAtStart_);
}

}  // namespace
