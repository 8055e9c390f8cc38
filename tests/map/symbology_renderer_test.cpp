// Renderers: simple and value-map renderers read from layer files and map
// documents, written back, classes looked up by number and by text, and a
// value map drawing the features of a small table.
#include <cstring>

#include "map/symbology/label_renderer.h"
#include "map/symbology/renderer.h"
#include "tests/map/symbology_harness.h"

using namespace gditest;

namespace {

using RendererTest = SymbologyTest;

std::string Symbology(const std::string& inner) {
    // The HYPERLINK sibling lets every case also check the hyperlink field, which is read next to
    // SYMBOLOGY.
    return "<LAYER><SYMBOLOGY>" + inner + "</SYMBOLOGY><HYPERLINK field=\"URL\"/></LAYER>";
}

// Rotation words map to numbers: "Arithmetic" is 3 and "counterclockwise" is 1. "clockwise", an
// unknown word, or no word at all each give 2.
TEST_F(RendererTest, ReadsTheSymbologyElement) {
    struct Case {
        std::string xml;
        bool result;
        int classes;
        double refscale;
        int rotationType;
        const char16_t* rotationField;
    } cases[] = {
        {"<LAYER/>", false, 0, 7, 2, u""},
        {Symbology(""), false, 0, 7, 2, u""},
        // Only a label renderer: rotation and reference scales stay.
        {Symbology("<SIMPLELABELRENDERER field=\"N\"/>"), false, 0, 7, 2, u""},
        {Symbology("<SIMPLERENDERER/>"), true, 1, 0, 2, u""},
        {Symbology(
             "<SIMPLERENDERER refscale=\"1:24000\" rotationfield=\"R\" rotationtype=\"Arithmetic\" "
             "label=\"ignored\"><SIMPLELINESYMBOL/></SIMPLERENDERER>"),
         true, 1, 24000, 3, u"R"},
        // Without "1:" the scales stay as they are: 0 in the new class.
        {Symbology("<SIMPLERENDERER refscale=\"24000\" rotationtype=\"counterclockwise\"/>"), true,
         1, 0, 1, u""},
        {Symbology("<SIMPLERENDERER refscale=\"1:2500,5\" rotationtype=\"spiral\"/>"), true, 1,
         2500.5, 2, u""},
        // A value map needs EXACT or RANGE classes; OTHER alone is refused
        // (its refscale still reaches the classes already there).
        {Symbology("<VALUEMAPRENDERER lookupfield=\"K\" "
                   "refscale=\"1:100\"><OTHER><SIMPLELINESYMBOL/></OTHER>"
                   "</VALUEMAPRENDERER>"),
         false, 0, 100, 2, u""},
        {Symbology(
             "<VALUEMAPRENDERER lookupfield=\"K\" rotationtype=\"clockwise\"><EXACT value=\"1\"/>"
             "<RANGE lower=\"2\" upper=\"3\"/><OTHER/></VALUEMAPRENDERER>"),
         true, 3, 0, 2, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        CRenderer r;
        auto doc = Parse(c.xml);
        // Cases that read no classes first get one class with reference scale 7. This shows that a
        // failed read keeps that class and its scale, although a refused value map still passes
        // its refscale on to it.
        if (c.classes == 0) {
            // Reference scales already there are kept when nothing is read.
            auto seed =
                Parse("<LAYER><SYMBOLOGY><SIMPLERENDERER refscale=\"1:7\"/></SYMBOLOGY></LAYER>");
            ASSERT_TRUE(r.ReadXml(seed->GetRoot()));
        }
        // The class count is checked only when the read succeeded.
        EXPECT_EQ(r.ReadXml(doc->GetRoot()), c.result);
        if (c.result) {
            EXPECT_EQ(r.GetClassCount(), c.classes);
        }
        EXPECT_EQ(r.GetClass(0) ? r.GetClass(0)->GetReferenceScale() : 7, c.refscale);
        for (int i = 0; i < r.GetClassCount(); ++i)
            EXPECT_EQ(r.GetClass(i)->GetReferenceScale(), c.refscale);
        EXPECT_EQ(r.RotationType(), c.rotationType);
        EXPECT_EQ(r.RotationField(), c.rotationField);
        // The hyperlink field is read even when the symbology read fails; only the bare LAYER has
        // none.
        EXPECT_EQ(r.HyperlinkField(), c.xml == "<LAYER/>" ? u"" : u"URL");
    }
}

TEST_F(RendererTest, FindsClassesByNumberAndByText) {
    auto doc = Parse(
        Symbology("<VALUEMAPRENDERER lookupfield=\"K\">"
                  "<EXACT value=\"A\" label=\"first A\"/><EXACT value=\"a\" label=\"second A\"/>"
                  "<EXACT value=\"7\" label=\"first 7\"/><EXACT value=\"7.0\" label=\"second 7\"/>"
                  "<RANGE lower=\"10\" upper=\"20\" label=\"10-20\"/>"
                  "<EXACT value=\"north\" label=\"not a number\"/>"
                  "<RANGE lower=\"m\" upper=\"p\" label=\"m-p\"/>"
                  "</VALUEMAPRENDERER>"));
    CRenderer r;
    ASSERT_TRUE(r.ReadXml(doc->GetRoot()));
    ASSERT_EQ(r.GetClassCount(), 8);
    // Maps a miss to "none" so that failed lookups can be compared like labels.
    auto label = [](const CSymbol* s) { return s ? s->GetLabel() : WString(u"none"); };
    struct Number {
        double value;
        const char16_t* label;
    } numbers[] = {// texts that are no number match 0, the first of them wins{7, u"first 7"},  {10,
                   // u"10-20"}, {20, u"10-20"},         {15.5, u"10-20"},
                   {20.01, u"none"},
                   {9.99, u"none"},
                   {0, u"first A"},
                   {-1, u"none"}};
    // Numeric lookup: 20.01 and 9.99 fall just outside the 10–20 range, and -1 matches nothing.
    for (const Number& n : numbers) EXPECT_EQ(label(r.FindClass(n.value)), n.label) << n.value;
    struct Text {
        const char16_t* value;
        const char16_t* label;
    } texts[] = {
        {u"A", u"second A"}, {u"7", u"first 7"}, {u"7.0", u"second 7"}, {u"15", u"10-20"},
        {u"100", u"10-20"},  {u"2", u"10-20"},   {u"21", u"none"},      {u"NORTH", u"not a number"},
        {u"NEW", u"m-p"},    {u"mango", u"m-p"}, {u"", u"none"}};
    // Wrapping the text in WStringView selects the text overload of FindClass rather than the
    // numeric one. Text lookup compares strings: "A" returns "second A", which is at index 2 as
    // FindClassIndex confirms. "7" and "7.0" are told apart. "15", "100" and "2" lie between "10"
    // and "20" as strings, "NORTH" finds "north", and "NEW" and "mango" fall in m–p.
    for (const Text& t : texts)
        EXPECT_EQ(label(r.FindClass(WStringView(t.value))), t.label) << text::ToUtf8(t.value);
    EXPECT_EQ(r.FindClassIndex(u"A"), 2);
    // FindClassIndex returns -1 when no class matches.
    EXPECT_EQ(r.FindClassIndex(u"zzz"), -1);
}

// Reads the layer file, writes the renderer and label renderer into a new
// one, reads that and compares class by class; the second write is the same.
TEST_F(RendererTest, LayerFileRoundTrip) {
    // The data file is read in binary and placed under data/ with Put, then opened through
    // backslash paths. A small bitmap is placed next to it; classes 5 and 6 end up with a pattern
    // bitmap.
    std::ifstream in(std::string(ZN_TEST_DATA) + "/symbology/all_symbols.znl", std::ios::binary);
    Put("data/all_symbols.znl", std::string(std::istreambuf_iterator<char>(in), {}));
    Put("data/pin.bmp", BitmapFile(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0}));
    CRenderer first;
    ASSERT_TRUE(first.ReadLayerFile(u"\\data\\all_symbols.znl"));
    CXmlDocument doc;
    ASSERT_TRUE(doc.LoadFile(u"\\data\\all_symbols.znl"));
    CLabelRenderer labels;
    // The label renderer is read separately, from the same document's LAYER element.
    ASSERT_TRUE(labels.ReadFromLayer(doc.FindElement(u"LAYER", true)));

    ASSERT_EQ(first.GetClassCount(), 10);
    EXPECT_EQ(first.LookupField(), u"KIND");
    EXPECT_EQ(first.RotationField(), u"ROT");
    EXPECT_EQ(first.RotationType(), 3);
    EXPECT_EQ(first.HyperlinkField(), u"DOC");
    EXPECT_EQ(first.GetClass(1)->GetValue(), u"GAS");
    EXPECT_EQ(first.GetClass(2)->GetUpper(), u"20");
    EXPECT_EQ(first.GetClass(4)->GetStyle().glyph, 61473);
    EXPECT_NE(first.GetClass(5)->GetPatternBitmap(), nullptr);
    EXPECT_NE(first.GetClass(6)->GetPatternBitmap(), nullptr);
    EXPECT_EQ(first.GetClass(0)->GetStyle().fillMode, CSymbol::kFillNone);

    // Builds a layer file with the label renderer first, then the renderer, inside SYMBOLOGY. The
    // HYPERLINK element follows, so the second read finds the DOC field again.
    auto write = [&](const CRenderer& r, const CLabelRenderer& l) {
        return Write([&](CConfigXmlFile& out) {
            out.StartElement(-1, u"SYMBOLOGY", true);
            l.WriteXml(out);
            EXPECT_TRUE(r.WriteXml(out));
            out.EndElement(-1, u"SYMBOLOGY");
            out.WriteRaw(-1, u"<HYPERLINK field=\"DOC\"/>", true);
        });
    };
    std::string once = write(first, labels);
    Put("data/again.znl", once);
    CRenderer second;
    ASSERT_TRUE(second.ReadLayerFile(u"\\data\\again.znl"));
    CXmlDocument doc2;
    ASSERT_TRUE(doc2.LoadFile(u"\\data\\again.znl"));
    CLabelRenderer labels2;
    ASSERT_TRUE(labels2.ReadFromLayer(doc2.FindElement(u"LAYER", true)));

    ASSERT_EQ(second.GetClassCount(), first.GetClassCount());
    EXPECT_EQ(second.LookupField(), first.LookupField());
    EXPECT_EQ(second.RotationField(), first.RotationField());
    EXPECT_EQ(second.RotationType(), first.RotationType());
    for (int i = 0; i < first.GetClassCount(); ++i) {
        SCOPED_TRACE(i);
        const CSymbol& a = *first.GetClass(i);
        const CSymbol& b = *second.GetClass(i);
        EXPECT_EQ(a.GetType(), b.GetType());
        EXPECT_EQ(a.GetClassKind(), b.GetClassKind());
        EXPECT_EQ(a.GetValue(), b.GetValue());
        EXPECT_EQ(a.GetUpper(), b.GetUpper());
        EXPECT_EQ(a.GetValueNumber(), b.GetValueNumber());
        EXPECT_EQ(a.GetLabel(), b.GetLabel());
        EXPECT_EQ(a.GetReferenceScale(), b.GetReferenceScale());
        // The pens are compared byte for byte across the whole LOGPEN structure.
        EXPECT_EQ(0, std::memcmp(&a.GetStyle().pen, &b.GetStyle().pen, sizeof a.GetStyle().pen));
        EXPECT_EQ(a.GetStyle().lineWidth, b.GetStyle().lineWidth);
        EXPECT_EQ(a.GetStyle().brushKind, b.GetStyle().brushKind);
        EXPECT_EQ(a.GetStyle().brushIndex, b.GetStyle().brushIndex);
        EXPECT_EQ(a.GetStyle().fillColor, b.GetStyle().fillColor);
        EXPECT_EQ(a.GetStyle().fillMode, b.GetStyle().fillMode);
        EXPECT_EQ(a.GetStyle().backgroundColor, b.GetStyle().backgroundColor);
        EXPECT_EQ(a.GetStyle().backgroundMode, b.GetStyle().backgroundMode);
        EXPECT_EQ(a.GetStippleSize().cx, b.GetStippleSize().cx);
        EXPECT_EQ(a.GetStippleSize().cy, b.GetStippleSize().cy);
        // Checks that both have stipple bits or both have none; when they have them, the first 16
        // bytes are compared.
        EXPECT_EQ(!a.GetStippleBits(), !b.GetStippleBits());
        if (a.GetStippleBits())
            EXPECT_EQ(0, std::memcmp(a.GetStippleBits(), b.GetStippleBits(), 16));
        EXPECT_EQ(a.GetStyle().glyph, b.GetStyle().glyph);
        EXPECT_EQ(a.GetStyle().glyphColor, b.GetStyle().glyphColor);
        EXPECT_EQ(a.GetStyle().fontFace, b.GetStyle().fontFace);
        EXPECT_EQ(a.GetStyle().charSet, b.GetStyle().charSet);
        EXPECT_EQ(a.GetStyle().size, b.GetStyle().size);
        EXPECT_EQ(a.GetStyle().angle, b.GetStyle().angle);
        EXPECT_EQ(a.GetStyle().markerStyle, b.GetStyle().markerStyle);
        EXPECT_EQ(a.GetImagePath(), b.GetImagePath());
        EXPECT_EQ(!a.GetPatternBitmap(), !b.GetPatternBitmap());
    }
    EXPECT_EQ(labels2.GetField(), labels.GetField());
    EXPECT_EQ(labels2.IsVisible(), true);
    EXPECT_EQ(labels2.GetMinScale(), 5000);
    EXPECT_EQ(labels2.GetMaxScale(), 250000);
    EXPECT_EQ(labels2.GetReferenceScale(), 10000);
    EXPECT_EQ(labels2.GetRotationField(), u"ANGLE");
    const CTextSymbol& t1 = labels.GetTextSymbol();
    const CTextSymbol& t2 = labels2.GetTextSymbol();
    // Values that survive the round trip: 85 tenths of a point, a 12.5-degree angle, bold italic,
    // and the blockout colour.
    EXPECT_EQ(t2.m_size, 85);
    EXPECT_EQ(t2.m_angle, 125);
    EXPECT_EQ(t2.m_textColor, t1.m_textColor);
    EXPECT_TRUE(t2.m_blockout);
    EXPECT_EQ(t2.m_blockoutColor, RGB(250, 240, 230));
    EXPECT_EQ(t2.m_fontRecord.lfWeight, FW_BOLD);
    EXPECT_TRUE(t2.m_fontRecord.lfItalic);
    EXPECT_EQ(WString(t2.m_fontRecord.lfFaceName), u"DejaVu Sans");
    // A second write of the re-read objects must match the first write character for character.
    EXPECT_EQ(write(second, labels2), once);
}

// The exporter's file writes decimals with commas, and they are read as fractions: reference scale
// 12500.5, line widths 0.4, 1.5 and 2.7.
TEST_F(RendererTest, ExporterLayerFileWithDecimalCommas) {
    std::ifstream in(std::string(ZN_TEST_DATA) + "/symbology/exporter_layer.znl", std::ios::binary);
    Put("x.znl", std::string(std::istreambuf_iterator<char>(in), {}));
    CRenderer r;
    ASSERT_TRUE(r.ReadLayerFile(u"\\x.znl"));
    ASSERT_EQ(r.GetClassCount(), 6);
    EXPECT_EQ(r.GetClass(0)->GetReferenceScale(), 12500.5);
    EXPECT_EQ(r.GetClass(0)->GetType(), 0);  // OTHER without a symbol
    EXPECT_EQ(r.GetClass(1)->GetStyle().lineWidth, 0.4);
    EXPECT_EQ(r.GetClass(1)->GetStyle().fillMode, CSymbol::kFillSolid);
    EXPECT_EQ(r.GetClass(2)->GetStyle().fillMode, CSymbol::kFillNone);
    EXPECT_EQ(r.GetClass(2)->GetStyle().lineWidth, 1.5);
    EXPECT_EQ(r.GetClass(3)->GetStyle().size, 127);
    EXPECT_EQ(r.GetClass(3)->GetStyle().angle, -125);
    EXPECT_EQ(r.GetClass(3)->GetStyle().charSet, SYMBOL_CHARSET);
    EXPECT_EQ(r.GetClass(4)->GetStyle().lineWidth, 2.7);
    // The pen width is a whole number: a line width of 2.7 gives 2.
    EXPECT_EQ(r.GetClass(4)->GetStyle().pen.lopnWidth.x, 2);
    EXPECT_EQ(r.GetClass(5)->GetStyle().size, 4);
    EXPECT_EQ(r.HyperlinkField(), u"URL");
    CXmlDocument doc;
    ASSERT_TRUE(doc.LoadFile(u"\\x.znl"));
    CLabelRenderer l;
    ASSERT_TRUE(l.ReadFromLayer(doc.FindElement(u"LAYER", true)));
    EXPECT_EQ(l.GetReferenceScale(), 2500.5);
    EXPECT_EQ(l.GetMinScale(), 500);
    EXPECT_EQ(l.GetTextSymbol().m_size, 82);
    EXPECT_EQ(l.GetTextSymbol().m_angle, 225);
    EXPECT_EQ(l.GetTextSymbol().m_fontRecord.lfWeight, FW_BOLD);
}

// The four failures are a missing file, broken XML, a wrong root tag and a root without LAYER.
// Only the broken XML and the wrong root post a message, and no class is left behind.
TEST_F(RendererTest, LayerFileFaults) {
    Put("bad.znl", "<Zarnip><LAYER>");
    Put("root.znl", "<Other><LAYER><SYMBOLOGY><SIMPLERENDERER/></SYMBOLOGY></LAYER></Other>");
    Put("nolayer.znl", "<Zarnip><MAP/></Zarnip>");
    CRenderer r;
    EXPECT_FALSE(r.ReadLayerFile(u"\\missing.znl"));
    EXPECT_FALSE(r.ReadLayerFile(u"\\bad.znl"));
    EXPECT_FALSE(r.ReadLayerFile(u"\\root.znl"));
    EXPECT_FALSE(r.ReadLayerFile(u"\\nolayer.znl"));
    EXPECT_EQ(MessageTexts(),
              (std::vector<WString>{u"Error parsing \\bad.znl",
                                    u"Error in \\root.znl, the root tag is not Zarnip."}));
    EXPECT_EQ(r.GetClassCount(), 0);
}

// A table of features drawn through a value map, one 3 x 3 square each in a
// row: the class is looked up as the layer does, counted, and drawn when
// visible; class 0 (no OTHER) draws a thin black outline without fill.
TEST_F(RendererTest, ValueMapDrawsATable) {
    // Classes in order: 0 is the default, 1 and 2 are both EXACT "A" (red, then green), 3 is the
    // 10–20 range (blue), 4 is "off" (yellow) and 5 is EXACT "10" (yellow).
    auto doc = Parse(
        Symbology("<VALUEMAPRENDERER lookupfield=\"K\">"
                  "<EXACT value=\"A\"><SIMPLEPOLYGONSYMBOL fillcolor=\"255,0,0\" "
                  "filltype=\"solid\" boundarytransparency=\"0\"/></EXACT>"
                  "<EXACT value=\"A\"><SIMPLEPOLYGONSYMBOL fillcolor=\"0,255,0\" "
                  "filltype=\"solid\" boundarytransparency=\"0\"/></EXACT>"
                  "<RANGE lower=\"10\" upper=\"20\"><SIMPLEPOLYGONSYMBOL fillcolor=\"0,0,255\" "
                  "filltype=\"solid\" boundarytransparency=\"0\"/></RANGE>"
                  "<EXACT value=\"off\"><SIMPLEPOLYGONSYMBOL fillcolor=\"255,255,0\" "
                  "filltype=\"solid\" boundarytransparency=\"0\"/></EXACT>"
                  "<EXACT value=\"10\"><SIMPLEPOLYGONSYMBOL fillcolor=\"255,255,0\" "
                  "filltype=\"solid\" boundarytransparency=\"0\"/></EXACT>"
                  "</VALUEMAPRENDERER>"));
    CRenderer r;
    ASSERT_TRUE(r.ReadXml(doc->GetRoot()));
    r.GetClass(4)->SetVisible(false);  // switched off in the legend
    // A null lookup falls back to class 0. CountDrawn runs before the visibility check, so hidden
    // classes are still counted. Feature i is the square with x from 4i to 4i + 4.
    auto draw = [&](Canvas& c, int i, CSymbol* s) {
        if (!s) s = r.GetClass(0);
        s->CountDrawn();
        if (!s->IsVisible()) return;
        std::vector<POINT> pts = {
            {4 * i, 0}, {4 * i + 4, 0}, {4 * i + 4, 4}, {4 * i, 4}, {4 * i, 0}};
        pts.insert(pts.end(), pts.begin(), pts.end());
        pts.push_back(pts[0]);
        uint8_t start[4] = {};
        FillSymbolPolygon(c.dc, *s, pts.data(), 5, start, 1, 0);
    };
    // Text field: "a" upper-cased takes the second A; "15" and "100" lie
    // between "10" and "20" as texts; "off" counts but is not drawn.
    const char16_t* texts[] = {u"a", u"15", u"100", u"OFF", u"zzz"};
    Canvas t(21, 5);
    r.ResetDrawCounts();
    // Texts are upper-cased before the lookup. "A" takes class 2 (green), and "15" and "100" both
    // take the range, which is counted twice. "OFF" takes the hidden class 4, and "ZZZ" falls to
    // class 0.
    for (int i = 0; i < 5; ++i) draw(t, i, r.FindClass(WStringView(text::ToUpper(texts[i]))));
    EXPECT_PICTURE(t, "ggggbbbbbbbb....#####", "ggggbbbbbbbb....#...#", "ggggbbbbbbbb....#...#",
                   "ggggbbbbbbbb....#...#", "................#####");
    EXPECT_EQ(r.GetClass(4)->GetDrawCount(), 1);
    EXPECT_EQ(r.GetClass(2)->GetDrawCount(), 1);
    EXPECT_EQ(r.GetClass(3)->GetDrawCount(), 2);
    // Number field: 10 is the range's first class (before the EXACT 10),
    // 20 lies in the range, 21 takes class 0.
    double numbers[] = {10, 20, 21};
    Canvas n(13, 5);
    r.ResetDrawCounts();
    for (int i = 0; i < 3; ++i) draw(n, i, r.FindClass(numbers[i]));
    EXPECT_PICTURE(n, "bbbbbbbb#####", "bbbbbbbb#...#", "bbbbbbbb#...#", "bbbbbbbb#...#",
                   "........#####");
    // Only 21 fell to class 0, so it was drawn once.
    EXPECT_EQ(r.GetClass(0)->GetDrawCount(), 1);
}

TEST_F(RendererTest, MapDocumentFormOfASimpleRenderer) {
    auto doc =
        Parse(Symbology("<SIMPLERENDERER refscale=\"1:5000\" rotationfield=\"ROT\" "
                        "rotationtype=\"counterclockwise\">"
                        "<SIMPLEMARKERSYMBOL width=\"0\"/></SIMPLERENDERER>"));
    CRenderer r;
    ASSERT_TRUE(r.ReadXml(doc->GetRoot()));
    bool visible = true;
    // Passing a visible flag adds visible="true". The marker is written with its defaults filled
    // in: colour, type and outline.
    EXPECT_EQ(
        WriteBody([&](CConfigXmlFile& out) { r.WriteXml(out, &visible); }),
        "<SIMPLERENDERER visible=\"true\" refscale=\"1:5000\" rotationfield=\"ROT\" "
        "rotationtype=\"counterclockwise\">\n"
        "<SIMPLEMARKERSYMBOL color=\"0,0,0\" width=\"0\" type=\"circle\" outline=\"0,0,0\"/>\n"
        "</SIMPLERENDERER>\n");
    CRenderer empty;
    // A renderer with no classes writes nothing and returns false.
    EXPECT_EQ(WriteBody([&](CConfigXmlFile& out) { EXPECT_FALSE(empty.WriteXml(out)); }), "");
}

// New feature layers take the preferences' default symbol of their display
// class; other classes keep theirs.
TEST_F(RendererTest, FeatureLayerTakesTheDefaultSymbolOfItsClass) {
    // The preferences' point, line and polygon default symbols are changed first, so each case can
    // show its own value carried into the layer.
    PreferencesData& prefs = GetPreferences()->Data();
    auto doc = Parse("<SIMPLEPOLYGONSYMBOL fillcolor=\"255,0,0\" filltype=\"cross\"/>");
    ASSERT_TRUE(prefs.defaultsymbols.polygon.ReadXml(doc->GetRoot(), false));
    SymbolStyle point = prefs.defaultsymbols.point.GetStyle();
    point.size = 5;
    prefs.defaultsymbols.point.SetStyle(point);
    prefs.defaultsymbols.line.SetLineWidth(2.5);
    struct Case {
        DisplayClass displayClass;
        int type;
    } cases[] = {{DisplayClass::Point, 1},
                 {DisplayClass::Line, 2},
                 {DisplayClass::Polygon, 3},
                 {DisplayClass::OtherFeatures, 0}};
    for (const Case& c : cases) {
        CFieldsLayer layer({u"NAME"});
        layer.SetDisplayClass(c.displayClass);
        layer.SetDefaultSymbol();
        const CSymbol& s = layer.DefaultSymbol();
        // Other feature layers get type 0 rather than one of the three defaults.
        EXPECT_EQ(s.GetType(), c.type) << static_cast<int>(c.displayClass);
        if (c.type == 1) EXPECT_EQ(s.GetStyle().size, 5);
        if (c.type == 2) EXPECT_EQ(s.GetStyle().lineWidth, 2.5);
        if (c.type == 3) {
            EXPECT_EQ(s.GetStyle().fillMode, CSymbol::kFillHatch);
            EXPECT_EQ(s.GetStyle().brushIndex, HS_CROSS);
            EXPECT_EQ(s.GetStyle().fillColor, RGB(255, 0, 0));
            ASSERT_NE(s.GetBrush(), nullptr);
            // The layer's symbol holds its own brush handle rather than sharing the preference
            // symbol's.
            EXPECT_NE(s.GetBrush(), prefs.defaultsymbols.polygon.GetBrush());  // a brush of its own
        }
    }
}

}  // namespace
