// The Send Message dialog on the window model with a real port on a
// pseudo-terminal: the checksum, what reaches the receiver, a refused write,
// and the text files it opens and saves.
#include "gps/message_dialog.h"

#include <fstream>

#include "gps/serial_port.h"
#include "map/services/preferences.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/msgbox.h"
#include "platform/win/winconst.h"
#include "resources/zres.h"
#include "tests/gps/pty_test_util.h"
#include "tests/map/map_doubles.h"
#include "tests/map/view_harness.h"

namespace {

// AddChecksum XORs the characters after the leading '$' up to the first '*' and appends '*' and
// two uppercase hex digits. For example, "$abc" gives 0x61 ^ 0x62 ^ 0x63 = 0x60, so "$abc*60", and
// a bare "$" gives "$*00" because nothing XORs to zero. Anything after the first '*' is dropped,
// so "$abc*60*60" becomes "$abc*60", and trailing blanks and line ends are trimmed first.
TEST(GpsMessageChecksum, AddsOrReplacesTheChecksum) {
    struct Case {
        const WChar* text;
        const WChar* result;
    };
    // Text that does not begin with '$', including " $abc" with its leading blank, only loses its
    // trailing blanks. Text that is all whitespace becomes empty.
    const Case cases[] = {
        {u"$abc", u"$abc*60"},
        {u"$abc*60", u"$abc*60"},
        {u"$abc*FF", u"$abc*60"},
        {u"$abc*", u"$abc*60"},
        {u"$abc*60*60", u"$abc*60"},
        {u"$abc \t\r\n", u"$abc*60"},
        {u"", u""},
        {u" \r\n", u""},
        {u"abc", u"abc"},
        {u"abc*12  ", u"abc*12"},
        {u" $abc", u" $abc"},
        {u"$", u"$*00"},
        {u"$PGRMO,,2", u"$PGRMO,,2*75"},
    };
    // The input is printed as UTF-8 so that a failing case can be told apart in the output.
    for (const Case& c : cases)
        EXPECT_EQ(CGpsMessageDlg::AddChecksum(c.text), c.result) << text::ToUtf8(c.text);
}

// The expected values are the checksums the receiver itself wrote into a recorded log, so this
// checks AddChecksum against an independent source.
TEST(GpsMessageChecksum, MatchesTheReceiversOwnSentences) {
    std::ifstream log(ZN_SOURCE_DIR "/tests/data/gps/garmin17n.log");
    int checked = 0;
    for (std::string line; std::getline(log, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        // Only lines that start with '$' and carry a '*' have a receiver checksum to compare with.
        if (line.empty() || line[0] != '$' || line.find('*') == std::string::npos) continue;
        // The body is everything before the '*', so AddChecksum must rebuild exactly the
        // receiver's suffix.
        const std::string body = line.substr(0, line.find('*'));
        EXPECT_EQ(text::ToUtf8(CGpsMessageDlg::AddChecksum(text::FromUtf8(body))), line);
        // A stale checksum is replaced by the right one.
        EXPECT_EQ(text::ToUtf8(CGpsMessageDlg::AddChecksum(text::FromUtf8(body + "*00"))), line);
        ++checked;
    }
    // An unopened or empty log yields no lines, and the loop would then pass with nothing checked.
    // This floor catches that.
    EXPECT_GT(checked, 5);
}

class MessageDialog : public MapTest {
protected:
    // The port map sends COM1 to the pseudo-terminal's device name, so a port opened as COM1
    // writes where pty_.Receive can read it.
    void SetUp() override {
        MapTest::SetUp();
        setenv("ZARNIP_PORTS", ("COM1=" + pty_.name).c_str(), 1);
        // The file dialogs must open in this folder, and OpenAndSaveTextFiles checks their
        // initialDir against it.
        GetPreferences()->Data().paths.data = u"\\Docs";
    }
    // The modal hooks and the common-dialog responder are cleared here so that a later test does
    // not run this test's user actions.
    void TearDown() override {
        port_.Close();
        unsetenv("ZARNIP_PORTS");
        win::ClearModalHooks();
        win::SetCommonDialogResponder({});
        MapTest::TearDown();
    }
    // Runs the dialog with `act` as the user.
    void Run(CSerialPort* port, std::function<void(HWND)> act) {
        // The hook runs once the dialog is up. After `act` it sends IDCANCEL, so that dialog_.Run
        // returns instead of waiting for input.
        win::PushModalHook([act](HWND dlg) {
            act(dlg);
            SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
        });
        dialog_.Run(port);
    }
    static void Type(HWND dlg, const WChar* text) {
        // This sets the edit text directly and bypasses keyboard input.
        SetWindowText(GetDlgItem(dlg, IDC_GPS_MESSAGE_TEXT), text);
    }
    static void Press(HWND dlg, int id, WORD code = BN_CLICKED) {
        // It builds WM_COMMAND the way a button sends it: the control id in the low word, the
        // notification code in the high word, and the control's handle in lParam. The code
        // parameter lets a test send BN_DBLCLK.
        SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, code),
                    reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
    }
    static WString Text(HWND dlg) { return GetDlgItemTextString(dlg, IDC_GPS_MESSAGE_TEXT); }

    // pty_ is declared first, so it exists before SetUp reads its name. Members are destroyed in
    // reverse order, so port_ goes before pty_.
    Pty pty_;
    CSerialPort port_;
    CGpsMessageDlg dialog_;
};

TEST_F(MessageDialog, SendWritesTheTextWithCrLf) {
    // This is an ASSERT so that the dialog is never run against a port that failed to open.
    ASSERT_TRUE(port_.Open(nullptr));
    Run(&port_, [&](HWND dlg) {
        EXPECT_EQ(GetWindowTextString(dlg), u"Send Message To GPS");
        EXPECT_EQ(GetWindowTextString(GetDlgItem(dlg, IDOK)), u"Send");
        Type(dlg, u"$PGRMO,,2");
        // The checksum button replaces the edit text with AddChecksum's result.
        Press(dlg, IDC_GPS_MESSAGE_CHECKSUM);
        EXPECT_EQ(Text(dlg), u"$PGRMO,,2*75");
        Press(dlg, IDOK);
        // The 12 characters of "$PGRMO,,2*75" plus CR and LF make 14 bytes.
        EXPECT_EQ(pty_.Receive(14), "$PGRMO,,2*75\r\n");
        EXPECT_TRUE(win::IsDialogRunning(dlg));  // it stays open
        // For review: the dialog as drawn, when a folder for pictures is named.
        if (const char* shots = getenv("ZN_SHOT_DIR")) {
            // Pictures are written only when ZN_SHOT_DIR is set. The dialog and each child are
            // updated first so the surface is fully painted.
            UpdateWindow(dlg);
            for (HWND child : GetChildren(dlg)) UpdateWindow(child);
            viewtest::WriteBmp(std::string(shots) + "/send_message_live.bmp",
                               win::GetWindowSurface(dlg));
        }
        // A double-click notification on IDOK is handled like a click.
        Press(dlg, IDOK, BN_DBLCLK);  // a double tap sends too
        EXPECT_EQ(pty_.Receive(14), "$PGRMO,,2*75\r\n");
        // Even empty text is sent as a line, so only CR LF, 2 bytes, arrive.
        Type(dlg, u"");
        Press(dlg, IDOK);
        EXPECT_EQ(pty_.Receive(2), "\r\n");
    });
    // Writes that succeed raise no message box.
    EXPECT_TRUE(win::MessageBoxLog().empty());
}

TEST_F(MessageDialog, WithoutAPortNothingHappens) {
    // With a null port, pressing Send writes nothing and raises no box. The Receive with a wait
    // then returns empty.
    Run(nullptr, [&](HWND dlg) {
        Type(dlg, u"$PZN");
        Press(dlg, IDOK);
    });
    EXPECT_TRUE(win::MessageBoxLog().empty());
    EXPECT_EQ(pty_.Receive(1, 100), "");
}

TEST_F(MessageDialog, ARefusedWriteShowsThePortsError) {
    // This hidden popup only gives StartReader a window to report to.
    HWND window = CreateWindowEx(0, u"STATIC", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_TRUE(port_.Open(nullptr));
    ASSERT_TRUE(port_.StartReader(window, false));
    // The master reads nothing: fill the device queue and the write ring.
    const std::string block(256, 'w');
    // No one reads the pseudo-terminal, so the writes pile up. Each round writes 256-byte blocks
    // until Write refuses one (at most 10000 per round) and pauses 20 ms so queued bytes can move
    // on. The loop stops once a write straight after the pause also fails, which means every
    // buffer is full. There are at most 100 rounds.
    for (int round = 0; round < 100; ++round) {
        for (int i = 0; i < 10000 && port_.Write(block.data(), 256); ++i) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!port_.Write(block.data(), 256)) break;
    }
    // The dialog is expected to show this text, so it must be set by now.
    const WString error = port_.GetErrorText();
    ASSERT_FALSE(error.empty());
    // kWriteRingSize characters plus CR LF is at least two bytes more than the ring holds, so this
    // send cannot succeed.
    const WString long_(CSerialPort::kWriteRingSize, u'x');
    Run(&port_, [&](HWND dlg) {
        Type(dlg, long_.c_str());
        Press(dlg, IDOK);
    });
    const auto boxes = win::MessageBoxLog();
    // The failed send must show exactly one box, carrying the port's own error text and the error
    // icon.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, port_.GetErrorText());
    EXPECT_NE(boxes[0].type & MB_ICONERROR, 0u);
    // The reader is stopped before the window it was given is destroyed.
    port_.StopReader();
    DestroyWindow(window);
}

TEST_F(MessageDialog, OpenAndSaveTextFiles) {
    // The same word is stored once as UTF-8 (C3 A9) and once as the single byte E9. Both files
    // must load as "café".
    Put("Docs/utf8.txt", "$PZN,caf\xC3\xA9");
    Put("Docs/ansi.txt", "$PZN,caf\xE9,1252");
    // Each entry records the path shown when a file dialog opened and whether it was a save.
    std::vector<std::pair<WString, bool>> asked;
    WString answer;
    win::CommonDialogResponder responder;
    // The responder checks the settings every open and save dialog must share: txt default, the
    // \Docs folder, the text filter, and overwrite-prompt for save or must-exist for open. An
    // empty answer acts as Cancel (false). Otherwise it picks `answer`.
    responder.file = [&](OPENFILENAME& ofn, bool save) {
        asked.emplace_back(ofn.file, save);
        EXPECT_EQ(ofn.defExt, u"txt");
        EXPECT_EQ(ofn.initialDir, u"\\Docs");
        EXPECT_NE(ofn.filter.find(u"Text Files (*.txt)"), WString::npos);
        EXPECT_NE(ofn.flags & (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST), 0u);
        if (answer.empty()) return false;
        ofn.file = answer;
        return true;
    };
    win::SetCommonDialogResponder(responder);
    Run(nullptr, [&](HWND dlg) {
        answer = u"\\Docs\\utf8.txt";
        Press(dlg, IDC_GPS_MESSAGE_OPEN);
        EXPECT_EQ(Text(dlg), u"$PZN,café");
        answer = u"\\Docs\\ansi.txt";
        Press(dlg, IDC_GPS_MESSAGE_OPEN);
        EXPECT_EQ(Text(dlg), u"$PZN,café,1252");
        answer = u"\\Docs\\saved.txt";
        Press(dlg, IDC_GPS_MESSAGE_SAVE);
        // A cancelled open leaves the edit text as it was.
        answer.clear();  // cancelled: nothing changes
        Press(dlg, IDC_GPS_MESSAGE_OPEN);
        EXPECT_EQ(Text(dlg), u"$PZN,café,1252");
    });
    // The save writes UTF-8 even though the text was last loaded from a single-byte file.
    EXPECT_EQ(Get("Docs/saved.txt"), "$PZN,caf\xC3\xA9,1252");
    // Four dialogs ran: open, open, save and the cancelled open.
    ASSERT_EQ(asked.size(), 4u);
    // Each dialog starts from the last path.
    EXPECT_EQ(asked[1].first, u"\\Docs\\utf8.txt");
    EXPECT_EQ(asked[3].first, u"\\Docs\\saved.txt");
    EXPECT_EQ(dialog_.GetLastPath(), u"\\Docs\\saved.txt");
    EXPECT_TRUE(win::MessageBoxLog().empty());
}

TEST_F(MessageDialog, TheFileButtonsTakeTheirPicturesSize) {
    // Both file buttons must be 14 by 14 pixels and must carry a bitmap; BM_GETIMAGE returning 0
    // would mean none.
    Run(nullptr, [&](HWND dlg) {
        for (int id : {IDC_GPS_MESSAGE_OPEN, IDC_GPS_MESSAGE_SAVE}) {
            RECT r;
            GetWindowRect(GetDlgItem(dlg, id), &r);
            EXPECT_EQ(r.right - r.left, 14);
            EXPECT_EQ(r.bottom - r.top, 14);
            EXPECT_NE(SendMessage(GetDlgItem(dlg, id), BM_GETIMAGE, IMAGE_BITMAP, 0), 0);
        }
    });
}

}  // namespace
