#include "app/test_hooks.h"

#include <sys/stat.h>

#include <QImage>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/qt/display.h"
#include "platform/text/text.h"
#include "platform/win/controls.h"
#include "platform/win/framework.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"
#include "resources/zres.h"
#include "script/long_script_watch.h"
#include "shell/app/map_app.h"

namespace apptest {

namespace {

constexpr UINT kExitCommand = 57665;

// Dispatches until the queue stays empty and no window waits for a paint.
void RunUntilIdle(znqt::Display& display, HWND view) {
    MSG m;
    for (int quiet = 0; quiet < 3;) {
        bool any = false;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            if (m.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(m.wParam));
                return;
            }
            if (!win::PreTranslate(&m)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
        }
        RECT pending;
        if (view && IsWindow(view) && GetUpdateRect(view, &pending, false)) {
            UpdateWindow(view);
            any = true;
        }
        display.PresentNow();
        quiet = any ? 0 : quiet + 1;
    }
}

znqt::Display* g_display = nullptr;
std::string g_boxShot;
uintptr_t g_boxTimer = 0;

// Polls (from any message loop, the box's own included) until a message
// box is shown, then saves it and presses Enter.
void BoxShotTimer(HWND, UINT, uintptr_t, DWORD) {
    HWND box = FindWindow(u"ZnMessageBox", nullptr);
    if (!box || !IsWindowVisible(box)) return;
    KillTimer(nullptr, g_boxTimer);
    g_display->PresentNow();
    QImage picture = g_display->Snapshot(box);
    const bool saved = !picture.isNull() && picture.save(QString::fromStdString(g_boxShot));
    WChar caption[256] = {};
    GetWindowText(box, caption, 256);
    std::fprintf(stderr, "box shot: %s%s\n", text::ToUtf8(caption).c_str(),
                 saved ? "" : " (not saved)");
    PostMessage(box, WM_KEYDOWN, VK_RETURN, 0);
}

// The box over a script that runs long is a dialog, not a message box: in
// the test mode of message boxes it answers the same way, from its own loop.
// With ZARNIP_TEST_LONG_SCRIPT_HOLD=1 the first box waits until a script
// sent by another program is waiting for the one it asks about.
bool g_holdFirstBox = false;

void LongScriptBoxTimer(HWND, UINT, uintptr_t, DWORD) {
    static std::vector<HWND> shown, answered;
    std::erase_if(shown, [](HWND box) { return !IsWindow(box); });
    std::erase_if(answered, [](HWND box) { return !IsWindow(box); });
    for (HWND box : GetTopLevelWindows()) {
        if (!GetDlgItem(box, IDC_LONG_SCRIPT_STOP) || !IsWindowVisible(box)) continue;
        if (std::find(answered.begin(), answered.end(), box) != answered.end()) continue;
        if (std::find(shown.begin(), shown.end(), box) == shown.end()) {
            shown.push_back(box);
            std::fprintf(stderr, "box: %s\n",
                         text::ToUtf8(GetDlgItemTextString(box, IDC_LONG_SCRIPT_TEXT)).c_str());
        }
        if (g_holdFirstBox) {
            const CMapApp* app = GetMapApp();
            if (!app || !app->HasWaitingScript()) continue;
            g_holdFirstBox = false;
        }
        answered.push_back(box);
        PostMessage(box, WM_KEYDOWN, VK_RETURN, 0);
    }
}

std::string g_diskFullMark;
bool g_diskFull = false;

void DiskFullTimer(HWND, UINT, uintptr_t, DWORD) {
    struct stat st {};
    const bool full = stat(g_diskFullMark.c_str(), &st) == 0;
    if (full == g_diskFull) return;
    g_diskFull = full;
    fs::test::Reset();
    if (full) fs::test::SetWriteBudget(0);
    std::fprintf(stderr, "disk full: %s\n", full ? "on" : "off");
}

}  // namespace

void InstallDiskFullHook() {
    const char* mark = std::getenv("ZARNIP_TEST_DISK_FULL");
    if (!mark || !*mark) return;
    g_diskFullMark = mark;
    DiskFullTimer(nullptr, 0, 0, 0);
    SetTimer(nullptr, 0, 500, &DiskFullTimer);
}

void InstallBoxHook(znqt::Display& display) {
    if (const char* ms = std::getenv("ZARNIP_TEST_LONG_SCRIPT_MS"); ms && *ms)
        SetLongScriptInterval(static_cast<uint32_t>(std::strtoul(ms, nullptr, 10)));
    const char* shot = std::getenv("ZARNIP_TEST_BOX_SHOT");
    if (shot && *shot) {
        g_display = &display;
        g_boxShot = shot;
        g_boxTimer = SetTimer(nullptr, 0, 100, &BoxShotTimer);
        return;
    }
    const char* boxes = std::getenv("ZARNIP_TEST_BOXES");
    if (!boxes || *boxes != '1') return;
    win::SetMessageBoxResponder([](const win::MessageBoxRecord& box) {
        std::fprintf(stderr, "box: %s\n", text::ToUtf8(box.text).c_str());
        return win::MessageBoxDefaultAnswer(box.type);
    });
    const char* hold = std::getenv("ZARNIP_TEST_LONG_SCRIPT_HOLD");
    g_holdFirstBox = hold && *hold == '1';
    SetTimer(nullptr, 0, 100, &LongScriptBoxTimer);
}

bool RunAfterFirstPaint(znqt::Display& display, HWND frame, HWND view) {
    const char* shotPath = std::getenv("ZARNIP_TEST_SCREENSHOT");
    const char* exitAfter = std::getenv("ZARNIP_TEST_EXIT");
    const bool shot = shotPath && *shotPath;
    if (!shot && !(exitAfter && *exitAfter == '1')) return true;
    RunUntilIdle(display, view);
    bool ok = true;
    if (shot) {
        // The view's place goes out as soon as the paint is complete, before
        // the picture is written: a reader timing the start stops there, and
        // one that reads the picture waits for the program to end.
        POINT offset{};
        if (view && win::GetWindowSurface(view, &offset)) {
            RECT client;
            GetClientRect(view, &client);
            std::printf("view %ld %ld %ld %ld\n", static_cast<long>(offset.x),
                        static_cast<long>(offset.y), static_cast<long>(client.right),
                        static_cast<long>(client.bottom));
            std::fflush(stdout);
        }
        QImage picture = display.Snapshot(frame);
        ok = !picture.isNull() && picture.save(QString::fromStdString(shotPath));
    }
    if (frame && IsWindow(frame)) PostMessage(frame, WM_COMMAND, kExitCommand, 0);
    return ok;
}

}  // namespace apptest
