// The notification-area icon where the desktop has a status notifier
// service on the session bus: the test starts its own X server (Xvfb) and
// bus, plays the service's watcher itself, and reads the icon as a panel
// does, through the item's properties.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QThread>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "platform/qt/display.h"
#include "platform/qt/tray_icon.h"
#include "platform/win/shell_notify.h"
#include "platform/win/window.h"
#include "tests/display/test_icon.h"
#include "tests/display/test_server.h"

namespace {

// The entry's callback message; Proc records only this one, so other traffic to the test window
// never counts as a click.
constexpr UINT kCallback = WM_APP + 9;
const QString kWatcher = "org.kde.StatusNotifierWatcher";
// Used both as the interface the item's properties are read from and as a prefix that marks a
// registration argument as a bus name.
const QString kItem = "org.kde.StatusNotifierItem";

// The watcher a panel runs: it says a host is there and keeps the item that
// registers. It answers from a thread of its own, so that the display's
// blocking questions get answers while the test's thread waits.
class Watcher final : public QDBusVirtualObject {
public:
    // Taken under the lock because handleMessage writes item_ on the watcher's thread while the
    // test's thread polls here; empty until an item registers.
    QString Item() {
        std::lock_guard<std::mutex> lock(m_);
        return item_;
    }
    QString introspect(const QString&) const override {
        return "<interface name=\"org.kde.StatusNotifierWatcher\">"
               "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" "
               "direction=\"in\"/></method>"
               "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
               "</interface>";
    }
    // Anything other than registration and the two property reads returns false, which leaves Qt
    // to answer with an error.
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override {
        if (m.member() == "RegisterStatusNotifierItem" && m.arguments().size() == 1) {
            std::lock_guard<std::mutex> lock(m_);
            item_ = m.arguments()[0].toString();
            // Unique names (":1.42") and item-prefixed names are kept as given; anything else,
            // such as an object path, is replaced by the sender's unique name, so Item() is always
            // a service the test can call.
            if (!item_.startsWith(':') && !item_.startsWith(kItem)) item_ = m.service();
            c.send(m.createReply());
            return true;
        }
        // Answers true whatever property is named, since the introspection lists only
        // IsStatusNotifierHostRegistered.
        if (m.interface() == "org.freedesktop.DBus.Properties" && m.member() == "Get") {
            c.send(m.createReply(QVariant::fromValue(QDBusVariant(true))));
            return true;
        }
        if (m.interface() == "org.freedesktop.DBus.Properties" && m.member() == "GetAll") {
            c.send(m.createReply(QVariantMap{{"IsStatusNotifierHostRegistered", true}}));
            return true;
        }
        return false;
    }

private:
    std::mutex m_;
    QString item_;
};

// Filled by Proc on the test's thread when Until dispatches the model's messages; SetUp clears it
// so each test counts from zero.
std::vector<std::pair<WPARAM, LPARAM>> g_calls;

// wParam carries the entry's id and lParam the mouse message, so a left click on entry 2 is
// recorded as (2, WM_LBUTTONUP).
LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == kCallback) g_calls.emplace_back(w, l);
    return DefWindowProc(h, m, w, l);
}

// The first picture of an IconPixmap (a(iiay), ARGB in network order).
QImage FirstPixmap(const QDBusArgument& a) {
    // Stays null when no entry of the array is usable.
    QImage image;
    a.beginArray();
    // Every entry is read to the end even after a picture is found, so endArray and any later
    // reads on the same argument, as with ToolTip, stay in step.
    while (!a.atEnd()) {
        int w = 0, h = 0;
        QByteArray bytes;
        a.beginStructure();
        a >> w >> h >> bytes;
        a.endStructure();
        // Keeps only the first entry whose byte count matches its size; a 16 x 16 picture needs 16
        // * 16 * 4 = 1024 bytes.
        if (!image.isNull() || w <= 0 || h <= 0 || bytes.size() != w * h * 4) continue;
        image = QImage(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + (y * w + x) * 4;
                // Bytes come as A, R, G, B, so p[0] is alpha and goes last in qRgba.
                image.setPixel(x, y, qRgba(p[1], p[2], p[3], p[0]));
            }
    }
    a.endArray();
    return image;
}

class NotifierTest : public ::testing::Test {
protected:
    // Missing or failing programs set skip_ rather than failing, and every environment variable is
    // set before Display::Start so Qt reaches this Xvfb and this bus.
    static void SetUpTestSuite() {
        std::string xvfb = testserver::FindProgram("Xvfb"),
                    bus = testserver::FindProgram("dbus-daemon");
        if (xvfb.empty() || bus.empty()) {
            skip_ =
                "Xvfb or dbus-daemon is not installed (packages xvfb, dbus-daemon): the status "
                "notifier is not tried";
            return;
        }
        std::string display = testserver::StartXvfb(x_, xvfb);
        std::string address = bus_.Start(bus, "--print-address=", {"--session", "--nofork"});
        if (display.empty() || address.empty()) {
            skip_ = "Xvfb or dbus-daemon did not start";
            return;
        }
        setenv("DISPLAY", display.c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // Qt's own desktop theme, which asks the bus for the service.
        unsetenv("XDG_CURRENT_DESKTOP");
        unsetenv("WAYLAND_DISPLAY");
        // Static so the arguments given to Display::Start stay valid after this function returns.
        static int argc = 1;
        static char name[] = "display_notifier_test";
        static char* argv[] = {name, nullptr};
        std::string why;
        display_ = znqt::Display::Start(argc, argv, &why).release();
        if (!display_) {
            skip_ = "no display on Xvfb: " + why;
            return;
        }
        // The watcher is moved to its thread before it is registered, so questions from the
        // display are answered there while the test's thread is busy inside the display.
        watcherThread_ = new QThread;
        watcherThread_->start();
        watcher_ = new Watcher;
        watcher_->moveToThread(watcherThread_);
        // A bus connection of its own, apart from the display's; Call and Property reach it again
        // by the name "watcher".
        QDBusConnection c =
            QDBusConnection::connectToBus(QString::fromStdString(address), "watcher");
        ASSERT_TRUE(c.registerVirtualObject("/StatusNotifierWatcher", watcher_));
        // The object is registered before the name, so a caller that finds the name also finds the
        // object.
        ASSERT_TRUE(c.registerService(kWatcher));
    }
    static void TearDownTestSuite() {
        win::ResetForTests();
        delete display_;
        display_ = nullptr;
        if (watcherThread_) {
            // wait returns only after the thread's event loop has ended.
            watcherThread_->quit();
            watcherThread_->wait();
        }
    }
    void SetUp() override {
        // A non-empty skip_ from the suite's setup skips every test before any window is made.
        if (!skip_.empty()) GTEST_SKIP() << skip_;
        g_calls.clear();
        WNDCLASS wc;
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = u"NotifierTest";
        RegisterClass(wc);
        hwnd_ = CreateWindowEx(0, u"NotifierTest", u"Notifier test", WS_POPUP, 0, 0, 40, 40,
                               nullptr, nullptr, nullptr, nullptr);
    }

    // Runs the model's messages and Qt until `done` holds or five seconds
    // pass.
    static bool Until(const std::function<bool()>& done) {
        // Both queues are run each round: the model's messages deliver callbacks to Proc, and Qt's
        // events carry the bus traffic.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            MSG m;
            while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (done()) return true;
            QThread::msleep(2);
        }
        return false;
    }
    // A call to the item as the panel makes it, answered while the test's
    // thread runs the display.
    static QDBusMessage Call(const QString& service, const QString& interface,
                             const QString& member, const QVariantList& args) {
        QDBusMessage m =
            QDBusMessage::createMethodCall(service, "/StatusNotifierItem", interface, member);
        m.setArguments(args);
        QDBusPendingCall call = QDBusConnection("watcher").asyncCall(m);
        // Waits by running the display rather than blocking, because the item answering the call
        // lives on this same thread.
        Until([&] { return call.isFinished(); });
        return call.reply();
    }
    static QDBusArgument Property(const QString& service, const QString& name) {
        QDBusMessage r = Call(service, "org.freedesktop.DBus.Properties", "Get", {kItem, name});
        // An error reply or a reply without arguments gives an empty QDBusArgument.
        if (r.type() != QDBusMessage::ReplyMessage || r.arguments().empty()) return {};
        // Get returns a variant wrapping the property's structure; it is unwrapped to the raw
        // argument for the caller to read.
        return r.arguments()[0].value<QDBusVariant>().variant().value<QDBusArgument>();
    }

    static inline std::string skip_;
    static inline testserver::Server x_, bus_;
    static inline znqt::Display* display_ = nullptr;
    static inline QThread* watcherThread_ = nullptr;
    static inline Watcher* watcher_ = nullptr;
    HWND hwnd_ = nullptr;
};

// The item registers with the watcher, shows the entry's picture (its
// transparent corner transparent) and tip, follows a new picture, takes
// the panel's activation as a click, and leaves the bus when deleted.
TEST_F(NotifierTest, IconIsAStatusNotifierItem) {
    // The 4 makes the icon's top-left 4 x 4 corner transparent.
    HICON red = TestIcon(RGB(255, 0, 0), 4), blue = TestIcon(RGB(0, 0, 255), 4);
    // Id 2 is what Proc should record as wParam.
    NOTIFYICONDATA d = TestEntry(hwnd_, 2, kCallback, red, u"GPS idle");
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &d));
    znqt::TrayIcon* icon = display_->TrayIconOf(hwnd_, 2);
    ASSERT_NE(icon, nullptr);
    // Registration reaches the watcher asynchronously, so the test waits for it before reading any
    // property.
    ASSERT_TRUE(Until([] { return !watcher_->Item().isEmpty(); })) << "no item registered";
    EXPECT_TRUE(icon->IsVisible());
    const QString item = watcher_->Item();

    QImage picture = FirstPixmap(Property(item, "IconPixmap"));
    ASSERT_FALSE(picture.isNull());
    QPoint centre(picture.width() / 2, picture.height() / 2);
    EXPECT_EQ(picture.pixel(centre), 0xFFFF0000u);
    // Pixel (0, 0) lies in the transparent corner, so its alpha must be 0, while the centre is
    // opaque red.
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);

    // ToolTip is (s a(iiay) s s): icon name, pictures, title, text; the picture array has to be
    // read through before the title can be read.
    const QDBusArgument tip = Property(item, "ToolTip");
    QString iconName, title, text;
    tip.beginStructure();
    tip >> iconName;
    FirstPixmap(tip);
    tip >> title >> text;
    tip.endStructure();
    EXPECT_EQ(title, "GPS idle");

    // With only NIF_ICON, NIM_MODIFY changes the picture and keeps the tip and callback.
    d.uFlags = NIF_ICON;
    d.hIcon = blue;
    ASSERT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &d));
    picture = FirstPixmap(Property(item, "IconPixmap"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.pixel(centre), 0xFF0000FFu);

    Call(item, kItem, "Activate", {0, 0});
    // Waits for at least two callback messages and checks only that the last is a button-up on
    // entry 2.
    ASSERT_TRUE(Until([] { return g_calls.size() >= 2; }));
    EXPECT_EQ(g_calls.back(), std::make_pair(WPARAM{2}, static_cast<LPARAM>(WM_LBUTTONUP)));

    ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, &d));
    // Deletion shows as the item's service leaving the bus.
    EXPECT_TRUE(Until([&] {
        return !QDBusConnection("watcher").interface()->isServiceRegistered(item).value();
    }));
    DestroyIcon(red);
    DestroyIcon(blue);
}

}  // namespace
