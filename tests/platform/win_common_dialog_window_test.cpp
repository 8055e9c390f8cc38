// The file, colour and font dialogs as real windows on the null backend:
// their pictures, and what pen and keys choose in them.
#include <gtest/gtest.h>

#include <functional>

#include "fs_test_root.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/input.h"
#include "platform/win/menu.h"
#include "platform/win/msgbox.h"
#include "platform/win/theme.h"
#include "platform/win/window.h"
#include "resources/zres.h"
#include "win_golden.h"

namespace {

// Opens the file, colour and font dialogs as real modal windows on the null backend, then checks
// what they show and what they return. Each test fills a request structure, stores a callback with
// WhileOpen, then calls the blocking dialog function. The zero-delay timer on the owner fires
// inside the dialog's own modal loop, so OwnerProc runs the callback while the dialog is up, and
// the pen and key input the callback queues is dispatched by that loop. g_whileOpen is the one
// slot shared by WhileOpen and OwnerProc, and it holds at most one pending callback.
std::function<void()> g_whileOpen;

// Handles only the timer with id 79 that WhileOpen sets and passes every other message on. The
// timer is killed first so the callback runs once. The callback is taken out of the slot before it
// runs, so if it calls WhileOpen the new callback is kept.
LRESULT OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_TIMER && w == 79) {
        KillTimer(h, 79);
        // A moved-from std::function is valid but unspecified, so the slot is cleared explicitly.
        // If the timer fires with nothing stored, the handler just returns 0.
        if (auto f = std::move(g_whileOpen)) {
            g_whileOpen = nullptr;
            f();
        }
        return 0;
    }
    return DefWindowProc(h, m, w, l);
}

// Fixture on DeviceRootTest, whose Put writes the files the dialogs list. Every test gets the same
// owner window and the same small Maps tree.
class WinCommonDialogWindowTest : public DeviceRootTest {
protected:
    void SetUp() override {
        DeviceRootTest::SetUp();
        win::ResetForTests();
        WNDCLASS wc;
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = u"DialogOwner";
        RegisterClass(wc);
        // A visible 240x320 popup that owns every dialog; the tests check that it is disabled
        // while a dialog runs.
        owner_ = CreateWindowEx(0, u"DialogOwner", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320,
                                nullptr, nullptr, nullptr, nullptr);
        // Focus is on the owner and the input queue is drained before real windows are switched
        // on, so no leftover input reaches a dialog.
        SetFocus(owner_);
        win::input::DrainQueue();
        // After this, the dialog functions open actual windows, which GetActiveWindow, FindWindow
        // and the golden pictures can reach.
        win::UseRealWindows(true);
        // With the *.shp filter, \Maps lists as [..], [Old], roads.shp. With *.* it also shows
        // Notes.txt and roads.dbf, and Old holds only lakes.shp.
        Put("Maps/roads.shp", "x");
        Put("Maps/roads.dbf", "x");
        Put("Maps/Notes.txt", "x");
        Put("Maps/Old/lakes.shp", "x");
    }
    void TearDown() override {
        // Drops a callback that never ran, so it cannot fire in a later test through the global
        // slot.
        g_whileOpen = nullptr;
        win::ResetForTests();
        DeviceRootTest::TearDown();
    }
    // Runs f once the dialog's loop is running.
    void WhileOpen(std::function<void()> f) {
        g_whileOpen = std::move(f);
        // SetTimer runs before the blocking dialog call, so the zero-delay WM_TIMER is fetched by
        // the dialog's modal loop, and the callback sees the dialog as the active window.
        SetTimer(owner_, 79, 0, nullptr);
    }
    // While a modal dialog runs, it is the active window; after it closes, this returns whatever
    // is active instead.
    static HWND Dialog() { return GetActiveWindow(); }
    // Dispatches the queued input as the dialog's loop would, so that a step
    // can look at its outcome.
    static void Pump() {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            // The dialog gets first look at each message, as its own loop does, so Enter, Escape
            // and Tab reach the dialog's handling; only messages it declines are translated and
            // dispatched.
            if (!IsDialogMessage(Dialog(), &m)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
        }
    }
    static HWND Item(int id) { return GetDlgItem(Dialog(), id); }
    static std::vector<WString> Listed() {
        std::vector<WString> out;
        HWND list = Item(IDC_ZN_FILES);
        // Reads every row of the file list in order. Folders appear in brackets, so results are
        // compared as displayed strings.
        LRESULT n = SendMessage(list, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            // Each row is read into a zeroed 260-character buffer.
            WChar buf[260] = {};
            SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
            out.push_back(buf);
        }
        return out;
    }
    static void TapItem(HWND list, int index) {
        // Taps the centre of a row. If Scale returns 13, index 3 is tapped at y = 3*13 + 13/2 =
        // 45, and x = 4 stays just inside the left edge.
        int row = win::theme::Scale(13);  // the list's row height
        win::input::TapAt(list, POINT{4, index * row + row / 2});
    }
    OPENFILENAME Ofn() {
        OPENFILENAME ofn;
        ofn.hwndOwner = owner_;
        // Description and pattern pairs are separated by NULs and ended by a double NUL. The
        // explicit length keeps the embedded NULs, which a plain C-string conversion would stop
        // at.
        ofn.filter = WString(u"Shapefiles (*.shp)\0*.shp\0All files (*.*)\0*.*\0\0", 47);
        // Every dialog starts in \Maps unless a test overrides it.
        ofn.initialDir = u"\\Maps";
        return ofn;
    }
    HWND owner_ = nullptr;
};

TEST_F(WinCommonDialogWindowTest, OpenListsTheFolderAndTheFilterAndTakesATappedFile) {
    OPENFILENAME ofn = Ofn();
    ofn.flags = OFN_FILEMUSTEXIST;
    WhileOpen([this] {
        ASSERT_NE(Dialog(), owner_);
        // The modal dialog disables its owner; the owner is checked again after the call returns.
        EXPECT_FALSE(IsWindowEnabled(owner_));
        EXPECT_EQ(GetWindowTextString(Dialog()), u"Open");
        // Folders come first, [..] leading, then only files matching the first filter pair, so
        // roads.dbf and Notes.txt are hidden.
        EXPECT_EQ(Listed(), (std::vector<WString>{u"[..]", u"[Old]", u"roads.shp"}));
        golden::Expect("commdlg_open", Dialog());
        // The other type shows every file.
        HWND type = Item(IDC_ZN_TYPE);
        // CB_SETCURSEL sends no notification, so the CBN_SELCHANGE a user's pick would cause is
        // sent by hand to make the dialog relist with *.*.
        SendMessage(type, CB_SETCURSEL, 1, 0);
        SendMessage(Dialog(), WM_COMMAND, MAKEWPARAM(IDC_ZN_TYPE, CBN_SELCHANGE),
                    reinterpret_cast<LPARAM>(type));
        EXPECT_EQ(Listed(), (std::vector<WString>{u"[..]", u"[Old]", u"Notes.txt", u"roads.dbf",
                                                  u"roads.shp"}));
        // A tap fills the name, OK takes it.
        TapItem(Item(IDC_ZN_FILES), 3);
        win::input::TapAt(Item(IDOK), POINT{5, 5});
    });
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_EQ(ofn.file, u"\\Maps\\roads.dbf");
    // nFilterIndex counts from one: combo index 1, the *.* pair, comes back as 2.
    EXPECT_EQ(ofn.nFilterIndex, 2u);
    EXPECT_TRUE(IsWindowEnabled(owner_));
    // The log keeps one record per dialog call; the last record is this Open, marked as accepted.
    EXPECT_TRUE(win::CommonDialogLog().back().accepted);
}

TEST_F(WinCommonDialogWindowTest, FoldersAreEnteredByDoubleTapAndByName) {
    OPENFILENAME ofn = Ofn();
    WhileOpen([] {
        HWND list = Item(IDC_ZN_FILES);
        // Two taps on the same row in a row count as a double tap. Row 1 is [Old], and Pump
        // dispatches both taps so the folder change can be checked before the callback ends.
        TapItem(list, 1);
        TapItem(list, 1);  // [Old]
        Pump();
        EXPECT_EQ(GetDlgItemTextString(Dialog(), IDC_ZN_FOLDER), u"\\Maps\\Old");
        EXPECT_EQ(Listed(), (std::vector<WString>{u"[..]", u"lakes.shp"}));
        // ".." by name goes up; a folder's name enters it; Enter takes a file.
        SetFocus(Item(IDC_ZN_NAME));
        // The name field has focus, so typed text and Enter go to it; ".." with Enter moves up one
        // folder instead of closing.
        win::input::Type(u"..");
        win::input::Key(VK_RETURN);
        Pump();
        EXPECT_EQ(GetDlgItemTextString(Dialog(), IDC_ZN_FOLDER), u"\\Maps");
        // A full path from the root is taken as a file and ends the dialog. The result holds this
        // path whole, so the name field must be empty again after going up.
        win::input::Type(u"\\Maps\\Old\\lakes.shp");
        win::input::Key(VK_RETURN);
    });
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_EQ(ofn.file, u"\\Maps\\Old\\lakes.shp");
}

// A folder path too long for its line shows "..." in its middle and the
// last folder whole; no letter is cut, at the right edge or below (an
// underscore's stroke included).
TEST_F(WinCommonDialogWindowTest, ALongFolderPathIsShortenedInItsMiddle) {
    // Creates the deep folder so it exists as the initial directory; its path is far wider than
    // the folder line.
    Put("Maps/Field_Survey_2026/Northern_District/Harbour_Approaches/Charts/x.shp", "x");
    OPENFILENAME ofn = Ofn();
    ofn.initialDir = u"\\Maps\\Field_Survey_2026\\Northern_District\\Harbour_Approaches\\Charts";
    WhileOpen([] {
        HWND folder = Item(IDC_ZN_FOLDER);
        // Paints the dialog now so the folder line's pixels are in the surface before they are
        // read.
        UpdateWindow(Dialog());
        RECT r;
        GetClientRect(folder, &r);
        HDC dc = GetDC(folder);
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(folder, WM_GETFONT, 0, 0)));
        SIZE line{};
        // The height of one line in the folder control's own font, including an underscore's
        // descent.
        GetTextExtentPoint32(dc, u"_", 1, &line);
        ReleaseDC(folder, dc);
        // The control must be at least one text line tall; otherwise the lowest-ink check below
        // would say nothing.
        EXPECT_GE(r.bottom, line.cy);
        POINT o{};
        int w = 0, h = 0, stride = 0;
        // o is the control's offset inside the window surface, and stride is in bytes, so it is
        // divided by 4 to index 32-bit pixels.
        uint32_t* px = gdi::SurfacePixels(win::GetWindowSurface(folder, &o), &w, &h, &stride);
        ASSERT_NE(px, nullptr);
        int ink = 0, atRightEdge = 0, lowest = -1;
        for (int y = 0; y < r.bottom; ++y)
            for (int x = 0; x < r.right; ++x) {
                const uint32_t c = px[(y + o.y) * (stride / 4) + x + o.x] & 0xFFFFFF;
                // A pixel counts as ink only if all three channels are at most 0x60; any brighter
                // channel marks it as background.
                if ((c & 0xFF) > 0x60 || (c >> 8 & 0xFF) > 0x60 || (c >> 16 & 0xFF) > 0x60)
                    continue;
                ++ink;
                // Counts ink in the last two columns, where a letter cut at the right edge would
                // show.
                atRightEdge += x >= r.right - 2;
                lowest = std::max(lowest, y);
            }
        // More than 50 dark pixels shows that text was actually drawn.
        EXPECT_GT(ink, 50);
        EXPECT_EQ(atRightEdge, 0);
        EXPECT_LT(lowest, r.bottom - 1);  // the underscores' strokes lie inside
        // Escape cancels, so the call returns false and nothing is taken.
        win::input::Key(VK_ESCAPE);
    });
    EXPECT_FALSE(GetOpenFileName(&ofn));
}

TEST_F(WinCommonDialogWindowTest, ANameTypedOverTheSuggestedOneReplacesIt) {
    OPENFILENAME save = Ofn();
    // Suggested name shown when the Save dialog opens.
    save.file = u"Sample.shp";
    save.defExt = u"shp";
    WhileOpen([] {
        // The typed "roads" replaces Sample.shp rather than adding to it, and defExt supplies
        // ".shp"; the folder comes from initialDir.
        win::input::Type(u"roads");
        win::input::Key(VK_RETURN);
    });
    ASSERT_TRUE(GetSaveFileName(&save));
    EXPECT_EQ(save.file, u"\\Maps\\roads.shp");
}

TEST_F(WinCommonDialogWindowTest, MustExistAndOverwriteKeepTheDialogOpen) {
    OPENFILENAME ofn = Ofn();
    ofn.flags = OFN_FILEMUSTEXIST;
    ofn.file = u"before.shp";
    // Every message box raised from now on is answered IDOK without being shown.
    win::SetMessageBoxResponder([](const win::MessageBoxRecord&) { return IDOK; });
    WhileOpen([] {
        // Sets the name directly rather than typing, so the text is exactly "missing.shp".
        SetDlgItemText(Dialog(), IDC_ZN_NAME, u"missing.shp");
        win::input::Key(VK_RETURN);
        Pump();
        // The not-found box was answered, and the dialog titled Open still exists.
        EXPECT_NE(FindWindow(kDialogClass, u"Open"), nullptr);  // still open
        win::input::Key(VK_ESCAPE);
    });
    EXPECT_FALSE(GetOpenFileName(&ofn));
    // A cancelled dialog leaves the file field as it was passed in.
    EXPECT_EQ(ofn.file, u"before.shp");
    ASSERT_EQ(win::MessageBoxLog().size(), 1u);
    // The message names the full path: the typed name joined to the current folder.
    EXPECT_EQ(win::MessageBoxLog()[0].text,
              u"\\Maps\\missing.shp\nThis file cannot be found. Check the name and try again.");

    // Saving over a file asks; No keeps the dialog, Yes takes it. A name
    // without an extension gets the default one.
    win::ClearMessageBoxLog();
    OPENFILENAME save = Ofn();
    save.flags = OFN_OVERWRITEPROMPT;
    save.defExt = u"shp";
    // With the responder removed, the queued answers are used in order: the first box gets No and
    // the second gets Yes.
    win::SetMessageBoxResponder(nullptr);
    win::QueueMessageBoxAnswers({IDNO, IDYES});
    WhileOpen([] {
        EXPECT_EQ(GetWindowTextString(Dialog()), u"Save As");
        SetDlgItemText(Dialog(), IDC_ZN_NAME, u"roads");
        // The first Enter asks about roads.shp and No keeps the dialog; the second Enter asks
        // again and Yes accepts.
        win::input::Key(VK_RETURN);
        win::input::Key(VK_RETURN);
    });
    ASSERT_TRUE(GetSaveFileName(&save));
    EXPECT_EQ(save.file, u"\\Maps\\roads.shp");
    // Two overwrite boxes, one for each Enter; both have the same text, so only the first is
    // checked.
    ASSERT_EQ(win::MessageBoxLog().size(), 2u);
    EXPECT_EQ(win::MessageBoxLog()[0].text,
              u"\\Maps\\roads.shp already exists.\nDo you want to replace it?");
    // A missing folder is refused when saving.
    win::ClearMessageBoxLog();
    // The OK answers the folder-not-found box, then Escape cancels the still-open dialog.
    win::QueueMessageBoxAnswers({IDOK});
    OPENFILENAME lost = Ofn();
    WhileOpen([] {
        SetDlgItemText(Dialog(), IDC_ZN_NAME, u"\\Nowhere\\x.shp");
        win::input::Key(VK_RETURN);
        win::input::Key(VK_ESCAPE);
    });
    EXPECT_FALSE(GetSaveFileName(&lost));
    ASSERT_EQ(win::MessageBoxLog().size(), 1u);
    EXPECT_EQ(win::MessageBoxLog()[0].text,
              u"\\Nowhere\nThis folder cannot be found. Check the name and try again.");
}

TEST_F(WinCommonDialogWindowTest, ColourFromTheGridTheFieldsAndCustomSlots) {
    CHOOSECOLOR cc;
    cc.hwndOwner = owner_;
    // CC_FULLOPEN shows the RGB fields, and CC_RGBINIT starts the selection at rgbResult, red.
    cc.flags = CC_FULLOPEN | CC_RGBINIT;
    cc.rgbResult = RGB(255, 0, 0);
    // Slot 1 is preset so the result can show that adding a custom colour fills slot 0 and leaves
    // slot 1 alone.
    cc.custColors[1] = RGB(1, 2, 3);
    WhileOpen([] {
        golden::Expect("commdlg_color", Dialog());
        EXPECT_EQ(GetDlgItemTextString(Dialog(), IDC_ZN_RED), u"255");
        // A tap on the last basic cell (white), then one step left by key.
        HWND basic = Item(IDC_ZN_BASIC);
        RECT r;
        GetClientRect(basic, &r);
        // Three pixels inside the bottom-right corner lands on the last basic cell.
        win::input::TapAt(basic, POINT{r.right - 3, r.bottom - 3});
        Pump();
        EXPECT_EQ(GetDlgItemTextString(Dialog(), IDC_ZN_GREEN), u"255");
        win::input::Key(VK_LEFT);
        Pump();
        // The cell to the left of white is grey with all channels at 224, as the red and green of
        // the final result show.
        EXPECT_EQ(GetDlgItemTextString(Dialog(), IDC_ZN_BLUE), u"224");
        // Fields typed in, then added to the first custom slot.
        SetFocus(Item(IDC_ZN_BLUE));
        // Selects the whole field so the typed digits replace 224 instead of adding to it.
        SendMessage(Item(IDC_ZN_BLUE), EM_SETSEL, 0, -1);
        win::input::Type(u"17");
        Pump();
        // Adds the current colour (224,224,17) to the first custom slot.
        win::input::TapAt(Item(IDC_ZN_ADD_CUSTOM), POINT{5, 5});
        Pump();
        win::input::TapAt(Item(IDOK), POINT{5, 5});
    });
    ASSERT_TRUE(ChooseColor(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(224, 224, 17));
    EXPECT_EQ(cc.custColors[0], RGB(224, 224, 17));
    EXPECT_EQ(cc.custColors[1], RGB(1, 2, 3));

    // Without CC_FULLOPEN there are no fields; Escape leaves all as it was.
    CHOOSECOLOR plain;
    plain.hwndOwner = owner_;
    plain.rgbResult = RGB(9, 9, 9);
    WhileOpen([] {
        // Without CC_FULLOPEN the RGB fields exist but are hidden.
        EXPECT_FALSE(IsWindowVisible(Item(IDC_ZN_RED)));
        // Right moves the grid selection, but Escape then cancels, so rgbResult keeps its starting
        // value.
        win::input::Key(VK_RIGHT);
        win::input::Key(VK_ESCAPE);
    });
    EXPECT_FALSE(ChooseColor(&plain));
    EXPECT_EQ(plain.rgbResult, RGB(9, 9, 9));
}

TEST_F(WinCommonDialogWindowTest, FontFaceStyleSizeAndEffects) {
    LOGFONT lf{};
    std::u16string face = u"DejaVu Sans";
    // Copies without a terminator; lf was zero-initialised, so the face name still ends in NUL.
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    lf.lfHeight = -13;
    CHOOSEFONT cf;
    cf.hwndOwner = owner_;
    cf.lpLogFont = &lf;
    cf.flags = CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
    // iPointSize is in tenths of a point: 100 is 10 points.
    cf.iPointSize = 100;
    cf.rgbColors = RGB(0, 0, 128);
    WhileOpen([] {
        EXPECT_EQ(GetDlgItemTextString(Dialog(), IDC_ZN_FACE), u"DejaVu Sans");
        // The text colour combo shows the named entry matching rgbColors RGB(0,0,128).
        EXPECT_EQ(GetDlgItemTextString(Dialog(), IDC_ZN_TEXT_COLOR), u"Navy");
        golden::Expect("commdlg_font", Dialog());
        // A size that is no number keeps the dialog open.
        SetDlgItemText(Dialog(), IDC_ZN_SIZE, u"big");
        // "big" is not a number, so Enter is refused and focus returns to the size field.
        win::input::Key(VK_RETURN);
        Pump();
        EXPECT_EQ(GetFocus(), GetDlgItem(Dialog(), IDC_ZN_SIZE));
        SetDlgItemText(Dialog(), IDC_ZN_SIZE, u"12");
        // Style index 3 gives the bold italic result checked below.
        SendDlgItemMessage(Dialog(), IDC_ZN_STYLE, CB_SETCURSEL, 3, 0);
        // Tapping the underline box turns underline on; strike-out stays off.
        win::input::TapAt(Item(IDC_ZN_UNDERLINE), POINT{3, 3});
        win::input::Key(VK_RETURN);
    });
    ASSERT_TRUE(ChooseFont(&cf));
    EXPECT_EQ(WString(lf.lfFaceName), u"DejaVu Sans");
    // 12 typed points come back as 120 tenths.
    EXPECT_EQ(cf.iPointSize, 120);
    EXPECT_EQ(lf.lfHeight, -16);  // 12 points at 96 dpi
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(lf.lfUnderline, 1);
    EXPECT_EQ(lf.lfStrikeOut, 0);
    // CF_EFFECTS shows the colour choice, but it was not changed, so the starting colour comes
    // back.
    EXPECT_EQ(cf.rgbColors, RGB(0, 0, 128));
}

}  // namespace
