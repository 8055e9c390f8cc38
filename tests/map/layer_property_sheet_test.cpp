// The Layer Properties sheet on real shapefile layers: the pages it shows,
// an untouched OK that leaves every value (and the written map document)
// as it was, Cancel, the defaults it saves to the preferences, and the
// checks that keep a page open; the map server page over loopback HTTP; a
// picture of every kind of page.
#include "map/dialogs/layer_property_sheet.h"

#include <algorithm>
#include <functional>

#include "core/color_picker.h"
#include "map/dialogs/layers_dlg.h"
#include "map/layers/internet_layer.h"
#include "map/layers/shape_layer.h"
#include "platform/win/commctrl.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/list_actions.h"
#include "platform/win/propsheet.h"
#include "resources/zres.h"
#include "tests/map/view_harness.h"
#include "tests/platform/win_golden.h"
#include "tests/platform/win_screen_pictures.h"
#include "tests/support/http_test_server.h"

namespace {

// Preferences that count their writes and may offer a grid page.
class CRecordingPreferences : public CPlainPreferences {
public:
    // Counts every save so tests can tell whether OK wrote the preferences. It always reports
    // success.
    bool WritePreferences() override {
        ++writes;
        return true;
    }
    std::unique_ptr<win::PropertyPage> CreateGridStylePage() override {
        if (!offerGrid) return nullptr;
        auto page = std::make_unique<CPropertyPageExt>(IDD_PAGE_GEOGRAPHY, IDD_PAGE_GEOGRAPHY);
        gridPage = page.get();
        return page;
    }
    std::unique_ptr<win::PropertyPage> CreateTracklogPage() override {
        if (!offerTracklog) return nullptr;
        auto page = std::make_unique<CPropertyPageExt>(IDD_PAGE_GEOGRAPHY, IDD_PAGE_GEOGRAPHY);
        tracklogPage = page.get();
        return page;
    }
    // The number of WritePreferences calls since the fixture was built. Tests compare it before
    // and after OK and Cancel.
    int writes = 0;
    bool offerGrid = false;
    bool offerTracklog = false;
    win::PropertyPage* gridPage = nullptr;
    win::PropertyPage* tracklogPage = nullptr;
};

// Every test starts with two layers open in the view. d/pts holds two points. d/poly holds one
// square from (0,0) to (40,40), with NAME and LINK text fields and a single record.
class LayerPropertySheet : public viewtest::ViewHarness {
protected:
    void SetUp() override {
        ViewHarness::SetUp();
        // The recording preferences are installed before the layers open. TearDown removes them
        // and clears any modal hooks left unused, so neither carries into the next test.
        SetPreferences(&prefs_);
        MakePointShapefile("d", "pts", {"10 10", "20 20"});
        ASSERT_TRUE(
            ShellIn("d",
                    "shpcreate poly polygon >/dev/null && shpadd poly 0 0 0 40 40 40 40 0 0 0 "
                    ">/dev/null && dbfcreate poly -s NAME 20 -s LINK 40 >/dev/null && "
                    "dbfadd poly.dbf P x >/dev/null"));
        ASSERT_TRUE(OpenShapefileView({"poly", "pts"}));
    }
    void TearDown() override {
        win::ClearModalHooks();
        SetPreferences(nullptr);
        ViewHarness::TearDown();
    }
    // Looked up by path on each call, so the pointer is current after the document changes.
    // dynamic_cast gives nullptr if the layer is not a feature layer.
    CFeatureLayer* Points() {
        return dynamic_cast<CFeatureLayer*>(doc_.FindLayerByPath(u"\\d\\pts.shp"));
    }
    CFeatureLayer* Polygons() {
        return dynamic_cast<CFeatureLayer*>(doc_.FindLayerByPath(u"\\d\\poly.shp"));
    }
    // Each page has its own window, so this is read again after every SetActivePage. It is
    // meaningful only while the sheet is shown, which is inside a modal hook.
    static HWND Page(CLayerPropertySheet& sheet) { return sheet.GetActivePage()->GetSafeHwnd(); }
    // Returns the template id of each page in the sheet's order. Every page is taken to be a
    // CPropertyPageExt.
    static std::vector<UINT> Templates(const CLayerPropertySheet& sheet) {
        std::vector<UINT> out;
        for (win::PropertyPage* page : sheet.Pages())
            out.push_back(dynamic_cast<CPropertyPageExt*>(page)->GetTemplateId());
        return out;
    }
    // A line layer whose layer file classes its lines (so it has a legend).
    CFeatureLayer* AddClassedLines() {
        EXPECT_TRUE(
            ShellIn("d",
                    "shpcreate ln arc >/dev/null && shpadd ln 0 0 40 40 >/dev/null && "
                    "shpadd ln 0 40 40 0 >/dev/null && dbfcreate ln -s KIND 10 >/dev/null && "
                    "dbfadd ln.dbf gas >/dev/null && dbfadd ln.dbf water >/dev/null"));
        // The layer file is written before the layer is added, so it is there when the layer
        // opens. Its two EXACT classes on KIND give the layer a legend.
        Put("d/ln.znl",
            "<Zarnip><LAYER><SYMBOLOGY><VALUEMAPRENDERER lookupfield=\"KIND\"><EXACT value=\"gas\" "
            "label=\"Gas main\"><SIMPLELINESYMBOL color=\"255,0,0\" width=\"2\"/></EXACT><EXACT "
            "value=\"water\" label=\"Water main\"><SIMPLELINESYMBOL color=\"0,0,255\" width=\"2\"/>"
            "</EXACT></VALUEMAPRENDERER></SYMBOLOGY></LAYER></Zarnip>");
        CLayer* layer = nullptr;
        EXPECT_TRUE(doc_.AddLayerFromPath(u"\\d\\ln.shp", &layer));
        return dynamic_cast<CFeatureLayer*>(layer);
    }
    // The sheet's window drawn as it shows, the page last (it lies over the
    // tab control).
    static void DrawSheet(HWND sheet) {
        // Pending input is handled first, so the sheet is drawn in its latest state.
        win::input::DrainQueue();
        UpdateWindow(sheet);
        for (HWND child : GetChildren(sheet)) UpdateWindow(child);
        // The page is drawn last and recursively, each window invalidated and erased, because it
        // lies over the tab control and its list headers are child windows.
        HWND page = reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        std::function<void(HWND)> draw = [&](HWND window) {
            InvalidateRect(window, nullptr, TRUE);
            UpdateWindow(window);
            for (HWND child : GetChildren(window)) draw(child);  // a list's header too
        };
        draw(page);
    }
    // The map document as written now.
    std::string Written() {
        // Written again and read back as text, so two results compare equal only if nothing saved
        // in the map document changed.
        EXPECT_TRUE(doc_.WriteMapFile(u"\\d\\map.znm"));
        return Get("d/map.znm");
    }
    // Sets the polygon layer to the look that a round trip through the
    // pages could lose.
    void Decorate() {
        CFeatureLayer* poly = Polygons();
        CXmlDocument xml;
        // Hatched fill, dashed outline with a fractional width, and a label renderer with scales,
        // font, colour and blockout: values a page could round or drop.
        ASSERT_TRUE(xml.Parse(
            u"<LAYER><SYMBOLOGY><SIMPLERENDERER><SIMPLEPOLYGONSYMBOL filltype=\"bdiagonal\" "
            u"fillcolor=\"10,20,30\" boundarytype=\"dash\" boundarywidth=\"2.7\" "
            u"boundarycolor=\"200,0,0\"/></SIMPLERENDERER><SIMPLELABELRENDERER field=\"NAME\" "
            u"minscale=\"1000\" maxscale=\"250000\"><TEXTSYMBOL font=\"Tahoma\" fontsize=\"9\" "
            u"fontcolor=\"0,0,255\" "
            u"blockout=\"255,255,0\"/></SIMPLELABELRENDERER></SYMBOLOGY></LAYER>"));
        poly->ReadXml(xml.GetRoot());
        poly->LabelRenderer().TextSymbol().m_size = 85;  // 8.5 points
        poly->LabelRenderer().Show(true);
        // A layer minimum scale, so the Scale page has a range to keep or clear.
        poly->SetMinScale(500);
        SymbolStyle points = Points()->DefaultSymbol().GetStyle();
        points.pen.lopnStyle = PS_NULL;  // no outline
        Points()->DefaultSymbol().SetStyle(points);
    }

    CRecordingPreferences prefs_;
};

TEST_F(LayerPropertySheet, PagesFollowTheLayer) {
    CFeatureLayer* lines = AddClassedLines();
    ASSERT_TRUE(lines);
    // A system layer shown as an image: its sheet gets only Information and Geography pages.
    CStubLayer system;
    system.SetKind(LayerKind::System);
    system.SetDisplayClass(DisplayClass::Image);
    CTestImageLayer image(LayerKind::Bitmap);
    CInternetImageLayer internet;
    // Both preference pages are offered, so the grid and tracklog get a sheet each.
    prefs_.offerGrid = prefs_.offerTracklog = true;
    const UINT kInfo = IDD_PAGE_INFORMATION, kLabels = IDD_PAGE_LABELS, kScale = IDD_PAGE_SCALE,
               kGeo = IDD_PAGE_GEOGRAPHY, kLink = IDD_PAGE_HYPERLINK, kAttr = IDD_PAGE_ATTRIBUTES;
    struct Case {
        const char* name;
        CLayer* layer;
        std::vector<UINT> pages;
    };
    // Each case lists the expected pages in tab order. The legend adds Symbology after the line
    // style page. Image layers get no label or style pages. The server layer ends with its own
    // page. The grid and tracklog sheets hold only the page the preferences offered.
    const Case cases[] = {
        {"polygons",
         Polygons(),
         {kInfo, kLabels, IDD_PAGE_POLYGON_STYLE, kLink, kAttr, kScale, kGeo}},
        {"points", Points(), {kInfo, kLabels, IDD_PAGE_POINT_STYLE, kLink, kAttr, kScale, kGeo}},
        {"classed lines",
         lines,
         {kInfo, kLabels, IDD_PAGE_LINE_STYLE, IDD_PAGE_SYMBOLOGY, kLink, kAttr, kScale, kGeo}},
        {"image", &image, {kInfo, kScale, kGeo}},
        {"system", &system, {kInfo, kGeo}},
        {"internet", &internet, {kInfo, kScale, kGeo, IDD_PAGE_OMBRIX}},
        {"grid", &doc_.GetLayers().GetGrid(), {IDD_PAGE_GEOGRAPHY}},
        {"tracklog", &doc_.GetLayers().GetTracklog(), {IDD_PAGE_GEOGRAPHY}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLayerPropertySheet sheet(c.layer, IDS_LAYER_PROPERTIES);
        EXPECT_EQ(Templates(sheet), c.pages);
    }
    CLayerPropertySheet grid(&doc_.GetLayers().GetGrid(), IDS_LAYER_PROPERTIES);
    // The page is the very object the preferences created, not a copy.
    EXPECT_EQ(grid.Pages()[0], prefs_.gridPage);
    CLayerPropertySheet tracklog(&doc_.GetLayers().GetTracklog(), IDS_LAYER_PROPERTIES);
    EXPECT_EQ(tracklog.Pages()[0], prefs_.tracklogPage);

    // Without the preferences' page the grid has no sheet.
    prefs_.offerGrid = false;
    CLayerPropertySheet none(&doc_.GetLayers().GetGrid(), IDS_LAYER_PROPERTIES);
    EXPECT_EQ(none.GetPageCount(), 0);
    // With no page to show, running the sheet returns false.
    EXPECT_FALSE(RunLayerPropertySheet(&doc_.GetLayers().GetGrid(), u"", nullptr));
    // OK writes the preferences once; Cancel writes nothing.
    prefs_.offerGrid = true;
    CLayerPropertySheet grid1(&doc_.GetLayers().GetGrid(), IDS_LAYER_PROPERTIES);
    // The hook runs once the modal sheet is up, and presses OK from inside its loop.
    win::PushModalHook([&](HWND) { grid1.PressButton(PSBTN_OK); });
    EXPECT_TRUE(grid1.RunModal());
    EXPECT_EQ(prefs_.writes, 1);
    CLayerPropertySheet grid2(&doc_.GetLayers().GetGrid(), IDS_LAYER_PROPERTIES);
    win::PushModalHook([&](HWND) { grid2.PressButton(PSBTN_CANCEL); });
    EXPECT_FALSE(grid2.RunModal());
    // Cancel left the count at the one write from OK.
    EXPECT_EQ(prefs_.writes, 1);
}

TEST_F(LayerPropertySheet, OkWithoutEditsChangesNothingAndCancelKeepsEdits) {
    Decorate();
    const std::string before = Written();
    for (CFeatureLayer* layer : {Polygons(), Points()}) {
        CLayerPropertySheet sheet(layer, IDS_LAYER_PROPERTIES);
        // Gives the Geography page the layer's geography text before the sheet is shown.
        sheet.m_geography = LayerGeographyText(layer);
        win::PushModalHook([&](HWND) {
            // Every page visited, nothing touched.
            for (int i = 0; i < sheet.GetPageCount(); ++i) sheet.SetActivePage(i);
            sheet.PressButton(PSBTN_OK);
        });
        ASSERT_TRUE(sheet.RunModal());
    }
    // Every page visited and OK pressed, yet the written document matches byte for byte.
    EXPECT_EQ(Written(), before);
    const CSymbol& s = Polygons()->DefaultSymbol();
    // The values most at risk come through as set: width 2.7 unrounded, hatch kept, the pen style
    // still 5 (PS_NULL's value), label size 85 and blockout on.
    EXPECT_EQ(s.GetStyle().lineWidth, 2.7);
    EXPECT_EQ(s.GetStyle().brushKind, CSymbol::kBrushHatch);
    EXPECT_EQ(Points()->DefaultSymbol().GetStyle().pen.lopnStyle, 5u);
    EXPECT_EQ(Polygons()->LabelRenderer().GetTextSymbol().m_size, 85);
    EXPECT_TRUE(Polygons()->LabelRenderer().GetTextSymbol().m_blockout);

    // Edits on several pages and a font from "F", then Cancel.
    CLayerPropertySheet sheet(Polygons(), IDS_LAYER_PROPERTIES);
    win::PushModalHook([&](HWND) {
        SetDlgItemText(Page(sheet), IDC_INFO_NAME, u"Changed");
        sheet.SetActivePage(1);
        // A nested hook for the font dialog the Font button opens: it ticks Bold and closes with
        // OK.
        win::PushModalHook([](HWND font) {
            SendMessage(GetDlgItem(font, IDC_FONT_BOLD), BM_CLICK, 0, 0);
            win::PressCaptionOk(font);
        });
        // The click is sent as the button's notification, which opens the font dialog handled by
        // the hook above.
        SendMessage(Page(sheet), WM_COMMAND, MAKEWPARAM(IDC_LABELS_FONT, BN_CLICKED),
                    reinterpret_cast<LPARAM>(GetDlgItem(Page(sheet), IDC_LABELS_FONT)));
        sheet.SetActivePage(2);
        SetDlgItemText(Page(sheet), IDC_STYLE_WIDTH, u"9");
        sheet.SetActivePage(5);
        SendMessage(GetDlgItem(Page(sheet), IDC_SCALE_ALL), BM_CLICK, 0, 0);
        // A value that does not read is no reason to stop a Cancel.
        SetDlgItemText(Page(sheet), IDC_SCALE_MAX, u"abc");
        // The box log is cleared here, so the check after Cancel sees only what Cancel raised.
        win::ClearMessageBoxLog();
        sheet.PressButton(PSBTN_CANCEL);
        EXPECT_TRUE(win::MessageBoxLog().empty());
    });
    EXPECT_FALSE(sheet.RunModal());
    // After edits on four pages, Cancel still leaves the written document unchanged.
    EXPECT_EQ(Written(), before);
    // 400 is the normal weight, so the Bold chosen in the font dialog did not reach the layer.
    EXPECT_EQ(Polygons()->LabelRenderer().GetTextSymbol().m_fontRecord.lfWeight, 400);
}

TEST_F(LayerPropertySheet, OkTakesTheEditsAndSavesGlobalDefaults) {
    Decorate();
    CLayerPropertySheet sheet(Polygons(), IDS_LAYER_PROPERTIES);
    // Gives the sheet the view's current scale, which the "S" buttons copy into their edits.
    sheet.SetMapScale(view_->GetMapScale(true));
    win::PushModalHook([&](HWND) {
        SetDlgItemText(Page(sheet), IDC_INFO_NAME, u"Parcels");
        sheet.SetActivePage(1);
        HWND labels = Page(sheet);
        // Same range as the layer clears both label scales.
        SendMessage(GetDlgItem(labels, IDC_LABELS_SAME), BM_CLICK, 0, 0);
        // The minimum scale edit is emptied and disabled once the label range follows the layer.
        EXPECT_EQ(GetDlgItemTextString(labels, IDC_LABELS_MIN), u"");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(labels, IDC_LABELS_MIN)));
        // Turning labels off disables the field combo. The second click turns them back on, so the
        // labels stay shown.
        SendMessage(GetDlgItem(labels, IDC_LABELS_ON), BM_CLICK, 0, 0);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(labels, IDC_LABELS_FIELD)));
        SendMessage(GetDlgItem(labels, IDC_LABELS_ON), BM_CLICK, 0, 0);
        // "S" puts the map's scale into the reference scale.
        SendMessage(labels, WM_COMMAND, MAKEWPARAM(IDC_LABELS_REF_S, BN_CLICKED),
                    reinterpret_cast<LPARAM>(GetDlgItem(labels, IDC_LABELS_REF_S)));
        EXPECT_EQ(GetDlgItemTextString(labels, IDC_LABELS_REF),
                  text::Format(u"%.15g", view_->GetMapScale(true)));
        sheet.SetActivePage(2);
        SetDlgItemText(Page(sheet), IDC_STYLE_WIDTH, u"4");
        sheet.SetActivePage(3);
        // Combo row 2 becomes hyperlink field 1 below, so the combo lists one row ahead of the
        // layer's fields.
        win::ComboUserSelect(GetDlgItem(Page(sheet), IDC_HYPERLINK_FIELD), 2);  // LINK
        sheet.SetActivePage(4);
        // The Attributes page lists the layer's fields.
        EXPECT_EQ(SendMessage(GetDlgItem(Page(sheet), IDC_ATTRIBUTES_LIST), LVM_GETITEMCOUNT, 0, 0),
                  2);
        sheet.SetActivePage(5);
        HWND scale = Page(sheet);
        SetDlgItemText(scale, IDC_SCALE_MAX, u"abc");
        // The first OK is refused because the maximum scale does not read as a number.
        sheet.PressButton(PSBTN_OK);
        // The scale does not read: the sheet stays on its page.
        EXPECT_EQ(sheet.GetActiveIndex(), 5);
        ASSERT_FALSE(win::MessageBoxLog().empty());
        EXPECT_EQ(win::MessageBoxLog().back().text, u"Please enter a number.");
        // Scale All drops the range, bad text included, so the second OK goes through.
        SendMessage(GetDlgItem(scale, IDC_SCALE_ALL), BM_CLICK, 0, 0);
        sheet.PressButton(PSBTN_OK);
    });
    ASSERT_TRUE(sheet.RunModal());
    CFeatureLayer* poly = Polygons();
    EXPECT_EQ(poly->GetName(), u"Parcels");
    // The label scales were cleared by following the layer, and the layer's minimum of 500 was
    // cleared by Scale All.
    EXPECT_EQ(poly->LabelRenderer().GetMinScale(), 0);
    EXPECT_EQ(poly->LabelRenderer().GetMaxScale(), 0);
    EXPECT_EQ(poly->LabelRenderer().GetReferenceScale(), view_->GetMapScale(true));
    EXPECT_EQ(poly->DefaultSymbol().GetStyle().lineWidth, 4);
    // The width changed to 4 while the hatch was kept.
    EXPECT_EQ(poly->DefaultSymbol().GetStyle().brushKind, CSymbol::kBrushHatch);
    EXPECT_EQ(poly->GetHyperlinkField(), 1);
    EXPECT_EQ(poly->GetMinScale(), 0);
    // Without the Global Default box, OK leaves the preferences unwritten.
    EXPECT_EQ(prefs_.writes, 0);

    // Fill Points off and "Save as Global Default": new point layers hollow.
    for (CSymbol* s : {&prefs_.Data().defaultsymbols.point, &Points()->DefaultSymbol()}) {
        SymbolStyle filled = s->GetStyle();
        filled.brushKind = CSymbol::kBrushSolid;
        s->SetStyle(filled);
    }
    CLayerPropertySheet pts(Points(), IDS_LAYER_PROPERTIES);
    win::PushModalHook([&](HWND) {
        pts.SetActivePage(2);
        // CheckDlgButton sends no notification. The page picks the box states up when OK is
        // pressed.
        CheckDlgButton(Page(pts), IDC_POINT_FILL, BST_UNCHECKED);
        CheckDlgButton(Page(pts), IDC_POINT_DEFAULT, BST_CHECKED);
        pts.PressButton(PSBTN_OK);
    });
    ASSERT_TRUE(pts.RunModal());
    EXPECT_EQ(Points()->DefaultSymbol().GetStyle().brushKind, CSymbol::kBrushNone);
    EXPECT_EQ(prefs_.Data().defaultsymbols.point.GetStyle().brushKind, CSymbol::kBrushNone);
    // One write, for the checked Global Default box.
    EXPECT_EQ(prefs_.writes, 1);
}

// Every "S" button puts the map's scale into its own edit, and only there.
TEST_F(LayerPropertySheet, EachScaleButtonFillsItsOwnEdit) {
    struct Case {
        UINT page;
        // radio is the range option to choose first, or 0 for the reference scale, which has none.
        int button, edit, radio;
    };
    const Case cases[] = {
        {IDD_PAGE_LABELS, IDC_LABELS_REF_S, IDC_LABELS_REF, 0},
        {IDD_PAGE_LABELS, IDC_LABELS_IN_S, IDC_LABELS_MIN, IDC_LABELS_RANGE},
        {IDD_PAGE_LABELS, IDC_LABELS_OUT_S, IDC_LABELS_MAX, IDC_LABELS_RANGE},
        {IDD_PAGE_SCALE, IDC_SCALE_IN_S, IDC_SCALE_MIN, IDC_SCALE_RANGE},
        {IDD_PAGE_SCALE, IDC_SCALE_OUT_S, IDC_SCALE_MAX, IDC_SCALE_RANGE},
    };
    const WString scale = text::Format(u"%.15g", view_->GetMapScale(true));
    // A nonzero scale, so the filled edit can be told apart from the emptied ones.
    ASSERT_NE(scale, u"0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        CLayerPropertySheet sheet(Polygons(), IDS_LAYER_PROPERTIES);
        sheet.SetMapScale(view_->GetMapScale(true));
        const auto pages = Templates(sheet);
        // Pages are found by template id, since their positions depend on the layer.
        const int index =
            static_cast<int>(std::find(pages.begin(), pages.end(), c.page) - pages.begin());
        win::PushModalHook([&](HWND) {
            sheet.SetActivePage(index);
            HWND page = Page(sheet);
            // The label controls work only while labels are on, so labels are switched on if they
            // are off.
            if (c.page == IDD_PAGE_LABELS && !IsDlgButtonChecked(page, IDC_LABELS_ON))
                SendMessage(GetDlgItem(page, IDC_LABELS_ON), BM_CLICK, 0, 0);
            // Choosing the range option enables the minimum and maximum edits and their "S"
            // buttons, which the assert below relies on.
            if (c.radio) SendMessage(GetDlgItem(page, c.radio), BM_CLICK, 0, 0);
            const std::vector<int> edits =
                c.page == IDD_PAGE_LABELS
                    ? std::vector<int>{IDC_LABELS_REF, IDC_LABELS_MIN, IDC_LABELS_MAX}
                    : std::vector<int>{IDC_SCALE_MIN, IDC_SCALE_MAX};
            // Every scale edit on the page is emptied first, so any text found afterwards came
            // from the button.
            for (int edit : edits) SetDlgItemText(page, edit, u"");
            ASSERT_TRUE(IsWindowEnabled(GetDlgItem(page, c.button)));
            SendMessage(GetDlgItem(page, c.button), BM_CLICK, 0, 0);
            for (int edit : edits)
                EXPECT_EQ(GetDlgItemTextString(page, edit), edit == c.edit ? scale : u"") << edit;
            sheet.PressButton(PSBTN_CANCEL);
        });
        EXPECT_FALSE(sheet.RunModal());
    }
}

// A map server layer opened over loopback: its page lists the service's
// sub-layers; a tick on an image sub-layer is taken back at once; OK sets
// automatic refresh and the identify flags, Cancel leaves them.
TEST_F(LayerPropertySheet, TheServerPageSetsRefreshAndIdentifyFlags) {
    // The server replays recorded responses from the test data folder over loopback.
    zntest::HttpTestServer server;
    server.ServeRecorded(ZN_TEST_DATA "/map/server");
    // A layer file that points the Roads workspace at the local server's address.
    Put("Data/roads.mvd",
        "<?xml version=\"1.0\"?><OMBRXL "
        "version=\"1.0.1\"><CONFIG><MAP><WORKSPACES><IMAGESERVERWORKSPACE "
        "name=\"Roads\" url=\"" +
            server.Url("") + "\" service=\"Roads\" /></WORKSPACES></MAP></CONFIG></OMBRXL>");
    CLayer* added = nullptr;
    ASSERT_TRUE(doc_.AddLayerFromPath(u"\\Data\\roads.mvd", &added));
    auto* layer = dynamic_cast<CInternetLayer*>(added);
    ASSERT_TRUE(layer);
    std::vector<InternetSubLayer>& subs = layer->SubLayers();
    ASSERT_EQ(subs.size(), 5u);  // Photo (image), Wells, Roads, Parcels, Odd
    // Known starting state: auto refresh on and Parcels not identified, so both OK and Cancel have
    // something to change.
    layer->SetAutoRefresh(true);
    subs[3].identify = false;
    auto identify = [&] {
        std::vector<bool> out;
        for (const InternetSubLayer& sub : subs) out.push_back(sub.identify);
        return out;
    };
    const std::vector<bool> before = identify();

    // LVM_GETITEMTEXT takes the row in wParam and the column in iSubItem, and fills at most 64
    // characters.
    auto cell = [](HWND list, int row, int column) {
        WChar text[64] = {};
        LVITEM item;
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = 64;
        SendMessage(list, LVM_GETITEMTEXT, static_cast<WPARAM>(row),
                    reinterpret_cast<LPARAM>(&item));
        return text::ToUtf8(WString(text));
    };
    // Reads the image index of one cell through LVIF_IMAGE.
    auto image = [](HWND list, int row, int column) {
        LVITEM item;
        item.mask = LVIF_IMAGE;
        item.iItem = row;
        item.iSubItem = column;
        SendMessage(list, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item));
        return item.iImage;
    };
    // The check box is the state image, kept in bits 12 to 15 of the item state. A value of 2
    // means ticked.
    auto checked = [](HWND list, int row) {
        return (SendMessage(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row),
                            LVIS_STATEIMAGEMASK) >>
                12) == 2;
    };

    // Cancel runs first, so the OK pass starts from the layer exactly as it was.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        CLayerPropertySheet sheet(layer, IDS_LAYER_PROPERTIES);
        ASSERT_EQ(Templates(sheet).back(), static_cast<UINT>(IDD_PAGE_OMBRIX));
        win::PushModalHook([&](HWND h) {
            sheet.SetActivePage(sheet.GetPageCount() - 1);
            HWND page = Page(sheet);
            HWND list = GetDlgItem(page, IDC_OMBRIX_LIST);
            ASSERT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 5);
            EXPECT_TRUE(IsDlgButtonChecked(page, IDC_OMBRIX_REFRESH));
            // Name, icon, visible image, scales (empty for 0), envelope, box.
            struct Row {
                const char* name;
                int icon, visible;
                std::vector<std::string> numbers;
                bool box;
            };
            // Each row's box follows its identify flag, except Photo's: an image sub-layer shows
            // no tick whatever its flag.
            const Row rows[] = {
                {"Photo", 9, 1, {"", "", "1", "2", "3", "4"}, false},
                {"Wells", 6, 2, {"100", "5000", "5", "6", "7", "8"}, true},
                {"Roads", 7, 2, {"", "", "0", "0", "0", "0"}, true},
                {"Parcels", 8, 2, {"", "", "0", "0", "0", "0"}, false},
                {"Odd", 0, 2, {"", "", "0", "0", "0", "0"}, true},
            };
            for (int r = 0; r < 5; ++r) {
                SCOPED_TRACE(rows[r].name);
                EXPECT_EQ(cell(list, r, 0), rows[r].name);
                EXPECT_EQ(image(list, r, 0), rows[r].icon);
                EXPECT_EQ(image(list, r, 1), rows[r].visible);
                std::vector<std::string> numbers;
                for (int c = 2; c < 8; ++c) numbers.push_back(cell(list, r, c));
                EXPECT_EQ(numbers, rows[r].numbers);
                EXPECT_EQ(checked(list, r), rows[r].box);
            }
            if (ok) {
                // The picture is taken only on the OK pass, so it is compared once.
                DrawSheet(h);
                golden::Expect("layer_properties_ombrix", h);
            }
            win::ListViewUserTap(list, 0, 0, true);  // the image: taken back
            EXPECT_FALSE(checked(list, 0));
            win::ListViewUserTap(list, 1, 0, true);  // Wells off
            win::ListViewUserTap(list, 3, 0, true);  // Parcels on
            EXPECT_FALSE(checked(list, 1));
            EXPECT_TRUE(checked(list, 3));
            // Turns automatic refresh off on the page.
            SendMessage(GetDlgItem(page, IDC_OMBRIX_REFRESH), BM_CLICK, 0, 0);
            // Nothing reaches the layer before OK.
            EXPECT_EQ(identify(), before);
            EXPECT_TRUE(layer->GetAutoRefresh());
            sheet.PressButton(ok ? PSBTN_OK : PSBTN_CANCEL);
        });
        // RunModal is true after OK and false after Cancel.
        EXPECT_EQ(sheet.RunModal(), ok);
    }
    // Only the OK pass turned refresh off, so Cancel had left it on.
    EXPECT_FALSE(layer->GetAutoRefresh());
    // The image keeps its flag (it is never asked for features).
    EXPECT_EQ(identify(), (std::vector<bool>{before[0], false, true, true, true}));
}

// At 96 and 192 dots per inch the server page's sub-layer rows and the
// sheet's tabs have pictures of the screen's size: the rows' icons and cells
// the ones drawn for it ("285@192" at 192), shown on the painted rows.
TEST_F(LayerPropertySheet, TheServerPagesPicturesAtTheScreensScale) {
    zntest::HttpTestServer server;
    server.ServeRecorded(ZN_TEST_DATA "/map/server");
    Put("Data/roads.mvd",
        "<?xml version=\"1.0\"?><OMBRXL "
        "version=\"1.0.1\"><CONFIG><MAP><WORKSPACES><IMAGESERVERWORKSPACE "
        "name=\"Roads\" url=\"" +
            server.Url("") + "\" service=\"Roads\" /></WORKSPACES></MAP></CONFIG></OMBRXL>");
    CLayer* layer = nullptr;
    ASSERT_TRUE(doc_.AddLayerFromPath(u"\\Data\\roads.mvd", &layer));
    for (const int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        // u is 1 at 96 dots per inch and 2 at 192. Sizes and the screen scale by it.
        const int u = dpi / 96;
        gdi::SetScreenMetrics(gdi::ScreenMetrics{32, dpi, dpi});
        win::SetScreenSize(240 * u, 320 * u);
        CLayerPropertySheet sheet(layer, IDS_LAYER_PROPERTIES);
        win::PushModalHook([&](HWND h) {
            sheet.SetActivePage(sheet.GetPageCount() - 1);
            HWND list = GetDlgItem(Page(sheet), IDC_OMBRIX_LIST);
            // Reads the image lists actually used by the rows and by the sheet's tabs.
            auto rows =
                reinterpret_cast<HIMAGELIST>(SendMessage(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
            auto tabs = reinterpret_cast<HIMAGELIST>(
                SendMessage(reinterpret_cast<HWND>(SendMessage(h, PSM_GETTABCONTROL, 0, 0)),
                            TCM_GETIMAGELIST, 0, 0));
            int cx = 0, cy = 0;
            ImageList_GetIconSize(tabs, &cx, &cy);
            EXPECT_EQ(cy, 16 * u);
            // A reference list built from the bitmap strip for this scale, with magenta as the
            // transparent colour.
            HIMAGELIST drawn = ImageList_Create(16 * u, 16 * u, ILC_COLOR | ILC_MASK, 0, 4);
            HBITMAP strip = u == 1 ? LoadBitmap(nullptr, MAKEINTRESOURCE(IDB_LAYER_ROWS))
                                   : LoadBitmap(nullptr, u"285@192");
            ImageList_AddMasked(drawn, strip, RGB(255, 0, 255));
            DeleteObject(strip);
            // Wells: a point layer, visible.
            RECT row{LVIR_BOUNDS, 0, 0, 0};
            SendMessage(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
            // The row is taller than its icon, so the icon fits inside the painted row.
            EXPECT_GT(row.bottom - row.top, 16 * u);
            win::input::DrainQueue();
            UpdateWindow(list);
            // The same icons are compared in the row's list and in the reference, and each is
            // looked for on the painted row.
            for (int image : {6, CLayerListCtrl::kImageOn}) {
                const screenpics::Pixels picture = screenpics::OfImage(drawn, image);
                EXPECT_EQ(screenpics::OfImage(rows, image).px, picture.px) << image;
                EXPECT_TRUE(screenpics::Shows(list, row, picture)) << image;
            }
            ImageList_Destroy(drawn);
            sheet.PressButton(PSBTN_CANCEL);
        });
        EXPECT_FALSE(sheet.RunModal());
    }
    // The normal screen is restored for the tests that follow.
    gdi::SetScreenMetrics(gdi::ScreenMetrics{32, 96, 96});
    win::SetScreenSize(240, 320);
}

// Each kind of page as it opens: the polygon layer's pages, the point and
// line style pages and the classed lines' legend (the Information page is
// drawn from the Layers dialog below, the server page above).
TEST_F(LayerPropertySheet, EveryKindOfPageAsItIsDrawn) {
    Decorate();
    CFeatureLayer* lines = AddClassedLines();
    ASSERT_TRUE(lines);
    struct Shot {
        CFeatureLayer* layer;
        UINT page;
        const char* name;
    };
    const Shot shots[] = {
        {Polygons(), IDD_PAGE_LABELS, "layer_properties_labels"},
        {Polygons(), IDD_PAGE_POLYGON_STYLE, "layer_properties_polygon_style"},
        {Polygons(), IDD_PAGE_HYPERLINK, "layer_properties_hyperlink"},
        {Polygons(), IDD_PAGE_ATTRIBUTES, "layer_properties_attributes"},
        {Polygons(), IDD_PAGE_SCALE, "layer_properties_scale"},
        {Polygons(), IDD_PAGE_GEOGRAPHY, "layer_properties_geography"},
        {Points(), IDD_PAGE_POINT_STYLE, "layer_properties_point_style"},
        {lines, IDD_PAGE_LINE_STYLE, "layer_properties_line_style"},
        {lines, IDD_PAGE_SYMBOLOGY, "layer_properties_symbology"},
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        CLayerPropertySheet sheet(shot.layer, IDS_LAYER_PROPERTIES);
        sheet.m_geography = LayerGeographyText(shot.layer);
        const auto pages = Templates(sheet);
        const auto at = std::find(pages.begin(), pages.end(), shot.page);
        ASSERT_NE(at, pages.end());
        win::PushModalHook([&](HWND h) {
            // The page index comes from the template order found above.
            sheet.SetActivePage(static_cast<int>(at - pages.begin()));
            DrawSheet(h);
            golden::Expect(shot.name, h);
            sheet.PressButton(PSBTN_CANCEL);
        });
        EXPECT_FALSE(sheet.RunModal());
    }
}

TEST_F(LayerPropertySheet, PropertiesFromTheLayersDialogRefillTheList) {
    win::PushModalHook([&](HWND dlg) {
        // Row 3 of the Layers list is the polygon layer.
        win::ListViewUserTap(GetDlgItem(dlg, IDC_LAYERS_LIST), 3);  // poly
        // There is no sheet object here, so the inner hook works on window handles and presses OK
        // by message.
        win::PushModalHook([](HWND sheet) {
            HWND page = reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
            SetDlgItemText(page, IDC_INFO_NAME, u"Parcels");
            DrawSheet(sheet);
            golden::Expect("layer_properties_information", sheet);
            SendMessage(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
        });
        // The Properties button opens the sheet, which the hook above renames and closes.
        SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDC_LAYERS_PP, BN_CLICKED),
                    reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDC_LAYERS_PP)));
        // Reads the row's text back to show the list was refilled with the new name.
        WChar title[64] = {};
        LVITEM item;
        item.pszText = title;
        item.cchTextMax = 64;
        SendMessage(GetDlgItem(dlg, IDC_LAYERS_LIST), LVM_GETITEMTEXT, 3,
                    reinterpret_cast<LPARAM>(&item));
        EXPECT_EQ(WString(title), u"Parcels");
        win::PressCaptionOk(dlg);
    });
    EXPECT_TRUE(RunLayersDialog(&doc_, nullptr));
    EXPECT_EQ(Polygons()->GetName(), u"Parcels");
}

// The tab row's scroll arrows and the tabs on a sheet (tab control
// coordinates).
struct TabRow {
    // arrows is the tab control's first child window, the scroll arrows it shows when the tabs
    // overflow.
    HWND tab = nullptr, arrows = nullptr;
    RECT Rect(int i) const {
        RECT r{};
        SendMessage(tab, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
        return r;
    }
    // Right edge, in tab coordinates, of the part of the row not covered by the arrows. With no
    // visible arrows it is the whole client width.
    int Shown() const {
        if (!arrows || !IsWindowVisible(arrows)) {
            RECT c;
            GetClientRect(tab, &c);
            return c.right;
        }
        RECT a;
        GetWindowRect(arrows, &a);
        // The arrows' screen rectangle, mapped into tab coordinates to match Rect.
        MapWindowPoints(nullptr, tab, reinterpret_cast<POINT*>(&a), 2);
        return a.left;
    }
    // A tab counts as whole only if both its edges lie within 0 and Shown.
    bool Whole(int i) const { return Rect(i).left >= 0 && Rect(i).right <= Shown(); }
};

TabRow RowOf(CLayerPropertySheet& sheet) {
    TabRow row;
    row.tab = sheet.GetTabControl();
    row.arrows = GetWindow(row.tab, GW_CHILD);
    return row;
}

// At double scale the polygon layer's seven tabs do not fit across the
// screen: with the pen alone, the scroll arrows bring each tab into view and
// a tap on it opens its page.
TEST_F(LayerPropertySheet, EveryPageIsReachedByPenAtDoubleScale) {
    gdi::SetScreenMetrics(gdi::ScreenMetrics{32, 192, 192});
    win::SetScreenSize(480, 640);
    CLayerPropertySheet sheet(Polygons(), IDS_LAYER_PROPERTIES);
    sheet.m_geography = LayerGeographyText(Polygons());
    std::vector<int> reached, expected;
    win::PushModalHook([&](HWND h) {
        const TabRow row = RowOf(sheet);
        const int count = sheet.GetPageCount();
        ASSERT_EQ(count, 7);
        ASSERT_TRUE(row.arrows && IsWindowVisible(row.arrows));
        // The last tab starts cut off, so reaching it needs the arrows.
        EXPECT_FALSE(row.Whole(count - 1));
        RECT ac;
        GetClientRect(row.arrows, &ac);
        // Taps the right or left quarter of the arrow control, which moves the row one step right
        // or left.
        auto tapArrow = [&](bool right) {
            win::input::TapAt(row.arrows,
                              POINT{right ? ac.right * 3 / 4 : ac.right / 4, ac.bottom / 2});
            win::input::DrainQueue();
        };
        for (int i = 0; i < count; ++i) {
            expected.push_back(i);
            // Each loop is capped at count taps, so an arrow that stops scrolling cannot hang the
            // test.
            for (int k = 0; k < count && row.Rect(i).right > row.Shown(); ++k) tapArrow(true);
            for (int k = 0; k < count && row.Rect(i).left < 0; ++k) tapArrow(false);
            const RECT r = row.Rect(i);
            win::input::TapAt(row.tab, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
            win::input::DrainQueue();
            // A page counts as reached only if it became active and its window is visible.
            if (sheet.GetActiveIndex() == i && IsWindowVisible(Page(sheet))) reached.push_back(i);
        }
        DrawSheet(h);
        golden::Expect("layer_properties_tabs_scrolled_scale2", h);
        sheet.PressButton(PSBTN_CANCEL);
    });
    EXPECT_FALSE(sheet.RunModal());
    EXPECT_EQ(reached, expected);
    gdi::SetScreenMetrics(gdi::ScreenMetrics{32, 96, 96});
    win::SetScreenSize(240, 320);
}

// From the keyboard, Ctrl+Tab turns to the next page and Ctrl+Shift+Tab to
// the one before, round the ends; the selected tab is always shown whole.
TEST_F(LayerPropertySheet, CtrlTabTurnsThePagesAndKeepsTheirTabInView) {
    gdi::SetScreenMetrics(gdi::ScreenMetrics{32, 192, 192});
    win::SetScreenSize(480, 640);
    CLayerPropertySheet sheet(Polygons(), IDS_LAYER_PROPERTIES);
    sheet.m_geography = LayerGeographyText(Polygons());
    std::vector<int> forward, backward;
    win::PushModalHook([&](HWND h) {
        const TabRow row = RowOf(sheet);
        const int count = sheet.GetPageCount();
        // Sends Ctrl+Tab, with Shift when asked, then pumps the queue.
        auto press = [&](bool shift) {
            win::input::KeyDown(VK_CONTROL);
            if (shift) win::input::KeyDown(VK_SHIFT);
            win::input::Key(VK_TAB);
            if (shift) win::input::KeyUp(VK_SHIFT);
            win::input::KeyUp(VK_CONTROL);
            // The keys through the dialog's keyboard handling, as the
            // sheet's own loop takes them.
            MSG m;
            while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
                // Messages pass through PreTranslate and IsDialogMessage first, as in the sheet's
                // own loop, which is where the Ctrl+Tab keys are handled.
                if (win::PreTranslate(&m) || IsDialogMessage(h, &m)) continue;
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
            const int at = sheet.GetActiveIndex();
            EXPECT_TRUE(row.Whole(at)) << at;
            EXPECT_TRUE(IsWindowVisible(Page(sheet)));
            return at;
        };
        // Focus starts in a page edit, so the keys reach the sheet through its focused control.
        SetFocus(GetDlgItem(Page(sheet), IDC_INFO_NAME));
        for (int i = 0; i < count; ++i) forward.push_back(press(false));
        for (int i = 0; i < 2; ++i) backward.push_back(press(true));
        sheet.PressButton(PSBTN_CANCEL);
    });
    EXPECT_FALSE(sheet.RunModal());
    // Seven pages: forward from 0 runs 1 to 6 and wraps to 0. Backward then wraps from 0 to 6 and
    // on to 5.
    EXPECT_EQ(forward, std::vector<int>({1, 2, 3, 4, 5, 6, 0}));
    EXPECT_EQ(backward, std::vector<int>({6, 5}));
    gdi::SetScreenMetrics(gdi::ScreenMetrics{32, 96, 96});
    win::SetScreenSize(240, 320);
}

// A colour chosen for a swatch shows on the page as soon as the colour
// dialog closes, on each style page and for each of its swatches.
TEST_F(LayerPropertySheet, AChosenColourShowsOnItsSwatchAtOnce) {
    CFeatureLayer* lines = AddClassedLines();
    ASSERT_TRUE(lines);
    struct Swatch {
        CFeatureLayer* layer;
        UINT page;
        int id;
        // Offset of the swatch to tap, counted from IDC_COLOR_FIRST in the picker.
        int paletteIndex;
    };
    const Swatch swatches[] = {
        {Polygons(), IDD_PAGE_POLYGON_STYLE, IDC_POLYGON_FILL_COLOR, 112},
        {Polygons(), IDD_PAGE_POLYGON_STYLE, IDC_POLYGON_OUTLINE, 28},
        {Points(), IDD_PAGE_POINT_STYLE, IDC_POINT_FILL_COLOR, 65},
        {lines, IDD_PAGE_LINE_STYLE, IDC_LINE_COLOR, 90},
    };
    for (const Swatch& w : swatches) {
        SCOPED_TRACE(w.id);
        CLayerPropertySheet sheet(w.layer, IDS_LAYER_PROPERTIES);
        sheet.m_geography = LayerGeographyText(w.layer);
        const auto pages = Templates(sheet);
        const auto at = std::find(pages.begin(), pages.end(), w.page);
        ASSERT_NE(at, pages.end());
        // Masked to the low 24 bits, so only red, green and blue are compared.
        const COLORREF chosen = PaletteColor(IDC_COLOR_FIRST + w.paletteIndex) & 0xFFFFFF;
        // Starts invalid, so a hook that never ran fails the comparison.
        COLORREF shown = CLR_INVALID;
        win::PushModalHook([&](HWND h) {
            sheet.SetActivePage(static_cast<int>(at - pages.begin()));
            DrawSheet(h);
            HWND button = GetDlgItem(Page(sheet), w.id);
            RECT r;
            GetClientRect(button, &r);
            // The picker's hook taps the chosen swatch and confirms with OK.
            win::PushModalHook([&](HWND picker) {
                HWND swatch = GetDlgItem(picker, IDC_COLOR_FIRST + w.paletteIndex);
                RECT sr;
                GetClientRect(swatch, &sr);
                win::input::TapAt(swatch, POINT{sr.right / 2, sr.bottom / 2});
                win::input::DrainQueue();
                SendMessage(picker, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            });
            win::input::TapAt(button, POINT{r.right / 2, r.bottom / 2});
            win::input::DrainQueue();
            // The middle of the button, on the sheet as the user sees it.
            const golden::Picture p = golden::Capture(h);
            POINT mid{r.right / 2, r.bottom / 2};
            MapWindowPoints(button, nullptr, &mid, 1);
            RECT sr;
            GetWindowRect(h, &sr);
            // The capture is row-major with w pixels a row, counted from the sheet window's
            // top-left on screen.
            const uint32_t px = p.px[size_t(mid.y - sr.top) * p.w + (mid.x - sr.left)];
            // The captured pixel packs red in bits 16 to 23 and blue in the low byte. RGB rebuilds
            // it into COLORREF order for the comparison.
            shown = RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
            sheet.PressButton(PSBTN_CANCEL);
        });
        EXPECT_FALSE(sheet.RunModal());
        EXPECT_EQ(shown, chosen);
    }
}

}  // namespace
