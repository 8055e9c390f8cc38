// The GPS alerts on the window model: which settings show the dialog, notify
// the view and play the file or the icon's beep; the dialog's five-second
// close, its OK button, its font and icon; one dialog at a time.
#include "gps/alerts.h"

#include <unistd.h>

#include "gps/gps.h"
#include "map/services/view_messages.h"
#include "platform/sys/thread.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/winconst.h"
#include "resources/zres.h"
#include "tests/map/map_doubles.h"
#include "tests/map/view_harness.h"

namespace {

// Every WM_COMMONDIALOG_CLOSED the test view receives, kept as the message and its wParam; it is
// cleared in SetUp and before each case, so each count starts at zero.
std::vector<std::pair<UINT, WPARAM>> g_notices;

// Window procedure of the test view: it records only WM_COMMONDIALOG_CLOSED and returns 0 for it,
// and passes every other message to DefWindowProc.
LRESULT NotifyProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMONDIALOG_CLOSED) {
        g_notices.emplace_back(msg, wParam);
        return 0;
    }
    return DefWindowProc(h, msg, wParam, lParam);
}

// The fixture installs a fake clock, resets every alert row, makes a popup window of class
// AlertView to receive the alert notices, and points the sound player at a script that logs to
// played.txt.
class Alerts : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        // The dialog's automatic close follows this clock, so tests advance it rather than wait
        // five seconds.
        sys::SetClock(&clock_);
        // The settings table is shared by all tests, so every row is reset here and again in
        // TearDown to keep one test's rows out of the next.
        for (int i = 0; i < kAlertCount; ++i) GetAlertSettings()[i] = AlertSettings{};
        WNDCLASS wc;
        wc.lpfnWndProc = NotifyProc;
        wc.lpszClassName = u"AlertView";
        ASSERT_TRUE(RegisterClass(wc));
        view_ = CreateWindowEx(0, u"AlertView", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               nullptr, nullptr);
        g_notices.clear();
        // With the player replaced by this script and the log set to played.txt, the tests expect
        // that file to hold the played file's host path followed by a newline.
        setenv("ZARNIP_SOUND_PLAYER", ZN_SOURCE_DIR "/tests/gps/record_sound.sh", 1);
        setenv("ZARNIP_SOUND_LOG", Host("played.txt").c_str(), 1);
        // A 16-byte string beginning with the RIFF and WAVE tags; the explicit length keeps its
        // embedded zero bytes. Text.wav exists but is plain text, so it covers a present file that
        // is not a wave.
        Put("Sounds/Alert.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16));
        Put("Sounds/Text.wav", "not a wave file\n");
    }
    void TearDown() override {
        for (int i = 0; i < kAlertCount; ++i) GetAlertSettings()[i] = AlertSettings{};
        // Hooks left by a failed test would otherwise answer the next test's dialog.
        win::ClearModalHooks();
        unsetenv("ZARNIP_SOUND_PLAYER");
        unsetenv("ZARNIP_SOUND_LOG");
        MapTest::TearDown();
        // The clock is removed only after the base teardown, so that teardown still runs with the
        // fake clock installed.
        sys::SetClock(nullptr);
    }
    // What the player was asked to play (waits briefly for the process).
    std::string Played(bool expectSomething) {
        // Polls up to 500 times at 10 ms, about five seconds, because the player runs as its own
        // process; when nothing is expected, it reads the file once without waiting.
        for (int i = 0; expectSomething && i < 500 && Get("played.txt").empty(); ++i) usleep(10000);
        return Get("played.txt");
    }

    sys::FakeClock clock_;
    HWND view_ = nullptr;
};

// One sound setting, and whether the player should start for it.
struct SoundCase {
    const char* name;
    const WChar* file;  // null: none set
    bool plays;         // the player starts
};
// Only the valid wave file starts the player. No file, a missing file and a non-wave file all
// leave the key's beep when play is on.
const SoundCase kSounds[] = {
    {"none", nullptr, false},
    {"wave", u"\\Sounds\\Alert.wav", true},
    {"missing", u"\\Sounds\\Gone.wav", false},
    {"text", u"\\Sounds\\Text.wav", false},
};

// Runs every combination of three keys, show on or off, play on or off, and four sound settings:
// 48 cases.
TEST_F(Alerts, ShowPlayAndSoundDecideDialogNoticeAndSound) {
    struct Key {
        int key;
        UINT beep;
    };
    // Each key is paired with the beep code the test expects when play is on and no file plays.
    for (Key k :
         {Key{alert::kNoData, 0x10}, Key{alert::kNoFix, 0x30}, Key{alert::kDestination, 0x40}}) {
        for (bool show : {true, false}) {
            for (bool play : {true, false}) {
                for (const SoundCase& s : kSounds) {
                    SCOPED_TRACE(testing::Message() << "key " << k.key << " show " << show
                                                    << " play " << play << " sound " << s.name);
                    AlertSettings& row = GetAlertSettings()[k.key];
                    // The row takes show, play and the sound file, in that order; a null file
                    // becomes an empty string.
                    row = AlertSettings{show, play, s.file ? WString(s.file) : WString()};
                    // Removed for each case, so Played sees only this case's output.
                    std::remove(Host("played.txt").c_str());
                    g_notices.clear();
                    // The beep log only grows, so this case's beeps are counted from its current
                    // size.
                    const size_t beeps = win::BeepLog().size();
                    bool shown = false;
                    if (show) {
                        // Runs once the dialog is modal. The destination dialog is ended by its OK
                        // button; every other dialog is ended by advancing the fake clock by the
                        // auto-close interval.
                        win::PushModalHook([&](HWND dlg) {
                            shown = true;
                            // The sound starts before the dialog is seen.
                            EXPECT_EQ(win::BeepLog().size() - beeps, play && !s.plays ? 1u : 0u);
                            if (k.key == alert::kDestination) {
                                SendMessage(dlg, WM_COMMAND, IDOK, 0);
                            } else {
                                clock_.Advance(CAlertDlg::kAutoCloseMs);
                            }
                        });
                    }
                    // The hook ends the dialog from inside its modal loop, so it has closed by the
                    // time the checks below run.
                    RaiseAlert(nullptr, k.key, view_);
                    // Drops the hook that was never used when show was off.
                    win::ClearModalHooks();
                    EXPECT_EQ(shown, show);
                    // Noticed at once when no dialog shows, else only through OK.
                    const bool noticed = !show || k.key == alert::kDestination;
                    ASSERT_EQ(g_notices.size(), noticed ? 1u : 0u);
                    if (noticed) {
                        EXPECT_EQ(g_notices[0].second, static_cast<WPARAM>(k.key));
                    }
                    const std::vector<UINT> log = win::BeepLog();
                    // The beeps of this case only: the slice of the log from the saved size to its
                    // end.
                    const std::vector<UINT> newBeeps(log.begin() + static_cast<long>(beeps),
                                                     log.end());
                    // A played file replaces the beep entirely. Otherwise the key's single beep
                    // appears only when play is on.
                    if (play && s.plays) {
                        EXPECT_EQ(Played(true), Host("Sounds/Alert.wav") + "\n");
                        EXPECT_TRUE(newBeeps.empty());
                    } else {
                        EXPECT_EQ(Played(false), "");
                        EXPECT_EQ(newBeeps, play ? std::vector<UINT>{k.beep} : std::vector<UINT>{});
                    }
                }
            }
        }
    }
}

// The timer ends the dialog with IDCANCEL, and the view receives no notice.
TEST_F(Alerts, TheTimerClosesWithCancelAndTellsNobody) {
    intptr_t result = -2;
    const uint64_t t0 = clock_.NowMs();
    win::PushModalHook([&](HWND dlg) {
        EXPECT_TRUE(win::IsDialogRunning(dlg));
        // The hook leaves the clock one millisecond short of the interval. The test still expects
        // the close, and expects the clock to have moved the full interval by then.
        clock_.Advance(CAlertDlg::kAutoCloseMs - 1);
    });
    result = ShowAlertDialog(nullptr, kAlertTable[alert::kMaxPdop],
                             AlertSettings{true, false, WString()}, view_);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_GE(clock_.NowMs() - t0, CAlertDlg::kAutoCloseMs);
    EXPECT_TRUE(g_notices.empty());
    // After the close, the one-dialog-at-a-time state is clear again.
    EXPECT_FALSE(IsAlertDialogShowing());
}

// For each of the seven keys, checks the title, text, icon, OK button, bold text font, and that
// Enter ends only the destination dialog.
TEST_F(Alerts, TheDialogsControls) {
    struct Case {
        int key;
        int icon;
        const WChar* text;
    };
    const Case cases[] = {
        {alert::kNoData, IDI_ALERT_ERROR,
         u"No data is being received from your GPS receiver. Check cables and configuration "
         u"options."},
        {alert::kMaxPdop, IDI_ALERT_WARNING, u"Maximum PDOP has been exceeded."},
        {alert::kMaxEpe, IDI_ALERT_WARNING, u"Maximum EPE has been exceeded."},
        {alert::kNoFix, IDI_ALERT_WARNING, u"No current position fix available."},
        {alert::kNotDgps, IDI_ALERT_WARNING, u"Current position is not a differential fix."},
        {alert::kNot3D, IDI_ALERT_WARNING, u"Current position is not a 3D fix."},
        {alert::kDestination, IDI_ALERT_INFO, u"Approaching Destination"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Built directly so that its icon id and font accessors can be compared with the live
        // controls.
        CAlertDlg dialog(nullptr, kAlertTable[c.key], AlertSettings{true, false, WString()}, view_);
        win::PushModalHook([&](HWND dlg) {
            EXPECT_EQ(GetWindowTextString(dlg), u"Alert!");
            EXPECT_EQ(GetDlgItemTextString(dlg, IDC_ALERT_TEXT), c.text);
            EXPECT_EQ(dialog.GetIconId(), c.icon);
            // A nonzero handle shows that the static control was given an icon.
            EXPECT_NE(SendMessage(GetDlgItem(dlg, IDC_ALERT_ICON), STM_GETICON, 0, 0), 0);
            HWND ok = GetDlgItem(dlg, IDOK);
            const bool hasOk = c.key == alert::kDestination;
            // OK is both visible and enabled only for the destination alert.
            EXPECT_EQ(IsWindowVisible(ok) != 0, hasOk);
            EXPECT_EQ(IsWindowEnabled(ok) != 0, hasOk);

            // Weight 900 and 1.2 times the control's own height, toward zero.
            HWND text = GetDlgItem(dlg, IDC_ALERT_TEXT);
            LOGFONT base{}, bold{};
            HFONT dialogFont = reinterpret_cast<HFONT>(SendMessage(dlg, WM_GETFONT, 0, 0));
            // Without a font set on the dialog, the stock system font serves as the base, so
            // GetObject has a real handle.
            if (!dialogFont) dialogFont = reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT));
            ASSERT_EQ(GetObject(dialogFont, sizeof base, &base), int(sizeof base));
            HFONT shown = reinterpret_cast<HFONT>(SendMessage(text, WM_GETFONT, 0, 0));
            EXPECT_EQ(shown, dialog.GetTextFont());
            ASSERT_EQ(GetObject(shown, sizeof bold, &bold), int(sizeof bold));
            EXPECT_EQ(bold.lfWeight, 900);
            // A base lfHeight of -13 gives -15.6, which the cast turns into -15; a base of 10
            // gives 12.
            EXPECT_EQ(bold.lfHeight, static_cast<LONG>(base.lfHeight * 1.2));
            // A base height of zero would make the scaled check pass trivially, so the heights
            // must also differ.
            EXPECT_NE(bold.lfHeight, base.lfHeight);
            // For review: the dialog as drawn, when a folder for pictures is named.
            if (const char* shots = getenv("ZN_SHOT_DIR")) {
                // Paints the dialog and its children first, so the captured surface holds drawn
                // content.
                UpdateWindow(dlg);
                for (HWND child : GetChildren(dlg)) UpdateWindow(child);
                viewtest::WriteBmp(std::string(shots) + "/alert_" + std::to_string(c.key) + ".bmp",
                                   win::GetWindowSurface(dlg));
            }
            // Enter on a dialog without OK does not end it.
            SendMessage(dlg, WM_COMMAND, IDOK, 0);
            // A dialog without OK keeps running, so the timer then ends it with IDCANCEL.
            EXPECT_EQ(win::IsDialogRunning(dlg) != 0, !hasOk);
            if (!hasOk) clock_.Advance(CAlertDlg::kAutoCloseMs);
        });
        // DoModal returns the result the hook forced: IDOK for the destination, and IDCANCEL for
        // every timer close.
        EXPECT_EQ(dialog.DoModal(), c.key == alert::kDestination ? IDOK : IDCANCEL);
    }
    // Only the destination's OK told the view, with its key.
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_EQ(g_notices[0].second, static_cast<WPARAM>(alert::kDestination));
}

// While a dialog is showing, further raises and direct shows do nothing: no second dialog, no
// sound and no notice.
TEST_F(Alerts, ASecondAlertWhileOneShowsDoesNothing) {
    GetAlertSettings()[alert::kNoFix] = AlertSettings{true, true, WString()};
    GetAlertSettings()[alert::kDestination] = AlertSettings{true, true, u"\\Sounds\\Alert.wav"};
    const size_t beeps = win::BeepLog().size();
    int hooks = 0;
    // Inside the first dialog, two raises and one direct show are all attempted.
    win::PushModalHook([&](HWND) {
        ++hooks;
        EXPECT_TRUE(IsAlertDialogShowing());
        RaiseAlert(nullptr, alert::kNoFix, view_);
        RaiseAlert(nullptr, alert::kDestination, view_);
        // ShowAlertDialog returns 0 when it refuses to open a dialog.
        EXPECT_EQ(ShowAlertDialog(nullptr, kAlertTable[alert::kNoData], AlertSettings{}, view_), 0);
        clock_.Advance(CAlertDlg::kAutoCloseMs);
    });
    // Catches any second dialog; the count staying at 1 shows that none opened.
    win::PushModalHook([&](HWND) { ++hooks; });  // must stay unused
    RaiseAlert(nullptr, alert::kNoFix, view_);
    EXPECT_EQ(hooks, 1);
    // kNoFix has play on and no file, so it beeps once. The destination's wave would have reached
    // played.txt, which stays empty.
    EXPECT_EQ(win::BeepLog().size() - beeps, 1u);  // the first alert's own beep
    EXPECT_TRUE(g_notices.empty());
    EXPECT_EQ(Played(false), "");
    win::ClearModalHooks();
}

// Keys -1, 7 and 1000 have no row. Row 0 has play on, so a key that fell onto it would beep.
TEST_F(Alerts, KeysWithoutARowDoNothing) {
    GetAlertSettings()[0] = AlertSettings{false, true, WString()};
    const size_t beeps = win::BeepLog().size();
    win::PushModalHook([](HWND) { ADD_FAILURE() << "no dialog expected"; });
    for (int key : {-1, 7, 1000}) RaiseAlert(nullptr, key, view_);
    win::ClearModalHooks();
    EXPECT_EQ(win::BeepLog().size(), beeps);
    EXPECT_TRUE(g_notices.empty());
    // FindAlert gives null for keys that have no table entry.
    EXPECT_EQ(FindAlert(-1), nullptr);
    EXPECT_EQ(FindAlert(7), nullptr);
}

// The last argument plays the file even with play off. The call returns true only when the file
// was played.
TEST_F(Alerts, ForcedSamplePlaysWithPlayOff) {
    const AlertSettings off{true, false, u"\\Sounds\\Alert.wav"};
    EXPECT_FALSE(PlayAlertSound(kAlertTable[alert::kMaxEpe], off, false));
    EXPECT_EQ(Played(false), "");
    EXPECT_TRUE(PlayAlertSound(kAlertTable[alert::kMaxEpe], off, true));
    EXPECT_EQ(Played(true), Host("Sounds/Alert.wav") + "\n");
    const size_t beeps = win::BeepLog().size();
    // Forced with no file set, the call returns false and gives the key's beep.
    EXPECT_FALSE(
        PlayAlertSound(kAlertTable[alert::kNoData], AlertSettings{true, false, WString()}, true));
    EXPECT_EQ(win::BeepLog().size() - beeps, 1u);
    EXPECT_EQ(win::BeepLog().back(), 0x10u);
}

// CGps, called through IGps, reads the same settings table. Show is off, so the notice arrives at
// once; play is on with no file, so there is one beep.
TEST_F(Alerts, TheReceiverRaisesThroughTheTable) {
    CGps gps;
    IGps* contract = &gps;
    GetAlertSettings()[alert::kNot3D] = AlertSettings{false, true, WString()};
    const size_t beeps = win::BeepLog().size();
    contract->RaiseAlert(nullptr, alert::kNot3D, view_);
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_EQ(g_notices[0].second, static_cast<WPARAM>(alert::kNot3D));
    EXPECT_EQ(win::BeepLog().size() - beeps, 1u);
    EXPECT_EQ(win::BeepLog().back(), 0x30u);
}

}  // namespace
