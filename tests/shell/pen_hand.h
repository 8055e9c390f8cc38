// A person's hand on the program's window as a Qt display shows it: Qt's
// own mouse and key events, one step at a time, each once the program has
// handled what the one before caused.
#pragma once

#include <QPoint>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

#include "platform/win/framework.h"
#include "platform/win/input.h"
#include "platform/win/window.h"
#include "tests/map/offscreen_display.h"

namespace pentest {

// A person's hand on the shown window: steps run one at a time, each once
// the program has handled everything the one before caused (inside
// whatever message loop the program is in: a tracker's, a modal
// dialog's), while the program's own loop runs.
class Hand {
public:
    Hand(QWindow* window, HWND frame) : window_(window), frame_(frame) {}

    // Points in the map view's client pixels.
    Hand& Press(HWND view, POINT p) {
        return Then([=, this] { QTest::mousePress(window_, Qt::LeftButton, {}, At(view, p)); });
    }
    Hand& Move(HWND view, POINT p) {
        return Then([=, this] { QTest::mouseMove(window_, At(view, p)); });
    }
    Hand& Release(HWND view, POINT p) {
        return Then([=, this] { QTest::mouseRelease(window_, Qt::LeftButton, {}, At(view, p)); });
    }
    Hand& Tap(HWND view, POINT p) { return Press(view, p).Release(view, p); }
    // A tap on whatever window `where` names when the step comes (a dialog
    // the steps before opened), at a point in that window's client area.
    using Target = std::function<std::pair<HWND, POINT>()>;
    Hand& TapOn(Target where) {
        auto at = std::make_shared<std::pair<QWindow*, QPoint>>();
        Then([=, this] {
            *at = Locate(where());
            QTest::mousePress(at->first, Qt::LeftButton, {}, at->second);
        });
        return Then([=] { QTest::mouseRelease(at->first, Qt::LeftButton, {}, at->second); });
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
            running_ = true;
            auto step = std::move(steps_.front());
            steps_.pop_front();
            step();
            running_ = false;
        });
        timer.start();
        MSG m;
        while (!steps_.empty() || PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) win::PumpMessage();
        timer.stop();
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

}  // namespace pentest
