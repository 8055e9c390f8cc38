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
#include "formats/dbf/dbf_field.h"
#include "platform/sys/thread.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/input.h"
#include "resources/zres.h"
#include "script/app/script_dlg.h"
#include "script/long_script_watch.h"
#include "shell/forms/forms.h"
#include "tests/script/app/app_world.h"
#include "tests/support/script_memory_limit.h"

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
    // A JScript host beside the fixture's VBScript one, both started.
    void StartBoth(CScriptHost& js) {
        js.CreateHeap();
        ASSERT_TRUE(js.StartEngine(u"JScript"));
        ASSERT_EQ(js.SetScriptStateHr(SCRIPTSTATE_STARTED), S_OK);
        ASSERT_EQ(host_->SetScriptStateHr(SCRIPTSTATE_STARTED), S_OK);
    }
    // Runs a script that never ends by itself; its one box gets `answer`.
    void RunAnswered(CScriptHost& host, const char16_t* code, Answer answer) {
        boxes_.clear();
        win::ClearMessageBoxLog();
        Answers({answer});
        EXPECT_FALSE(host.ExecuteString(code));
    }
    // The error boxes shown so far.
    std::vector<std::string> ErrorBoxes() {
        std::vector<std::string> out;
        for (const auto& b : win::MessageBoxLog())
            out.push_back(text::ToUtf8(b.caption + u": " + b.text));
        return out;
    }

    SteppingClock clock_;
    std::vector<WString> boxes_;
};

const char kAborted[] = "Zarnip Script Error 80004004: ";

TEST_F(LongScript, StopEndsAnEndlessScriptInEitherLanguage) {
    CScriptHost js;
    StartBoth(js);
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
        RunAnswered(*c.host, c.code, c.answer);
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0], u"A script is taking a long time. Stop it, or let it continue?");
        const auto errors = ErrorBoxes();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], kAborted + c.error);
        EXPECT_EQ(c.host->InterruptCount(),
                  1 + (c.host == host_.get() && c.answer == Answer::Escape));
    }
    // Both engines go on working (no time passes: these end in time).
    clock_.step = 0;
    EXPECT_TRUE(Run("k = 0 : For i = 1 To 10000 : k = k + i : Next"));
    EXPECT_EQ(Number("k"), 50005000);
    EXPECT_TRUE(js.ExecuteString(u"var k = 0; for (var i = 0; i < 1000; i++) k += i;"));
    js.StopEngine();
}

// Fixed 2026-12: the watch read the clock once every 16,384 loop turns, so
// a loop whose turns were slow (long strings, big copies) went unasked for
// minutes, and JScript looked at its watch every 256K instructions. Now
// every turn reads the clock: with each read here a tenth of a second
// later, each turn is a slow one, and the box comes after a few of them.
// A loop that piled up data would end in "Out of memory" instead.
TEST_F(LongScript, ARunawayLoopIsAskedAboutAfterAFewSlowTurns) {
    ScopedScriptMemoryLimit limit(64 << 20);
    CScriptHost js;
    StartBoth(js);
    struct Case {
        CScriptHost* host;
        const char16_t* code;
        int32_t maxTurns;  // far fewer than the old watch let go by
    };
    const Case cases[] = {
        {host_.get(), u"n = 0 : Do : n = n + 1 : Loop", 1000},
        {host_.get(), u"n = 0 : s = \"\" : Do : s = s & \"line \" & n & vbLf : n = n + 1 : Loop",
         1000},
        {&js, u"var n = 0; while (true) { n++; }", 100000},
        {&js, u"var s = '', n = 0; while (true) { s += 'line ' + n + '\\n'; n++; }", 100000},
        {&js,
         u"var big = new Array(262145).join('x'), keep = [], n = 0;\n"
         u"while (true) { keep.push(big + n); if (keep.length > 8) keep.shift(); n++; }",
         1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text::ToUtf8(c.code));
        RunAnswered(*c.host, c.code, Answer::Stop);
        EXPECT_EQ(boxes_.size(), 1u);
        const auto errors = ErrorBoxes();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("Operation aborted"), std::string::npos) << errors[0];
        ComVariant v, n;
        ASSERT_TRUE(c.host->Evaluate(u"n", v.Receive()));
        ASSERT_EQ(VariantChangeType(&n, &v, 0, VT_I4), S_OK);
        EXPECT_GT(n.lVal, 0);
        EXPECT_LT(n.lVal, c.maxTurns);
    }
    // Both go on working.
    clock_.step = 0;
    EXPECT_TRUE(Run("k = 0 : For i = 1 To 10 : k = k + i : Next"));
    EXPECT_EQ(Number("k"), 55);
    EXPECT_TRUE(js.ExecuteString(u"var k = 1 + 1;"));
    js.StopEngine();
}

// Fixed 2026-12: the box's own message loop ran the scripts that came
// while it asked (a timer's handler, a text, an event), nested in the
// script it asked about. Now none starts while the box asks: the timer's
// handler runs at its next tick after the box, and a text run meanwhile is
// refused without running.
TEST_F(LongScript, NothingStartsWhileTheBoxAsks) {
    ASSERT_NE(OpenFrame(), nullptr);
    win::SetMainWindow(frame_->GetSafeHwnd());
    Connect();
    CScriptHost js;
    ASSERT_TRUE(js.StartEngine(u"JScript"));
    ASSERT_EQ(js.SetScriptStateHr(SCRIPTSTATE_STARTED), S_OK);
    ASSERT_TRUE(
        Run("ticks = 0\n"
            "Sub Application_OnTimer\n"
            "  Application.Timer.Enabled = False\n"
            "  ticks = ticks + 1\n"
            "End Sub"));
    host_->SetScriptStateHr(SCRIPTSTATE_CONNECTED);
    ASSERT_TRUE(Run("Application.Timer.Interval = 100\nApplication.Timer.Enabled = True"));
    bool textRan = true;
    int timersDuringBox = 0;
    win::PushModalHook([&](HWND box) {
        boxes_.push_back(GetDlgItemTextString(box, IDC_LONG_SCRIPT_TEXT));
        // The clock moves as it is read: the timer comes due meanwhile.
        MSG m;
        for (int i = 0; i < 200; ++i) {
            if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) continue;
            timersDuringBox += m.message == WM_TIMER;
            DispatchMessage(&m);
        }
        textRan = js.ExecuteString(u"var started = 1;");
        SendMessage(box, WM_COMMAND, IDC_LONG_SCRIPT_STOP, 0);
    });
    EXPECT_FALSE(Run("Do : Loop"));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_GT(timersDuringBox, 0);
    EXPECT_FALSE(textRan);
    EXPECT_EQ(Number("ticks"), 0);
    ComVariant type;
    ASSERT_TRUE(js.Evaluate(u"typeof started", type.Receive()));
    EXPECT_EQ(BstrView(type.bstrVal), u"undefined");
    // The timer's next tick runs the handler, once.
    MSG m;
    for (int i = 0; i < 100000 && Number("ticks") == 0; ++i)
        if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    EXPECT_EQ(Number("ticks"), 1);
    EXPECT_TRUE(js.ExecuteString(u"var started = 2;"));
    js.StopEngine();
    win::SetMainWindow(nullptr);
}

// A search through a long table is a long script too: Stop ends it with the
// interrupt error, whether the engine evaluates its expression record by
// record or the search reads the records itself.
TEST_F(LongScript, StopEndsALongSearch) {
    std::filesystem::create_directories(Host("data"));
    DbfHandle t = DbfCreate(u"\\data\\many.dbf", kDbfReadWrite);
    ASSERT_NE(t, nullptr);
    ASSERT_GE(DbfAddField(t, u"N", 'N', 6, 0), 0);
    std::vector<uint8_t> row(static_cast<size_t>(DbfGetRecordLength(t)) + 8);
    for (int i = 0; i < 40000; ++i) {
        DbfBlankRecord(t, row.data());
        DbfPutNumber(t, 0, i % 7, row.data());
        ASSERT_TRUE(DbfWriteRecord(t, kDbfAppend, row.data()));
    }
    DbfClose(t);
    Connect();
    // The watch reads the clock once every few polls: time runs fast.
    clock_.step = 5000;
    for (const char* expression : {"[N] > 6", "[N] > 6 And True"}) {
        SCOPED_TRACE(expression);
        boxes_.clear();
        Answers({Answer::Stop});
        // The script ends there: the error is no error a script may resume after.
        EXPECT_FALSE(Run(std::string("On Error Resume Next\nE = \"\"\n"
                                     "Set rs = CreateAppObject(\"recordset\")\n"
                                     "rs.Open \"\\data\\many.dbf\"\n"
                                     "b = rs.Find(\"") +
                         expression + "\")\nE = \"went on\""));
        EXPECT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(Text("E"), "");
    }
    // The next search runs to its end.
    boxes_.clear();
    clock_.step = 0;
    EXPECT_TRUE(
        Run("n = 0 : b = rs.Find(\"[N] = 6\")\nDo While b > 0 : n = n + 1 : b = rs.Find(\"[N] = "
            "6\", Nothing, b) : Loop"));
    EXPECT_EQ(Number("n"), 5714);
    EXPECT_TRUE(boxes_.empty());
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
    clock_.step = 0;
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
    ASSERT_TRUE(
        Run("Sub Application_OnTimer\n"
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
    EXPECT_EQ(
        errors[0].rfind(
            kAborted + std::string("VBScript runtime error\nOperation aborted\n[Line: 3,"), 0),
        0u)
        << errors[0];
    win::SetMainWindow(nullptr);
}

// Every way a script reaches the program, in both languages where that way
// has both: a script run straight in a host, a timer's handler, a button's
// OnClick on a form of the program's XML, and the Script window (VBScript
// only). Each runs an endless loop that the user stops, one that the user
// lets go on once and then stops, and a loop that ends in time and never
// sees the box; after each, the same host (or window) runs the next script.
class ScriptRoutes : public LongScript {
protected:
    enum class Route { Direct, Timer, FormButton, ScriptWindow };
    struct Case {
        const char* name;
        Route route;
        const char16_t* language;
    };
    static bool IsJs(const Case& c) { return WStringView(c.language) == u"JScript"; }

    void SetUp() override {
        LongScript::SetUp();
        ASSERT_NE(OpenFrame(), nullptr);
        win::SetMainWindow(frame_->GetSafeHwnd());
        Connect();
    }
    void TearDown() override {
        if (row_) row_->StopEngine();
        row_.reset();
        forms_.reset();
        win::SetMainWindow(nullptr);
        LongScript::TearDown();
    }

    // A host of the case's language that sees the program's objects, with
    // the variable `done` at 0; for the form's route, a form whose button
    // runs `code`.
    void MakeHost(const Case& c, const std::string& code) {
        if (row_) row_->StopEngine();
        forms_.reset();
        row_ = std::make_unique<CScriptHost>();
        row_->CreateHeap();
        ASSERT_TRUE(row_->StartEngine(c.language));
        scripting_->RegisterSystemObjects(row_.get());
        if (c.route == Route::FormButton) {
            PutFile("Docs/spin.xml",
                    "<Zarnip><FORMS><FORM name=\"Spin\"><PAGE name=\"P\"><BUTTON name=\"Go\" "
                    "caption=\"Go\" x=\"4\" "
                    "y=\"4\" width=\"40\" height=\"14\" OnClick=\"" +
                        code + "\"/></PAGE></FORM></FORMS></Zarnip>");
            ASSERT_TRUE(doc_.LoadFile(u"\\Docs\\spin.xml"));
            forms_ = std::make_unique<CForms>();
            forms_->ReadForms(doc_.GetRoot()->FindChild(u"FORMS"), 1033, row_.get());
        }
        ASSERT_EQ(row_->SetScriptStateHr(SCRIPTSTATE_CONNECTED), S_OK);
        ASSERT_TRUE(row_->ExecuteString(IsJs(c) ? u"var done = 0;" : u"Dim done : done = 0"));
    }

    // Runs `code` the case's way and returns once it is over; `after` then
    // runs in the same place (the form still open, the Script window's next
    // text). The answers go to the boxes after the window the route opens.
    void Launch(const Case& c, const std::string& code, const std::string& after,
                const std::vector<Answer>& answers) {
        const WString wcode = text::FromUtf8(code), wafter = text::FromUtf8(after);
        if (c.route != Route::FormButton && c.route != Route::ScriptWindow) Answers(answers);
        switch (c.route) {
            case Route::Direct:
                MakeHost(c, "");
                row_->ExecuteString(wcode.c_str());
                EXPECT_TRUE(row_->ExecuteString(wafter.c_str()));
                break;
            case Route::Timer: {
                MakeHost(c, "");
                // JScript's handler is bound as the configuration binds it
                // (an OnTimer attribute of the Application's element).
                if (IsJs(c))
                    ASSERT_TRUE(row_->AddScriptlet(
                        u"Application", 30,
                        text::FromUtf8("Application.Timer.Enabled = false;\n" + code).c_str()));
                else
                    ASSERT_TRUE(row_->ExecuteString(
                        text::FromUtf8(
                            "Sub Application_OnTimer\nApplication.Timer.Enabled = False\n" + code +
                            "\nEnd Sub")
                            .c_str()));
                ASSERT_TRUE(row_->ExecuteString(
                    IsJs(c)
                        ? u"var t = Application.Timer; t.Interval = 100; t.Enabled = true;"
                        : u"Application.Timer.Interval = 100 : Application.Timer.Enabled = True"));
                // The handler runs inside this loop's dispatch; the timer
                // is off once it has run.
                MSG m;
                for (int i = 0; i < 100000; ++i) {
                    if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) continue;
                    DispatchMessage(&m);
                    if (Number("Application.Timer.Enabled") == 0) break;
                }
                EXPECT_EQ(Number("Application.Timer.Enabled"), 0);
                EXPECT_TRUE(row_->ExecuteString(wafter.c_str()));
                break;
            }
            case Route::FormButton: {
                MakeHost(c, code);
                ASSERT_EQ(forms_->Count(), 1);
                // The user clicks the button, then closes the form.
                win::PushModalHook([&](HWND sheet) {
                    MSG m;  // the sheet makes its first page
                    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
                    HWND go = nullptr;
                    std::function<void(HWND)> find = [&](HWND parent) {
                        for (HWND child : GetChildren(parent)) {
                            if (GetWindowTextString(child) == u"Go") go = child;
                            find(child);
                        }
                    };
                    find(sheet);
                    EXPECT_NE(go, nullptr);
                    if (go) {
                        // The click as the button reports it (a pen tap's
                        // hold timing would run on the test's moving clock).
                        SendMessage(GetParent(go), WM_COMMAND,
                                    MAKEWPARAM(GetDlgCtrlID(go), BN_CLICKED),
                                    reinterpret_cast<LPARAM>(go));
                        EXPECT_TRUE(IsWindow(sheet));  // the form stays open
                        EXPECT_TRUE(row_->ExecuteString(wafter.c_str()));
                    }
                    SendMessage(sheet, WM_COMMAND, IDCANCEL, 0);
                });
                Answers(answers);
                forms_->GetAt(0)->RunModal();
                break;
            }
            case Route::ScriptWindow:
                win::PushModalHook([&](HWND dlg) {
                    SetDlgItemText(dlg, IDC_SCRIPT_TEXT, wcode.c_str());
                    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                    EXPECT_TRUE(IsWindow(dlg));  // the window stays open
                    SetDlgItemText(dlg, IDC_SCRIPT_TEXT, wafter.c_str());
                    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                    SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
                });
                Answers(answers);
                scripting_->ShowScriptWindow(frame_->GetSafeHwnd());
                break;
        }
    }

    std::unique_ptr<CScriptHost> row_;
    std::unique_ptr<CForms> forms_;
    CXmlDocument doc_;
};

TEST_F(ScriptRoutes, EachWayAScriptRunsIsWatched) {
    const Case cases[] = {
        {"straight, VBScript", Route::Direct, u"VBScript"},
        {"straight, JScript", Route::Direct, u"JScript"},
        {"timer, VBScript", Route::Timer, u"VBScript"},
        {"timer, JScript", Route::Timer, u"JScript"},
        {"form button, VBScript", Route::FormButton, u"VBScript"},
        {"form button, JScript", Route::FormButton, u"JScript"},
        {"Script window", Route::ScriptWindow, u"VBScript"},
    };
    // What the user does, and what must follow.
    struct Attempt {
        std::vector<Answer> answers;
        bool endless;
    };
    const Attempt attempts[] = {
        {{Answer::Stop}, true}, {{Answer::Continue, Answer::TapStop}, true}, {{}, false}};
    for (const Case& c : cases) {
        for (const Attempt& r : attempts) {
            SCOPED_TRACE(
                std::string(c.name) +
                (r.endless ? ", answered " + std::to_string(r.answers.size()) : ", ends in time"));
            const bool js = IsJs(c);
            std::string endless = js ? "while (true) {}" : "Do : Loop";
            // The clock moves a tenth of a second at each read, and a loop
            // reads it at each turn: a loop that ends in time is a short one.
            std::string finite = js ? "for (var i = 0; i != 2; i++) {} done = 1;"
                                    : "For i = 1 To 2 : Next : done = 1";
            std::string after = js ? "done += 10;" : "done = done + 10";
            // The Script window's engine is its own, and goes with the
            // window: its marker is a user property, which every host sees.
            if (c.route == Route::ScriptWindow) {
                ASSERT_TRUE(Run("Application.UserProperties(\"done\") = 0"));
                finite = "For i = 1 To 2 : Next : Application.UserProperties(\"done\") = 1";
                after =
                    "Application.UserProperties(\"done\") = Application.UserProperties(\"done\") + "
                    "10";
            }
            boxes_.clear();
            win::ClearMessageBoxLog();
            ResetLongScriptWatch();
            SetLongScriptInterval(2000);
            Launch(c, r.endless ? endless : finite, after, r.answers);
            win::ClearModalHooks();
            // The box came once per answer; Stop gave the interrupt error.
            EXPECT_EQ(boxes_.size(), r.answers.size());
            const auto errors = ErrorBoxes();
            if (r.endless) {
                ASSERT_EQ(errors.size(), 1u);
                EXPECT_EQ(errors[0].rfind(kAborted + std::string(js ? "JScript" : "VBScript") +
                                              " runtime error\nOperation aborted\n",
                                          0),
                          0u)
                    << errors[0];
            } else {
                EXPECT_TRUE(errors.empty()) << errors[0];
            }
            // The script ended where it should have, and the place it ran in
            // went on with the next script.
            const int32_t want = r.endless ? 10 : 11;
            if (c.route == Route::ScriptWindow)
                EXPECT_EQ(Number("Application.UserProperties(\"done\")"), want);
            else {
                ComVariant v, n;
                row_->Evaluate(u"done", v.Receive());
                ASSERT_EQ(VariantChangeType(&n, &v, 0, VT_I4), S_OK);
                EXPECT_EQ(n.lVal, want);
            }
        }
    }
}

}  // namespace
