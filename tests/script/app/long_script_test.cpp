// A script that does not come back: after its interval the box "A script is
// taking a long time" asks; Stop (the button, a tap on it, Escape) ends the
// script with its engine's interrupt error, shown in the error box, and the
// program's queue goes on; Continue lets it run another interval; a script
// that ends in time never sees the box. Escape pressed while a script runs
// asks at once. Fixed 2026-12: the program's site answered no interrupt
// poll, so such a script held the program for good (these tests hung).
//
// The clock moves 100 ms each time it is read, so time passes with the
// script's work and no test waits for it.
#include "platform/sys/thread.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/input.h"
#include "resources/zres.h"
#include "script/long_script_watch.h"
#include "tests/script/app/app_world.h"

namespace {

class SteppingClock : public sys::Clock {
public:
    uint64_t NowMs() override { return now_ += step; }
    void SleepMs(uint32_t ms) override { now_ += ms; }
    uint64_t step = 100;

private:
    std::atomic<uint64_t> now_{1000};
};

class LongScript : public apptest::AppWorld {
protected:
    void SetUp() override {
        AppWorld::SetUp();
        sys::SetClock(&clock_);
        ResetLongScriptWatch();
        SetLongScriptInterval(2000);
    }
    void TearDown() override {
        win::ClearModalHooks();
        ResetLongScriptWatch();
        sys::SetClock(nullptr);
        AppWorld::TearDown();
    }
    // The user's answers to the next boxes, in order; each box's text is kept.
    enum class Answer { Stop, Continue, TapStop, Escape };
    void Answers(std::vector<Answer> answers) {
        for (Answer a : answers)
            win::PushModalHook([this, a](HWND box) {
                boxes_.push_back(GetDlgItemTextString(box, IDC_LONG_SCRIPT_TEXT));
                switch (a) {
                    case Answer::Stop:
                        SendMessage(box, WM_COMMAND, IDC_LONG_SCRIPT_STOP, 0);
                        break;
                    case Answer::Continue:
                        SendMessage(box, WM_COMMAND, IDC_LONG_SCRIPT_CONTINUE, 0);
                        break;
                    case Answer::TapStop:
                        win::input::TapAt(GetDlgItem(box, IDC_LONG_SCRIPT_STOP), {4, 4});
                        break;
                    case Answer::Escape:
                        SetFocus(GetDlgItem(box, IDC_LONG_SCRIPT_CONTINUE));
                        win::input::Key(VK_ESCAPE);
                        break;
                }
            });
    }
    // The error boxes shown so far.
    std::vector<std::string> ErrorBoxes() {
        std::vector<std::string> out;
        for (const auto& b : win::MessageBoxLog()) out.push_back(text::ToUtf8(b.caption + u": " + b.text));
        return out;
    }

    SteppingClock clock_;
    std::vector<WString> boxes_;
};

const char kAborted[] = "Zarnip Script Error 80004004: ";

TEST_F(LongScript, StopEndsAnEndlessScriptInEitherLanguage) {
    CScriptHost js;
    js.CreateHeap();
    ASSERT_TRUE(js.StartEngine(u"JScript"));
    ASSERT_EQ(js.SetScriptStateHr(SCRIPTSTATE_STARTED), S_OK);
    ASSERT_EQ(host_->SetScriptStateHr(SCRIPTSTATE_STARTED), S_OK);
    struct Case {
        CScriptHost* host;
        const char16_t* code;
        Answer answer;
        std::string error;
    };
    const Case cases[] = {
        {host_.get(), u"Do : Loop", Answer::Stop,
         "VBScript runtime error\nOperation aborted\n[Line: 1, Column : 1]\nDo : Loop\n"},
        {&js, u"while (true) {}", Answer::TapStop,
         "JScript runtime error\nOperation aborted\n[Line: 1, Column : 1]\nwhile (true) {}\n"},
        {host_.get(), u"On Error Resume Next\nn = 0\nDo\n  n = n + 1\nLoop", Answer::Escape,
         "VBScript runtime error\nOperation aborted\n[Line: 3, Column : 1]\nDo\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text::ToUtf8(c.code));
        boxes_.clear();
        win::ClearMessageBoxLog();
        Answers({c.answer});
        EXPECT_FALSE(c.host->ExecuteString(c.code));
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0], u"A script is taking a long time. Stop it, or let it continue?");
        const auto errors = ErrorBoxes();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], kAborted + c.error);
        EXPECT_EQ(c.host->InterruptCount(), 1 + (c.host == host_.get() && c.answer == Answer::Escape));
    }
    // Both engines go on working.
    EXPECT_TRUE(Run("k = 0 : For i = 1 To 10000 : k = k + i : Next"));
    EXPECT_EQ(Number("k"), 50005000);
    EXPECT_TRUE(js.ExecuteString(u"var k = 0; for (var i = 0; i < 1000; i++) k += i;"));
    js.StopEngine();
}

TEST_F(LongScript, ContinueLetsTheScriptGoOnForAnotherInterval) {
    ASSERT_EQ(host_->SetScriptStateHr(SCRIPTSTATE_STARTED), S_OK);
    Answers({Answer::Continue, Answer::Continue, Answer::Stop});
    // The script counts the boxes it lived through by the time it sees.
    EXPECT_FALSE(Run("Do : Loop"));
    EXPECT_EQ(boxes_.size(), 3u);
    EXPECT_EQ(ErrorBoxes().size(), 1u);
    // A script that ends by itself in time never sees the box: the hook
    // left unused answers nothing.
    boxes_.clear();
    win::ClearMessageBoxLog();
    Answers({Answer::Stop});
    EXPECT_TRUE(Run("k = 0 : For i = 1 To 100000 : k = k + 1 : Next"));
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(ErrorBoxes().empty());
    win::ClearModalHooks();
}

TEST_F(LongScript, EscapePressedWhileAScriptRunsAsksAtOnce) {
    ASSERT_EQ(host_->SetScriptStateHr(SCRIPTSTATE_STARTED), S_OK);
    clock_.step = 0;  // no time passes: only the key brings the box
    PostThreadMessage(sys::GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0);
    PostThreadMessage(sys::GetCurrentThreadId(), WM_KEYUP, VK_ESCAPE, 0);
    Answers({Answer::Stop});
    EXPECT_FALSE(Run("Do : Loop"));
    EXPECT_EQ(boxes_.size(), 1u);
    // The key was the script's: nothing of it is left for the program.
    MSG m;
    EXPECT_FALSE(PeekMessage(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
}

// A timer's handler that never ends: the box comes up from inside the
// message loop that delivered the timer, Stop ends the handler with the
// error box, and the loop goes on with the messages after it.
TEST_F(LongScript, ATimersHandlerIsStoppedAndTheLoopGoesOn) {
    ASSERT_NE(OpenFrame(), nullptr);
    win::SetMainWindow(frame_->GetSafeHwnd());
    Connect();
    ASSERT_TRUE(Run("Sub Application_OnTimer\n"
                    "  Application.Timer.Enabled = False\n"
                    "  Do : Loop\n"
                    "End Sub"));
    host_->SetScriptStateHr(SCRIPTSTATE_CONNECTED);  // hooks the handler up
    ASSERT_TRUE(Run("Application.Timer.Interval = 100\nApplication.Timer.Enabled = True"));
    Answers({Answer::Stop});
    // The timer comes due as the clock moves; a message posted after the
    // box is delivered by the same loop.
    const UINT kAfter = WM_APP + 7;
    bool posted = false, after = false;
    MSG m;
    for (int i = 0; i < 100000 && !after; ++i) {
        if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) continue;
        after = m.message == kAfter;
        DispatchMessage(&m);
        if (!boxes_.empty() && !posted)
            posted = PostThreadMessage(sys::GetCurrentThreadId(), kAfter, 0, 0);
    }
    EXPECT_TRUE(after);
    ASSERT_EQ(boxes_.size(), 1u);
    const auto errors = ErrorBoxes();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(kAborted + std::string("VBScript runtime error\nOperation aborted\n[Line: 3,"), 0), 0u)
        << errors[0];
    win::SetMainWindow(nullptr);
}

}  // namespace
