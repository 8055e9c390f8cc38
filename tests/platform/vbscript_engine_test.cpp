// The "VBScript" engine through the script engine interface, driving the
// test object model: named items and global members, properties with
// arguments, default members, collections, by-reference parameters, events
// bound as scriptlets and as Item_Event procedures, errors, expressions and
// re-entrancy.
#include <gtest/gtest.h>

#include "platform/scripting/script_engine.h"
#include "platform/scripting/vbscript/vbs_interp.h"
#include "platform/scripting/vbscript/vbscript.h"
#include "platform/sys/thread.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/msgbox.h"
#include "tests/platform/com_test_model.h"
#include "tests/platform/script_test_site.h"
#include "tests/support/script_memory_limit.h"

namespace {

using namespace testmodel;

// Each test gets a fresh Application with two layers, "Roads" and "Rivers", an Event object and a
// VBScript harness. Application and ThisEvent are added with global members, so scripts reach
// their members unqualified. Roads is a separate visible source item without global members, so
// its members need the "Roads." qualifier, but Roads_OnX procedures can still bind to its events.
class VbsEngineTest : public ::testing::Test {
protected:
    // The fixture holds one reference each on app and ev. TearDown releases them only after the
    // harness is gone, so the objects outlive every reference the engine took.
    void SetUp() override {
        app = new Application();
        app->AddRef();
        app->layers_->items_.emplace_back(new Layer(u"Roads"));
        app->layers_->items_.emplace_back(new Layer(u"Rivers"));
        ev = new Event();
        ev->AddRef();
        h = std::make_unique<scripttest::Harness>(u"VBScript");
        // ISSOURCE is what lets Application_OnX procedures and scriptlets hook the item's events.
        // GLOBALMEMBERS is what makes Caption, Layers, Result and the rest resolve without a
        // qualifier.
        uint32_t global = SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE | SCRIPTITEM_GLOBALMEMBERS;
        h->AddItem(u"Application", app, &Application::Class(), global);
        h->AddItem(u"ThisEvent", ev, &Event::Class(), global);
        h->AddItem(u"Roads", app->layers_->items_[0].Get(), &Layer::Class(),
                   SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE);
    }
    void TearDown() override {
        // The harness goes first, so the engine closes and drops its item references while app and
        // ev are still alive.
        h.reset();
        ev->Release();
        app->Release();
        // Queued message-box answers and modal hooks are process-wide, so they are cleared here to
        // keep one test's leftovers from answering dialogs in the next.
        win::ResetMessageBoxes();
        win::ClearModalHooks();
    }
    // Runs a script text with an optional source cookie and starting line. On failure it copies
    // the site's latest error into lastError, so a failing ASSERT prints its description, line and
    // source text. If the site collected no error, lastError keeps its previous value.
    HRESULT Exec(const char16_t* code, uintptr_t cookie = 0, uint32_t line = 0) {
        HRESULT hr = h->Run(code, cookie, line);
        if (FAILED(hr) && !h->site.errors.empty()) {
            const auto& e = h->site.errors.back();
            lastError = text::ToUtf8(e.description) + " line " + std::to_string(e.line) + ": " +
                        text::ToUtf8(e.lineText);
        }
        return hr;
    }
    // The HRESULT is ignored. On failure v stays as initialised, which the test at the end shows
    // is VT_EMPTY.
    ComVariant Eval(const char16_t* expr) {
        ComVariant v;
        h->Eval(expr, v.Receive());
        return v;
    }
    // VARIANT_ALPHABOOL makes booleans come out as "True"/"False" instead of "-1"/"0". Any value
    // that cannot become a string, such as an object without a usable default, yields "?".
    WString EvalText(const char16_t* expr) {
        ComVariant v = Eval(expr);
        ComVariant s;
        if (FAILED(VariantChangeType(&s, &v, VARIANT_ALPHABOOL, VT_BSTR))) return u"?";
        return WString(BstrView(s.bstrVal));
    }
    // Inside this void helper, ASSERT_EQ leaves only the helper, not the calling test, so a
    // refused scriptlet is recorded as a failure while the test goes on.
    void Scriptlet(const char16_t* item, const char16_t* event, const char16_t* code) {
        ASSERT_EQ(h->Scriptlet(item, event, code), S_OK);
    }
    // Returns a copy, so clearing or growing log_ later does not change a vector already taken.
    std::vector<WString> Log() { return app->log_; }

    std::unique_ptr<scripttest::Harness> h;
    std::string lastError;
    Application* app = nullptr;
    Event* ev = nullptr;
};

// Each Application.Log line below appends one entry to app->log_, in order. The expected vector
// after the run checks them one for one.
TEST_F(VbsEngineTest, ObjectModelFromScripts) {
    ASSERT_EQ(h->SetState(SCRIPTSTATE_STARTED), S_OK);
    ASSERT_EQ(Exec(uR"(
' global members reach unqualified (but the language's own Log function wins
' over Application.Log), properties take arguments
Caption = "Field map"
Text(1) = "status"
UserProperties("DataPath") = "\Storage Card\data"
Application.Log Application.Name & ":" & Caption & ":" & Text(1) & ":" & UserProperties("datapath")
' collections by position and name, default members, misses answer Nothing
Application.Log Layers.Count & ":" & Layers(1).Name & ":" & Layers("rivers").Name
Application.Log TypeName(Layers("nope")) & ":" & (Layers("nope") Is Nothing)
Layers("Rivers").Visible = False
For Each l In Layers
  Application.Log l.Name & "=" & l.Visible
Next
Set added = Layers.Add("Trails")
Application.Log Layers.Count & ":" & added.Name
' a field's default member is Value, for get and put
Fields("NAME") = "abc"
Application.Log CStr(Fields("NAME") = "abc")
Application.Log Fields("name").Value & ":" & TypeName(Fields("NAME"))
' put-by-reference
Set Layers(1).Owner = Application
Application.Log Layers(1).Owner.Name
Set Layers(1).Owner = Nothing
' by-reference BSTR and VARIANT parameters
n = "Paths" : ok = Layers(1).Rename(n)
Application.Log ok & ":" & n & ":" & Layers(1).Name
d = 21 : Layers(1).Escape 1, d : Application.Log d
Layers(1).Escape 2, d : Application.Log d
' optional arguments
Application.Log Layers(1).Sum(1) & ":" & Layers(1).Sum(1, 2) & ":" & Layers(1).Sum(1, 2, 3) & ":" & Layers(1).Sum(1, , 3)
When = #1/31/2024 10:30#
Application.Log Year(When) & ":" & TypeName(When)
' the engine's own Execute wins over the global member of that name
Execute "Application.Log ""dynamic"""
Application.Execute "qualified"
)"),
              S_OK)
        << lastError;
    // Read against the script: "2:Roads:Rivers" shows lookup by 1-based position and by a name in
    // another case. "Nothing:True" shows that a miss returns Nothing rather than raising.
    // "3:Trails" shows that Add grew the count from 2. "42" then "escaped" show d going in as 21
    // and coming back first as 42, then as a string, so a by-reference VARIANT may change its
    // type.
    std::vector<WString> want = {u"Zarnip:Field map:status:\\Storage Card\\data",
                                 u"2:Roads:Rivers",
                                 u"Nothing:True",
                                 u"Roads=True",
                                 u"Rivers=False",
                                 u"3:Trails",
                                 u"True",
                                 u"abc:Field",
                                 u"Zarnip",
                                 u"True:layer:Paths:Paths",
                                 u"42",
                                 u"escaped",
                                 u"11:3:6:14",
                                 u"2024:Date",
                                 u"dynamic",
                                 u"execute:qualified"};
    // Log() is compared whole, so an extra, missing or reordered entry fails the test.
    EXPECT_EQ(Log(), want);
}

TEST_F(VbsEngineTest, EventsThroughScriptletsAndConventionProcedures) {
    // Two scriptlets are added for the same event, the second under a lower-case name. Both bind,
    // and they run in the order they were added, before the Application_OnStartup procedure.
    Scriptlet(u"Application", u"OnStartUp", u"Application.Log \"scriptlet 1\"");
    Scriptlet(u"Application", u"onstartup",
              u"Dim local : local = \"scriptlet 2\" : Application.Log local");
    // Procedures named Item_Event become handlers by convention. The OnTimer handler's Raise fires
    // another event in the middle of the handler.
    ASSERT_EQ(Exec(u"Sub Application_OnStartup()\nApplication.Log \"procedure\"\nEnd Sub\n"
                   u"Sub Roads_OnOpen()\nApplication.Log \"roads open \" & Roads.Name\nEnd Sub\n"
                   u"Sub Application_OnTimer()\nApplication.Log \"timer\"\nRaise "
                   u"2\nApplication.Log \"timer end\"\nEnd Sub\n"
                   u"Sub Application_OnShutdown() : Application.Log \"shutdown\" : End Sub"),
              S_OK)
        << lastError;
    // initialised: nothing is hooked up yet
    app->FireEvent(kOnStartUp);
    // In the initialised state the handlers exist but are not yet connected, so this firing must
    // log nothing.
    EXPECT_TRUE(Log().empty());
    ASSERT_EQ(h->SetState(SCRIPTSTATE_CONNECTED), S_OK);
    app->FireEvent(kOnStartUp);
    app->layers_->items_[0]->FireEvent(kOnOpen);
    // re-entrancy: a handler raises another event of the same engine
    app->FireEvent(kOnTimer);
    std::vector<WString> want = {u"scriptlet 1", u"scriptlet 2", u"procedure", u"roads open Roads",
                                 u"timer",       u"shutdown",    u"timer end"};
    EXPECT_EQ(Log(), want);
    // Any error reported during delivery turns into a test failure showing its description and
    // line.
    for (auto& e : h->site.errors)
        ADD_FAILURE() << text::ToUtf8(e.description) << " line " << e.line;
    // disconnected: no delivery; a handler added meanwhile is hooked at the next connect
    app->log_.clear();
    // While disconnected, the OnStartUp firing on the next line must deliver nothing. The log,
    // cleared above, is later expected to hold only "closed".
    ASSERT_EQ(h->SetState(SCRIPTSTATE_DISCONNECTED), S_OK);
    app->FireEvent(kOnStartUp);
    // A convention procedure added while disconnected is not hooked until the next move to
    // CONNECTED.
    ASSERT_EQ(Exec(u"Sub Roads_OnClose() : Application.Log \"closed\" : End Sub"), S_OK)
        << lastError;
    ASSERT_EQ(h->SetState(SCRIPTSTATE_CONNECTED), S_OK);
    app->layers_->items_[0]->FireEvent(kOnClose);
    EXPECT_EQ(Log(), std::vector<WString>{u"closed"});
    EXPECT_TRUE(h->site.errors.empty());
}

// The first scriptlet stops at the division by zero, so "not reached" is never logged, yet the
// second scriptlet still runs. Exactly one error is reported.
TEST_F(VbsEngineTest, ErrorsInHandlersAreReportedAndDeliveryGoesOn) {
    Scriptlet(u"Application", u"OnStartup",
              u"Application.Log \"first\"\n  y = 1 / 0\nApplication.Log \"not reached\"");
    Scriptlet(u"Application", u"OnStartup", u"Application.Log \"second\"");
    ASSERT_EQ(h->SetState(SCRIPTSTATE_CONNECTED), S_OK);
    app->FireEvent(kOnStartUp);
    EXPECT_EQ(Log(), (std::vector<WString>{u"first", u"second"}));
    ASSERT_EQ(h->site.errors.size(), 1u);
    // Line numbers are 0-based within the scriptlet text, so its second line is 1. Column 2 counts
    // the two leading spaces.
    EXPECT_EQ(h->site.errors[0].line, 1u);
    EXPECT_EQ(h->site.errors[0].column, 2);
    EXPECT_EQ(h->site.errors[0].lineText, u"  y = 1 / 0");
    // a handler with a syntax error is refused when it is added
    EXPECT_EQ(h->Scriptlet(u"Application", u"OnTimer", u"If x Then"), SCRIPT_E_REPORTED);
    EXPECT_EQ(h->site.errors.size(), 2u);
}

// Result and MessageText are written unqualified and resolve to ThisEvent's global members. The
// host reads them off ev after FireEvent returns.
TEST_F(VbsEngineTest, HandlersAnswerThroughTheEventObject) {
    Scriptlet(
        u"Application", u"OnShutdown",
        u"If Caption = \"busy\" Then\n  Result = False\n  MessageText = \"Still working\"\nEnd If");
    ASSERT_EQ(h->SetState(SCRIPTSTATE_CONNECTED), S_OK);
    // Caption is set before the event fires, so the handler's If takes its branch and sets both
    // answers.
    ASSERT_EQ(Exec(u"Caption = \"busy\""), S_OK) << lastError;
    app->FireEvent(kOnShutDown);
    EXPECT_EQ(ev->result_.vt, VT_BOOL);
    EXPECT_EQ(ev->result_.boolVal, VARIANT_FALSE);
    EXPECT_EQ(ev->messageText_, u"Still working");
}

TEST_F(VbsEngineTest, ErrorsCarryPositionTextAndHresult) {
    ASSERT_EQ(h->SetState(SCRIPTSTATE_STARTED), S_OK);
    // a run-time error in the third line of a text that starts at line 10
    EXPECT_EQ(Exec(u"x = 1\ny = 2\n  z = x / (y - 2)\nApplication.Log \"not reached\"", 77, 10),
              SCRIPT_E_REPORTED);
    ASSERT_EQ(h->site.errors.size(), 1u);
    EXPECT_EQ(h->site.errors[0].context, 77u);
    EXPECT_EQ(h->site.errors[0].line, 12u);
    EXPECT_EQ(h->site.errors[0].column, 2);
    EXPECT_EQ(h->site.errors[0].lineText, u"  z = x / (y - 2)");
    EXPECT_EQ(uint32_t(h->site.errors[0].scode), 0x800A000Bu);
    EXPECT_EQ(h->site.errors[0].description, u"Division by zero");
    // The run stops at the error, so the Log on the fourth line never runs.
    EXPECT_TRUE(Log().empty());
    // a syntax error
    EXPECT_EQ(Exec(u"If x Then\nApplication.Log 1\n", 5, 0), SCRIPT_E_REPORTED);
    ASSERT_EQ(h->site.errors.size(), 2u);
    EXPECT_EQ(uint32_t(h->site.errors[1].scode), 0x800A03F6u);  // 1014 Expected 'End'
    EXPECT_EQ(h->site.errors[1].source, u"VBScript compilation error");
    // a member's failure code becomes the language's number (E_INVALIDARG is 5); a
    // raised one keeps its code and text
    EXPECT_EQ(Exec(u"Layers(1).Fail 1"), SCRIPT_E_REPORTED);
    EXPECT_EQ(h->site.errors[2].scode, MakeScriptError(5));
    EXPECT_EQ(Exec(u"Layers(1).Fail 2"), SCRIPT_E_REPORTED);
    EXPECT_EQ(h->site.errors[3].scode, E_FAIL);
    EXPECT_EQ(h->site.errors[3].description, u"The layer is not open.");
    // Under On Error Resume Next the same failure is trapped rather than reported, and Err.Number
    // carries the mapped 5, so "True" is logged and the run succeeds.
    EXPECT_EQ(Exec(u"On Error Resume Next\nLayers(1).Fail 1\nApplication.Log CStr(Err.Number = "
                   u"5)"),
              S_OK)
        << lastError;
    // Nope is unknown, and calling it with an argument gives a type mismatch naming it.
    EXPECT_EQ(Exec(u"Application.Log Nope(1)"), SCRIPT_E_REPORTED);
    EXPECT_EQ(h->site.errors[4].description, u"Type mismatch: 'Nope'");
    // the engine is still usable, and its state survived
    EXPECT_EQ(Exec(u"Application.Log \"x=\" & x"), S_OK) << lastError;
    EXPECT_EQ(Log(), (std::vector<WString>{u"True", u"x=1"}));
}

TEST_F(VbsEngineTest, ExpressionsGiveVariants) {
    ASSERT_EQ(h->SetState(SCRIPTSTATE_STARTED), S_OK);
    ASSERT_EQ(Exec(u"Dim limit : limit = 10\nFunction Twice(x) : Twice = x * 2 : End Function"),
              S_OK)
        << lastError;
    // limit holds the integer 10, so Twice gives 20 and adding 1 gives 21. All the operands are
    // small integers, so the result stays VT_I2.
    ComVariant v = Eval(u"Twice(limit) + 1");
    EXPECT_EQ(v.vt, VT_I2);
    EXPECT_EQ(v.iVal, 21);
    // A field that was never set has an empty default Value, which compares equal to "".
    EXPECT_EQ(EvalText(u"Fields(\"NAME\") = \"\""), u"True");
    EXPECT_EQ(EvalText(u"Layers(2).Name & \"!\""), u"Rivers!");
    ComVariant obj = Eval(u"Layers(1)");
    EXPECT_EQ(obj.vt, VT_DISPATCH);
    // an error in an expression is reported without source text
    ComVariant bad = Eval(u"1 / 0");
    ASSERT_EQ(h->site.errors.size(), 1u);
    EXPECT_TRUE(h->site.errors[0].lineText.empty());
}

// GetScriptDispatch with a null item name returns the dispatch of the script's global namespace,
// through which the host calls script functions and reads or writes script variables.
TEST_F(VbsEngineTest, GlobalDispatch) {
    ASSERT_EQ(h->SetState(SCRIPTSTATE_STARTED), S_OK);
    ASSERT_EQ(Exec(u"Dim count : count = 4\nFunction Add(a, b) : Add = a + b : End Function"), S_OK)
        << lastError;
    IDispatch* g = nullptr;
    ASSERT_EQ(h->script->GetScriptDispatch(nullptr, &g), S_OK);
    ComVariant r;
    ComVariant args[2] = {ComVariant(int32_t(2)), ComVariant(int32_t(3))};
    // Lookup is case-insensitive, so "ADD" finds Add. Two VT_I4 arguments give the VT_I4 sum 5.
    ASSERT_EQ(CallMethod(g, u"ADD", args, 2, r.Receive()), S_OK);
    EXPECT_EQ(r.vt, VT_I4);
    EXPECT_EQ(r.lVal, 5);
    // a function defined again by a later text answers the same id
    ASSERT_EQ(Exec(u"Function Add(a, b) : Add = a * b : End Function"), S_OK) << lastError;
    ASSERT_EQ(CallMethod(g, u"Add", args, 2, r.Receive()), S_OK);
    EXPECT_EQ(r.lVal, 6);
    // count was assigned the literal 4, a VBScript Integer, so the value is read from iVal.
    ASSERT_EQ(GetProperty(g, u"count", r.Receive()), S_OK);
    EXPECT_EQ(r.iVal, 4);
    // a by-reference BSTR from the host is written back
    ASSERT_EQ(Exec(u"Sub Fill(s) : s = s & \"!\" : End Sub"), S_OK);
    // The script's Fill appends "!" and writes the result back through pbstrVal, so text now holds
    // "hi!" and the test frees it.
    BSTR text = SysAllocString(u"hi");
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_BSTR;
    ref.pbstrVal = &text;
    ASSERT_EQ(CallMethod(g, u"Fill", &ref, 1, r.Receive()), S_OK);
    EXPECT_EQ(WString(BstrView(text)), u"hi!");
    SysFreeString(text);
    // a by-reference argument that points nowhere is refused, not followed
    for (VARTYPE vt : {VARTYPE(VT_BSTR), VARTYPE(VT_VARIANT), VARTYPE(VT_I4)}) {
        ref.vt = VT_BYREF | vt;
        ref.byref = nullptr;
        EXPECT_EQ(CallMethod(g, u"Fill", &ref, 1, r.Receive()), E_POINTER) << vt;
    }
    // This is one level deeper: a VARIANT passed by reference whose own by-reference BSTR pointer
    // is null is also refused.
    VARIANT inner;
    VariantInit(&inner);
    inner.vt = VT_BYREF | VT_BSTR;
    inner.pbstrVal = nullptr;
    ref.vt = VT_BYREF | VT_VARIANT;
    ref.pvarVal = &inner;
    EXPECT_EQ(CallMethod(g, u"Fill", &ref, 1, r.Receive()), E_POINTER);
    ComVariant nine(int32_t(9));
    // Writing through the global dispatch under an upper-case name changes the script's own count,
    // as the Eval on the next line confirms.
    ASSERT_EQ(PutProperty(g, u"COUNT", nine), S_OK);
    EXPECT_EQ(EvalText(u"count"), u"9");
    DISPID none;
    EXPECT_EQ(GetDispId(g, u"nothing_here", &none), DISP_E_UNKNOWNNAME);
    // Once the engine is closed, the dispatch obtained earlier still has to be released, but every
    // call through it answers E_UNEXPECTED.
    h->script->Close();
    EXPECT_EQ(CallMethod(g, u"Add", args, 2, r.Receive()), E_UNEXPECTED);
    g->Release();
}

TEST_F(VbsEngineTest, MessageAndInputBoxes) {
    ASSERT_EQ(h->SetState(SCRIPTSTATE_STARTED), S_OK);
    // The queued answer 7 is the Win32 IDNO, so MsgBox returns vbNo and the script logs "no". The
    // recorded type 4 is the vbYesNo style passed by the script.
    win::QueueMessageBoxAnswers({7});
    ASSERT_EQ(Exec(u"If MsgBox(\"Save?\", vbYesNo, \"Edit\") = vbNo Then Application.Log \"no\""),
              S_OK)
        << lastError;
    auto boxes = win::MessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Save?");
    EXPECT_EQ(boxes[0].caption, u"Edit");
    EXPECT_EQ(boxes[0].type, 4u);
    // the input box is a modal dialog: the hook acts as the user
    WString seenPrompt, seenTitle;
    // The hook runs once the input dialog is up. It reads the prompt and title, appends "/typed"
    // to the default text "x" and presses OK, so InputBox returns "x/typed".
    win::PushModalHook([&](HWND dlg) {
        seenPrompt = GetDlgItemTextString(dlg, vbs::kInputPromptId);
        seenTitle = GetWindowTextString(dlg);
        WString typed = GetDlgItemTextString(dlg, vbs::kInputTextId) + u"/typed";
        SetDlgItemText(dlg, vbs::kInputTextId, typed.c_str());
        SendMessage(dlg, WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(Exec(u"Application.Log InputBox(\"Name\", \"Who\", \"x\")"), S_OK) << lastError;
    EXPECT_EQ(seenPrompt, u"Name");
    EXPECT_EQ(seenTitle, u"Who");
    // Cancelling the dialog makes InputBox return Empty, so IsEmpty logs "True".
    win::PushModalHook([](HWND dlg) { SendMessage(dlg, WM_COMMAND, IDCANCEL, 0); });
    ASSERT_EQ(Exec(u"Application.Log CStr(IsEmpty(InputBox(\"Name\")))"), S_OK) << lastError;
    EXPECT_EQ(Log(), (std::vector<WString>{u"no", u"x/typed", u"True"}));
}

TEST_F(VbsEngineTest, ReentrantEventsAcrossEnginesAndScriptNamesWin) {
    ASSERT_EQ(h->SetState(SCRIPTSTATE_CONNECTED), S_OK);
    // These scriptlets are added after the engine is already connected, and the expected log shows
    // that they are hooked at once.
    Scriptlet(u"Application", u"OnStartUp",
              u"Application.Log \"start begin\"\nRaise 30\nApplication.Log \"start end\"");
    Scriptlet(u"Application", u"OnTimer", u"Application.Log \"timer\"");
    // a second engine listening to the same object runs in between
    scripttest::Harness other(u"VBScript");
    other.AddItem(u"App", app, &Application::Class(), SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE);
    ASSERT_EQ(other.Run(u"Sub App_OnTimer() : App.Log \"other timer\" : End Sub"), S_OK);
    ASSERT_EQ(other.SetState(SCRIPTSTATE_CONNECTED), S_OK);
    // Raise 30 inside OnStartUp fires OnTimer synchronously. The expected log shows this engine's
    // scriptlet and then the other engine's procedure running before "start end".
    app->FireEvent(kOnStartUp);
    EXPECT_EQ(Log(),
              (std::vector<WString>{u"start begin", u"timer", u"other timer", u"start end"}));
    // the script's own variable and function shadow the global member and the built-in
    app->log_.clear();
    // The script's own Dim Caption and its own Execute function take precedence over the global
    // member Caption and the built-in Execute. The qualified Application.Caption still reaches the
    // host.
    ASSERT_EQ(Exec(u"Dim Caption : Caption = \"mine\"\nFunction Execute(x) : Execute = \"vbs \" & "
                   u"x : End Function\n"
                   u"Application.Log Caption & \" \" & Execute(1) & \" \" & Application.Caption"),
              S_OK)
        << lastError;
    EXPECT_EQ(Log(), std::vector<WString>{u"mine vbs 1 Map"});
    // The host caption is still "Map", so assigning the script variable Caption did not write
    // through to the host.
    EXPECT_EQ(app->caption_, u"Map");
}

// Field::live counts Field objects that are alive. Each Scratch() result put into f is released as
// soon as f is reassigned, so after 3000 loop turns and Set f = Nothing only keep remains, a
// difference of 1. Closing the engine releases keep as well.
TEST_F(VbsEngineTest, ShortLivedObjectsAreReleasedAtOnce) {
    ASSERT_EQ(h->SetState(SCRIPTSTATE_STARTED), S_OK);
    int before = Field::live;
    ASSERT_EQ(Exec(u"Set keep = Scratch() : keep.Value = -1\n"
                   u"For i = 0 To 2999 : Set f = Scratch() : f.Value = i : Next\n"
                   u"Set f = Nothing\nApplication.Log keep & \" \" & (keep Is keep)"),
              S_OK)
        << lastError;
    // keep's default member Value gives -1, and an object compared with itself by Is is True.
    EXPECT_EQ(Log().back(), u"-1 True");
    EXPECT_EQ(Field::live - before, 1);
    h->script->Close();
    EXPECT_EQ(Field::live, before);
}

TEST_F(VbsEngineTest, HandlerClosesItsOwnEngine) {
    ASSERT_EQ(h->SetState(SCRIPTSTATE_CONNECTED), S_OK);
    Scriptlet(u"Application", u"OnTimer",
              u"Application.Execute \"stop\"\nApplication.Log \"still running\"");
    ASSERT_EQ(Exec(u"Sub Application_OnTimer() : Log \"convention\" : End Sub"), S_OK);
    // The host closes the engine from inside the handler's call to Application.Execute. The
    // scriptlet then stops without logging "still running", the convention handler never runs, and
    // no error is reported.
    app->onExecute = [&] { h->script->Close(); };
    app->FireEvent(kOnTimer);
    // The callback captures the fixture by reference and is cleared so that later Execute calls do
    // not close the engine again.
    app->onExecute = nullptr;
    EXPECT_EQ(Log(), std::vector<WString>{u"execute:stop"});
    EXPECT_TRUE(h->site.errors.empty());
    SCRIPTSTATE state;
    h->script->GetScriptState(&state);
    EXPECT_EQ(state, SCRIPTSTATE_CLOSED);
    // Closing from within a handler also unhooked every event sink from the application's
    // connection point.
    EXPECT_EQ(app->Point().SinkCount(), 0u);
    EXPECT_EQ(h->Run(u"Application.Log \"x\""), E_UNEXPECTED);
}

// Script objects held in global variables live until Close. The expected log shows Class_Terminate
// running for both, in the order they were created.
TEST_F(VbsEngineTest, GlobalObjectsTerminateAtClose) {
    ASSERT_EQ(h->SetState(SCRIPTSTATE_STARTED), S_OK);
    ASSERT_EQ(Exec(u"Class Tracker\nPublic Name\nSub Class_Terminate() : Application.Log \"bye \" "
                   u"& Name : End Sub\n"
                   u"End Class\nSet one = New Tracker : one.Name = \"a\"\nSet two = New Tracker : "
                   u"two.Name = \"b\""),
              S_OK)
        << lastError;
    EXPECT_TRUE(Log().empty());
    h->script->Close();
    EXPECT_EQ(Log(), (std::vector<WString>{u"bye a", u"bye b"}));
}

// The Helper instance is stored in a host property and read back through it: Note is a plain
// member, and Owner(5) goes through the class's default function Run.
TEST_F(VbsEngineTest, ClassInstancesCrossIntoTheHost) {
    ASSERT_EQ(h->SetState(SCRIPTSTATE_STARTED), S_OK);
    // a script object stored in a host property and called back through Invoke
    ASSERT_EQ(
        Exec(u"Class Helper\nPublic Default Function Run(x) : Run = \"ran \" & x : End Function\n"
             u"Public Note\nEnd Class\n"
             u"Set h = New Helper : h.Note = \"kept\"\nSet Layers(2).Owner = h\n"
             u"Application.Log Layers(2).Owner.Note & \":\" & Layers(2).Owner(5)"),
        S_OK)
        << lastError;
    EXPECT_EQ(Log(), std::vector<WString>{u"kept:ran 5"});
    // The raw pointer is borrowed from the layer's owner_, which keeps its own reference, so it
    // stays valid after the engine is destroyed below.
    IDispatch* owner = app->layers_->items_[1]->owner_.Get();
    ASSERT_NE(owner, nullptr);
    ComVariant r;
    ComVariant arg(int32_t(7));
    // DISPID_VALUE invokes the default member Run with 7, giving "ran 7".
    ASSERT_EQ(InvokeHelper(owner, DISPID_VALUE, DISPATCH_METHOD, &arg, 1, r.Receive()), S_OK);
    EXPECT_EQ(WString(BstrView(r.bstrVal)), u"ran 7");
    // after the engine is gone the object answers nothing, safely
    h.reset();
    DISPID id = 0;
    EXPECT_EQ(GetDispId(owner, u"Note", &id), DISP_E_UNKNOWNNAME);
    EXPECT_TRUE(FAILED(InvokeHelper(owner, DISPID_VALUE, DISPATCH_METHOD, &arg, 1, r.Receive())));
}

}  // namespace

namespace {

// An expression evaluated record by record is compiled once and still
// reads each record's values; a syntax error is not kept.
TEST_F(VbsEngineTest, ExpressionsAreCompiledOncePerText) {
    // The Dim runs before the engine is started. n starts Empty, which counts as 0 in the first n
    // + 1.
    ASSERT_EQ(Exec(u"Dim n"), S_OK);
    ASSERT_EQ(h->SetState(SCRIPTSTATE_STARTED), S_OK);
    // ScriptExpressionCompileCount is cumulative, so only its difference from here on is checked.
    const uint64_t before = ScriptExpressionCompileCount();
    for (int i = 0; i < 100000; ++i) {
        // Two statement texts alternate here, but only the expression "n * 2" is measured. Its
        // single compilation still sees n rise on each turn, giving 2 * (i + 1), for example
        // 200000 after the last turn.
        ASSERT_EQ(Exec(i % 1000 ? u"n = n + 1" : u"n = 0 + n + 1"), S_OK);
        ComVariant v = Eval(u"n * 2"), n;
        ASSERT_EQ(VariantChangeType(&n, &v, 0, VT_I4), S_OK);
        ASSERT_EQ(n.lVal, 2 * (i + 1));
    }
    EXPECT_EQ(ScriptExpressionCompileCount() - before, 1u);
    // A new expression text is compiled once more, raising the count to 2. After 100000 increments
    // n is 100000, so this gives "100000.5".
    EXPECT_EQ(EvalText(u"n + 0.5"), u"100000.5");
    EXPECT_EQ(ScriptExpressionCompileCount() - before, 2u);
    // A text with a syntax error evaluates to VT_EMPTY and is not kept, so evaluating it again
    // compiles and reports again, giving two errors.
    ComVariant bad = Eval(u"n +");
    EXPECT_EQ(bad.vt, VT_EMPTY);
    Eval(u"n +");
    EXPECT_EQ(h->site.errors.size(), 2u) << "each evaluation of a bad text reports";
}

// Fixed 2026-12: the engine never asked its site whether to go on, so a
// script that never ended held its thread for good. Loops and procedure
// calls now ask the site's interrupt poll; a stop ends the script with the
// interrupt error, reported at the loop, and no On Error Resume Next, no
// loop around an error and no swallowing built-in keeps it going.
TEST_F(VbsEngineTest, TheSitesPollStopsAScriptThatNeverEnds) {
    // queryContinue answers S_FALSE (stop) once the site has counted stopAfter polls and S_OK (go
    // on) before that. stopAfter is read on each poll, so later changes apply.
    ASSERT_EQ(h->SetState(SCRIPTSTATE_STARTED), S_OK);
    int stopAfter = 0;
    h->site.queryContinue = [&] { return h->site.polls >= stopAfter ? S_FALSE : S_OK; };
    constexpr uint32_t kAnyLine = ~0u;  // several loops may be the one stopped
    struct Case {
        const char16_t* code;
        uint32_t line;  // where the stop is reported, 0-based
    };
    // Each case loops for ever in a different way. The counter reset inside a For, the loops
    // nested under On Error Resume Next, the For Each over an array and the endless default
    // property reached through IsNumeric each have to reach the poll and stop.
    const Case cases[] = {
        {u"Do : Loop", 0},
        {u"n = 0\nWhile True\n  n = n + 1\nWend", 1},
        {u"For i = 1 To 2\n  i = 1\nNext", 0},
        {u"Sub Spin()\n  Spin2\nEnd Sub\nSub Spin2()\nEnd Sub\nDo\n  Spin\nLoop", kAnyLine},
        {u"On Error Resume Next\nDo\n  Do Until False : Loop\nLoop", 2},
        {u"Dim a(2)\nDo\n  For Each x In a : Next\nLoop", kAnyLine},
        {u"Class C\n  Public Default Property Get V\n    Do : Loop\n  End Property\nEnd Class\n"
         u"Set o = New C\nDo\n  b = IsNumeric(o)\nLoop",
         kAnyLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text::ToUtf8(c.code));
        h->site.errors.clear();
        h->site.polls = 0;
        // With stopAfter 3, the third poll stops the script, and the check below requires that no
        // poll follows the stop.
        stopAfter = 3;  // some polls first: the script is under way
        EXPECT_EQ(Exec(c.code), SCRIPT_E_REPORTED);
        ASSERT_EQ(h->site.errors.size(), 1u);
        // The stop is reported as E_ABORT with the description "Operation aborted", whatever
        // construct was running.
        EXPECT_EQ(h->site.errors[0].scode, E_ABORT);
        EXPECT_EQ(h->site.errors[0].description, u"Operation aborted");
        if (c.line != kAnyLine) {
            EXPECT_EQ(h->site.errors[0].line, c.line);
        }
        EXPECT_EQ(h->site.polls, 3);
    }
    // The stop does not outlive the run; a poll that lets the script go on
    // costs it nothing, and a short script is hardly asked.
    stopAfter = 1 << 30;
    h->site.polls = 0;
    h->site.errors.clear();
    // On a clock that stands still only the count of turns brings a poll.
    sys::FakeClock still;
    sys::SetClock(&still);
    EXPECT_EQ(Exec(u"k = 0\nFor i = 1 To 100000\n  k = k + 1\nNext"), S_OK);
    // The real clock is restored before EvalText, so the rest of the test does not run on the
    // frozen clock.
    sys::SetClock(nullptr);
    EXPECT_EQ(EvalText(u"k"), u"100000");
    EXPECT_GE(h->site.polls, 100000 / kScriptUnitsPerPoll);
    EXPECT_LE(h->site.polls, 100000 / kScriptUnitsPerPoll + 1);
    EXPECT_TRUE(h->site.errors.empty());
}

// A script that piles up data (strings, arrays, objects) ends with "Out of
// memory" at what scripts may hold together, not with the machine's memory
// (a string doubled itself to 1.5 GB, an array of long strings grew past
// 3.8 GB); On Error Resume Next traps it, the memory is given back when the
// data goes, and the engine goes on.
TEST_F(VbsEngineTest, RunawayMemoryEndsWithOutOfMemory) {
    // The limit is 64 << 20, that is 67,108,864 bytes for all script data together. The baseline
    // is taken after it is set, so each case's leftovers can be compared with it.
    ScopedScriptMemoryLimit limit(64 << 20);
    ASSERT_EQ(h->SetState(SCRIPTSTATE_STARTED), S_OK);
    const uint64_t before = ScriptMemoryInUse();
    // The three untrapped cases grow an array of million-character strings, double a string until
    // it fails, and make one array of 10,000,001 elements.
    const char16_t* untrapped[] = {
        u"Dim c() : ReDim c(0) : k = 0\n"
        u"Do : ReDim Preserve c(k) : c(k) = Space(1000000) : k = k + 1 : Loop",
        u"s = \"x\" : Do : s = s & s : Loop",
        u"ReDim big(10000000)",
    };
    for (const char16_t* code : untrapped) {
        SCOPED_TRACE(text::ToUtf8(code));
        h->site.errors.clear();
        EXPECT_EQ(Exec(code), SCRIPT_E_REPORTED);
        ASSERT_EQ(h->site.errors.size(), 1u);
        EXPECT_EQ(h->site.errors[0].description, u"Out of memory");
        // After each failure the variables any case may have filled are emptied. Usage must then
        // fall back to within 1 MB (1 << 20) of the baseline before the next case starts.
        EXPECT_EQ(Exec(u"c = Empty : s = Empty : big = Empty"), S_OK);
        EXPECT_LT(ScriptMemoryInUse(), before + (1 << 20));
    }
    // Trapped, in a procedure whose data goes when it returns: strings in an
    // array, and objects.
    h->site.errors.clear();
    // Fill traps the failure with On Error Resume Next. With the array doubling from 0, k > 100
    // shows the loop got well under way before Out of memory, error number 7. Erase and the
    // procedure's return free the data.
    ASSERT_EQ(Exec(u"Class Item : Public a, b : End Class\n"
                   u"Function Fill(objects)\n"
                   u"  On Error Resume Next\n"
                   u"  Dim c() : ReDim c(0) : k = 0\n"
                   u"  Do\n"
                   u"    If k > UBound(c) Then ReDim Preserve c(2 * k)\n"
                   u"    If Err.Number <> 0 Then Exit Do\n"
                   u"    If objects Then\n"
                   u"      Set c(k) = New Item\n"
                   u"    Else\n"
                   u"      c(k) = Space(100000)\n"
                   u"    End If\n"
                   u"    If Err.Number <> 0 Then Exit Do\n"
                   u"    k = k + 1\n"
                   u"  Loop\n"
                   u"  Erase c\n"
                   u"  Fill = Err.Number & \" \" & Err.Description & \" \" & (k > 100)\n"
                   u"End Function\n"
                   u"r1 = Fill(False) : r2 = Fill(True)"),
              S_OK);
    EXPECT_TRUE(h->site.errors.empty());
    EXPECT_EQ(EvalText(u"r1"), u"7 Out of memory True");
    EXPECT_EQ(EvalText(u"r2"), u"7 Out of memory True");
    // Both trapped runs gave their memory back, and the engine still works afterwards, as the
    // final Eval shows.
    EXPECT_LT(ScriptMemoryInUse(), before + (1 << 20));
    EXPECT_EQ(EvalText(u"Len(Space(1000)) & \" still fine\""), u"1000 still fine");
}

}  // namespace
