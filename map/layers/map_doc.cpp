/*
 * Keeps one map document: its coordinate system, its extent, its layer list and the layer elements
 * of a read document that did not open. Reading goes from LoadMapElement through ReadMapFile and
 * ReadLayerElement to AddLayer, which reconciles each layer's coordinate system with the map's
 * before placing the layer in the list. A single dataset goes through OpenDatasetAsMap or
 * AddLayerFromPath to the same AddLayer. Writing goes through WriteMapFile, which calls WriteLayer
 * for each listed layer and lets WriteKept place each unopened element after the last surviving
 * layer that preceded it. The document owns m_coordSys and is the only place that replaces it,
 * through SetMapCoordSys.
 */
#include "map/layers/map_doc.h"

#include <algorithm>
#include <cmath>

#include "core/config_xml_file.h"
#include "core/file_stream.h"
#include "core/path.h"
#include "core/shell_helpers.h"
#include "core/side_files.h"
#include "core/xml_node.h"
#include "crs/geographic.h"
#include "crs/wkt.h"
#include "map/map_messages.h"
#include "map/services/preferences.h"
#include "platform/fs/fs.h"
#include "platform/res/resource.h"
#include "platform/win/winconst.h"
#include "resources/zres.h"
#include "resources/zres_damage.h"

// The WGS 1984 geographic system that ResetMap falls back to when the personal Zarnip.prj gives
// none.
const WChar CMapDoc::kDefaultWkt[] =
    u"GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137,"
    u"298.257223563]],PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.017453292519943295]]";

namespace {

CBookmarkList* MainBookmarks() {
    IMainWindow* main = GetMainWindowServices();
    return main ? &main->GetBookmarks() : nullptr;
}

// Returns null when the text does not parse. Otherwise the caller owns the returned system, which
// is released from the projection's unique pointer.
CCoordSys* CoordSysFromText(WStringView text) {
    CWktCoordSys wkt;
    if (!wkt.ParseWkt(text)) return nullptr;
    return wkt.CreateProjection().release();
}

// Either separator counts, so "sub/roads.shp" is taken as having a folder and is not joined to the
// document folder.
bool HasFolder(WStringView path) {
    return path.find_first_of(u"\\/") != WStringView::npos;
}

// "1:<number>"; false (value kept) for anything else.
bool ReadScale(const CXmlNode* element, const WChar* name, double& scale) {
    if (!element->HasAttribute(name)) return false;
    WString text = element->GetAttribute(name);
    // Example: "1:25000" passes the length and colon checks, and "25000" parses to 25000. "25000"
    // or "1:-5" leave the scale unchanged.
    if (text.size() < 3 || text[1] != u':') return false;
    double v = 0;
    if (!ParseDocumentNumber(WStringView(text).substr(2), v) || !std::isfinite(v) || v < 0)
        return false;
    scale = v;
    return true;
}

std::unique_ptr<CXmlNode> CloneNode(const CXmlNode* node) {
    // Copies the name, text and attributes, then every child recursively, so the copy does not
    // depend on the document it came from.
    auto copy = std::make_unique<CXmlNode>();
    copy->SetName(node->GetName());
    copy->SetText(node->GetText());
    for (const auto& [name, value] : node->GetAttributes()) copy->SetAttribute(name, value);
    for (int i = 0; i < node->GetChildCount(); ++i)
        copy->AddChild(CloneNode(node->GetChild(i)).release());
    return copy;
}

// Writes an element back in the writer's form: the attributes layers are
// written with first, in their order, then the others by name.
void WriteNode(CConfigXmlFile& writer, const CXmlNode* node, int level) {
    static const WChar* const kFirst[] = {u"name",     u"visible",  u"minscale",
                                          u"maxscale", u"identify", u"edit"};
    std::vector<WString> names;
    for (const auto& entry : node->GetAttributes()) names.push_back(entry.first);
    auto rank = [](const WString& n) {
        for (size_t i = 0; i < std::size(kFirst); ++i)
            if (n == kFirst[i]) return static_cast<int>(i);
        return static_cast<int>(std::size(kFirst));
    };
    // Example: attributes edit, zeta, name, alpha rank 5, 6, 0, 6, and so are written as name,
    // edit, alpha, zeta. Ties among unlisted names sort by name.
    std::sort(names.begin(), names.end(), [&](const WString& a, const WString& b) {
        int ra = rank(a), rb = rank(b);
        return ra != rb ? ra < rb : a < b;
    });
    WString attrs;
    for (const WString& n : names) {
        WString v = node->GetAttribute(n);
        XmlEscape(v);
        if (!attrs.empty()) attrs += u' ';
        attrs += n + u"=\"" + v + u"\"";
    }
    // A leaf is written as one element with its escaped text. An element with children is written
    // as start tag, children one level deeper, end tag.
    if (node->GetChildCount() == 0) {
        WString t = node->GetText();
        XmlEscape(t);
        writer.WriteElementWithText(level, node->GetName().c_str(), t.c_str(), u"%s",
                                    attrs.c_str());
        return;
    }
    writer.StartElement(level, node->GetName().c_str(), true, u"%s", attrs.c_str());
    for (int i = 0; i < node->GetChildCount(); ++i) WriteNode(writer, node->GetChild(i), level + 1);
    writer.EndElement(level, node->GetName().c_str());
}

bool IsGeographicExtent(const CDoubleRect& e) {
    // Every bound must lie in degree range, inclusive. Example: (-10,-5,20,40) passes, while a
    // projected extent such as (500000,4000000,510000,4010000) fails.
    return e.xmin >= -180 && e.xmin <= 180 && e.xmax >= -180 && e.xmax <= 180 && e.ymin >= -90 &&
           e.ymin <= 90 && e.ymax >= -90 && e.ymax <= 90;
}

WString CoordSysName(const CCoordSys* cs) {
    if (!cs) return {};
    return cs->GetDisplayName();
}

}  // namespace

bool IsMapDocumentPath(WStringView path) {
    // Compares the text after the last dot, ignoring case: "a.ZNM" is a map document, "a.znm.bak"
    // is not, and a name without a dot is not.
    size_t dot = path.rfind(u'.');
    return dot != WStringView::npos && text::EqualsNoCase(path.substr(dot + 1), u"znm");
}

CMapDoc::CMapDoc() : win::Document(LoadMapString(IDS_DOC_TEMPLATE)) {
    m_mapExtent.SetEmpty();
}

CMapDoc::~CMapDoc() {
    // Layers go first, then the grid and tracklog let go of the system, and only then is the
    // system deleted.
    m_layers.RemoveAll();
    m_layers.SetMapCoordSys(nullptr);
    delete m_coordSys;
}

// ---- framework steps ----

bool CMapDoc::OnNewDocument() {
    if (!win::Document::OnNewDocument()) return false;
    ResetMap(true);
    // The reset cleared every edit layer, so each map view redraws its edit toolbars.
    for (win::DocumentView* v : GetViews())
        if (auto* view = dynamic_cast<IMapDocView*>(v)) view->UpdateEditToolbars();
    return true;
}

bool CMapDoc::OnOpenDocument(const WString& path) {
    // The open map is replaced only once the file has proved readable: a
    // file that is missing, not a map document or not a dataset that opens
    // leaves it as it was, and the message says why.
    if (IsMapDocumentPath(path)) {
        CXmlDocument document;
        WString reason;
        if (!LoadMapElement(path, document, reason)) {
            ShowMapMessage(IDP_ERROR_OPENING_MAP, MB_OK | MB_ICONERROR, kBeepError, {path}, reason);
            return false;
        }
        // The base open and the reset run only after the element has loaded; ReadMapFile then
        // loads and parses the file again.
        if (!win::Document::OnOpenDocument(path)) return false;
        ResetMap(true);
        if (!ReadMapFile(path, false)) return false;
        if (IMainWindow* main = GetMainWindowServices()) main->AddToRecentDocuments(path);
        return true;
    }
    // Any other path is opened as a single dataset that becomes the whole map.
    return OpenDatasetAsMap(path);
}

bool CMapDoc::OnSaveDocument(const WString& path) {
    CPath target{WStringView(path)};
    // The saved file always gets the .znm extension, whatever the chosen name carried.
    target.SetExtension(u"znm");
    WString p = target.GetPath();
    if (p.size() >= 2 && p[0] == u'\\' && p[1] == u'\\') p.erase(0, 1);
    // Cleared first so the message reports the error this write sets, not a stale one.
    fs::SetLastError(fs::kErrorSuccess);
    if (!WriteMapFile(p)) {
        // The old file and the open map stay as they were; the user learns why.
        ShowMapMessage(IDP_ERROR_SAVING_MAP, MB_OK | MB_ICONERROR, kBeepError, {p},
                       fs::ErrorText(fs::GetLastError()));
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

void CMapDoc::OnCloseDocument() {
    // No default system is loaded for a document that is closing.
    ResetMap(false);
    win::Document::OnCloseDocument();
}

bool CMapDoc::DoSave(const WString& path, bool replace) {
    if (!win::Document::DoSave(path, replace)) return false;
    // A map title read from the document overrides the title the framework set from the file name.
    if (!m_mapTitle.empty()) SetTitle(m_mapTitle);
    if (IMainWindow* main = GetMainWindowServices(); main && replace)
        main->AddToRecentDocuments(GetPathName());
    return true;
}

// ---- the map ----

void CMapDoc::ResetMap(bool loadDefault) {
    // Layers are removed, the change flag and kept elements are dropped, and the system is cleared
    // without notifying views. With loadDefault, the personal Zarnip.prj is tried first, then
    // kDefaultWkt; a geographic result shows the whole world, (-180,-90,180,90).
    m_mapExtent.SetEmpty();
    m_layers.RemoveAll();
    m_layers.SetLayersChanged(false);
    m_kept.clear();
    SetMapCoordSys(nullptr, false);
    if (loadDefault) {
        WString prj = GetSpecialFolderPath(nullptr, kFolderPersonal) + u"\\Zarnip.prj";
        CWktCoordSys wkt;
        if (DatasetFileExists(prj) && wkt.ReadPrjFile(prj))
            if (CCoordSys* cs = wkt.CreateProjection().release()) SetMapCoordSys(cs, true);
        if (!m_coordSys) SetMapCoordSys(CoordSysFromText(kDefaultWkt), true);
        if (m_coordSys && m_coordSys->IsGeographic()) m_mapExtent = CDoubleRect(-180, -90, 180, 90);
    }
    if (CBookmarkList* bookmarks = MainBookmarks()) bookmarks->RemoveBookmarks(false);
}

void CMapDoc::ShowWholeMap() {
    CDoubleRect full;
    // The current extent stays when no layer contributes, or when the union is empty.
    if (m_layers.GetFullExtent(full, false) != 0 && !full.IsEmpty()) m_mapExtent = full;
}

void CMapDoc::SetMapCoordSys(CCoordSys* coordSys, bool notify) {
    // Takes ownership of coordSys. The grid and tracklog are detached before the old system is
    // deleted, and passing the current pointer again deletes nothing. With notify, views get
    // update hint 1.
    if (coordSys != m_coordSys) {
        m_layers.SetMapCoordSys(nullptr);
        delete m_coordSys;
        m_coordSys = coordSys;
    }
    m_layers.SetMapCoordSys(m_coordSys);
    if (notify) UpdateAllViews(nullptr, 1);
}

CLayer* CMapDoc::FindLayerByPath(WStringView path) const {
    // Case-insensitive match on the layer's path. The first match is returned.
    for (int i = 0; i < m_layers.GetCount(); ++i)
        if (text::EqualsNoCase(m_layers.GetAt(i)->GetPath(), path)) return m_layers.GetAt(i);
    return nullptr;
}

namespace {
// Why the layer's .prj, which is there, gives no system: its path, the
// layer's name and the reason, in a sentence (empty when there is no .prj
// or it reads).
WString ProjectionFileProblem(CLayer* layer) {
    if (layer->GetPath().empty()) return {};
    const WString prj = GetProjectionFilePath(layer->GetPath());
    if (!DatasetFileExists(prj)) return {};
    CWktCoordSys wkt;
    // Cleared so that a read failing without a system error is reported as text that is not WKT.
    fs::SetLastError(fs::kErrorSuccess);
    if (wkt.ReadPrjFile(prj)) return {};
    // A file that opens but is no text we know is told as such; one that
    // cannot be read, with the system's reason.
    const uint32_t error = fs::GetLastError();
    const WString reason = error == fs::kErrorSuccess || error == fs::kErrorFileInvalid
                               ? LoadMapString(IDS_PRJ_NOT_WKT)
                               : fs::ErrorText(error);
    return res::FormatMessageText(LoadMapString(IDS_PRJ_UNREADABLE),
                                  {prj, layer->GetName(), reason});
}

// A layer whose positions cannot be converted to the map's, or may be off,
// says so once instead of being drawn nowhere or in the wrong place.
void TellConversionProblem(CLayer* layer, const CCoordSys& layerCs, const CCoordSys& mapCs) {
    // The flag is set before the message, so each layer shows at most one conversion problem.
    if (layer->WasToldConversionProblem()) return;
    const ConversionProblem problem = FindConversionProblem(layerCs, mapCs);
    if (problem == ConversionProblem::kNone) return;
    layer->SetToldConversionProblem();
    ShowConversionProblem(problem, layer->GetName(), layerCs, mapCs);
}
}  // namespace

CLayer* CMapDoc::AddLayer(std::unique_ptr<CLayer> owned, int position) {
    CLayer* layer = owned.get();
    if (!layer) return nullptr;
    // When the layer has a system, the map either takes it over as its own or deletes it. The
    // layer keeps only a reference to the map's system, set below.
    CCoordSys* layerCs = layer->GetCoordSys();
    bool defined = m_coordSys && !m_coordSys->IsUnknown();
    bool hasLayers = m_layers.GetCount() > 0;
    if (layerCs) {
        if (!defined || !hasLayers) {
            // The first layer of a map brings its own system.
            TellConversionProblem(layer, *layerCs, *layerCs);
            SetMapCoordSys(layerCs, false);
        } else {
            // A layer that cannot be reprojected fits only when its system equals the map's. A
            // refused layer is not added and its unique pointer destroys it.
            bool fits = layer->IsReprojectable() || layerCs->IsEqual(m_coordSys);
            if (fits) TellConversionProblem(layer, *layerCs, *m_coordSys);
            delete layerCs;
            if (!fits) {
                ShowMapMessage(IDP_PROJECTION_MISMATCH, MB_OK | MB_ICONERROR, kBeepError,
                               {layer->GetName()});
                return nullptr;
            }
        }
    } else {
        // A .prj that is there but cannot be read is no missing projection:
        // the user is told which, before any question.
        const WString prjProblem = ProjectionFileProblem(layer);
        const bool unread = !prjProblem.empty();
        if (defined) {
            CDoubleRect extent;
            layer->GetExtent(extent);
            bool geographicMap = m_coordSys->IsGeographic();
            if (geographicMap && !IsGeographicExtent(extent)) {
                // Coordinates that are not degrees cannot lie on a geographic
                // map; showing them means giving up the map's system, which the
                // map file would then lose too: only the user may choose that.
                int answer =
                    ShowMapMessage(unread ? IDP_PRJ_NOT_DEGREES : IDP_NOT_DEGREES_NO_PROJECTION,
                                   MB_YESNO | MB_ICONEXCLAMATION, kBeepExclamation,
                                   {layer->GetName(), WString(), prjProblem});
                if (answer != IDYES) return nullptr;
                SetMapCoordSys(new CUnknownProjection(), false);
            } else {
                // Picks one of four questions: geographic or projected map, each with or without
                // the unreadable .prj explanation.
                UINT id = geographicMap
                              ? (unread ? IDP_PRJ_ASSUME_GEOGRAPHIC : IDP_ASSUME_GEOGRAPHIC)
                              : (unread ? IDP_PRJ_ASSUME_PROJECTION : IDP_ASSUME_PROJECTION);
                int answer =
                    ShowMapMessage(id, MB_YESNO | MB_ICONEXCLAMATION, kBeepExclamation,
                                   {layer->GetName(), CoordSysName(m_coordSys), prjProblem});
                if (answer != IDYES) return nullptr;
            }
        } else if (unread) {
            ShowMapMessageText(prjProblem, MB_OK | MB_ICONEXCLAMATION, kBeepExclamation);
        }
    }
    // The layer holds the address of m_coordSys, so it sees any later SetMapCoordSys.
    layer->SetMapCoordSysRef(&m_coordSys);
    // Position 1 appends. Position 0 appends image layers and puts other layers at the head, so a
    // shape layer added with 0 draws above the images. Any other value puts the layer at the head.
    bool tail = position == 1 || (position == 0 && layer->GetCategory() == LayerCategory::Image);
    if (tail)
        m_layers.AddTail(std::move(owned));
    else
        m_layers.AddHead(std::move(owned));
    layer->SetIdentify(true);
    return layer;
}

namespace {

// The second line of message 8015 for a shapefile: which of its files failed
// and how, from the engine's open error.
WString ShapefileOpenReason(const WString& path, int code, uint32_t system) {
    auto side = [&](const WChar* extension) {
        CPath file(path);
        file.SetExtension(extension);
        return file.GetPath();
    };
    auto sideFile = [&](const WChar* extension) {
        const WString file = side(extension);
        // Example: code kShpErrDbfOpen with the file-not-found error gives the side-file-missing
        // text for the .dbf beside the path. Any other system error on an existing file gives the
        // unreadable text with the system's reason.
        if (system == fs::kErrorFileNotFound || system == fs::kErrorPathNotFound ||
            !fs::Exists(file))
            return res::FormatMessageText(LoadMapString(IDS_SIDE_FILE_MISSING), {file});
        return res::FormatMessageText(LoadMapString(IDS_SIDE_FILE_UNREADABLE),
                                      {file, fs::ErrorText(system)});
    };
    switch (code) {
        case kShpErrShxOpen:
            return sideFile(u"shx");
        case kShpErrDbfOpen:
            return sideFile(u"dbf");
        case kShpErrHeader:
            return res::FormatMessageText(LoadMapString(IDS_SHAPE_HEADER_CUT), {side(u"shx")});
        case kShpErrFileCode:
            return LoadMapString(IDS_SHAPE_FILE_CODE);
        default:
            return fs::ErrorText(system);
    }
}

// Message 8015 for a layer that did not open (none: no kind of layer takes
// the file), with the reason on its second line.
void TellOpenFailure(CLayer* layer, const WString& path) {
    WString text = res::FormatMessageText(LoadMapString(IDP_ERROR_OPENING), {path});
    WString reason;
    if (!layer) {
        reason = LoadMapString(IDS_NOT_A_LAYER_FILE);
    } else if (layer->GetKind() == LayerKind::Shape) {
        // The shapefile engine's own error, as the message has always
        // carried it, then what it means.
        uint32_t system = 0;
        // The engine's last error code and system error, with null passed in place of a shapefile
        // handle.
        const int code = ShpGetError(nullptr, &system);
        text += text::Format(u" : Error %d", code);
        reason = ShapefileOpenReason(path, code, system);
    } else {
        // Other layer kinds report only the system error, which callers clear before opening.
        reason = fs::ErrorText(fs::GetLastError());
    }
    if (!reason.empty()) text += u"\n" + reason;
    ShowMapMessageText(text, MB_OK | MB_ICONERROR, kBeepError);
}

}  // namespace

bool CMapDoc::OpenDatasetAsMap(const WString& path) {
    WString p = path;
    fs::SetLastError(fs::kErrorSuccess);
    std::unique_ptr<CLayer> layer = CLayer::CreateLayer(p);
    // The dataset opens before the base document opens or the map resets, so a file that fails
    // leaves the current map in place.
    if (!layer || !layer->Open(p.c_str())) {
        TellOpenFailure(layer.get(), p);
        return false;
    }
    if (!win::Document::OnOpenDocument(path)) return false;
    ResetMap(true);
    // Null means no document element, so the layer's own properties apply.
    layer->LoadProperties(nullptr);
    if (!AddLayer(std::move(layer), 0)) return false;
    ShowWholeMap();
    return true;
}

bool CMapDoc::AddLayerFromPath(const WString& path, CLayer** out) {
    if (out) *out = nullptr;
    // A map document adds its layers to the current map; out stays null in that case.
    if (IsMapDocumentPath(path)) return ReadMapFile(path, true);
    // A path already on the map reuses that layer and opens nothing.
    if (CLayer* existing = FindLayerByPath(path)) {
        if (out) *out = existing;
        return true;
    }
    WString p = path;
    std::unique_ptr<CLayer> made = CLayer::CreateLayer(p);
    if (!made) return false;
    fs::SetLastError(fs::kErrorSuccess);
    if (!made->Open(p.c_str())) {
        // The message names the layer's own path when it set one, else the path that was asked
        // for.
        TellOpenFailure(made.get(), made->GetPath().empty() ? p : made->GetPath());
        return false;
    }
    made->LoadProperties(nullptr);
    CLayer* layer = AddLayer(std::move(made), 0);
    if (!layer) return false;
    if (out) *out = layer;
    return true;
}

// ---- reading ----

const CXmlNode* CMapDoc::LoadMapElement(const WString& path, CXmlDocument& document,
                                        WString& reason) {
    fs::SetLastError(fs::kErrorSuccess);
    bool loaded = document.LoadFile(path, GetPreferences()->GetAnsiCodePage());
    const CXmlNode* root = loaded ? document.GetRoot() : nullptr;
    const CXmlNode* map = nullptr;
    // The root must carry the configuration root name, and the MAP element is either the root
    // itself or found beneath it.
    if (root && root->GetName() == CConfigXmlFile::kRootName)
        map = root->GetName() == u"MAP" ? root : root->FindChild(u"MAP", true);
    if (map) return map;
    // The reason is the parser's error text, else the file system error when loading failed, else
    // a fixed sentence.
    if (!document.GetErrorText().empty())
        reason = document.GetErrorText();
    else if (!loaded)
        reason = fs::ErrorText(fs::GetLastError());
    if (reason.empty()) reason = u"It is not a map document.";
    return nullptr;
}

bool CMapDoc::ReadMapFile(const WString& path, bool layersOnly) {
    CXmlDocument document;
    WString reason;
    const CXmlNode* map = LoadMapElement(path, document, reason);
    if (!map) {
        ShowMapMessage(IDP_ERROR_OPENING_MAP, MB_OK | MB_ICONERROR, kBeepError, {path}, reason);
        return false;
    }

    bool storedExtent = false;
    // With layersOnly, bookmarks, envelope, coordinate system and title are all left as they are.
    if (!layersOnly) {
        CBookmarkList* bookmarks = MainBookmarks();
        if (bookmarks) bookmarks->ReadXml(map, false);
        if (const CXmlNode* properties = map->FindChild(u"PROPERTIES")) {
            if (const CXmlNode* envelope = properties->FindChild(u"ENVELOPE")) {
                double v[4] = {0, 0, 0, 0};
                const WChar* names[4] = {u"minx", u"miny", u"maxx", u"maxy"};
                bool ok = true;
                // Missing attributes stay 0, a present one must parse, all four must be finite and
                // min must not exceed max. Example: minx 10 with maxx 5 stores no extent, so the
                // map is shown whole.
                for (int i = 0; i < 4; ++i)
                    if (envelope->HasAttribute(names[i]))
                        ok = ok && ParseDocumentNumber(envelope->GetAttribute(names[i]), v[i]);
                for (double d : v) ok = ok && std::isfinite(d);
                ok = ok && v[0] <= v[2] && v[1] <= v[3];
                if (ok) {
                    storedExtent = true;
                    m_mapExtent = CDoubleRect(v[0], v[1], v[2], v[3]);
                    if (bookmarks) bookmarks->Add(u"*Default*", m_mapExtent, false);
                }
            }
            if (const CXmlNode* coordSys = properties->FindChild(u"COORDSYS")) {
                WString wkt = coordSys->GetAttribute(u"string");
                // A COORDSYS that is empty or does not parse keeps the current system.
                if (!wkt.empty())
                    if (CCoordSys* cs = CoordSysFromText(wkt)) SetMapCoordSys(cs, true);
            }
        }
        // Adding a document's layers leaves the current map's title alone.
        m_mapTitle = map->GetAttribute(u"name");
    }

    WString folder = CPath(WStringView(path)).GetDirectory();
    // Serials of the layers added so far, copied into each kept element so it can be written back
    // after them. failed collects dataset paths that did not open.
    std::vector<uint64_t> added;
    std::vector<WString> failed;
    for (int i = 0; i < map->GetChildCount(); ++i) {
        const CXmlNode* element = map->GetChild(i);
        if (element->GetName() == u"LAYER")
            ReadLayerElement(element, folder, layersOnly, added, failed);
    }
    if (!failed.empty()) {
        // Once for the document, with every layer that did not open, whether
        // its file is missing or could not be read.
        WString list = failed[0];
        // Example: failed a, b, c becomes the single argument "a', 'b', 'c".
        for (size_t i = 1; i < failed.size(); ++i) list += u"', '" + failed[i];
        ShowMapMessage(IDP_ERROR_OPENING, MB_OK | MB_ICONERROR, kBeepError, {list});
    }

    // A document that stores no extent is shown whole, not at the default
    // map's extent.
    if (!layersOnly && !storedExtent) ShowWholeMap();

    IMainWindow* main = GetMainWindowServices();
    if (const CXmlNode* statusBar = map->FindChild(u"STATUSBAR")) {
        // STATUSBAR and SCALEBAR are read even when only layers are added. A missing visible
        // attribute keeps the status bar as it is shown now, and defaults the scale bar to shown.
        bool current = main ? main->IsStatusBarShown() : m_statusBarVisible;
        m_statusBarVisible = statusBar->GetAttributeBool(u"visible", current);
        if (main) main->ShowStatusBar(m_statusBarVisible);
    }
    if (const CXmlNode* scaleBar = map->FindChild(u"SCALEBAR"))
        m_scaleBarVisible = scaleBar->GetAttributeBool(u"visible", true);
    return true;
}

void CMapDoc::ReadLayerElement(const CXmlNode* element, const WString& folder, bool layersOnly,
                               std::vector<uint64_t>& added, std::vector<WString>& failed) {
    const CXmlNode* dataset = element->FindChild(u"DATASET");
    if (!dataset) return;
    WString path = dataset->GetAttribute(u"name");
    if (path.empty()) return;
    // A bare file name is taken relative to the document's folder.
    if (!HasFolder(path)) path = folder + u"\\" + path;
    // A missing card or folder, a dataset that does not open (an image without
    // its world file, a server out of reach) or one the map refuses must not
    // drop the layer from the saved map.
    auto keep = [&] {
        // Stores the serials of the layers read before it, a copy of the element and the folder. A
        // document added to an open map keeps none.
        if (!layersOnly) m_kept.push_back({added, CloneNode(element), folder});
    };
    if (!DatasetFileExists(path)) {
        keep();
        failed.push_back(path);
        return;
    }
    // A dataset already on the map is skipped: it is neither kept nor reported.
    if (FindLayerByPath(path)) return;
    std::unique_ptr<CLayer> made = CLayer::CreateLayer(path);
    if (!made || !made->Open(path.c_str())) {
        keep();
        failed.push_back(path);
        return;
    }
    // Position 1 appends, so layers keep the document's order. A layer AddLayer refuses is kept
    // but not listed as failed, since AddLayer has already told the user.
    CLayer* layer = AddLayer(std::move(made), 1);
    if (!layer) {
        keep();
        return;
    }
    added.push_back(layer->GetSerial());
    layer->LoadProperties(element);
    if (element->HasAttribute(u"name")) layer->SetName(element->GetAttribute(u"name"));
    layer->SetIdentify(element->GetAttributeBool(u"identify", false));
    layer->SetVisible(element->GetAttributeBool(u"visible", true));
    // ReadScale leaves the layer's own value when the attribute is missing or not of the form
    // 1:number.
    double minScale = layer->GetMinScale(), maxScale = layer->GetMaxScale();
    ReadScale(element, u"minscale", minScale);
    ReadScale(element, u"maxscale", maxScale);
    layer->SetMinScale(minScale);
    layer->SetMaxScale(maxScale);
    layer->ReadMetadata(element);
    // Edit mode is set last, after visibility and properties.
    if (element->GetAttributeBool(u"edit", false)) m_layers.SetEditLayer(layer);
}

// ---- writing ----

uint64_t CMapDoc::AnchorOf(const KeptLayer& kept) const {
    // The latest serial in preceding that is still in the list, or 0 when none is. Example:
    // preceding 7, 9, 12 with layer 12 removed gives anchor 9.
    for (auto it = kept.preceding.rbegin(); it != kept.preceding.rend(); ++it)
        for (int i = 0; i < m_layers.GetCount(); ++i)
            if (m_layers.GetAt(i)->GetSerial() == *it) return *it;
    return 0;
}

void CMapDoc::WriteKept(CConfigXmlFile& writer, uint64_t anchor, const WString& folder) {
    // Writes, in the order they were read, every kept element whose anchor matches, so each lands
    // right after the same surviving layer as before.
    for (const KeptLayer& kept : m_kept) {
        if (AnchorOf(kept) != anchor) continue;
        const CXmlNode* dataset = kept.element->FindChild(u"DATASET");
        WString name = dataset ? dataset->GetAttribute(u"name") : WString();
        if (name.empty() || HasFolder(name) || text::EqualsNoCase(kept.folder, folder)) {
            WriteNode(writer, kept.element.get(), 2);
            continue;
        }
        // A name relative to the document it came from: written in full for
        // a document in another folder.
        std::unique_ptr<CXmlNode> moved = CloneNode(kept.element.get());
        // Example: kept folder "C:\maps", name "roads.shp", saved to another folder, is written as
        // "C:\maps\roads.shp".
        moved->FindChild(u"DATASET")->SetAttribute(u"name", kept.folder + u"\\" + name);
        WriteNode(writer, moved.get(), 2);
    }
}

void CMapDoc::WriteLayer(CConfigXmlFile& writer, CLayer* layer, const WString& folder) {
    writer.BeginElement(2, u"LAYER");
    writer.WriteStringAttribute(u"name", layer->GetName(), u"");
    writer.WriteBoolAttribute(u"visible", layer->IsVisible(), true);
    // Scales of 0 are left out. Others are written in the form ReadScale accepts: 25000 becomes
    // "1:25000".
    if (layer->GetMinScale() != 0)
        writer.WriteAttribute(u"minscale", text::Format(u"1:%.15g", layer->GetMinScale()));
    if (layer->GetMaxScale() != 0)
        writer.WriteAttribute(u"maxscale", text::Format(u"1:%.15g", layer->GetMaxScale()));
    writer.WriteBoolAttribute(u"identify", layer->GetIdentify(), false);
    // True only for the layer that holds its display class's edit slot.
    writer.WriteBoolAttribute(u"edit", m_layers.GetEditLayer(layer->GetDisplayClass()) == layer,
                              false);
    writer.EndStartTag(true);
    const CPath& dataset = layer->GetDatasetPath();
    // A bare file name when the dataset is in the document's folder, the full path otherwise,
    // matching how ReadLayerElement joins names.
    WString name = text::EqualsNoCase(dataset.GetDirectory(), folder) ? dataset.GetFileName()
                                                                      : dataset.GetPath();
    writer.BeginElement(3, u"DATASET");
    writer.WriteStringAttribute(u"name", name);
    writer.EndStartTag(false);
    layer->WriteMetadata(writer);
    writer.EndElement(2, u"LAYER");
}

bool CMapDoc::WriteMapFile(const WString& path) {
    CConfigXmlFile writer;
    if (!writer.Open(path, true, u"MAP", m_mapTitle.c_str())) return false;
    writer.StartElement(2, u"PROPERTIES", true);
    writer.BeginElement(3, u"ENVELOPE");
    writer.WriteDoubleAttribute(u"minx", m_mapExtent.xmin);
    writer.WriteDoubleAttribute(u"miny", m_mapExtent.ymin);
    writer.WriteDoubleAttribute(u"maxx", m_mapExtent.xmax);
    writer.WriteDoubleAttribute(u"maxy", m_mapExtent.ymax);
    writer.EndStartTag(false);
    // An unknown system writes no COORDSYS, so reading the file back keeps whatever system the map
    // has at that time.
    if (m_coordSys && !m_coordSys->IsUnknown()) {
        writer.BeginElement(3, u"COORDSYS");
        WString wkt = FormatWkt(*m_coordSys, false);
        XmlEscape(wkt);
        writer.WriteAttribute(u"string", wkt);
        writer.EndStartTag(false);
    }
    writer.EndElement(2, u"PROPERTIES");
    if (CBookmarkList* bookmarks = MainBookmarks()) {
        bookmarks->WriteXml(writer, false);
    } else {
        // Without a main window, an empty BOOKMARKS element is written instead.
        writer.StartElement(2, u"BOOKMARKS", false);
    }
    WString folder = CPath(WStringView(path)).GetDirectory();
    // Kept elements that had no surviving layer before them come first, then each layer followed
    // by the kept elements anchored to it.
    WriteKept(writer, 0, folder);
    for (int i = 0; i < m_layers.GetCount(); ++i) {
        CLayer* layer = m_layers.GetAt(i);
        WriteLayer(writer, layer, folder);
        WriteKept(writer, layer->GetSerial(), folder);
    }
    IMainWindow* main = GetMainWindowServices();
    bool statusBar = main ? main->IsStatusBarShown() : m_statusBarVisible;
    writer.StartElement(2, u"STATUSBAR", false, u"visible=\"%s\"", BoolText(statusBar));
    writer.StartElement(2, u"SCALEBAR", false, u"visible=\"%s\"", BoolText(m_scaleBarVisible));
    try {
        // A CFileException from closing turns into false, so OnSaveDocument reports it.
        writer.Close(true);
    } catch (const CFileException&) {
        return false;
    }
    return true;
}
