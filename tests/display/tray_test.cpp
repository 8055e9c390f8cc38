// The notification-area icon in an X11 system tray: the test starts its own
// X server (Xvfb) and plays the tray itself, with a socket window of a known
// colour that takes the icon window, as a panel does.
#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/qt/display.h"
#include "platform/qt/tray_icon.h"
#include "platform/win/shell_notify.h"
#include "platform/win/window.h"
#include "tests/display/test_icon.h"
#include "tests/display/test_server.h"

namespace {

constexpr uint32_t kSocketColour = 0x336699;  // the panel's grey stands in
constexpr int kSocketSize = 22;
constexpr UINT kCallback = WM_APP + 5;
constexpr uint32_t kMinSizeHint = 1 << 4;  // WM_NORMAL_HINTS: PMinSize

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t a = r ? r->atom : 0;
    std::free(r);
    return a;
}

// A tray as small as the protocol allows: it owns the selection, announces
// itself, and embeds the window of the first dock request in its socket.
class Tray {
public:
    explicit Tray(const std::string& display) {
        c_ = xcb_connect(display.c_str(), nullptr);
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        selection_ = Atom(c_, "_NET_SYSTEM_TRAY_S0");
        opcode_ = Atom(c_, "_NET_SYSTEM_TRAY_OPCODE");
        xembed_ = Atom(c_, "_XEMBED");
    }
    ~Tray() { xcb_disconnect(c_); }
    bool Connected() const { return !xcb_connection_has_error(c_); }

    // With alpha, the tray asks its icons for a visual with an alpha
    // channel, and its socket has one too.
    void Start(bool alpha = false) {
        manager_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, manager_, screen_->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        socket_ = xcb_generate_id(c_);
        xcb_visualid_t visual = screen_->root_visual;
        uint8_t depth = XCB_COPY_FROM_PARENT;
        xcb_colormap_t colormap = XCB_COPY_FROM_PARENT;
        if (alpha) {
            for (auto d = xcb_screen_allowed_depths_iterator(screen_); d.rem; xcb_depth_next(&d))
                if (d.data->depth == 32 && d.data->visuals_len)
                    visual = xcb_depth_visuals(d.data)->visual_id;
            depth = 32;
            colormap = xcb_generate_id(c_);
            xcb_create_colormap(c_, XCB_COLORMAP_ALLOC_NONE, colormap, screen_->root, visual);
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, manager_,
                                Atom(c_, "_NET_SYSTEM_TRAY_VISUAL"), XCB_ATOM_VISUALID, 32, 1,
                                &visual);
        }
        const uint32_t values[] = {0xFF000000u | kSocketColour, 0, 1, colormap};
        xcb_create_window(
            c_, depth, socket_, screen_->root, 100, 100, kSocketSize, kSocketSize, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
            XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP,
            values);
        xcb_map_window(c_, socket_);
        xcb_set_selection_owner(c_, manager_, selection_, XCB_CURRENT_TIME);
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = screen_->root;
        m.type = Atom(c_, "MANAGER");
        m.data.data32[0] = XCB_CURRENT_TIME;
        m.data.data32[1] = selection_;
        m.data.data32[2] = manager_;
        xcb_send_event(c_, 0, screen_->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&m));
        xcb_flush(c_);
    }

    // Handles what has come; true once an icon is embedded.
    bool Poll() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
            if ((e->response_type & 0x7F) == XCB_CLIENT_MESSAGE && m->window == manager_ &&
                m->type == opcode_ && m->data.data32[1] == 0)
                Embed(m->data.data32[2]);
            std::free(e);
        }
        return icon_ != 0;
    }
    int Fd() const { return xcb_get_file_descriptor(c_); }

    xcb_window_t Icon() const { return icon_; }
    // The pixel at (x, y) of the socket (RGB) or of the icon (ARGB when it
    // has alpha).
    uint32_t Pixel(int x, int y) { return PixelOf(socket_, x, y) & 0xFFFFFF; }
    uint32_t IconPixel(int x, int y) { return PixelOf(icon_, x, y); }
    int Children() {
        xcb_query_tree_reply_t* r = xcb_query_tree_reply(c_, xcb_query_tree(c_, socket_), nullptr);
        int n = r ? xcb_query_tree_children_length(r) : -1;
        std::free(r);
        return n;
    }
    // A left button press and release on the icon.
    void Click(int x, int y) {
        for (uint8_t type : {XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE}) {
            xcb_button_press_event_t b{};
            b.response_type = type;
            b.detail = 1;
            b.time = XCB_CURRENT_TIME;
            b.root = screen_->root;
            b.event = icon_;
            b.child = XCB_NONE;
            b.root_x = static_cast<int16_t>(100 + x);
            b.root_y = static_cast<int16_t>(100 + y);
            b.event_x = static_cast<int16_t>(x);
            b.event_y = static_cast<int16_t>(y);
            b.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
            b.same_screen = 1;
            xcb_send_event(c_, 0, icon_,
                           type == XCB_BUTTON_PRESS ? XCB_EVENT_MASK_BUTTON_PRESS
                                                    : XCB_EVENT_MASK_BUTTON_RELEASE,
                           reinterpret_cast<const char*>(&b));
        }
        xcb_flush(c_);
    }
    // The pointer to (x, y) of the socket.
    void MovePointer(int x, int y) {
        xcb_warp_pointer(c_, XCB_NONE, screen_->root, 0, 0, 0, 0, static_cast<int16_t>(100 + x),
                         static_cast<int16_t>(100 + y));
        xcb_flush(c_);
    }

private:
    uint32_t PixelOf(xcb_window_t w, int x, int y) {
        xcb_get_image_reply_t* r = xcb_get_image_reply(
            c_,
            xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, w, static_cast<int16_t>(x),
                          static_cast<int16_t>(y), 1, 1, ~0u),
            nullptr);
        uint32_t p = 0xFFFFFFFF;
        if (r && xcb_get_image_data_length(r) >= 4) std::memcpy(&p, xcb_get_image_data(r), 4);
        std::free(r);
        return p;
    }
    void Embed(xcb_window_t w) {
        icon_ = w;
        xcb_change_save_set(c_, XCB_SET_MODE_INSERT, w);
        xcb_reparent_window(c_, w, socket_, 0, 0);
        // As panels do, the icon gets the least size it asks for.
        uint32_t size[] = {1, 1};
        xcb_get_property_reply_t* hints = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 18),
            nullptr);
        if (hints && xcb_get_property_value_length(hints) >= 7 * 4) {
            const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(hints));
            if (v[0] & kMinSizeHint) size[0] = v[5], size[1] = v[6];
        }
        std::free(hints);
        xcb_configure_window(c_, w, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        xcb_map_window(c_, w);
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = w;
        m.type = xembed_;
        m.data.data32[0] = XCB_CURRENT_TIME;
        m.data.data32[1] = 0;  // embedded
        m.data.data32[3] = socket_;
        xcb_send_event(c_, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
        xcb_flush(c_);
    }

    xcb_connection_t* c_;
    xcb_screen_t* screen_;
    xcb_atom_t selection_, opcode_, xembed_;
    xcb_window_t manager_ = 0, socket_ = 0, icon_ = 0;
};

std::vector<std::pair<WPARAM, LPARAM>> g_calls;

LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == kCallback) g_calls.emplace_back(w, l);
    return DefWindowProc(h, m, w, l);
}

class TrayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string xvfb = testserver::FindProgram("Xvfb");
        if (xvfb.empty()) {
            skip_ = "Xvfb is not installed (package xvfb): the X11 system tray is not tried";
            return;
        }
        server_ = new testserver::Server;
        display_name_ = testserver::StartXvfb(*server_, xvfb);
        if (display_name_.empty()) {
            skip_ = "Xvfb did not start";
            return;
        }
        setenv("DISPLAY", display_name_.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // The X11 tray, not a status notifier service on the session bus.
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
        unsetenv("WAYLAND_DISPLAY");
        static int argc = 1;
        static char name[] = "display_tray_test";
        static char* argv[] = {name, nullptr};
        std::string why;
        display_ = znqt::Display::Start(argc, argv, &why).release();
        if (!display_) skip_ = "no display on Xvfb: " + why;
    }
    static void TearDownTestSuite() {
        win::ResetForTests();
        delete display_;
        display_ = nullptr;
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!skip_.empty()) GTEST_SKIP() << skip_;
        win::ResetForTests();
        g_calls.clear();
        WNDCLASS wc;
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = u"TrayTest";
        RegisterClass(wc);
        hwnd_ = CreateWindowEx(0, u"TrayTest", u"Tray test", WS_POPUP, 0, 0, 40, 40, nullptr,
                               nullptr, nullptr, nullptr);
    }

    // Runs the model's messages, Qt and the tray until `done` holds or
    // five seconds pass.
    static bool Until(Tray& tray, const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            MSG m;
            while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
            display_->PresentNow();
            tray.Poll();
            if (done()) return true;
            pollfd p{tray.Fd(), POLLIN, 0};
            poll(&p, 1, 5);
        }
        return false;
    }

    static inline std::string skip_;
    static inline testserver::Server* server_ = nullptr;
    static inline std::string display_name_;
    static inline znqt::Display* display_ = nullptr;
    HWND hwnd_ = nullptr;
};

// An entry added before any tray runs waits for one; the tray that starts
// then embeds it. Its transparent parts show the tray's own background, a
// left click reaches the entry's window as its callback message, a new
// picture shows, and deleting the entry takes the icon out of the tray.
TEST_F(TrayTest, IconLivesInTheX11SystemTray) {
    Tray tray(display_name_);
    ASSERT_TRUE(tray.Connected());
    HICON red = TestIcon(RGB(255, 0, 0), 4), blue = TestIcon(RGB(0, 0, 255), 4);
    NOTIFYICONDATA d = TestEntry(hwnd_, 4, kCallback, red, u"GPS idle");
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &d));
    znqt::TrayIcon* icon = display_->TrayIconOf(hwnd_, 4);
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->IsVisible());

    tray.Start();
    ASSERT_TRUE(Until(tray, [&] { return tray.Icon() != 0; })) << "no dock request";
    // The 16 x 16 picture sits in the middle of the 22 x 22 socket.
    ASSERT_TRUE(Until(tray, [&] { return tray.Pixel(11, 11) == 0xFF0000; }))
        << std::hex << "centre " << tray.Pixel(11, 11);
    EXPECT_TRUE(icon->IsVisible());
    EXPECT_EQ(tray.Pixel(0, 0), kSocketColour);
    EXPECT_EQ(tray.Pixel(4, 4), kSocketColour) << "the icon's transparent corner";
    EXPECT_EQ(tray.Pixel(7, 7), 0xFF0000u);

    tray.Click(11, 11);
    ASSERT_TRUE(Until(tray, [&] { return g_calls.size() >= 2; }));
    EXPECT_EQ(g_calls.back(), std::make_pair(WPARAM{4}, static_cast<LPARAM>(WM_LBUTTONUP)));

    d.uFlags = NIF_ICON;
    d.hIcon = blue;
    ASSERT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &d));
    EXPECT_TRUE(Until(tray, [&] { return tray.Pixel(11, 11) == 0x0000FF; }))
        << std::hex << "centre " << tray.Pixel(11, 11);
    EXPECT_EQ(tray.Pixel(4, 4), kSocketColour);

    // The tip shows once the pointer rests on the icon and goes when it
    // leaves.
    auto tipShown = [] {
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->type() == Qt::ToolTip && w->isVisible()) return true;
        return false;
    };
    tray.MovePointer(11, 11);
    EXPECT_TRUE(Until(tray, tipShown));
    tray.MovePointer(200, 100);
    EXPECT_TRUE(Until(tray, [&] { return !tipShown(); }));

    ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, &d));
    EXPECT_TRUE(Until(tray, [&] { return tray.Children() == 0; }));
    DestroyIcon(red);
    DestroyIcon(blue);
}

// A tray that asks for a visual with alpha gets the icon's own alpha: the
// transparent corner is transparent, not the background of the moment.
TEST_F(TrayTest, IconIsTranslucentWhereTheTrayHasAlpha) {
    Tray tray(display_name_);
    ASSERT_TRUE(tray.Connected());
    tray.Start(true);
    HICON red = TestIcon(RGB(255, 0, 0), 4);
    NOTIFYICONDATA d = TestEntry(hwnd_, 5, kCallback, red, u"GPS");
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &d));
    ASSERT_TRUE(Until(tray, [&] { return tray.Icon() != 0; })) << "no dock request";
    EXPECT_TRUE(Until(tray, [&] { return tray.IconPixel(11, 11) == 0xFFFF0000u; }))
        << std::hex << "centre " << tray.IconPixel(11, 11);
    EXPECT_EQ(tray.IconPixel(4, 4) >> 24, 0u) << "the icon's transparent corner";
    EXPECT_EQ(tray.IconPixel(0, 0) >> 24, 0u);
    ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, &d));
    DestroyIcon(red);
}

// When the tray goes away its icon leaves the screen, and the next tray to
// start takes it.
TEST_F(TrayTest, IconMovesToTheNextTray) {
    auto first = std::make_unique<Tray>(display_name_);
    first->Start();
    HICON red = TestIcon(RGB(255, 0, 0), 4);
    NOTIFYICONDATA d = TestEntry(hwnd_, 6, kCallback, red, u"GPS");
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &d));
    znqt::TrayIcon* icon = display_->TrayIconOf(hwnd_, 6);
    ASSERT_TRUE(Until(*first, [&] { return icon->IsVisible(); }));
    first.reset();

    Tray second(display_name_);
    ASSERT_TRUE(Until(second, [&] { return !icon->IsVisible(); })) << "still shown without a tray";
    second.Start();
    ASSERT_TRUE(Until(second, [&] { return second.Pixel(11, 11) == 0xFF0000; }))
        << std::hex << "centre " << second.Pixel(11, 11);
    EXPECT_TRUE(icon->IsVisible());
    EXPECT_EQ(second.Pixel(4, 4), kSocketColour);
    ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, &d));
    DestroyIcon(red);
}

}  // namespace
