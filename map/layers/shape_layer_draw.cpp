// Drawing of a shapefile layer: the symbol of each feature (the renderer's
// class or the default symbol), points, lines, polygons and multipoints from
// the engine's device points, labels beside points, along lines and inside
// polygons, and the progress copy to the window every quarter second.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/language_module.h"
#include "core/user_abort.h"
#include "formats/dbf/dbf_field.h"
#include "formats/shape/shape_draw.h"
#include "formats/shape/shape_geometry.h"
#include "formats/shape/shp_visit.h"
#include "formats/shape/spatial_index.h"
#include "map/layers/shape_layer.h"
#include "platform/gdi/owned.h"
#include "platform/sys/thread.h"
#include "platform/win/winconst.h"
#include "platform/win/window.h"

namespace {

// Used to turn label angles from degrees to radians and back.
constexpr double kPi = 3.14159265358979323846;
// The progress copy to the window: at most this often, the clock read every
// so many features.
constexpr uint64_t kProgressIntervalMs = 250;
// Reading the clock only every 32 features keeps the clock calls cheap. The 250 ms limit still
// decides when a copy is made.
constexpr int kFeaturesPerClockRead = 32;

// Only leading U+0020 spaces are removed. Tabs and trailing spaces stay.
WString LeftTrimmed(WString s) {
    size_t i = 0;
    while (i < s.size() && s[i] == u' ') ++i;
    return s.substr(i);
}

}  // namespace

// Finds the segment nearest to c, counting only segments whose perpendicular foot falls inside
// them. Example: for the segment (0,0)-(10,0) and c=(5,3), t is 0.5, the cross product is -30 and
// the distance is 3, so the foot is (5,0). The function returns -1 for a null array, for fewer
// than two points, and when no foot lands inside any segment.
int NearestSegment(POINT c, const POINT* p, int count, POINT* foot) {
    if (!p || count < 2) return -1;
    int best = -1;
    double bestMeasure = 0;
    double bestT = 0;
    // The loop uses i + 1 < count so that p[i + 1] is always in range.
    for (int i = 0; i + 1 < count; ++i) {
        // Device coordinates reach 2^27: products need 64 bits.
        int64_t dx = static_cast<int64_t>(p[i + 1].x) - p[i].x;
        int64_t dy = static_cast<int64_t>(p[i + 1].y) - p[i].y;
        int64_t lengthSquared = dx * dx + dy * dy;
        // Consecutive vertices on one pixel have no direction to label along.
        if (lengthSquared == 0) continue;
        int64_t cx = static_cast<int64_t>(c.x) - p[i].x;
        int64_t cy = static_cast<int64_t>(c.y) - p[i].y;
        // t is where c projects onto the segment: 0 at p[i] and 1 at p[i+1].
        double t = (static_cast<double>(cx) * dx + static_cast<double>(cy) * dy) /
                   static_cast<double>(lengthSquared);
        // The foot lies beyond an end, so this segment cannot carry the label at c.
        if (t < 0 || t > 1) continue;
        // This equals cx*dy - cy*dx. It is zero exactly when c lies on the segment's line, and
        // since 0 <= t <= 1 here, c is then on the segment. Nothing can be nearer, so the search
        // stops.
        double cross = static_cast<double>(-cy) * dx - static_cast<double>(-cx) * dy;
        if (cross == 0) {
            best = i;
            bestT = t;
            break;
        }
        // |cross| / lengthSquared * length is the perpendicular distance |cross| / length.
        double measure = std::fabs(cross / static_cast<double>(lengthSquared)) *
                         std::sqrt(static_cast<double>(lengthSquared));
        // On equal distances the earlier segment wins, because only a strictly smaller measure
        // replaces it.
        if (best < 0 || measure < bestMeasure) {
            best = i;
            bestMeasure = measure;
            bestT = t;
        }
    }
    // The foot is interpolated in doubles and truncated toward zero to LONG.
    if (best >= 0 && foot) {
        foot->x =
            static_cast<LONG>(p[best].x + bestT * (static_cast<double>(p[best + 1].x) - p[best].x));
        foot->y =
            static_cast<LONG>(p[best].y + bestT * (static_cast<double>(p[best + 1].y) - p[best].y));
    }
    return best;
}

// Clips the part's bounding box to the surface, finds the segment nearest the clipped box's
// centre, and derives the label angle from that segment. The caller may pass textWidth 0 when the
// text has not been measured yet. Start is then simply the foot.
bool PlaceLineLabel(const POINT* p, int n, int width, int height, int textWidth,
                    LineLabelPlace* out) {
    if (!p || n < 2 || !out) return false;
    LONG left = p[0].x, right = p[0].x, top = p[0].y, bottom = p[0].y;
    for (int i = 1; i < n; ++i) {
        left = std::min(left, p[i].x);
        right = std::max(right, p[i].x);
        top = std::min(top, p[i].y);
        bottom = std::max(bottom, p[i].y);
    }
    // Only the visible part of the box counts, so the label lands where it can be seen.
    left = std::max<LONG>(left, 0);
    top = std::max<LONG>(top, 0);
    right = std::min<LONG>(right, width - 1);
    bottom = std::min<LONG>(bottom, height - 1);
    // The part lies wholly off the surface.
    if (left > right || top > bottom) return false;
    POINT centre{left + (right - left) / 2, top + (bottom - top) / 2};
    POINT foot{};
    int segment = NearestSegment(centre, p, n, &foot);
    if (segment < 0) return false;
    const POINT& a = p[segment];
    const POINT& b = p[segment + 1];
    // Device y grows downward. Using a.y - b.y makes the angle counter-clockwise on screen, as GDI
    // escapement expects. Example: from a=(0,0) to b=(10,10) the angle is -45 degrees, which
    // becomes -450, then 3150 after the wrap.
    double degrees =
        std::atan2(static_cast<double>(a.y) - b.y, static_cast<double>(b.x) - a.x) * 180.0 / kPi;
    // The angle is in tenths of a degree, brought into 0..3599.
    int angle = static_cast<int>(degrees * 10) % 3600;
    if (angle < 0) angle += 3600;
    // Angles pointing leftward, 90.1 to 269.9 degrees, turn half a circle so the text is not
    // upside down. Example: a segment from (10,10) to (0,10) gives 1800, which becomes 0.
    if (angle >= 901 && angle <= 2699) angle = angle < 1800 ? angle + 1800 : angle - 1800;
    out->angle = angle;
    out->foot = foot;
    out->start = CentreLineLabel(foot, angle, textWidth);
    return true;
}

// Steps back half the text width from the foot along the angle. Integer division drops the tenths
// of a degree. Example: at angle 0 with width 40 the start is foot.x-20, foot.y. At angle 900 it
// is foot.x, foot.y+20, because the text rises from below.
POINT CentreLineLabel(POINT foot, int angle, int textWidth) {
    double half = textWidth * 0.5;
    double r = (angle / 10) * kPi / 180.0;
    return POINT{foot.x - static_cast<LONG>(std::cos(r) * half),
                 foot.y + static_cast<LONG>(std::sin(r) * half)};
}

// Takes a 0-based record. It falls back to class 0 when there is no renderer field, when the row
// cannot be read, or when no class matches. A numeric field is matched by its number; any other
// field by its upper-cased text.
CSymbol* CShapeLayer::ClassForRecord(int record) {
    if (m_rendererField < 0) return m_renderer.GetClass(0);
    DbfHandle table = GetTable();
    if (!DbfReadRecord(table, record)) return m_renderer.GetClass(0);
    CSymbol* symbol;
    if (DbfIsNumericField(table, m_rendererField)) {
        symbol = m_renderer.FindClass(DbfGetNumber(table, m_rendererField));
    } else {
        WString value;
        m_file.GetTable().GetFieldTextLen(m_rendererField, value);
        symbol = m_renderer.FindClass(WStringView(text::ToUpper(value)));
    }
    return symbol ? symbol : m_renderer.GetClass(0);
}

void CShapeLayer::DrawFeatureSymbol(int record, HDC dc, const RECT& rect) {
    // The record here is 1-based, unlike ClassForRecord, hence the record - 1 below. Nothing is
    // drawn without an open file or for record 0 or less.
    if (!GetHandle() || record < 1) return;
    if (CSymbol* symbol = ClassForRecord(record - 1)) symbol->DrawSwatch(dc, rect);
}

// One draw of the layer: where it draws, at what scale, whether labels are
// on and how text reads, and the progress copy to the window. Draw makes it
// for the length of one walk; the walk's callbacks get it as their user data.
class CShapeLayerDrawing {
public:
    CShapeLayerDrawing(CShapeLayer& layer, HDC target, HDC second, double scale)
        : m_layer(layer), m_target(target), m_second(second), m_scale(scale) {
        // Text reads right to left if either the interface language or the layer says so.
        m_rightToLeft = GetLanguageModule()->IsRightToLeft() || layer.IsRightToLeft();
        m_textOptions = m_rightToLeft ? ETO_RTLREADING : 0;
    }
    // Selects the layer's symbol and, in its scale range, the label font.
    void Begin() {
        // In the default path this selection is what every marker, line and fill draws with.
        m_layer.m_defaultSymbol.SelectDrawingObjects(m_target, m_scale);
        // Labels are drawn only when the scale is in range and a font was actually selected, so
        // later code can rely on a label font being selected in the target.
        m_labelsOn = m_layer.m_labelRenderer.IsShownAt(m_scale) &&
                     m_layer.m_labelRenderer.SelectFont(m_target, m_scale) != nullptr;
        // The first progress copy waits a full interval after the draw begins.
        m_lastCopyMs = sys::GetTickCount64();
    }

    static int PointFeature(ShpHandle, int record, const ShapeRecord*, POINT*, void* user, int x,
                            int y);
    static int MultiPointFeature(ShpHandle h, int record, const ShapeRecord* shape, POINT*,
                                 void* user, int, int);
    static int LineFeature(ShpHandle, int record, const ShapeRecord* shape, POINT* points,
                           void* user, int, int);
    static int PolygonFeature(ShpHandle, int record, const ShapeRecord* shape, POINT* points,
                              void* user, int, int);

private:
    CSymbol* FeatureSymbol(int record, bool* read);
    void FeatureDrawn();
    bool ReadForDrawing(int record, bool alreadyRead, bool needed);
    WString LabelText();
    int Rotation(int field);
    void WriteText(int x, int y, const WString& text);
    void WritePointLabel(int x, int y, SIZE half, const WString& text);
    void DrawPoint(CSymbol& symbol, int x, int y);
    void LabelLinePart(const LOGFONT& font, const WString& text, const POINT* p, int n);

    CShapeLayer& m_layer;
    HDC m_target;
    // The window surface that progress copies go to; null means no progress copies.
    HDC m_second;
    double m_scale;
    bool m_labelsOn = false;
    UINT m_textOptions = 0;
    bool m_rightToLeft = false;
    // The progress copy: when the last one was made, and features since the
    // clock was last read.
    uint64_t m_lastCopyMs = 0;
    int m_sinceClock = 0;
};

// The class symbol of a feature, or null when it is not drawn (its class is
// hidden or the renderer has none). `read` tells whether the record was read.
CSymbol* CShapeLayerDrawing::FeatureSymbol(int record, bool* read) {
    *read = false;
    // Without a renderer the default symbol is used and the row is not read.
    if (!m_layer.UsesRenderer()) return &m_layer.DefaultSymbol();
    CSymbol* symbol = m_layer.ClassForRecord(record);
    *read = m_layer.m_rendererField >= 0;
    if (!symbol) return nullptr;
    // The draw is counted before the visibility test, so hidden classes are counted too.
    symbol->CountDrawn();
    return symbol->IsVisible() ? symbol : nullptr;
}

// The window is shown what is drawn so far at most every interval of the
// clock (read every few features), however many features that took: a copy
// of the whole surface per few hundred features cost a tenth of a large draw.
void CShapeLayerDrawing::FeatureDrawn() {
    // Without a window surface there is nothing to copy to.
    if (!m_second || ++m_sinceClock < kFeaturesPerClockRead) return;
    m_sinceClock = 0;
    const uint64_t now = sys::GetTickCount64();
    // The subtraction is unsigned, so it stays valid as long as the clock does not move backward.
    if (now - m_lastCopyMs < kProgressIntervalMs) return;
    m_lastCopyMs = now;
    BitBlt(m_second, 0, 0, m_layer.GetDeviceWidth(), m_layer.GetDeviceHeight(), m_target, 0, 0,
           SRCCOPY);
}

bool CShapeLayerDrawing::ReadForDrawing(int record, bool alreadyRead, bool needed) {
    // Reads the row only when labels or rotations need it and the class lookup has not already
    // read it. The return value is whether that read succeeded.
    if (alreadyRead || !needed) return true;
    return DbfReadRecord(m_layer.GetTable(), record) != 0;
}

WString CShapeLayerDrawing::LabelText() {
    WString text;
    // With no record given, this relies on the row last read into the table.
    m_layer.GetFieldText(m_layer.LabelField(), text);
    return LeftTrimmed(std::move(text));
}

int CShapeLayerDrawing::Rotation(int field) {
    // A rotation field holds degrees; GDI wants tenths. Example: 45.67 becomes 456, truncated.
    return static_cast<int>(m_layer.GetFieldNumber(field) * 10);
}

void CShapeLayerDrawing::WriteText(int x, int y, const WString& text) {
    if (text.empty()) return;
    // Right-to-left reading comes from the options set in the constructor.
    ExtTextOut(m_target, x, y, m_textOptions, nullptr, text.c_str(), static_cast<UINT>(text.size()),
               nullptr);
}

// A point label beside its marker: right of it, or, read right to left,
// ending left of it.
void CShapeLayerDrawing::WritePointLabel(int x, int y, SIZE half, const WString& text) {
    if (text.empty()) return;
    // Left to right, the text starts one pixel past the marker's right edge.
    if (!m_rightToLeft) {
        WriteText(x + half.cx + 1, y, text);
        return;
    }
    SIZE extent{};
    GetTextExtentPoint32(m_target, text.c_str(), static_cast<int>(text.size()), &extent);
    // Example: x=100, half.cx=5 and a text 40 wide start at 54, so the text ends at 94, one pixel
    // before the marker.
    WriteText(x - half.cx - 1 - extent.cx, y, text);
}

// A marker (and its label) at a device point.
void CShapeLayerDrawing::DrawPoint(CSymbol& symbol, int x, int y) {
    HDC dc = m_target;
    if (m_layer.UsesRenderer()) {
        int rotationType = 0;
        int rotation = 0;
        // Without a rotation field the marker is drawn unrotated, with rotation type 0.
        if (m_layer.m_symbolRotationField >= 0) {
            rotationType = m_layer.m_renderer.RotationType();
            rotation = Rotation(m_layer.m_symbolRotationField);
        }
        // Saving and restoring the device context keeps this class's pen and brush from leaking
        // into the next feature.
        int saved = SaveDC(dc);
        // A simple marker draws with what the device context holds: its
        // class's own pen and brush. (A class without a symbol of its own,
        // the value map's class 0 without an OTHER entry, keeps the layer's.)
        if (symbol.GetType() == CSymbol::kTypeSimpleMarker)
            symbol.SelectDrawingObjects(dc, m_scale);
        SIZE half = symbol.DrawMarker(dc, x, y, rotationType, rotation, m_scale);
        RestoreDC(dc, saved);
        if (m_labelsOn) {
            // The rotated label font is selected after the restore, so it stays in place for the
            // text written next.
            if (m_layer.m_labelRotationField >= 0)
                m_layer.LabelRenderer().SelectFontRotated(dc, m_scale,
                                                          Rotation(m_layer.m_labelRotationField));
            WritePointLabel(x, y, half, LabelText());
        }
        return;
    }
    // In the default path the marker is drawn with scale 0 and no rotation.
    SIZE half = symbol.DrawMarker(dc, x, y, 0, 0, 0);
    if (m_labelsOn) WritePointLabel(x, y, half, LabelText());
}

int CShapeLayerDrawing::PointFeature(ShpHandle, int record, const ShapeRecord*, POINT*, void* user,
                                     int x, int y) {
    CShapeLayerDrawing& d = *static_cast<CShapeLayerDrawing*>(user);
    CShapeLayer& layer = d.m_layer;
    bool read;
    CSymbol* symbol = d.FeatureSymbol(record, &read);
    // Features of hidden classes are skipped.
    if (!symbol) return 1;
    // The row is needed for the label text and for either rotation field.
    bool needed =
        d.m_labelsOn || layer.m_symbolRotationField >= 0 || layer.m_labelRotationField >= 0;
    d.ReadForDrawing(record, read, needed);
    d.DrawPoint(*symbol, x, y);
    d.FeatureDrawn();
    return 1;
}

int CShapeLayerDrawing::MultiPointFeature(ShpHandle h, int record, const ShapeRecord* shape, POINT*,
                                          void* user, int, int) {
    CShapeLayerDrawing& d = *static_cast<CShapeLayerDrawing*>(user);
    CShapeLayer& layer = d.m_layer;
    bool read;
    CSymbol* symbol = d.FeatureSymbol(record, &read);
    if (!symbol) return 1;
    // The callback's device points are not used here. The multipoint's map points are transformed
    // by this code instead, and the feature is skipped if that fails.
    int count = ShpGetPointCount(shape);
    POINT* points = ShpTransformPoints(h, count, ShapeGetPoints(shape));
    if (!points) return 1;
    bool needed = d.m_labelsOn || layer.m_symbolRotationField >= 0;
    d.ReadForDrawing(record, read, needed);
    HDC dc = d.m_target;
    // The label is read once and reused for every point of the feature.
    WString label = d.m_labelsOn ? d.LabelText() : WString();
    if (layer.UsesRenderer()) {
        int rotationType = 0;
        int rotation = 0;
        if (layer.m_symbolRotationField >= 0) {
            rotationType = layer.m_renderer.RotationType();
            rotation = d.Rotation(layer.m_symbolRotationField);
        }
        int saved = SaveDC(dc);
        if (symbol->GetType() == CSymbol::kTypeSimpleMarker)
            symbol->SelectDrawingObjects(dc, d.m_scale);
        for (int i = 0; i < count; ++i)
            symbol->DrawMarker(dc, points[i].x, points[i].y, rotationType, rotation, d.m_scale);
        RestoreDC(dc, saved);
        // In the renderer path labels sit one pixel right of each point, without using the
        // marker's size.
        if (d.m_labelsOn)
            for (int i = 0; i < count; ++i) d.WriteText(points[i].x + 1, points[i].y, label);
    } else {
        for (int i = 0; i < count; ++i) {
            SIZE half = symbol->DrawMarker(dc, points[i].x, points[i].y, 0, 0, 0);
            if (d.m_labelsOn) d.WritePointLabel(points[i].x, points[i].y, half, label);
        }
    }
    d.FeatureDrawn();
    return 1;
}

// The label of one line part, kept upright along its segment nearest the
// centre of the part's visible box.
void CShapeLayerDrawing::LabelLinePart(const LOGFONT& font, const WString& text, const POINT* p,
                                       int n) {
    LineLabelPlace place;
    // A width of 0 is passed because the text can only be measured after the rotated font is
    // selected.
    if (!PlaceLineLabel(p, n, m_layer.GetDeviceWidth(), m_layer.GetDeviceHeight(), 0, &place))
        return;
    LOGFONT rotated = font;
    rotated.lfEscapement = place.angle;
    rotated.lfOrientation = place.angle;
    // The font is a rotated copy of the current label font, released when made goes out of scope.
    gdi::OwnedFont made(CreateFontIndirect(&rotated));
    if (!made) return;
    HFONT previous = SelectObject(m_target, made.get());
    SIZE extent{};
    GetTextExtentPoint32(m_target, text.c_str(), static_cast<int>(text.size()), &extent);
    POINT start = CentreLineLabel(place.foot, place.angle, extent.cx);
    WriteText(start.x, start.y, text);
    // The previous font is put back before made releases the rotated font, so the font is never
    // deleted while still selected.
    SelectObject(m_target, previous);
}

int CShapeLayerDrawing::LineFeature(ShpHandle, int record, const ShapeRecord* shape, POINT* points,
                                    void* user, int, int) {
    CShapeLayerDrawing& d = *static_cast<CShapeLayerDrawing*>(user);
    int parts = ShapeGetPartCount(shape);
    // A negative part count means the shape cannot be walked, so it is skipped.
    if (parts < 0) return 1;
    bool read;
    CSymbol* symbol = d.FeatureSymbol(record, &read);
    if (!symbol) return 1;
    HDC dc = d.m_target;
    // Without a renderer, the default symbol selected in Begin stays in place.
    if (d.m_layer.UsesRenderer()) symbol->SelectDrawingObjects(dc, d.m_scale);
    int total = ShpGetPointCount(shape);
    const uint8_t* starts = ShapeGetParts(shape);
    ShpPolylineParts(dc, points, total, starts, parts);
    if (d.m_labelsOn) {
        d.ReadForDrawing(record, read, true);
        WString text = d.LabelText();
        LOGFONT font{};
        // The current font is the label font from Begin, or the rotated one DrawPoint may select.
        // Its LOGFONT is the base for every part's rotated copy.
        if (!text.empty() && GetObject(GetCurrentObject(dc, OBJ_FONT), sizeof font, &font)) {
            // Each part is labelled on its own, from the last part to the first.
            for (int part = parts - 1; part >= 0; --part) {
                int last = 0;
                int first = ShapeGetPartRange(shape, part, &last);
                // Parts whose range cannot be read or is reversed are skipped.
                if (first < 0 || last < first) continue;
                d.LabelLinePart(font, text, points + first, last - first + 1);
            }
        }
    }
    d.FeatureDrawn();
    return 1;
}

int CShapeLayerDrawing::PolygonFeature(ShpHandle, int record, const ShapeRecord* shape,
                                       POINT* points, void* user, int, int) {
    CShapeLayerDrawing& d = *static_cast<CShapeLayerDrawing*>(user);
    CShapeLayer& layer = d.m_layer;
    int parts = ShapeGetPartCount(shape);
    if (parts < 0) return 1;
    bool read;
    CSymbol* symbol = d.FeatureSymbol(record, &read);
    if (!symbol) return 1;
    HDC dc = d.m_target;
    int total = ShpGetPointCount(shape);
    FillSymbolPolygon(dc, *symbol, points, total, ShapeGetParts(shape), parts, d.m_scale);
    if (d.m_labelsOn) {
        d.ReadForDrawing(record, read, true);
        WString text = d.LabelText();
        const uint8_t* mapPoints = ShapeGetPoints(shape);
        // The loop also stops as soon as the label text is empty.
        for (int part = parts - 1; part >= 0 && !text.empty(); --part) {
            int last = 0;
            int first = ShapeGetPartRange(shape, part, &last);
            if (first < 0 || last < first) continue;
            // From map coordinates: the engine's point buffer belongs to the
            // record being drawn.
            const uint8_t* ring = mapPoints + 16 * static_cast<size_t>(first);
            int n = last - first + 1;
            DoublePoint labelPoint{};
            GetLabelPoint(&labelPoint, ring, n);
            double area = RingSignedArea(ring, n);
            // The absolute value lets either winding count. A part whose area, times the layer's x
            // and y scales, comes below 100 gets no label.
            if (area == 0 || std::fabs(area) * layer.GetXScale() * layer.GetYScale() < 100)
                continue;
            POINT at = layer.MapToDevice(labelPoint.x, labelPoint.y);
            SIZE extent{};
            GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &extent);
            // The text is centred on the ring's label point.
            d.WriteText(at.x - extent.cx / 2, at.y - extent.cy / 2, text);
        }
    }
    d.FeatureDrawn();
    return 1;
}

bool CShapeLayer::Draw(HDC target, HDC second, double mapScale) {
    ShpHandle h = GetHandle();
    if (!h || !target) return false;
    ShpPointsCallback callback;
    // The walk's callback is chosen by shape type. Any other type, such as a null shape file, is
    // not drawn and returns false.
    switch (ShpGetShapeType(h)) {
        case kShapePoint:
        case kShapePointZ:
        case kShapePointM:
            callback = CShapeLayerDrawing::PointFeature;
            break;
        case kShapePolyline:
        case kShapePolylineZ:
        case kShapePolylineM:
            callback = CShapeLayerDrawing::LineFeature;
            break;
        case kShapePolygon:
        case kShapePolygonZ:
        case kShapePolygonM:
            callback = CShapeLayerDrawing::PolygonFeature;
            break;
        case kShapeMultiPoint:
        case kShapeMultiPointZ:
        case kShapeMultiPointM:
            callback = CShapeLayerDrawing::MultiPointFeature;
            break;
        default:
            return false;
    }
    CShapeLayerDrawing drawing(*this, target, second, mapScale);
    // The font is remembered before Begin selects the label font, and it is restored after the
    // walk.
    HGDIOBJ previousFont = GetCurrentObject(target, OBJ_FONT);
    drawing.Begin();
    // Counts start at zero, so CountDrawn reflects this draw alone.
    m_renderer.ResetDrawCounts();
    int ok = 1;
    // A tap or Escape stops the walk: the engine asks the message-queue poll.
    const CAbortCheck::Poll previousPoll = ShpSetAbortPoll(&IsAbortRequested);
    if (HasSpatialIndex()) {
        // The walk covers only the records that the index finds in the draw extent. With no hits,
        // or no result data, nothing is walked and ok stays 1.
        int found = m_index->QueryRect(GetDrawExtent(), 0);
        const uint32_t* words = m_index->GetResultData(0);
        if (found > 0 && words)
            ok = ShpForEachInList(h, m_file.GetTable().GetRecordCount(), found, words, callback,
                                  &drawing);
    } else {
        ok = ShpForEachInExtent(h, &GetDrawExtent(), kShpDrawMapped, callback, &drawing);
    }
    ShpSetAbortPoll(previousPoll);
    // A zero result from the walk gives a beep, but Draw still returns true.
    if (!ok) MessageBeep(kSimpleBeep);
    if (previousFont) SelectObject(target, previousFont);
    return true;
}
