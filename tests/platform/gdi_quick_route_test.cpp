// The quick drawing routes against the general ones: random scenes of
// polygons (rings, both fill modes, solid, hatched and pattern brushes, ROP2
// modes), polylines (thin, dashed with opaque and transparent gaps, wide),
// dashed rectangles, point markers and text, drawn once each way onto the same kinds of
// target, must leave the same bits and report the same written box; pattern
// fills of indexed and 24-bit sections and stretches from them likewise.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace {

// Both sizes are odd, so no row of the target holds a round number of pixels.
constexpr int kW = 61, kH = 47;

// Each kind is built differently by the Target constructor, so the same scene runs through
// different clips, row orders, pixel depths and surface DCs.
enum class TargetKind { Memory, BottomUp, Clipped, Region, Window, Mirrored, Indexed };

// A drawing target of one kind with a busy background.
struct Target {
    // For the Window and Mirrored kinds this DC comes from CreateSurfaceDC rather than
    // CreateCompatibleDC.
    HDC dc = nullptr;
    // old holds the bitmap that SelectObject replaced; it stays null for window targets, which
    // select nothing, so the destructor knows whether to put one back.
    HBITMAP bitmap = nullptr, old = nullptr;
    // bits and stride describe the pixel rows that the constructor paints and Bytes copies.
    void* bits = nullptr;
    // Only window targets report a written box, which Draw takes after each figure.
    bool window = false;
    int stride = 0;

    // Rows are painted before any clip is set, and the written box is taken at that point. Both
    // the quick and the general run therefore start from identical bytes and an identical surface
    // state.
    explicit Target(TargetKind kind) {
        switch (kind) {
            // A positive height gives a bottom-up 32-bit section, and a negative height a top-down
            // 8-bit one.
            case TargetKind::BottomUp:
            case TargetKind::Indexed: {
                // The header and a 256-entry table sit side by side, so the block can be passed as
                // one BITMAPINFO.
                struct {
                    BITMAPINFOHEADER h;
                    RGBQUAD colours[256];
                } info{};
                info.h.biWidth = kW;
                info.h.biHeight = kind == TargetKind::BottomUp ? kH : -kH;
                info.h.biBitCount = kind == TargetKind::BottomUp ? 32 : 8;
                // Bytes wrap. For example, i = 7 gives a red byte of 259, which stores as 3.
                for (int i = 0; i < 256; ++i)
                    info.colours[i] = RGBQUAD{BYTE(i * 37), BYTE(i * 11), BYTE(i * 5), 0};
                // Only the indexed section declares its table; the 32-bit section sets no count.
                info.h.biClrUsed = kind == TargetKind::Indexed ? 256 : 0;
                bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), 0, &bits,
                                          nullptr, 0);
                // The stride is computed from the bit depth, so the 8-bit and 32-bit rows get
                // their own lengths.
                stride = DibStride(info.h.biBitCount, kW);
                dc = CreateCompatibleDC(nullptr);
                old = SelectObject(dc, bitmap);
                break;
            }
            case TargetKind::Window:
            case TargetKind::Mirrored: {
                bitmap = gdi::CreateSurface(kW, kH);
                // The view is {3, 2, 57, 42} and the origin is (3, 2), so the drawable area is
                // smaller than the surface and sits inside it.
                RECT view{3, 2, kW - 4, kH - 5};
                dc = gdi::CreateSurfaceDC(bitmap, POINT{3, 2}, &view);
                // The mirror value is kW - 7, which is 54.
                if (kind == TargetKind::Mirrored) gdi::SetSurfaceMirror(dc, kW - 7);
                window = true;
                break;
            }
            default:
                bitmap = gdi::CreateSurface(kW, kH);
                dc = CreateCompatibleDC(nullptr);
                old = SelectObject(dc, bitmap);
                break;
        }
        // Only the surface-backed kinds reach here with no pointer yet; SurfacePixels fills in
        // both the pointer and the stride, and the width and height it returns are not used.
        if (!bits) {
            int w, h;
            bits = gdi::SurfacePixels(bitmap, &w, &h, &stride);
        }
        // Every byte set, the unused top byte of 32-bit pixels included.
        auto* b = static_cast<uint8_t*>(bits);
        // The fill is a fixed, uneven pattern. For example, byte 1 is 7 and byte 32 is 224 + 13 =
        // 237, so a drawing route that skips or repeats a byte shows up as a difference.
        for (int i = 0; i < stride * kH; ++i) b[i] = uint8_t(i * 7 + (i >> 5) * 13);
        // Passing null takes the written box without keeping it, so the box read after the first
        // figure starts from the same state in both runs.
        if (window) gdi::TakeSurfaceDirty(dc, nullptr);
        // The clip is the box from (5, 4) to (52, 41).
        if (kind == TargetKind::Clipped) IntersectClipRect(dc, 5, 4, kW - 9, kH - 6);
        if (kind == TargetKind::Region) {
            // The two rectangles overlap, so their union is an L-like, non-rectangular clip.
            HRGN a = CreateRectRgn(2, 3, 30, 40), b2 = CreateRectRgn(20, 10, 58, 30);
            CombineRgn(a, a, b2, RGN_OR);
            SelectClipRgn(dc, a);
            DeleteObject(a);
            DeleteObject(b2);
        }
    }
    // The old bitmap is restored only when one was replaced; the DC and bitmap are deleted in
    // every case.
    ~Target() {
        if (old) SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    // The copy includes row padding, so a route that writes into the padding also fails the
    // comparison.
    std::vector<uint8_t> Bytes() const {
        auto* b = static_cast<const uint8_t*>(bits);
        return std::vector<uint8_t>(b, b + stride * kH);
    }
};

struct Scene {
    std::vector<uint8_t> bytes;
    std::vector<RECT> dirty;  // written boxes of a window target, figure by figure
};

// Copy appears three times in ten entries, so it is picked more often than any other mode.
const int kRops[] = {R2_COPYPEN,    R2_COPYPEN,  R2_COPYPEN, R2_XORPEN,     R2_NOT,
                     R2_MASKNOTPEN, R2_MERGEPEN, R2_NOP,     R2_NOTCOPYPEN, R2_MASKPEN};
// PS_NULL is included, so some figures draw only their fill.
const int kPenStyles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL};

// Draws the scene of one seed; the same seed always draws the same figures.
Scene Draw(TargetKind kind, unsigned seed) {
    Target t(kind);
    std::mt19937 rng(seed);
    // Both bounds are inclusive. The order of calls fixes every later value, so both runs must
    // call num in exactly the same order.
    auto num = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Only the low 24 bits of the colour are kept.
    auto colour = [&] { return COLORREF(rng() & 0xFFFFFF); };
    auto coord = [&](int size) {
        // The ranges are picked in these proportions: one in 20 is a huge coordinate near a
        // quarter to a half of the int range, one in 20 is near -(1 << 29), one in 20 is up to 400
        // outside the edges, and the other 17 stay within 15 of the target.
        switch (num(0, 19)) {
            case 0:
                return num(0, 1) ? num(INT_MAX / 4, INT_MAX / 2) : num(INT_MIN / 2, INT_MIN / 4);
            case 1:
                return num(-(1 << 29) - 50, -(1 << 29) + 50);
            case 2:
                return num(-400, size + 400);
            default:
                return num(-15, size + 15);
        }
    };
    Scene out;
    HBITMAP patternBits = nullptr;
    {
        uint8_t rows[16];
        // The 16 random bytes give the 8-by-8 monochrome bitmap its rows.
        for (uint8_t& r : rows) r = uint8_t(rng());
        patternBits = CreateBitmap(8, 8, 1, 1, rows);
    }
    // The viewport origin moves every figure in the scene by the same small offset.
    SetViewportOrgEx(t.dc, num(-3, 3), num(-3, 3), nullptr);
    HFONT font = nullptr;
    {
        LOGFONT lf;
        lf.lfHeight = -num(8, 14);
        lf.lfQuality = num(0, 1) ? ANTIALIASED_QUALITY : NONANTIALIASED_QUALITY;
        // One font in three is turned by 450 tenths of a degree.
        lf.lfEscapement = lf.lfOrientation = num(0, 2) ? 0 : 450;
        const char16_t face[] = u"DejaVu Sans";
        std::memcpy(lf.lfFaceName, face, sizeof face);
        font = CreateFontIndirect(&lf);
    }
    HFONT oldFont = SelectObject(t.dc, font);
    // The pen, brush and mode state is redrawn for each of the 24 figures. The written box is
    // taken after each one, so boxes can be compared figure by figure.
    for (int figure = 0; figure < 24; ++figure) {
        SetROP2(t.dc, kRops[num(0, int(std::size(kRops)) - 1)]);
        SetBkMode(t.dc, num(0, 1) ? OPAQUE : TRANSPARENT);
        SetBkColor(t.dc, colour());
        SetTextColor(t.dc, colour());
        SetBrushOrgEx(t.dc, num(-5, 5), num(-5, 5), nullptr);
        SetPolyFillMode(t.dc, num(0, 1) ? WINDING : ALTERNATE);
        int style = kPenStyles[num(0, int(std::size(kPenStyles)) - 1)];
        // Three pens in four are 0 or 1 wide, and the rest are 2 to 7 wide.
        int width = num(0, 3) ? num(0, 1) : num(2, 7);
        HPEN pen = CreatePen(style, width, colour());
        HBRUSH brush;
        // Draws 0 to 4 pick a hatch, the shared pattern, the stock null brush, or a solid brush,
        // with solid taking the last two draws.
        switch (num(0, 4)) {
            case 0:
                brush = CreateHatchBrush(num(0, 5), colour());
                break;
            case 1:
                brush = CreatePatternBrush(patternBits);
                break;
            case 2:
                brush = reinterpret_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
                break;
            default:
                brush = CreateSolidBrush(colour());
                break;
        }
        HPEN oldPen = SelectObject(t.dc, pen);
        HBRUSH oldBrush = SelectObject(t.dc, brush);
        std::vector<POINT> pts;
        std::vector<int> counts;
        // Draws 0 and 1 give polygons, 2 a star, 3 a polyline, 4 lines and a rectangle, 5
        // ellipses, and 6 text.
        switch (num(0, 6)) {
            case 0:
            case 1: {
                // Two polygons in three have a single ring; the others have 2 or 3 rings, which
                // brings the fill mode into play.
                int rings = num(0, 2) ? 1 : num(2, 3);
                for (int r = 0; r < rings; ++r) {
                    int n = num(3, 12);
                    counts.push_back(n);
                    for (int i = 0; i < n; ++i) pts.push_back(POINT{coord(kW), coord(kH)});
                }
                PolyPolygon(t.dc, pts.data(), counts.data(), rings);
                break;
            }
            case 2: {
                // A small star, as map layers draw by the thousand.
                int n = num(5, 14), cx = num(-4, kW + 4), cy = num(-4, kH + 4), r = num(1, 9);
                for (int i = 0; i < n; ++i) {
                    // Odd points sit at 0.6 of the radius and the cast truncates. For example, r =
                    // 5 puts them 3 from the centre.
                    double a = 6.2831853 * i / n, rr = (i & 1) ? r * 0.6 : r;
                    pts.push_back(POINT{cx + int(rr * std::cos(a)), cy + int(rr * std::sin(a))});
                }
                Polygon(t.dc, pts.data(), n);
                break;
            }
            case 3: {
                int n = num(2, 10);
                for (int i = 0; i < n; ++i) pts.push_back(POINT{coord(kW), coord(kH)});
                Polyline(t.dc, pts.data(), n);
                break;
            }
            case 4: {
                MoveToEx(t.dc, coord(kW), coord(kH), nullptr);
                for (int i = num(1, 4); i > 0; --i) LineTo(t.dc, coord(kW), coord(kH));
                // The corners come in any order, so a rectangle may be given reversed or outside
                // the target.
                Rectangle(t.dc, coord(kW), coord(kH), coord(kW), coord(kH));
                break;
            }
            case 5: {
                // Point markers, as map layers draw them by the thousand:
                // small circles and ellipses, some across an edge or given
                // right to left, now and then one too large for kept rows.
                for (int i = num(1, 12); i > 0; --i) {
                    int x = num(-8, kW + 8), y = num(-8, kH + 8);
                    // One marker in ten is 60 to 90 wide. The height equals the width two times in
                    // three, which makes a circle.
                    int w = num(0, 9) ? num(0, 12) : num(60, 90), h = num(0, 2) ? w : num(0, 12);
                    // Five markers in six are centred on (x, y). For example, w = 7 spans x - 3 to
                    // x + 4, exactly 7 wide. The rest are given from the far corner back.
                    if (num(0, 5))
                        Ellipse(t.dc, x - w / 2, y - h / 2, x + w - w / 2, y + h - h / 2);
                    else
                        Ellipse(t.dc, x + w, y + h, x, y);
                }
                break;
            }
            default: {
                const char16_t* words[] = {u"Main 12", u"P4711", u"Gas", u"Wg"};
                const char16_t* w = words[num(0, 3)];
                int n = int(std::char_traits<char16_t>::length(w));
                // Half the text is placed at a point, and half is centred in a rectangle that may
                // reach past the edges.
                if (num(0, 1)) {
                    ExtTextOut(t.dc, num(-10, kW), num(-10, kH), 0, nullptr, w, UINT(n), nullptr);
                } else {
                    RECT r{num(-10, kW / 2), num(-10, kH / 2), num(kW / 2, kW + 10),
                           num(kH / 2, kH + 10)};
                    DrawText(t.dc, w, n, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
                }
                break;
            }
        }
        // The old pen and brush are put back before deleting, so the objects being deleted are not
        // selected.
        SelectObject(t.dc, oldPen);
        SelectObject(t.dc, oldBrush);
        DeleteObject(pen);
        DeleteObject(brush);
        // Each box is taken right after its figure, so a route that writes outside its reported
        // box fails here.
        if (t.window) {
            RECT d{};
            gdi::TakeSurfaceDirty(t.dc, &d);
            out.dirty.push_back(d);
        }
    }
    SelectObject(t.dc, oldFont);
    DeleteObject(font);
    DeleteObject(patternBits);
    // The bytes are copied before the Target destructor frees the bitmap.
    out.bytes = t.Bytes();
    return out;
}

TEST(GdiQuickRoutes, SameBitsAsTheGeneralRoute) {
    const struct {
        TargetKind kind;
        const char* name;
    } kinds[] = {{TargetKind::Memory, "memory"},   {TargetKind::BottomUp, "bottom-up"},
                 {TargetKind::Clipped, "clipped"}, {TargetKind::Region, "region"},
                 {TargetKind::Window, "window"},   {TargetKind::Mirrored, "mirrored"},
                 {TargetKind::Indexed, "indexed"}};
    // This run makes the objects that are built only once, before the count is taken, so they are
    // not later counted as leaks.
    Draw(TargetKind::Memory, 0);  // stock objects made once
    int live = gdi::LiveObjectCount();
    for (const auto& k : kinds) {
        for (unsigned seed = 1; seed <= 60; ++seed) {
            // Both routes draw the same seed. Quick drawing is turned back on afterwards, so each
            // iteration and the later tests start from it.
            gdi::SetQuickDrawing(true);
            Scene quick = Draw(k.kind, seed);
            gdi::SetQuickDrawing(false);
            Scene general = Draw(k.kind, seed);
            gdi::SetQuickDrawing(true);
            // ASSERT stops at the first scene that differs, and the message names the target kind
            // and the seed.
            ASSERT_EQ(quick.bytes, general.bytes) << k.name << " scene " << seed;
            // Both runs take one box per figure, so the counts must match before the boxes are
            // compared pair by pair.
            ASSERT_EQ(quick.dirty.size(), general.dirty.size());
            for (size_t i = 0; i < quick.dirty.size(); ++i)
                ASSERT_TRUE(EqualRect(&quick.dirty[i], &general.dirty[i]))
                    << k.name << " scene " << seed << " figure " << i;
        }
    }
    // An equal count shows that every object each scene made was deleted on both routes.
    EXPECT_EQ(gdi::LiveObjectCount(), live);
}

// Pattern fills of 4-, 8- and 24-bit sections, wider than the pieces the
// quick route copies, with odd sizes, brush and viewport origins, clips and
// ROP2 modes: the same bytes both ways.
std::vector<uint8_t> PatternScene(int bpp, bool bottomUp, unsigned seed) {
    // A width of 613 is wide and odd, so each fill crosses many pieces and ends with a partial
    // one.
    constexpr int w = 613, h = 29;
    std::mt19937 rng(seed);
    auto num = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto colour = [&] { return COLORREF(rng() & 0xFFFFFF); };
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colours[256];
    } info{};
    info.h.biWidth = w;
    info.h.biHeight = bottomUp ? h : -h;
    info.h.biBitCount = WORD(bpp);
    for (RGBQUAD& c : info.colours) c = RGBQUAD{BYTE(rng()), BYTE(rng()), BYTE(rng()), 0};
    // Random colours fill the table first, then entries 0 and 1 are set to black and white.
    info.colours[0] = RGBQUAD{0, 0, 0, 0};
    info.colours[1] = RGBQUAD{255, 255, 255, 0};
    void* bits = nullptr;
    HBITMAP dib =
        CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), 0, &bits, nullptr, 0);
    const int stride = DibStride(bpp, w);
    auto* b = static_cast<uint8_t*>(bits);
    // This is the same uneven background as Target uses, so unwritten bytes also take part in the
    // comparison.
    for (int i = 0; i < stride * h; ++i) b[i] = uint8_t(i * 7 + (i >> 5) * 13);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP old = SelectObject(dc, dib);
    // Draws 0 to 2 pick no clip, a box, or the union of two overlapping boxes.
    switch (num(0, 2)) {
        case 1:
            IntersectClipRect(dc, num(-5, 40), num(-3, 5), num(300, w + 5), num(20, h + 3));
            break;
        case 2: {
            HRGN a = CreateRectRgn(num(0, 100), 2, num(200, 400), 20);
            HRGN c = CreateRectRgn(num(150, 300), 9, num(450, 620), 27);
            CombineRgn(a, a, c, RGN_OR);
            SelectClipRgn(dc, a);
            DeleteObject(a);
            DeleteObject(c);
            break;
        }
    }
    SetViewportOrgEx(dc, num(-9, 9), num(-9, 9), nullptr);
    for (int figure = 0; figure < 12; ++figure) {
        SetBkMode(dc, num(0, 1) ? OPAQUE : TRANSPARENT);
        // Black and white, as raster caches are cleared, or any colours.
        const bool plain = num(0, 1);
        SetTextColor(dc, plain ? RGB(0, 0, 0) : colour());
        SetBkColor(dc, plain ? RGB(255, 255, 255) : colour());
        // The brush origin range of ±11 is larger than the 8-pixel monochrome pattern.
        SetBrushOrgEx(dc, num(-11, 11), num(-11, 11), nullptr);
        HBITMAP pattern = nullptr;
        HBRUSH brush;
        switch (num(0, 3)) {
            case 0: {
                uint8_t rows[16];
                for (uint8_t& r : rows) r = uint8_t(rng());
                pattern = CreateBitmap(8, 8, 1, 1, rows);
                brush = CreatePatternBrush(pattern);
                break;
            }
            case 1: {
                // Colour patterns of any size, some wider than a copied piece.
                const int pw = num(0, 3) ? num(1, 13) : num(250, 300), ph = num(1, 5);
                std::vector<uint32_t> px(size_t(pw) * ph);
                // One pixel in three is pure white; the others are random 24-bit colours.
                for (uint32_t& v : px) v = num(0, 2) ? uint32_t(rng() & 0xFFFFFF) : 0xFFFFFF;
                pattern = CreateBitmap(pw, ph, 1, 32, px.data());
                brush = CreatePatternBrush(pattern);
                break;
            }
            case 2:
                brush = CreateHatchBrush(num(0, 5), colour());
                break;
            default:
                brush = CreateSolidBrush(colour());
                break;
        }
        RECT r{num(-20, w), num(-8, h), 0, 0};
        // Three rectangles in four are up to 20 wider than the section, and the rest are 1 to 9
        // wide.
        r.right = r.left + (num(0, 3) ? num(1, w + 20) : num(1, 9));
        r.bottom = r.top + num(1, h + 8);
        // Two figures in three use FillRect. The rest draw with the null pen, so only the brush
        // touches pixels, under a random ROP2 mode.
        if (num(0, 2)) {
            FillRect(dc, &r, brush);
        } else {
            SetROP2(dc, kRops[num(0, int(std::size(kRops)) - 1)]);
            HPEN oldPen = SelectObject(dc, reinterpret_cast<HPEN>(GetStockObject(NULL_PEN)));
            HBRUSH oldBrush = SelectObject(dc, brush);
            if (num(0, 1))
                Rectangle(dc, r.left, r.top, r.right, r.bottom);
            else
                Ellipse(dc, r.left, r.top, r.right, r.bottom);
            SelectObject(dc, oldPen);
            SelectObject(dc, oldBrush);
        }
        DeleteObject(brush);
        // Only monochrome and colour pattern brushes own a bitmap to delete.
        if (pattern) DeleteObject(pattern);
    }
    // The bytes are copied while the section still exists, before it is deselected and deleted.
    std::vector<uint8_t> out(b, b + stride * h);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(dib);
    return out;
}

TEST(GdiQuickRoutes, PatternFillsOfIndexedAndRgbSections) {
    // This warm-up run keeps objects that are made only once out of the live count.
    PatternScene(8, false, 0);  // stock objects made once
    int live = gdi::LiveObjectCount();
    for (int bpp : {4, 8, 24})
        for (bool bottomUp : {false, true})
            for (unsigned seed = 1; seed <= 40; ++seed) {
                gdi::SetQuickDrawing(true);
                std::vector<uint8_t> quick = PatternScene(bpp, bottomUp, seed);
                gdi::SetQuickDrawing(false);
                std::vector<uint8_t> general = PatternScene(bpp, bottomUp, seed);
                gdi::SetQuickDrawing(true);
                ASSERT_EQ(quick, general)
                    << bpp << " bits, bottom-up " << bottomUp << ", scene " << seed;
            }
    EXPECT_EQ(gdi::LiveObjectCount(), live);
}

// Plain copies and stretches of 4-, 8- and 24-bit sections (short colour
// tables too) onto a 32-bit surface, flipped, reaching past the source,
// clipped by a region: the same bytes both ways.
std::vector<uint8_t> StretchScene(int bpp, bool bottomUp, unsigned seed) {
    std::mt19937 rng(seed);
    auto num = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // The source is 1 to 40 wide and 1 to 30 high.
    const int sw = num(1, 40), sh = num(1, 30);
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colours[256];
    } info{};
    info.h.biWidth = sw;
    info.h.biHeight = bottomUp ? sh : -sh;
    info.h.biBitCount = WORD(bpp);
    // For 4- and 8-bit sources, half the time the table is declared short. For example, a 4-bit
    // source gets 1 to 16 entries. Short-circuit evaluation means 24-bit scenes skip this draw,
    // which is harmless because both runs use the same depth.
    info.h.biClrUsed = bpp <= 8 && num(0, 1) ? DWORD(num(1, 1 << bpp)) : 0;
    for (RGBQUAD& c : info.colours) c = RGBQUAD{BYTE(rng()), BYTE(rng()), BYTE(rng()), 0};
    void* sbits = nullptr;
    HBITMAP dib =
        CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), 0, &sbits, nullptr, 0);
    auto* sb = static_cast<uint8_t*>(sbits);
    // Every source byte is random, row padding included.
    for (int i = 0; i < DibStride(bpp, sw) * sh; ++i) sb[i] = uint8_t(rng());
    HDC src = CreateCompatibleDC(nullptr);
    HBITMAP oldSrc = SelectObject(src, dib);
    // The target is either a region-clipped surface or a bottom-up 32-bit section.
    Target t(num(0, 1) ? TargetKind::Region : TargetKind::BottomUp);
    for (int i = 0; i < 6; ++i) {
        // Negative widths and heights give flipped destinations; x and y may start up to 20
        // outside the target.
        const int x = num(-20, kW), y = num(-20, kH), w = num(-kW, kW), h = num(-kH, kH);
        // The source origin may start 5 before the section, and the source extent may reach 5 past
        // it or be negative.
        const int sx = num(-5, sw), sy = num(-5, sh), ssw = num(-sw - 5, sw + 5),
                  ssh = num(-sh - 5, sh + 5);
        // Figures 0 and 3 are plain copies, and the other four are stretches.
        if (i % 3 == 0)
            BitBlt(t.dc, x, y, w, h, src, sx, sy, SRCCOPY);
        else
            StretchBlt(t.dc, x, y, w, h, src, sx, sy, ssw, ssh, SRCCOPY);
    }
    SelectObject(src, oldSrc);
    DeleteDC(src);
    DeleteObject(dib);
    return t.Bytes();
}

TEST(GdiQuickRoutes, StretchesOfIndexedAndRgbSections) {
    // This warm-up runs before the count so objects made only once are not taken for leaks.
    StretchScene(8, false, 0);  // stock objects made once
    int live = gdi::LiveObjectCount();
    for (int bpp : {4, 8, 24})
        for (bool bottomUp : {false, true})
            for (unsigned seed = 1; seed <= 40; ++seed) {
                gdi::SetQuickDrawing(true);
                std::vector<uint8_t> quick = StretchScene(bpp, bottomUp, seed);
                gdi::SetQuickDrawing(false);
                std::vector<uint8_t> general = StretchScene(bpp, bottomUp, seed);
                gdi::SetQuickDrawing(true);
                ASSERT_EQ(quick, general)
                    << bpp << " bits, bottom-up " << bottomUp << ", scene " << seed;
            }
    // An equal count shows that each scene deleted its section, DC and target objects on both
    // routes.
    EXPECT_EQ(gdi::LiveObjectCount(), live);
}

}  // namespace
