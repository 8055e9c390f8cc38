// The program itself on Qt's offscreen display: what it shows after its
// first paint is, pixel for pixel, what the same main window draws in this
// process on the null display; the blockgroups polygons cover what
// gdal_rasterize burns for them; and a start/stop cycle ends cleanly (under
// the asan preset LeakSanitizer watches it).
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "map/layers/layer_factory.h"
#include "map/layers/map_doc.h"
#include "map/layers/shape_layer.h"
#include "map/view/map_view.h"
#include "platform/gdi/gdi.h"
#include "platform/win/commctrl.h"
#include "platform/win/dialog.h"
#include "platform/win/doc_template.h"
#include "platform/win/input.h"
#include "platform/win/msgbox.h"
#include "resources/zres.h"
#include "shell/app/map_app.h"
#include "shell/app/null_scripting.h"
#include "shell/frame/bar_controls.h"
#include "shell/frame/command_bars.h"
#include "shell/frame/main_frame.h"
#include "tests/formats/sid_test_writer.h"
#include "tests/shell/shell_doubles.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/run_command.h"

namespace {

using testbmp::Picture;
using testbmp::ReadBmp;

class ProgramTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        const std::string samples = std::string(ZN_SOURCE_DIR) + "/data/Samples";
        ASSERT_EQ(
            std::system(("mkdir -p -m 700 '" + Host("Maps") + "' '" + Host("Blocks") + "' '" +
                         Host("config") + "' '" + Host("run") + "' && cp '" + samples + "'/* '" +
                         Host("Maps") + "'/ && cp '" + std::string(ZN_SOURCE_DIR) +
                         "/data/System/Zarnip.znx' '" + Host("Program/System") + "'/ && cp '" +
                         samples + "'/blockgroups.s* '" + samples + "'/blockgroups.dbf '" +
                         samples + "'/blockgroups.prj '" + Host("Blocks") + "'/")
                            .c_str()),
            0);
        // The blockgroups alone, one solid colour with outlines of the same
        // colour, no labels, no scale bar.
        Put("Blocks/blockgroups.znl",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Zarnip><LAYER "
            "name=\"Blocks\"><SYMBOLOGY>"
            "<SIMPLERENDERER><SIMPLEPOLYGONSYMBOL filltype=\"solid\" fillcolor=\"200,0,0\" "
            "boundarytype=\"solid\" boundarywidth=\"1\" "
            "boundarycolor=\"200,0,0\"/></SIMPLERENDERER>"
            "</SYMBOLOGY></LAYER></Zarnip>\n");
        std::string sample = Get("Maps/Sample.znm");
        size_t bookmarks = sample.find("<BOOKMARKS/>");
        ASSERT_NE(bookmarks, std::string::npos);
        std::string blocks = sample;
        size_t scaleBar = blocks.find("<SCALEBAR visible=\"true\"/>");
        ASSERT_NE(scaleBar, std::string::npos);
        blocks.replace(scaleBar, 26, "<SCALEBAR visible=\"false\"/>");
        // The block groups alone: the sample's edit layers are left out.
        const size_t editLayers = blocks.find("<LAYER name=\"Points\"");
        const size_t blockLayer = blocks.find("<LAYER name=\"Block groups\"");
        ASSERT_TRUE(editLayers != std::string::npos && blockLayer != std::string::npos);
        blocks.erase(editLayers, blockLayer - editLayers);
        Put("Blocks/Blocks.znm", blocks);
        ASSERT_EQ(std::system(("xmllint --noout '" + Host("Blocks/Blocks.znm") + "'").c_str()), 0);
        // This process keeps its lock and profile where the program does.
        setenv("XDG_RUNTIME_DIR", Host("run").c_str(), 1);
        setenv("XDG_CONFIG_HOME", Host("config").c_str(), 1);
    }
    void TearDown() override {
        if (app_) {
            if (CMainFrame* frame = CMainFrame::GetMainFrame()) DestroyWindow(frame->GetSafeHwnd());
            app_->ExitInstance();
            app_.reset();
        }
        SetScriptServices(nullptr);
        ShellTest::TearDown();
    }

    // The environment both the program and this process work in.
    std::string Env() const {
        return "QT_QPA_PLATFORM=offscreen ZARNIP_SCALE=1 ZARNIP_SCREEN=240x320 ZARNIP_ROOT='" +
               root_ + "' ZARNIP_DOCUMENTS='" + Host("Docs") + "' XDG_CONFIG_HOME='" +
               Host("config") + "' XDG_RUNTIME_DIR='" + Host("run") + "' ";
    }

    // Runs the program on a map (a host path) until its first paint; the
    // window as shown and where the view lies in it. The exit code.
    int RunProgram(const std::string& map, Picture& shot, RECT& view) {
        const std::string file = Host("shot.bmp");
        std::remove(file.c_str());
        std::string cmd = Env() + "ZARNIP_TEST_SCREENSHOT='" + file + "' '" + ZN_APP +
                          "' --no-splash '" + map + "' 2>'" + Host("stderr.txt") + "'";
        int status = -1;
        const std::string out = testsupport::RunCommand(cmd, &status);
        int vx = 0, vy = 0, vw = 0, vh = 0;
        int got = std::sscanf(out.c_str(), "view %d %d %d %d", &vx, &vy, &vw, &vh);
        if (got != 4 || !ReadBmp(file, shot)) return -1;
        view = RECT{vx, vy, vx + vw, vy + vh};
        return status;
    }

    // The same program in this process on the null display: the
    // application started as main starts it, with the same configuration.
    CMainFrame* OpenHere(const std::string& map) {
        gdi::SetScreenMetrics(gdi::ScreenMetrics{32, 96, 96});
        win::SetScreenSize(240, 320);
        UseBuiltInLayerClass(LayerKind::Shape);
        SetScriptServices(&scripting_);
        app_ = std::make_unique<CMapApp>();
        CMapApp* app = app_.get();
        const char* argv[] = {"zarnip", "--no-splash", map.c_str()};
        app->SetCommandLine(3, argv);
        app->m_makeDocTemplate = [app] {
            return std::make_unique<win::SingleDocTemplate>(
                IDR_MAINFRAME, [] { return std::make_unique<CMapDoc>(); },
                [app] { return std::make_unique<CMainFrame>(app); },
                [](win::Document* doc) {
                    auto view = std::make_unique<CMapView>();
                    view->SetDocument(static_cast<CMapDoc*>(doc));
                    return view;
                });
        };
        if (!app->InitInstance()) return nullptr;
        win::input::DrainQueue();
        return CMainFrame::GetMainFrame();
    }

    // The frame's whole surface.
    static Picture Surface(HWND frame) {
        HBITMAP surface = win::GetWindowSurface(frame, nullptr);
        Picture pic;
        int stride = 0;
        uint32_t* px = gdi::SurfacePixels(surface, &pic.w, &pic.h, &stride);
        for (int y = 0; y < pic.h; ++y)
            for (int x = 0; x < pic.w; ++x) {
                uint32_t p = px[static_cast<size_t>(y) * static_cast<size_t>(stride / 4) +
                                static_cast<size_t>(x)];
                pic.px.push_back(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
            }
        return pic;
    }

    static int Differ(const Picture& a, const Picture& b) {
        if (a.w != b.w || a.h != b.h) return -1;
        int n = 0;
        for (size_t i = 0; i < a.px.size(); ++i) n += a.px[i] != b.px[i];
        return n;
    }

    CNullScriptServices scripting_;
    std::unique_ptr<CMapApp> app_;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST_F(ProgramTest, ShowsTheSampleMapWithBarsAndStatusBarAsTheWindowModelDrawsThem) {
    Picture shot;
    RECT viewRect;
    ASSERT_EQ(RunProgram(Host("Maps/Sample.znm"), shot, viewRect), 0) << Get("stderr.txt");

    CMainFrame* frame = OpenHere(Host("Maps/Sample.znm"));
    ASSERT_NE(frame, nullptr);
    // What the picture must show, read from the model: the main and browse
    // bars with their drop-down arrows, the status bar's four panes with a
    // "1:N" scale.
    CCommandBars* bars = frame->GetCommandBars();
    for (UINT id : {kMainBarId, kBrowseBarId}) {
        CToolBarExt* bar = bars->GetBuiltInBar(id);
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->IsVisible());
        EXPECT_GT(bar->GetCount(), 3);
    }
    EXPECT_TRUE(bars->GetBuiltInBar(kBrowseBarId)
                    ->GetButtonStyle(bars->GetBuiltInBar(kBrowseBarId)->CommandToIndex(1800)) &
                TBSTYLE_DROPDOWN);
    EXPECT_FALSE(bars->GetBuiltInBar(kDrawBarId)->IsVisible());
    EXPECT_EQ(SendMessage(frame->GetMainStatusBar(), SB_GETPARTS, 0, 0), 4);
    WString scale = frame->GetPaneText(2);
    EXPECT_EQ(scale.substr(0, 2), u"1:") << text::ToUtf8(scale);
    EXPECT_GT(text::ParseLong(scale.substr(2)), 0);

    // The display adds nothing: the whole window, pixel for pixel.
    Picture here = Surface(frame->GetSafeHwnd());
    EXPECT_EQ(Differ(shot, here), 0);
    POINT offset{};
    win::GetWindowSurface(frame->GetMapView()->GetSafeHwnd(), &offset);
    EXPECT_EQ(viewRect.left, offset.x);
    EXPECT_EQ(viewRect.top, offset.y);
}

TEST_F(ProgramTest, BlockgroupsCoverWhatGdalRasterizeBurns) {
    Picture shot;
    RECT v;
    ASSERT_EQ(RunProgram(Host("Blocks/Blocks.znm"), shot, v), 0) << Get("stderr.txt");
    CMainFrame* frame = OpenHere(Host("Blocks/Blocks.znm"));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(Differ(shot, Surface(frame->GetSafeHwnd())), 0);

    // gdal_rasterize over the view's extent at the view's size: the
    // polygons (pixel centres inside), and every pixel their edges touch.
    const int w = v.right - v.left, h = v.bottom - v.top;
    // The window of map coordinates the view's pixels cover, from its own
    // transform (pixel corners).
    CDoubleRect e;
    frame->GetMapView()->ScreenToMap(0, h, e.xmin, e.ymin);
    frame->GetMapView()->ScreenToMap(w, 0, e.xmax, e.ymax);
    char window[256];
    std::snprintf(window, sizeof window, "-te %.17g %.17g %.17g %.17g -ts %d %d", e.xmin, e.ymin,
                  e.xmax, e.ymax, w, h);
    const std::string cmd =
        "cd '" + Host("Blocks") + "' && gdal_rasterize -q -burn 1 -ot Byte -of GTiff " + window +
        " blockgroups.shp burn.tif && gdal_translate -q -of AAIGrid burn.tif burn.asc && "
        "ogr2ogr -q -nlt MULTILINESTRING edges.shp blockgroups.shp && gdal_rasterize -q -at "
        "-burn 1 -ot Byte -of GTiff " +
        window + " edges.shp edges.tif && gdal_translate -q -of AAIGrid edges.tif edges.asc";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto grid = [&](const std::string& name) {
        std::ifstream in(Host("Blocks/" + name));
        std::string line;
        std::vector<int> cells;
        while (std::getline(in, line)) {
            if (line.empty() || std::isalpha(static_cast<unsigned char>(line[0]))) continue;
            std::istringstream ls(line);
            int value;
            while (ls >> value) cells.push_back(value);
        }
        return cells;
    };
    std::vector<int> burn = grid("burn.asc"), edges = grid("edges.asc");
    ASSERT_EQ(burn.size(), static_cast<size_t>(w * h));
    ASSERT_EQ(edges.size(), burn.size());
    // A pixel touches an edge when the edge passes through it or through a
    // pixel beside it (the outline is a pixel wide, drawn from whole-pixel
    // vertices).
    auto touches = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                int X = x + dx, Y = y + dy;
                if (X >= 0 && Y >= 0 && X < w && Y < h && edges[static_cast<size_t>(Y * w + X)])
                    return true;
            }
        return false;
    };
    // Pixels no edge touches: inside a polygon the fill, outside the view's
    // white background.
    int inside = 0, outside = 0, wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y * w + x);
            if (touches(x, y)) continue;
            const bool in = burn[i] != 0;
            COLORREF c = shot.At(v.left + x, v.top + y);
            (in ? inside : outside)++;
            if (c != (in ? RGB(200, 0, 0) : RGB(255, 255, 255)) && ++wrong <= 5)
                ADD_FAILURE() << x << "," << y << " inside " << in << " colour " << std::hex << c;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(inside, w * h / 20);
    EXPECT_GT(outside, w * h / 5);
}

// A map holding crafted MrSID layers opens and shows its window at once:
// one whose tiles are too large (refused when drawn), one whose tile
// entries all share a tile with every coefficient coded, and one that
// declares 2^30 x 2^30 pixels with empty tiles. The program reaches its
// first paint (its questions about the layers' projection answered with
// their defaults) and ends cleanly.
TEST_F(ProgramTest, AMapOfCraftedMrSidLayersShowsItsWindow) {
    const uint32_t side = 1u << 20;
    Put("Crafted/too_large.sid",
        SidEmptyFile(3, 1, 1u << 22, 1u << 22, 1u << 14, SidCodedTile(uint64_t{1} << 28, 4096), 2));
    Put("Crafted/shared.sid",
        SidEmptyFile(3, 1, side, side, 4096, SidCodedTile(uint64_t{1} << 24, 4096)));
    Put("Crafted/declared.sid", SidDeclaredHugeFile(3, 1));
    std::string layers;
    for (const char* name : {"too_large", "shared", "declared"}) {
        Put(std::string("Crafted/") + name + ".sdw",
            "1\n0\n0\n-1\n0\n" + std::to_string(side) + "\n");
        layers += std::string("<LAYER name=\"") + name + "\"><DATASET name=\"" + name +
                  ".sid\"/><METADATA/></LAYER>";
    }
    Put("Crafted/Crafted.znm",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Zarnip><MAP "
        "name=\"Crafted\"><PROPERTIES><ENVELOPE minx=\"0\" "
        "miny=\"0\" maxx=\"" +
            std::to_string(side) + "\" maxy=\"" + std::to_string(side) +
            "\"/></PROPERTIES><BOOKMARKS/>" + layers +
            "<STATUSBAR visible=\"true\"/><SCALEBAR visible=\"false\"/></MAP></Zarnip>\n");
    const std::string file = Host("crafted.bmp");
    const std::string cmd = Env() + "ZARNIP_TEST_BOXES=1 ZARNIP_TEST_SCREENSHOT='" + file + "' '" +
                            ZN_APP + "' --no-splash '" + Host("Crafted/Crafted.znm") + "' 2>'" +
                            Host("stderr.txt") + "'";
    int status = -1;
    const std::string out = testsupport::RunCommand(cmd, &status);
    EXPECT_EQ(status, 0) << Get("stderr.txt");
    int vx = 0, vy = 0, vw = 0, vh = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "view %d %d %d %d", &vx, &vy, &vw, &vh), 4)
        << out << Get("stderr.txt");
    EXPECT_GT(vw, 0);
    Picture shot;
    EXPECT_TRUE(ReadBmp(file, shot));
}

TEST_F(ProgramTest, StartAndExitEndCleanly) {
    // Exit is chosen after the first paint; the program ends with 0 and,
    // in the sanitizer build, LeakSanitizer finds nothing.
    std::string cmd = Env() + "ZARNIP_TEST_EXIT=1 LSAN_OPTIONS=suppressions='" +
                      std::string(ZN_SOURCE_DIR) + "/tools/lsan.supp' '" + ZN_APP +
                      "' --no-splash '" + Host("Maps/Sample.znm") + "' 2>'" + Host("stderr.txt") +
                      "'";
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << Get("stderr.txt");
    EXPECT_EQ(Get("stderr.txt").find("Sanitizer"), std::string::npos) << Get("stderr.txt");
}

// Help Topics (57670) and the help message open the help file of the
// program folder at its first anchor with the desktop's opener; a missing
// file, or an opener that cannot be started, is told with the file's path.
TEST_F(ProgramTest, HelpOpensTheProgramFoldersHelpFileAtItsAnchor) {
    const std::string help = std::string(ZN_SOURCE_DIR) + "/data/Zarnip.htm";
    // The program folder the build makes holds the same file.
    const std::string app = ZN_APP;
    EXPECT_EQ(ReadFile(app.substr(0, app.rfind('/')) + "/Zarnip.htm"), ReadFile(help));
    ASSERT_EQ(std::system(("cp '" + help + "' '" + Host("Program/Zarnip.htm") + "'").c_str()), 0);
    Put("opener.sh",
        "#!/bin/sh\necho \"$1\" >> '" + Host("opened") + "'\nexit ${OPENER_STATUS:-0}\n");
    ASSERT_EQ(std::system(("chmod +x '" + Host("opener.sh") + "'").c_str()), 0);
    setenv("ZARNIP_OPENER", Host("opener.sh").c_str(), 1);
    CMainFrame* frame = OpenHere(Host("Maps/Sample.znm"));
    ASSERT_NE(frame, nullptr);
    HWND main = frame->GetSafeHwnd();
    win::ClearMessageBoxLog();

    SendMessage(main, WM_COMMAND, ID_HELP, 0);
    SendMessage(main, WM_HELP, 0, 0);
    const std::string url = "file://" + Host("Program") + "/Zarnip.htm#Main_Contents\n";
    // The openers are started, not waited for.
    while (Get("opened").size() < 2 * url.size())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Get("opened"), url + url);
    EXPECT_TRUE(win::MessageBoxLog().empty());

    // The opener cannot be started: the box names the file.
    setenv("ZARNIP_OPENER", Host("no opener").c_str(), 1);
    SendMessage(main, WM_COMMAND, ID_HELP, 0);
    setenv("ZARNIP_OPENER", Host("opener.sh").c_str(), 1);
    // The file is gone: the opener is not asked.
    std::remove(Host("Program/Zarnip.htm").c_str());
    SendMessage(main, WM_COMMAND, ID_HELP, 0);
    unsetenv("ZARNIP_OPENER");
    EXPECT_EQ(Get("opened"), url + url);
    const std::vector<win::MessageBoxRecord> boxes = win::MessageBoxLog();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(Narrow(boxes[0].text),
              "Error opening the help file '\\Program\\Zarnip.htm'. You might not have a program "
              "for web pages "
              "installed on your system.");
    EXPECT_EQ(Narrow(boxes[1].text), "The help file '\\Program\\Zarnip.htm' was not found.");
    EXPECT_EQ(boxes[1].type & MB_ICONMASK, static_cast<UINT>(MB_ICONHAND));
}

// Find on the sample map as a new user tries it: "L" offers the map's
// feature layers in the Field Browser; with Block groups and BKG_KEY chosen,
// a block-group id finds the records ogrinfo finds, and G centres the map on
// the chosen one.
TEST_F(ProgramTest, FindSearchesTheLayerAndFieldChosenInTheFieldBrowser) {
    CMainFrame* frame = OpenHere(Host("Maps/Sample.znm"));
    ASSERT_NE(frame, nullptr);
    CMapView* view = frame->GetMapView();
    auto text = [](HWND dialog, int id) {
        WChar buffer[128] = {};
        GetWindowText(GetDlgItem(dialog, id), buffer, 128);
        return Narrow(buffer);
    };
    auto itemText = [](HWND tree, HTREEITEM item) {
        WChar buffer[64] = {};
        TVITEM tv;
        tv.mask = TVIF_TEXT | TVIF_HANDLE;
        tv.hItem = item;
        tv.pszText = buffer;
        tv.cchTextMax = 64;
        SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&tv));
        return Narrow(buffer);
    };
    auto next = [](HWND tree, HTREEITEM item, UINT how) {
        return reinterpret_cast<HTREEITEM>(
            SendMessage(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
    };
    const std::string key = "060750102";
    std::string inBefore, inAfter, title;
    std::vector<std::string> offered;
    std::vector<int> rows;
    int chosenRecord = 0;
    win::PushModalHook([&](HWND find) {
        inBefore = text(find, IDC_FIND_IN);
        SendMessage(find, WM_COMMAND, IDC_FIND_LAYER, 0);
        inAfter = text(find, IDC_FIND_IN);
        SetWindowText(GetDlgItem(find, IDC_FIND_TEXT), text::FromUtf8(key).c_str());
        SendMessage(find, WM_COMMAND, IDC_FIND_FIND, 0);
        WChar caption[64] = {};
        GetWindowText(find, caption, 64);
        title = Narrow(caption);
        HWND list = GetDlgItem(find, IDC_FIND_RESULTS);
        const int n = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            LVITEM item;
            item.mask = LVIF_PARAM;
            item.iItem = i;
            SendMessage(list, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item));
            rows.push_back(static_cast<int>(item.lParam));
        }
        if (n > 0) {
            win::ListViewUserTap(list, n - 1);
            chosenRecord = rows.back();
            SendMessage(find, WM_COMMAND, IDC_FIND_GOTO, 0);
        }
        if (win::IsDialogRunning(find)) EndDialog(find, IDCANCEL);
    });
    win::PushModalHook([&](HWND browser) {
        HWND tree = GetDlgItem(browser, IDC_FIELD_TREE);
        HTREEITEM pick = nullptr;
        for (HTREEITEM root = next(tree, nullptr, TVGN_ROOT); root;
             root = next(tree, root, TVGN_NEXT)) {
            offered.push_back(itemText(tree, root));
            if (offered.back() != "Block groups") continue;
            for (HTREEITEM f = next(tree, root, TVGN_CHILD); f; f = next(tree, f, TVGN_NEXT))
                if (itemText(tree, f) == "BKG_KEY") pick = f;
        }
        if (pick) win::TreeViewUserSelect(tree, pick);
        win::PressCaptionOk(browser);
    });
    view->OnCmdMsg(ID_VIEW_FIND, 0, nullptr);
    win::ClearModalHooks();

    // Before the choice Find searches the map's first layer, the empty Points.
    EXPECT_EQ(inBefore, "Points");
    EXPECT_EQ(offered, (std::vector<std::string>{"Points", "Lines", "Polygons", "Block groups"}));
    EXPECT_EQ(inAfter, "BKG_KEY (Block groups)");

    // The matches are the records ogrinfo finds (its feature ids count from 0).
    const std::string shp = Host("Maps/blockgroups.shp");
    const std::string found = testsupport::RunCommand("ogrinfo -ro -q -where \"BKG_KEY LIKE '%" +
                                                      key + "%'\" '" + shp + "' blockgroups 2>&1");
    std::vector<int> expected;
    std::istringstream lines(found);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("OGRFeature(blockgroups):", 0) == 0)
            expected.push_back(std::stoi(line.substr(24)) + 1);
    ASSERT_GT(expected.size(), 1u) << found;
    std::vector<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, expected);
    EXPECT_EQ(title, std::to_string(expected.size()) + " matches");

    // G: the map is centred on the chosen record's extent (shpdump's bounds,
    // written to 6 decimals).
    ASSERT_GT(chosenRecord, 0);
    const std::string dump = testsupport::RunCommand("shpdump '" + shp + "'");
    const std::string tag = "Shape:" + std::to_string(chosenRecord - 1) + " ";
    const size_t at = dump.find(tag);
    ASSERT_NE(at, std::string::npos);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_EQ(std::sscanf(dump.c_str() + dump.find("Bounds:(", at), "Bounds:(%lf,%lf", &x0, &y0),
              2);
    ASSERT_EQ(std::sscanf(dump.c_str() + dump.find("to (", at), "to (%lf,%lf", &x1, &y1), 2);
    const CDoubleRect& e = view->GetExtent();
    RECT client{};
    GetClientRect(view->GetSafeHwnd(), &client);
    const double pixel = (e.xmax - e.xmin) / client.right;
    EXPECT_NEAR((e.xmin + e.xmax) / 2, (x0 + x1) / 2, pixel);
    EXPECT_NEAR((e.ymin + e.ymax) / 2, (y0 + y1) / 2, pixel);
    EXPECT_TRUE(view->GetDestination().set);
    EXPECT_NEAR(view->GetDestination().x, (x0 + x1) / 2, 1e-6);
    EXPECT_NEAR(view->GetDestination().y, (y0 + y1) / 2, 1e-6);
}

}  // namespace
