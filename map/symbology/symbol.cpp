/*
 * Reads, writes and draws one map symbol: a marker, line, polygon, raster fill, TrueType glyph or
 * raster image, plus the class value it is chosen by. Reading sets the type and style fields and
 * then calls CreateBrush, which rebuilds the brush and any pattern bitmap the symbol owns. Pens
 * and marker fonts are not per symbol: one cached pen and one cached font are shared program-wide
 * and reused while a new LOGPEN or LOGFONT record matches the cached one byte for byte. Drawing
 * takes the map scale, and a non-zero reference scale resizes pen widths and glyph sizes by the
 * ratio of the two.
 */
#include "map/symbology/symbol.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/window_helpers.h"
#include "formats/shape/shape_draw.h"
#include "map/symbology/font_attributes.h"
#include "platform/fs/fs.h"

namespace {

// Name tables are matched without regard to case in both directions, and the first matching entry
// wins.
const CSymbolNameEntry kLineStyles[] = {
    {u"null", PS_NULL}, {u"solid", PS_SOLID}, {u"dash", PS_DASH}};
const CSymbolNameEntry kHatches[] = {{u"bdiagonal", HS_BDIAGONAL},   {u"fdiagonal", HS_FDIAGONAL},
                                     {u"cross", HS_CROSS},           {u"diagcross", HS_DIAGCROSS},
                                     {u"horizontal", HS_HORIZONTAL}, {u"vertical", HS_VERTICAL}};
const CSymbolNameEntry kMarkerStyles[] = {
    {u"circle", 0}, {u"triangle", 1}, {u"square", 2}, {u"cross", 3}, {u"star", 4}};
const CSymbolNameEntry kStockFills[] = {{u"hollow", NULL_BRUSH},      {u"black", BLACK_BRUSH},
                                        {u"white", WHITE_BRUSH},      {u"gray", GRAY_BRUSH},
                                        {u"lightgray", LTGRAY_BRUSH}, {u"darkgray", DKGRAY_BRUSH}};

// For example, "DASH" gives PS_DASH, while "dotted" gives notFound, PS_SOLID for line styles.
template <size_t N>
int FindValue(const CSymbolNameEntry (&table)[N], WStringView name, int notFound) {
    for (const CSymbolNameEntry& e : table)
        if (text::EqualsNoCase(name, e.name)) return e.value;
    return notFound;
}
// Returns the name of the first entry holding the value, or notFound.
template <size_t N>
const WChar* FindName(const CSymbolNameEntry (&table)[N], int value, const WChar* notFound) {
    for (const CSymbolNameEntry& e : table)
        if (e.value == value) return e.name;
    return notFound;
}

// The elements a symbol may be read from, matched with exact case by IsSymbolElement.
const WChar* const kSymbolElements[] = {u"SIMPLEMARKERSYMBOL",   u"SIMPLELINESYMBOL",
                                        u"SIMPLEPOLYGONSYMBOL",  u"RASTERFILLSYMBOL",
                                        u"TRUETYPEMARKERSYMBOL", u"RASTERMARKERSYMBOL"};

bool IsSymbolElement(const WString& name) {
    for (const WChar* n : kSymbolElements)
        if (name == n) return true;
    return false;
}

// Pen widths in pixels: anything a file holds is brought into a range that
// a pen can be drawn with.
constexpr int kMaxPenWidth = 10000;
// For example, 20000 becomes 10000 and -3 becomes 0.
int PenWidthOf(double width) {
    return std::clamp(ClampToInt(width), 0, kMaxPenWidth);
}
// Marker half-size in pixels.
constexpr int kMaxMarkerSize = 10000;
// TrueType marker sizes in tenths of a point.
constexpr int kMaxGlyphTenths = 100000;

// The program-wide pen: one live pen whatever the number of symbols. The
// holders are never destroyed: the objects live as long as the program.
gdi::OwnedPen& g_pen = *new gdi::OwnedPen;
// The record the cached pen was created from; SelectPen compares a new record against it byte for
// byte.
LOGPEN g_penRecord;

// The program-wide marker font and the glyph offsets computed with it.
gdi::OwnedFont& g_font = *new gdi::OwnedFont;
LOGFONT g_fontRecord;
// The offset and half-width SelectMarkerFont computes when it creates a font; they stay valid
// while the cached font is reused.
int g_glyphDx = 0, g_glyphDy = 0, g_glyphHalf = 0;

// What the last DrawMarker drew.
SIZE g_markerHalf{1, 1};

// The record is cleared along with the font, so the next SelectMarkerFont cannot match a record
// whose font is gone.
void DeleteCachedFont() {
    g_font.reset();
    g_fontRecord = LOGFONT{};
}

// A copy of a bitmap in its own format: DIB sections keep their colour table.
HBITMAP CopyBitmap(HBITMAP source) {
    if (!source) return nullptr;
    DIBSECTION ds;
    // GetObject fills the whole DIBSECTION only for a DIB section. A device-dependent bitmap fills
    // just the BITMAP part and takes the else branch.
    int got = GetObject(source, sizeof ds, &ds);
    if (got == 0) return nullptr;
    HDC src = CreateCompatibleDC(nullptr);
    HBITMAP oldSrc = SelectObject(src, source);
    HBITMAP copy = nullptr;
    if (got == int(sizeof ds)) {
        // The block holds the header plus 256 colours, the largest colour table a bitmap of 8 bits
        // or fewer can have.
        std::vector<uint8_t> block(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
        auto* info = reinterpret_cast<BITMAPINFO*>(block.data());
        info->bmiHeader = ds.dsBmih;
        info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info->bmiHeader.biCompression = BI_RGB;
        UINT colours = 0;
        if (ds.dsBmih.biBitCount <= 8) colours = GetDIBColorTable(src, 0, 256, info->bmiColors);
        info->bmiHeader.biClrUsed = colours;
        void* bits = nullptr;
        copy = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0);
        // Bits are copied only when both sides have them; the height's absolute value covers
        // bottom-up and top-down layouts.
        if (copy && bits && ds.dsBm.bmBits)
            std::memcpy(bits, ds.dsBm.bmBits,
                        static_cast<size_t>(ds.dsBm.bmWidthBytes) * std::abs(ds.dsBm.bmHeight));
    } else {
        // A device-dependent bitmap is copied by BitBlt between two memory DCs.
        copy = CreateBitmap(ds.dsBm.bmWidth, ds.dsBm.bmHeight, 1, ds.dsBm.bmBitsPixel, nullptr);
        if (copy) {
            HDC dst = CreateCompatibleDC(nullptr);
            HBITMAP oldDst = SelectObject(dst, copy);
            BitBlt(dst, 0, 0, ds.dsBm.bmWidth, ds.dsBm.bmHeight, src, 0, 0, SRCCOPY);
            SelectObject(dst, oldDst);
            DeleteDC(dst);
        }
    }
    // The source is deselected before its DC is deleted, so the bitmap is not left selected
    // anywhere.
    SelectObject(src, oldSrc);
    DeleteDC(src);
    return copy;
}

// The font record of a marker glyph: e tenths of a point, the face, the
// rotation as escapement and orientation, no style.
LOGFONT MarkerFontRecord(int tenths, const WString& face, int rotation, BYTE charSet) {
    LOGFONT lf;
    FillLogFont(lf, tenths, face.c_str(), rotation, 0);
    lf.lfCharSet = charSet;
    return lf;
}

// The glyph size of a TrueType marker at a map scale, in tenths of a point;
// false when it is too small to draw.
bool MarkerGlyphTenths(const CSymbol& s, double scale, int* tenths) {
    // The stored size is used unscaled when either scale is 0 or less. For example, 100 tenths at
    // reference 50000 drawn at 100000 gives 50 tenths.
    int e = s.GetStyle().size;
    if (scale > 0 && s.GetReferenceScale() > 0) {
        e = std::clamp(ClampToInt(s.GetStyle().size * s.GetReferenceScale() / scale), 0,
                       kMaxGlyphTenths);
        // A glyph of 5 tenths or fewer, or one whose height from FontPointsToHeight is 2 pixels or
        // fewer, reports too small.
        if (e <= 5 || std::abs(FontPointsToHeight(e / 10)) <= 2) return false;
    }
    *tenths = e;
    return true;
}

// A face counts as installed when the face the system substitutes for it is the same name,
// ignoring case; an empty face never counts.
bool FaceInstalled(const WString& face, int charSet) {
    if (face.empty()) return false;
    return text::EqualsNoCase(gdi::SubstituteFace(face, charSet), face);
}

}  // namespace

// One 8-row pattern per HS_ hatch constant, in that constant order from HS_HORIZONTAL through
// HS_DIAGCROSS, one byte per row.
const uint8_t CSymbol::kHatchRows[6][8] = {
    {0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00},  // horizontal
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11},  // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // fdiagonal
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // bdiagonal
    {0x10, 0x10, 0x10, 0xFF, 0x10, 0x10, 0x10, 0x10},  // cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // diagcross
};

// No brush is built here; a default symbol holds none until CreateBrush runs.
CSymbol::CSymbol() {
    Reset(kTypeNone);
}

CSymbol::CSymbol(int type) {
    Reset(type);
    CreateBrush();
}

CSymbol::~CSymbol() {
    // The brush is released before the pattern bitmap it may have been made from.
    DeleteBrush();
    DeletePattern();
}

void CSymbol::DeleteBrush() {
    m_brush = nullptr;
    m_ownBrush.reset();
}

void CSymbol::DeletePattern() {
    m_patternBitmap.reset();
}

// The class kind returns to default, which matches no number and no text. Brushes, patterns,
// stipple bits and the image name are all dropped.
void CSymbol::Reset(int type) {
    m_type = type;
    m_classKind = kClassDefault;
    m_referenceScale = 0;
    m_style.pen = LOGPEN{};
    m_style.lineWidth = 0;
    m_style.brushKind = kBrushNone;
    m_style.fillColor = 0;
    m_style.brushIndex = 5;
    m_stippleBits.reset();
    m_stippleWidth = 8;
    m_stippleHeight = 8;
    m_style.glyphColor = 0;
    m_style.glyph = u'?';
    m_style.charSet = DEFAULT_CHARSET;
    m_style.size = 3;
    m_style.angle = 0;
    m_style.fillMode = kFillHatch;
    m_style.backgroundColor = 0;
    m_style.backgroundMode = TRANSPARENT;
    m_drawCount = 0;
    m_visible = true;
    m_image.clear();
    DeleteBrush();
    DeletePattern();
}

// Each change of type or style rebuilds the brush, because the brush depends on both.
void CSymbol::SetType(int type) {
    m_type = type;
    CreateBrush();
}

void CSymbol::SetStyle(const SymbolStyle& style) {
    m_style = style;
    CreateBrush();
}

// The numbers are parsed once here, so MatchesNumber does no parsing per feature.
void CSymbol::SetClass(ClassKind kind, WString value, WString upper, WString label) {
    m_classKind = kind;
    m_value = std::move(value);
    m_upper = std::move(upper);
    m_label = std::move(label);
    m_valueNumber = text::ParseDouble(WStringView(m_value));
    m_upperNumber = text::ParseDouble(WStringView(m_upper));
}

// Ranges are inclusive at both ends: lower 10 and upper 20 match both 10 and 20.
bool CSymbol::MatchesNumber(double number) const {
    if (m_classKind == kClassExact) return m_valueNumber == number;
    return m_classKind == kClassRange && m_valueNumber <= number && number <= m_upperNumber;
}

// The comparison is lexical and ignores case. "B" lies within "A".."C", but "9" is not within
// "10".."20", since "20" sorts before "9".
bool CSymbol::RangeHoldsText(WStringView text) const {
    return m_classKind == kClassRange && text::CompareNoCase(m_value, text) <= 0 &&
           text::CompareNoCase(m_upper, text) >= 0;
}

// The double width is kept for scaling and for writing; the pen itself gets the clamped integer
// width.
void CSymbol::SetLineWidth(double width) {
    m_style.lineWidth = width;
    m_style.pen.lopnWidth.x = m_style.pen.lopnWidth.y = PenWidthOf(width);
}

// Only these types get a brush. For the others m_brush stays null, and SelectBrush leaves the DC's
// brush as it was.
void CSymbol::CreateBrush() {
    DeleteBrush();
    if (m_type != kTypeNone && m_type != kTypeSimpleMarker && m_type != kTypeSimplePolygon &&
        m_type != kTypeRasterFill)
        return;
    HBRUSH brush = nullptr;
    bool owned = true;
    switch (m_style.brushKind) {
        case kBrushSolid:
            brush = CreateSolidBrush(m_style.fillColor);
            break;
        case kBrushHatch: {
            DeletePattern();
            // The double modulo wraps negative indices: -1 becomes 5.
            const uint8_t* rows = kHatchRows[((m_style.brushIndex % 6) + 6) % 6];
            // CreateBitmap expects word-aligned rows, so each 8-pixel row takes the first byte of
            // a 2-byte row.
            uint8_t bits[16] = {};
            for (int i = 0; i < 8; ++i) bits[2 * i] = rows[i];
            m_patternBitmap.reset(CreateBitmap(8, 8, 1, 1, bits));
            brush = CreatePatternBrush(m_patternBitmap.get());
            break;
        }
        case kBrushStipple:
        case kBrushImage:
            // Stipple and image brushes need the pattern bitmap; without one the brush falls back
            // to gray below.
            brush = m_patternBitmap ? CreatePatternBrush(m_patternBitmap.get()) : nullptr;
            break;
        case kBrushStock:
            owned = false;
            // Only indices from WHITE_BRUSH through NULL_BRUSH name a stock brush here; any other
            // falls back to gray.
            if (m_style.brushIndex >= WHITE_BRUSH && m_style.brushIndex <= NULL_BRUSH)
                brush = reinterpret_cast<HBRUSH>(GetStockObject(m_style.brushIndex));
            break;
        default:
            owned = false;
            brush = reinterpret_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH));
            break;
    }
    // A failed or missing brush is replaced by the stock gray brush, which is never owned.
    if (!brush) {
        owned = false;
        brush = reinterpret_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    }
    m_brush = brush;
    // Only created brushes are given to m_ownBrush, so stock objects are never deleted.
    if (owned) m_ownBrush.reset(brush);
}

void CSymbol::CopyFrom(const CSymbol& o) {
    // Only the type, style, stipple and image are copied. The class kind, value, label, reference
    // scale and draw count stay as they were.
    if (&o == this) return;
    m_type = o.m_type;
    m_style = o.m_style;
    m_stippleBits.reset();
    if (o.m_stippleBits) {
        m_stippleBits = std::make_unique<uint8_t[]>(kStippleBytes);
        std::memcpy(m_stippleBits.get(), o.m_stippleBits.get(), kStippleBytes);
    }
    m_stippleWidth = o.m_stippleWidth;
    m_stippleHeight = o.m_stippleHeight;
    m_image = o.m_image;
    // The copy gets patterns of its own: the stipple made again from its
    // bits, an image duplicated.
    DeleteBrush();
    DeletePattern();
    if (m_style.brushKind == kBrushStipple && m_stippleBits)
        MakeStippleBitmap();
    else if (m_style.brushKind == kBrushImage || m_type == kTypeRasterMarker)
        m_patternBitmap.reset(CopyBitmap(o.m_patternBitmap.get()));
    CreateBrush();
}

void CSymbol::MakeStippleBitmap() {
    DeletePattern();
    // For example, a stipple width of 32 becomes 16 and a height of 0 becomes 1.
    m_stippleWidth = std::clamp(m_stippleWidth, 1, 16);
    m_stippleHeight = std::clamp(m_stippleHeight, 1, 8);
    m_patternBitmap.reset(CreateBitmap(m_stippleWidth, m_stippleHeight, 1, 1, m_stippleBits.get()));
}

// The caller's bits must hold at least kStippleBytes bytes.
void CSymbol::SetStipple(const uint8_t* bits, int width, int height) {
    m_stippleBits = std::make_unique<uint8_t[]>(kStippleBytes);
    std::memcpy(m_stippleBits.get(), bits, kStippleBytes);
    m_stippleWidth = width;
    m_stippleHeight = height;
    MakeStippleBitmap();
    m_style.brushKind = kBrushStipple;
    CreateBrush();
}

// ---- name tables ----

int CSymbol::LineStyleFromName(WStringView name) {
    return FindValue(kLineStyles, name, PS_SOLID);
}
const WChar* CSymbol::LineStyleName(int style) {
    return FindName(kLineStyles, style, u"solid");
}
int CSymbol::HatchFromName(WStringView name) {
    return FindValue(kHatches, name, -1);
}
const WChar* CSymbol::HatchName(int hatch) {
    return FindName(kHatches, hatch, u"solid");
}
int CSymbol::MarkerStyleFromName(WStringView name) {
    return FindValue(kMarkerStyles, name, 0);
}
const WChar* CSymbol::MarkerStyleName(int style) {
    return FindName(kMarkerStyles, style, u"circle");
}
int CSymbol::StockFillFromName(WStringView name) {
    return FindValue(kStockFills, name, -1);
}
const WChar* CSymbol::StockFillName(int stock) {
    return FindName(kStockFills, stock, u"solid");
}

// Characters are taken in pairs, a digit HexDigit rejects counts as 0, and an odd trailing
// character is ignored. For example, "F0A" yields one byte, 0xF0, and "G1" yields 0x01.
int CSymbol::ParseHexBytes(const WChar* t, uint8_t* buffer, int max) {
    if (!t || !buffer) return 0;
    int count = 0;
    size_t len = text::Length(t);
    for (size_t i = 0; i + 1 < len && count < max; i += 2) {
        int hi = text::HexDigit(t[i]), lo = text::HexDigit(t[i + 1]);
        buffer[count++] = static_cast<uint8_t>(((hi < 0 ? 0 : hi) << 4) | (lo < 0 ? 0 : lo));
    }
    return count;
}

HBITMAP CSymbol::LoadSymbolImage(const CXmlNode* element) {
    if (!element) return nullptr;
    WString path = element->GetAttribute(u"image");
    if (path.empty()) return nullptr;
    fs::Resolved r;
    // When the path does not resolve, the same file name is tried in the folder of the XML
    // document. For example, image "a/b/pin.bmp" in document "maps/x.xml" becomes "maps/pin.bmp".
    if (!fs::ResolvePath(path, &r) || !r.exists) {
        const CXmlDocument* doc = element->GetDocument();
        if (!doc || doc->GetFileName().empty()) return nullptr;
        const WString& xmlPath = doc->GetFileName();
        size_t slash = xmlPath.find_last_of(u"\\/");
        size_t nameStart = path.find_last_of(u"\\/");
        WString beside = (slash == WString::npos ? WString() : xmlPath.substr(0, slash + 1)) +
                         (nameStart == WString::npos ? path : path.substr(nameStart + 1));
        if (!fs::ResolvePath(beside, &r) || !r.exists) return nullptr;
    }
    WString host = text::FromUtf8(r.host);
    return LoadDibFile(host.c_str());
}

// ---- reading ----

bool CSymbol::ReadXml(const CXmlNode* element, bool child) {
    if (!element) return false;
    const CXmlNode* e = element;
    // In child mode the first child named in kSymbolElements is read, and any later ones are
    // ignored.
    if (child) {
        e = nullptr;
        for (int i = 0; i < element->GetChildCount() && !e; ++i)
            if (IsSymbolElement(element->GetChild(i)->GetName())) e = element->GetChild(i);
        if (!e) return false;
    }
    const WString& name = e->GetName();
    if (name == u"SIMPLEMARKERSYMBOL")
        ReadMarker(e);
    else if (name == u"SIMPLELINESYMBOL")
        ReadLine(e);
    else if (name == u"SIMPLEPOLYGONSYMBOL")
        ReadPolygon(e);
    else if (name == u"RASTERFILLSYMBOL")
        ReadRasterFill(e);
    else if (name == u"TRUETYPEMARKERSYMBOL")
        ReadTrueType(e);
    else if (name == u"RASTERMARKERSYMBOL")
        ReadRasterMarker(e);
    // True once an element was chosen, even when its name matched no reader and nothing changed.
    return true;
}

void CSymbol::ReadMarker(const CXmlNode* e) {
    m_type = kTypeSimpleMarker;
    m_style.fillColor = e->GetAttributeColor(u"color", 0);
    // The width defaults to 3 and is clamped to 0..kMaxMarkerSize.
    m_style.size = std::clamp(ClampToInt(ReadLocaleNumber(e, u"width", 3)), 0, kMaxMarkerSize);
    m_style.markerStyle = MarkerStyleFromName(e->GetAttribute(u"type"));
    m_style.pen.lopnColor = e->GetAttributeColor(u"outline", 0);
    m_style.brushKind = kBrushSolid;
    m_style.pen.lopnStyle = PS_SOLID;
    // The outline is a solid pen of width 0.
    SetLineWidth(0);
    CreateBrush();
}

void CSymbol::ReadLine(const CXmlNode* e) {
    m_type = kTypeSimpleLine;
    m_style.pen.lopnColor = e->GetAttributeColor(u"color", 0);
    m_style.pen.lopnStyle = LineStyleFromName(e->GetAttribute(u"type"));
    SetLineWidth(ReadLocaleNumber(e, u"width", 0));
    CreateBrush();
}

void CSymbol::ReadPolygon(const CXmlNode* e) {
    m_type = kTypeSimplePolygon;
    m_style.fillColor = e->GetAttributeColor(u"fillcolor", RGB(255, 255, 255));
    m_style.backgroundColor = e->GetAttributeColor(u"backgroundcolor", 0);
    // A boundarytransparency of 0 or less removes the outline with a null pen; an absent attribute
    // counts as 1.
    if (ReadLocaleNumber(e, u"boundarytransparency", 1) > 0) {
        m_style.pen.lopnColor = e->GetAttributeColor(u"boundarycolor", 0);
        m_style.pen.lopnStyle = LineStyleFromName(e->GetAttribute(u"boundarytype"));
        SetLineWidth(ReadLocaleNumber(e, u"boundarywidth", 0));
    } else {
        m_style.pen.lopnStyle = PS_NULL;
        SetLineWidth(0);
        m_style.pen.lopnColor = 0;
    }
    double fillTransparency = ReadLocaleNumber(e, u"filltransparency", 1);
    WString fillType = e->GetAttribute(u"filltype");
    // Hatch names are checked before stock names. A fill type matched by no branch leaves the fill
    // mode and brush kind as they were.
    int hatch = HatchFromName(fillType);
    int stock = StockFillFromName(fillType);
    // A fill transparency of 0 turns the fill off whatever the fill type says.
    if (fillTransparency == 0) {
        m_style.fillMode = kFillNone;
        m_style.brushKind = kBrushNone;
        m_style.backgroundMode = TRANSPARENT;
    } else if (hatch >= 0) {
        m_style.fillMode = kFillHatch;
        m_style.brushKind = kBrushHatch;
        m_style.brushIndex = hatch;
        m_style.backgroundMode = TRANSPARENT;
    } else if (stock >= 0) {
        m_style.fillMode = kFillStock;
        m_style.brushKind = kBrushStock;
        m_style.brushIndex = stock;
        m_style.backgroundMode = TRANSPARENT;
    } else if (text::EqualsNoCase(fillType, u"solid")) {
        m_style.fillMode = kFillSolid;
        m_style.brushKind = kBrushSolid;
    } else if (text::EqualsNoCase(fillType, u"stipple")) {
        m_style.fillMode = kFillStipple;
    } else if (text::EqualsNoCase(fillType, u"opaquestipple")) {
        m_style.fillMode = kFillOpaqueStipple;
    }
    // A transparent stipple forces a white background; an opaque stipple keeps the backgroundcolor
    // just read.
    if (m_style.fillMode == kFillStipple || m_style.fillMode == kFillOpaqueStipple) {
        if (m_style.fillMode == kFillStipple) {
            m_style.backgroundMode = TRANSPARENT;
            m_style.backgroundColor = RGB(255, 255, 255);
        }
        m_stippleBits = std::make_unique<uint8_t[]>(kStippleBytes);
        std::memset(m_stippleBits.get(), 0, kStippleBytes);
        m_stippleWidth = e->GetAttributeInt(u"stipplewidth", 8);
        m_stippleHeight = e->GetAttributeInt(u"stippleheight", 8);
        uint8_t rows[8] = {};
        WString pattern = e->GetAttribute(u"stipplepattern");
        int n = ParseHexBytes(pattern.c_str(), rows, 8);
        // A monochrome pattern brush draws 0 bits in the text colour, the fill colour when
        // drawing. Inverting makes the file's 1 bits the filled pixels; rows the pattern does not
        // give stay 0 and so are filled.
        for (int i = 0; i < n; ++i) m_stippleBits[2 * i] = static_cast<uint8_t>(~rows[i]);
        MakeStippleBitmap();
        m_style.brushKind = kBrushStipple;
    }
    CreateBrush();
}

void CSymbol::ReadTrueType(const CXmlNode* e) {
    m_type = kTypeTrueTypeMarker;
    m_style.glyphColor = e->GetAttributeColor(u"fontcolor", 0);
    int ch = e->GetAttributeInt(u"character", 35);
    // A character outside 1..0xFFFF, like the default, becomes 35.
    m_style.glyph = static_cast<WChar>(ch >= 1 && ch <= 0xFFFF ? ch : 35);
    m_style.fontFace = e->GetAttribute(u"font");
    WString cs = e->GetAttribute(u"charset");
    int number = CharSetFromName(cs);
    // A charset is taken by name first, then as a number; an empty one gives DEFAULT_CHARSET.
    if (number < 0) number = cs.empty() ? DEFAULT_CHARSET : text::ParseLong(WStringView(cs));
    m_style.charSet = static_cast<BYTE>(number);
    m_style.size =
        std::clamp(ClampToInt(ReadLocaleNumber(e, u"fontsize", 10) * 10), 0, kMaxGlyphTenths);
    double angle = std::trunc(ReadLocaleNumber(e, u"angle", 0) * 10);
    // Degrees become truncated tenths wrapped below 3600 in magnitude: 405.7 gives 4057, then 457,
    // and -90 stays -900. A value that is not finite gives 0.
    m_style.angle = std::isfinite(angle) ? static_cast<int>(std::fmod(angle, 3600.0)) : 0;
    CreateBrush();
}

void CSymbol::ReadRasterMarker(const CXmlNode* e) {
    m_type = kTypeRasterMarker;
    DeletePattern();
    m_image = e->GetAttribute(u"image");
    // A failed load leaves no bitmap, so DrawMarker draws nothing for this marker.
    m_patternBitmap.reset(LoadSymbolImage(e));
    CreateBrush();
}

void CSymbol::ReadRasterFill(const CXmlNode* e) {
    m_type = kTypeRasterFill;
    m_style.pen.lopnStyle = PS_NULL;
    SetLineWidth(0);
    m_style.pen.lopnColor = 0;
    DeletePattern();
    m_image = e->GetAttribute(u"image");
    m_patternBitmap.reset(LoadSymbolImage(e));
    // Without a loaded image, CreateBrush falls back to the gray stock brush.
    m_style.brushKind = kBrushImage;
    CreateBrush();
}

// ---- writing ----

bool CSymbol::WriteXml(CConfigXmlFile& out) const {
    // A symbol of type none writes nothing and returns false.
    switch (m_type) {
        case kTypeSimpleMarker:
            out.BeginElement(-1, u"SIMPLEMARKERSYMBOL");
            out.WriteColorAttribute(u"color", m_style.fillColor);
            out.WriteIntAttribute(u"width", m_style.size);
            out.WriteStringAttribute(u"type", MarkerStyleName(m_style.markerStyle));
            out.WriteColorAttribute(u"outline", m_style.pen.lopnColor);
            break;
        case kTypeSimpleLine:
            out.BeginElement(-1, u"SIMPLELINESYMBOL");
            out.WriteColorAttribute(u"color", m_style.pen.lopnColor);
            out.WriteStringAttribute(u"type", LineStyleName(m_style.pen.lopnStyle));
            out.WriteDoubleAttribute(u"width", m_style.lineWidth, 0.0);
            break;
        case kTypeSimplePolygon: {
            out.BeginElement(-1, u"SIMPLEPOLYGONSYMBOL");
            out.WriteColorAttribute(u"fillcolor", m_style.fillColor);
            // Transparency is derived from the brush kind and pen style rather than stored, as
            // reading turned these attributes into those fields.
            out.WriteAttribute(u"filltransparency", m_style.brushKind != kBrushNone ? u"1" : u"0");
            const WChar* fillType = u"solid";
            if (m_style.fillMode == kFillHatch && m_style.brushKind == kBrushHatch)
                fillType = HatchName(m_style.brushIndex);
            else if (m_style.fillMode == kFillStock && m_style.brushKind == kBrushStock)
                fillType = StockFillName(m_style.brushIndex);
            else if (m_style.fillMode == kFillStipple)
                fillType = u"stipple";
            else if (m_style.fillMode == kFillOpaqueStipple)
                fillType = u"opaquestipple";
            out.WriteStringAttribute(u"filltype", fillType);
            if ((m_style.fillMode == kFillStipple || m_style.fillMode == kFillOpaqueStipple) &&
                m_stippleBits) {
                out.WriteIntAttribute(u"stipplewidth", m_stippleWidth);
                out.WriteIntAttribute(u"stippleheight", m_stippleHeight);
                WString hex;
                // At most 8 rows are written, inverted back, so reading the text again restores
                // the same bits.
                for (int i = 0; i < m_stippleHeight && i < 8; ++i)
                    hex += text::Format(u"%02X", static_cast<uint8_t>(~m_stippleBits[2 * i]));
                out.WriteStringAttribute(u"stipplepattern", hex);
            }
            out.WriteColorAttribute(u"backgroundcolor", m_style.backgroundColor);
            out.WriteColorAttribute(u"boundarycolor", m_style.pen.lopnColor);
            out.WriteDoubleAttribute(u"boundarywidth", m_style.lineWidth, 0.0);
            out.WriteStringAttribute(u"boundarytype", LineStyleName(m_style.pen.lopnStyle));
            out.WriteAttribute(u"boundarytransparency",
                               m_style.pen.lopnStyle != PS_NULL ? u"1" : u"0");
            break;
        }
        case kTypeRasterFill:
            out.BeginElement(-1, u"RASTERFILLSYMBOL");
            out.WriteStringAttribute(u"image", m_image);
            break;
        case kTypeTrueTypeMarker: {
            out.BeginElement(-1, u"TRUETYPEMARKERSYMBOL");
            out.WriteColorAttribute(u"fontcolor", m_style.glyphColor);
            out.WriteIntAttribute(u"character", m_style.glyph);
            out.WriteStringAttribute(u"font", m_style.fontFace);
            if (const WChar* cs = CharSetName(m_style.charSet))
                out.WriteStringAttribute(u"charset", cs);
            else
                out.WriteIntAttribute(u"charset", m_style.charSet);
            // Tenths are written back as points: 125 gives 12.5.
            out.WriteDoubleAttribute(u"fontsize", m_style.size / 10.0);
            out.WriteDoubleAttribute(u"angle", m_style.angle / 10.0, 0.0);
            break;
        }
        case kTypeRasterMarker:
            out.BeginElement(-1, u"RASTERMARKERSYMBOL");
            out.WriteStringAttribute(u"image", m_image);
            break;
        default:
            return false;
    }
    out.EndStartTag(false);
    return true;
}

// ---- drawing ----

void CSymbol::SelectPen(HDC dc, double scale) const {
    LOGPEN record = m_style.pen;
    // The scaled width follows the ratio of scales: width 2 at reference 50000 drawn at 25000
    // gives 4 pixels.
    if (scale > 0 && m_referenceScale > 0)
        record.lopnWidth.x = record.lopnWidth.y =
            PenWidthOf(m_style.lineWidth * m_referenceScale / scale);
    // A matching record reuses the cached pen instead of creating one per symbol.
    if (g_pen && std::memcmp(&record, &g_penRecord, sizeof record) == 0) {
        SelectObject(dc, g_pen.get());
        return;
    }
    HPEN pen = CreatePenIndirect(&record);
    if (!pen) return;
    SelectObject(dc, pen);
    // Selected first, so the old pen is no longer in this context.
    g_pen.reset(pen);
    g_penRecord = record;
}

void CSymbol::SelectBrush(HDC dc) const {
    if (m_brush) SelectObject(dc, m_brush);
}

// Lines get only the pen. Other marker types and raster fills get nothing here; DrawMarker and
// FillSymbolPolygon select their own objects.
void CSymbol::SelectDrawingObjects(HDC dc, double scale) {
    switch (m_type) {
        case kTypeSimpleLine:
            SelectPen(dc, scale);
            break;
        case kTypeNone:
        case kTypeSimpleMarker:
        case kTypeSimplePolygon:
            SelectPen(dc, scale);
            SelectBrush(dc);
            break;
        default:
            break;
    }
}

void CSymbol::ResetCaches() {
    g_pen.reset();
    g_penRecord = LOGPEN{};
    DeleteCachedFont();
    g_glyphDx = g_glyphDy = g_glyphHalf = 0;
    g_markerHalf = {1, 1};
}

bool CSymbol::SelectMarkerFont(HDC dc, int rotationType, int rotation, double scale) {
    int e = 0;
    if (!MarkerGlyphTenths(*this, scale, &e)) {
        DeleteCachedFont();
        return false;
    }
    int fontRotation;
    // Rotation and escapement are in tenths of a degree. For example, type 2 with rotation 900
    // gives 2700, and type 3 gives 0.
    if (rotationType == 2)
        fontRotation = 3600 - (rotation % 3600);
    else if (rotationType == 3)
        fontRotation = rotation - 900;
    else
        fontRotation = rotation;
    fontRotation += m_style.angle;
    LOGFONT lf = MarkerFontRecord(e, m_style.fontFace, fontRotation, m_style.charSet);
    if (g_font && std::memcmp(&lf, &g_fontRecord, sizeof lf) == 0) {
        SelectObject(dc, g_font.get());
        return true;
    }
    HFONT font = CreateFontIndirect(&lf);
    if (!font) return false;
    SelectObject(dc, font);
    g_font.reset(font);
    g_fontRecord = lf;
    // The offset from the marker's centre to the glyph's cell origin, kept
    // with the font.
    SIZE extent{};
    // Measured with the font just selected, since the offsets belong to that font.
    GetTextExtentPoint32(dc, &m_style.glyph, 1, &extent);
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    int w = extent.cx, a = tm.tmAscent;
    int half = w / 2;
    int m = std::min(a, w);
    double base = std::atan2(static_cast<double>(m), static_cast<double>(half));
    int t;
    // The offset angle uses its own mapping per rotation type, separate from the font's escapement
    // above.
    if (rotationType == 1)
        t = 3600 - rotation;
    else if (rotationType == 3)
        t = 4500 - rotation;
    else
        t = rotation;
    // Integer division drops the tenths: 455 becomes 45 degrees.
    int degrees = (t + m_style.angle) / 10;
    double angle = degrees * M_PI / 180.0 + base;
    double r = std::sqrt(static_cast<double>(m) * m + static_cast<double>(half) * half);
    // For example, a width of 20 and an ascent of 16 give half 10, m 16 and r about 18.9. At 0
    // degrees the offset is about (10, 16).
    g_glyphDx = static_cast<int>(std::cos(angle) * r);
    g_glyphDy = static_cast<int>(std::sin(angle) * r);
    g_glyphHalf = half;
    return true;
}

SIZE CSymbol::DrawMarker(HDC dc, int x, int y, int rotationType, int rotation, double scale) {
    switch (m_type) {
        case kTypeSimpleMarker: {
            int s = m_style.size;
            // The size is a half-size: 3 spans x-3..x+3. A size of 1 or less draws a single pixel.
            if (s <= 1) {
                SetPixel(dc, x, y, m_style.fillColor);
                g_markerHalf = {1, 1};
            } else {
                // Style 2 draws a square; every other style draws an ellipse.
                if (m_style.markerStyle == 2)
                    Rectangle(dc, x - s, y - s, x + s + 1, y + s + 1);
                else
                    Ellipse(dc, x - s, y - s, x + s + 1, y + s + 1);
                g_markerHalf = {s + 1, s + 1};
            }
            break;
        }
        case kTypeTrueTypeMarker: {
            int e = 0;
            if (MarkerGlyphTenths(*this, scale, &e) &&
                !FaceInstalled(m_style.fontFace, m_style.charSet)) {
                // A face that is not installed: a dot of the glyph's height,
                // never another face's letter.
                int h =
                    std::abs(MarkerFontRecord(e, m_style.fontFace, 0, m_style.charSet).lfHeight);
                // The temporary brush and pen are released at the end of the scope, after the old
                // ones are selected back.
                gdi::OwnedBrush brush(CreateSolidBrush(m_style.glyphColor));
                gdi::OwnedPen pen(CreatePen(PS_SOLID, 0, m_style.glyphColor));
                HBRUSH oldBrush = SelectObject(dc, brush.get());
                HPEN oldPen = SelectObject(dc, pen.get());
                int left = x - h / 2, top = y - h / 2;
                Ellipse(dc, left, top, left + h, top + h);
                SelectObject(dc, oldPen);
                SelectObject(dc, oldBrush);
                g_markerHalf = {h / 2, h / 2};
                break;
            }
            HGDIOBJ oldFont = GetCurrentObject(dc, OBJ_FONT);
            if (SelectMarkerFont(dc, rotationType, rotation, scale)) {
                SetTextColor(dc, m_style.glyphColor);
                SetBkMode(dc, TRANSPARENT);
                ExtTextOut(dc, x - g_glyphDx, y - g_glyphDy, 0, nullptr, &m_style.glyph, 1,
                           nullptr);
                // The font stays cached, not selected, so that it can be replaced.
                SelectObject(dc, oldFont);
                g_markerHalf = {g_glyphHalf, g_glyphHalf};
            } else {
                // A glyph too small to draw, or a font that cannot be created, leaves a single
                // pixel.
                SetPixel(dc, x, y, m_style.glyphColor);
                g_markerHalf = {1, 1};
            }
            break;
        }
        case kTypeRasterMarker: {
            BITMAP bm;
            // With no image, nothing is drawn and the returned half-size is 0.
            if (!m_patternBitmap || !GetObject(m_patternBitmap.get(), sizeof bm, &bm)) {
                g_markerHalf = {0, 0};
                break;
            }
            int w = bm.bmWidth, h = std::abs(bm.bmHeight);
            HDC mem = CreateCompatibleDC(dc);
            HBITMAP old = SelectObject(mem, m_patternBitmap.get());
            // The image is centred on the point at its own size, with no scaling.
            BitBlt(dc, x - w / 2, y - h / 2, w, h, mem, 0, 0, SRCCOPY);
            SelectObject(mem, old);
            DeleteDC(mem);
            g_markerHalf = {w / 2, h / 2};
            break;
        }
        default:
            // Uses whatever pen and brush the DC holds.
            Ellipse(dc, x - 3, y - 3, x + 3, y + 3);
            g_markerHalf = {1, 1};
            break;
    }
    return g_markerHalf;
}

void CSymbol::DrawSwatch(HDC dc, const RECT& rc) {
    // The saved state restores the selections, colours and modes changed below.
    int saved = SaveDC(dc);
    int cx = rc.left + (rc.right - rc.left) / 2, cy = rc.top + (rc.bottom - rc.top) / 2;
    switch (m_type) {
        case kTypeNone:
        case kTypeSimplePolygon:
        case kTypeRasterFill:
            // A scale of 0 draws the pen at its unscaled width.
            SelectPen(dc, 0);
            SelectBrush(dc);
            // Monochrome pattern brushes take these colours.
            SetTextColor(dc, m_style.fillColor);
            SetBkColor(dc, m_style.backgroundColor);
            Rectangle(dc, rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1);
            // A symbol of type none also shows the default marker over its box.
            if (m_type == kTypeNone) DrawMarker(dc, cx, cy, 0, 0, 0);
            break;
        case kTypeSimpleLine:
            SelectPen(dc, 0);
            MoveToEx(dc, rc.left + 1, cy, nullptr);
            LineTo(dc, rc.right - 1, cy);
            break;
        default:
            DrawMarker(dc, cx, cy, 0, 0, 0);
            break;
    }
    RestoreDC(dc, saved);
}

void FillSymbolPolygon(HDC dc, const CSymbol& symbol, const POINT* points, int total,
                       const uint8_t* starts, int partCount, double scale) {
    if (!points || total <= 0 || partCount <= 0) return;
    HGDIOBJ oldBrush = GetCurrentObject(dc, OBJ_BRUSH);
    symbol.SelectBrush(dc);
    COLORREF oldText = GetTextColor(dc), oldBk = GetBkColor(dc);
    int oldMode = GetBkMode(dc);
    // The fill is drawn without an outline; the outline follows with the symbol's own pen.
    SelectObject(dc, GetStockObject(NULL_PEN));
    // One ring: its own points; several: the joined path, so holes stay open.
    const POINT* path = partCount == 1 ? points : points + total;
    int count = partCount == 1 ? total : total + partCount;
    if (symbol.GetStyle().fillMode == CSymbol::kFillStipple) {
        int oldRop = GetROP2(dc);
        // Clear the pattern's fill pixels, then merge the fill colour into
        // them; the clear bits leave the pixels underneath as they were.
        SetTextColor(dc, ~symbol.GetStyle().fillColor & 0xFFFFFF);
        // Pattern pixels from 1 bits get colour 0, which both masking with its inverse and merging
        // leave unchanged, so the background shows through.
        SetBkColor(dc, 0);
        SetROP2(dc, R2_MASKNOTPEN);
        Polygon(dc, path, count);
        SetTextColor(dc, symbol.GetStyle().fillColor);
        SetBkColor(dc, 0);
        SetBkMode(dc, OPAQUE);
        SetROP2(dc, R2_MERGEPEN);
        Polygon(dc, path, count);
        SetBkColor(dc, symbol.GetStyle().backgroundColor);
        SetROP2(dc, oldRop);
    } else {
        SetTextColor(dc, symbol.GetStyle().fillColor);
        SetBkColor(dc, symbol.GetStyle().backgroundColor);
        SetBkMode(dc, symbol.GetStyle().backgroundMode);
        Polygon(dc, path, count);
    }
    // The outline is drawn part by part, so the joins between rings leave no lines.
    symbol.SelectPen(dc, scale);
    ShpPolylineParts(dc, points, total, starts, partCount);
    // The caller's brush and colours are restored; the pen stays the symbol's.
    SelectObject(dc, oldBrush);
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBk);
    SetBkMode(dc, oldMode);
}
