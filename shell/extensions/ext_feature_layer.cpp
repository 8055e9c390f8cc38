/*
 * Wraps a feature dataset opened by an extension module as a feature layer. OpenDataset gets a
 * handle from the module, reads the layer's name, fields, legend, coordinate system and flags
 * through it, and may claim the auxiliary port for the module. Most other methods pass the handle
 * and a property code to the module and convert rectangles between map and layer coordinates when
 * reprojecting. Field getters read the record last chosen by ReadRecord, held in m_currentRecord.
 * CloseHandle releases the port and the handle and is run on reopen, close and destruction.
 */
#include "shell/extensions/ext_feature_layer.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "core/config_xml_file.h"
#include "core/xml_node.h"
#include "crs/wkt.h"
#include "gps/aux_port.h"
#include "map/map_messages.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"
#include "resources/zres.h"
#include "shell/extensions/ext_image_layer.h"

namespace {

// The most a dBASE numeric field declares: its width is one byte of the
// field descriptor, and the program's own field dialog allows 15 decimals.
constexpr int kMaxNumericWidth = 255;
constexpr int kMaxNumericDecimals = 15;

ZnxRect ToZnx(const CDoubleRect& r) {
    return {r.xmin, r.ymin, r.xmax, r.ymax};
}
CDoubleRect FromZnx(const ZnxRect& r) {
    return CDoubleRect(r.xmin, r.ymin, r.xmax, r.ymax);
}

// Characters XML 1.0 allows in a document (production [2]); a value with
// any other cannot be written.
bool IsXmlText(WStringView text) {
    // Each UTF-16 unit is checked. Control characters below 0x20 are rejected except tab, line
    // feed and carriage return, and so are 0xFFFE and 0xFFFF.
    for (size_t i = 0; i < text.size(); ++i) {
        const WChar c = text[i];
        if (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) return false;
        if (c == 0xFFFE || c == 0xFFFF) return false;
        // A high surrogate must be followed by a low one, and the pair is then skipped as a unit.
        // A low surrogate with no high one before it fails.
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

}  // namespace

CLayerExtension* ExtensionOfLayer(CLayer* layer) {
    // A layer of the Extension kind that is neither of the two classes gives null.
    if (!layer || layer->GetKind() != LayerKind::Extension) return nullptr;
    if (auto* feature = dynamic_cast<CExtFeatureLayer*>(layer)) return feature->GetExtension();
    if (auto* image = dynamic_cast<CExtImageLayer*>(layer)) return image->GetExtension();
    return nullptr;
}

CExtFeatureLayer::CExtFeatureLayer(const LayerExtensionInfo* info)
    : m_info(info), m_extension(info ? static_cast<CLayerExtension*>(info->extension) : nullptr) {
    SetKind(LayerKind::Extension);
    SetCategory(LayerCategory::Feature);
    SetDisplayClass(DisplayClass::OtherFeatures);
}

CExtFeatureLayer::~CExtFeatureLayer() {
    CloseHandle();
}

int32_t CExtFeatureLayer::Property(int32_t code, int32_t index, int32_t subIndex, void* buffer) {
    const uint32_t handle = GetExtensionHandle();
    // 0 stands for "no answer" while no dataset is open, and callers read 0 as nothing found.
    return handle ? m_extension->LayerGetProperty(handle, code, index, subIndex, buffer) : 0;
}

WString CExtFeatureLayer::PropertyText(int32_t code, int32_t index, int32_t subIndex) {
    return ReadExtensionText(
        [&](char16_t* buffer) { return Property(code, index, subIndex, buffer); });
}

ZnxRect CExtFeatureLayer::ToLayerRect(const CDoubleRect& mapRect) const {
    // When reprojecting, the map rectangle's corners are converted into layer coordinates.
    if (!IsReprojecting()) return ToZnx(mapRect);
    CDoubleRect layerRect;
    MapToLayerCorners(mapRect, layerRect);
    return ToZnx(layerRect);
}

bool CExtFeatureLayer::ReadExtent(int record, CDoubleRect& mapExtent) {
    ZnxRect r{0, 0, 0, 0};
    // mapExtent is written even when the module answers 0 or less. It then comes from the zeroed
    // rectangle or from whatever the module left in it.
    const int32_t answer = Property(ZNEX_LAYER_EXTENT, record, 0, &r);
    const CDoubleRect layerRect = FromZnx(r);
    if (IsReprojecting())
        LayerToMapCorners(layerRect, mapExtent);
    else
        mapExtent = layerRect;
    return answer > 0;
}

HRESULT CExtFeatureLayer::Escape(VARIANT* arg1, VARIANT* arg2, VARIANT* arg3, VARIANT* result) {
    return m_extension ? m_extension->Escape(GetExtensionHandle(), arg1, arg2, arg3, result)
                       : E_NOTIMPL;
}

// ---- open and close ----

bool CExtFeatureLayer::OpenDataset(const WString& path) {
    if (!m_extension) return false;
    // Closing first releases any previous handle and the auxiliary port before a reopen.
    CloseHandle();
    const uint32_t handle = m_extension->LayerOpen(path.c_str(), win::GetMainWindow());
    if (!handle) return false;
    SetExtensionHandle(handle);
    SetName(PropertyText(ZNEX_LAYER_NAME, 0, 0));
    SetComments(PropertyText(ZNEX_LAYER_COMMENTS, 0, 0));

    // A module that needs the auxiliary port is refused while the port is already open. The claim
    // is set before Open so that lines reach the module, and it is cleared again if Open fails.
    if (Property(ZNEX_LAYER_FLAGS, 0, 0, nullptr) & ZNEX_LAYER_NEEDS_AUX) {
        CAuxPort* aux = CAuxPort::GetAux();
        if (aux && aux->IsOpen()) {
            ShowMapMessage(IDP_AUX_IN_USE, MB_OK | MB_ICONERROR, kBeepError);
            CloseHandle();
            return false;
        }
        if (aux) aux->SetClaim(m_extension, TokenToHandle<void*>(handle));
        // Line mode: the module gets every line through ZNExAUX.
        if (!aux || !aux->Open(nullptr, false)) {
            if (aux) aux->ClearClaim();
            ShowMapMessage(IDP_AUX_OPEN_ERROR, MB_OK | MB_ICONERROR, kBeepError);
            CloseHandle();
            return false;
        }
        // This makes CloseHandle close the port and clear the claim later.
        m_holdsAux = true;
    }

    const int fields = GetFieldCount();
    SetHasAttributes(fields > 0);
    SetIdentifiable(m_extension->LayerDialogIdentify != nullptr || fields > 0);
    SetHasLegendClasses(GetLegendClassCount() > 0);
    // The coordinate system is set before reprojectability is decided, because that decision needs
    // a layer coordinate system.
    SetCoordSys(GetCoordSys(), true);
    const int32_t flags = Property(ZNEX_LAYER_FLAGS, 0, 0, nullptr);
    SetReprojectable((flags & ZNEX_LAYER_REPROJECTABLE) && GetLayerCoordSys());
    UpdateReprojection();
    SetDynamic((flags & ZNEX_LAYER_DYNAMIC) != 0);
    ZnxRect r{0, 0, 0, 0};
    Property(ZNEX_LAYER_EXTENT, 0, 0, &r);
    SetExtent(FromZnx(r));
    return true;
}

// The port is released before the module's handle is closed. A second call finds the handle at 0
// and m_holdsAux false, so it only resets the record.
void CExtFeatureLayer::CloseHandle() {
    const uint32_t handle = GetExtensionHandle();
    if (m_holdsAux) {
        if (CAuxPort* aux = CAuxPort::GetAux()) {
            aux->Close();
            aux->ClearClaim();
        }
        m_holdsAux = false;
    }
    if (handle && m_extension) m_extension->LayerClose(handle);
    SetExtensionHandle(0);
    m_currentRecord = 0;
}

void CExtFeatureLayer::CloseDataset() {
    CloseHandle();
}

// ---- what the layer is ----

CCoordSys* CExtFeatureLayer::GetCoordSys() {
    // An empty WKT falls back to the base class. A WKT that does not parse gives null. Otherwise
    // the projection is released to the caller as a raw pointer.
    const WString wkt = PropertyText(ZNEX_LAYER_WKT, 0, 0);
    if (wkt.empty()) return CLayer::GetCoordSys();
    CWktCoordSys parser;
    if (!parser.ParseWkt(wkt)) return nullptr;
    return parser.CreateProjection().release();
}

void CExtFeatureLayer::GetExtent(CDoubleRect& extent) {
    // The reprojection state is refreshed first so that the extent conversion uses it.
    UpdateReprojection();
    ReadExtent(0, extent);
}

void CExtFeatureLayer::GetInfoText(WString& text) {
    // Each flag is written as 0 or 1, for example
    // "Reprojectable=1\r\nReprojecting=0\r\nDynamic=0\r\nAUX=1\r\n".
    text = text::Format(u"Reprojectable=%d\r\nReprojecting=%d\r\nDynamic=%d\r\nAUX=%d\r\n",
                        IsReprojectable() ? 1 : 0, IsReprojecting() ? 1 : 0, IsDynamic() ? 1 : 0,
                        m_holdsAux ? 1 : 0);
}

bool CExtFeatureLayer::HasIdentifyDialog() {
    return m_extension && m_extension->LayerDialogIdentify;
}

int CExtFeatureLayer::ShowIdentifyDialog(int record, const CDoubleRect* searchBox) {
    if (!HasIdentifyDialog() || !GetExtensionHandle()) return 0;
    // With no search box the module receives an all-zero rectangle.
    const ZnxRect box = searchBox ? ToLayerRect(*searchBox) : ZnxRect{0, 0, 0, 0};
    return m_extension->LayerDialogIdentify(GetExtensionHandle(), record, box);
}

bool CExtFeatureLayer::HasHyperlinkDialog() {
    return m_extension && m_extension->LayerDialogHyperlink;
}

int CExtFeatureLayer::ShowHyperlinkDialog(int record, const CDoubleRect* searchBox) {
    if (!HasHyperlinkDialog() || !GetExtensionHandle()) return 0;
    const ZnxRect box = searchBox ? ToLayerRect(*searchBox) : ZnxRect{0, 0, 0, 0};
    return m_extension->LayerDialogHyperlink(GetExtensionHandle(), record, box);
}

bool CExtFeatureLayer::HasPropertiesDialog() {
    return m_extension && m_extension->LayerDialogProperties;
}

int CExtFeatureLayer::ShowPropertiesDialog(HWND parent) {
    if (!HasPropertiesDialog() || !GetExtensionHandle()) return 0;
    return m_extension->LayerDialogProperties(GetExtensionHandle(), parent);
}

// ---- the map document ----

void CExtFeatureLayer::WriteXml(CConfigXmlFile& writer) {
    if (!GetExtensionHandle() || !m_extension->LayerSaveProperty) return;
    std::vector<std::pair<WString, WString>> properties;
    std::set<WString> names;
    // A module that never answers 0 must not hang the save.
    for (int index = 0; index < kMaxExtraProperties; ++index) {
        char16_t name[ZNEX_SAVE_NAME_SIZE] = {};
        char16_t value[ZNEX_SAVE_VALUE_SIZE] = {};
        if (!m_extension->LayerSaveProperty(GetExtensionHandle(), index, name, value)) break;
        // Termination is forced in case the module filled the whole buffer.
        name[ZNEX_SAVE_NAME_SIZE - 1] = 0;
        value[ZNEX_SAVE_VALUE_SIZE - 1] = 0;
        WString n(name), v(value);
        // One bad name or value would make the whole document unreadable.
        if (!IsXmlName(n) || !IsXmlText(v) || !names.insert(n).second) {
            std::fprintf(stderr, "zarnip: layer %s: extra property %d (%s) cannot be saved\n",
                         text::ToUtf8(GetName()).c_str(), index, text::ToUtf8(n).c_str());
            continue;
        }
        properties.emplace_back(std::move(n), std::move(v));
    }
    // No EXTRAPROPERTIES element is written when no property survives.
    if (properties.empty()) return;
    writer.BeginElement(-1, u"EXTRAPROPERTIES");
    for (const auto& [n, v] : properties) writer.WriteStringAttribute(n.c_str(), v);
    writer.EndStartTag(false);
}

void CExtFeatureLayer::ReadXml(const CXmlNode* layerElement) {
    if (!layerElement || !GetExtensionHandle() || !m_extension->LayerLoadProperty) return;
    const CXmlNode* extra = layerElement->FindChild(u"EXTRAPROPERTIES");
    if (!extra) return;
    // Each saved attribute goes back to the module in the element's order.
    for (const auto& [name, value] : extra->GetAttributes())
        m_extension->LayerLoadProperty(GetExtensionHandle(), name.c_str(), value.c_str());
}

// ---- drawing ----

bool CExtFeatureLayer::Draw(HDC target, HDC second, double mapScale) {
    if (!GetExtensionHandle()) return false;
    ZnxDrawRecord record{};
    record.targetDc = HandleToToken(target);
    record.secondDc = HandleToToken(second);
    record.area = ToLayerRect(GetDrawExtent());
    record.mapScale = mapScale;
    // The device rectangle is inclusive: a width of 640 gives 0 to 639.
    record.device = {0, 0, GetDeviceWidth() - 1, GetDeviceHeight() - 1};
    m_extension->LayerDraw(GetExtensionHandle(), &record);
    return true;
}

void CExtFeatureLayer::DrawFeatureSymbol(int record, HDC dc, const RECT& rect) {
    const int32_t legendClass = Property(ZNEX_LAYER_CLASS_OF, record, 0, nullptr);
    // A class of -1 means the record has no symbol, so nothing is drawn.
    if (legendClass == -1) return;
    DrawRecord(legendClass, dc, rect);
}

// ---- fields and records ----

int CExtFeatureLayer::GetFieldCount() {
    const int32_t count = Property(ZNEX_LAYER_FIELD_COUNT, 0, 0, nullptr);
    // A negative count from the module becomes 0.
    return count > 0 ? count : 0;
}

WString CExtFeatureLayer::GetFieldName(int field) {
    return PropertyText(ZNEX_LAYER_FIELD_NAME, 0, field);
}

WChar CExtFeatureLayer::GetFieldType(int field) {
    const int32_t type = Property(ZNEX_LAYER_FIELD_TYPE, 0, field, nullptr);
    // The type is a character code. A value outside 1 to 0xFFFF gives 0, which GetFieldText turns
    // into empty text.
    return type > 0 && type <= 0xFFFF ? static_cast<WChar>(type) : 0;
}

int CExtFeatureLayer::GetFieldWidth(int field) {
    return Property(ZNEX_LAYER_FIELD_WIDTH, 0, field, nullptr);
}

int CExtFeatureLayer::GetFieldDecimals(int field) {
    return Property(ZNEX_LAYER_FIELD_DECIMALS, 0, field, nullptr);
}

int CExtFeatureLayer::GetFieldText(int field, WString& text, const void* record) {
    (void)record;
    text.clear();
    switch (GetFieldType(field)) {
        case u'C': {
            // The module writes into a buffer of the field's width + 1; what
            // it writes past the width is not the field's.
            const int width = GetFieldWidth(field);
            // A width outside 1 to kMaxExtensionText leaves the text empty.
            if (width < 1 || width > kMaxExtensionText) break;
            std::vector<char16_t> buffer(static_cast<size_t>(width) + 1, u'\0');
            Property(ZNEX_LAYER_FIELD_VALUE, m_currentRecord, field, buffer.data());
            buffer[static_cast<size_t>(width)] = u'\0';
            text = buffer.data();
            break;
        }
        case u'D': {
            int year = 0, month = 0, day = 0;
            GetFieldDate(field, year, month, day);
            // Year 5, month 1 and day 9 give "00050109".
            text = text::Format(u"%04d%02d%02d", year, month, day);
            break;
        }
        case u'L':
            text = GetFieldLogical(field) ? u"True" : u"False";
            break;
        case u'N': {
            // Held to what a dBASE numeric field can declare, as the text case
            // is held to its buffer: a module's width or decimals of two
            // billion would cost every identify, list, label and search of
            // the field gigabytes of padding.
            const int width = std::clamp(GetFieldWidth(field), 0, kMaxNumericWidth);
            const int decimals = std::clamp(GetFieldDecimals(field), 0, kMaxNumericDecimals);
            // A width of 10, 2 decimals and the value 3.14159 give "      3.14".
            text = text::Format(u"%*.*f", width, decimals, GetFieldNumber(field));
            break;
        }
        default:
            break;
    }
    return static_cast<int>(text.size());
}

double CExtFeatureLayer::GetFieldNumber(int field, const void* record) {
    (void)record;
    double value = 0;
    // The record pointer is ignored, and the value comes from the record last set by ReadRecord.
    Property(ZNEX_LAYER_FIELD_VALUE, m_currentRecord, field, &value);
    return value;
}

bool CExtFeatureLayer::GetFieldLogical(int field, const void* record) {
    (void)record;
    int32_t value = 0;
    Property(ZNEX_LAYER_FIELD_VALUE, m_currentRecord, field, &value);
    return value != 0;
}

bool CExtFeatureLayer::GetFieldDate(int field, int& year, int& month, int& day,
                                    const void* record) {
    (void)record;
    ZnxDate date{};
    Property(ZNEX_LAYER_FIELD_VALUE, m_currentRecord, field, &date);
    year = date.year;
    month = date.month;
    day = date.day;
    // This is true whenever a handle is open, even when the module filled nothing and the date
    // stays at zeros.
    return GetExtensionHandle() != 0;
}

bool CExtFeatureLayer::GetFeatureExtent(int record, CDoubleRect& extent) {
    if (!GetExtensionHandle()) return false;
    // Record 0 does not change the module's current record before the extent is read.
    if (record != 0) Property(ZNEX_LAYER_CURRENT, record, 0, nullptr);
    return ReadExtent(record, extent);
}

bool CExtFeatureLayer::ReadRecord(int record, void* buffer) {
    (void)buffer;
    // m_currentRecord changes even when the module refuses the record, so later field reads use
    // it.
    m_currentRecord = record;
    return Property(ZNEX_LAYER_CURRENT, record, 0, nullptr) == 1;
}

bool CExtFeatureLayer::WriteRecord(int record, const void* buffer) {
    (void)buffer;
    if (!GetExtensionHandle() || !m_extension->LayerSetProperty) return false;
    // The record number goes to the module as the value of the current-record property, with index
    // 0.
    return m_extension->LayerSetProperty(GetExtensionHandle(), ZNEX_LAYER_CURRENT, 0, 0, record) ==
           1;
}

int CExtFeatureLayer::FindNext(int record, const CDoubleRect* extent) {
    if (!GetExtensionHandle() || !m_extension->LayerQuery) return 0;
    ZnxRect rect{0, 0, 0, 0};
    if (extent) rect = ToLayerRect(*extent);
    const int32_t found =
        m_extension->LayerQuery(GetExtensionHandle(), record, extent ? &rect : nullptr, 0);
    // The last argument is 0 here and 1 in HitTest. A result of 0 or less means nothing was found.
    return found > 0 ? found : 0;
}

int CExtFeatureLayer::HitTest(const DoublePoint& point, double* distance, double tolerance,
                              const CDoubleRect& searchExtent) {
    (void)searchExtent;
    if (!GetExtensionHandle() || !m_extension->LayerQuery) return 0;
    // The search box is a square around the point: (10, 20) with a tolerance of 2 gives (8, 18) to
    // (12, 22).
    const ZnxRect rect = ToLayerRect(CDoubleRect(point.x - tolerance, point.y - tolerance,
                                                 point.x + tolerance, point.y + tolerance));
    const int32_t found = m_extension->LayerQuery(GetExtensionHandle(), 0, &rect, 1);
    if (found <= 0) return 0;
    // Any hit is reported at distance 0.
    if (distance) *distance = 0;
    return found;
}

// ---- legend ----

int CExtFeatureLayer::GetLegendClassCount() {
    const int32_t count = Property(ZNEX_LAYER_CLASS_COUNT, 0, 0, nullptr);
    return count > 0 ? count : 0;
}

WString CExtFeatureLayer::GetString302(int record) {
    return PropertyText(ZNEX_LAYER_CLASS_VALUE, 0, record);
}

WString CExtFeatureLayer::GetString301(int record) {
    return PropertyText(ZNEX_LAYER_CLASS_LABEL, 0, record);
}

bool CExtFeatureLayer::GetRecordFlag(int record) {
    // Only bit 0 of the class flags counts.
    return (Property(ZNEX_LAYER_CLASS_FLAGS, 0, record, nullptr) & 1) != 0;
}

void CExtFeatureLayer::SetRecordFlag(int record, bool on) {
    if (!GetExtensionHandle() || !m_extension->LayerSetProperty) return;
    // This is a read-modify-write that keeps the other bits: flags of 6 with on give 7.
    int32_t flags = Property(ZNEX_LAYER_CLASS_FLAGS, 0, record, nullptr);
    flags = on ? (flags | 1) : (flags & ~1);
    m_extension->LayerSetProperty(GetExtensionHandle(), ZNEX_LAYER_CLASS_FLAGS, 0, record, flags);
}

void CExtFeatureLayer::DrawRecord(int record, HDC dc, const RECT& rect) {
    if (!GetExtensionHandle() || !m_extension->LayerDrawSymbol) return;
    // The cell is built from the rectangle's edges in the same order.
    const ZnxCellRect cell{rect.left, rect.top, rect.right, rect.bottom};
    m_extension->LayerDrawSymbol(GetExtensionHandle(), record, dc, &cell, 0);
}

bool CExtFeatureLayer::DialogSymbol(HWND window, int record) {
    if (!window || !GetExtensionHandle() || !m_extension->LayerDialogSymbol) return false;
    // Any nonzero answer from the module counts as true.
    return m_extension->LayerDialogSymbol(GetExtensionHandle(), window, record) != 0;
}
