/*
 * Test doubles and a fixture for map tests. CTestShapeLayer reads a real shapefile through the
 * Shp/Dbf calls and records edit-mode and property-load calls, and static switches can make those
 * edit calls fail. CTestImageLayer takes its extent from a static. CTestExtensionLayer draws
 * numbered handles from a static counter. MapTest::SetUp builds a temporary root, points the
 * environment at it, loads the datum table, resets the global services and static switches, and
 * registers factories that return these doubles; TearDown undoes this. The remaining helpers
 * write, read and list files under the temporary root and run shell commands there.
 */
#include "tests/map/map_doubles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "crs/coord_sys.h"
#include "crs/datum_table.h"
#include "crs/wkt.h"
#include "formats/dbf/dbf_field.h"
#include "map/layers/layer.h"
#include "map/layers/layer_factory.h"
#include "platform/fs/fs.h"
#include "platform/win/dialog.h"
#include "platform/win/menu.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"

// These statics outlive any one layer, so SetUp sets them back to their defaults before each test.
bool CTestShapeLayer::s_failEditOn = false;
bool CTestShapeLayer::s_failEditOff = false;
CDoubleRect CTestImageLayer::s_extent(0, 0, 10, 10);
uint32_t CTestExtensionLayer::s_nextHandle = 1;

CTestShapeLayer::CTestShapeLayer() {
    SetKind(LayerKind::Shape);
    SetHasAttributes(true);
    SetIdentifiable(true);
}

CTestShapeLayer::~CTestShapeLayer() {
    CloseDataset();
}

// The hyperlink search runs only after m_shp is set, because GetFieldCount reads the table through
// it; if several field names match without regard to case, the last match is the one kept.
bool CTestShapeLayer::OpenDataset(const WString& path) {
    m_shp = ShpOpen(path.c_str(), 0);
    if (!m_shp) return false;
    SetDisplayClass(ShapeTypeToDisplayClass(ShpGetShapeType(m_shp)));
    if (!hyperlinkFieldName.empty())
        for (int i = 0; i < GetFieldCount(); ++i)
            if (text::EqualsNoCase(GetFieldName(i), hyperlinkFieldName)) SetHyperlinkField(i);
    return true;
}

void CTestShapeLayer::CloseDataset() {
    // Resetting the pointer lets the destructor call this again after an explicit close without
    // closing twice.
    if (m_shp) ShpClose(m_shp);
    m_shp = nullptr;
}

void CTestShapeLayer::GetExtent(CDoubleRect& extent) {
    // With no dataset open, the extent stays empty.
    extent.SetEmpty();
    if (m_shp) ShpGetBounds(m_shp, &extent);
}

DbfHandle CTestShapeLayer::GetTable() {
    return m_shp ? ShpGetTable(m_shp) : nullptr;
}

// Every request is logged, failed ones too; a failure leaves m_editing as it was. For example,
// with s_failEditOff set, SetEditMode(false) logs false, returns false, and editing stays on.
bool CTestShapeLayer::SetEditMode(bool on) {
    editCalls.push_back(on);
    if (on ? s_failEditOn : s_failEditOff) return false;
    m_editing = on;
    return true;
}

void CTestShapeLayer::LoadProperties(const CXmlNode*) {
    ++loadPropertiesCalls;
}

// Without a table this gives 0, so field loops do nothing.
int CTestShapeLayer::GetFieldCount() {
    return GetTable() ? DbfGetFieldCount(GetTable()) : 0;
}

WString CTestShapeLayer::GetFieldName(int field) {
    const WChar* name = GetTable() ? DbfGetFieldName(GetTable(), field) : nullptr;
    return name ? WString(name) : WString();
}

WChar CTestShapeLayer::GetFieldType(int field) {
    return GetTable() ? static_cast<WChar>(DbfGetFieldType(GetTable(), field)) : u'\0';
}

// record is a raw row buffer as filled by ReadRecord; the length returned is the length after
// trimming.
int CTestShapeLayer::GetFieldText(int field, WString& text, const void* record) {
    text = GetTable() ? DbfGetString(GetTable(), field, static_cast<const uint8_t*>(record))
                      : WString();
    text = text::Trim(text);
    return static_cast<int>(text.size());
}

// Record numbers here start at 1 and DbfReadRecord's start at 0, so record 1 reads row 0; record 0
// or below returns false without reading.
bool CTestShapeLayer::ReadRecord(int record, void* buffer) {
    return GetTable() && record >= 1 &&
           DbfReadRecord(GetTable(), record - 1, static_cast<uint8_t*>(buffer)) == 1;
}

// The extent is copied from s_extent when the layer is built, so changing s_extent affects only
// layers built afterwards.
CTestImageLayer::CTestImageLayer(LayerKind kind) {
    SetKind(kind);
    SetCategory(LayerCategory::Image);
    SetDisplayClass(DisplayClass::Image);
    SetExtent(s_extent);
}

CTestExtensionLayer::CTestExtensionLayer() {
    SetKind(LayerKind::Extension);
    SetCategory(LayerCategory::Feature);
    SetDisplayClass(DisplayClass::OtherFeatures);
    SetIdentifiable(true);
    // Successive layers get handles 1, 2, 3 and so on until SetUp resets the counter.
    SetExtensionHandle(s_nextHandle++);
}

// ---- fixture ----

namespace {
void RemoveTree(const std::string& path) {
    // The exit status is ignored; removal is done as best it can be.
    std::string command = "rm -rf '" + path + "'";
    (void)std::system(command.c_str());
}
}  // namespace

void MapTest::SetUp() {
    char tmpl[] = "/tmp/zn-map-XXXXXX";
    // If mkdtemp fails, the assertion returns before root_ is set, so TearDown removes nothing.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    ::mkdir(Host("Docs").c_str(), 0755);
    setenv("ZARNIP_ROOT", root_.c_str(), 1);
    setenv("ZARNIP_DOCUMENTS", Host("Docs").c_str(), 1);
    // Clearing the mounts variable keeps mounts from the outer environment out of the test.
    unsetenv("ZARNIP_MOUNTS");
    fs::ResetConfiguration();
    // The shipped datum table, as the program loads it at start; read whole,
    // then its folder is no longer needed.
    fs::AddMount(u"\\ZnSystem", ZN_SOURCE_DIR "/data/System");
    ASSERT_TRUE(SetDatumTableFile(u"\\ZnSystem\\znDatums.dbf"));
    // The second reset drops the \ZnSystem mount once the table has been read.
    fs::ResetConfiguration();
    fs::test::Reset();
    win::ResetForTests();
    ResetPreferencesForTests();
    SetMainWindowServices(&mainWindow_);
    SetScriptServices(&script_);
    SetShellServices(&shell_);
    CTestShapeLayer::s_failEditOn = false;
    CTestShapeLayer::s_failEditOff = false;
    CTestImageLayer::s_extent = CDoubleRect(0, 0, 10, 10);
    CTestExtensionLayer::s_nextHandle = 1;
    ResetLayerClassesForTests();
    SetLayerClass(LayerKind::Shape, [](const LayerExtensionInfo*) -> std::unique_ptr<CLayer> {
        return std::make_unique<CTestShapeLayer>();
    });
    // Each factory captures its own kind, so the layer reports the kind it was created for.
    for (LayerKind k : {LayerKind::Bitmap, LayerKind::Jpeg, LayerKind::Rpf, LayerKind::Sid})
        SetLayerClass(k, [k](const LayerExtensionInfo*) -> std::unique_ptr<CLayer> {
            return std::make_unique<CTestImageLayer>(k);
        });
    SetLayerClass(LayerKind::Extension,
                  [](const LayerExtensionInfo* ext) -> std::unique_ptr<CLayer> {
                      // Only extension type 1 yields a layer; any other type, or a null info,
                      // yields null.
                      if (ext && ext->layerType == 1)
                          return std::make_unique<CTestExtensionLayer>();
                      return nullptr;
                  });
}

void MapTest::TearDown() {
    SetMainWindowServices(nullptr);
    SetScriptServices(nullptr);
    SetShellServices(nullptr);
    ResetLayerClassesForTests();
    ResetPreferencesForTests();
    win::ResetForTests();
    fs::test::Reset();
    unsetenv("ZARNIP_MOUNTS");
    fs::ResetConfiguration();
    SetDatumTableFile(WString());
    // root_ is empty only when SetUp failed before creating the directory.
    if (!root_.empty()) RemoveTree(root_);
}

void MapTest::Put(const std::string& relative, const std::string& bytes) const {
    std::string path = Host(relative);
    // The directory part is everything before the last slash; mkdir -p creates any missing
    // parents.
    std::string dir = path.substr(0, path.rfind('/'));
    std::string command = "mkdir -p '" + dir + "'";
    (void)std::system(command.c_str());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string MapTest::Get(const std::string& relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool MapTest::HostExists(const std::string& relative) const {
    struct stat st;
    return ::stat(Host(relative).c_str(), &st) == 0;
}

// The command runs inside the directory, which is created first; the result is true only if the
// whole && chain exits with 0.
bool MapTest::ShellIn(const std::string& relative, const std::string& command) const {
    std::string dir = Host(relative);
    std::string full = "mkdir -p '" + dir + "' && cd '" + dir + "' && " + command;
    return std::system(full.c_str()) == 0;
}

// One chain creates a point shapefile with string fields NAME (20) and LINK (40), then adds each
// point with a record whose NAME is P1, P2, … and whose LINK is empty. Two points give records P1
// and P2. The shapelib command-line tools must be on PATH.
void MapTest::MakePointShapefile(const std::string& relative, const std::string& name,
                                 const std::vector<std::string>& points) const {
    std::string command = "shpcreate " + name + " point >/dev/null && dbfcreate " + name +
                          " -s NAME 20 -s LINK 40 >/dev/null";
    int i = 0;
    for (const std::string& p : points) {
        command += " && shpadd " + name + " " + p + " >/dev/null && dbfadd " + name + ".dbf P" +
                   std::to_string(++i) + " '' >/dev/null";
    }
    ASSERT_TRUE(ShellIn(relative, command)) << command;
}

std::vector<std::string> MapTest::HostList(const std::string& relative) const {
    std::vector<std::string> names;
    // A missing directory yields an empty list.
    if (DIR* d = ::opendir(Host(relative).c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(d);
    }
    // Sorting makes the result independent of readdir order.
    std::sort(names.begin(), names.end());
    return names;
}

// The first popup is detached before the top menu is destroyed so that it survives; the caller
// owns it. The result is null when the resource or its first submenu is missing.
HMENU CRecordingShell::LoadImageMenu(UINT menuId) {
    HMENU top = LoadMenu(nullptr, MAKEINTRESOURCE(static_cast<WORD>(menuId)));
    if (!top) return nullptr;
    HMENU popup = GetSubMenu(top, 0);
    if (popup) RemoveMenu(top, 0, MF_BYPOSITION);
    DestroyMenu(top);
    return popup;
}

std::vector<WString> MessageTexts() {
    std::vector<WString> texts;
    // Texts come back in the order the message boxes were logged.
    for (const auto& r : win::MessageBoxLog()) texts.push_back(r.text);
    return texts;
}

std::vector<UINT> Beeps() {
    return win::BeepLog();
}

// WKT for WGS 84 UTM zone 33N, for tests that need a projected coordinate system.
const WChar kUtm33Wkt[] =
    u"PROJCS[\"WGS_1984_UTM_Zone_33N\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\","
    u"SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],"
    u"UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"],"
    u"PARAMETER[\"False_Easting\",500000.0],PARAMETER[\"False_Northing\",0.0],"
    u"PARAMETER[\"Central_Meridian\",15.0],PARAMETER[\"Scale_Factor\",0.9996],"
    u"PARAMETER[\"Latitude_Of_Origin\",0.0],UNIT[\"Meter\",1.0]]";

// The caller owns the returned projection; the result is null if the WKT does not parse.
CCoordSys* MakeCoordSys(const WChar* wkt) {
    CWktCoordSys parser;
    if (!parser.ParseWkt(wkt)) return nullptr;
    return parser.CreateProjection().release();
}
