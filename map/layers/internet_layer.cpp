/*
 * Opens an image server's service as a map layer and fetches its map images. OpenDataset reads a
 * workspaces file, sets up the connection, asks for the service information and keeps its extent,
 * coordinate system and sub-layers. A cache folder named after the workspaces file holds the side
 * files: a log, the service answer, a projection file and the last image. CInternetLayer also
 * answers identify queries on feature sub-layers. CInternetImageLayer's RefreshImage asks for an
 * image of the current draw extent and device size, LoadImage checks it and decodes it into the
 * layer's image cache, and Draw copies that cache into the view.
 */
#include "map/layers/internet_layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/user_abort.h"
#include "crs/coord_sys.h"
#include "crs/wkt.h"
#include "formats/raster/jpeg_reader.h"
#include "map/map_messages.h"
#include "map/server/server_workspaces.h"
#include "map/services/main_window.h"
#include "map/services/preferences.h"
#include "platform/fs/fs.h"
#include "platform/gdi/gdi.h"
#include "platform/net/url.h"
#include "platform/win/winconst.h"
#include "platform/win/window.h"
#include "resources/zres.h"

namespace {

// A header that declares more than this many times the requested size is
// refused before decoding.
constexpr int kMaxOversize = 4;

// An attribute's value as it is stored, empty when absent.
WStringView AttributeView(const CXmlNode* node, WStringView name) {
    // An empty view stands for absence, so an attribute that is present but empty reads the same
    // as a missing one.
    const WString* value = node->GetAttributes().Find(name);
    return value ? WStringView(*value) : WStringView();
}

// Gives 4 for an image, 0, 1 and 2 for point, line and polygon feature classes, and -1 for
// anything else, including a feature class with no FCLASS child. Every comparison ignores case.
int32_t SubLayerType(const CXmlNode* info) {
    const WStringView type = AttributeView(info, u"type");
    if (text::EqualsNoCase(type, u"image")) return 4;
    if (!text::EqualsNoCase(type, u"featureclass")) return -1;
    const CXmlNode* fclass = info->FindChild(u"FCLASS");
    if (!fclass) return -1;
    const WStringView shape = AttributeView(fclass, u"type");
    if (text::EqualsNoCase(shape, u"point")) return 0;
    if (text::EqualsNoCase(shape, u"line")) return 1;
    if (text::EqualsNoCase(shape, u"polygon")) return 2;
    return -1;
}

// A missing envelope gives a default rectangle, and a missing coordinate reads as 0.
CDoubleRect EnvelopeOf(const CXmlNode* envelope) {
    if (!envelope) return {};
    return CDoubleRect(
        envelope->GetAttributeDouble(u"minx", 0), envelope->GetAttributeDouble(u"miny", 0),
        envelope->GetAttributeDouble(u"maxx", 0), envelope->GetAttributeDouble(u"maxy", 0));
}

void ShowOpenError(const WChar* text, const WString& reason) {
    WString message = text;
    // The reason goes on its own line and is left off when it is empty.
    if (!reason.empty()) message += u"\n" + reason;
    ShowMapMessageText(message, MB_OK | MB_ICONERROR, kBeepError);
}

}  // namespace

// ---- CInternetLayer ----

CInternetLayer::CInternetLayer() {
    SetKind(LayerKind::Internet);
    // The preference is read once, when the layer is made; RefreshImage fetches unprompted only
    // while it is set.
    m_autoRefresh = GetPreferences()->Data().ims.autorefresh;
}

CInternetLayer::~CInternetLayer() = default;

// The folder sits beside the workspaces file, at its full path with ".cache" added:
// "maps\site.axl" gives "maps\site.axl.cache".
WString CInternetLayer::CacheFolder(WStringView workspacesPath) {
    return WString(workspacesPath) + u".cache";
}

// Named after the workspaces file without its folder and last extension: "maps\site.axl" with
// "jpg" gives "maps\site.axl.cache\site.jpg". The dot is searched only after the folder is cut
// off, so a dot in a folder name is not taken.
WString CInternetLayer::CacheFile(WStringView workspacesPath, WStringView extension) {
    WString name(workspacesPath);
    const size_t slash = name.find_last_of(u"\\/");
    name = slash == WString::npos ? name : name.substr(slash + 1);
    const size_t dot = name.rfind(u'.');
    if (dot != WString::npos) name.resize(dot);
    return CacheFolder(workspacesPath) + u"\\" + name + u"." + WString(extension);
}

// An existing path counts only when it is a directory; a file of that name makes this false and is
// not replaced.
bool CInternetLayer::EnsureCacheFolder() const {
    const WString folder = CacheFolder(GetPath());
    const uint32_t attributes = fs::GetFileAttributes(folder);
    if (attributes != fs::kInvalidAttributes) return (attributes & fs::kAttrDirectory) != 0;
    return fs::CreateDirectory(folder);
}

const CCoordSys* CInternetLayer::RequestCoordSys() const {
    // Null when the layer does not reproject.
    return IsReprojectable() ? GetMapCoordSys() : nullptr;
}

// Rebuilt from the .prj side file that OpenDataset writes. No path, no file or an unreadable file
// gives null, and the caller takes ownership of the projection released here.
CCoordSys* CInternetLayer::GetCoordSys() {
    if (GetPath().empty()) return nullptr;
    const WString prj = CacheFile(GetPath(), u"prj");
    if (!DatasetFileExists(prj)) return nullptr;
    CWktCoordSys wkt;
    if (!wkt.ReadPrjFile(prj)) return nullptr;
    return wkt.CreateProjection().release();
}

bool CInternetLayer::OpenDataset(const WString& path) {
    CServerWorkspaces workspaces;
    if (!workspaces.Load(path)) return false;
    WString name, url, service;
    if (!workspaces.FindImageServerWorkspace(name, url, service)) return false;
    // A URL naming only the server talks to the default servlet.
    const std::optional<net::Url> parsed =
        net::ParseUrl(text::ToUtf8(CServerWorkspaces::ExtendUrl(url)));
    if (!parsed) return false;
    // The service and server are set only after the URL parses, so the earlier failures leave the
    // connection as it was.
    m_service = service;
    const WString object = text::FromUtf8(parsed->object);
    // The URL's object part becomes the server path, and the port is narrowed to 16 bits.
    m_connection.SetServer(text::FromUtf8(parsed->host), object.c_str(),
                           static_cast<uint16_t>(parsed->port));
    m_connection.SetScheme(text::FromUtf8(parsed->scheme));

    // The side files are named after the workspaces file; the dataset path may not be
    // set yet when the factory opens the dataset.
    const WString base = path;
    const WString folder = CacheFolder(base);
    // A folder that cannot be made is ignored here; EnsureCacheFolder reports it when an image is
    // fetched.
    if (fs::GetFileAttributes(folder) == fs::kInvalidAttributes) fs::CreateDirectory(folder);
    m_connection.SetLogging(GetPreferences()->Data().ims.log);
    const WString logPath = CacheFile(base, u"log");
    m_connection.SetLogPath(logPath);
    // Each open starts with no log file.
    fs::DeleteFile(logPath);

    CMapServerResponse response;
    const WString oxl = CacheFile(base, u"oxl");
    // A failed request shows the connection's error text under a fixed heading, and the layer does
    // not open.
    if (!m_connection.GetServiceInfo(m_service, response, oxl.c_str())) {
        ShowOpenError(u"Error GET_SERVICE_INFO", m_connection.GetErrorText());
        return false;
    }
    ServiceInfo info;
    WString message;
    if (!ReadServiceInfo(response, info, message)) {
        ShowMapMessageText(message, MB_OK | MB_ICONERROR, kBeepError);
        return false;
    }
    SetExtent(info.extent);
    const WString prj = CacheFile(base, u"prj");
    // The old .prj goes first, so a service with no coordinate system, or one that does not parse,
    // leaves no file and GetCoordSys then gives null. A failed write is reported, but the layer
    // still opens.
    fs::DeleteFile(prj);
    CWktCoordSys wkt;
    if (!info.featureCoordSys.empty() && wkt.ParseWkt(info.featureCoordSys)) {
        std::unique_ptr<CCoordSys> cs = wkt.CreateProjection();
        if (cs && !WritePrjFile(prj, *cs))
            ShowMapMessage(IDP_FILE_NOT_WRITTEN, MB_OK | MB_ICONERROR, kBeepError,
                           {prj, fs::ErrorText(fs::GetLastError())});
    }
    // Reprojection is turned on at every successful open; identify is turned on only when some
    // sub-layer is a feature class.
    SetReprojectable(true);
    SetHasAttributes(info.hasFeatureClass);
    if (info.hasFeatureClass) SetIdentifiable(true);
    m_subLayers = std::move(info.subLayers);
    return true;
}

// Stops at the first problem with a message for the user: no root, an ERROR element, no
// PROPERTIES, no ENVELOPE in it, or no SERVICEINFO. PROPERTIES and SERVICEINFO may be the root
// itself or found below it. info fills as it goes, so after a failure it may already hold the
// extent and coordinate system.
bool CInternetLayer::ReadServiceInfo(const CMapServerResponse& response, ServiceInfo& info,
                                     WString& message) {
    CXmlNode* root = response.GetRoot();
    if (!root) {
        message = u"Error GET_SERVICE_INFO";
        return false;
    }
    if (CXmlNode* error = root->FindChild(u"ERROR", true)) {
        message = error->GetText();
        return false;
    }
    CXmlNode* properties =
        root->GetName() == u"PROPERTIES" ? root : root->FindChild(u"PROPERTIES", true);
    if (!properties) {
        message = u"Error no PROPERTIES tag";
        return false;
    }
    CXmlNode* envelope = properties->FindChild(u"ENVELOPE");
    if (!envelope) {
        message = u"Error no ENVELOPE tag";
        return false;
    }
    info.extent = EnvelopeOf(envelope);
    if (CXmlNode* coordSys = properties->FindChild(u"FEATURECOORDSYS"))
        info.featureCoordSys = coordSys->GetAttribute(u"string");
    CXmlNode* serviceInfo =
        root->GetName() == u"SERVICEINFO" ? root : root->FindChild(u"SERVICEINFO", true);
    if (!serviceInfo) {
        message = u"Error no SERVICEINFO tag";
        return false;
    }
    // Only LAYERINFO children become sub-layers, kept in their order; that position is the index
    // QueryFeatures takes. A missing visible attribute means visible.
    for (int i = 0; i < serviceInfo->GetChildCount(); ++i) {
        const CXmlNode* layerInfo = serviceInfo->GetChild(i);
        if (layerInfo->GetName() != u"LAYERINFO") continue;
        InternetSubLayer sub;
        sub.id = layerInfo->GetAttribute(u"id");
        sub.name = layerInfo->GetAttribute(u"name");
        sub.visible = layerInfo->GetAttributeBool(u"visible", true);
        sub.minScale = layerInfo->GetAttributeDouble(u"minscale", 0);
        sub.maxScale = layerInfo->GetAttributeDouble(u"maxscale", 0);
        sub.envelope = EnvelopeOf(layerInfo->FindChild(u"ENVELOPE", true));
        sub.type = SubLayerType(layerInfo);
        // This follows the type attribute alone: a feature class with no FCLASS child still marks
        // the service as having features, although its sub-layer type is -1.
        if (text::EqualsNoCase(AttributeView(layerInfo, u"type"), u"featureclass"))
            info.hasFeatureClass = true;
        info.subLayers.push_back(sub);
    }
    return true;
}

void CInternetLayer::CloseDataset() {
    m_subLayers.clear();
}

bool CInternetLayer::QueryFeatures(int subLayer, const CDoubleRect& envelope,
                                   CMapServerResponse& response) {
    // An index out of range, a sub-layer not marked for identify, or an image sub-layer asks
    // nothing.
    if (subLayer < 0 || subLayer >= static_cast<int>(m_subLayers.size())) return false;
    const InternetSubLayer& sub = m_subLayers[static_cast<size_t>(subLayer)];
    if (!sub.identify || sub.type == 4) return false;
    // Identify envelopes are in map units: say so when the layer reprojects.
    WString wkt;
    // The same WKT, empty when the layer does not reproject, goes into both coordinate system
    // arguments.
    if (const CCoordSys* map = RequestCoordSys()) wkt = FormatWkt(*map, false);
    return m_connection.GetFeatures(m_service, sub.id, wkt.c_str(), wkt.c_str(), envelope,
                                    response);
}

// ---- CInternetImageLayer ----

CInternetImageLayer::CInternetImageLayer() {
    SetCategory(LayerCategory::Image);
    SetDisplayClass(DisplayClass::Image);
}

CInternetImageLayer::~CInternetImageLayer() = default;

bool CInternetImageLayer::LoadImage(const WString& path, unsigned width, int height) {
    std::string bytes;
    // A missing file, one under 4 bytes, or one whose leading bytes differ from those compared is
    // refused as not JPEG.
    if (!fs::ReadWholeFile(path, &bytes) || bytes.size() < 4 ||
        bytes.compare(0, 3, "\xFF\xD8\xFF") != 0) {
        m_refreshError = u"The server sent an image that is not JPEG";
        return false;
    }
    // The decoder would make up the rest of a cut image: refuse it instead.
    if (bytes.compare(bytes.size() - 2, 2, "\xFF\xD9") != 0) {
        m_refreshError = u"The image from the server is incomplete";
        return false;
    }
    CJpegReader reader;
    if (!reader.Open(path)) {
        m_refreshError = u"The image cannot be read";
        return false;
    }
    // The sizes are widened to 64 bits before multiplying, so large requests cannot overflow. With
    // a request of 800 by 600, an image 3201 pixels wide is refused, since it exceeds 4 × 800 =
    // 3200.
    if (reader.GetWidth() > kMaxOversize * static_cast<int64_t>(width) ||
        reader.GetHeight() > kMaxOversize * static_cast<int64_t>(height)) {
        m_refreshError = u"The server sent an image far larger than asked for";
        return false;
    }
    gdi::OwnedBitmap bitmap(reader.ReadBitmap());
    if (!bitmap) {
        m_refreshError = u"The image cannot be decoded";
        return false;
    }
    // Adopt frees the previous bitmap. The held geometry keeps its placement and takes the decoded
    // size; RefreshImage then places it over the envelope.
    Cache().Adopt(std::move(bitmap));
    ImageGeometry held = Cache().GetHeld();
    held.width = reader.GetWidth();
    held.height = reader.GetHeight();
    Cache().SetHeld(held);
    return true;
}

// True only when a new image was fetched and loaded; every early return leaves the cached bitmap
// as it was.
bool CInternetImageLayer::RefreshImage() {
    ImageCache& cache = Cache();
    const CDoubleRect& drawExtent = GetDrawExtent();
    if (!IsVisible()) return false;
    // The comparison is byte by byte, so an extent that differs only in the last bit of one
    // coordinate counts as a change.
    if (std::memcmp(&drawExtent, &cache.GetCacheExtent(), sizeof drawExtent) == 0) return false;
    // Without auto refresh, only an explicit refresh request fetches.
    if (!m_autoRefresh && !NeedsRefresh()) return false;
    // A server may answer with an envelope of its own (fitted to the image's
    // shape), so the view's extent never equals the image's. Without this
    // check every repaint at an unchanged view would ask for the same image
    // again and hold the thread for the whole exchange each time; now only
    // an explicit refresh (the refresh flag) asks again.
    const bool sameAsAsked = m_asked &&
                             std::memcmp(&drawExtent, &m_askedExtent, sizeof drawExtent) == 0 &&
                             GetDeviceWidth() == m_askedWidth && GetDeviceHeight() == m_askedHeight;
    if (sameAsAsked && !NeedsRefresh()) return false;
    // The request is recorded before it is made, so a failed fetch at the same view is not
    // repeated until an explicit refresh.
    SetRefresh(false);
    m_asked = true;
    m_askedExtent = drawExtent;
    m_askedWidth = GetDeviceWidth();
    m_askedHeight = GetDeviceHeight();
    m_refreshError.clear();
    // Only a tap during this exchange cancels it.
    ResetAbort();

    const WString imagePath = CacheFile(GetPath(), u"jpg");
    // Set before the request, so a later call at this same extent stops at the first comparison
    // even when this fetch fails.
    cache.SetCacheExtent(drawExtent);
    // A negative device width becomes 0 for the unsigned request width.
    const unsigned width = static_cast<unsigned>(std::max(GetDeviceWidth(), 0));
    const int height = GetDeviceHeight();
    // envelope is handed to GetMapImage and may come back as the server's own; the cache extent
    // and the held geometry then follow what came back.
    CDoubleRect envelope = drawExtent;
    bool ok = EnsureCacheFolder();
    if (!ok) m_refreshError = u"The cache folder " + CacheFolder(GetPath()) + u" cannot be written";
    if (ok) {
        ok = m_connection.GetMapImage(m_service, imagePath, RequestCoordSys(), nullptr, envelope,
                                      width, height,
                                      GetPreferences()->Data().display.backgroundcolor);
        if (!ok) m_refreshError = m_connection.GetErrorText();
    }
    if (ok) {
        cache.SetCacheExtent(envelope);
        ok = LoadImage(imagePath, width, height);
    }
    // Every failure path above has set m_refreshError, which goes to the status bar when the main
    // window is available.
    if (!ok) {
        if (IMainWindow* main = GetMainWindowServices())
            main->SetStatusText(m_refreshError.c_str());
        return false;
    }
    // Places the held pixels over the returned envelope at the decoded size, so one pixel's width
    // is the envelope's width divided by the image's width.
    cache.HoldExtent(envelope, cache.GetHeld().width, cache.GetHeld().height);
    return true;
}

bool CInternetImageLayer::Draw(HDC target, HDC second, double mapScale) {
    (void)second;
    (void)mapScale;
    // Without a bitmap, a message naming the layer is written at (10, 10) of the target and
    // nothing else is drawn.
    if (!Cache().GetBitmap()) {
        const WString message =
            text::Format(u"Ombrix Layer %s : NO IMAGE AVAILABLE!", GetName().c_str());
        TextOut(target, 10, 10, message.c_str(), static_cast<int>(message.size()));
        return false;
    }
    // After a failed refresh the envelope and the bitmap disagree: draw only
    // what the bitmap covers.
    return Cache().Draw(target, *this, true);
}
