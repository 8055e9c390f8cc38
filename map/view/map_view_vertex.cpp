// Vertex editing of the current feature: which vertex the pen is on and its
// rubber-band neighbours, the vertex-add mode, and the write operations
// (set, delete and insert a vertex, add one at an end, move or resize the
// whole feature). Every write goes through the engine's journalled update,
// so a failed write leaves the files as they were.
#include <algorithm>
#include <cmath>
#include <memory>

#include "formats/shape/shape_geometry.h"
#include "formats/shape/shp_engine.h"
#include "map/layers/shape_layer.h"
#include "map/map_messages.h"
#include "map/services/gps.h"
#include "map/services/preferences.h"
#include "map/view/map_view.h"
#include "resources/zres.h"

namespace {

// Frees through ShapeFreeBuffer, so each ShapeBuffer below releases its copy on every return path,
// the early false returns included.
struct ShapeBufferDeleter {
    void operator()(ShapeRecord* r) const { ShapeFreeBuffer(r); }
};
using ShapeBuffer = std::unique_ptr<ShapeRecord, ShapeBufferDeleter>;

// A copy of a record with room for one more vertex.
ShapeBuffer ReadShapeCopy(ShpHandle h, int record) {
    // The edit calls change the buffer in place and may add a vertex, so they work on this copy,
    // not on the record ShpReadShape returned.
    const ShapeRecord* shape = ShpReadShape(h, record);
    if (!shape) return nullptr;
    const size_t size = ShapeGetRecordSize(shape);
    // A zero size is treated like an unreadable record: the caller gets null and fails.
    if (size == 0) return nullptr;
    // Room for one more point with its Z and M.
    ShapeBuffer copy(ShapeHeapRealloc(nullptr, size + 32));
    if (!copy) return nullptr;
    std::memcpy(copy.get(), shape, size);
    return copy;
}

// X, Y and Z must be finite, but M only must not be infinite, so a NaN measure passes.
bool IsFiniteVertex(const SketchVertex& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && !std::isinf(v.m);
}

}  // namespace

// ---- hit test and neighbours ----

void CMapView::VertexNeighbours(int geometryClass, int n, int i, int* previous, int* next) {
    // Both outputs are -1 when n is 0 or i is outside 0..n-1. Class 2 wraps: for n = 5, i = 0
    // gives previous 3 and next 1, and i = 4 gives previous 3 and next 0. Class 1 never wraps and
    // has no next at vertex 0: for n = 4, i = 0 gives previous 1 and next -1, and i = 3 gives next
    // -1. Any other class wraps next to 0 and takes 1 as the previous of vertex 0.
    int prev = -1, nxt = -1;
    if (n > 0 && i >= 0 && i < n) {
        if (i > 0)
            prev = i - 1;
        else if (n >= 2)  // a single point has nobody before it
            prev = geometryClass == 2 ? n - 2 : 1;
        if (geometryClass == 1) {
            nxt = (i + 1 >= n || n < 3 || i == 0) ? -1 : i + 1;
        } else {
            nxt = i + 1 >= n ? 0 : i + 1;
        }
    }
    if (previous) *previous = prev;
    if (next) *next = nxt;
}

int CMapView::HitTestVertex(POINT p, int* previous, int* next) {
    // The outputs are cleared first, so every early return leaves them at -1.
    if (previous) *previous = -1;
    if (next) *next = -1;
    int record = -1;
    CShapeLayer* layer = CurrentShapeLayer(&record);
    if (!layer) return -1;
    ShpHandle h = layer->GetHandle();
    const ShapeRecord* shape = ShpReadShape(h, record);
    if (!shape) return -1;
    const int n = ShpGetPointCount(shape);
    const uint8_t* points = ShapeGetPoints(shape);
    if (n <= 0 || !points) return -1;
    // The marker size acts as a half-width, so a hit is a square of 2 × size + 1 pixels around
    // each vertex. Where markers overlap, the lowest index wins.
    const int half = m_vertexMarkers.Size();
    for (int i = 0; i < n; ++i) {
        POINT v = MapPointToScreen(ShapeLoadPoint(points, i));
        if (p.x >= v.x - half && p.x <= v.x + half && p.y >= v.y - half && p.y <= v.y + half) {
            VertexNeighbours(GetShapeTypeGeometryClass(ShpGetRecordShapeType(h, shape)), n, i,
                             previous, next);
            return i;
        }
    }
    return -1;
}

void CMapView::SetVertexAddMode(VertexAddMode mode) {
    // Choosing the mode that is already active turns vertex adding off, so the same command
    // toggles it.
    m_vertexMarkers.SetAddMode(m_vertexMarkers.AddMode() == mode ? VertexAddMode::Off : mode);
}

// ---- writes ----

bool CMapView::WriteCurrentShape(ShapeRecord* shape, bool flush, bool resetVertexAdd) {
    int record = -1;
    CShapeLayer* layer = CurrentShapeLayer(&record);
    if (!layer || !shape) return false;
    // All or nothing: a grown record moves to the end under a new index.
    CFeatureWriter& writer = layer->Writer();
    // Returns the record the feature now lives under, or a negative value on failure.
    const int written = writer.UpdateShape(record, shape);
    if (written < 0) {
        ReportWriteFailure(layer);
        return false;
    }
    // The feature is found under its record from now on, even when the
    // flush below fails.
    if (written != record) {
        // The identify window and the Find mark knew the old index.
        MapViewDialogs().ClearIdentifyPoint();
        MapViewDialogs().ClearFoundFeature();
    }
    // Reselecting under the returned index keeps the selection on the feature. resetVertexAdd
    // forces the reselect even when the index is unchanged, and it is passed on to SelectFeature.
    if (written != record || resetVertexAdd) SelectFeature(layer, written, resetVertexAdd);
    // A failed flush returns false after the update and the reselect above have already taken
    // effect. Only the repaint runs, and no change is announced.
    if (flush && !writer.Flush()) {
        ReportWriteFailure(layer);
        Repaint(false);
        return false;
    }
    // Listeners hear of the change only after the update and, when asked for, the flush have both
    // succeeded.
    FireFeatureChanged();
    return true;
}

bool CMapView::SetVertex(int index, const SketchVertex& vertex) {
    int record = -1;
    CShapeLayer* layer = CurrentShapeLayer(&record);
    ShapeBuffer shape = layer ? ReadShapeCopy(layer->GetHandle(), record) : nullptr;
    // The && chain stops at the first failure, so layer is used only when a copy was read. Nothing
    // is written when the vertex is not finite or when ShpSetPartPoint rejects the index.
    bool ok = shape && IsFiniteVertex(vertex) &&
              ShpSetPartPoint(layer->GetHandle(), index, vertex.x, vertex.y, vertex.z, vertex.m,
                              shape.get()) >= 0 &&
              WriteCurrentShape(shape.get(), true, false);
    // Every failing step gives the same beep.
    if (!ok) MessageBeep(MB_ICONEXCLAMATION);
    return ok;
}

bool CMapView::DeleteVertex(int index) {
    int record = -1;
    CShapeLayer* layer = CurrentShapeLayer(&record);
    ShapeBuffer shape = layer ? ReadShapeCopy(layer->GetHandle(), record) : nullptr;
    // Runs in the same order as SetVertex: the copy is edited first, and it is written only when
    // ShpDeleteVertex accepts the index.
    bool ok = shape && ShpDeleteVertex(layer->GetHandle(), index, shape.get()) >= 0 &&
              WriteCurrentShape(shape.get(), true, false);
    if (!ok) MessageBeep(MB_ICONEXCLAMATION);
    return ok;
}

bool CMapView::InsertVertexAt(const SketchVertex& at, const SketchVertex* gps) {
    int record = -1;
    CShapeLayer* layer = CurrentShapeLayer(&record);
    if (!layer) return false;
    ShpHandle h = layer->GetHandle();
    ShapeBuffer shape = ReadShapeCopy(h, record);
    // Only line and polygon types have segments to split. Any other record returns false without a
    // beep.
    if (!shape || !IsLineOrPolygonShapeType(ShpGetRecordShapeType(h, shape.get()))) return false;
    const uint8_t* points = ShapeGetPoints(shape.get());
    const DoublePoint m{at.x, at.y};
    int best = -1;
    double bestDistance = 0;
    // Each part is searched on its own, so no segment joins one part's last vertex to the next
    // part's first. The strict less-than keeps the earlier part on a tie.
    for (int part = 0; part < ShapeGetPartCount(shape.get()); ++part) {
        int last = 0;
        int first = ShapeGetPartRange(shape.get(), part, &last);
        if (first < 0 || last <= first) continue;
        DoublePoint foot;
        double distance = 0;
        int segment =
            FindNearestSegment(m, last - first + 1, points + 16 * first, &foot, &distance);
        if (segment >= 0 && (best < 0 || distance < bestDistance)) {
            best = first + segment;
            bestDistance = distance;
        }
    }
    if (best < 0) return false;
    // A GPS position replaces the clicked one entirely, Z and M included. Without it, the vertex
    // gets Z 0 and the no-data measure.
    const SketchVertex v = gps ? *gps : SketchVertex{at.x, at.y, 0, kNoDataMeasure};
    if (!IsFiniteVertex(v)) return false;
    // Inserting at best + 1 puts the vertex between the two ends of the nearest segment. This
    // write also resets the vertex-add state.
    if (ShpInsertVertex(h, best + 1, v.x, v.y, v.z, v.m, shape.get()) < 0) return false;
    return WriteCurrentShape(shape.get(), true, true);
}

bool CMapView::AddVertexAtEnd(VertexAddMode end, const SketchVertex& vertex) {
    int record = -1;
    CShapeLayer* layer = CurrentShapeLayer(&record);
    if (!layer || end == VertexAddMode::Off || !IsFiniteVertex(vertex)) return false;
    ShpHandle h = layer->GetHandle();
    ShapeBuffer shape = ReadShapeCopy(h, record);
    if (!shape || !IsPolylineShapeType(ShpGetRecordShapeType(h, shape.get()))) return false;
    // Head inserts before vertex 0. The other end appends after the last vertex of the whole
    // record, not of one part.
    const int position = end == VertexAddMode::Head ? 0 : ShpGetPointCount(shape.get());
    if (ShpInsertVertex(h, position, vertex.x, vertex.y, vertex.z, vertex.m, shape.get()) < 0)
        return false;
    return WriteCurrentShape(shape.get(), true, false);
}

bool CMapView::MoveOrResizeFeature(const CDoubleRect& rect, bool resize) {
    int record = -1;
    CShapeLayer* layer = CurrentShapeLayer(&record);
    if (!layer || !IsFiniteRect(rect)) return false;
    ShpHandle h = layer->GetHandle();
    ShapeBuffer shape = ReadShapeCopy(h, record);
    if (!shape) return false;
    const int n = ShpGetPointCount(shape.get());
    uint8_t* points = ShapeGetPoints(shape.get());
    if (n <= 0 || !points) return false;
    // A single point cannot be scaled, so it moves to the rectangle's centre whether resize is set
    // or not.
    if (n == 1) {
        double cx, cy;
        rect.GetCenter(cx, cy);
        ShapeStorePoint(points, 0, DoublePoint{cx, cy});
    } else {
        CDoubleRect b;
        if (!ShpGetShapeBounds(shape.get(), &b)) return false;
        double sx = 1, sy = 1;
        // The bounds' lower-left corner goes to the rectangle's lower-left corner. With bounds x
        // 10..20 and rect x 100..130, resize gives sx 3 and moves x 15 to 115. A plain move keeps
        // sx 1, gives 105, and uses only rect.xmin and rect.ymin.
        if (resize) {
            // An axis without size keeps its size: no division by zero.
            const double w = b.xmax - b.xmin, hgt = b.ymax - b.ymin;
            if (w != 0) sx = (rect.xmax - rect.xmin) / w;
            if (hgt != 0) sy = (rect.ymax - rect.ymin) / hgt;
        }
        for (int i = 0; i < n; ++i) {
            DoublePoint p = ShapeLoadPoint(points, i);
            p.x = (p.x - b.xmin) * sx + rect.xmin;
            p.y = (p.y - b.ymin) * sy + rect.ymin;
            // A non-finite result abandons the edit. The points stored so far changed only the
            // copy, which is freed on return.
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
            ShapeStorePoint(points, i, p);
        }
    }
    // X and Y have changed, so the bounds held in the record are worked out again before the
    // write.
    ShpComputeShapeBounds(shape.get());
    return WriteCurrentShape(shape.get(), true, false);
}

// ---- GPS positions ----

bool CMapView::GpsCapturePositionAveraged(SketchVertex& vertex, bool check) {
    const PreferencesData& prefs = GetPreferences()->Data();
    // When GPS is not active, averaging is off, or the averaging count is not positive, a single
    // capture is all that happens.
    if (!IsGpsActive() || !prefs.gps.averagingEnabled || prefs.gps.averagingVertex <= 0)
        return GpsCapturePosition(vertex, check);
    if (!GpsCapturePosition(vertex, check)) return false;
    // After the first capture, the vertex dialog runs on it, and its outcome becomes the result.
    return MapViewDialogs().RunVertex(*this, kShapePointZ, vertex, true);
}
