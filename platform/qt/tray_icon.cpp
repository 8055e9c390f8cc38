#include "platform/qt/tray_icon.h"

#include <QtGui/qguiapplication_platform.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCursor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QRasterWindow>
#include <QScreen>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

// The status notifier's picture list (a(iiay)) and tip ((sa(iiay)ss)).
struct ZnNotifierPixmap {
    int width = 0, height = 0;
    QByteArray argb;  // one pixel per 4 bytes, A R G B in network order
};
using ZnNotifierPixmaps = QList<ZnNotifierPixmap>;
struct ZnNotifierTip {
    QString iconName;
    ZnNotifierPixmaps pixmaps;
    QString title, text;
};
Q_DECLARE_METATYPE(ZnNotifierPixmap)
Q_DECLARE_METATYPE(ZnNotifierTip)

static QDBusArgument& operator<<(QDBusArgument& a, const ZnNotifierPixmap& p) {
    a.beginStructure();
    a << p.width << p.height << p.argb;
    a.endStructure();
    return a;
}
static const QDBusArgument& operator>>(const QDBusArgument& a, ZnNotifierPixmap& p) {
    a.beginStructure();
    a >> p.width >> p.height >> p.argb;
    a.endStructure();
    return a;
}
static QDBusArgument& operator<<(QDBusArgument& a, const ZnNotifierTip& t) {
    a.beginStructure();
    a << t.iconName << t.pixmaps << t.title << t.text;
    a.endStructure();
    return a;
}
static const QDBusArgument& operator>>(const QDBusArgument& a, ZnNotifierTip& t) {
    a.beginStructure();
    a >> t.iconName >> t.pixmaps >> t.title >> t.text;
    a.endStructure();
    return a;
}

namespace znqt {

namespace {

// The X11 system tray: the tray owns a selection per screen, takes icon
// windows by a client message and embeds them by the XEmbed protocol.
constexpr uint32_t kRequestDock = 0;     // _NET_SYSTEM_TRAY_OPCODE
constexpr uint32_t kEmbeddedNotify = 0;  // _XEMBED
constexpr uint32_t kXEmbedMapped = 1;    // _XEMBED_INFO flags
constexpr int kTipDelayMs = 700;

// An xcb reply, freed with the C library's free as xcb asks.
struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

struct X11Tray {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    const xcb_setup_t* setup = nullptr;
    xcb_atom_t selection = 0, opcode = 0, manager = 0, xembed = 0, xembedInfo = 0, visual = 0;
};

// The X11 connection and the tray's names, once; nullptr off X11.
const X11Tray* X11() {
    static const X11Tray tray = [] {
        X11Tray t;
        auto* x11 =
            qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11 || !x11->connection()) return t;
        int screen = 0;
        char* host = nullptr;
        int display = 0;
        if (xcb_parse_display(nullptr, &host, &display, &screen)) Reply<char> owned(host);
        t.setup = xcb_get_setup(x11->connection());
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(t.setup);
        for (int i = 0; i < screen && it.rem > 1; ++i) xcb_screen_next(&it);
        if (!it.rem) return t;
        t.root = it.data->root;
        char selection[32];
        std::snprintf(selection, sizeof selection, "_NET_SYSTEM_TRAY_S%d", screen);
        const char* names[] = {selection,      "_NET_SYSTEM_TRAY_OPCODE", "MANAGER", "_XEMBED",
                               "_XEMBED_INFO", "_NET_SYSTEM_TRAY_VISUAL"};
        xcb_atom_t* atoms[] = {&t.selection, &t.opcode,     &t.manager,
                               &t.xembed,    &t.xembedInfo, &t.visual};
        xcb_intern_atom_cookie_t cookies[6];
        for (int i = 0; i < 6; ++i)
            cookies[i] = xcb_intern_atom(x11->connection(), 0,
                                         static_cast<uint16_t>(std::strlen(names[i])), names[i]);
        for (int i = 0; i < 6; ++i) {
            Reply<xcb_intern_atom_reply_t> r(
                xcb_intern_atom_reply(x11->connection(), cookies[i], nullptr));
            *atoms[i] = r ? r->atom : 0;
        }
        // A tray that starts later announces itself on the root window.
        Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(
            x11->connection(), xcb_get_window_attributes(x11->connection(), t.root), nullptr));
        if (a) {
            uint32_t mask = a->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            if (mask != a->your_event_mask)
                xcb_change_window_attributes(x11->connection(), t.root, XCB_CW_EVENT_MASK, &mask);
        }
        t.c = x11->connection();
        return t;
    }();
    return tray.c ? &tray : nullptr;
}

// The depth of the visual the tray asks its icons to use (0: none asked).
int TrayDepth(const X11Tray& x, xcb_window_t owner) {
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        x.c, xcb_get_property(x.c, 0, owner, x.visual, XCB_ATOM_VISUALID, 0, 1), nullptr));
    int depth = 0;
    if (r && xcb_get_property_value_length(r.get()) == 4) {
        xcb_visualid_t id;
        std::memcpy(&id, xcb_get_property_value(r.get()), sizeof id);
        for (auto s = xcb_setup_roots_iterator(x.setup); s.rem; xcb_screen_next(&s))
            for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
                for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                    if (v.data->visual_id == id) depth = d.data->depth;
    }
    return depth;
}

// The status notifier of desktops that have one: an item on the session bus
// that a watcher hands to the panels. The bus may call in on a thread of its
// own, so the item answers from a copy of the picture and tip kept under a
// lock, and a click reaches the program through its event loop.
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Whether the session's bus can be reached at all. The bus library finds it
// by the address in the environment, else by the user bus's socket in the
// runtime folder, else by starting one for the X display; with none of them
// the connection could only fail, and making it (a thread of its own and the
// library's start) would cost the program's start several milliseconds.
bool SessionBusReachable() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    if (set("DBUS_SESSION_BUS_ADDRESS") || set("DISPLAY")) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    return runtime && *runtime && ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 &&
           S_ISSOCK(st.st_mode);
}

class Notifier final : public QDBusVirtualObject {
public:
    // The item, registered with the watcher; nullptr where the session has
    // no bus, no watcher or no panel that shows items.
    static std::unique_ptr<Notifier> Register(std::function<void()> onActivate) {
        if (!SessionBusReachable()) return nullptr;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || !bus.interface() ||
            !bus.interface()->isServiceRegistered(kWatcherService))
            return nullptr;
        QDBusMessage ask =
            QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kProperties, "Get");
        ask.setArguments({kWatcherService, QStringLiteral("IsStatusNotifierHostRegistered")});
        QDBusMessage host = bus.call(ask);
        if (host.type() != QDBusMessage::ReplyMessage || host.arguments().isEmpty() ||
            !host.arguments()[0].value<QDBusVariant>().variant().toBool())
            return nullptr;
        static const bool typesKnown = [] {
            qDBusRegisterMetaType<ZnNotifierPixmap>();
            qDBusRegisterMetaType<ZnNotifierPixmaps>();
            qDBusRegisterMetaType<ZnNotifierTip>();
            return true;
        }();
        (void)typesKnown;
        static std::atomic<int> count{0};
        std::unique_ptr<Notifier> item(new Notifier(bus, std::move(onActivate)));
        item->service_ =
            QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(getpid()).arg(++count);
        if (!bus.registerService(item->service_)) return nullptr;
        if (!bus.registerVirtualObject(kItemPath, item.get())) {
            bus.unregisterService(item->service_);
            return nullptr;
        }
        item->registered_ = true;
        QDBusMessage reg = QDBusMessage::createMethodCall(
            kWatcherService, kWatcherPath, kWatcherService, "RegisterStatusNotifierItem");
        reg.setArguments({item->service_});
        bus.asyncCall(reg);
        return item;
    }
    ~Notifier() override {
        if (!registered_) return;
        bus_.unregisterObject(kItemPath);
        bus_.unregisterService(service_);
    }

    void SetPicture(const QIcon& picture) {
        ZnNotifierPixmaps pixmaps;
        QList<QSize> sizes = picture.availableSizes();
        if (sizes.isEmpty()) sizes = {QSize(16, 16), QSize(22, 22), QSize(32, 32)};
        for (const QSize& size : sizes) {
            QImage image =
                picture.pixmap(size, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
            if (image.isNull()) continue;
            ZnNotifierPixmap p{image.width(), image.height(), QByteArray()};
            p.argb.resize(qsizetype(image.width()) * image.height() * 4);
            char* out = p.argb.data();
            for (int y = 0; y < image.height(); ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    *out++ = static_cast<char>(qAlpha(row[x]));
                    *out++ = static_cast<char>(qRed(row[x]));
                    *out++ = static_cast<char>(qGreen(row[x]));
                    *out++ = static_cast<char>(qBlue(row[x]));
                }
            }
            pixmaps.append(p);
        }
        {
            std::lock_guard<std::mutex> lock(m_);
            pixmaps_ = std::move(pixmaps);
        }
        bus_.send(QDBusMessage::createSignal(kItemPath, kItemInterface, "NewIcon"));
    }
    void SetTip(const QString& tip) {
        {
            std::lock_guard<std::mutex> lock(m_);
            if (tip == tip_) return;
            tip_ = tip;
        }
        bus_.send(QDBusMessage::createSignal(kItemPath, kItemInterface, "NewToolTip"));
    }

    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.kde.StatusNotifierItem\">"
            "<property name=\"Category\" type=\"s\" access=\"read\"/>"
            "<property name=\"Id\" type=\"s\" access=\"read\"/>"
            "<property name=\"Title\" type=\"s\" access=\"read\"/>"
            "<property name=\"Status\" type=\"s\" access=\"read\"/>"
            "<property name=\"WindowId\" type=\"i\" access=\"read\"/>"
            "<property name=\"IconName\" type=\"s\" access=\"read\"/>"
            "<property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
            "<property name=\"OverlayIconName\" type=\"s\" access=\"read\"/>"
            "<property name=\"OverlayIconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
            "<property name=\"AttentionIconName\" type=\"s\" access=\"read\"/>"
            "<property name=\"AttentionIconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
            "<property name=\"AttentionMovieName\" type=\"s\" access=\"read\"/>"
            "<property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\"/>"
            "<property name=\"ItemIsMenu\" type=\"b\" access=\"read\"/>"
            "<property name=\"Menu\" type=\"o\" access=\"read\"/>"
            "<method name=\"Activate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
            "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
            "<method name=\"SecondaryActivate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
            "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
            "<method name=\"ContextMenu\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
            "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
            "<method name=\"Scroll\"><arg name=\"delta\" type=\"i\" direction=\"in\"/>"
            "<arg name=\"orientation\" type=\"s\" direction=\"in\"/></method>"
            "<signal name=\"NewIcon\"/><signal name=\"NewToolTip\"/>"
            "</interface>");
    }

    bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override {
        if (m.interface() == kProperties) {
            QVariantMap all = Properties();
            if (m.member() == "GetAll") {
                c.send(m.createReply(all));
                return true;
            }
            if (m.member() == "Get" && m.arguments().size() == 2 &&
                all.contains(m.arguments()[1].toString())) {
                c.send(m.createReply(
                    QVariant::fromValue(QDBusVariant(all.value(m.arguments()[1].toString())))));
                return true;
            }
            c.send(m.createErrorReply(QDBusError::UnknownProperty, "No such property"));
            return true;
        }
        if (m.interface() != kItemInterface && !m.interface().isEmpty()) return false;
        // The panel's left click; the others (middle click, menu, wheel)
        // mean nothing to the icon.
        if (m.member() == "Activate") {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (onActivate_) onActivate_();
                },
                Qt::QueuedConnection);
        } else if (m.member() != "SecondaryActivate" && m.member() != "ContextMenu" &&
                   m.member() != "Scroll") {
            return false;
        }
        c.send(m.createReply());
        return true;
    }

private:
    Notifier(const QDBusConnection& bus, std::function<void()> onActivate)
        : bus_(bus), onActivate_(std::move(onActivate)) {}

    QVariantMap Properties() const {
        std::lock_guard<std::mutex> lock(m_);
        const QString name = QCoreApplication::applicationName();
        return {{"Category", QStringLiteral("ApplicationStatus")},
                {"Id", name},
                {"Title", name},
                {"Status", QStringLiteral("Active")},
                {"WindowId", 0},
                {"IconName", QString()},
                {"IconPixmap", QVariant::fromValue(pixmaps_)},
                {"OverlayIconName", QString()},
                {"OverlayIconPixmap", QVariant::fromValue(ZnNotifierPixmaps())},
                {"AttentionIconName", QString()},
                {"AttentionIconPixmap", QVariant::fromValue(ZnNotifierPixmaps())},
                {"AttentionMovieName", QString()},
                {"ToolTip", QVariant::fromValue(
                                ZnNotifierTip{QString(), ZnNotifierPixmaps(), tip_, QString()})},
                {"ItemIsMenu", false},
                {"Menu", QVariant::fromValue(QDBusObjectPath(QStringLiteral("/NO_DBUSMENU")))}};
    }

    QDBusConnection bus_;
    QString service_;
    bool registered_ = false;
    std::function<void()> onActivate_;
    mutable std::mutex m_;
    ZnNotifierPixmaps pixmaps_;
    QString tip_;
};

// The tip: the text in the default font in a thin frame.
class TipWindow final : public QRasterWindow {
public:
    TipWindow() { setFlags(Qt::ToolTip | Qt::FramelessWindowHint); }
    void Show(const QString& text, QPoint at) {
        text_ = text;
        QSize size = QFontMetrics(QGuiApplication::font()).size(0, text) + QSize(8, 4);
        QRect area = screen() ? screen()->availableGeometry() : QRect(at, size);
        QPoint p = at + QPoint(2, 16);
        if (p.x() + size.width() > area.right()) p.setX(area.right() - size.width());
        if (p.y() + size.height() > area.bottom()) p.setY(at.y() - size.height() - 4);
        setGeometry(QRect(p, size));
        update();
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QPalette pal = QGuiApplication::palette();
        p.fillRect(QRect(QPoint(0, 0), size()), pal.color(QPalette::ToolTipBase));
        p.setPen(pal.color(QPalette::ToolTipText));
        p.drawRect(QRect(QPoint(0, 0), size() - QSize(1, 1)));
        p.setFont(QGuiApplication::font());
        p.drawText(QRect(QPoint(4, 2), size() - QSize(8, 4)), Qt::AlignLeft | Qt::AlignVCenter,
                   text_);
    }

private:
    QString text_;
};

class IconWindow;

}  // namespace

struct TrayIcon::Impl final : QAbstractNativeEventFilter {
    std::function<void()> onTap;
    QIcon picture;
    QString tip;
    // The desktop's status notifier, when it has one.
    std::unique_ptr<Notifier> notifier;
    bool notifierTried = false;
    // Else the window the X11 tray embeds.
    std::unique_ptr<IconWindow> window;
    std::unique_ptr<TipWindow> tipWindow;
    QTimer tipTimer, redock;
    bool filtering = false;

    void Update();
    void Dock();
    void HideTip() {
        tipTimer.stop();
        if (tipWindow) tipWindow->hide();
    }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override;
};

namespace {

// The icon as the X11 tray shows it. Without a visual with alpha from the
// tray, the window takes its parent's background (ParentRelative); once
// embedded, that background is grabbed and the icon drawn over it, so its
// transparent parts show the panel.
class IconWindow final : public QRasterWindow {
public:
    IconWindow(TrayIcon::Impl& icon, bool alpha) : icon_(icon), alpha_(alpha) {
        setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
        if (alpha) {
            QSurfaceFormat f = format();
            f.setAlphaBufferSize(8);
            setFormat(f);
        }
        resize(22, 22);
    }
    bool alpha() const { return alpha_; }
    // The tray has taken the window: it shows there, over the tray's
    // background as it is now.
    void Embedded() {
        background_ = QPixmap();
        if (isVisible())
            update();
        else
            show();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QRect rect(QPoint(0, 0), size());
        QPainter p(this);
        if (alpha_) {
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(rect, Qt::transparent);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        } else {
            if (background_.isNull() || background_.deviceIndependentSize() != QSizeF(size())) {
                if (const X11Tray* x = X11()) {
                    xcb_clear_area(x->c, 0, static_cast<xcb_window_t>(winId()), 0, 0, 0, 0);
                    xcb_flush(x->c);
                }
                background_ = screen()->grabWindow(winId(), 0, 0, width(), height());
            }
            p.drawPixmap(rect, background_);
        }
        icon_.picture.paint(&p, rect);
    }
    void resizeEvent(QResizeEvent*) override {
        background_ = QPixmap();
        update();
    }
    bool event(QEvent* e) override {
        switch (e->type()) {
            case QEvent::Enter:
                icon_.tipTimer.start();
                break;
            case QEvent::Leave:
            case QEvent::Hide:
                icon_.HideTip();
                break;
            case QEvent::MouseMove:
                if (!icon_.tipWindow || !icon_.tipWindow->isVisible()) icon_.tipTimer.start();
                break;
            case QEvent::MouseButtonPress:
                icon_.HideTip();
                if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton && icon_.onTap)
                    icon_.onTap();
                return true;
            default:
                break;
        }
        return QRasterWindow::event(e);
    }

private:
    TrayIcon::Impl& icon_;
    bool alpha_;
    QPixmap background_;
};

}  // namespace

void TrayIcon::Impl::Update() {
    if (picture.isNull()) {
        HideTip();
        notifier.reset();
        notifierTried = false;
        window.reset();
        return;
    }
    if (!notifierTried) {
        notifierTried = true;
        notifier = Notifier::Register([this] {
            if (onTap) onTap();
        });
    }
    if (notifier) {
        notifier->SetPicture(picture);
        notifier->SetTip(tip);
        return;
    }
    if (!X11()) return;
    if (!filtering) {
        filtering = true;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    if (window)
        window->update();
    else
        Dock();
    if (tipWindow && tipWindow->isVisible()) tipWindow->Show(tip, QCursor::pos());
}

// Hands a new window to the tray that owns the selection now, if any.
void TrayIcon::Impl::Dock() {
    HideTip();
    window.reset();
    const X11Tray* x = X11();
    if (!x || picture.isNull() || notifier) return;
    Reply<xcb_get_selection_owner_reply_t> r(
        xcb_get_selection_owner_reply(x->c, xcb_get_selection_owner(x->c, x->selection), nullptr));
    const xcb_window_t owner = r ? r->owner : 0;
    if (!owner) return;
    window = std::make_unique<IconWindow>(*this, TrayDepth(*x, owner) == 32);
    window->create();
    // The size a tray gives its icons unless it says otherwise; a tray that
    // fits the panel to its icons reads it when it takes the window.
    window->setMinimumSize(QSize(22, 22));
    auto id = static_cast<xcb_window_t>(window->winId());
    const uint32_t info[] = {0, kXEmbedMapped};
    xcb_change_property(x->c, XCB_PROP_MODE_REPLACE, id, x->xembedInfo, x->xembedInfo, 32, 2, info);
    if (!window->alpha()) {
        const uint32_t parentRelative = XCB_BACK_PIXMAP_PARENT_RELATIVE;
        xcb_change_window_attributes(x->c, id, XCB_CW_BACK_PIXMAP, &parentRelative);
    }
    xcb_client_message_event_t dock{};
    dock.response_type = XCB_CLIENT_MESSAGE;
    dock.format = 32;
    dock.window = owner;
    dock.type = x->opcode;
    dock.data.data32[0] = XCB_CURRENT_TIME;
    dock.data.data32[1] = kRequestDock;
    dock.data.data32[2] = id;
    xcb_send_event(x->c, 0, owner, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&dock));
    xcb_flush(x->c);
    // The window shows once the tray has it (see Embedded): shown before,
    // it would flash on the root window, and a tray that sizes its icons
    // by their hints may take them before they are complete.
}

bool TrayIcon::Impl::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    const X11Tray* x = X11();
    if (!x || type != "xcb_generic_event_t") return false;
    auto* e = static_cast<xcb_generic_event_t*>(message);
    const xcb_window_t id = window ? static_cast<xcb_window_t>(window->winId()) : 0;
    switch (e->response_type & 0x7F) {
        case XCB_CLIENT_MESSAGE: {
            auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
            // A tray started (or restarted): dock there, once back in the loop.
            if (m->window == x->root && m->type == x->manager && m->data.data32[1] == x->selection)
                redock.start();
            else if (id && m->window == id && m->type == x->xembed &&
                     m->data.data32[1] == kEmbeddedNotify)
                window->Embedded();
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            auto* r = reinterpret_cast<xcb_reparent_notify_event_t*>(e);
            if (!id || r->window != id) break;
            // Back on the root window: the tray went away. Else the window shows
            // now, before Qt learns that the tray mapped it.
            if (r->parent == x->root)
                redock.start();
            else
                window->Embedded();
            break;
        }
        case XCB_DESTROY_NOTIFY:
            if (id && reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window == id)
                redock.start();
            break;
        default:
            break;
    }
    return false;
}

TrayIcon::TrayIcon(std::function<void()> onTap) : impl_(std::make_unique<Impl>()) {
    impl_->onTap = std::move(onTap);
    impl_->tipTimer.setSingleShot(true);
    impl_->tipTimer.setInterval(kTipDelayMs);
    QObject::connect(&impl_->tipTimer, &QTimer::timeout, [impl = impl_.get()] {
        if (!impl->window || impl->tip.isEmpty()) return;
        if (!impl->tipWindow) impl->tipWindow = std::make_unique<TipWindow>();
        impl->tipWindow->Show(impl->tip, QCursor::pos());
    });
    impl_->redock.setSingleShot(true);
    impl_->redock.setInterval(0);
    QObject::connect(&impl_->redock, &QTimer::timeout, [impl = impl_.get()] { impl->Dock(); });
}

TrayIcon::~TrayIcon() {
    if (impl_->filtering) QCoreApplication::instance()->removeNativeEventFilter(impl_.get());
    impl_->picture = QIcon();
    impl_->Update();
}

void TrayIcon::SetPicture(const QIcon& picture) {
    impl_->picture = picture;
    impl_->Update();
}

// A new tip changes nothing but the tip: the icon is neither sent again
// nor docked again (the display sets both on every change of its entry).
void TrayIcon::SetToolTip(const QString& tip) {
    if (tip == impl_->tip) return;
    impl_->tip = tip;
    if (impl_->notifier) impl_->notifier->SetTip(tip);
    if (impl_->tipWindow && impl_->tipWindow->isVisible())
        impl_->tipWindow->Show(tip, QCursor::pos());
}

const QIcon& TrayIcon::Picture() const {
    return impl_->picture;
}
const QString& TrayIcon::ToolTip() const {
    return impl_->tip;
}

bool TrayIcon::IsVisible() const {
    return impl_->notifier || (impl_->window && impl_->window->isVisible());
}

void TrayIcon::Tap() {
    if (impl_->onTap) impl_->onTap();
}

}  // namespace znqt
