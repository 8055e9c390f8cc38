// Asking the map about a place: identify and hyperlink taps (the layers
// from the top down), the identify window's seam, advanced select, and the
// measurements of the measure tools with the texts of their dialog.
#include <cmath>
#include <vector>

#include "crs/code_tables.h"
#include "crs/coord_sys.h"
#include "crs/coord_text.h"
#include "crs/measure.h"
#include "crs/unit_text.h"
#include "map/layers/feature_layer.h"
#include "map/services/main_window.h"
#include "map/services/preferences.h"
#include "map/view/map_view.h"
#include "platform/win/theme.h"
#include "platform/win/window.h"

namespace {

// The identify window every identify path reports to. It stays null until SetIdentifyWindow is
// called. Each use checks it first, so internet-layer identify, location identify and advanced
// select do nothing while it is unset.
IIdentifyWindow* g_identifyWindow = nullptr;

// A function-local static, so the runner exists from its first use. SetMeasureInfoRunner
// overwrites it. ShowMeasureInfo tests whether it is empty and, if so, falls back to
// RunMeasureInfoDialog.
MeasureInfoRunner& MeasureRunner() {
    static MeasureInfoRunner runner;
    return runner;
}

void SetStatus(const WChar* text) {
    if (IMainWindow* frame = GetMainWindowServices()) frame->SetStatusText(text);
}

CFeatureLayer* AsFeatureLayer(CLayer* layer) {
    return dynamic_cast<CFeatureLayer*>(layer);
}

// Values above 10 get one decimal and others get three, with no space before the unit. For
// example, 12.345 gives "12.3" plus the unit, while 10 and 2.5 give "10.000" and "2.500".
WString DistanceText(double value, const WChar* unit) {
    return text::Format(value > 10 ? u"%.1f%s" : u"%.3f%s", value, unit);
}

}  // namespace

void SetIdentifyWindow(IIdentifyWindow* window) {
    g_identifyWindow = window;
}

IIdentifyWindow* GetIdentifyWindow() {
    return g_identifyWindow;
}

void SetMeasureInfoRunner(MeasureInfoRunner runner) {
    MeasureRunner() = std::move(runner);
}

// ---- identify and hyperlink ----

bool CMapView::IdentifyAt(double x, double y) {
    // Without a document there are no layers to ask, so the tap counts as a miss with no status
    // text.
    if (!m_doc) return false;
    CLayerList& layers = m_doc->GetLayers();
    // If no layer is identifiable, the tap still goes to the identify window as a plain location
    // and counts as handled.
    if (!layers.AnyIdentifiable()) {
        IdentifyLocation(x, y);
        return true;
    }
    // Layers are asked from index 0 upward. The first one that reports a hit ends the search, so
    // list order decides which layer answers.
    for (int i = 0; i < layers.GetCount(); ++i) {
        CLayer* layer = layers.GetAt(i);
        if (layer && layer->GetIdentify() && IdentifyLayerAt(layer, x, y)) return true;
    }
    // The status text and beep come only once every identifiable layer has missed.
    SetStatus(u"Nothing found!");
    MessageBeep(MB_ICONEXCLAMATION);
    return false;
}

bool CMapView::IdentifyLayerAt(CLayer* layer, double x, double y) {
    // The pen tolerance is half the side of the search square, so a tolerance of 3 gives a
    // 6-unit-wide box centred on the tap.
    double t = GetPenTolerance();
    if (layer->HasIdentifyDialog()) {
        // The search box around the point, in map coordinates (the layer
        // converts it to its own).
        const CDoubleRect box(x - t, y - t, x + t, y + t);
        // Any nonzero result from the layer's own dialog counts as found.
        return layer->ShowIdentifyDialog(0, &box) != 0;
    }
    switch (layer->GetKind()) {
        case LayerKind::Shape:
        case LayerKind::Extension:
            return FindFeatureAt(layer, x, y);
        case LayerKind::Internet:
            // This returns true whether or not the window is set. The first identifiable internet
            // layer therefore always ends the search.
            if (g_identifyWindow) g_identifyWindow->IdentifyLayerAtPoint(layer, x, y, t);
            return true;
        default:
            return false;
    }
}

bool CMapView::FindFeatureAt(CLayer* layer, double x, double y) {
    CFeatureLayer* features = AsFeatureLayer(layer);
    // A layer that is not a feature layer is a miss, and the search moves on to the next layer.
    if (!features) return false;
    win::BeginWaitCursor();
    SetStatus(u"Searching...");
    double distance = 0;
    int record = features->HitTestWithWaitCursor(DoublePoint{x, y}, &distance, GetPenTolerance(),
                                                 GetExtent());
    win::EndWaitCursor();
    // Only record numbers above zero are hits.
    if (record <= 0) return false;
    // The record is shown in hex; record 26, for example, reads "Feature 0x1A found".
    WString text = text::Format(u"Feature 0x%X found", static_cast<unsigned>(record));
    SetStatus(text.c_str());
    Repaint(true);
    features->ShowFeatureProperties(GetSafeHwnd(), record);
    return true;
}

void CMapView::IdentifyLocation(double x, double y) {
    if (g_identifyWindow) g_identifyWindow->IdentifyArea(x, y, GetPenTolerance(), nullptr);
}

void CMapView::AdvancedSelect(const CDoubleRect& rect, int shortSide) {
    if (!g_identifyWindow) return;
    double cx, cy;
    rect.GetCenter(cx, cy);
    // The short side is compared with 8 pixels scaled for the display. A smaller drag counts as a
    // tap and sends no rectangle, so the window searches around the centre within the pen
    // tolerance only.
    bool area = shortSide >= win::theme::Scale(8);
    g_identifyWindow->IdentifyArea(cx, cy, GetPenTolerance(), area ? &rect : nullptr);
}

bool CMapView::HyperlinkAt(double x, double y) {
    // With no document this falls straight through to "Nothing found!".
    if (m_doc) {
        CLayerList& layers = m_doc->GetLayers();
        for (int i = 0; i < layers.GetCount(); ++i) {
            CLayer* layer = layers.GetAt(i);
            if (layer && layer->HasHyperlink() && HyperlinkLayerAt(layer, x, y)) return true;
        }
    }
    SetStatus(u"Nothing found!");
    MessageBeep(MB_ICONEXCLAMATION);
    return false;
}

bool CMapView::HyperlinkLayerAt(CLayer* layer, double x, double y) {
    CFeatureLayer* features = AsFeatureLayer(layer);
    if (!features) return false;
    double distance = 0;
    int record = features->HitTestWithWaitCursor(DoublePoint{x, y}, &distance, GetPenTolerance(),
                                                 GetExtent());
    if (record <= 0) return false;
    // The result of opening the link decides whether the layer walk in HyperlinkAt stops.
    return features->OpenHyperlink(GetSafeHwnd(), record);
}

// ---- the identify window's and Find's marks ----

void CMapView::DrawIdentifyOverlay(HDC dc) {
    ::DrawIdentifyOverlay(*this, dc);
}

void CMapView::DrawFoundFeature(HDC dc) {
    if (HasFoundFeature()) ::DrawFoundFeature(*this, dc);
}

// ---- measuring ----

void CMapView::MeasurePolyline(int units, CCoordSys* cs, int count, const DoublePoint* points) {
    // An empty or null point list is ignored. With one point, the first and last points are the
    // same.
    if (count < 1 || !points) return;
    MeasureRecord record;
    record.last = points[count - 1];
    // Distance is taken straight from the first point to the last, while length and area use every
    // vertex.
    record.distance = MeasureDistance(cs, points[0], points[count - 1]);
    record.length = MeasureLength(cs, count, points);
    record.area = MeasureArea(cs, count, points);
    // Mode 0 marks a polyline and MeasureRadial uses 2. The value is copied into the dialog texts'
    // kind.
    record.mode = 0;
    ShowMeasureInfo(units, cs, points[0], record);
}

void CMapView::MeasureRadial(int units, CCoordSys* cs, const DoublePoint& centre,
                             const DoublePoint& edge) {
    MeasureRecord record;
    record.last = edge;
    double r = MeasureDistance(cs, centre, edge);
    record.distance = r;
    // Circumference 2πr and area πr². For example, r = 10 gives a length of about 62.83 and an
    // area of about 314.16.
    record.length = r * 2 * M_PI;
    record.area = r * r * M_PI;
    record.mode = 2;
    ShowMeasureInfo(units, cs, centre, record);
}

MeasureTexts CMapView::MeasureInfoTexts(int units, CCoordSys* cs, const DoublePoint& first,
                                        const MeasureRecord& record) {
    MeasureTexts out;
    out.kind = record.mode;
    double forward = 0, back = 0;
    // Azimuths run from the first point to the last, which for a radial measure means from the
    // centre to the edge.
    MeasureDistance(cs, first, record.last, &forward, &back);
    bool geographic = cs && cs->IsGeographic();
    // This default unit code stays when the coordinate system is geographic or null. Only a
    // non-geographic system replaces it with its projection unit.
    int32_t unit = 9001;
    // The lambda reads geographic by reference, and geographic is set before the first call.
    // Geographic points show latitude first in DMS, and others show easting and northing to one
    // decimal.
    auto pointText = [&](const DoublePoint& p) {
        if (geographic) {
            WString lat = FormatDms(p.y, true), lon = FormatDms(p.x, false);
            return text::Format(u"%s, %s", lat.c_str(), lon.c_str());
        }
        return text::Format(u"%.1lfE, %.1lfN", p.x, p.y);
    };
    if (!geographic && cs) unit = cs->GetProjectionUnit().code;
    out.from = pointText(first);
    out.to = pointText(record.last);
    auto azimuth = [](double a) { return text::Format(u"%d\u00B0", WholeAzimuth(a)); };
    out.forwardAzimuth = azimuth(forward);
    out.backAzimuth = azimuth(back);
    // These are copies, because each Scale call rewrites its value in place and returns the label
    // for the scaled value.
    double distance = record.distance, length = record.length, area = record.area;
    const WChar* label = ScaleDistanceForDisplay(units, unit, &distance);
    out.distance = DistanceText(distance, label);
    label = ScaleDistanceForDisplay(units, unit, &length);
    out.length = DistanceText(length, label);
    label = ScaleAreaForDisplay(units, unit, &area);
    // Area uses two decimals and a space before the label, unlike DistanceText.
    out.area = text::Format(u"%.2f %s", area, label);
    return out;
}

void CMapView::ShowMeasureInfo(int units, CCoordSys* cs, const DoublePoint& first,
                               const MeasureRecord& record) {
    MeasureTexts texts = MeasureInfoTexts(units, cs, first, record);
    // An installed runner takes the place of the built-in dialog.
    if (MeasureRunner())
        MeasureRunner()(GetSafeHwnd(), texts);
    else
        RunMeasureInfoDialog(GetSafeHwnd(), texts);
    // The measure has ended: its read-out goes from the bar.
    if (IMainWindow* frame = GetMainWindowServices()) frame->SetStatusText(kIdleStatusText);
}

void CMapView::AddFreehandPoint(POINT p) {
    m_freehand.Append(p);
}

void CMapView::MeasureFreehand() {
    int n = m_freehand.Count();
    // Fewer than two points measures nothing, and those points are not cleared.
    if (n < 2) return;
    std::vector<DoublePoint> points(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const POINT& p = m_freehand.Points()[i];
        ScreenToMap(p.x, p.y, points[static_cast<size_t>(i)].x, points[static_cast<size_t>(i)].y);
    }
    // Each screen point is converted to map coordinates first. The buffer is emptied only after
    // the measure.
    MeasurePolyline(GetPreferences()->Data().display.units, MapCoordSys(), n, points.data());
    m_freehand.Clear();
    Repaint(false);
}
