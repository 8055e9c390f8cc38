// The framework's property pages and sheets: pages built from in-memory
// templates as the custom forms engine builds them, the lifecycle reaching
// the page objects in the framework's order, data exchange that keeps a page
// when its value is wrong, modal and modeless sheets.
#include <gtest/gtest.h>

#include "platform/win/ddx.h"
#include "platform/win/dialog.h"
#include "platform/win/framework_sheet.h"
#include "platform/win/msgbox.h"
#include "win_ctl_harness.h"

namespace {

using ctltest::CtlTest;
using Lines = std::vector<std::string>;

// Builds an in-memory dialog template of 140 by 100 with one auto-scrolling edit field. Every page
// in these tests comes from it, so each page has the same single field.
std::vector<uint8_t> FormPage(const std::u16string& title) {
    return ctltest::FormTemplate(
        title, 140, 100, {{WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0x81, u""}});
}

// Shared log of lifecycle calls. Each entry starts with the page index or "sheet", and tests
// compare whole sequences, so SetUp clears it.
Lines g_heard;

// A form page: one integer field between 0 and 100.
class FormPageObject : public win::PropertyPage {
public:
    FormPageObject(int index, const std::u16string& title)
        : win::PropertyPage(FormPage(title)), index_(index) {
        // Because of this flag, the expected log shows both pages' OnInitDialog before the sheet's
        // own.
        m_psp.dwFlags |= PSP_PREMATURE;  // every page exists from the start
    }
    int value = 0;

    bool OnInitDialog() override {
        Say("OnInitDialog");
        return PropertyPage::OnInitDialog();
    }
    // When saving, a value outside 0 to 100 fails validation. The framework then shows its prompt
    // and the page refuses to lose activation, as the 250 case in the first test shows.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Text(dx, 4000, value);
        DDV_MinMaxInt(dx, value, 0, 100);
    }
    bool OnSetActive() override {
        Say("OnSetActive");
        return PropertyPage::OnSetActive();
    }
    bool OnKillActive() override {
        // The base runs first so the log can record whether it refused; a refusal keeps this page
        // active.
        bool ok = PropertyPage::OnKillActive();
        Say(ok ? "OnKillActive" : "OnKillActive refused");
        return ok;
    }
    bool OnApply() override {
        Say("OnApply");
        return PropertyPage::OnApply();
    }
    void OnOK() override { Say("OnOK"); }
    void OnCancel() override { Say("OnCancel"); }
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg == WM_APP + 10) {  // exchange data, posted by the form
            Say("exchange " + std::to_string(wp));
            // A nonzero wp saves the field into value; zero loads value into the field.
            UpdateData(wp != 0);
            return 0;
        }
        return PropertyPage::WindowProc(msg, wp, lp);
    }

private:
    void Say(const std::string& what) { g_heard.push_back(std::to_string(index_) + " " + what); }
    int index_;
};

class FormSheet : public win::PropertySheet {
public:
    using win::PropertySheet::PropertySheet;
    // Does not call the base. It logs after both pages have initialised and page 0 has been
    // activated, then hides the tab control.
    bool OnInitDialog() override {
        g_heard.push_back("sheet OnInitDialog");
        // The form's sheet hides its tabs when told to.
        ShowWindow(GetTabControl(), SW_HIDE);
        return true;
    }
};

class FrameworkSheetTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        // Clears the log and the queue of message-box answers, so no test sees another's calls or
        // answers.
        g_heard.clear();
        win::QueueMessageBoxAnswers({});
    }
};

TEST_F(FrameworkSheetTest, ModalFormSheetAppliesEveryPageInOrder) {
    FormPageObject a(0, u"Site"), b(1, u"Notes");
    a.value = 7;
    b.value = 9;
    FormSheet sheet(u"Untitled Form", host_);
    // Removes the Apply button, leaving OK and Cancel to end the sheet.
    sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
    sheet.AddPage(&a);
    sheet.AddPage(&b);
    // Runs once the modal sheet exists, so every check on live windows happens inside it. Pressing
    // OK ends DoModal.
    win::PushModalHook([&](HWND hwnd) {
        EXPECT_EQ(sheet.GetSafeHwnd(), hwnd);
        EXPECT_FALSE(IsWindowVisible(sheet.GetTabControl()));
        EXPECT_EQ(GetDlgItemTextString(a.GetSafeHwnd(), 4000), u"7");
        EXPECT_EQ(GetDlgItemTextString(b.GetSafeHwnd(), 4000), u"9");
        EXPECT_EQ(sheet.GetActivePage(), &a);
        EXPECT_TRUE(sheet.SetActivePage(1));
        EXPECT_EQ(sheet.GetActiveIndex(), 1);
        // A wrong value keeps the page: the framework's prompt, focus on it.
        SetDlgItemText(b.GetSafeHwnd(), 4000, u"250");
        EXPECT_FALSE(sheet.SetActivePage(&a));
        EXPECT_EQ(sheet.GetActivePage(), &b);
        EXPECT_EQ(GetFocus(), GetDlgItem(b.GetSafeHwnd(), 4000));
        SetDlgItemText(b.GetSafeHwnd(), 4000, u"42");
        // OK first deactivates page 1 again, now with 42. It then applies and confirms each page
        // in page order, as the logged sequence ends.
        sheet.PressButton(PSBTN_OK);
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    // OK saved the field into the member, so 42 reached b.value. The sheet's and pages' windows
    // are gone after DoModal returns.
    EXPECT_EQ(b.value, 42);
    EXPECT_EQ(sheet.GetSafeHwnd(), nullptr);
    EXPECT_EQ(a.GetSafeHwnd(), nullptr);
    ASSERT_EQ(win::MessageBoxLog().size(), 1u);
    EXPECT_EQ(win::MessageBoxLog()[0].text, u"Please enter an integer between 0 and 100.");
    EXPECT_EQ(g_heard,
              Lines({"0 OnInitDialog", "1 OnInitDialog", "0 OnSetActive", "sheet OnInitDialog",
                     "0 OnKillActive", "1 OnSetActive", "1 OnKillActive refused", "1 OnKillActive",
                     "0 OnApply", "0 OnOK", "1 OnApply", "1 OnOK"}));
}

TEST_F(FrameworkSheetTest, CancelResetsAndAModelessSheetTakesPostedMessages) {
    FormPageObject a(0, u"Site"), b(1, u"Notes");
    // Closing by the caption acts as Cancel: DoModal returns IDCANCEL and each page gets OnCancel
    // in order.
    win::PushModalHook([](HWND hwnd) { win::PressCaptionClose(hwnd); });
    FormSheet modal(u"Form", host_);
    modal.AddPage(&a);
    modal.AddPage(&b);
    EXPECT_EQ(modal.DoModal(), IDCANCEL);
    EXPECT_EQ(Lines(g_heard.end() - 2, g_heard.end()), Lines({"0 OnCancel", "1 OnCancel"}));
    g_heard.clear();

    // The third argument picks the starting page, so page 1 is active from creation.
    FormSheet sheet(u"Form", host_, 1);
    sheet.AddPage(&a);
    sheet.AddPage(&b);
    ASSERT_TRUE(sheet.Create());
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
    // Posted, not sent, so they wait in the queue until DrainQueue dispatches them. Page 0 loads
    // its field and page 1 saves its field.
    PostMessage(a.GetSafeHwnd(), WM_APP + 10, 0, 0);
    PostMessage(b.GetSafeHwnd(), WM_APP + 10, 1, 0);
    win::input::DrainQueue();
    EXPECT_EQ(Lines(g_heard.end() - 2, g_heard.end()), Lines({"0 exchange 0", "1 exchange 1"}));
    // Apply through a change mark, without closing.
    b.SetModified();
    HWND apply = GetDlgItem(sheet.GetSafeHwnd(), ID_APPLY_NOW);
    EXPECT_TRUE(IsWindowEnabled(apply));
    // Applying disables the Apply button again and leaves the modeless sheet open.
    sheet.PressButton(PSBTN_APPLYNOW);
    EXPECT_FALSE(IsWindowEnabled(apply));
    EXPECT_TRUE(IsWindow(sheet.GetSafeHwnd()));
    // A page added later joins the tabs.
    FormPageObject c(2, u"Photo");
    sheet.AddPage(&c);
    EXPECT_EQ(SendMessage(sheet.GetTabControl(), TCM_GETITEMCOUNT, 0, 0), 3);
    // A page added later gets its window only when activated, so c has a window after this.
    EXPECT_TRUE(sheet.SetActivePage(&c));
    EXPECT_NE(c.GetSafeHwnd(), nullptr);
    // Removing a page destroys its window and drops the count from three to two.
    sheet.RemovePage(&a);
    EXPECT_EQ(sheet.GetPageCount(), 2);
    EXPECT_EQ(a.GetSafeHwnd(), nullptr);
    EXPECT_TRUE(sheet.DestroyWindow());
    EXPECT_EQ(b.GetSafeHwnd(), nullptr);
}

// Escape closes a sheet as Cancel does, modal or modeless, wherever the
// focus is in it: a page's field or the sheet's own buttons.
TEST_F(FrameworkSheetTest, EscapeClosesTheSheetAsCancelDoes) {
    // Each message goes through win::PreTranslate first. Only messages it does not take are
    // translated and dispatched, which is how Escape reaches a modeless sheet.
    auto pump = [] {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (!win::PreTranslate(&m)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
        }
    };
    // Four cases: modal or modeless, with focus in a page field or on OK.
    for (const bool modal : {true, false}) {
        for (const bool onPage : {true, false}) {
            SCOPED_TRACE(std::string(modal ? "modal" : "modeless") +
                         (onPage ? ", in a page's field" : ", on the OK button"));
            FormPageObject a(0, u"Site"), b(1, u"Notes");
            FormSheet sheet(u"Form", host_);
            sheet.AddPage(&a);
            sheet.AddPage(&b);
            auto escape = [&](HWND hwnd) {
                SetFocus(onPage ? GetDlgItem(a.GetSafeHwnd(), 4000) : GetDlgItem(hwnd, IDOK));
                // Cleared after focusing, so only calls caused by Escape are compared.
                g_heard.clear();
                win::input::Key(VK_ESCAPE);
            };
            if (modal) {
                win::PushModalHook(escape);
                EXPECT_EQ(sheet.DoModal(), IDCANCEL);
            } else {
                ASSERT_TRUE(sheet.Create());
                escape(sheet.GetSafeHwnd());
                // A modeless sheet gets no modal loop, so its queued messages are pumped here.
                // Cancel hides it, and DestroyWindow then ends it.
                pump();
                EXPECT_FALSE(IsWindowVisible(sheet.GetSafeHwnd()));
                sheet.DestroyWindow();
            }
            EXPECT_EQ(g_heard, Lines({"0 OnCancel", "1 OnCancel"}));
            // Clears the modal hooks so none carries over into the next case.
            win::ClearModalHooks();
        }
    }
}

}  // namespace
