/*
 * Implements the shared layer base: serial numbers, the kind and display class of a dataset path,
 * opening and closing with script events, the view's draw transform, owning the coordinate system
 * and reprojecting, and metadata from side files and the document. A path is classified by its
 * extension, and an image kind needs a world file. Open calls the subclass's OpenDataset, then
 * reads metadata and fires the open event. Close fires its event first, while the files are still
 * open. SetDrawExtent stores the transform and either calls OnViewChanged at once or leaves it for
 * DrawTo through CatchUpView.
 */
#include "map/layers/layer.h"

#include <atomic>
#include <cmath>
#include <map>

#include "core/config_xml_file.h"
#include "core/ini_file.h"
#include "core/xml_node.h"
#include "crs/coord_sys.h"
#include "crs/wkt.h"
#include "formats/shape/shape_draw.h"
#include "map/services/script_events.h"
#include "platform/com/com.h"
#include "platform/fs/fs.h"

namespace {

// Shared by all layers and atomic, so layers made on any thread get distinct serials, starting at
// 1.
std::atomic<uint64_t> g_nextSerial{1};

// The extension text after the last dot of the file name, without the dot.
WString ExtensionOf(const WString& path) {
    return CPath(WStringView(path)).GetExtension(false);
}

}  // namespace

CLayer::CLayer() : m_serial(g_nextSerial++) {}

CLayer::~CLayer() {
    if (m_scriptObject) m_scriptObject->Release();
    ReleaseCoordSys();
}

// ---- kind and factory ----

bool DatasetFileExists(WStringView path) {
    uint32_t attrs = fs::GetFileAttributes(path);
    // A folder at the path does not count as a dataset.
    return attrs != fs::kInvalidAttributes && !(attrs & fs::kAttrDirectory);
}

bool HasWorldFile(const WString& imagePath) {
    return DatasetFileExists(GetWorldFilePath(imagePath));
}

bool IsNitfFile(const WString& path) {
    fs::File f;
    if (!f.Open(path, fs::kGenericRead, fs::kShareRead, fs::kOpenExisting)) return false;
    char head[4] = {};
    size_t got = 0;
    // Only the first four bytes are read; a shorter or unreadable file is not NITF.
    return f.Read(head, 4, &got) && got == 4 && head[0] == 'N' && head[1] == 'I' &&
           head[2] == 'T' && head[3] == 'F';
}

LayerKind GetLayerFileType(WString& path, const LayerExtensionInfo** extension) {
    if (extension) *extension = nullptr;
    WString ext = ExtensionOf(path);
    // Extensions are compared without regard to case; each known one is then written back in lower
    // case through SideFilePath.
    auto is = [&](const WChar* name) { return text::EqualsNoCase(ext, name); };
    if (is(u"shp")) {
        path = SideFilePath(path, u"shp");
        return LayerKind::Shape;
    }
    // Bitmap, JPEG and MrSID images are layers only when a world file lies beside them; without
    // one the kind is None.
    if (is(u"bmp") || is(u"2bp")) {
        path = SideFilePath(path, text::ToLower(ext));
        return HasWorldFile(path) ? LayerKind::Bitmap : LayerKind::None;
    }
    if (is(u"jpg")) {
        path = SideFilePath(path, u"jpg");
        return HasWorldFile(path) ? LayerKind::Jpeg : LayerKind::None;
    }
    if (is(u"sid")) {
        path = SideFilePath(path, u"sid");
        return HasWorldFile(path) ? LayerKind::Sid : LayerKind::None;
    }
    // Workspaces files are taken by their extension alone, without looking at the file.
    if (is(u"mvd")) return LayerKind::Internet;
    // Registered layer extensions are asked before the NITF header test, so an extension module
    // claims a file first.
    if (const LayerExtensionInfo* found = GetShellServices()->FindLayerExtension(path)) {
        if (extension) *extension = found;
        return LayerKind::Extension;
    }
    // Anything left over is an RPF layer only when its content starts with NITF.
    return IsNitfFile(path) ? LayerKind::Rpf : LayerKind::None;
}

DisplayClass ShapeTypeToDisplayClass(int shapeType) {
    switch (shapeType) {
        case kShapePoint:
        case kShapeMultiPoint:
        case kShapePointZ:
        case kShapeMultiPointZ:
        case kShapePointM:
        case kShapeMultiPointM:
            return DisplayClass::Point;
        case kShapePolyline:
        case kShapePolylineZ:
        case kShapePolylineM:
            return DisplayClass::Line;
        case kShapePolygon:
        case kShapePolygonZ:
        case kShapePolygonM:
        case kShapeMultiPatch:
            return DisplayClass::Polygon;
        default:
            return DisplayClass::None;
    }
}

DisplayClass GetShapefileClass(const WString& path) {
    ShpHandle h = ShpOpen(path.c_str(), 0);
    if (!h) return DisplayClass::None;
    int type = ShpGetShapeType(h);
    (void)ShpClose(h);  // opened for reading
    return ShapeTypeToDisplayClass(type);
}

bool ClassifyLayerFile(const WString& path, LayerKind* kind, DisplayClass* displayClass,
                       const LayerExtensionInfo** extension) {
    // Works on a copy, because GetLayerFileType rewrites the path it is given.
    WString p = path;
    const LayerExtensionInfo* ext = nullptr;
    LayerKind k = GetLayerFileType(p, &ext);
    DisplayClass dc = DisplayClass::None;
    switch (k) {
        case LayerKind::Shape:
            dc = GetShapefileClass(p);
            break;
        case LayerKind::Bitmap:
        case LayerKind::Jpeg:
        case LayerKind::Rpf:
        case LayerKind::Sid:
            dc = DisplayClass::Image;
            break;
        case LayerKind::Extension:
            // An extension's layerType 1 shows as other features and 2 as an image; any other
            // value leaves None.
            if (ext && ext->layerType == 1) dc = DisplayClass::OtherFeatures;
            if (ext && ext->layerType == 2) dc = DisplayClass::Image;
            break;
        default:
            break;
    }
    if (kind) *kind = k;
    if (displayClass) *displayClass = dc;
    if (extension) *extension = ext;
    return k != LayerKind::None;
}

// ---- life ----

bool CLayer::Open(const WChar* path) {
    // Without a path, the dataset path already set is opened again.
    if (path) m_path.Set(path);
    if (!DatasetFileExists(m_path.GetPath())) return false;
    // Name and comments are cleared so that ReadMetadataFile falls back to the file name and reads
    // the metadata afresh.
    m_name.clear();
    m_comments.clear();
    if (!OpenDataset(m_path.GetPath())) return false;
    ReadMetadataFile();
    // Scripts hear of the layer only once it is really open.
    FireEvent(kEventOnOpen);
    return true;
}

void CLayer::Close() {
    FireEvent(kEventOnClose);
    // The object writes what its scripts left pending while the files are
    // still open, and forgets the layer before it goes.
    if (m_scriptObject) GetScriptServices()->DetachLayerObject(m_scriptObject);
    CloseDataset();
    if (m_scriptObject) {
        IDispatch* object = m_scriptObject;
        m_scriptObject = nullptr;
        object->Release();
    }
    ReleaseImage();
    ReleaseCoordSys();
}

IDispatch* CLayer::GetScriptObject(bool add) {
    // The layer keeps the reference from creation; with add the caller gets one more, which it
    // must release.
    if (!m_scriptObject) m_scriptObject = GetScriptServices()->CreateLayerObject(this);
    if (add && m_scriptObject) m_scriptObject->AddRef();
    return m_scriptObject;
}

void CLayer::FireEvent(int eventId) {
    // Only a layer whose file defined scripts has a script object to fire on.
    if (m_scriptObject) FireScriptEvent(m_scriptObject, eventId, true, 0);
}

void CLayer::SetIdentify(bool on) {
    // Turning identify on for an identifiable layer also makes it visible; a layer that is not
    // identifiable always ends with identify off.
    if (m_identifiable && on) m_visible = true;
    m_identify = m_identifiable && on;
}

bool CLayer::IsInScaleRange(double scale) const {
    // Scale 0 always draws, and a limit of 0 is ignored: with min 1000 and max 50000, scale 500
    // fails and 20000 passes.
    if (scale == 0) return true;
    if (m_minScale != 0 && scale < m_minScale) return false;
    if (m_maxScale != 0 && scale > m_maxScale) return false;
    return true;
}

// ---- draw transform ----

bool CLayer::SetDrawExtent(const CDoubleRect& extent, int width, int height, bool deferred) {
    double w = extent.xmax - extent.xmin;
    double h = extent.ymax - extent.ymin;
    // A transform from a degenerate extent or window would divide by zero
    // or flip the map: keep the one we have.
    if (width <= 0 || height <= 0 || !(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
        return false;
    m_drawExtent = extent;
    m_deviceWidth = width;
    m_deviceHeight = height;
    // The device rectangle is inclusive, so its right and bottom edges are one less than the
    // window size.
    m_deviceRect = {0, 0, width - 1, height - 1};
    // Pixels per map unit: an extent 100 units wide in an 800-pixel window gives 8.
    m_xScale = width / w;
    m_yScale = height / h;
    // The view change is put off only when the caller asks and the layer's class allows it.
    m_viewChangePending = deferred && DefersViewChange();
    if (!m_viewChangePending) OnViewChanged();
    return true;
}

void CLayer::CatchUpView() {
    if (!m_viewChangePending) return;
    // The flag is cleared before OnViewChanged, so each pending change runs once.
    m_viewChangePending = false;
    OnViewChanged();
}

namespace {
// Far-away points zoomed far in leave the 32-bit range: clamp first.
LONG ToDevice(double v) {
    // NaN maps to 0, and the clamp keeps the cast to LONG inside its range.
    if (std::isnan(v)) return 0;
    if (v > kShpDeviceLimit) v = kShpDeviceLimit;
    if (v < -kShpDeviceLimit) v = -kShpDeviceLimit;
    return static_cast<LONG>(v);
}
}  // namespace

POINT CLayer::MapToDevice(double x, double y) const {
    POINT pt;
    pt.x = ToDevice((x - m_drawExtent.xmin) * m_xScale);
    // Device y grows downward, so the distance from ymin is taken off the window height: with
    // height 600, y = ymin maps to 600, and y = ymax maps to 0.
    pt.y = m_deviceHeight - ToDevice((y - m_drawExtent.ymin) * m_yScale);
    return pt;
}

void CLayer::DrawTo(HDC target, HDC second, double mapScale) {
    // A view change that was put off is done first, so Draw works on the current view.
    CatchUpView();
    // Each DC's state is saved around Draw, so a layer's pens, brushes or clipping do not reach
    // the next layer; a failed save (0) skips the restore.
    int savedTarget = target ? SaveDC(target) : 0;
    int savedSecond = second ? SaveDC(second) : 0;
    Draw(target, second, mapScale);
    if (second && savedSecond) RestoreDC(second, savedSecond);
    if (target && savedTarget) RestoreDC(target, savedTarget);
}

// ---- coordinate systems ----

CCoordSys* CLayer::GetCoordSys() {
    // Builds a new system on each call; null when there is no path, no .prj file, or a .prj that
    // cannot be read.
    if (m_path.GetPath().empty()) return nullptr;
    const WString prj = GetProjectionFilePath(m_path.GetPath());
    if (!DatasetFileExists(prj)) return nullptr;
    CWktCoordSys wkt;
    if (!wkt.ReadPrjFile(prj)) return nullptr;
    return wkt.CreateProjection().release();
}

void CLayer::SetCoordSys(CCoordSys* coordSys, bool owns) {
    // Setting the pointer already held must not delete it.
    if (m_ownsCoordSys && m_coordSys != coordSys) delete m_coordSys;
    m_coordSys = coordSys;
    // Ownership is kept only when a system is actually given.
    m_ownsCoordSys = owns && coordSys;
}

void CLayer::ReleaseCoordSys() {
    if (m_ownsCoordSys) delete m_coordSys;
    m_coordSys = nullptr;
    m_ownsCoordSys = false;
}

void CLayer::UpdateReprojection() {
    CCoordSys* map = GetMapCoordSys();
    // Reprojection is on only for a reprojectable layer whose system and the map's both exist and
    // differ.
    m_reprojecting = m_reprojectable && m_coordSys && map && !m_coordSys->IsEqual(map);
}

namespace {
void ConvertPoints(CCoordSys* from, CCoordSys* to, bool convert, const DoublePoint* in, int count,
                   DoublePoint* out) {
    for (int i = 0; i < count; ++i) {
        if (convert)
            from->ConvertTo(in[i].x, in[i].y, to, &out[i].x, &out[i].y);
        else
            out[i] = in[i];
    }
}
}  // namespace

void CLayer::LayerToMapPoints(const DoublePoint* in, int count, DoublePoint* out) const {
    ConvertPoints(m_coordSys, GetMapCoordSys(), m_reprojecting, in, count, out);
}

void CLayer::MapToLayerPoints(const DoublePoint* in, int count, DoublePoint* out) const {
    ConvertPoints(GetMapCoordSys(), m_coordSys, m_reprojecting, in, count, out);
}

// Two corners, each on its own: not the box of the converted outline.
void CLayer::LayerToMapCorners(const CDoubleRect& in, CDoubleRect& out) const {
    DoublePoint p[2] = {{in.xmin, in.ymin}, {in.xmax, in.ymax}};
    DoublePoint q[2];
    LayerToMapPoints(p, 2, q);
    out = CDoubleRect(q[0].x, q[0].y, q[1].x, q[1].y);
}

void CLayer::MapToLayerCorners(const CDoubleRect& in, CDoubleRect& out) const {
    DoublePoint p[2] = {{in.xmin, in.ymin}, {in.xmax, in.ymax}};
    DoublePoint q[2];
    MapToLayerPoints(p, 2, q);
    out = CDoubleRect(q[0].x, q[0].y, q[1].x, q[1].y);
}

// ---- metadata ----

void CLayer::ReadMetadataFile() {
    // System and RPF layers read no metadata file.
    if (m_kind == LayerKind::System || m_kind == LayerKind::Rpf) return;
    WString ext = m_path.GetExtension(false);
    // The metadata extension is the first and last letters of the dataset's extension plus i: shp
    // gives spi and jpg gives jgi; no extension gives inf.
    WString metaExt = ext.empty() ? WString(u"inf") : WString{ext.front(), ext.back(), u'i'};
    WString meta = m_path.GetPath();
    meta = SideFilePath(meta, metaExt);
    m_metadataPath.Set(WStringView(meta));
    // The name falls back to the file name before the metadata file is checked, so a layer without
    // one is still named.
    if (m_name.empty()) m_name = m_path.GetFileName();
    if (!DatasetFileExists(meta)) return;
    CIniFile ini;
    ini.Load(meta);
    // The current values are copied and passed as defaults, so a missing key keeps them and each
    // default stays apart from the output it fills.
    const WString name = m_name;
    const WString comments = m_comments;
    ini.Lookup(m_name, u"Dataset Information", u"Title", name.c_str());
    ini.Lookup(m_comments, u"Dataset Information", u"Comments", comments.c_str());
}

void CLayer::ReadMetadata(const CXmlNode* layerElement) {
    if (!layerElement) return;
    // Document comments replace those from the metadata file only when METADATA has a COMMENTS
    // child; the subclass's ReadXml runs either way.
    if (const CXmlNode* metadata = layerElement->FindChild(u"METADATA")) {
        if (const CXmlNode* comments = metadata->FindChild(u"COMMENTS"))
            m_comments = comments->GetText();
    }
    ReadXml(layerElement);
}

void CLayer::WriteMetadata(CConfigXmlFile& writer) {
    int level = writer.GetLevel();
    // With no comments, METADATA is started with false and gets no child and no EndElement call;
    // otherwise it holds one escaped COMMENTS element.
    if (m_comments.empty()) {
        writer.StartElement(level, u"METADATA", false);
    } else {
        writer.StartElement(level, u"METADATA", true);
        WString text = m_comments;
        XmlEscape(text);
        writer.WriteElementWithText(level + 1, u"COMMENTS", text.c_str());
        writer.EndElement(level, u"METADATA");
    }
    WriteXml(writer);
}

int LayerImage(const LayerFieldImages& images, const CLayer& layer) {
    // Extension layers always take the other-layer picture, whatever their display class.
    if (layer.GetKind() == LayerKind::Extension) return images.otherLayer;
    switch (layer.GetDisplayClass()) {
        case DisplayClass::Point:
            return images.pointLayer;
        case DisplayClass::Line:
            return images.lineLayer;
        case DisplayClass::Polygon:
            return images.polygonLayer;
        default:
            return images.otherLayer;
    }
}
