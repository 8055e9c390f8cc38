// The pen-display harness: the program's main window on a Qt display
// (offscreen unless the environment names another), driven with Qt's own
// mouse and key events on the windows the display shows. With
// ZARNIP_PEN_SHOTS=DIR the cases keep their pictures there (PNG).
// With ZARNIP_PEN_XVFB set the display is an X server of the harness's own
// (Xvfb, no window manager) and the pen is a real pointer: the server hands
// each press to whichever window it shows on top there, as a person's tap.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "map/layers/layer_factory.h"
#include "map/layers/map_doc.h"
#include "map/view/map_view.h"
#include "platform/gdi/gdi.h"
#include "platform/qt/display.h"
#include "platform/win/commctrl.h"
#include "platform/win/dialog.h"
#include "platform/win/framework.h"
#include "platform/win/input.h"
#include "platform/win/look.h"
#include "platform/win/nonclient.h"
#include "platform/win/theme.h"
#include "resources/zres_forms.h"
#include "resources/zres_layers.h"
#include "resources/zres_options.h"
#include "resources/zres_query.h"
#include "shell/app/map_app.h"
#include "shell/app/null_scripting.h"
#include "shell/app/program_shell.h"
#include "shell/forms/feature_pages.h"
#include "shell/forms/feature_sheet.h"
#include "shell/frame/main_frame.h"
#include "tests/display/test_server.h"
#include "tests/map/offscreen_display.h"
#include "tests/shell/shell_doubles.h"
#include "tests/support/run_command.h"

namespace {

// The X server the pen's cases run on when ZARNIP_PEN_XVFB asks for one;
// started before the display, which then opens on it.
class XServer : public ::testing::Environment {
public:
    // The server while the cases run, when one was asked for.
    static XServer*& Current() {
        static XServer* server = nullptr;
        return server;
    }
    void SetUp() override {
        const char* wanted = std::getenv("ZARNIP_PEN_XVFB");
        if (!wanted || !*wanted) return;
        Current() = this;
        const std::string xvfb = testserver::FindProgram("Xvfb");
        if (xvfb.empty()) {
            problem_ = "Xvfb is not installed (tools/setup installs it)";
            return;
        }
        const std::string display = testserver::StartXvfb(server_, xvfb, "1024x768x24");
        if (display.empty()) {
            problem_ = "Xvfb did not start";
            return;
        }
        c_ = xcb_connect(display.c_str(), nullptr);
        const xcb_query_extension_reply_t* test =
            xcb_connection_has_error(c_) ? nullptr : xcb_get_extension_data(c_, &xcb_test_id);
        if (!test || !test->present) {
            problem_ = "the X server offers no XTest to press its pointer with";
            return;
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        setenv("DISPLAY", display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    void TearDown() override {
        if (c_) xcb_disconnect(c_);
        c_ = nullptr;
        Current() = nullptr;
    }
    // Why the cases cannot run on the server; empty when they can.
    const std::string& Problem() const { return problem_; }

    // The pointer moves to a window's point (logical pixels) and presses or
    // lifts its first button there (or only moves, with it held); back once
    // Qt has the event the server sent for it.
    void Pointer(QWindow* window, QPoint at, QEvent::Type type) {
        // What Qt asked of the server (windows shown, raised, placed) first.
        QGuiApplication::sync();
        const QPoint g = window->mapToGlobal(at);
        const int before = Seen(type);
        xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_,
                            static_cast<int16_t>(g.x()), static_cast<int16_t>(g.y()), 0);
        if (type != QEvent::MouseMove)
            xcb_test_fake_input(
                c_, type == QEvent::MouseButtonPress ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1,
                XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
        QElapsedTimer waited;
        waited.start();
        while (Seen(type) == before && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

private:
    // Pointer events Qt has handed to its windows, by type.
    static int Seen(QEvent::Type type) {
        struct Counter : QObject {
            std::map<int, int> counts;
            bool eventFilter(QObject*, QEvent* e) override {
                ++counts[e->type()];
                return false;
            }
        };
        static Counter* counter = [] {
            auto* c = new Counter;
            QCoreApplication::instance()->installEventFilter(c);
            return c;
        }();
        return counter->counts[type];
    }

    testserver::Server server_;
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    std::string problem_;
};

const auto* g_xserver = ::testing::AddGlobalTestEnvironment(new XServer);
const auto* g_env = ::testing::AddGlobalTestEnvironment(new viewtest::OffscreenDisplay);

// The pen on a window's point: Qt's own event, or the real pointer on an X
// server of the harness.
void Pen(QWindow* window, QPoint at, QEvent::Type type) {
    if (XServer* x = XServer::Current()) {
        x->Pointer(window, at, type);
        return;
    }
    if (type == QEvent::MouseButtonPress)
        QTest::mousePress(window, Qt::LeftButton, {}, at);
    else if (type == QEvent::MouseButtonRelease)
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    else
        QTest::mouseMove(window, at);
}

// ---- every word whole ----
// The texts a window shows cut short: each static text, check box, radio
// button, button, column header and caption whose text, drawn with our GDI
// in the control's font, is wider than the room inside the control's frame
// or beside its box, or, wrapped into that room, has more lines than the
// control is high. One line per cut: the window, the control and the text.
namespace textfit {

// The text's size drawn in `width` pixels (wrapped with DT_WORDBREAK).
inline SIZE Drawn(HFONT font, const WString& text, UINT format, int width, int* lineHeight) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT old = SelectObject(dc, font);
    RECT r{0, 0, std::max(width, 1), 0};
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_CALCRECT);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    *lineHeight = std::max<int>(1, tm.tmHeight);
    SelectObject(dc, old);
    DeleteDC(dc);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

inline std::string Name(HWND h) {
    WChar title[128] = {};
    GetWindowText(h, title, 127);
    return "'" + Narrow(title) + "' (" + Narrow(GetClassNameText(h)) + " " +
           std::to_string(GetDlgCtrlID(h)) + ")";
}

// A text in `room` pixels across and `height` down: whole when it is no
// wider, and (wrapped) takes no more lines than the height holds.
inline void Check(HWND top, HWND control, const WString& text, HFONT font, UINT format, int room,
                  int height, std::vector<std::string>* cuts) {
    if (text.empty()) return;
    int line = 1;
    const SIZE size = Drawn(font, text, format, room, &line);
    const bool wraps = (format & DT_WORDBREAK) != 0;
    const int lines = size.cy / line, fit = std::max(1, height / line);
    if (size.cx <= room && (!wraps || lines <= fit)) return;
    std::ostringstream o;
    o << "in " << Name(top) << ": " << Name(control) << " \"" << Narrow(text) << "\" needs "
      << size.cx << " px";
    if (wraps) o << " and " << lines << " lines";
    o << ", has " << room << " px";
    if (wraps) o << " and " << fit << " lines";
    cuts->push_back(o.str());
}

inline void CheckControls(HWND top, HWND parent, std::vector<std::string>* cuts) {
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!IsWindowVisible(c)) continue;
        const WString cls = GetClassNameText(c);
        const DWORD style = static_cast<DWORD>(GetWindowLongPtr(c, GWL_STYLE));
        RECT rc{};
        GetClientRect(c, &rc);
        const int w = rc.right - rc.left, h = rc.bottom - rc.top;
        const WString text = GetWindowTextString(c);
        const HFONT font = win::look::ControlFont(c);
        if (text::EqualsNoCase(cls, u"Button") && !(style & BS_BITMAP)) {
            const DWORD type = style & BS_TYPEMASK;
            const UINT lines = (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
            if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
                // The raised edge (and the default button's frame), then the
                // label's inset.
                const int frame = 2 + (type == BS_DEFPUSHBUTTON ? 1 : 0);
                Check(top, c, text, font, lines, w - 2 * frame - 4, h - 2 * frame, cuts);
            } else if (type == BS_GROUPBOX) {
                Check(top, c, text, font, DT_SINGLELINE, w - 2 * win::theme::Scale(8) - 2, h, cuts);
            } else if (type != BS_OWNERDRAW) {
                Check(top, c, text, font, lines, w - win::look::CheckSize() - win::theme::Scale(4),
                      h, cuts);
            }
        } else if (text::EqualsNoCase(cls, u"Static") && (style & SS_TYPEMASK) <= SS_RIGHT &&
                   !(style & SS_ELLIPSISMASK)) {
            const UINT format =
                DT_WORDBREAK | DT_EXPANDTABS | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0);
            Check(top, c, text, font, format, w, h, cuts);
        } else if (cls == WC_HEADER) {
            const int count = static_cast<int>(SendMessage(c, HDM_GETITEMCOUNT, 0, 0));
            for (int i = 0; i < count; ++i) {
                WChar buffer[128] = {};
                HDITEM item{};
                item.mask = HDI_TEXT | HDI_FORMAT;
                item.pszText = buffer;
                item.cchTextMax = 127;
                RECT r{};
                if (!SendMessage(c, HDM_GETITEM, i, reinterpret_cast<LPARAM>(&item)) ||
                    !SendMessage(c, HDM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r)) ||
                    (item.fmt & HDF_IMAGE))
                    continue;
                // The label's indent and the item's raised edge.
                Check(top, c, buffer, font, DT_SINGLELINE | DT_NOPREFIX,
                      r.right - r.left - win::theme::Scale(4) - 2, r.bottom - r.top, cuts);
            }
        }
        CheckControls(top, c, cuts);
    }
}

// Every cut of a window and of the controls inside it.
inline std::vector<std::string> Cuts(HWND top) {
    std::vector<std::string> cuts;
    const DWORD style = static_cast<DWORD>(GetWindowLongPtr(top, GWL_STYLE));
    const DWORD ex = static_cast<DWORD>(GetWindowLongPtr(top, GWL_EXSTYLE));
    const WString caption = GetWindowTextString(top);
    RECT wr{};
    GetWindowRect(top, &wr);
    const int needed = win::detail::CaptionFitWidth(caption, style, ex);
    if (needed > wr.right - wr.left)
        cuts.push_back("caption of " + Name(top) + " needs a window " + std::to_string(needed) +
                       " px wide, has " + std::to_string(wr.right - wr.left) + " px");
    CheckControls(top, top, &cuts);
    return cuts;
}

// The cuts seen on the shown windows since the case began.
inline std::set<std::string>& Seen() {
    static std::set<std::string> seen;
    return seen;
}
inline void Sweep() {
    for (HWND w : GetTopLevelWindows())
        if (IsWindowVisible(w) && GetClassNameText(w) != u"#32768")  // menus: no captions
            for (std::string& cut : Cuts(w)) Seen().insert(std::move(cut));
}

}  // namespace textfit

// A person's hand on the shown window: steps run one at a time, each once
// the program has handled everything the one before caused (inside
// whatever message loop the program is in: a tracker's, a modal
// dialog's), while the program's own loop runs.
class Hand {
public:
    Hand(QWindow* window, HWND frame) : window_(window), frame_(frame) {}

    // Points in the map view's client pixels.
    Hand& Press(HWND view, POINT p) {
        return Then([=, this] { Pen(window_, At(view, p), QEvent::MouseButtonPress); });
    }
    Hand& Move(HWND view, POINT p) {
        return Then([=, this] { Pen(window_, At(view, p), QEvent::MouseMove); });
    }
    Hand& Release(HWND view, POINT p) {
        return Then([=, this] { Pen(window_, At(view, p), QEvent::MouseButtonRelease); });
    }
    Hand& Tap(HWND view, POINT p) { return Press(view, p).Release(view, p); }
    // A tap on whatever window `where` names when the step comes (a dialog
    // the steps before opened), at a point in that window's client area.
    using Target = std::function<std::pair<HWND, POINT>()>;
    Hand& TapOn(Target where) {
        // (No window there when the step comes: nothing is tapped.)
        auto at = std::make_shared<std::pair<QWindow*, QPoint>>();
        Then([=, this] {
            const std::pair<HWND, POINT> w = where();
            *at = w.first ? Locate(w) : std::pair<QWindow*, QPoint>{nullptr, {}};
            if (at->first) Pen(at->first, at->second, QEvent::MouseButtonPress);
        });
        return Then([=] {
            if (at->first) Pen(at->first, at->second, QEvent::MouseButtonRelease);
        });
    }
    // Keys and text to the window in front (a dialog's, when one is up).
    Hand& KeyInFront(Qt::Key key) {
        return Then([=, this] { QTest::keyClick(Front(), key); });
    }
    Hand& TypeInFront(const QString& text) {
        return Then([=, this] {
            for (const QChar c : text)
                QTest::sendKeyEvent(QTest::Click, Front(), Qt::Key_unknown, c, {});
        });
    }
    Hand& Key(Qt::Key key) {
        return Then([=, this] { QTest::keyClick(window_, key); });
    }
    Hand& Then(std::function<void()> step) {
        steps_.push_back(std::move(step));
        return *this;
    }

    // Runs the program's loop until every step ran and what they caused is
    // done.
    void Play() {
        QTimer timer;
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (steps_.empty() || running_) return;
            // The program is idle: nothing waits in its queue.
            MSG m;
            if (PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE | PM_NOYIELD)) return;
            // The program's own loop does its idle work then (the bars'
            // buttons take their states): a person taps what that shows.
            if (Idle()) return;
            running_ = true;
            auto step = std::move(steps_.front());
            steps_.pop_front();
            step();
            textfit::Sweep();
            running_ = false;
            // The loop below may wait in GetMessage for the program's next
            // message: a step that caused none (a tap where no window takes
            // it) must not leave it waiting for ever.
            PostMessage(nullptr, WM_NULL, 0, 0);
        });
        timer.start();
        MSG m;
        while (!steps_.empty() || PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE) || Idle())
            win::PumpMessage();
        timer.stop();
        textfit::Sweep();
    }
    // The idle work of the program's loop (App::Run's), once its queue is
    // empty; true when it left messages to handle.
    static bool Idle() {
        if (win::App* app = win::App::Current()) app->OnIdle(0);
        MSG m;
        return PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE | PM_NOYIELD);
    }

    static HWND Root(HWND h) {
        while (h && (GetWindowLongPtr(h, GWL_STYLE) & WS_CHILD) && GetParent(h)) h = GetParent(h);
        return h;
    }
    std::pair<QWindow*, QPoint> Locate(std::pair<HWND, POINT> where) const {
        HWND root = Root(where.first);
        ClientToScreen(where.first, &where.second);
        double x = 0, y = 0;
        viewtest::OffscreenDisplay::Current()->ToWindowPoint(root, where.second, &x, &y);
        return {viewtest::OffscreenDisplay::Current()->WindowOf(root),
                QPoint(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)))};
    }
    QWindow* Front() const {
        HWND active = GetActiveWindow();
        QWindow* w =
            active ? viewtest::OffscreenDisplay::Current()->WindowOf(Root(active)) : nullptr;
        return w ? w : window_;
    }

private:
    QPoint At(HWND view, POINT p) const {
        ClientToScreen(view, &p);
        double x = 0, y = 0;
        viewtest::OffscreenDisplay::Current()->ToWindowPoint(frame_, p, &x, &y);
        return QPoint(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
    }

    QWindow* window_;
    HWND frame_;
    std::deque<std::function<void()>> steps_;
    bool running_ = false;
};

class PenDisplay : public ShellTest {
public:
    void SetUp() override {
        PrepareDisplay();
        if (HasFatalFailure() || IsSkipped()) return;
        StartProgram();
    }
    // Everything but the program: the display, the samples and the
    // configuration installed.
    void PrepareDisplay() {
        ShellTest::SetUp();
        if (XServer* x = XServer::Current(); x && !x->Problem().empty())
            GTEST_SKIP() << "these cases run on an X server of their own: " << x->Problem();
        textfit::Seen().clear();
        ASSERT_NE(Desktop(), nullptr);
        // The screen as the display set it up (the window model's reset
        // gave it the handheld's default).
        const znqt::ScreenSettings screen = znqt::SettingsFromEnvironment();
        const int scale = Desktop()->Scale();
        win::SetScreenSize(screen.width * scale, screen.height * scale);
        win::SetSystemDialogBaseUnits(6 * scale, 13 * scale);
        ASSERT_TRUE(InstallSamplesAndConfiguration());
        UseBuiltInLayerClass(LayerKind::Shape);
        SetScriptServices(&scripting_);
    }
    // The program as main starts it, on a map of the device (the sample
    // map unless another is named).
    void StartProgram(const std::string& map = "Maps/Sample.znm") {
        app_ = std::make_unique<CMapApp>();
        const std::string path = Host(map);
        const char* argv[] = {"zarnip", "--no-splash", path.c_str()};
        app_->SetCommandLine(3, argv);
        app_->UseProgramDocTemplate();
        ASSERT_TRUE(app_->InitInstance());
        frame_ = CMainFrame::GetMainFrame();
        ASSERT_NE(frame_, nullptr);
        view_ = frame_->GetMapView();
        ASSERT_NE(view_, nullptr);
        window_ = Desktop()->WindowOf(frame_->GetSafeHwnd());
        ASSERT_NE(window_, nullptr);
        Settle();
    }
    // Ends what is left of the program (its window may be closed already).
    void EndProgram() {
        if (CMainFrame* frame = CMainFrame::GetMainFrame()) DestroyWindow(frame->GetSafeHwnd());
        win::input::DrainQueue();
        app_->ExitInstance();
        app_.reset();
        frame_ = nullptr;
        view_ = nullptr;
        window_ = nullptr;
    }
    void TearDown() override {
        // Every word of every window the case showed was whole.
        for (const std::string& cut : textfit::Seen()) ADD_FAILURE() << "text cut " << cut;
        textfit::Seen().clear();
        win::ClearModalHooks();
        if (app_) EndProgram();
        SetScriptServices(nullptr);
        ShellTest::TearDown();
    }

    static znqt::Display* Desktop() { return viewtest::OffscreenDisplay::Current(); }
    HWND View() const { return view_->GetSafeHwnd(); }
    HWND Frame() const { return frame_->GetSafeHwnd(); }
    Hand MakeHand() const { return Hand(window_, Frame()); }

    // Everything queued handled, Qt's events included.
    void Settle() {
        MakeHand().Play();
        QCoreApplication::processEvents();
    }
    void Command(UINT id) {
        SendMessage(Frame(), WM_COMMAND, id, 0);
        Settle();
    }

    // The window as Qt holds it (the platform's own picture of it), in
    // model pixels.
    QImage Shown() const { return ShownWindow(Frame()); }
    // The same of the top-level window that holds a control.
    static QImage ShownWindow(HWND h) {
        QWindow* w = Desktop()->WindowOf(TopOf(h));
        if (!w) return QImage();
        QGuiApplication::sync();
        QImage image =
            w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        RECT wr{};
        GetWindowRect(TopOf(h), &wr);
        if (image.width() != wr.right - wr.left)
            image = image.scaled(wr.right - wr.left, wr.bottom - wr.top);
        return image;
    }
    RECT WindowRect() const {
        RECT r{};
        GetWindowRect(Frame(), &r);
        return r;
    }
    // The view's client point in the shown picture.
    QPoint InPicture(POINT p) const {
        ClientToScreen(View(), &p);
        const RECT wr = WindowRect();
        return QPoint(p.x - wr.left, p.y - wr.top);
    }
    // The view's part of a picture.
    QImage ViewPicture(const QImage& image) const {
        return image.copy(QRect(InPicture(POINT{0, 0}), QSize(W(), H())));
    }
    QRgb ViewPixel(const QImage& image, POINT p) const {
        return image.pixel(InPicture(p)) & 0xFFFFFF;
    }
    // Keeps a picture for review when asked to.
    void Keep(const QImage& image, const std::string& name) const {
        const char* dir = std::getenv("ZARNIP_PEN_SHOTS");
        if (!dir || !*dir) return;
        const char* screen = std::getenv("ZARNIP_SCREEN");
        const char* scale = std::getenv("ZARNIP_SCALE");
        std::string suffix =
            std::string("_") + (screen ? screen : "240x320") + "_x" + (scale ? scale : "2");
        image.save(QString::fromStdString(std::string(dir) + "/" + name + suffix + ".png"));
    }
    std::string Config() const {
        const char* screen = std::getenv("ZARNIP_SCREEN");
        const char* scale = std::getenv("ZARNIP_SCALE");
        return std::string(screen ? screen : "240x320") + "x" + (scale ? scale : "2");
    }

    int W() const { return view_->GetClientWidth(); }
    int H() const { return view_->GetClientHeight(); }
    POINT Centre() const { return POINT{W() / 2, H() / 2}; }
    int Px(int at96) const { return win::theme::Scale(at96); }
    // A pen-down far enough from a tap at p not to make a double tap with
    // it (a measure's next segment starts from its last vertex anyway).
    POINT Away(POINT p) const { return POINT{p.x + W() / 10, p.y}; }
    double Width() const { return view_->GetExtent().xmax - view_->GetExtent().xmin; }

    // The status bar's pane: its text and whether the pane shows it whole.
    struct Pane {
        WString text;
        int room = 0;    // pixels inside the pane
        int needed = 0;  // pixels the text takes
    };
    Pane StatusPane(int index) const {
        Pane p;
        HWND bar = frame_->GetMainStatusBar();
        p.text = frame_->GetPaneText(index);
        RECT r{};
        SendMessage(bar, SB_GETRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
        p.room = r.right - r.left - 2 * 3;  // the pane's inset each side
        HDC dc = GetDC(bar);
        HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessage(bar, WM_GETFONT, 0, 0));
        HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
        SIZE size{};
        GetTextExtentPoint32(dc, p.text.c_str(), static_cast<int>(p.text.size()), &size);
        if (old) SelectObject(dc, old);
        ReleaseDC(bar, dc);
        p.needed = size.cx;
        return p;
    }

    // The top-level window that holds a control (a dialog, a sheet).
    static HWND TopOf(HWND h) {
        while (h && (GetWindowLongPtr(h, GWL_STYLE) & WS_CHILD)) h = GetParent(h);
        return h;
    }
    // A hand on the window that holds the control.
    Hand HandOn(HWND control) const {
        return Hand(Desktop()->WindowOf(TopOf(control)), TopOf(control));
    }
    // The middle of a caption button of a window (HTCAPTIONOK, HTCLOSE) in
    // its client coordinates; false when the caption shows none.
    static bool CaptionButton(HWND d, LRESULT button, POINT* client) {
        RECT r{};
        if (!d || !GetWindowRect(d, &r)) return false;
        LONG l = r.right, t = r.bottom, rr = r.left, b = r.top;
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x)
                if (win::detail::NonClientHit(d, POINT{x, y}) == button) {
                    l = std::min(l, x), rr = std::max(rr, x);
                    t = std::min(t, y), b = std::max(b, y);
                }
        if (l > rr) return false;
        *client = POINT{(l + rr) / 2, (t + b) / 2};
        ScreenToClient(d, client);
        return true;
    }
    // The parts of a list's or a tree's vertical bar, in its client
    // coordinates (the bar stands right of the client area).
    static win::look::ScrollLayout VerticalBar(HWND view) {
        SCROLLINFO si;
        si.fMask = SIF_ALL;
        GetScrollInfo(view, SB_VERT, &si);
        RECT c{};
        GetClientRect(view, &c);
        const RECT bar{c.right, 0, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom};
        return win::look::LayoutScrollBar(
            bar, true,
            win::look::ScrollState{si.nMin, si.nMax, static_cast<int>(si.nPage), si.nPos});
    }
    static POINT Middle(const RECT& r) {
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // The pen drags the bar's thumb down past the end of its track.
    void DragThumbToTheEnd(HWND view) {
        const win::look::ScrollLayout bar = VerticalBar(view);
        const POINT thumb = Middle(bar.thumb);
        const POINT past{thumb.x, bar.track.bottom + Px(20)};
        HandOn(view)
            .Press(view, thumb)
            .Move(view, POINT{thumb.x, (thumb.y + past.y) / 2})
            .Move(view, past)
            .Release(view, past)
            .Play();
    }
    // The pen taps the track below the thumb (a page down).
    void TapBelowTheThumb(HWND view) {
        const win::look::ScrollLayout bar = VerticalBar(view);
        HandOn(view)
            .Tap(view, POINT{Middle(bar.track).x, (bar.thumb.bottom + bar.track.bottom) / 2})
            .Play();
    }
    static RECT ListRow(HWND list, int row) {
        RECT r{};
        r.left = LVIR_BOUNDS;
        SendMessage(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
        return r;
    }
    static RECT TreeLabel(HWND tree, HTREEITEM item) {
        RECT r{};
        std::memcpy(static_cast<void*>(&r), &item, sizeof item);
        SendMessage(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r));
        return r;
    }
    static bool WhollyIn(HWND view, const RECT& r) {
        RECT c{};
        GetClientRect(view, &c);
        return r.top >= 0 && r.bottom <= c.bottom && r.bottom > r.top;
    }
    static int SelectedRow(HWND list) {
        return static_cast<int>(
            SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    }
    // Keeps the picture of a top-level window for review.
    void KeepWindow(HWND h, const std::string& name) const {
        if (QWindow* w = Desktop()->WindowOf(TopOf(h)))
            Keep(w->screen()->grabWindow(w->winId()).toImage(), name);
    }

    CNullScriptServices scripting_;
    std::unique_ptr<CMapApp> app_;
    CMainFrame* frame_ = nullptr;
    CMapView* view_ = nullptr;
    QWindow* window_ = nullptr;
};

}  // namespace
