// The Script window on Qt's offscreen display, as a user meets it: opened
// from its menu command, a line typed and Run tapped, the answer in a
// message box; then a line with an error and the error box. The windows are
// kept as pictures beside the test for review.
#include <filesystem>

#include "app_world.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "resources/zres.h"
// Qt's headers after ours: their macros meet our names otherwise.
#include <QImage>
#include <QString>

#include "platform/qt/display.h"

namespace apptest {
namespace {

znqt::Display* g_display = nullptr;
std::vector<QImage> g_boxes;

// Polls (from the box's own loop) until a message box is up, keeps its
// picture and presses Enter.
void BoxTimer(HWND, UINT, uintptr_t id, DWORD) {
    HWND box = FindWindow(u"ZnMessageBox", nullptr);
    if (!box || !IsWindowVisible(box)) return;
    KillTimer(nullptr, id);
    g_display->PresentNow();
    g_boxes.push_back(g_display->Snapshot(box));
    PostMessage(box, WM_KEYDOWN, VK_RETURN, 0);
}

// The window drawn and presented as it stands.
QImage Drawn(HWND window) {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    UpdateWindow(window);
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        InvalidateRect(child, nullptr, TRUE);
        UpdateWindow(child);
    }
    g_display->PresentNow();
    return g_display->Snapshot(window);
}

void Keep(const QImage& picture, const std::string& name) {
    std::filesystem::create_directories(ZN_ARTIFACTS);
    picture.save(QString::fromStdString(std::string(ZN_ARTIFACTS) + "/" + name));
}

class ScriptWindowOnScreen : public AppWorld {
protected:
    static void SetUpTestSuite() {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "script_window_qt_test";
        static char* argv[] = {name, nullptr};
        display_ = znqt::Display::Start(argc, argv).release();
        g_display = display_;
    }
    static void TearDownTestSuite() {
        delete display_;
        display_ = nullptr;
        g_display = nullptr;
    }
    static znqt::Display* display_;
};
znqt::Display* ScriptWindowOnScreen::display_ = nullptr;

TEST_F(ScriptWindowOnScreen, ALineTypedAndRunShowsItsAnswer) {
    ASSERT_NE(display_, nullptr);
    ASSERT_NE(OpenFrame(), nullptr);
    win::SetMainWindow(frame_->GetSafeHwnd());
    ShowWindow(frame_->GetSafeHwnd(), SW_SHOW);
    Connect();
    g_boxes.clear();
    win::ClearMessageBoxLog();
    QImage typed, afterError;
    win::PushModalHook([&](HWND dlg) {
        SetDlgItemText(dlg, IDC_SCRIPT_TEXT, u"MsgBox Application.Properties(\"ProductVersion\")");
        typed = Drawn(dlg);
        SetTimer(nullptr, 0, 50, &BoxTimer);
        SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        SetDlgItemText(dlg, IDC_SCRIPT_TEXT, u"n = 1\nMsgBox Split(\"a\")(3)");
        SetTimer(nullptr, 0, 50, &BoxTimer);
        SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        afterError = Drawn(dlg);
        SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
    });
    // The window's menu command.
    SendMessage(frame_->GetSafeHwnd(), WM_COMMAND, ID_TOOLS_SCRIPTEDITOR, 0);
    const auto log = win::MessageBoxLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].text, u"7.1.2.3");
    EXPECT_EQ(log[1].caption, u"Zarnip Script Error 800A0009");
    EXPECT_NE(log[1].text.find(u"[Line: 2, Column : 1]"), WString::npos)
        << text::ToUtf8(log[1].text);
    ASSERT_EQ(g_boxes.size(), 2u);
    ASSERT_FALSE(typed.isNull());
    for (const QImage& picture : {typed, afterError, g_boxes[0], g_boxes[1]}) {
        EXPECT_GT(picture.width(), 100);
        EXPECT_GT(picture.height(), 50);
    }
    // Drawn, not blank.
    EXPECT_GT(
        typed.convertToFormat(QImage::Format_RGB32).pixelColor(typed.width() / 2, 4).lightness(),
        0);
    Keep(typed, "script_window_typed.png");
    Keep(afterError, "script_window_after_error.png");
    Keep(g_boxes[0], "script_window_version_box.png");
    Keep(g_boxes[1], "script_window_error_box.png");
}

}  // namespace
}  // namespace apptest
