// Text symbols and label renderers: the style words, blockout, sizes and
// scales read and written, the font selected for a map scale, and labels
// drawn at an angle, anchored at the top-left of their cell.
#include <fstream>

#include "map/symbology/label_renderer.h"
#include "tests/map/symbology_harness.h"

using namespace gditest;

namespace {

class LabelTest : public SymbologyTest {
protected:
    void SetUp() override {
        SymbologyTest::SetUp();
        // Plain character rows: glyphs without anti-aliasing.
        GetPreferences()->Data().fonts.label.lfQuality = NONANTIALIASED_QUALITY;
    }
    // Reads back the LOGFONT of whatever font is currently selected into the DC. The tests use it
    // to check the height and escapement the code actually chose, rather than the size that was
    // asked for.
    static LOGFONT Selected(HDC dc) {
        LOGFONT lf;
        GetObject(GetCurrentObject(dc, OBJ_FONT), sizeof lf, &lf);
        return lf;
    }
};

// Read cases: a comma or a space both separate words, and "bolditalic" sets weight and italic
// together. "Bold" with a capital letter reads as weight 400, the same as "regular". Write cases:
// bold and italic alone combine into "bolditalic", but once underline or strikeout join, every
// word is comma-separated. A style with only strikeout is written as "normal,strikeout", while
// underline alone is written plainly as "underline".
TEST_F(LabelTest, TextSymbolStyleWords) {
    struct Read {
        const char* style;
        int weight, italic, underline, strike;
    } reads[] = {
        {"bold,italic", 700, 1, 0, 0},
        {"bolditalic", 700, 1, 0, 0},
        {"Bold", 400, 0, 0, 0},
        {"regular", 400, 0, 0, 0},
        {"underline strikeout", 400, 0, 1, 1},
    };
    for (const Read& r : reads) {
        // Tags any failure inside this iteration with the style string that produced it.
        SCOPED_TRACE(r.style);
        CTextSymbol t;
        ASSERT_TRUE(t.ReadXml(
            Parse(std::string("<TEXTSYMBOL fontstyle=\"") + r.style + "\"/>")->GetRoot(), nullptr));
        EXPECT_EQ(t.m_fontRecord.lfWeight, r.weight);
        EXPECT_EQ(t.m_fontRecord.lfItalic, r.italic);
        EXPECT_EQ(t.m_fontRecord.lfUnderline, r.underline);
        EXPECT_EQ(t.m_fontRecord.lfStrikeOut, r.strike);
    }
    struct Written {
        int weight, italic, underline, strike;
        const char* words;
    } writes[] = {
        {400, 0, 0, 0, "regular"},        {700, 0, 0, 0, "bold"},
        {400, 1, 0, 0, "italic"},         {700, 1, 0, 0, "bolditalic"},
        {400, 0, 1, 0, "underline"},      {400, 0, 0, 1, "normal,strikeout"},
        {700, 0, 1, 0, "bold,underline"}, {700, 1, 1, 1, "bold,italic,underline,strikeout"},
    };
    for (const Written& w : writes) {
        CTextSymbol t;
        t.m_fontRecord.lfWeight = w.weight;
        t.m_fontRecord.lfItalic = w.italic;
        t.m_fontRecord.lfUnderline = w.underline;
        t.m_fontRecord.lfStrikeOut = w.strike;
        // WriteBody returns the XML text that WriteXml emitted. Only the fontstyle attribute is
        // searched for, so the other attributes are not checked in this loop.
        std::string out = WriteBody([&](CConfigXmlFile& o) { t.WriteXml(o); });
        EXPECT_NE(out.find(std::string("fontstyle=\"") + w.words + "\""), std::string::npos) << out;
    }
}

TEST_F(LabelTest, TextSymbolReadAndWritten) {
    // Used as the default for ReadXml: its face and height fill in whatever the element leaves
    // out.
    const LOGFONT& prefs = GetPreferences()->Data().fonts.label;
    // A new text symbol starts from the preferences' label font: -13 is 9 points.
    CTextSymbol fresh;
    EXPECT_EQ(WString(fresh.m_fontRecord.lfFaceName), u"Tahoma");
    // m_size is kept in tenths of a point, so 90 means 9 points.
    EXPECT_EQ(fresh.m_size, 90);

    CTextSymbol t;
    ASSERT_TRUE(t.ReadXml(
        Parse("<TEXTSYMBOL fontcolor=\"1,2,3\" blockout=\"\" fontsize=\"8.5\"/>")->GetRoot(),
        &prefs));
    EXPECT_TRUE(t.m_read);
    EXPECT_EQ(t.m_textColor, RGB(1, 2, 3));
    EXPECT_TRUE(t.m_blockout);  // present, whatever its value
    EXPECT_EQ(t.m_blockoutColor, RGB(255, 255, 255));
    EXPECT_EQ(WString(t.m_fontRecord.lfFaceName), u"Tahoma");
    // fontsize="8.5" is stored as 85 tenths.
    EXPECT_EQ(t.m_size, 85);
    // 8.5 points are written back as 8.5 and drawn at 8.
    Canvas c(4, 4);
    // SelectInto returns the font that was selected before. It has to be selected back before the
    // canvas is dropped so the symbol's font is not left in the DC. With blockout on, it also
    // makes the background mode opaque, as the next checks show.
    HFONT old = t.SelectInto(c.dc);
    // The drawn height uses whole points: 85 tenths give 8 points, while the written value keeps
    // the half point.
    EXPECT_EQ(Selected(c.dc).lfHeight, FontPointsToHeight(8));
    EXPECT_EQ(GetBkMode(c.dc), OPAQUE);
    SelectObject(c.dc, old);
    // Attributes come out in a fixed order: colour, blockout, face, style, size. Blockout is
    // written as its colour, not as a flag.
    EXPECT_EQ(WriteBody([&](CConfigXmlFile& o) { t.WriteXml(o); }),
              "<TEXTSYMBOL fontcolor=\"1,2,3\" blockout=\"255,255,255\" font=\"Tahoma\" "
              "fontstyle=\"regular\" "
              "fontsize=\"8.5\"/>\n");

    // Without the attribute blockout is off; no fontsize: the default's points.
    CTextSymbol u;
    // Set beforehand to show that a read without the attribute clears blockout, rather than
    // keeping the earlier value.
    u.m_blockout = true;
    ASSERT_TRUE(
        u.ReadXml(Parse("<TEXTSYMBOL font=\"DejaVu Serif\" angle=\"-12.5\"/>")->GetRoot(), &prefs));
    EXPECT_FALSE(u.m_blockout);
    // With no fontsize, the size comes from the default's height of -13, which gives 90 tenths (9
    // points).
    EXPECT_EQ(u.m_size, 90);
    // Angles are tenths of a degree: "-12.5" is read as -125 and written back as "-12.5".
    EXPECT_EQ(u.m_angle, -125);
    EXPECT_EQ(WriteBody([&](CConfigXmlFile& o) { u.WriteXml(o); }),
              "<TEXTSYMBOL fontcolor=\"0,0,0\" font=\"DejaVu Serif\" fontstyle=\"regular\" "
              "fontsize=\"9\" "
              "angle=\"-12.5\"/>\n");
    // No default: size 0, which is not written.
    CTextSymbol v;
    // With no default there is no face and the size is 0. WriteXml then writes font="" and leaves
    // fontsize out.
    ASSERT_TRUE(v.ReadXml(Parse("<TEXTSYMBOL/>")->GetRoot(), nullptr));
    EXPECT_EQ(v.m_size, 0);
    EXPECT_EQ(WriteBody([&](CConfigXmlFile& o) { v.WriteXml(o); }),
              "<TEXTSYMBOL fontcolor=\"0,0,0\" font=\"\" fontstyle=\"regular\"/>\n");
    // A null element makes ReadXml fail even when a default is given.
    EXPECT_FALSE(v.ReadXml(nullptr, &prefs));
}

// SelectScaled multiplies the size in tenths by the factor. For example, 80 × 0.4 = 32 tenths,
// which selects 3 points. Nothing is selected when the product is under 6 tenths, or when the
// whole points come to fewer than 4 pixels (100 × 0.25 gives 2 points, which is 2 pixels). A huge
// factor stops at 10000 points.
TEST_F(LabelTest, ScaledSelection) {
    struct Case {
        int size;
        double factor;
        int height;  // 0: nothing selected
    } cases[] = {
        {80, 10000.0 / 25000, FontPointsToHeight(3)},  // s = 32: 3 points, 4 pixels
        {80, 10000.0 / 200000, 0},                     // s = 4, below 6
        {100, 0.35, FontPointsToHeight(3)},
        {100, 0.25, 0},  // 2 points are 2 pixels, below 4
        {100, 1, FontPointsToHeight(10)},
        {100, 2, FontPointsToHeight(20)},
        {100, 1e300, FontPointsToHeight(10000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        CTextSymbol t;
        t.m_size = c.size;
        Canvas cv(4, 4);
        // Remembers the DC's font so that a refused selection can be shown to leave the DC
        // untouched.
        HFONT before = reinterpret_cast<HFONT>(GetCurrentObject(cv.dc, OBJ_FONT));
        HFONT old = t.SelectScaled(cv.dc, c.factor, 0);
        if (c.height == 0) {
            // A null return means nothing was selected, so there is nothing for the caller to
            // restore.
            EXPECT_EQ(old, nullptr);
            EXPECT_EQ(reinterpret_cast<HFONT>(GetCurrentObject(cv.dc, OBJ_FONT)), before);
        } else {
            EXPECT_EQ(old, before);
            EXPECT_EQ(Selected(cv.dc).lfHeight, c.height);
            SelectObject(cv.dc, old);
        }
    }
}

// Scales are read from "1:N", and a decimal comma is allowed ("1:250000,5" gives 250000.5). A
// value that fails the check keeps whatever SetScales put there.
TEST_F(LabelTest, LabelRendererScales) {
    struct Case {
        const char* attrs;
        double min, max, ref;
    } cases[] = {
        {"minscale=\"1:5000\" maxscale=\"1:250000,5\" refscale=\"1:10000\"", 5000, 250000.5, 10000},
        // No "1:": unchanged; only the second character is looked at.
        {"minscale=\"5000\" maxscale=\"\" refscale=\"x:7\"", 1, 2, 7},
        {"", 1, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attrs);
        CLabelRenderer l;
        // Seeds the minimum, maximum and reference scales with 1, 2 and 3, so each case shows
        // which attributes left a value untouched.
        l.SetScales(1, 2, 3);
        ASSERT_TRUE(l.ReadXml(
            Parse(std::string("<SIMPLELABELRENDERER field=\"N\" ") + c.attrs + "/>")->GetRoot()));
        EXPECT_EQ(l.GetMinScale(), c.min);
        EXPECT_EQ(l.GetMaxScale(), c.max);
        EXPECT_EQ(l.GetReferenceScale(), c.ref);
        // With no visible attribute, the renderer reads as hidden.
        EXPECT_FALSE(l.IsVisible());
    }
    CLabelRenderer l;
    l.SetField(u"NAME");
    // Scales of 0 are not written, so only minscale appears. A hidden renderer writes no visible
    // attribute.
    l.SetScales(5000, 0, 0);
    l.TextSymbol().m_size = 100;
    EXPECT_EQ(
        WriteBody([&](CConfigXmlFile& o) { l.WriteXml(o); }),
        "<SIMPLELABELRENDERER field=\"NAME\" minscale=\"1:5000\">\n"
        "<TEXTSYMBOL fontcolor=\"0,0,0\" font=\"Tahoma\" fontstyle=\"regular\" fontsize=\"10\"/>\n"
        "</SIMPLELABELRENDERER>\n");
    // The rotation field is written, so a map document keeps the layer file's.
    l.Show(true);
    l.SetScales(0, 20000, 0);
    l.SetRotationField(u"ANGLE");
    std::string out = WriteBody([&](CConfigXmlFile& o) { l.WriteXml(o); });
    // Only the opening tag is compared; the TEXTSYMBOL child follows it on the next line.
    EXPECT_EQ(out.substr(0, out.find('\n')),
              "<SIMPLELABELRENDERER field=\"NAME\" visible=\"true\" maxscale=\"1:20000\" "
              "rotationfield=\"ANGLE\">");
    CLabelRenderer back;
    ASSERT_TRUE(back.ReadXml(Parse(out)->GetRoot()));
    EXPECT_EQ(back.GetRotationField(), u"ANGLE");
    EXPECT_TRUE(back.IsVisible());
    EXPECT_EQ(back.GetMaxScale(), 20000);
    // With a minimum of 0 and a maximum of 20000, scales 0, 1 and 20000 all pass, but 20000.5 does
    // not. After the minimum becomes 500, 500 passes and 499 does not, so both bounds are
    // inclusive.
    for (double s : {0.0, 20000.0, 1.0}) EXPECT_TRUE(back.IsInScaleRange(s)) << s;
    EXPECT_FALSE(back.IsInScaleRange(20000.5));
    back.SetScales(500, back.GetMaxScale(), back.GetReferenceScale());
    EXPECT_TRUE(back.IsInScaleRange(500));
    EXPECT_FALSE(back.IsInScaleRange(499));
    // A layer element without SYMBOLOGY or without the label renderer: false.
    EXPECT_FALSE(back.ReadFromLayer(Parse("<LAYER/>")->GetRoot()));
    EXPECT_FALSE(back.ReadFromLayer(Parse("<LAYER><SYMBOLOGY/></LAYER>")->GetRoot()));
}

// A label at 45 degrees: the text's cell starts at the point and turns
// counter-clockwise about it; with blockout the cell is painted first.
TEST_F(LabelTest, LabelAt45Degrees) {
    CLabelRenderer l;
    ASSERT_TRUE(
        l.ReadXml(Parse("<SIMPLELABELRENDERER field=\"N\"><TEXTSYMBOL font=\"DejaVu Sans\" "
                        "fontcolor=\"255,0,0\" fontsize=\"7\" angle=\"45\"/></SIMPLELABELRENDERER>")
                      ->GetRoot()));
    // 45 degrees is held as 450 tenths.
    EXPECT_EQ(l.GetTextSymbol().m_angle, 450);
    Canvas c(16, 14);
    // A map scale of 0 selects the symbol's own size, unscaled (compare the 8-point result for
    // scale 0 further down).
    HFONT old = l.SelectFont(c.dc, 0);
    ASSERT_NE(old, nullptr);
    // (2, 5) is the top-left corner of the cell: the blockout below shows it.
    ExtTextOut(c.dc, 2, 5, 0, nullptr, u"L", 1, nullptr);
    SelectObject(c.dc, old);
    EXPECT_PICTURE(c, "................", "................", "................",
                   "................", "................", "....r...........", ".....r..........",
                   "......r...rr....", ".......r.rr.....", "........rr......", "................",
                   "................", "................", "................");
    // The same label with a blue blockout: the rotated cell is painted behind the red glyph.
    CLabelRenderer b;
    ASSERT_TRUE(
        b.ReadXml(Parse("<SIMPLELABELRENDERER field=\"N\"><TEXTSYMBOL font=\"DejaVu Sans\" "
                        "fontcolor=\"255,0,0\" blockout=\"0,0,255\" fontsize=\"7\" angle=\"45\"/>"
                        "</SIMPLELABELRENDERER>")
                      ->GetRoot()));
    Canvas d(16, 14);
    old = b.SelectFont(d.dc, 0);
    ExtTextOut(d.dc, 2, 5, 0, nullptr, u"L", 1, nullptr);
    SelectObject(d.dc, old);
    EXPECT_PICTURE(d, "................", "................", ".....bb.........",
                   "....bbbb........", "...bbbbbb.......", "..bbrbbbbb......", "...bbrbbbbb.....",
                   "....bbrbbbrr....", ".....bbrbrrbb...", "......bbrrbbb...", ".......bbbbb....",
                   "........bbb.....", "................", "................");
}

// Reference scale 10000 at map scale 25000 scales 8 points by 10000 / 25000, giving 3.2, which is
// drawn at 3 points. At 200000 the factor is 0.05, so 80 tenths become 4 tenths. That is under the
// 6-tenth limit, so no font is selected and null is returned.
TEST_F(LabelTest, LabelsScaleWithTheReferenceScale) {
    CLabelRenderer l;
    ASSERT_TRUE(l.ReadXml(Parse("<SIMPLELABELRENDERER field=\"N\" refscale=\"1:10000\"><TEXTSYMBOL "
                                "font=\"DejaVu Sans\" fontsize=\"8\"/></SIMPLELABELRENDERER>")
                              ->GetRoot()));
    Canvas c(12, 8);
    HFONT old = l.SelectFont(c.dc, 25000);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(Selected(c.dc).lfHeight, FontPointsToHeight(3));
    ExtTextOut(c.dc, 1, 1, 0, nullptr, u"H", 1, nullptr);
    SelectObject(c.dc, old);
    EXPECT_PICTURE(c, "............", "............", "..##........", "..##........",
                   "..##........", "............", "............", "............");
    EXPECT_EQ(l.SelectFont(c.dc, 200000), nullptr);
    // Rotated labels scale the same way.
    old = l.SelectFontRotated(c.dc, 25000, 900);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(Selected(c.dc).lfEscapement, 900);
    EXPECT_EQ(Selected(c.dc).lfHeight, FontPointsToHeight(3));
    SelectObject(c.dc, old);
    // Scale 0 again means no scaling, so the height is the symbol's full 8 points.
    old = l.SelectFontRotated(c.dc, 0, 900);
    EXPECT_EQ(Selected(c.dc).lfHeight, FontPointsToHeight(8));
    SelectObject(c.dc, old);
}

// One label as it is usually drawn, anti-aliased, against a stored picture
// that was looked at once (tests/data/symbology/label_aa.ppm). Set
// ZN_WRITE_PICTURES=1 to write it again after a deliberate change.
TEST_F(LabelTest, AntiAliasedLabelMatchesTheStoredPicture) {
    // The symbol starts from the non-anti-aliased label font set in SetUp. Reading with a null
    // default resets lfQuality to 0, which is DEFAULT_QUALITY, so this text is drawn anti-aliased.
    CTextSymbol t(GetPreferences()->Data().fonts.label);
    ASSERT_TRUE(t.ReadXml(
        Parse("<TEXTSYMBOL font=\"DejaVu Sans\" fontsize=\"9\" fontcolor=\"0,0,128\"/>")->GetRoot(),
        nullptr));
    EXPECT_EQ(t.m_fontRecord.lfQuality, 0);
    Canvas c(24, 16);
    HFONT old = t.SelectInto(c.dc);
    ExtTextOut(c.dc, 2, 1, 0, nullptr, u"Ab", 2, nullptr);
    SelectObject(c.dc, old);
    std::string path = std::string(ZN_TEST_DATA) + "/symbology/label_aa.ppm";
    // Plain-text PPM: the magic "P3", then width and height, the maximum value 255, and then one
    // RGB triple per pixel. Pixels are separated by two spaces, and a newline follows column 23.
    std::string ppm = "P3\n24 16\n255\n";
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 24; ++x) {
            COLORREF p = c.At(x, y);
            ppm += std::to_string(GetRValue(p)) + " " + std::to_string(GetGValue(p)) + " " +
                   std::to_string(GetBValue(p)) + (x == 23 ? "\n" : "  ");
        }
    }
    // The temporary ofstream is flushed and closed at the end of this statement, before the file
    // is opened for reading. So with the variable set, the comparison below reads back what was
    // just written.
    if (getenv("ZN_WRITE_PICTURES")) std::ofstream(path) << ppm;
    std::ifstream in(path);
    // If the file is missing, stored is empty and the comparison fails.
    std::string stored((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(ppm, stored);
}

}  // namespace
