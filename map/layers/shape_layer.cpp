/*
 * Shows a shapefile and its attribute table as a map layer and lets it be edited. OpenDataset
 * opens the file set, refuses types other than points, lines, polygons and multipoints, reads the
 * .znl layer file beside it (name, scale range, locale, scripts, renderer, labels) and opens any
 * spatial index; map documents add their own settings through ReadXml and save them with WriteXml.
 * Record numbers passed in and out count from 1, while the shape and table calls count from 0.
 * Entering edit mode drops the spatial index, and leaving it packs the records or rebuilds the
 * index. Appends go through a lazily attached feature writer and report failures to the user.
 */
#include "map/layers/shape_layer.h"

#include <cfloat>
#include <stdexcept>
#include <vector>

#include "core/config_xml_file.h"
#include "core/path.h"
#include "core/xml_node.h"
#include "crs/coord_sys.h"
#include "formats/dbf/dbf_codepage.h"
#include "formats/dbf/dbf_field.h"
#include "formats/shape/shape_builders.h"
#include "formats/shape/shape_draw.h"
#include "formats/shape/shape_geometry.h"
#include "formats/shape/shp_visit.h"
#include "formats/shape/spatial_index.h"
#include "map/map_messages.h"
#include "map/services/preferences.h"
#include "map/services/script_events.h"
#include "map/services/shape_pack_ui.h"
#include "platform/fs/fs.h"
#include "platform/res/resource.h"
#include "platform/win/winconst.h"
#include "platform/win/window.h"
#include "resources/zres.h"
#include "resources/zres_damage.h"

namespace {

// Read only in the constructor, so a factory set later reaches only layers made after it.
LayerFormsFactory g_formsFactory = nullptr;

// "0x409" or "1033".
bool ParseLocaleId(const WString& text, DWORD& out) {
    // Surrounding space is ignored; empty or malformed text returns false and leaves out as it
    // was, so callers keep their default.
    WString t = text::Trim(text);
    if (t.empty()) return false;
    unsigned long value = 0;
    size_t i = 0;
    int base = 10;
    // The prefix needs a digit after it: "0x" alone is read as decimal and fails on the x.
    // Example: "0x409" gives 4 × 256 + 9 = 1033.
    if (t.size() > 2 && t[0] == u'0' && (t[1] == u'x' || t[1] == u'X')) {
        base = 16;
        i = 2;
    }
    for (; i < t.size(); ++i) {
        WChar c = t[i];
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return false;
        value = value * base + digit;
        if (value > 0xFFFFFFFFul) return false;
    }
    out = static_cast<DWORD>(value);
    return true;
}

// The plain, Z and M point, polyline and polygon types; multipoints open without editing and
// OpenDataset refuses anything else.
bool IsEditableType(int type) {
    switch (type) {
        case kShapePoint:
        case kShapePolyline:
        case kShapePolygon:
        case kShapePointZ:
        case kShapePolylineZ:
        case kShapePolygonZ:
        case kShapePointM:
        case kShapePolylineM:
        case kShapePolygonM:
            return true;
        default:
            return false;
    }
}

// Stands in when no factory is set or it returns null, so m_forms is never null once the
// constructor ends.
class CNullLayerForms : public ILayerForms {
public:
    bool ReadForms(const CXmlNode*, DWORD) override { return false; }
    void* GetForm(bool) override { return nullptr; }
};

}  // namespace

void SetLayerFormsFactory(LayerFormsFactory factory) {
    g_formsFactory = factory;
}

LayerFormsFactory GetLayerFormsFactory() {
    return g_formsFactory;
}

CShapeLayer::CShapeLayer() {
    SetHasAttributes(true);
    SetIdentifiable(true);
    SetKind(LayerKind::Shape);
    m_labelField = 0;
    // autopack starts from the preferences; the layer file may override it.
    m_autopack = GetPreferences()->Data().layers.autopack;
    ScriptHost() = GetScriptServices()->CreateScriptHost();
    // Each layer gets its own script host, which the forms factory receives.
    if (g_formsFactory) m_forms = g_formsFactory(ScriptHost().get());
    if (!m_forms) m_forms = std::make_unique<CNullLayerForms>();
}

CShapeLayer::~CShapeLayer() {
    CloseDataset();
    // Forms are released only after CloseDataset has stopped the script engine.
    m_forms.reset();
}

// ---- open and close ----

bool CShapeLayer::OpenDataset(const WString& path) {
    // Reopening closes the previous dataset first.
    if (GetHandle()) CLayer::Close();
    if (!m_file.Open(path.c_str(), 0)) return false;
    // Taps and draws read through views kept while the layer is open.
    ShpKeepViews(GetHandle(), 1);
    // Only the editable types and multipoints stay open; any other type closes the file and fails.
    int type = ShpGetShapeType(GetHandle());
    if (IsEditableType(type)) {
        m_canEdit = true;
    } else if (type == kShapeMultiPoint || type == kShapeMultiPointZ || type == kShapeMultiPointM) {
        m_canEdit = false;
    } else {
        m_file.Close(true);
        return false;
    }
    // Files that disagree are read as far as they are sound; the user
    // learns why features may be missing and why the layer takes no edits.
    if (ShpIsDamaged(GetHandle()))
        ShowMapMessage(IDP_SHAPEFILE_DAMAGED, MB_OK | MB_ICONEXCLAMATION, kBeepExclamation,
                       {WString(ShpGetPath(GetHandle())), ShapefileDamageText(GetHandle())});
    SetDisplayClass(ShapeTypeToDisplayClass(type));
    CDoubleRect empty;
    empty.SetEmpty();
    // The stored extent is emptied; this class's GetExtent reads the file's bounds on each call.
    SetExtent(empty);
    m_labelField = FindLabelField();
    SetDefaultSymbol();
    // The result is ignored: a missing or unusable layer file leaves the layer open with default
    // symbols.
    ReadLayerFile(path);
    OpenSpatialIndex();
    // Taps on points go through the points held in memory once they are
    // made, on a thread of their own from now on, with or without an index
    // (most files from other tools have none); until then through the index
    // or every record.
    m_file.PreparePoints();
    return true;
}

void CShapeLayer::CloseDataset() {
    if (!GetHandle()) return;
    // Edit mode is left while the handle still exists, since ending it may pack the records or
    // rebuild the index.
    if (IsOpenForEdit()) SetEditMode(false);
    if (ScriptHost() && ScriptHost()->IsStarted()) ScriptHost()->StopEngine();
    m_file.Close(true);
    CloseSpatialIndex();
    // Cleared so the next dataset does not inherit the previous one's index rebuild.
    m_hadIndex = false;
}

CCoordSys* CShapeLayer::GetCoordSys() {
    CCoordSys* system = CLayer::GetCoordSys();
    if (!system || !system->IsGeographic() || !GetHandle()) return system;
    CDoubleRect e;
    GetExtent(e);
    // A geographic system fits only extents within ±180 by ±90; bounds such as 500000 to 600000 in
    // x make this return null.
    if (e.xmin >= -180 && e.xmax <= 180 && e.ymin >= -90 && e.ymax <= 90) return system;
    // The base's system is deleted here, so the caller owns whatever is returned.
    delete system;
    // The mismatch is told once per layer; later calls return null silently.
    if (!m_toldCoordSysMismatch) {
        m_toldCoordSysMismatch = true;
        WString name = GetName().empty() ? GetDatasetPath().GetFileName() : GetName();
        ShowMapMessage(IDP_COORDSYS_NOT_FIT, MB_OK | MB_ICONEXCLAMATION, kBeepExclamation, {name});
    }
    return nullptr;
}

// ---- the layer file ----

bool CShapeLayer::ReadLayerFile(const WString& datasetPath) {
    WString path = SideFilePath(datasetPath, u"znl");
    fs::Resolved resolved;
    // No layer file is not an error: nothing is shown and false is returned.
    if (!fs::ResolvePath(path, &resolved) || !resolved.exists) return false;
    CXmlDocument doc;
    // A layer file the user put there but that cannot be used must not leave
    // them wondering why the layer draws with default symbols, nor what is
    // wrong with it.
    fs::SetLastError(fs::kErrorSuccess);
    if (!doc.LoadFile(path) || !doc.GetRoot()) {
        WString reason = doc.GetErrorText();
        // The parser's text comes first; the last error cleared before loading supplies a
        // file-system reason when the parser has none.
        if (reason.empty()) reason = fs::ErrorText(fs::GetLastError());
        ShowMapMessage(IDP_ERROR_PARSING, MB_OK | MB_ICONERROR, kBeepError, {path}, reason);
        return false;
    }
    const CXmlNode* root = doc.GetRoot();
    // Any other root name refuses the whole file with a message.
    if (root->GetName() != u"Zarnip") {
        ShowMapMessage(IDP_ROOT_NOT_ZARNIP, MB_OK | MB_ICONERROR, kBeepError, {path});
        return false;
    }
    const CXmlNode* layer = doc.FindElement(u"LAYER", true);
    // A layer file without a LAYER element changes nothing and shows nothing.
    if (!layer) return false;

    SetName(layer->GetAttribute(u"name"));
    // A missing attribute keeps the preference value.
    m_autopack = layer->GetAttributeBool(u"autopack", m_autopack);
    // The desktop exporter writes the layer's scale range here; a map
    // document's own values are read afterwards and win.
    double minScale = GetMinScale(), maxScale = GetMaxScale();
    ReadScaleText(layer->GetAttribute(u"minscale"), minScale);
    ReadScaleText(layer->GetAttribute(u"maxscale"), maxScale);
    SetMinScale(minScale);
    SetMaxScale(maxScale);

    if (const CXmlNode* locale = layer->FindChild(u"LOCALE")) {
        DWORD lcid = GetPreferences()->Data().locale.lcid;
        // The preferences' lcid stays when the attribute is missing or malformed.
        ParseLocaleId(locale->GetAttribute(u"lcid"), lcid);
        SetLocale(static_cast<int32_t>(lcid), locale->GetAttributeInt(u"codepage", 0));
        // The low 10 bits are the Windows primary language; Arabic (0x01) and Hebrew (0x0D) turn
        // on right-to-left, e.g. 0x40D & 0x3FF = 0x0D.
        DWORD primary = lcid & 0x3FF;
        SetRightToLeft(primary == 0x01 || primary == 0x0D);
        // The table's code page changes only for a positive code page the text helpers support.
        if (GetCodePage() > 0 && text::IsCodePageSupported(static_cast<unsigned>(GetCodePage())))
            DbfSetCodePage(GetTable(), static_cast<unsigned>(GetCodePage()));
    }

    IScriptServices* scripts = GetScriptServices();
    // The script engine starts only when the layer file has event attributes, forms or a SCRIPT
    // element.
    if (scripts->HasEventAttributes(layer, nullptr) || layer->FindChild(u"FORMS") ||
        doc.FindElement(u"SCRIPT", true))
        StartLayerScripts(root, layer);

    // Only a renderer read from the file turns on legend classes and renderer drawing; its field
    // lookups need the table already open.
    bool read = m_renderer.ReadXml(layer);
    SetHasLegendClasses(read);
    SetUsesRenderer(read);
    if (read) LookUpRendererFields();

    ReadLabels(layer);
    // No hyperlink name gives -1; otherwise FindField's result is kept as it comes.
    SetHyperlinkField(m_renderer.HyperlinkField().empty()
                          ? -1
                          : m_file.GetTable().FindField(m_renderer.HyperlinkField().c_str()));
    GetBookmarks().ReadXml(layer, false);
    return true;
}

// Labels stay on only when their field exists.
void CShapeLayer::ReadLabels(const CXmlNode* layer) {
    // Without a label section the field chosen by FindLabelField in OpenDataset stays.
    if (!m_labelRenderer.ReadFromLayer(layer)) return;
    CDbfTable& table = m_file.GetTable();
    int field = table.FindField(m_labelRenderer.GetField().c_str());
    // A missing named field hides the labels but keeps the earlier label field.
    if (field >= 0)
        m_labelField = field;
    else
        m_labelRenderer.Show(false);
    const WString& rotation = m_labelRenderer.GetRotationField();
    m_labelRotationField = rotation.empty() ? -1 : table.FindField(rotation.c_str());
}

void CShapeLayer::LookUpRendererFields() {
    CDbfTable& table = m_file.GetTable();
    m_rendererField =
        m_renderer.LookupField().empty() ? -1 : table.FindField(m_renderer.LookupField().c_str());
    m_symbolRotationField = m_renderer.RotationField().empty()
                                ? -1
                                : table.FindField(m_renderer.RotationField().c_str());
}

void CShapeLayer::StartLayerScripts(const CXmlNode* root, const CXmlNode* layer) {
    if (!ScriptHost()) return;
    IScriptServices* scripts = GetScriptServices();
    WString language;
    scripts->GetScriptLanguage(root, language);
    // An engine that does not start leaves the layer without scripts and without forms.
    if (!ScriptHost()->StartEngine(language.empty() ? nullptr : language.c_str())) return;
    if (root->GetAttributeBool(u"debug", false)) ScriptHost()->EnableDebugging(true);
    // The application's objects come before "Layer".
    scripts->RegisterSystemObjects(ScriptHost().get());
    // The host keeps its own reference.
    ScriptHost()->AddNamedItem(u"Layer", GetScriptObject(false), 6);
    ScriptHost()->BindElementEvents(layer, u"Layer");
    ScriptHost()->RunScriptElements(root);
    // Forms are read after the scripts ran, with the layer's locale id.
    if (const CXmlNode* forms = layer->FindChild(u"FORMS"))
        m_forms->ReadForms(forms, static_cast<DWORD>(GetLocaleId()));
    ScriptHost()->SetScriptState(ScriptState::Connected);
}

void* CShapeLayer::GetForm(bool edit) {
    return m_forms ? m_forms->GetForm(edit) : nullptr;
}

// ---- map documents ----

void CShapeLayer::WriteXml(CConfigXmlFile& writer) {
    // A hyperlink is written only for a field index inside the table.
    if (GetHyperlinkField() >= 0 && GetHyperlinkField() < GetFieldCount()) {
        writer.BeginElement(-1, u"HYPERLINK");
        writer.WriteStringAttribute(u"field", GetFieldName(GetHyperlinkField()));
        writer.EndStartTag(false);
    }
    writer.StartElement(-1, u"SYMBOLOGY", true);
    writer.BeginElement(-1, u"SIMPLERENDERER");
    // visible is false when the renderer drew; ReadXml sets UsesRenderer to its opposite, so a
    // layer with a renderer but no legend classes comes back not using it.
    writer.WriteBoolAttribute(u"visible", !(UsesRenderer() && HasLegendClasses()));
    writer.EndStartTag(true);
    m_defaultSymbol.WriteXml(writer);
    writer.EndElement(-1, u"SIMPLERENDERER");
    // Labels name their field only when the label field is a valid index.
    if (m_labelField >= 0 && m_labelField < GetFieldCount()) {
        const WString field = GetFieldName(m_labelField);
        m_labelRenderer.WriteXml(writer, &field);
    } else {
        m_labelRenderer.WriteXml(writer);
    }
    writer.EndElement(-1, u"SYMBOLOGY");
}

void CShapeLayer::ReadXml(const CXmlNode* layerElement) {
    if (!layerElement) return;
    LoadProperties(layerElement);
    if (const CXmlNode* link = layerElement->FindChild(u"HYPERLINK")) {
        WString name = link->GetAttribute(u"field");
        SetHyperlinkField(name.empty() ? -1 : m_file.GetTable().FindField(name.c_str()));
    }
    const CXmlNode* symbology = layerElement->FindChild(u"SYMBOLOGY");
    if (!symbology) return;
    if (const CXmlNode* simple = symbology->FindChild(u"SIMPLERENDERER")) {
        m_defaultSymbol.ReadXml(simple, true);
        // A missing visible attribute keeps the current renderer use.
        SetUsesRenderer(!simple->GetAttributeBool(u"visible", !UsesRenderer()));
    }
    ReadLabels(layerElement);
}

// ---- extent and information ----

void CShapeLayer::GetExtent(CDoubleRect& extent) {
    extent.SetEmpty();
    if (!GetHandle()) return;
    ShpGetBounds(GetHandle(), &extent);
    // Zero-width or zero-height bounds widen by one unit on each side: a single point at x = 5
    // gives 4 to 6.
    if (extent.xmax - extent.xmin < 1e-13) {
        extent.xmin -= 1.0;
        extent.xmax += 1.0;
    }
    if (extent.ymax - extent.ymin < 1e-13) {
        extent.ymin -= 1.0;
        extent.ymax += 1.0;
    }
}

void CShapeLayer::GetInfoText(WString& out) {
    DbfHandle table = GetTable();
    // Without a table the language driver id is 0.
    int ldid = table ? DbfGetLanguageDriverId(table) : 0;
    out = text::Format(u"%d Features\r\nDBF Codepage : %u (0x%02X)\r\nCodepage in use : %u\r\n\r\n",
                       ShpGetRecordCount(GetHandle()), DbfLdidToCodePage(ldid),
                       static_cast<unsigned>(ldid), table ? DbfGetCodePage(table) : 0u);
    if (HasSpatialIndex()) out += u"Using Spatial Index\r\n";
}

void CShapeLayer::OnViewChanged() {
    if (!GetHandle()) return;
    RECT device{0, 0, GetDeviceWidth(), GetDeviceHeight()};
    // Maps the draw extent onto a device rectangle from 0,0 to the device size for the file's
    // drawing calls.
    ShpSetDrawTransform(GetHandle(), device, &GetDrawExtent());
}

// ---- records ----

int CShapeLayer::GetFieldCount() {
    return m_file.GetTable().GetFieldCount();
}
WString CShapeLayer::GetFieldName(int field) {
    return m_file.GetTable().GetFieldName(field);
}
int CShapeLayer::GetFieldDecimals(int field) {
    return DbfGetFieldDecimals(GetTable(), field);
}
int CShapeLayer::GetFieldWidth(int field) {
    return DbfGetFieldLength(GetTable(), field);
}
WChar CShapeLayer::GetFieldType(int field) {
    // Through unsigned char, so type bytes above 0x7F do not sign-extend.
    return static_cast<WChar>(static_cast<unsigned char>(DbfGetFieldType(GetTable(), field)));
}

int CShapeLayer::GetFieldText(int field, WString& out, const void* record) {
    return m_file.GetTable().GetFieldTextLen(field, out, static_cast<const uint8_t*>(record));
}

double CShapeLayer::GetFieldNumber(int field, const void* record) {
    return DbfGetNumber(GetTable(), field, static_cast<const uint8_t*>(record));
}

bool CShapeLayer::GetFieldLogical(int field, const void* record) {
    return DbfGetLogical(GetTable(), field, static_cast<const uint8_t*>(record)) != 0;
}

bool CShapeLayer::GetFieldDate(int field, int& year, int& month, int& day, const void* record) {
    DbfDateTime date{};
    // The outputs stay zero when the date cannot be read.
    year = month = day = 0;
    if (!DbfGetDate(GetTable(), field, &date, static_cast<const uint8_t*>(record))) return false;
    year = date.year;
    month = date.month;
    day = date.day;
    return true;
}

bool CShapeLayer::ReadRecord(int record, void* buffer) {
    // Layer records count from 1, table rows from 0.
    return DbfReadRecord(GetTable(), record - 1, static_cast<uint8_t*>(buffer)) != 0;
}

bool CShapeLayer::WriteRecord(int record, const void* buffer) {
    return Writer().WriteRow(record - 1, static_cast<const uint8_t*>(buffer));
}

bool CShapeLayer::GetFeatureExtent(int record, CDoubleRect& extent) {
    // The buffer grows to the record, whatever it held before.
    const ShapeRecord* shape = record == 0 ? m_file.GetBuffer() : m_file.ReadIntoBuffer(record - 1);
    if (!shape) return false;
    return ShpGetShapeBounds(shape, &extent);
}

bool CShapeLayer::IsNullFeature(int record) {
    return m_file.IsNullShape(record - 1) != 0;
}

// Start with record 0 and pass each returned number back in; 0 ends the search.
int CShapeLayer::FindNext(int record, const CDoubleRect* extent) {
    ShpHandle h = GetHandle();
    if (!h) return 0;
    int count = ShpGetRecordCount(h);
    if (extent && HasSpatialIndex()) {
        if (record == 0) {
            // The query fills result set 2, which later calls keep reading; only record 0 runs it
            // again.
            m_searchCount = m_index->QueryRect(*extent, 2);
            if (m_searchCount <= 0) return 0;
        }
        const ERecordSet* found = m_index->GetResultSet(2);
        if (!found) return 0;
        // Index hits are candidates: each is read and its bounds tested against the extent, and a
        // number past the record count ends the loop.
        for (int number = found->FindNext(record); number > 0 && number <= count;
             number = found->FindNext(number)) {
            CDoubleRect box;
            ShapeRecord* shape = ShpReadShape(h, number - 1);
            if (shape && ShpGetShapeBounds(shape, &box) && box.Intersects(*extent)) return number;
        }
        return 0;
    }
    // A 1-based record number used as a 0-based cursor points at the record after it.
    if (record == 0)
        m_searchCursor = 0;
    else
        m_searchCursor = record;
    while (m_searchCursor < count) {
        int index = m_searchCursor++;
        // Null shapes are never returned.
        if (m_file.IsNullShape(index)) continue;
        if (!extent) {
            // A record of a damaged set that cannot be read is passed over.
            if (ShpIsDamaged(h) && !ShpReadShape(h, index)) continue;
            return index + 1;
        }
        CDoubleRect box;
        ShapeRecord* shape = ShpReadShape(h, index);
        if (shape && ShpGetShapeBounds(shape, &box) && box.Intersects(*extent)) return index + 1;
    }
    return 0;
}

int CShapeLayer::HitTest(const DoublePoint& point, double* distance, double tolerance,
                         const CDoubleRect& searchExtent) {
    if (!GetHandle()) return 0;
    // The index is used only when open; a miss (-1) becomes 0.
    const int index = m_file.HitTestNear(
        point, distance, tolerance, HasSpatialIndex() ? m_index.get() : nullptr, &searchExtent);
    return index >= 0 ? index + 1 : 0;
}

// ---- edit mode ----

bool CShapeLayer::CanEdit() {
    ShpHandle h = GetHandle();
    // Needs an editable shape type, an edit slot for the display class and writable files.
    return h && m_canEdit && EditSlot(GetDisplayClass()) >= 0 && ShpIsFileWritable(h) != 0;
}

bool CShapeLayer::IsOpenForEdit() {
    return GetHandle() && ShpIsWritable(GetHandle()) != 0;
}

bool CShapeLayer::SetEditMode(bool on) {
    ShpHandle h = GetHandle();
    if (!h) return false;
    // A damaged set is read, never written.
    if (on && ShpIsDamaged(h)) return false;
    // The callback runs before leaving edit mode, which may pack or re-index the records.
    if (!on && m_beforeRecordsChange) m_beforeRecordsChange();
    if (!ShpSetWritable(h, on ? 1 : 0)) return false;
    if (on) {
        // Edits would outdate the index: it is deleted while m_hadIndex still remembers it for the
        // rebuild on leaving.
        DeleteSpatialIndex();
    } else if (m_autopack) {
        // The pack tells its own failure; the records stay as they were.
        (void)Pack(true);
    } else if (m_hadIndex) {
        BuildSpatialIndex();
    }
    return true;
}

WString CShapeLayer::GetEditModeRefusal() {
    ShpHandle h = GetHandle();
    // Empty when no dataset is open.
    if (!h) return {};
    if (ShpIsDamaged(h))
        return res::FormatMessageText(LoadMapString(IDS_WRITE_DAMAGED), {ShapefileDamageText(h)});
    uint32_t system = 0;
    // Without damage the reason is the system error the shape file last recorded.
    ShpGetError(h, &system);
    return fs::ErrorText(system);
}

WString ShapefileDamageText(ShpHandle h) {
    ShpDamage d;
    if (!ShpGetDamage(h, &d)) return {};
    // Each kind names the file that is wrong (null: the .shp itself).
    struct Told {
        int kind;
        UINT id;
        const WChar* extension;
    };
    static const Told kTold[] = {
        {kShpDamageShxCut, IDS_DAMAGE_SHX_CUT, u"shx"},
        {kShpDamageDbfCut, IDS_DAMAGE_DBF_CUT, u"dbf"},
        {kShpDamageShpCut, IDS_DAMAGE_SHP_CUT, nullptr},
        {kShpDamageRowCount, IDS_DAMAGE_ROW_COUNT, u"dbf"},
        {kShpDamageEntryPastEnd, IDS_DAMAGE_ENTRY_PAST_END, u"shx"},
        {kShpDamageEntryOverlap, IDS_DAMAGE_ENTRY_OVERLAP, u"shx"},
    };
    const Told* told = nullptr;
    for (const Told& t : kTold)
        if (t.kind == d.kind) told = &t;
    if (!told) return {};
    const WString shp = ShpGetPath(h);
    auto number = [](int64_t n) { return text::Format(u"%lld", static_cast<long long>(n)); };
    // Index entries name records (counted from 1); the rest, what was found
    // against what was expected.
    const bool entry = d.kind == kShpDamageEntryPastEnd || d.kind == kShpDamageEntryOverlap;
    return res::FormatMessageText(
        LoadMapString(told->id),
        {told->extension ? SideFilePath(shp, told->extension) : shp,
         number(entry ? d.record + 1 : d.found), number(entry ? d.other + 1 : d.expected)});
}

WString ShapefileWriteFailureText(ShpHandle h, const CFeatureWriter& writer) {
    // Checks go from the file's state to the writer's system error, then the file-size limit, and
    // last the writer's own text.
    if (ShpIsDamaged(h))
        return res::FormatMessageText(LoadMapString(IDS_WRITE_DAMAGED), {ShapefileDamageText(h)});
    // Files opened for reading only (read-only media) refuse every write.
    if (h && !ShpIsWritable(h)) return LoadMapString(IDS_WRITE_READ_ONLY);
    const uint32_t system = writer.SystemError();
    switch (system) {
        case fs::kErrorDiskFull:
            return LoadMapString(IDS_WRITE_DISK_FULL);
        case fs::kErrorAccessDenied:
        case fs::kErrorWriteProtect:
            return LoadMapString(IDS_WRITE_READ_ONLY);
        default:
            break;
    }
    if (ShpGetError(h) == kShpErrFileLimit) return LoadMapString(IDS_WRITE_SIZE_LIMIT);
    WString text = writer.ErrorText();
    // The system text is added only for a real error, after a newline when the writer had text.
    if (system != fs::kErrorSuccess) text += (text.empty() ? u"" : u"\n") + fs::ErrorText(system);
    return text;
}

bool CShapeLayer::Pack(bool force) {
    if (!GetHandle()) return false;
    // The callback runs before the pack renumbers records.
    if (m_beforeRecordsChange) m_beforeRecordsChange();
    int before = ShpGetRecordCount(GetHandle());
    CPlatformPackUi platformUi;
    // A pack UI set on the layer wins over the platform's progress window.
    IPackUi& ui = m_packUi ? *m_packUi : static_cast<IPackUi&>(platformUi);
    if (!PackShapefile(m_file, false, ui)) return false;
    // The packed records are numbered anew: their points are made again.
    m_file.PreparePoints();
    // The index is rebuilt only if the layer had one, and then when forced or the record count
    // changed. m_hadIndex is restored because a rebuilt index that fails to open would clear it
    // and stop later rebuilds.
    if (m_hadIndex && (force || ShpGetRecordCount(GetHandle()) != before)) {
        bool had = m_hadIndex;
        BuildSpatialIndex();
        m_hadIndex = had;
    }
    return true;
}

bool CShapeLayer::OpenSpatialIndex() {
    m_index.reset();
    auto index = std::make_unique<CSpatialIndex>();
    // m_hadIndex tells whether an index opened; m_index is kept only then.
    m_hadIndex = index->OpenForLayer(GetHandle());
    if (m_hadIndex) m_index = std::move(index);
    return m_hadIndex;
}

void CShapeLayer::CloseSpatialIndex() {
    m_index.reset();
}

bool CShapeLayer::HasSpatialIndex() const {
    return m_index && m_index->IsOpen();
}

bool CShapeLayer::DeleteSpatialIndex() {
    if (m_index) {
        bool deleted = m_index->CloseAndDelete();
        m_index.reset();
        return deleted;
    }
    // With no index open, the layer's index files are deleted by its handle.
    return CSpatialIndex::DeleteForLayer(GetHandle());
}

bool CShapeLayer::BuildSpatialIndex() {
    ShpHandle h = GetHandle();
    if (!h) return false;
    DeleteSpatialIndex();
    // In the progress window: a stopped rebuild leaves the layer without an
    // index (and says so); the next end of editing tries again.
    CPlatformPackUi platformUi;
    IPackUi& ui = m_packUi ? *m_packUi : static_cast<IPackUi&>(platformUi);
    if (RebuildSpatialIndex(h, ui) != EIndexRebuild::kBuilt) return false;
    // The rebuilt pair is opened for drawing and hit tests.
    m_file.NoteIndexCurrent();
    OpenSpatialIndex();
    // Points are made again, as after a pack.
    m_file.PreparePoints();
    return true;
}

// ---- appending ----

CFeatureWriter& CShapeLayer::Writer() {
    // Attached on first use and again when the dataset was reopened under a new handle.
    if (m_writer.Shapes() != GetHandle()) m_writer.Attach(GetHandle());
    return m_writer;
}

int CShapeLayer::Appended(int index) {
    // A refused or unwritten feature is told with its reason.
    if (index < 0) {
        // Named by the layer name or, failing that, the dataset's file name.
        const WString name = GetName().empty() ? GetDatasetPath().GetFileName() : GetName();
        ShowMapMessage(IDP_FEATURE_NOT_WRITTEN, MB_OK | MB_ICONERROR, kBeepError,
                       {name, ShapefileWriteFailureText(GetHandle(), Writer())});
    }
    // The index is passed on unchanged, -1 included.
    return index;
}

int CShapeLayer::AppendShape(ShapeRecord* record) {
    return Appended(Writer().AppendShape(record));
}

int CShapeLayer::AddPoint(const SketchVertex& v) {
    return Appended(Writer().AddPoint(v.x, v.y, v.z, v.m));
}

int CShapeLayer::AddSegment(const DoublePoint& a, const DoublePoint& b) {
    return Appended(Writer().AddSegment(a, b));
}

int CShapeLayer::AddRectangle(const CDoubleRect& rect) {
    return Appended(Writer().AddRectangle(rect));
}

int CShapeLayer::AddEllipse(const CDoubleRect& rect, int pointsPerQuarter) {
    return Appended(Writer().AddEllipse(rect, pointsPerQuarter));
}

int CShapeLayer::AddShapeFromPoints(int count, const SketchVertex* vertices, bool closed) {
    // Too few vertices, or a file of points, is refused without a sound.
    if (!vertices || count < 2 || (closed && count < 3) ||
        !IsLineOrPolygonShapeType(GetHandle() ? ShpGetShapeType(GetHandle()) : kShapeNull))
        return -1;
    // Closed shapes need three vertices and open ones two; only line and polygon files get here,
    // and a writer refusal is reported through Appended.
    return Appended(Writer().AddShape(count, vertices, closed));
}
