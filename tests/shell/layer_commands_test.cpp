// The layer management commands of the program's main window, run by the
// real application object on the sample map: each opens its dialog and the
// frame and document show what the dialog changed. Beside them, one feature
// shown through the program's shell services opens the identify window on it.
#include <algorithm>
#include <cstring>

#include "crs/coord_sys.h"
#include "map/dialogs/identify_dlg.h"
#include "map/layers/feature_layer.h"
#include "map/layers/layer_factory.h"
#include "map/layers/map_doc.h"
#include "map/services/main_window.h"
#include "map/view/map_view.h"
#include "platform/gdi/gdi.h"
#include "platform/win/commctrl.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/doc_template.h"
#include "platform/win/input.h"
#include "platform/win/msgbox.h"
#include "resources/zres.h"
#include "shell/app/map_app.h"
#include "shell/app/null_scripting.h"
#include "shell/frame/main_frame.h"
#include "tests/shell/shell_doubles.h"
#include "tests/support/http_test_server.h"

namespace {

// Fixture that starts the whole application for each test on the installed samples. Call Open
// before Doc or Command, since both go through app_ or the frame Open returns.
class LayerCommands : public ShellTest {
protected:
    // If the samples fail to install, ASSERT_TRUE leaves SetUp early and gtest then skips the test
    // body.
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(InstallSamplesAndConfiguration());
    }
    // Modal hooks that a test pushed but no dialog used are dropped first. The frame is destroyed
    // before ExitInstance, and all of this is skipped when Open never ran.
    void TearDown() override {
        win::ClearModalHooks();
        if (app_) {
            if (CMainFrame* frame = CMainFrame::GetMainFrame()) DestroyWindow(frame->GetSafeHwnd());
            app_->ExitInstance();
            app_.reset();
        }
        // This undoes Open's registration of scripting_, so no later test sees a pointer to this
        // fixture's member.
        SetScriptServices(nullptr);
        ShellTest::TearDown();
    }

    // The program started as main starts it, on a map (a host path).
    CMainFrame* Open(const std::string& map) {
        // Screen metrics and a 240 by 320 screen are set before the app exists, so the frame's
        // layout depends on nothing an earlier test left behind.
        gdi::SetScreenMetrics(gdi::ScreenMetrics{32, 96, 96});
        win::SetScreenSize(240, 320);
        UseBuiltInLayerClass(LayerKind::Shape);
        // Scripting is registered before the app is built, so InitInstance already finds it.
        SetScriptServices(&scripting_);
        app_ = std::make_unique<CMapApp>();
        CMapApp* app = app_.get();
        // Three arguments, as main would get them: the program name, the no-splash switch and the
        // map path. The count passed below must match.
        const char* argv[] = {"zarnip", "--no-splash", map.c_str()};
        app->SetCommandLine(3, argv);
        app->UseProgramDocTemplate();
        // A failed start returns null, and every test guards it with ASSERT_TRUE.
        if (!app->InitInstance()) return nullptr;
        // Messages posted during start-up are processed here, so the frame is settled before the
        // test looks at it.
        win::input::DrainQueue();
        return CMainFrame::GetMainFrame();
    }
    CMapDoc* Doc() const { return app_->GetMapDocument(); }
    // SendMessage runs the command at once. Draining afterwards lets anything the command posted
    // take effect before the expectations.
    static void Command(CMainFrame* frame, UINT id) {
        SendMessage(frame->GetSafeHwnd(), WM_COMMAND, id, 0);
        win::input::DrainQueue();
    }

    // It is declared before app_, so it is destroyed after the application even if TearDown never
    // reset app_.
    CNullScriptServices scripting_;
    std::unique_ptr<CMapApp> app_;
};

TEST_F(LayerCommands, MapPropertiesRetitlesTheMapAndTheCaption) {
    CMainFrame* frame = Open(Host("Maps/Sample.znm"));
    ASSERT_TRUE(frame);
    // The flag is cleared first, so the check below sees only what the dialog changed.
    Doc()->SetModifiedFlag(false);
    win::PushModalHook([](HWND dlg) {
        SetDlgItemText(dlg, IDC_MAP_INFO_TITLE, u"North Block");
        win::PressCaptionOk(dlg);
    });
    // The hook pushed above answers the dialog this command opens: it sets the title and presses
    // OK.
    Command(frame, ID_FILE_MAPPROPERTIES);
    EXPECT_EQ(Doc()->GetMapTitle(), u"North Block");
    EXPECT_TRUE(Doc()->IsModified());
    // The caption is the map title followed by " - Zarnip".
    EXPECT_EQ(GetWindowTextString(frame->GetSafeHwnd()), u"North Block - Zarnip");

    // Cancel leaves title, caption and the modified flag.
    Doc()->SetModifiedFlag(false);
    // Closing from the caption cancels, so the "Other" text typed into the field must not reach
    // the document.
    win::PushModalHook([](HWND dlg) {
        SetDlgItemText(dlg, IDC_MAP_INFO_TITLE, u"Other");
        win::PressCaptionClose(dlg);
    });
    Command(frame, ID_FILE_MAPPROPERTIES);
    EXPECT_EQ(Doc()->GetMapTitle(), u"North Block");
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(GetWindowTextString(frame->GetSafeHwnd()), u"North Block - Zarnip");
}

TEST_F(LayerCommands, NewLayerIsAddedAsTheEditLayerOfItsClass) {
    CMainFrame* frame = Open(Host("Maps/Sample.znm"));
    ASSERT_TRUE(frame);
    // The save dialog is answered with a path on the device. The two nullptr entries leave the
    // other responders unset.
    win::SetCommonDialogResponder({[](OPENFILENAME& ofn, bool save) {
                                       EXPECT_TRUE(save);
                                       ofn.file = u"\\Maps\\fresh.shp";
                                       return true;
                                   },
                                   nullptr, nullptr});
    win::PushModalHook([](HWND dlg) {
        // Clicking Add opens a further modal dialog. Its hook is pushed before the click so that
        // dialog is accepted with OK.
        win::PushModalHook([](HWND field) { win::PressCaptionOk(field); });
        SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDC_NEWSHP_ADD, BN_CLICKED),
                    reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDC_NEWSHP_ADD)));
        win::PressCaptionOk(dlg);
    });
    const int before = Doc()->GetLayers().GetCount();
    Command(frame, ID_FILE_NEWLAYER);
    // ASSERT_EQ stops the test here if no layer was added, because the lookups below would then be
    // meaningless.
    ASSERT_EQ(Doc()->GetLayers().GetCount(), before + 1);
    CLayer* added = Doc()->FindLayerByPath(u"\\Maps\\fresh.shp");
    ASSERT_TRUE(added);
    // The new layer becomes the edit layer of the point class. The check after it ties a known map
    // coordinate system to fresh.prj having been written next to the layer.
    EXPECT_EQ(Doc()->GetLayers().GetEditLayer(DisplayClass::Point), added);
    // The map's own system went with it.
    EXPECT_EQ(HostList("Maps").end() !=
                  std::find(HostList("Maps").begin(), HostList("Maps").end(), "fresh.prj"),
              Doc()->GetMapCoordSys() && !Doc()->GetMapCoordSys()->IsUnknown());
}

TEST_F(LayerCommands, LayersAndAddLayerChangeTheMap) {
    CMainFrame* frame = Open(Host("Maps/Sample.znm"));
    ASSERT_TRUE(frame);
    CLayerList& layers = Doc()->GetLayers();
    ASSERT_GT(layers.GetCount(), 0);
    CLayer* first = layers.GetAt(0);
    const bool visible = first->IsVisible();
    Doc()->SetModifiedFlag(false);
    // Layers: the first layer's visible cell.
    win::PushModalHook([](HWND dlg) {
        win::ListViewUserTap(GetDlgItem(dlg, IDC_LAYERS_LIST), 2, 1);
        win::PressCaptionOk(dlg);
    });
    // This checks only that the visibility flipped, whatever its starting value was.
    Command(frame, 1025);
    EXPECT_NE(first->IsVisible(), visible);
    EXPECT_TRUE(Doc()->IsModified());

    // Add Layer: the datasets of a folder, checked by a tap on its box.
    ASSERT_EQ(std::system(("mkdir -p '" + Host("More") + "' && cp '" + Host("Maps") +
                           "'/blockgroups.s* '" + Host("Maps") + "'/blockgroups.dbf '" +
                           Host("More") + "'/")
                              .c_str()),
              0);
    // The count is taken after the files are copied but before the dialog runs, so exactly one
    // added layer is expected.
    const int before = layers.GetCount();
    win::PushModalHook([](HWND dlg) {
        SetDlgItemText(dlg, IDC_ADD_LAYERS_PATH, u"\\More");
        // Refresh lists the folder typed into the path field. The root's first child is then the
        // copied dataset.
        SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDC_ADD_LAYERS_REFRESH, BN_CLICKED),
                    reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDC_ADD_LAYERS_REFRESH)));
        HWND tree = GetDlgItem(dlg, IDC_ADD_LAYERS_TREE);
        HTREEITEM root =
            reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
        HTREEITEM file = reinterpret_cast<HTREEITEM>(
            SendMessage(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(root)));
        // An ASSERT inside the hook returns from the hook alone, but the failure is still
        // recorded.
        ASSERT_TRUE(file);
        RECT label{};
        std::memcpy(static_cast<void*>(&label), &file, sizeof file);  // the item in, its box out
        // With wParam TRUE the rectangle covers only the label text. For a label whose left edge
        // is 60, the tap below lands at x 35, vertically centred on the label.
        SendMessage(tree, TVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&label));
        // The box, before the 16-pixel icon.
        win::input::TapAt(tree, POINT{label.left - 3 - 16 - 6, (label.top + label.bottom) / 2});
        // The tap is processed before OK, so the checked state is what the dialog reads.
        win::input::DrainQueue();
        win::PressCaptionOk(dlg);
    });
    Command(frame, ID_FILE_ADDLAYER);
    EXPECT_EQ(layers.GetCount(), before + 1);
    EXPECT_TRUE(Doc()->FindLayerByPath(u"\\More\\blockgroups.shp"));
}

TEST_F(LayerCommands, AddInternetServerSavesTheServiceAndAddsItsLayer) {
    zntest::HttpTestServer server;
    // A port of 0 means the server failed to start, and its error text is printed with the
    // failure.
    ASSERT_GT(server.Port(), 0) << server.Error();
    // The server replays recorded answers, so the dialog's list is the same on every run.
    server.ServeRecorded(ZN_TEST_DATA "/map/server");
    CMainFrame* frame = Open(Host("Maps/Sample.znm"));
    ASSERT_TRUE(frame);
    win::SetCommonDialogResponder({[](OPENFILENAME& ofn, bool save) {
                                       EXPECT_TRUE(save);
                                       ofn.file = u"\\Maps\\roads.mvd";
                                       return true;
                                   },
                                   nullptr, nullptr});
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port());
    // The dialog is answered the same way on both runs. It captures url by reference, and url
    // outlives both commands.
    auto choose = [&](HWND dlg) {
        SetDlgItemText(dlg, IDC_SERVER_URL, text::FromUtf8(url).c_str());
        SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDC_SERVER_CONNECT, BN_CLICKED),
                    reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDC_SERVER_CONNECT)));
        HWND list = GetDlgItem(dlg, IDC_SERVER_LIST);
        // The recorded service lists four entries; index 3 is chosen.
        ASSERT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 4);
        win::ListViewUserTap(list, 3);  // Roads
        win::PressCaptionOk(dlg);
    };
    // No to the question: the file is written, the map keeps its layers.
    const int before = Doc()->GetLayers().GetCount();
    Doc()->SetModifiedFlag(false);
    win::ClearMessageBoxLog();
    // The single queued answer goes to the question of whether to add the layer.
    win::QueueMessageBoxAnswers({IDNO});
    win::PushModalHook(choose);
    Command(frame, ID_FILE_ADDSERVER);
    ASSERT_EQ(win::MessageBoxLog().size(), 1u);
    EXPECT_NE(win::MessageBoxLog()[0].text.find(u"\\Maps\\roads.mvd"), WString::npos);
    // The service file is written even when the answer is No.
    EXPECT_FALSE(Get("Maps/roads.mvd").empty());
    EXPECT_EQ(Doc()->GetLayers().GetCount(), before);
    EXPECT_FALSE(Doc()->IsModified());
    // Yes: the layer is added and the map is modified.
    win::QueueMessageBoxAnswers({IDYES});
    // The second dialog gets a fresh hook.
    win::PushModalHook(choose);
    Command(frame, ID_FILE_ADDSERVER);
    EXPECT_EQ(Doc()->GetLayers().GetCount(), before + 1);
    CLayer* layer = Doc()->FindLayerByPath(u"\\Maps\\roads.mvd");
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->GetKind(), LayerKind::Internet);
    EXPECT_TRUE(Doc()->IsModified());
}

// What an extension layer's feature properties ask of the shell: the one
// identify window in single-feature mode, with the feature's extent as its
// coordinate items and the record (from 1) as its selection.
TEST_F(LayerCommands, TheShellShowsOneFeatureInTheIdentifyWindow) {
    CMainFrame* frame = Open(Host("Maps/Sample.znm"));
    ASSERT_TRUE(frame);
    auto* layer = dynamic_cast<CFeatureLayer*>(Doc()->FindLayerByPath(u"\\Maps\\blockgroups.shp"));
    ASSERT_TRUE(layer);
    CDoubleRect extent;
    // The extent of record 3 is fetched first; it supplies the expected coordinate texts.
    ASSERT_TRUE(layer->GetFeatureExtent(3, extent));
    // The window is reached through the shell services rather than through a menu command.
    GetShellServices()->IdentifyFeature(layer, 3);
    win::input::DrainQueue();
    CIdentifyDlg& dlg = GetIdentifyDlg();
    ASSERT_TRUE(dlg.IsIdentifyWindowVisible());
    EXPECT_EQ(dlg.GetSelection().layer, layer);
    EXPECT_EQ(dlg.GetSelection().record, 3);
    std::vector<WString> items;
    HWND tree = dlg.GetTree();
    // TVGN_ROOT ignores the item argument, which is why nullptr is passed for the root.
    auto next = [&](HTREEITEM item, UINT how) {
        return reinterpret_cast<HTREEITEM>(
            SendMessage(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
    };
    HTREEITEM root = next(nullptr, TVGN_ROOT);
    // Only the root's direct children are read, in tree order.
    for (HTREEITEM item = next(root, TVGN_CHILD); item; item = next(item, TVGN_NEXT)) {
        // The buffer starts zeroed and its 300-unit size matches cchTextMax. A longer item text
        // would be cut at 299 units plus a terminator.
        WChar buffer[300] = {};
        TVITEM tv;
        // TVIF_HANDLE makes the tree use hItem to pick the item it reads.
        tv.mask = TVIF_TEXT | TVIF_HANDLE;
        tv.hItem = item;
        tv.pszText = buffer;
        tv.cchTextMax = 300;
        SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&tv));
        items.emplace_back(buffer);
    }
    // Items before the last four are not checked. The last four must be the extent in the order
    // xMin, yMin, xMax, yMax.
    ASSERT_GE(items.size(), 4u);
    const std::vector<WString> tail(items.end() - 4, items.end());
    // With %.15g, for example, -122.42 is formatted as "xMin=-122.42".
    EXPECT_EQ(tail, (std::vector<WString>{text::Format(u"xMin=%.15g", extent.xmin),
                                          text::Format(u"yMin=%.15g", extent.ymin),
                                          text::Format(u"xMax=%.15g", extent.xmax),
                                          text::Format(u"yMax=%.15g", extent.ymax)}));
    // The dialog is released before TearDown destroys the frame.
    ReleaseIdentifyDlg();
}

TEST_F(LayerCommands, TheExtensionFontServiceRunsTheProgramsFontDialog) {
    LOGFONT font{};
    // Fourteen bytes are the six UTF-16 units of "Tahoma" without a terminator. The zeroed LOGFONT
    // supplies the ending zero.
    std::memcpy(font.lfFaceName, u"Tahoma", 14);
    font.lfHeight = -16;
    win::PushModalHook([](HWND dlg) {
        EXPECT_EQ(GetWindowTextString(dlg), u"Font");
        EXPECT_TRUE(GetDlgItem(dlg, IDC_FONT_FACES));
        SendMessage(GetDlgItem(dlg, IDC_FONT_BOLD), BM_CLICK, 0, 0);
        win::PressCaptionOk(dlg);
    });
    // A result of 1 means the dialog was accepted. The bold click shows in the weight of 700, and
    // the face is kept.
    EXPECT_EQ(CMainFrame::ServiceChooseFont(nullptr, &font), 1);
    EXPECT_EQ(font.lfWeight, 700);
    EXPECT_EQ(WString(font.lfFaceName), u"Tahoma");
    // With a null LOGFONT the service gives 0.
    EXPECT_EQ(CMainFrame::ServiceChooseFont(nullptr, nullptr), 0);
}

}  // namespace
