// The Add Layer(s) dialog and its browser tree over a device root and a
// storage card: what is listed, with which icons, what a check collects,
// and the recent paths.
#include "map/dialogs/add_layers_dlg.h"

#include <cstring>

#include "core/shell_helpers.h"
#include "map/server/server_workspaces.h"
#include "platform/fs/fs.h"
#include "platform/sys/registry.h"
#include "platform/win/commctrl.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/input.h"
#include "platform/win/list_actions.h"
#include "platform/win/msgbox.h"
#include "resources/zres.h"
#include "tests/formats/rpf_test_writer.h"
#include "tests/map/map_doubles.h"
#include "tests/platform/win_golden.h"
#include "tests/platform/win_screen_pictures.h"

namespace {

// Fixture that builds a data tree under \Data on the host plus a mounted storage card and empties
// the recent-path list. Its helpers read the dialog's tree view and path combo through window
// messages, so each test checks what the user sees rather than the dialog's own members.
class AddLayers : public MapTest {
protected:
    // Lays out the exact set of files that the tests' listings of \Data depend on: shapefiles at
    // several depths, one with upper-case extensions, one inside a folder named after a workspaces
    // file, a text file, images with and without a companion file, an RPF frame, and two
    // workspaces files. Adding or removing a file here changes the expected rows in several tests.
    void SetUp() override {
        MapTest::SetUp();
        // The data path preference is the path the dialog shows and builds its tree for when it
        // opens; the first test expects the combo to hold it.
        GetPreferences()->Data().paths.data = u"\\Data";
        MakePointShapefile("Data/shapes", "wells", {"1 1"});
        MakePointShapefile("Data/shapes/deeper", "springs", {"2 2"});
        MakePointShapefile("Data", "ROADS", {"3 3"});
        // MakePointShapefile writes lower-case extensions, so the shell renames them to make a
        // dataset with upper-case ones, expected as ROADS.SHP with the point icon; the ASSERT
        // stops SetUp if the shell fails.
        ASSERT_TRUE(ShellIn(
            "Data", "mv ROADS.shp ROADS.SHP && mv ROADS.shx ROADS.SHX && mv ROADS.dbf ROADS.DBF"));
        // A shapefile inside a folder named roads.mvd.cache; the first test's listing of \Data
        // shows no row for this folder.
        MakePointShapefile("Data/roads.mvd.cache", "tile", {"4 4"});
        Put("Data/texts/a.txt", "text");
        Put("Data/pics/bare.jpg", "\xFF\xD8\xFF");
        Put("Data/pics2/aerial.jpg", "\xFF\xD8\xFF");
        Put("Data/pics2/aerial.jgw", "1\n0\n0\n-1\n0\n0\n");
        // A default RPF frame, which the tree lists as "A0000000.TL1 (TLM 50)" with the image
        // icon.
        Put("Data/A0000000.TL1", rpftest::WriteFrame(rpftest::FrameSpec{}));
        // A workspaces file holding one image server workspace, saved as \Data\roads.mvd; it is
        // listed with the server icon.
        CServerWorkspaces image;
        image.AddImageServerWorkspace(u"roads", u"http://127.0.0.1:1/servlet", u"roads");
        ASSERT_TRUE(image.Save(u"\\Data\\roads.mvd"));
        // A workspaces file with an empty WORKSPACES element; the tree lists nothing for it, but
        // its folder ws still appears.
        Put("Data/ws/plain.mvd", "<?xml version=\"1.0\"?><Zarnip><WORKSPACES/></Zarnip>\n");
        // A storage card with its own Data folder.
        MakePointShapefile("card/Data", "cardpts", {"5 5"});
        // Mounting the host folder "card" as \Storage Card gives the tree its second root.
        fs::AddMount(u"\\Storage Card", Host("card"));
        // Saving an empty list under the section and key pattern the dialog uses means every test
        // starts with no recent paths, so the counts checked after DoModal reflect only that test.
        CMruList(u"Recent Path List", u"Path%d", 10).Save();
    }
    void TearDown() override {
        // Drops any modal hook a test pushed that no dialog consumed, so it cannot run against a
        // later test's dialog.
        win::ClearModalHooks();
        MapTest::TearDown();
    }
    static HWND TreeOf(HWND dlg) { return GetDlgItem(dlg, IDC_ADD_LAYERS_TREE); }
    // Returns the first child of the item (the first root row when given TVI_ROOT), or null when
    // there is none.
    static HTREEITEM Child(HWND tree, HTREEITEM item) {
        return reinterpret_cast<HTREEITEM>(
            SendMessage(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
    }
    // Returns the next sibling, or null after the last one.
    static HTREEITEM Next(HWND tree, HTREEITEM item) {
        return reinterpret_cast<HTREEITEM>(
            SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
    }
    // Reads the row's label and image index; labels longer than 127 characters come back cut
    // short.
    static std::pair<WString, int> Item(HWND tree, HTREEITEM item) {
        WChar buf[128] = {};
        TVITEM it;
        it.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_HANDLE;
        it.hItem = item;
        it.pszText = buf;
        it.cchTextMax = 128;
        SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it));
        return {buf, it.iImage};
    }
    // Direct children only, in display order; rows inside collapsed folders are not reached.
    static std::vector<std::pair<WString, int>> Children(HWND tree, HTREEITEM parent) {
        std::vector<std::pair<WString, int>> out;
        for (HTREEITEM c = Child(tree, parent); c; c = Next(tree, c)) out.push_back(Item(tree, c));
        return out;
    }
    // Returns the first direct child whose label equals the text exactly, case included, or null;
    // it does not search deeper levels.
    static HTREEITEM Find(HWND tree, HTREEITEM parent, const WString& text) {
        for (HTREEITEM c = Child(tree, parent); c; c = Next(tree, c))
            if (Item(tree, c).first == text) return c;
        return nullptr;
    }
    // TVM_GETITEMRECT takes the item handle in the RECT's own memory on input, hence the memcpy. A
    // wParam of 1 asks for the text part only, so left is where the label starts, to the right of
    // the icon and check box.
    static RECT ItemRect(HWND tree, HTREEITEM item) {
        RECT r{};
        std::memcpy(static_cast<void*>(&r), &item, sizeof item);
        SendMessage(tree, TVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
        return r;
    }
    // Taps the middle of the client area and drains the queue, so the click's effects, such as a
    // rebuild, are complete before the caller checks them.
    static void TapCentre(HWND hwnd) {
        RECT r;
        GetClientRect(hwnd, &r);
        win::input::TapAt(hwnd, POINT{r.right / 2, r.bottom / 2});
        win::input::DrainQueue();
    }
    // The user selects the path box's text, types a path over it and moves
    // on to the tree.
    static void TypePath(HWND dlg, const WString& path) {
        HWND combo = GetDlgItem(dlg, IDC_ADD_LAYERS_PATH);
        SetFocus(combo);
        // Selecting from 0 to -1 selects all the edit text, so the typed path replaces the old one
        // instead of being added to it.
        SendMessage(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
        win::input::Type(path);
        win::input::DrainQueue();
        // Moving focus to the tree makes the combo lose focus; that is when the dialog compares
        // the path and may rebuild, so build counts are read after this drain.
        SetFocus(TreeOf(dlg));
        win::input::DrainQueue();
    }
    // Reads every drop-down entry in list order, each into a 128-character buffer.
    static std::vector<WString> ComboEntries(HWND combo) {
        std::vector<WString> out;
        const int n = static_cast<int>(SendMessage(combo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            WChar buf[128] = {};
            SendMessage(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
            out.push_back(buf);
        }
        return out;
    }
    // Reads the list as stored rather than the dialog's combo, so a test can tell what was
    // persisted from what is only shown.
    static std::vector<WString> SavedPaths() {
        CMruList recent(u"Recent Path List", u"Path%d", 10);
        recent.Load();
        return recent.GetEntries();
    }
};

using Rows = std::vector<std::pair<WString, int>>;

TEST_F(AddLayers, ListsWhatOpensAndCollectsWhatIsChecked) {
    CAddLayersDlg dialog;
    // The hook runs once the dialog DoModal opens is up. An ASSERT failing inside it leaves only
    // the lambda, so DoModal returns only after the hook presses OK or close.
    win::PushModalHook([&](HWND dlg) {
        HWND tree = TreeOf(dlg);
        EXPECT_EQ(GetDlgItemTextString(dlg, IDC_ADD_LAYERS_PATH), u"\\Data");
        // Main memory and the storage card; the other locations are absent.
        const Rows roots = Children(tree, TVI_ROOT);
        ASSERT_EQ(roots.size(), 2u);
        EXPECT_EQ(roots[0].first, u"Main Memory");
        EXPECT_EQ(roots[1],
                  (std::pair<WString, int>{u"Storage Card", CLayerBrowserTree::kIconCard}));
        HTREEITEM main = Child(tree, TVI_ROOT);
        // Files come before folders. The folders texts and pics, and roads.mvd.cache, do not
        // appear, and there is no row for a.txt or bare.jpg.
        EXPECT_EQ(Children(tree, main),
                  (Rows{{u"A0000000.TL1 (TLM 50)", CLayerBrowserTree::kIconImage},
                        {u"roads.mvd", CLayerBrowserTree::kIconServer},
                        {u"ROADS.SHP", CLayerBrowserTree::kIconPoint},
                        {u"pics2", CLayerBrowserTree::kIconFolder},
                        {u"shapes", CLayerBrowserTree::kIconFolder},
                        {u"ws", CLayerBrowserTree::kIconFolder}}));
        // Folders open lazily.
        HTREEITEM pics = Find(tree, main, u"pics2");
        // An unopened folder holds a single "Dummy" child with the folder icon, which gives it an
        // expand button before anything below it is read.
        EXPECT_EQ(Children(tree, pics), (Rows{{u"Dummy", CLayerBrowserTree::kIconFolder}}));
        // Expanding as a user would replaces the placeholder with the folder's contents.
        win::TreeViewUserToggle(tree, pics);
        // The folder is looked up again by name, so the check does not rely on its handle staying
        // valid across the expand.
        pics = Find(tree, main, u"pics2");
        // Only aerial.jpg, which has a .jgw beside it, is listed.
        EXPECT_EQ(Children(tree, pics), (Rows{{u"aerial.jpg", CLayerBrowserTree::kIconImage}}));
        // A definition without an image server is not listed, though it
        // keeps its folder.
        win::TreeViewUserToggle(tree, Find(tree, main, u"ws"));
        // The ASSERT ends the hook before Children is given a null handle.
        ASSERT_NE(Find(tree, main, u"ws"), nullptr);
        EXPECT_TRUE(Children(tree, Find(tree, main, u"ws")).empty());

        // Nothing checked: OK only beeps.
        win::PressCaptionOk(dlg);
        win::input::DrainQueue();
        EXPECT_TRUE(win::IsDialogRunning(dlg));
        EXPECT_FALSE(Beeps().empty());

        // A checked folder brings its datasets, never a folder's path; its
        // unopened subfolder brings nothing.
        // A tap on the folder's icon does nothing; one on its box (the 13
        // pixels before the 16-pixel icon) checks it.
        RECT label{};
        HTREEITEM shapes = Find(tree, main, u"shapes");
        std::memcpy(static_cast<void*>(&label), &shapes, sizeof shapes);
        SendMessage(tree, TVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&label));
        const int middle = (label.top + label.bottom) / 2;
        // label.left is where the text begins, with the 16-pixel icon just before it. A tap 6
        // pixels to its left lands on the icon, and the folder must stay unchecked.
        win::input::TapAt(tree, POINT{label.left - 6, middle});
        win::input::DrainQueue();
        EXPECT_FALSE(dialog.Tree().IsChecked(Find(tree, main, u"shapes")));
        // This skips a 3-pixel gap and the 16-pixel icon and lands 6 pixels into the 13-pixel box.
        // For example, with label.left at 60 the icon tap is at 54 and this one at 35.
        win::input::TapAt(tree, POINT{label.left - 3 - 16 - 6, middle});
        win::input::DrainQueue();
        EXPECT_TRUE(dialog.Tree().IsChecked(Find(tree, main, u"shapes")));
        // A tap on a name selects; the space key toggles the selected box.
        RECT roads{};
        HTREEITEM roadsItem = Find(tree, main, u"roads.mvd");
        std::memcpy(static_cast<void*>(&roads), &roadsItem, sizeof roadsItem);
        SendMessage(tree, TVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&roads));
        // Four pixels into the label text, which selects the row without checking it.
        win::input::TapAt(tree, POINT{roads.left + 4, (roads.top + roads.bottom) / 2});
        win::input::DrainQueue();
        EXPECT_FALSE(dialog.Tree().IsChecked(Find(tree, main, u"roads.mvd")));
        // The key message is sent straight to the tree and handled at once, so the check follows
        // without draining the queue.
        SendMessage(tree, WM_KEYDOWN, VK_SPACE, 0);
        EXPECT_TRUE(dialog.Tree().IsChecked(Find(tree, main, u"roads.mvd")));
        std::vector<WString> paths;
        // The count and the paths come in tree order. The checked folder contributes only
        // wells.shp; springs in the unopened deeper folder is not collected.
        EXPECT_EQ(dialog.Tree().CollectChecked(paths, false), 2);
        EXPECT_EQ(paths,
                  (std::vector<WString>{u"\\Data\\roads.mvd", u"\\Data\\shapes\\wells.shp"}));
        win::PressCaptionOk(dlg);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // On OK the dialog keeps the same paths that CollectChecked gave inside the hook.
    EXPECT_EQ(dialog.m_result,
              (std::vector<WString>{u"\\Data\\roads.mvd", u"\\Data\\shapes\\wells.shp"}));
    CMruList recent(u"Recent Path List", u"Path%d", 10);
    recent.Load();
    ASSERT_EQ(recent.GetCount(), 1);
    // After OK the recent list holds only the path the tree was built for, once.
    EXPECT_EQ(recent[0], u"\\Data");
}

// For the documents folder a card lists its own folder of that name, or its
// root when an "ignore_my_docs" marker lies there; main memory lists the
// documents folder whatever its root holds.
TEST_F(AddLayers, AMarkerOnACardListsItsRootForTheDocumentsFolder) {
    // The documents folder's device path; dropping its leading backslash below gives the
    // host-relative folder, and the ASSERT keeps that folder from being empty.
    const WString personal = GetSpecialFolderPath(nullptr, kFolderPersonal);
    ASSERT_GT(personal.size(), 1u);
    const std::string docs = text::ToUtf8(personal.substr(1));
    MakePointShapefile(docs, "mine", {"6 6"});
    MakePointShapefile("card/" + docs, "cardmine", {"7 7"});
    MakePointShapefile("card", "cardroot", {"8 8"});
    // A marker at main memory's root, which must not change main memory's listing in either pass.
    Put("ignore_my_docs", "");
    // The first pass runs without a card marker and the second with one; the marker written in the
    // second pass stays for the rest of the test.
    for (const bool marker : {false, true}) {
        SCOPED_TRACE(marker ? "marker" : "no marker");
        if (marker) Put("card/ignore_my_docs", "");
        CAddLayersDlg dialog;
        win::PushModalHook([&](HWND dlg) {
            SetDlgItemText(dlg, IDC_ADD_LAYERS_PATH, personal.c_str());
            // Setting the text alone does not rebuild the tree; the refresh button's notification
            // builds it for the documents folder.
            SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDC_ADD_LAYERS_REFRESH, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDC_ADD_LAYERS_REFRESH)));
            HWND tree = TreeOf(dlg);
            HTREEITEM main = Child(tree, TVI_ROOT);
            ASSERT_TRUE(main);
            HTREEITEM card = Next(tree, main);
            ASSERT_TRUE(card);
            EXPECT_EQ(Children(tree, main), (Rows{{u"mine.shp", CLayerBrowserTree::kIconPoint}}));
            // With the marker the card shows its whole root, which holds cardroot.shp, the Data
            // folder and the documents folder; without it the card shows its own documents folder.
            const Rows cardRows = marker
                                      ? Rows{{u"cardroot.shp", CLayerBrowserTree::kIconPoint},
                                             {u"Data", CLayerBrowserTree::kIconFolder},
                                             {text::FromUtf8(docs), CLayerBrowserTree::kIconFolder}}
                                      : Rows{{u"cardmine.shp", CLayerBrowserTree::kIconPoint}};
            EXPECT_EQ(Children(tree, card), cardRows);
            win::PressCaptionClose(dlg);
        });
        EXPECT_NE(dialog.DoModal(), IDOK);
    }
}

TEST_F(AddLayers, RefreshesOnlyWhenAskedAndTheRecentPathsWaitForOk) {
    CAddLayersDlg dialog;
    win::PushModalHook([&](HWND dlg) {
        // Baseline count taken after the dialog's first build.
        const int builds = dialog.Tree().GetBuildCount();
        // The same path again (any case) does not rebuild; the refresh
        // button does.
        SetDlgItemText(dlg, IDC_ADD_LAYERS_PATH, u"\\DATA");
        // The path differs from \Data only in case, so it counts as unchanged and the build count
        // stays the same.
        dialog.Refresh(false);
        EXPECT_EQ(dialog.Tree().GetBuildCount(), builds);
        // The refresh button rebuilds even though the path is unchanged.
        SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDC_ADD_LAYERS_REFRESH, BN_CLICKED),
                    reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDC_ADD_LAYERS_REFRESH)));
        EXPECT_EQ(dialog.Tree().GetBuildCount(), builds + 1);
        // A path missing on the card: the card lists its own root.
        SetDlgItemText(dlg, IDC_ADD_LAYERS_PATH, u"\\Data\\shapes");
        // The kill-focus notification is the one TypePath produces by moving focus; sent here, it
        // makes the dialog act on the new path.
        SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDC_ADD_LAYERS_PATH, CBN_KILLFOCUS),
                    reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDC_ADD_LAYERS_PATH)));
        HWND tree = TreeOf(dlg);
        HTREEITEM main = Child(tree, TVI_ROOT);
        EXPECT_EQ(Children(tree, main), (Rows{{u"wells.shp", CLayerBrowserTree::kIconPoint},
                                              {u"deeper", CLayerBrowserTree::kIconFolder}}));
        // \Data\shapes does not exist on the card, so the card shows its root, where only the Data
        // folder lies.
        EXPECT_EQ(Children(tree, Next(tree, main)),
                  (Rows{{u"Data", CLayerBrowserTree::kIconFolder}}));
        win::input::DrainQueue();
        UpdateWindow(dlg);
        // Every child is repainted so the golden picture captures a fully drawn dialog.
        for (HWND child : GetChildren(dlg)) UpdateWindow(child);
        golden::Expect("add_layers_dialog", dlg);
        win::PressCaptionClose(dlg);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    CMruList recent(u"Recent Path List", u"Path%d", 10);
    recent.Load();
    // Closing leaves the saved list empty even though the tree was built for other paths.
    EXPECT_EQ(recent.GetCount(), 0);
}

// The path box as the user works it: leaving it after typing a new path
// rebuilds the tree, the same path typed again (in any case) does not, and
// the refresh button does; closing the drop-down rebuilds even on the path
// shown; a folder chosen with the browse button is shown, and a browse
// cancelled changes nothing.
TEST_F(AddLayers, PathBoxDropDownRefreshAndBrowseRebuildTheTree) {
    CAddLayersDlg dialog;
    win::PushModalHook([&](HWND dlg) {
        HWND tree = TreeOf(dlg);
        HWND combo = GetDlgItem(dlg, IDC_ADD_LAYERS_PATH);
        const CLayerBrowserTree& browser = dialog.Tree();
        // Each check that expects a build increments this with ++builds, so these checks must stay
        // in this order.
        int builds = browser.GetBuildCount();
        // Main memory's children are read afresh on each call, because every build replaces the
        // rows.
        auto mainRows = [&] { return Children(tree, Child(tree, TVI_ROOT)); };
        const Rows shapes{{u"wells.shp", CLayerBrowserTree::kIconPoint},
                          {u"deeper", CLayerBrowserTree::kIconFolder}};

        TypePath(dlg, u"\\Data\\shapes");
        EXPECT_EQ(browser.GetBuildCount(), ++builds);
        EXPECT_EQ(mainRows(), shapes);
        // Retyping the same path, exactly or in another case, causes no build.
        for (const WChar* again : {u"\\Data\\shapes", u"\\DATA\\Shapes"}) {
            TypePath(dlg, again);
            EXPECT_EQ(browser.GetBuildCount(), builds) << text::ToUtf8(again);
        }
        // A dataset added meanwhile appears only when the user asks.
        MakePointShapefile("Data/shapes", "bores", {"9 9"});
        TapCentre(GetDlgItem(dlg, IDC_ADD_LAYERS_REFRESH));
        EXPECT_EQ(browser.GetBuildCount(), ++builds);
        EXPECT_EQ(mainRows(), (Rows{{u"bores.shp", CLayerBrowserTree::kIconPoint},
                                    {u"wells.shp", CLayerBrowserTree::kIconPoint},
                                    {u"deeper", CLayerBrowserTree::kIconFolder}}));

        // The drop-down closed on the path shown, then on another entry.
        const int shown =
            static_cast<int>(SendMessage(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(u"\\DATA\\Shapes")));
        ASSERT_GE(shown, 0);
        // Choosing the entry that is already shown still rebuilds.
        win::ComboUserSelect(combo, shown);
        EXPECT_EQ(browser.GetBuildCount(), ++builds);
        // Opening and closing the drop-down without choosing anything also counts one build.
        SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
        SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
        EXPECT_EQ(browser.GetBuildCount(), ++builds);
        const int data =
            static_cast<int>(SendMessage(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(u"\\Data")));
        ASSERT_GE(data, 0);
        win::ComboUserSelect(combo, data);
        EXPECT_EQ(browser.GetBuildCount(), ++builds);
        EXPECT_EQ(GetDlgItemTextString(dlg, IDC_ADD_LAYERS_PATH), u"\\Data");
        EXPECT_NE(Find(tree, Child(tree, TVI_ROOT), u"pics2"), nullptr);

        // Browse: the user opens the current folder's "pics2" and picks it.
        win::PushModalHook([](HWND browserDlg) {
            HWND folders = GetDlgItem(browserDlg, IDC_FOLDER_TREE);
            auto selected =
                reinterpret_cast<HTREEITEM>(SendMessage(folders, TVM_GETNEXTITEM, TVGN_CARET, 0));
            EXPECT_EQ(Item(folders, selected).first, u"Data");
            const UINT state = static_cast<UINT>(SendMessage(
                folders, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(selected), TVIS_EXPANDED));
            // Toggling an already open item would close it, so its state is checked first.
            if (selected && !(state & TVIS_EXPANDED)) win::TreeViewUserToggle(folders, selected);
            // The guard keeps a failed check on the selection from leading to a Find under a null
            // item.
            HTREEITEM pics = selected ? Find(folders, selected, u"pics2") : nullptr;
            EXPECT_TRUE(pics);
            if (pics) {
                const RECT r = ItemRect(folders, pics);
                win::input::TapAt(folders, POINT{r.left + 4, (r.top + r.bottom) / 2});
                win::input::DrainQueue();
            }
            win::PressCaptionOk(browserDlg);
        });
        // The browse dialog runs inside this tap. Picking pics2 shows its path and costs one
        // build.
        TapCentre(GetDlgItem(dlg, IDC_ADD_LAYERS_BROWSE));
        EXPECT_EQ(GetDlgItemTextString(dlg, IDC_ADD_LAYERS_PATH), u"\\Data\\pics2");
        EXPECT_EQ(browser.GetBuildCount(), ++builds);
        EXPECT_EQ(mainRows(), (Rows{{u"aerial.jpg", CLayerBrowserTree::kIconImage}}));
        // Browse cancelled: the same path and tree.
        win::PushModalHook([](HWND browserDlg) { win::PressCaptionClose(browserDlg); });
        // A cancelled browse leaves the path and the build count unchanged.
        TapCentre(GetDlgItem(dlg, IDC_ADD_LAYERS_BROWSE));
        EXPECT_EQ(GetDlgItemTextString(dlg, IDC_ADD_LAYERS_PATH), u"\\Data\\pics2");
        EXPECT_EQ(browser.GetBuildCount(), builds);
        win::PressCaptionClose(dlg);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

// Every path the tree is built for goes first in the drop-down, which keeps
// the 10 newest; the list is written only when OK ends the dialog.
TEST_F(AddLayers, RecentPathsAreSavedOnlyOnOkAndAtMostTen) {
    // Eleven folders f1 to f11, one more than the list keeps.
    for (int i = 1; i <= 11; ++i) Put("Data/f" + std::to_string(i) + "/a.txt", "x");
    // Twelve paths are typed in all, newest first: shapes, then f11 down to f3. Only ten are kept,
    // so f2 and f1 fall off.
    std::vector<WString> newest{u"\\Data\\shapes"};
    for (int i = 11; i >= 3; --i) newest.push_back(text::Format(u"\\Data\\f%d", i));
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        CAddLayersDlg dialog;
        win::PushModalHook([&](HWND dlg) {
            for (int i = 1; i <= 11; ++i) TypePath(dlg, text::Format(u"\\Data\\f%d", i));
            TypePath(dlg, u"\\Data\\shapes");
            EXPECT_EQ(ComboEntries(GetDlgItem(dlg, IDC_ADD_LAYERS_PATH)), newest);
            // Nothing is persisted while the dialog is open.
            EXPECT_TRUE(SavedPaths().empty());
            if (!ok) {
                win::PressCaptionClose(dlg);
                return;
            }
            HWND tree = TreeOf(dlg);
            HTREEITEM wells = Find(tree, Child(tree, TVI_ROOT), u"wells.shp");
            ASSERT_TRUE(wells);
            // Checking one dataset lets OK end the dialog, since OK with nothing checked only
            // beeps.
            SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(wells));
            SendMessage(tree, WM_KEYDOWN, VK_SPACE, 0);
            win::PressCaptionOk(dlg);
        });
        EXPECT_EQ(dialog.DoModal(), ok ? IDOK : IDCANCEL);
        // After OK the stored list matches the drop-down; after Cancel it stays empty.
        EXPECT_EQ(SavedPaths(), ok ? newest : std::vector<WString>{});
        // An eleventh key is never written, so reading it returns the given default.
        EXPECT_EQ(sys::GetProfileString(u"Recent Path List", u"Path11", u"none"), u"none");
    }
}

// At 96 and 192 dots per inch the tree's icons and check boxes, and the
// refresh and browse buttons' pictures, are the ones drawn for that screen
// ("<id>@192" at 192); the rows grow with them and show them.
TEST_F(AddLayers, PicturesAtTheScreensScale) {
    for (const int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        // The scale factor: 1 at 96 dots per inch and 2 at 192.
        const int u = dpi / 96;
        gdi::SetScreenMetrics(gdi::ScreenMetrics{32, dpi, dpi});
        // The screen is 240 by 320 times the scale.
        win::SetScreenSize(240 * u, 320 * u);
        auto drawnFor = [&](int id) { return screenpics::DrawnFor(id, u); };
        auto strip = [&](int id, int width) {
            return screenpics::StripFor(id, width, u, RGB(255, 255, 255));
        };
        CAddLayersDlg dialog;
        win::PushModalHook([&](HWND dlg) {
            HWND tree = TreeOf(dlg);
            auto icons =
                reinterpret_cast<HIMAGELIST>(SendMessage(tree, TVM_GETIMAGELIST, TVSIL_NORMAL, 0));
            auto boxes =
                reinterpret_cast<HIMAGELIST>(SendMessage(tree, TVM_GETIMAGELIST, TVSIL_STATE, 0));
            // Reference image lists made from the bitmaps drawn for this scale, cut into 16-pixel
            // icon cells and 13-pixel box cells.
            HIMAGELIST drawnIcons = strip(IDB_FOLDERS, 16),
                       drawnBoxes = strip(IDB_BROWSER_CHECKS, 13);
            int cx = 0, cy = 0;
            ImageList_GetIconSize(icons, &cx, &cy);
            // Icon height is 16 at scale 1 and 32 at scale 2; the boxes that follow are 13 and 26.
            EXPECT_EQ(cy, 16 * u);
            ImageList_GetIconSize(boxes, &cx, &cy);
            EXPECT_EQ(cy, 13 * u);
            for (int image : {CLayerBrowserTree::kIconFolder, CLayerBrowserTree::kIconPoint,
                              CLayerBrowserTree::kIconCard})
                EXPECT_EQ(screenpics::OfImage(icons, image).px,
                          screenpics::OfImage(drawnIcons, image).px)
                    << image;
            // The box image at index 2 is the one a checked row is shown with below.
            EXPECT_EQ(screenpics::OfImage(boxes, 2).px, screenpics::OfImage(drawnBoxes, 2).px);
            // A checked folder's row shows its box; a folder's row its icon.
            HTREEITEM shapes = Find(tree, Child(tree, TVI_ROOT), u"shapes");
            HTREEITEM pics = Find(tree, Child(tree, TVI_ROOT), u"pics2");
            ASSERT_TRUE(shapes && pics);
            SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(shapes));
            SendMessage(tree, WM_KEYDOWN, VK_SPACE, 0);
            win::input::DrainQueue();
            UpdateWindow(tree);
            RECT row = ItemRect(tree, shapes), other = ItemRect(tree, pics);
            EXPECT_GT(row.bottom - row.top, 16 * u);
            // Starting the rectangles at x = 0 takes in the box and icon that lie left of the text
            // part.
            row.left = other.left = 0;
            EXPECT_TRUE(screenpics::Shows(tree, row, screenpics::OfImage(drawnBoxes, 2)));
            EXPECT_TRUE(screenpics::Shows(
                tree, other, screenpics::OfImage(drawnIcons, CLayerBrowserTree::kIconFolder)));
            // The test made these lists, so it destroys them once they are no longer needed.
            ImageList_Destroy(drawnIcons);
            ImageList_Destroy(drawnBoxes);
            for (const auto& [id, bitmap] : {std::pair{IDC_ADD_LAYERS_REFRESH, IDB_REFRESH_UP},
                                             std::pair{IDC_ADD_LAYERS_BROWSE, IDB_BROWSE_UP}}) {
                HWND button = GetDlgItem(dlg, id);
                HBITMAP drawn = drawnFor(bitmap);
                const screenpics::Pixels picture = screenpics::OfBitmap(drawn);
                // Only the copied pixels are used after this, so the bitmap is deleted here.
                DeleteObject(drawn);
                EXPECT_EQ(picture.w, 16 * u);
                EXPECT_EQ(screenpics::OfBitmap(reinterpret_cast<HBITMAP>(SendMessage(
                                                   button, BM_GETIMAGE, IMAGE_BITMAP, 0)))
                              .px,
                          picture.px)
                    << id;
                UpdateWindow(button);
                RECT client;
                GetClientRect(button, &client);
                EXPECT_TRUE(screenpics::Shows(button, client, picture, 2 * u)) << id;
            }
            // Only the 192 dots-per-inch pass is compared with a golden picture.
            if (u == 2) {
                win::input::DrainQueue();
                UpdateWindow(dlg);
                for (HWND child : GetChildren(dlg)) UpdateWindow(child);
                golden::Expect("dpi192_add_layers_dialog", dlg);
            }
            win::PressCaptionClose(dlg);
        });
        dialog.DoModal();
    }
    // Restores 96 dots per inch and a 240 by 320 screen, so later tests see the default screen.
    gdi::SetScreenMetrics(gdi::ScreenMetrics{32, 96, 96});
    win::SetScreenSize(240, 320);
}

}  // namespace
