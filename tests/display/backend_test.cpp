// The display on Qt's offscreen platform: what a window shows, and how the
// desktop's input reaches the model. Input goes through QtTest's window
// functions (or events sent to the window), never straight to the model.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "core/tap_and_hold.h"
#include "platform/gdi/gdi.h"
#include "platform/qt/display.h"
#include "platform/qt/tray_icon.h"
#include "platform/win/clipboard.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/input.h"
#include "platform/win/msgbox.h"
#include "platform/win/shell_notify.h"
#include "platform/win/window.h"
#include "tests/display/test_icon.h"

namespace {

// The display that DisplayEnvironment starts once for the whole process. It is null before that
// SetUp and after its TearDown, so every DisplayTest asserts it first.
znqt::Display* g_display = nullptr;

// A GoogleTest global environment: one display for all tests, started before the first test and
// destroyed after the last, because the display is started from argc and argv.
class DisplayEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // These are static so that argc and argv stay valid after SetUp returns, for as long as
        // the display may refer to them.
        static int argc = 1;
        static char name[] = "display_backend_test";
        static char* argv[] = {name, nullptr};
        // Qt's offscreen platform with a fixed screen, unless told otherwise.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // setenv with overwrite 0 lets an existing QT_QPA_PLATFORM win, so the tests can also run
        // on another platform. On failure Start returns null and fills error, which the assertion
        // prints.
        std::string error;
        display_ = znqt::Display::Start(argc, argv, &error);
        ASSERT_TRUE(display_) << error;
        g_display = display_.get();
    }
    // The model's state is reset first, while the display still exists. Only then is the global
    // cleared and the display destroyed.
    void TearDown() override {
        win::ResetForTests();
        g_display = nullptr;
        display_.reset();
    }

private:
    std::unique_ptr<znqt::Display> display_;
};
// The variable exists only so that the registration runs at static initialisation. GoogleTest owns
// the environment after AddGlobalTestEnvironment.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

// One message as TestProc saw it, kept so a test can check the order and the packed parameters
// after the fact.
struct Recorded {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
// Filled by TestProc and emptied by SetUp and Make. Tests usually clear it just before the input
// they check, so that messages from creating or showing a window are not counted.
std::vector<Recorded> g_log;
// The colour WM_PAINT fills the client with. Tests change it and invalidate to prove that a
// repaint reaches the screen. SetUp restores red.
COLORREF g_fill = RGB(255, 0, 0);
// An optional per-test hook, called for every message before TestProc's own handling. SetUp and
// TearDown clear it so one test's lambda, which may capture that test's locals, never outlives the
// test.
std::function<void(HWND, UINT, WPARAM, LPARAM)> g_onMessage;

// Keeps the mouse range except the wheel (moves, button ups and downs, double clicks), key-down,
// key-up, character, close and size. Anything else, such as paint or timer messages, never enters
// g_log.
bool Interesting(UINT m) {
    return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST && m != WM_MOUSEWHEEL) || m == WM_KEYDOWN ||
           m == WM_KEYUP || m == WM_CHAR || m == WM_CLOSE || m == WM_SIZE;
}

// The window procedure of the "DisplayTest" class. It logs, calls the hook, then paints a picture
// that is not flat, so a screenshot can tell where each part of the surface ended up.
LRESULT TestProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (Interesting(m)) g_log.push_back({m, w, l});
    if (g_onMessage) g_onMessage(h, m, w, l);
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT r;
        GetClientRect(h, &r);
        HBRUSH b = CreateSolidBrush(g_fill);
        FillRect(dc, &r, b);
        DeleteObject(b);
        // Something that is not flat: a blue block, a diagonal and text.
        RECT inner{r.right / 4, r.bottom / 4, r.right / 2, r.bottom / 2};
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        FillRect(dc, &inner, blue);
        DeleteObject(blue);
        // The diagonal stops at the shorter side, so it never leaves the client.
        for (int i = 0; i < std::min(r.right, r.bottom); ++i)
            SetPixel(dc, i, i, RGB(i, 255 - i, 0));
        // The count 6 is the length of the UTF-16 literal.
        TextOut(dc, 4, 4, u"Zarnip", 6);
        EndPaint(h, &ps);
        return 0;
    }
    // Returning 0 keeps DefWindowProc from destroying the window on WM_CLOSE, so the close test
    // can still see it afterwards.
    if (m == WM_CLOSE) return 0;  // stays open: the test looks at it
    return DefWindowProc(h, m, w, l);
}

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g_display);
        win::ResetForTests();
        // Model sizes are device pixels: the virtual screen is 240x320 logical times the display's
        // scale. For example, scale 2 gives 480x640.
        scale_ = g_display->Scale();
        win::SetScreenSize(240 * scale_, 320 * scale_);
        // CS_DBLCLKS lets the model turn a second quick press into WM_LBUTTONDBLCLK, which the
        // double-click check depends on.
        WNDCLASS wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = TestProc;
        wc.lpszClassName = u"DisplayTest";
        RegisterClass(wc);
        g_log.clear();
        g_fill = RGB(255, 0, 0);
        g_onMessage = nullptr;
        // Undoes the {0,0} setting that the tap-and-hold test leaves behind, so double taps work
        // as by default.
        win::input::SetDoubleTapSettings({});
    }
    void TearDown() override {
        g_onMessage = nullptr;
        win::ResetForTests();
    }

    // w and h are logical, so the window is made w*scale_ by h*scale_ device pixels. After
    // showing, activating and focusing it, the queue is drained and the log cleared, so a test
    // sees only its own input.
    HWND Make(DWORD style, int w, int h, HWND owner = nullptr) {
        HWND hwnd = CreateWindowEx(0, u"DisplayTest", u"Display test", style, 0, 0, w * scale_,
                                   h * scale_, owner, nullptr, nullptr, nullptr);
        ShowWindow(hwnd, SW_SHOW);
        SetActiveWindow(hwnd);
        SetFocus(hwnd);
        RunIdle();
        g_log.clear();
        return hwnd;
    }

    // Everything queued is handled and presented.
    static void RunIdle() {
        MSG m;
        for (int quiet = 0; quiet < 2; ++quiet) {
            while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
                quiet = 0;
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
            g_display->PresentNow();
        }
    }
    // Runs a message loop for ms of real time (waiting on the display).
    static void RunFor(UINT ms) {
        uintptr_t t = SetTimer(nullptr, 0, ms, nullptr);
        MSG m;
        while (GetMessage(&m, nullptr, 0, 0)) {
            if (m.message == WM_TIMER && !m.hwnd && m.wParam == t) break;
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        KillTimer(nullptr, t);
        RunIdle();
    }

    // The model point under a logical point of the window.
    POINT ModelAt(HWND h, QPoint logical) const {
        double r = g_display->WindowOf(h)->devicePixelRatio();
        return POINT{static_cast<LONG>(logical.x() * r), static_cast<LONG>(logical.y() * r)};
    }

    int scale_ = 1;
};

// The WORD casts keep negative coordinates as 16-bit two's complement, the way mouse messages pack
// them.
LPARAM At(POINT p) {
    return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

// Filters g_log down to the given messages, keeping their order.
std::vector<Recorded> Only(std::initializer_list<UINT> messages) {
    std::vector<Recorded> out;
    for (const Recorded& r : g_log)
        if (std::find(messages.begin(), messages.end(), r.msg) != messages.end()) out.push_back(r);
    return out;
}

TEST_F(DisplayTest, ScreenshotEqualsTheSurface) {
    HWND h = Make(WS_POPUP, 100, 80);
    QWindow* qw = g_display->WindowOf(h);
    ASSERT_TRUE(qw);
    int w = 0, hh = 0, stride = 0;
    // The surface's pixels are 32-bit with stride in bytes, which is why rows are indexed with
    // stride/4.
    const uint32_t* px = gdi::SurfacePixels(win::GetWindowSurface(h), &w, &hh, &stride);
    ASSERT_TRUE(px);
    ASSERT_EQ(w, 100 * scale_);
    ASSERT_EQ(hh, 80 * scale_);
    QImage shot =
        qw->screen()->grabWindow(qw->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    // At ratio 2 the offscreen screen grabs only the top-left block of the
    // window's device pixels, logical size.
    double ratio = qw->devicePixelRatio();
    // At ratio 1 the grab is the whole surface. At ratio 2 a 200x160 surface gives a 100x80 grab.
    ASSERT_EQ(shot.width(), static_cast<int>(w / ratio));
    ASSERT_EQ(shot.height(), static_cast<int>(hh / ratio));
    int differ = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if ((shot.pixel(x, y) & 0xFFFFFF) != (px[y * (stride / 4) + x] & 0xFFFFFF)) ++differ;
    EXPECT_EQ(differ, 0);
    // What the window shows is the surface, in model pixels.
    QImage shown = g_display->Snapshot(h);
    ASSERT_EQ(shown.size(), QSize(w, hh));
    for (int y = 0; y < hh; ++y)
        for (int x = 0; x < w; ++x)
            differ += (shown.pixel(x, y) & 0xFFFFFF) != (px[y * (stride / 4) + x] & 0xFFFFFF);
    EXPECT_EQ(differ, 0);
    // COLORREF red is Qt's red.
    EXPECT_EQ(QColor(shot.pixel(shot.width() - 2, 2)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(shot.pixel(w * 3 / 8, hh * 3 / 8)), QColor(0, 0, 255));

    // Drawing through a window DC outside painting is shown at once.
    HDC dc = GetDC(h);
    // Covers model pixels 2 to 5 in each direction. Grab pixel (3,3) is model pixel (3,3) at
    // either ratio, because the grab is the top-left block.
    RECT spot{2, 2, 6, 6};
    HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
    FillRect(dc, &spot, yellow);
    DeleteObject(yellow);
    ReleaseDC(h, dc);
    shot = qw->screen()->grabWindow(qw->winId()).toImage();
    EXPECT_EQ(QColor(shot.pixel(3, 3)), QColor(255, 255, 0));

    // Repainting in another colour is presented.
    g_fill = RGB(0, 128, 0);
    // Erase is requested, and RunIdle both delivers the WM_PAINT and presents the result before
    // the grab.
    InvalidateRect(h, nullptr, true);
    RunIdle();
    shot = qw->screen()->grabWindow(qw->winId()).toImage();
    EXPECT_EQ(QColor(shot.pixel(shot.width() - 2, 2)), QColor(0, 128, 0));
}

TEST_F(DisplayTest, MouseBecomesPenMessagesInOrder) {
    HWND h = Make(WS_POPUP, 200, 150);
    QWindow* qw = g_display->WindowOf(h);
    ASSERT_TRUE(qw);
    QPoint a(10, 20), b(30, 25), far(150, 120);

    QTest::mousePress(qw, Qt::LeftButton, Qt::NoModifier, a);
    QTest::mouseMove(qw, b);
    QTest::mouseRelease(qw, Qt::LeftButton, Qt::NoModifier, b);
    RunIdle();
    // A pen cannot hover: a move without a button is dropped.
    QTest::mouseMove(qw, far);
    RunIdle();
    ASSERT_EQ(g_log.size(), 3u);
    EXPECT_EQ(g_log[0].msg, WM_LBUTTONDOWN);
    EXPECT_EQ(g_log[0].lParam, At(ModelAt(h, a)));
    EXPECT_EQ(g_log[1].msg, WM_MOUSEMOVE);
    EXPECT_EQ(g_log[1].lParam, At(ModelAt(h, b)));
    // A drag's moves carry the held button in wParam.
    EXPECT_EQ(g_log[1].wParam & MK_LBUTTON, MK_LBUTTON);
    EXPECT_EQ(g_log[2].msg, WM_LBUTTONUP);
    EXPECT_EQ(g_log[2].lParam, At(ModelAt(h, b)));

    // Qt's own double click is ignored; the model makes exactly one.
    g_log.clear();
    // Qt's double-click event must not add a second WM_LBUTTONDBLCLK. The expected sequence is the
    // model's own: the second press becomes the double click.
    QTest::mouseDClick(qw, Qt::LeftButton, Qt::NoModifier, far);
    RunIdle();
    std::vector<UINT> seen;
    for (auto& r : g_log) seen.push_back(r.msg);
    EXPECT_EQ(seen,
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));

    // The right button gives its own messages.
    g_log.clear();
    // Lets Qt process its pending events before the next click.
    QTest::qWait(0);
    QTest::mouseClick(qw, Qt::RightButton, Qt::NoModifier, a);
    RunIdle();
    seen.clear();
    for (auto& r : g_log) seen.push_back(r.msg);
    EXPECT_EQ(seen, (std::vector<UINT>{WM_RBUTTONDOWN, WM_RBUTTONUP}));
}

TEST_F(DisplayTest, FarPointsAreClampedNotWrapped) {
    HWND h = Make(WS_POPUP, 100, 100);
    QWindow* qw = g_display->WindowOf(h);
    g_onMessage = [](HWND w, UINT m, WPARAM, LPARAM) {
        // Capture lets moves far outside the window still reach it, which is what makes the
        // out-of-range point below arrive at all.
        if (m == WM_LBUTTONDOWN) SetCapture(w);
    };
    QTest::mousePress(qw, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    RunIdle();
    // Both values are outside 16 bits. If wrapped rather than clamped, 40000 would read back as
    // -25536 and -40000 as 25536.
    QTest::mouseMove(qw, QPoint(40000, -40000));
    RunIdle();
    auto moves = Only({WM_MOUSEMOVE});
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(static_cast<int16_t>(LOWORD(moves[0].lParam)), 32767);
    EXPECT_EQ(static_cast<int16_t>(HIWORD(moves[0].lParam)), -32768);
    QTest::mouseRelease(qw, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    RunIdle();
}

TEST_F(DisplayTest, KeysAndTextBecomeKeyAndCharacterMessages) {
    HWND h = Make(WS_POPUP, 100, 100);
    QWindow* qw = g_display->WindowOf(h);
    // Each check starts from an empty log, runs its input, drains the queue and keeps only key and
    // character messages.
    auto keyed = [&](auto act) {
        g_log.clear();
        act();
        RunIdle();
        return Only({WM_KEYDOWN, WM_KEYUP, WM_CHAR});
    };

    // A letter: the character comes right after the key-down, once.
    auto a = keyed([&] { QTest::keyClick(qw, Qt::Key_A); });
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].msg, WM_KEYDOWN);
    EXPECT_EQ(a[0].wParam, WPARAM('A'));
    // The repeat count in the low 16 bits is 1, and bit 30, the previous key state, is clear for a
    // first press.
    EXPECT_EQ(a[0].lParam & 0xFFFF, 1);
    EXPECT_EQ(a[0].lParam & 0x40000000, 0);
    EXPECT_EQ(a[1].msg, WM_CHAR);
    EXPECT_EQ(a[1].wParam, WPARAM('a'));
    EXPECT_EQ(a[2].msg, WM_KEYUP);
    // A key-up has bits 31 (transition) and 30 (previous state down) set, with repeat count 1.
    EXPECT_EQ(static_cast<uint32_t>(a[2].lParam), 0xC0000001u);

    // Text in any script, and a character outside the BMP as two units.
    struct Case {
        const char* text;
        std::vector<WPARAM> units;
    };
    // The text is given as UTF-8, but each WM_CHAR carries one UTF-16 unit. The emoji lies outside
    // the BMP and must come as two messages, high surrogate first.
    for (const Case& c : {Case{"α", {0x03B1}}, Case{"ש", {0x05E9}}, Case{"é", {0x00E9}},
                          Case{"😀", {0xD83D, 0xDE00}}}) {
        auto got = keyed([&] {
            // Key_unknown gives the model no key to map, so only the event's text can produce the
            // characters.
            QTest::sendKeyEvent(QTest::Click, qw, Qt::Key_unknown, QString::fromUtf8(c.text),
                                Qt::NoModifier);
        });
        std::vector<WPARAM> chars;
        for (auto& r : got)
            if (r.msg == WM_CHAR) chars.push_back(r.wParam);
        EXPECT_EQ(chars, c.units) << c.text;
    }

    // An input method's commit.
    auto ime = keyed([&] {
        QInputMethodEvent e;
        e.setCommitString(QString::fromUtf8("漢字"));
        QGuiApplication::sendEvent(qw, &e);
    });
    // A commit gives exactly one WM_CHAR per character, in order, and no key-down or key-up.
    ASSERT_EQ(ime.size(), 2u);
    EXPECT_EQ(ime[0].wParam, WPARAM(0x6F22));
    EXPECT_EQ(ime[1].wParam, WPARAM(0x5B57));

    // Keys the desktop keyboard lacks, and keys that type nothing.
    struct KeyCase {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        UINT vk;
    };
    // Each case pairs a key and its modifiers with the virtual-key code the model must report.
    for (const KeyCase& k :
         {KeyCase{Qt::Key_F1, Qt::ShiftModifier, 0x7C},
          KeyCase{Qt::Key_F12, Qt::ShiftModifier, 0x87}, KeyCase{Qt::Key_F2, Qt::NoModifier, 0x71},
          KeyCase{Qt::Key_1, Qt::AltModifier, 0xC1}, KeyCase{Qt::Key_0, Qt::AltModifier, 0xCA},
          KeyCase{Qt::Key_Down, Qt::NoModifier, VK_DOWN},
          KeyCase{Qt::Key_PageUp, Qt::NoModifier, VK_PRIOR},
          KeyCase{Qt::Key_Delete, Qt::NoModifier, VK_DELETE}}) {
        auto got = keyed([&] { QTest::keyClick(qw, k.key, k.mods); });
        std::vector<Recorded> mine;
        for (auto& r : got)
            if (r.wParam == k.vk || r.msg == WM_CHAR) mine.push_back(r);
        ASSERT_EQ(mine.size(), 2u) << std::hex << k.vk;
        EXPECT_EQ(mine[0].msg, WM_KEYDOWN);
        EXPECT_EQ(mine[1].msg, WM_KEYUP);
    }

    // Enter types a carriage return, once.
    auto enter = keyed([&] { QTest::keyClick(qw, Qt::Key_Return); });
    // One WM_CHAR, not one from the key and another from the event's text.
    auto chars =
        std::count_if(enter.begin(), enter.end(), [](auto& r) { return r.msg == WM_CHAR; });
    EXPECT_EQ(chars, 1);

    // Holding a key: more key-downs with the previous-state bit, no key-ups.
    auto held = keyed([&] {
        // The last argument is Qt's autorepeat flag. The order sent is first press, repeated
        // release, repeated press, final release. The repeated release must produce nothing, so
        // the model sees down, down with bit 30 set, then up.
        QKeyEvent first(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), false);
        QKeyEvent again(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
        QKeyEvent upAgain(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier, QString(), true);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier, QString(), false);
        QGuiApplication::sendEvent(qw, &first);
        QGuiApplication::sendEvent(qw, &upAgain);
        QGuiApplication::sendEvent(qw, &again);
        QGuiApplication::sendEvent(qw, &up);
    });
    ASSERT_EQ(held.size(), 3u);
    EXPECT_EQ(held[0].lParam & 0x40000000, 0);
    EXPECT_EQ(held[1].msg, WM_KEYDOWN);
    EXPECT_EQ(held[1].lParam & 0x40000000, 0x40000000);
    EXPECT_EQ(held[2].msg, WM_KEYUP);
}

// A dialog template in memory: a caption and an OK button.
std::vector<uint8_t> OkDialog() {
    // Sizes and positions are the template's own units. SerializeDialogTemplate gives the bytes
    // that DialogBoxIndirectParam reads.
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION;
    t.cx = 100;
    t.cy = 60;
    t.title = u"Modal";
    DialogItemTemplate ok;
    ok.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
    ok.x = 30;
    ok.y = 30;
    ok.cx = 40;
    ok.cy = 14;
    ok.id = IDOK;
    ok.className = u"BUTTON";
    ok.title = u"OK";
    t.items.push_back(ok);
    return SerializeDialogTemplate(t);
}

// State shared between the dialog tests and their dialog procedures, which are plain functions and
// cannot capture.
HWND g_dialog = nullptr;
HWND g_owner = nullptr;
int g_step = 0;
bool g_ownerShownGreen = false;

// Timer 1 ticks every 20 ms and drives g_step. Tick 0 repaints the owner green. Tick 1 leaves the
// loop time to present it. Tick 2 grabs the owner, stops the timer and clicks OK through Qt, which
// ends the dialog with 1.
intptr_t ModalProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG:
            g_dialog = dlg;
            SetTimer(dlg, 1, 20, nullptr);
            return TRUE;
        case WM_TIMER:
            // The owner, disabled behind the dialog, still repaints and is
            // shown; then the person clicks OK on the dialog.
            if (g_step == 0) {
                g_fill = RGB(0, 200, 0);
                InvalidateRect(g_owner, nullptr, true);
            } else if (g_step == 2) {
                QWindow* ow = g_display->WindowOf(g_owner);
                QImage shot = ow->screen()->grabWindow(ow->winId()).toImage();
                // This checks what is on the screen, not the model surface, so it proves the
                // disabled owner's repaint was presented during the modal loop.
                g_ownerShownGreen = QColor(shot.pixel(shot.width() - 2, 2)) == QColor(0, 200, 0);
                KillTimer(dlg, 1);
                HWND ok = GetDlgItem(dlg, IDOK);
                RECT r;
                GetWindowRect(ok, &r);
                double x = 0, y = 0;
                // GetWindowRect gives the button in model screen coordinates. Its centre is
                // converted into the dialog window's logical coordinates for QTest.
                g_display->ToWindowPoint(dlg, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2},
                                         &x, &y);
                QWindow* dw = g_display->WindowOf(dlg);
                // Deferred with a zero timer so the click arrives through the modal loop after
                // this WM_TIMER handler has returned.
                QTimer::singleShot(0, [dw, x, y] {
                    QTest::mouseClick(dw, Qt::LeftButton, Qt::NoModifier,
                                      QPoint(static_cast<int>(x), static_cast<int>(y)));
                });
            }
            ++g_step;
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) EndDialog(dlg, 1);
            return TRUE;
        case WM_APP:
            EndDialog(dlg, 7);
            return TRUE;
    }
    return FALSE;
}

TEST_F(DisplayTest, ModalLoopKeepsWindowsResponsive) {
    g_owner = Make(WS_POPUP, 200, 200);
    g_step = 0;
    g_ownerShownGreen = false;
    std::vector<uint8_t> t = OkDialog();
    intptr_t r = DialogBoxIndirectParam(nullptr, t.data(), t.size(), g_owner, ModalProc, 0);
    EXPECT_EQ(r, 1);
    EXPECT_TRUE(g_ownerShownGreen);
    // The model must re-enable the owner when the dialog ends.
    EXPECT_TRUE(IsWindowEnabled(g_owner));
}

// A dialog answers typed text with a message box (as the file dialog does
// for a name that does not exist): the box, raised from the key that ended
// the typing, shows what the model painted in it, not a black window.
struct TypedAnswer {
    // Counts the dialog's timer ticks, which also go on inside the message box's own loop.
    int step = 0;
    // The first active window other than the dialog, which is the message box once it is up.
    HWND box = nullptr;
    // -1 means not measured yet. The comparison runs once, after which differ and black hold
    // counts.
    int differ = -1;
    int black = -1;
    int pixels = 0;
} g_typed;

// Tick 1 types six letters and Return into the dialog. Return presses the default OK button, whose
// WM_COMMAND opens the message box. Ticks then go on inside the box's loop; from tick 9 on, once
// the box is known, its screenshot is compared with the model and the box is closed with Return.
intptr_t TypedProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG:
            g_dialog = dlg;
            SetTimer(dlg, 1, 20, nullptr);
            return TRUE;
        case WM_TIMER: {
            QWindow* dw = g_display->WindowOf(dlg);
            if (g_typed.step == 1) {
                QTimer::singleShot(0, [dw] {
                    for (Qt::Key k :
                         {Qt::Key_N, Qt::Key_O, Qt::Key_S, Qt::Key_U, Qt::Key_C, Qt::Key_H})
                        QTest::keyClick(dw, k);
                    QTest::keyClick(dw, Qt::Key_Return);
                });
            }
            HWND active = GetActiveWindow();
            // Only the first other active window is kept, so later ticks keep comparing the same
            // box.
            if (active && active != dlg && !g_typed.box) g_typed.box = active;
            if (g_typed.box && g_typed.differ < 0 && g_typed.step > 8) {
                QWindow* bw = g_display->WindowOf(g_typed.box);
                if (bw) {
                    QImage shot = bw->screen()
                                      ->grabWindow(bw->winId())
                                      .toImage()
                                      .convertToFormat(QImage::Format_RGB32);
                    QImage model = g_display->Snapshot(g_typed.box);
                    g_typed.differ = g_typed.black = 0;
                    g_typed.pixels = shot.width() * shot.height();
                    for (int y = 0; y < shot.height(); ++y)
                        for (int x = 0; x < shot.width(); ++x) {
                            uint32_t p = shot.pixel(x, y) & 0xFFFFFF;
                            g_typed.black += p == 0;
                            // Pixels of the grab beyond the model image count as different.
                            g_typed.differ += x >= model.width() || y >= model.height() ||
                                              p != (model.pixel(x, y) & 0xFFFFFF);
                        }
                    // Deferred so that the Return reaches the box after this handler returns.
                    // Closing the box makes MessageBox return inside WM_COMMAND.
                    QTimer::singleShot(0, [bw] { QTest::keyClick(bw, Qt::Key_Return); });
                }
            }
            ++g_typed.step;
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                MessageBox(dlg, u"This file cannot be found.", u"Open", MB_OK | MB_ICONEXCLAMATION);
                // The timer is stopped only after MessageBox returns, since the box's measurement
                // depends on it ticking.
                KillTimer(dlg, 1);
                EndDialog(dlg, 1);
            }
            return TRUE;
    }
    return FALSE;
}

TEST_F(DisplayTest, MessageBoxRaisedByTypingIntoADialogIsPainted) {
    g_owner = Make(WS_POPUP, 200, 200);
    g_typed = TypedAnswer{};
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION;
    t.cx = 100;
    t.cy = 60;
    t.title = u"Open";
    DialogItemTemplate edit;
    edit.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
    edit.x = 4;
    edit.y = 4;
    edit.cx = 90;
    edit.cy = 12;
    edit.id = 100;
    edit.className = u"EDIT";
    t.items.push_back(edit);
    DialogItemTemplate ok;
    ok.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
    ok.x = 30;
    ok.y = 30;
    ok.cx = 40;
    ok.cy = 14;
    ok.id = IDOK;
    ok.className = u"BUTTON";
    ok.title = u"OK";
    t.items.push_back(ok);
    std::vector<uint8_t> bytes = SerializeDialogTemplate(t);
    intptr_t r = DialogBoxIndirectParam(nullptr, bytes.data(), bytes.size(), g_owner, TypedProc, 0);
    EXPECT_EQ(r, 1);
    ASSERT_TRUE(g_typed.box);
    ASSERT_GT(g_typed.pixels, 0);
    EXPECT_EQ(g_typed.differ, 0);
    // A box shown before the model painted it would be mostly black. Fewer than a quarter black
    // pixels means its own picture reached the screen.
    EXPECT_LT(g_typed.black, g_typed.pixels / 4);
}

TEST_F(DisplayTest, PostFromAnotherThreadWakesTheModalLoop) {
    g_owner = Make(WS_POPUP, 100, 100);
    std::atomic<bool> finished{false};
    // Without a wake the loop would wait for ever: end the process instead.
    std::thread watchdog([&] {
        for (int i = 0; i < 3000 && !finished; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!finished) {
            std::fprintf(stderr, "the modal loop was not woken\n");
            std::_Exit(1);
        }
    });
    std::thread poster;
    g_onMessage = nullptr;
    std::vector<uint8_t> t = OkDialog();
    // A round trip through the parser, so the dialog is built from the parsed template, not from
    // bytes.
    DialogTemplate parsed = *ParseDialogTemplate(t.data(), t.size());
    auto proc = [](HWND dlg, UINT msg, WPARAM, LPARAM) -> intptr_t {
        if (msg == WM_INITDIALOG) {
            g_dialog = dlg;
            return TRUE;
        }
        if (msg == WM_APP) {
            EndDialog(dlg, 7);
            return TRUE;
        }
        return FALSE;
    };
    // The dialog waits with no timer; another thread posts to it.
    win::PushModalHook([&](HWND dlg) {
        poster = std::thread([dlg] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            PostMessage(dlg, WM_APP, 0, 0);
        });
    });
    intptr_t r = DialogBoxFromTemplate(nullptr, parsed, g_owner, proc, 0);
    finished = true;
    // The poster is joined only after the dialog has returned, which is after its post was
    // handled.
    poster.join();
    watchdog.join();
    // 7 can come only from the WM_APP branch, so the post was delivered.
    EXPECT_EQ(r, 7);
}

TEST_F(DisplayTest, CloseAndResizeReachTheModel) {
    HWND h = Make(WS_CAPTION | WS_SYSMENU, 120, 100);
    QWindow* qw = g_display->WindowOf(h);
    ASSERT_TRUE(qw);
    // The desktop decorates a window without an owner.
    EXPECT_FALSE(qw->flags() & Qt::FramelessWindowHint);
    // A close from the desktop becomes WM_CLOSE. Since TestProc declines it, both the model window
    // and the Qt window remain.
    qw->close();
    RunIdle();
    EXPECT_EQ(Only({WM_CLOSE}).size(), 1u);
    EXPECT_TRUE(IsWindow(h));
    EXPECT_TRUE(qw->isVisible());

    g_log.clear();
    double ratio = qw->devicePixelRatio();
    // The main window's size is the virtual screen's.
    win::SetMainWindow(h);
    qw->resize(QSize(90, 70));
    // Real time rather than RunIdle, because the resize is waited for on the display.
    RunFor(30);
    RECT wr;
    GetWindowRect(h, &wr);
    EXPECT_EQ(wr.right - wr.left, static_cast<LONG>(90 * ratio));
    EXPECT_EQ(wr.bottom - wr.top, static_cast<LONG>(70 * ratio));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), wr.right - wr.left);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), wr.bottom - wr.top);
    auto sizes = Only({WM_SIZE});
    ASSERT_FALSE(sizes.empty());
    RECT cr;
    GetClientRect(h, &cr);
    // The last WM_SIZE carries the final client width in the low word and height in the high word.
    EXPECT_EQ(sizes.back().lParam, MAKELPARAM(cr.right, cr.bottom));
    int sw = 0, sh = 0, stride = 0;
    gdi::SurfacePixels(win::GetWindowSurface(h), &sw, &sh, &stride);
    // The surface may match either the client area or the whole window; both are accepted.
    EXPECT_TRUE((sw == cr.right && sh == cr.bottom) ||
                (sw == wr.right - wr.left && sh == wr.bottom - wr.top));
}

TEST_F(DisplayTest, OwnedWindowsAreFramelessAndFollowTheirOwner) {
    HWND main = Make(WS_CAPTION | WS_SYSMENU, 200, 200);
    win::SetMainWindow(main);
    // Position and size are in model pixels, so they are scaled like everything Make creates.
    HWND owned = CreateWindowEx(0, u"DisplayTest", u"Owned", WS_POPUP, 20 * scale_, 30 * scale_,
                                50 * scale_, 40 * scale_, main, nullptr, nullptr, nullptr);
    ShowWindow(owned, SW_SHOW);
    RunIdle();
    QWindow* qm = g_display->WindowOf(main);
    QWindow* qo = g_display->WindowOf(owned);
    ASSERT_TRUE(qm && qo);
    EXPECT_TRUE(qo->flags() & Qt::FramelessWindowHint);
    EXPECT_EQ(qo->transientParent(), qm);
    double r = qm->devicePixelRatio();
    // The owned window's Qt offset is the model offset divided by the ratio. For example, scale 2
    // and ratio 2 give (20,30) logical.
    EXPECT_EQ(qo->position() - qm->position(),
              QPoint(static_cast<int>(20 * scale_ / r), static_cast<int>(30 * scale_ / r)));
    // Moving the owner from the desktop side must carry the owned window along, keeping the same
    // offset.
    qm->setPosition(qm->position() + QPoint(7, 9));
    RunIdle();
    EXPECT_EQ(qo->position() - qm->position(),
              QPoint(static_cast<int>(20 * scale_ / r), static_cast<int>(30 * scale_ / r)));
    ShowWindow(owned, SW_HIDE);
    RunIdle();
    EXPECT_FALSE(qo->isVisible());

    // A pop-up stays on top and does not take the keyboard.
    HWND popup = CreateWindowEx(WS_EX_TOPMOST, u"DisplayTest", u"", WS_POPUP, 0, 0, 20, 20, main,
                                nullptr, nullptr, nullptr);
    ShowWindow(popup, SW_SHOW);
    RunIdle();
    QWindow* qp = g_display->WindowOf(popup);
    ASSERT_TRUE(qp);
    EXPECT_TRUE(qp->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(qp->flags() & Qt::WindowDoesNotAcceptFocus);
    // A topmost window with a caption (a message box) is activated by the
    // model and takes the keyboard: it stays on top and accepts focus, and
    // Qt has nothing to warn about.
    static std::vector<QString> warnings;
    warnings.clear();
    // The previous handler is put back before the checks, so later Qt output is unaffected.
    QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            warnings.push_back(text);
        });
    HWND box = CreateWindowEx(WS_EX_TOPMOST, u"DisplayTest", u"Box", WS_POPUP | WS_CAPTION, 0, 0,
                              60, 40, main, nullptr, nullptr, nullptr);
    ShowWindow(box, SW_SHOW);
    SetActiveWindow(box);
    RunIdle();
    QWindow* qb = g_display->WindowOf(box);
    ASSERT_TRUE(qb);
    EXPECT_TRUE(qb->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(qb->flags() & Qt::WindowDoesNotAcceptFocus);
    // Switching activation back to the non-focusable pop-up is part of what is watched for
    // warnings.
    SetActiveWindow(popup);
    RunIdle();
    qInstallMessageHandler(previous);
    for (const QString& w : warnings)
        EXPECT_FALSE(w.contains("requestActivate")) << w.toStdString();
}

TEST_F(DisplayTest, ClipboardTravelsBothWays) {
    Make(WS_POPUP, 50, 50);
    // Text set on the desktop clipboard must show up as the model's CF_UNICODETEXT, including the
    // non-ASCII letter.
    QGuiApplication::clipboard()->setText(QString::fromUtf8("from the desktop ü"));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_EQ(win::ClipboardText(), u"from the desktop ü");
    ASSERT_TRUE(win::PutClipboardText(u"from the model 😀"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("from the model 😀"));
    // Emptying through the model's own clipboard calls must also clear the desktop's.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(EmptyClipboard());
    CloseClipboard();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
}

TEST_F(DisplayTest, CaretRectangleGoesToTheInputMethod) {
    HWND h = Make(WS_POPUP, 200, 100);
    QWindow* qw = g_display->WindowOf(h);
    HWND edit = CreateWindowEx(0, u"EDIT", u"text", WS_CHILD | WS_VISIBLE | WS_BORDER, 10 * scale_,
                               20 * scale_, 150 * scale_, 20 * scale_, h,
                               reinterpret_cast<HMENU>(5), nullptr, nullptr);
    ASSERT_TRUE(edit);
    SetFocus(edit);
    RunIdle();
    // The caret position is in the edit's client coordinates. ClientToScreen moves it to model
    // screen coordinates, and subtracting the window's origin and dividing by the ratio gives Qt's
    // logical point. For example, a caret 40 model pixels right of the window at ratio 2 is
    // expected at 20.
    POINT caret;
    ASSERT_TRUE(GetCaretPos(&caret));
    ClientToScreen(edit, &caret);
    RECT wr;
    GetWindowRect(h, &wr);
    QInputMethodQueryEvent q(Qt::ImEnabled | Qt::ImCursorRectangle);
    QGuiApplication::sendEvent(qw, &q);
    EXPECT_TRUE(q.value(Qt::ImEnabled).toBool());
    QRectF r = q.value(Qt::ImCursorRectangle).toRectF();
    double ratio = qw->devicePixelRatio();
    EXPECT_FALSE(r.isEmpty());
    EXPECT_DOUBLE_EQ(r.left(), (caret.x - wr.left) / ratio);
    EXPECT_DOUBLE_EQ(r.top(), (caret.y - wr.top) / ratio);
    DestroyWindow(edit);
    QInputMethodQueryEvent after(Qt::ImCursorRectangle);
    QGuiApplication::sendEvent(qw, &after);
    // With the focused edit gone there is no caret, and the reported rectangle is empty.
    EXPECT_TRUE(after.value(Qt::ImCursorRectangle).toRectF().isEmpty());
}

TEST_F(DisplayTest, WaitCursorIsTheBusyCursor) {
    HWND h = Make(WS_POPUP, 50, 50);
    QWindow* qw = g_display->WindowOf(h);
    // The wait cursor must show as Qt's busy shape, and ending it must return to the arrow.
    win::BeginWaitCursor();
    EXPECT_EQ(qw->cursor().shape(), Qt::BusyCursor);
    win::EndWaitCursor();
    EXPECT_EQ(qw->cursor().shape(), Qt::ArrowCursor);
}

// The model's notification-area entry has the desktop's tray icon: the
// entry's picture and tip, changed with it and gone with it; it is shown
// where the desktop has a tray (Qt's offscreen platform has none), and a
// click on it reaches the window as the entry's callback message, the
// button going up last.
TEST_F(DisplayTest, NotificationAreaEntriesAreTheDesktopsTrayIcons) {
    HWND h = Make(WS_POPUP, 50, 50);
    // The entry's callback message. Only this message is recorded, with the entry id in wParam and
    // the mouse message in lParam.
    constexpr UINT kCallback = WM_APP + 7;
    std::vector<Recorded> calls;
    g_onMessage = [&](HWND, UINT m, WPARAM w, LPARAM l) {
        if (m == kCallback) calls.push_back({m, w, l});
    };
    HICON red = TestIcon(RGB(255, 0, 0)), blue = TestIcon(RGB(0, 0, 255));
    NOTIFYICONDATA d = TestEntry(h, 3, kCallback, red, u"GPS idle");
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &d));
    znqt::TrayIcon* icon = g_display->TrayIconOf(h, 3);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->ToolTip(), QString("GPS idle"));
    // Samples the middle of a 16x16 rendering with alpha masked off, which tells the red and blue
    // test icons apart.
    auto centre = [&] { return icon->Picture().pixmap(16, 16).toImage().pixel(8, 8) & 0xFFFFFF; };
    EXPECT_EQ(centre(), 0xFF0000u);
    // The offscreen desktop has no notification area.
    EXPECT_FALSE(icon->IsVisible());

    // A change of the picture alone keeps the tip.
    d.uFlags = NIF_ICON;
    d.hIcon = blue;
    ASSERT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &d));
    EXPECT_EQ(g_display->TrayIconOf(h, 3), icon);
    EXPECT_EQ(centre(), 0x0000FFu);
    EXPECT_EQ(icon->ToolTip(), QString("GPS idle"));

    // The desktop's click.
    icon->Tap();
    RunIdle();
    ASSERT_FALSE(calls.empty());
    // The last callback carries the id 3 and WM_LBUTTONUP, the button going up last.
    EXPECT_EQ(calls.back().wParam, 3u);
    EXPECT_EQ(calls.back().lParam, static_cast<LPARAM>(WM_LBUTTONUP));

    ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, &d));
    // After NIM_DELETE no tray icon is found for the window and id.
    EXPECT_EQ(g_display->TrayIconOf(h, 3), nullptr);
    DestroyIcon(red);
    DestroyIcon(blue);
}

TEST_F(DisplayTest, TapAndHoldRunsInRealTime) {
    HWND h = Make(WS_POPUP, 100, 100);
    QWindow* qw = g_display->WindowOf(h);
    struct Case {
        int holdMs;
        bool recognised;
    };
    // A 600 ms hold must be recognised as tap-and-hold and a 150 ms hold must not.
    for (Case c : {Case{600, true}, Case{150, false}}) {
        int result = -1;
        // Recognition runs from the pen-down message, with the point unpacked as signed 16-bit
        // values, just as At packs it.
        g_onMessage = [&](HWND w, UINT m, WPARAM, LPARAM l) {
            if (m == WM_LBUTTONDOWN)
                result = RecognizeTapAndHold(
                    w, POINT{static_cast<int16_t>(LOWORD(l)), static_cast<int16_t>(HIWORD(l))},
                    false);
        };
        QPoint p(40, 40);
        // The picture before the press, used both to spot the dots and to check that they are
        // fully undone.
        QImage before = qw->screen()->grabWindow(qw->winId()).toImage();
        // While the pen is held the dots show in the window.
        bool dotsShown = false;
        QTimer watch;
        // Every 40 ms the window is grabbed. Any change from the picture before counts as dots
        // shown.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QImage now = qw->screen()->grabWindow(qw->winId()).toImage();
            if (!now.isNull() && now != before) dotsShown = true;
        });
        watch.start(40);
        // The release is armed before the press, so it comes holdMs later in real time, whatever
        // runs in between.
        QTimer::singleShot(c.holdMs,
                           [qw, p] { QTest::mouseRelease(qw, Qt::LeftButton, Qt::NoModifier, p); });
        QTest::mousePress(qw, Qt::LeftButton, Qt::NoModifier, p);
        RunIdle();
        // A hundred milliseconds past the release, so the result is in before it is checked.
        RunFor(static_cast<UINT>(c.holdMs) + 100);
        EXPECT_EQ(result, c.recognised ? 1 : 0) << c.holdMs;
        watch.stop();
        if (c.recognised) {
            EXPECT_TRUE(dotsShown);
            // Inverted twice: exactly as before.
            EXPECT_EQ(qw->screen()->grabWindow(qw->winId()).toImage(), before);
        }
        g_onMessage = nullptr;
        QTest::qWait(0);
        // Far from the last tap, so that no double tap is made.
        win::input::SetDoubleTapSettings({0, 0});
    }
}

TEST(ScreenSettings, FromTheEnvironment) {
    // The display in this process was started from the defaults.
    ASSERT_TRUE(g_display);
    // The reported DPI is 96 times the scale in both directions.
    EXPECT_EQ(gdi::GetScreenMetrics().logPixelsY, 96 * g_display->Scale());
    EXPECT_EQ(gdi::GetScreenMetrics().logPixelsX, 96 * g_display->Scale());

    struct Case {
        const char* scale;
        const char* screen;
        int wantScale, wantW, wantH;
        bool error;
    };
    // Each case gives the two variables and the expected result. Every refused value leaves the
    // defaults (scale 0, 240x320) and sets an error. A capital X is accepted, but a size without a
    // separator, with a zero side or overflowing is refused.
    for (const Case& c :
         {Case{"", "", 0, 240, 320, false}, Case{"3", "480x640", 3, 480, 640, false},
          Case{"1", "320X240", 1, 320, 240, false}, Case{"5", "", 0, 240, 320, true},
          Case{"2x", "", 0, 240, 320, true}, Case{"", "240", 0, 240, 320, true},
          Case{"", "0x100", 0, 240, 320, true}, Case{"", "99999999999x2", 0, 240, 320, true}}) {
        setenv("ZARNIP_SCALE", c.scale, 1);
        setenv("ZARNIP_SCREEN", c.screen, 1);
        std::string error;
        znqt::ScreenSettings s = znqt::SettingsFromEnvironment(&error);
        EXPECT_EQ(s.scale, c.wantScale) << c.scale << " " << c.screen;
        EXPECT_EQ(s.width, c.wantW) << c.screen;
        EXPECT_EQ(s.height, c.wantH) << c.screen;
        EXPECT_EQ(!error.empty(), c.error) << c.scale << " " << c.screen;
    }
    unsetenv("ZARNIP_SCALE");
    unsetenv("ZARNIP_SCREEN");
    // A screen of ratio 1 works at scale 2; a high-DPI screen at its ratio.
    EXPECT_EQ(znqt::ScaleFor({}, 1.0), 2);
    EXPECT_EQ(znqt::ScaleFor({}, 1.25), 2);
    EXPECT_EQ(znqt::ScaleFor({}, 2.0), 2);
    EXPECT_EQ(znqt::ScaleFor({}, 3.0), 3);
    EXPECT_EQ(znqt::ScaleFor({1, 240, 320}, 2.0), 1);
}

TEST(Viewer, PlaysAScriptAndSavesThePicture) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString script = dir.filePath("input.txt");
    {
        std::ofstream out(script.toStdString());
        out << "# check the box, type, move through the dialog\n"
               "tap #1014\n"
               "tap #1005\n"
               "type héllo\n"
               "key Tab\n"
               "wait 20\n";
    }
    QString png = dir.filePath("shot.png");
    QProcess viewer;
    // Runs the viewer as a separate process. It plays the script, saves a screenshot and prints
    // the commands it sent, which is where "command 1014 0" comes from.
    viewer.start(ZN_VIEWER, {"--res", ZN_DISPLAY_TEST_RES, "--sample", "--input", script,
                             "--screenshot", png, "100"});
    ASSERT_TRUE(viewer.waitForFinished(60000));
    QString out = QString::fromUtf8(viewer.readAllStandardOutput());
    EXPECT_EQ(viewer.exitCode(), 0) << viewer.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains("command 1014 0")) << out.toStdString();
    QImage shot(png);
    ASSERT_FALSE(shot.isNull());
    // The saved picture is at least 160 logical pixels wide, times the scale.
    EXPECT_GE(shot.width(), 160 * g_display->Scale());

    // No display to be had: a clear error, not an abort.
    QProcess noDisplay;
    // Removes everything that would select another platform or scale and points DISPLAY at a
    // display number. The viewer must exit normally with code 1 and name that display in its
    // error.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_SCALE_FACTOR");
    env.insert("DISPLAY", ":65000");
    noDisplay.setProcessEnvironment(env);
    noDisplay.start(ZN_VIEWER, {"--res", ZN_DISPLAY_TEST_RES, "100"});
    ASSERT_TRUE(noDisplay.waitForFinished(60000));
    EXPECT_EQ(noDisplay.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(noDisplay.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(noDisplay.readAllStandardError()).contains(":65000"));

    // A bad script is refused with its line.
    {
        std::ofstream out(script.toStdString());
        // A tap target without '#' is refused, and the error names the line it came from.
        out << "tap 1\n";
    }
    // The same QProcess object is started again now that its first run has finished.
    viewer.start(ZN_VIEWER, {"--res", ZN_DISPLAY_TEST_RES, "--input", script, "100"});
    ASSERT_TRUE(viewer.waitForFinished(60000));
    EXPECT_EQ(viewer.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(viewer.readAllStandardError()).contains("line 1"));
}

}  // namespace
