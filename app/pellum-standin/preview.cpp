/*
 * Draws the session's focus map and lets the pointer move over it. Visible feature layers from
 * shapefiles are read once through the shape and dBase engines. When their .prj differs from the
 * map's system they are reprojected, and they are cached by path and renderer field until Reload
 * clears the cache. Raster layers are opened through GDAL on every paint and resampled to the
 * widget's size. The view extent is widened to the widget's aspect ratio before any drawing or
 * pointer mapping. A left drag pans, a Shift+left drag selects the selected layer's records in the
 * dragged rectangle, and the wheel zooms about the centre. Each of these writes the session's view
 * or selection and marks it modified.
 */
#include "app/pellum-standin/preview.h"

#include <gdal.h>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <cmath>
#include <cstring>
#include <functional>

#include "crs/wkt.h"
#include "formats/dbf/dbf_engine.h"
#include "formats/shape/shape_record.h"
#include "formats/shape/shp_engine.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace pellum {

// One shapefile in map coordinates, with each record's parts and the text of
// the field its renderer looks up.
struct PreviewShapes {
    // The shapefile's shape type code. Polygon, polyline and point kinds share the last decimal
    // digit across their Z and M variants.
    int type = 0;
    // One entry per shapefile record, in file order. Deleted or unreadable records keep an empty
    // entry, so indices stay the record numbers used for selections.
    std::vector<std::vector<std::vector<QPointF>>> records;  // record, part, points
    // The renderer field's text for each record, with spaces trimmed. It is empty when the layer's
    // renderer uses no field or the table cannot be read.
    std::vector<std::string> values;                         // the renderer's field, per record
};

namespace {

QColor Colour(host::HostRgb c) {
    // Host colours keep red in the lowest byte and blue in the third, so 0x0000FF is pure red.
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// The symbol a record draws with, by the layer's renderer.
host::DSymbolPtr SymbolFor(const host::DRenderer& r, const std::string& value) {
    switch (r.kind) {
        case host::RendererKind::Simple:
            return r.symbol;
        case host::RendererKind::UniqueValue:
            for (const auto& g : r.groups)
                for (const auto& c : g.classes)
                    if (c.value == value) return c.symbol;
            // A value that no class matches draws with the default symbol, which may be null, and
            // a null symbol skips the record.
            return r.defaultSymbol;
        case host::RendererKind::ClassBreaks: {
            // Class values are stored with a decimal point whatever the locale.
            const char* end = nullptr;
            const double v = text::ParseDoubleA(value.c_str(), &end);
            // A value that does not parse as a number draws nothing.
            if (end == value.c_str()) return nullptr;
            for (const auto& b : r.breaks)
                if (v <= b.value) return v >= r.minimum ? b.symbol : nullptr;
            return nullptr;
        }
        case host::RendererKind::Other:
            break;
    }
    return nullptr;
}

// Only unique-value renderers (their first field) and class-break renderers read a field. Every
// other kind gives "", and no table text is loaded for it.
std::string RendererField(const host::DLayer& l) {
    if (!l.renderer) return {};
    if (l.renderer->kind == host::RendererKind::UniqueValue && !l.renderer->fields.empty())
        return l.renderer->fields[0];
    if (l.renderer->kind == host::RendererKind::ClassBreaks) return l.renderer->field;
    return {};
}

}  // namespace

Preview::Preview(host::HostSession& session, QWidget* parent)
    : QWidget(parent), m_session(session) {
    setMinimumSize(320, 240);
    setAutoFillBackground(true);
}

Preview::~Preview() = default;

void Preview::Reload() {
    m_cache.clear();
    update();
}

// The visible extent widened to the window's shape, so that the map keeps
// its proportions.
host::HostEnvelope Preview::Extent() const {
    const host::DMap& m = m_session.FocusMap();
    // A map with no view shows the unit square.
    host::HostEnvelope e = m.view ? *m.view : host::HostEnvelope{0, 0, 1, 1};
    const double w = e.xmax - e.xmin, h = e.ymax - e.ymin;
    // A degenerate extent, or a widget with no size yet, is returned unchanged.
    if (!(w > 0 && h > 0) || width() <= 0 || height() <= 0) return e;
    const double aspect = static_cast<double>(width()) / height();
    // Only one side grows, about the centre. For example, a view of 100 by 50 in a 300 by 100
    // pixel widget (aspect 3) grows x by 25 on each side, to -25 to 125.
    if (w / h < aspect) {
        const double grow = (h * aspect - w) / 2;
        e.xmin -= grow;
        e.xmax += grow;
    } else {
        const double grow = (w / aspect - h) / 2;
        e.ymin -= grow;
        e.ymax += grow;
    }
    return e;
}

void Preview::SetExtent(const host::HostEnvelope& e) {
    m_session.FocusMap().view = e;
    m_session.SetModified();
    update();
}

const PreviewShapes* Preview::Shapes(const host::DLayer& layer) {
    if (!layer.data || layer.data->kind != host::WorkspaceKind::Shapefile) return nullptr;
    const std::string path = m_session.Resolve(layer.data->workspace) + "/" + layer.data->dataset;
    // The cache key holds the renderer field, so a renderer that reads another field reloads the
    // values. The same file with the same field is read only once until Reload clears the cache.
    const std::string key = path + "|" + RendererField(layer);
    if (auto it = m_cache.find(key); it != m_cache.end()) return it->second.get();
    auto shapes = std::make_unique<PreviewShapes>();
    const WString device = fs::DevicePathFromHost(path + ".shp");
    ShpHandle h = device.empty() ? nullptr : ShpOpen(device.c_str(), 0);
    if (h) {
        // The layer's own system, when it has one and it differs from the map's.
        std::unique_ptr<CCoordSys> from, to;
        CWktCoordSys a, b;
        const host::DMap& map = m_session.FocusMap();
        // Conversion is set up only when both the layer's .prj and the map's system can be read.
        // The map's system is taken from its .prj file when it names one, otherwise from its WKT
        // text.
        if (a.ReadPrjFile(fs::DevicePathFromHost(path + ".prj")) && map.coordSys) {
            bool mapParsed =
                !map.coordSys->prj.empty()
                    ? b.ReadPrjFile(fs::DevicePathFromHost(m_session.Resolve(map.coordSys->prj)))
                    : b.ParseWkt(text::FromUtf8(map.coordSys->wkt));
            from = a.CreateProjection();
            to = mapParsed ? b.CreateProjection() : nullptr;
            // When the two systems are equal, the layer's projection is dropped and points are
            // used as stored.
            if (from && to && from->IsEqual(to.get())) from.reset();
        }
        DbfHandle table = ShpGetTable(h);
        const std::string field = RendererField(layer);
        const int fieldIndex = table && !field.empty() ? DbfFindField(table, field.c_str()) : -1;
        shapes->type = ShpGetShapeType(h);
        const int n = ShpGetRecordCount(h);
        for (int i = 0; i < n; ++i) {
            std::vector<std::vector<QPointF>> parts;
            ShapeRecord* r = ShpIsRecordDeleted(h, i) ? nullptr : ShpReadShape(h, i);
            if (r) {
                const int points = ShpGetPointCount(r);
                // A shape with no parts, such as a point or multipoint, is read as one part
                // holding all its points.
                const int partCount = std::max(1, ShapeGetPartCount(r));
                const uint8_t* xy = ShapeGetPoints(r);
                int at = 0;
                for (int p = 0; p < partCount && xy; ++p) {
                    const int count =
                        ShapeGetPartCount(r) > 0 ? ShapeGetPartPointCount(r, p) : points;
                    std::vector<QPointF> part;
                    // The at < points bound keeps part counts that add up to more than the
                    // record's points from reading past its buffer.
                    for (int k = 0; k < count && at < points; ++k, ++at) {
                        // Each point takes 16 bytes in the point buffer: x, then y, each a stored
                        // double.
                        double x = ShapeLoadDouble(xy + 16 * at),
                               y = ShapeLoadDouble(xy + 16 * at + 8);
                        if (from) from->ConvertTo(x, y, to.get(), &x, &y);
                        part.emplace_back(x, y);
                    }
                    parts.push_back(std::move(part));
                }
            }
            shapes->records.push_back(std::move(parts));
            std::string value;
            // Values are read from the table record with the same index as the shape, so both
            // vectors stay aligned.
            if (fieldIndex >= 0 && DbfReadRecord(table, i) == 1) {
                const uint8_t* row = DbfGetRecordBuffer(table);
                value.assign(
                    reinterpret_cast<const char*>(row + DbfGetFieldOffset(table, fieldIndex)),
                    static_cast<size_t>(DbfGetFieldLength(table, fieldIndex)));
                const size_t first = value.find_first_not_of(' ');
                value = first == std::string::npos
                            ? ""
                            : value.substr(first, value.find_last_not_of(' ') - first + 1);
            }
            shapes->values.push_back(value);
        }
        (void)ShpClose(h);  // opened for reading
    }
    // A file that cannot be opened is still cached, as an empty set, so it is not retried until
    // Reload.
    return m_cache.emplace(key, std::move(shapes)).first->second.get();
}

void Preview::DrawFeatureLayer(QPainter& p, const host::DLayer& layer,
                               const host::HostEnvelope& e) {
    const PreviewShapes* s = Shapes(layer);
    if (!s) return;
    // Screen y grows downward, so toScreen measures from the top of the extent. A map point at
    // (xmin, ymax) lands at pixel (0, 0).
    const double sx = width() / (e.xmax - e.xmin), sy = height() / (e.ymax - e.ymin);
    auto toScreen = [&](const QPointF& m) {
        return QPointF((m.x() - e.xmin) * sx, (e.ymax - m.y()) * sy);
    };
    // Types 5, 15 and 25 draw as polygons, and 3, 13 and 23 as lines. Every other type draws its
    // points as dots.
    const int base = s->type % 10;
    for (size_t i = 0; i < s->records.size(); ++i) {
        const host::DSymbolPtr sym = layer.renderer ? SymbolFor(*layer.renderer, s->values[i])
                                                    : std::make_shared<host::DSymbol>();
        if (!sym) continue;
        const host::DSymbol* outline = sym->outline ? sym->outline.get() : nullptr;
        // A symbol's outline, when it has one, gives the pen. Otherwise the symbol's own colour
        // and width do. Pens are never thinner than 1.
        p.setPen(outline ? QPen(Colour(outline->color), std::max(1.0, outline->width))
                         : QPen(Colour(sym->color), std::max(1.0, sym->width)));
        if (base == 5) {
            QPainterPath path;
            // The odd-even rule leaves inner rings of a record as holes.
            path.setFillRule(Qt::OddEvenFill);
            for (const auto& part : s->records[i]) {
                if (part.empty()) continue;
                path.moveTo(toScreen(part[0]));
                for (size_t k = 1; k < part.size(); ++k) path.lineTo(toScreen(part[k]));
                path.closeSubpath();
            }
            const bool hollow = sym->kind == host::SymbolKind::SimpleFill && sym->style == "hollow";
            p.setBrush(hollow ? Qt::NoBrush : QBrush(Colour(sym->color)));
            p.drawPath(path);
        } else if (base == 3) {
            for (const auto& part : s->records[i]) {
                QPolygonF line;
                for (const auto& pt : part) line << toScreen(pt);
                p.drawPolyline(line);
            }
        } else {
            p.setBrush(QBrush(Colour(sym->color)));
            // Dots have a radius of at least 2 pixels.
            const double r = std::max(2.0, sym->size / 2);
            for (const auto& part : s->records[i])
                for (const auto& pt : part) p.drawEllipse(toScreen(pt), r, r);
        }
    }
}

void Preview::DrawRasterLayer(QPainter& p, const host::DLayer& layer, const host::HostEnvelope& e) {
    const std::string path = m_session.Resolve(layer.file);
    GDALAllRegister();
    GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
    if (!ds) return;
    double gt[6];
    const int w = GDALGetRasterXSize(ds), h = GDALGetRasterYSize(ds);
    const int bands = GDALGetRasterCount(ds);
    if (GDALGetGeoTransform(ds, gt) == CE_None && w > 0 && h > 0 && bands > 0) {
        // Read at most the preview's size, then place the picture by its corners.
        const int ow = std::min(w, std::max(1, width())), oh = std::min(h, std::max(1, height()));
        QImage img(ow, oh, QImage::Format_RGB32);
        std::vector<uint8_t> plane(static_cast<size_t>(ow) * oh);
        for (int b = 0; b < std::min(bands, 3); ++b) {
            if (GDALRasterIO(GDALGetRasterBand(ds, b + 1), GF_Read, 0, 0, w, h, plane.data(), ow,
                             oh, GDT_Byte, 0, 0) != CE_None)
                break;
            for (int y = 0; y < oh; ++y) {
                auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
                for (int x = 0; x < ow; ++x) {
                    const uint8_t v = plane[static_cast<size_t>(y) * ow + x];
                    // The first band fills all three channels with grey. A second band replaces
                    // green and blue, and a third replaces blue, so one band shows grey and three
                    // show RGB.
                    QRgb c = b == 0 ? qRgb(v, v, v) : line[x];
                    if (b == 1) c = qRgb(qRed(c), v, v);
                    if (b == 2) c = qRgb(qRed(c), qGreen(c), v);
                    line[x] = c;
                }
            }
        }
        const double sx = width() / (e.xmax - e.xmin), sy = height() / (e.ymax - e.ymin);
        // The corners come from the geotransform's origin (gt[0], gt[3]) and pixel sizes (gt[1],
        // gt[5]) applied to the full raster size, not to the resampled buffer's size.
        const QPointF tl((gt[0] - e.xmin) * sx, (e.ymax - gt[3]) * sy);
        const QPointF br((gt[0] + gt[1] * w - e.xmin) * sx, (e.ymax - (gt[3] + gt[5] * h)) * sy);
        p.drawImage(QRectF(tl, br), img);
    }
    GDALClose(ds);
}

void Preview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const host::HostEnvelope e = Extent();
    // An extent that is empty after widening leaves the widget white.
    if (!(e.xmax > e.xmin && e.ymax > e.ymin)) return;
    p.setRenderHint(QPainter::Antialiasing);
    std::function<void(const std::vector<host::DLayerPtr>&)> draw =
        [&](const std::vector<host::DLayerPtr>& layers) {
            // The first layer of the list is on top: draw from the last.
            for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
                const host::DLayer& l = **it;
                if (!l.visible) continue;
                if (l.kind == host::DLayerKind::Group)
                    draw(l.children);
                else if (l.kind == host::DLayerKind::Feature)
                    DrawFeatureLayer(p, l, e);
                else if (l.kind == host::DLayerKind::Raster)
                    DrawRasterLayer(p, l, e);
            }
        };
    draw(m_session.FocusMap().layers);
}

void Preview::mousePressEvent(QMouseEvent* ev) {
    m_dragFrom = ev->pos();
    // Only a left press starts a drag. Any other button resets it, so its release does nothing.
    m_dragging = ev->button() == Qt::LeftButton;
}

void Preview::mouseMoveEvent(QMouseEvent*) {}

// Returns -1 when no feature layer has the name or its shapes are empty. Otherwise it replaces the
// layer's selection and returns the count selected.
int Preview::SelectInRectangle(const std::string& name, const host::HostEnvelope& r) {
    std::function<host::DLayerPtr(const std::vector<host::DLayerPtr>&)> find =
        [&](const std::vector<host::DLayerPtr>& layers) -> host::DLayerPtr {
        for (const auto& l : layers) {
            if (l->name == name) return l;
            if (auto c = find(l->children)) return c;
        }
        return nullptr;
    };
    auto layer = find(m_session.FocusMap().layers);
    const PreviewShapes* s =
        layer && layer->kind == host::DLayerKind::Feature ? Shapes(*layer) : nullptr;
    if (!s || s->records.empty()) return -1;
    std::vector<int> selected;
    for (size_t i = 0; i < s->records.size(); ++i) {
        // A record meets the rectangle when its box does (a viewer's test).
        double xmin = INFINITY, ymin = INFINITY, xmax = -INFINITY, ymax = -INFINITY;
        // A record without points keeps an infinite box and is never selected.
        for (const auto& part : s->records[i])
            for (const auto& pt : part) {
                xmin = std::min(xmin, pt.x());
                ymin = std::min(ymin, pt.y());
                xmax = std::max(xmax, pt.x());
                ymax = std::max(ymax, pt.y());
            }
        if (xmin <= r.xmax && xmax >= r.xmin && ymin <= r.ymax && ymax >= r.ymin)
            selected.push_back(static_cast<int>(i));
    }
    layer->selection = selected;
    m_session.SetModified();
    update();
    return static_cast<int>(selected.size());
}

void Preview::mouseReleaseEvent(QMouseEvent* ev) {
    if (!m_dragging) return;
    m_dragging = false;
    const QPoint d = ev->pos() - m_dragFrom;
    // A release at the press point is a click, and neither pans nor selects.
    if (d.isNull()) return;
    host::HostEnvelope e = Extent();
    if (ev->modifiers() & Qt::ShiftModifier) {
        auto toMap = [&](const QPoint& p) {
            // The inverse of the drawing transform, so a pixel at the top maps to ymax.
            return QPointF(e.xmin + p.x() * (e.xmax - e.xmin) / width(),
                           e.ymax - p.y() * (e.ymax - e.ymin) / height());
        };
        const QPointF a = toMap(m_dragFrom), b = toMap(ev->pos());
        SelectInRectangle(m_session.FocusMap().selected,
                          {std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.x(), b.x()),
                           std::max(a.y(), b.y())});
        return;
    }
    // The map moves with the pointer. For example, with 100 map units across 200 pixels, a drag of
    // 20 pixels to the right moves the extent 10 units left. The widened extent is what gets
    // stored as the new view.
    const double dx = d.x() * (e.xmax - e.xmin) / width(),
                 dy = d.y() * (e.ymax - e.ymin) / height();
    SetExtent({e.xmin - dx, e.ymin + dy, e.xmax - dx, e.ymax + dy});
}

void Preview::wheelEvent(QWheelEvent* ev) {
    // Turning the wheel away from the user shrinks the extent to 0.8 of its size. Any other turn,
    // including a purely horizontal one, grows it to 1.25.
    const double f = ev->angleDelta().y() > 0 ? 0.8 : 1.25;
    host::HostEnvelope e = Extent();
    const double cx = (e.xmin + e.xmax) / 2, cy = (e.ymin + e.ymax) / 2;
    const double hw = (e.xmax - e.xmin) / 2 * f, hh = (e.ymax - e.ymin) / 2 * f;
    SetExtent({cx - hw, cy - hh, cx + hw, cy + hh});
}

}  // namespace pellum
