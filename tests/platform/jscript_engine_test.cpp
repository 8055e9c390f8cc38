// The "JScript" engine against the test object model: realistic scripts,
// events through connection points, errors, expressions, re-entrancy.
#include "platform/scripting/jscript_engine.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

#include "platform/scripting/jscript_internal.h"
#include "tests/platform/com_test_model.h"
#include "tests/platform/script_test_site.h"

using namespace testmodel;
using scripttest::Harness;

namespace {

std::string U8(WStringView s) {
    return text::ToUtf8(s);
}

// The application (global members), its layers, and ThisEvent, registered
// with the flags the program uses.
struct JsFixture : ::testing::Test {
    JsFixture() : app(new Application), event(new Event) {
        for (auto* n : {u"Roads", u"Rivers", u"Wells"}) {
            ComVariant arg(n), out;
            CallMethod(app->layers_.Get(), u"Add", &arg, 1, &out);
        }
        js.AddItem(u"Application", app.Get(), &Application::Class(),
                   SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE | SCRIPTITEM_GLOBALMEMBERS);
        js.AddItem(u"ThisEvent", event.Get(), &Event::Class(),
                   SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE | SCRIPTITEM_GLOBALMEMBERS);
        js.AddItem(u"Layer", layer(0), &Layer::Class(), SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE);
        appRefs = app->RefCount();  // the fixture's and the site's
        eventRefs = event->RefCount();
    }
    Layer* layer(int i) { return app->layers_->items_[i].Get(); }
    std::vector<std::string> Log() {
        std::vector<std::string> r;
        for (auto& l : app->log_) r.push_back(U8(l));
        return r;
    }
    std::string Errors() {
        std::string r;
        for (auto& e : js.site.errors)
            r += U8(e.description) + " @" + std::to_string(e.line) + "\n";
        return r;
    }
    // Runs a script that makes objects by the thousand and checks its last
    // log line, that far fewer than that are left while the engine runs,
    // and that none is once it closes.
    void RunChurn(const char16_t* script, const std::string& last) {
        js.SetState(SCRIPTSTATE_STARTED);
        const int before = Field::live;
        ASSERT_EQ(js.Run(script), S_OK) << Errors();
        EXPECT_EQ(Log().back(), last);
        EXPECT_LT(Field::live - before, 1000);
        js.script->Close();
        EXPECT_EQ(Field::live, before);
    }
    ComPtr<Application> app;
    ComPtr<Event> event;
    uint32_t appRefs = 0, eventRefs = 0;
    Harness js{u"JScript"};
};

using Strings = std::vector<std::string>;

}  // namespace

TEST(JScriptRegistry, CreatedByName) {
    CLSID clsid;
    EXPECT_TRUE(ScriptEngineClsid(u"jscript", &clsid));
    EXPECT_EQ(clsid, CLSID_JScriptEngine);
    ComPtr<IActiveScript> s;
    EXPECT_EQ(CreateScriptEngine(u"NoSuchScript", IID_IActiveScript, s.ReceiveVoid()),
              CLASS_E_CLASSNOTAVAILABLE);
}

// The wrapper tables: entries put, found and erased in any order (keys
// that crowd the same slots included) read back as a standard map does.
TEST(JScriptWrapperTable, AgreesWithAStandardMapThroughChurn) {
    jscript::PtrMap<int> map;
    std::unordered_map<const void*, int> expected;
    std::mt19937 random(7);
    static char base[1 << 16];
    for (int round = 0; round < 200000; ++round) {
        // Aligned addresses from a small range, as heap objects are.
        const void* key = base + 16 * (random() % 4096);
        switch (random() % 3) {
            case 0:
                map.Put(key, round);
                expected[key] = round;
                break;
            case 1:
                map.Erase(key);
                expected.erase(key);
                break;
            default: {
                int* found = map.Find(key);
                auto it = expected.find(key);
                ASSERT_EQ(found != nullptr, it != expected.end());
                if (found) {
                    ASSERT_EQ(*found, it->second);
                }
            }
        }
        ASSERT_EQ(map.Size(), expected.size());
    }
    size_t seen = 0;
    map.ForEach([&](const void* key, int value) {
        ++seen;
        EXPECT_EQ(expected.at(key), value);
    });
    EXPECT_EQ(seen, expected.size());
}

TEST_F(JsFixture, PropertiesCollectionsAndGlobalMembers) {
    ASSERT_EQ(js.SetState(SCRIPTSTATE_STARTED), S_OK);
    ASSERT_EQ(js.Run(uR"(
        // Qualified and unqualified (global member) access.
        Application.Caption = "Roads: " + Application.Layers(1).Name;
        Log(Caption);
        Log("count " + Layers.Count);
        // Properties with arguments are called like functions.
        Log("text [" + Text(0) + "]");
        var rivers = Layers("rivers");
        rivers.Visible = false;
        Log(rivers.Name + " visible " + rivers.Visible);
        Log("miss " + (Layers("Lakes") === null));
        Log("prop " + UserProperties("none"));
        // The same object gives the same wrapper.
        Log("same " + (Layers(2) === rivers));
        // Optional arguments and defaults.
        Log("sum " + Layers(1).Sum(1) + " " + Layers(1).Sum(1, 2, 0.5));
        // The default member of a field.
        Fields("NAME").Value = "abc";
        Log("field " + Fields("NAME"));
    )"),
              S_OK)
        << Errors();
    EXPECT_EQ(Log(),
              (Strings{"Roads: Roads", "count 3", "text []", "Rivers visible false", "miss true",
                       "prop undefined", "same true", "sum 11 3.5", "field abc"}));
    EXPECT_FALSE(layer(1)->visible_);
    EXPECT_TRUE(js.site.errors.empty()) << Errors();
}

TEST_F(JsFixture, EnumeratorLoopsOverCollections) {
    js.SetState(SCRIPTSTATE_STARTED);
    ASSERT_EQ(js.Run(uR"(
        var names = [];
        for (var e = new Enumerator(Layers); !e.atEnd(); e.moveNext())
            names.push(e.item().Name);
        Log(names.join(","));
        e.moveFirst();
        Log(e.item().Name + " " + e.atEnd());
        var empty = new Enumerator();
        Log("empty " + empty.atEnd() + " " + empty.item());
    )"),
              S_OK)
        << Errors();
    EXPECT_EQ(Log(), (Strings{"Roads,Rivers,Wells", "Roads false", "empty true undefined"}));
    EXPECT_NE(js.Run(u"new Enumerator(42);"), S_OK);
    ASSERT_EQ(js.site.errors.size(), 1u);
    EXPECT_EQ(U8(js.site.errors[0].description), "Object is not a collection");
}

TEST_F(JsFixture, ScriptletsFireThroughConnectionPointsInOrder) {
    // Code parsed before the start waits; procedures persist across texts.
    ASSERT_EQ(js.Run(u"function note(s) { Log(s); }\nnote('immediate');"), S_OK);
    EXPECT_TRUE(app->log_.empty());
    // The source interface spells it "OnStartup"; the table's "OnStartUp" binds.
    ASSERT_EQ(js.Scriptlet(u"Application", u"OnStartUp", u"note('start 1');"), S_OK);
    ASSERT_EQ(js.Scriptlet(u"Application", u"OnStartUp", u"note('start 2');"), S_OK);
    ASSERT_EQ(js.Scriptlet(u"Layer", u"OnOpen", u"note('open ' + Layer.Name);"), S_OK);
    EXPECT_EQ(app->FireEvent(kOnStartUp), 0u);  // not connected yet
    ASSERT_EQ(js.SetState(SCRIPTSTATE_CONNECTED), S_OK);
    EXPECT_EQ(Log(), (Strings{"immediate"}));
    app->FireEvent(kOnStartUp);
    layer(0)->FireEvent(kOnOpen);
    layer(1)->FireEvent(kOnOpen);  // not a named item: nobody listens
    EXPECT_EQ(Log(), (Strings{"immediate", "start 1", "start 2", "open Roads"}));
    // Disconnected: nothing runs; new code still runs; reconnecting hooks up
    // handlers added in between.
    app->log_.clear();
    ASSERT_EQ(js.SetState(SCRIPTSTATE_DISCONNECTED), S_OK);
    EXPECT_EQ(app->Point().SinkCount(), 0u);
    app->FireEvent(kOnStartUp);
    ASSERT_EQ(js.Run(u"note('while disconnected');"), S_OK);
    ASSERT_EQ(js.Scriptlet(u"Application", u"onshutdown", u"note('bye');"), S_OK);
    ASSERT_EQ(js.SetState(SCRIPTSTATE_CONNECTED), S_OK);
    EXPECT_EQ(app->Point().SinkCount(), 1u);
    app->FireEvent(kOnShutDown);
    EXPECT_EQ(Log(), (Strings{"while disconnected", "bye"}));
    // Closing unadvises everything and releases the items.
    js.script->Close();
    EXPECT_EQ(app->Point().SinkCount(), 0u);
    EXPECT_EQ(layer(0)->Point().SinkCount(), 0u);
    EXPECT_EQ(app->RefCount(), appRefs);
    EXPECT_EQ(event->RefCount(), eventRefs);
    std::vector<SCRIPTSTATE> want = {SCRIPTSTATE_INITIALIZED, SCRIPTSTATE_STARTED,
                                     SCRIPTSTATE_CONNECTED,   SCRIPTSTATE_DISCONNECTED,
                                     SCRIPTSTATE_CONNECTED,   SCRIPTSTATE_CLOSED};
    EXPECT_EQ(js.site.states, want);
}

TEST_F(JsFixture, HandlersAnswerThroughTheEventObject) {
    js.SetState(SCRIPTSTATE_CONNECTED);
    ASSERT_EQ(js.Scriptlet(u"Layer", u"OnClose",
                           uR"(
        if (ThisEvent.Name == "OnClose") {
            ThisEvent.Result = false;
            MessageText = "Layer " + Layer.Name + " is in use";
        }
    )"),
              S_OK);
    event->name_ = u"OnClose";
    VariantFromBool(event->result_.Receive(), true);
    layer(0)->FireEvent(kOnClose);
    EXPECT_EQ(event->result_.vt, VT_BOOL);
    EXPECT_EQ(event->result_.boolVal, VARIANT_FALSE);
    EXPECT_EQ(U8(event->messageText_), "Layer Roads is in use");
    // Reading Name outside an event is an error the engine reports and survives.
    event->name_.clear();
    layer(0)->FireEvent(kOnClose);
    ASSERT_EQ(js.site.errors.size(), 1u);
    EXPECT_EQ(js.site.errors[0].scode, E_FAIL);
    EXPECT_EQ(U8(js.site.errors[0].lineText), "        if (ThisEvent.Name == \"OnClose\") {");
    EXPECT_EQ(js.site.errors[0].line, 1u);
}

TEST_F(JsFixture, ErrorsReportLineAndSourceAndLeaveTheEngineUsable) {
    js.SetState(SCRIPTSTATE_STARTED);
    const char16_t* script =
        u"var a = 1;\n"
        u"Log('one');\n"
        u"Layers(1).Fail(2);\n"
        u"Log('not reached');\n"
        u"var b = 2;";
    EXPECT_EQ(js.Run(script, 0x1234, 10), SCRIPT_E_REPORTED);
    ASSERT_EQ(js.site.errors.size(), 1u);
    auto& e = js.site.errors[0];
    EXPECT_EQ(e.line, 12u);  // startingLine + 0-based line
    EXPECT_EQ(e.column, 0);  // duktape gives no columns
    EXPECT_EQ(e.context, 0x1234u);
    EXPECT_EQ(U8(e.lineText), "Layers(1).Fail(2);");
    EXPECT_EQ(U8(e.description), "The layer is not open.");
    EXPECT_EQ(e.scode, E_FAIL);
    EXPECT_EQ(U8(e.source), "Layer");  // the host's exception source
    EXPECT_EQ(Log(), (Strings{"one"}));
    // Other kinds of error.
    struct Case {
        const char16_t* code;
        const char* description;
        uint32_t line;
        SCODE scode;
        const char* source;
    } cases[] = {
        {u"var x = 1;\nnosuch.prop = 1;", "'nosuch' is undefined", 1, MakeScriptError(5009),
         "JScript runtime error"},
        {u"\n\nvar = ;", "Syntax error", 2, MakeScriptError(1002), "JScript compilation error"},
        {u"Layers(1).Fail(1);", "Invalid procedure call or argument", 0, E_INVALIDARG,
         "JScript runtime error"},
        {u"Layers(9);", "Invalid procedure call or argument", 0, E_INVALIDARG,
         "JScript runtime error"},
        {u"throw new Error('custom');", "custom", 0, MakeScriptError(5022),
         "JScript runtime error"},
        {u"Layers(1).Sum('x');", "Type mismatch", 0, DISP_E_TYPEMISMATCH, "JScript runtime error"},
    };
    for (auto& c : cases) {
        js.site.errors.clear();
        EXPECT_EQ(js.Run(c.code), SCRIPT_E_REPORTED) << U8(c.code);
        ASSERT_EQ(js.site.errors.size(), 1u) << U8(c.code);
        auto& r = js.site.errors[0];
        EXPECT_NE(U8(r.description).find(c.description), std::string::npos)
            << U8(c.code) << " -> " << U8(r.description);
        EXPECT_EQ(r.line, c.line) << U8(c.code);
        EXPECT_EQ(r.scode, c.scode) << U8(c.code);
        EXPECT_EQ(U8(r.source), c.source) << U8(c.code);
    }
    // Still usable, and earlier globals are still there.
    js.site.errors.clear();
    EXPECT_EQ(js.Run(u"Log('after ' + a);"), S_OK);
    EXPECT_EQ(Log().back(), "after 1");
}

TEST_F(JsFixture, ExpressionsEvaluateToVariants) {
    js.SetState(SCRIPTSTATE_STARTED);
    js.Run(u"var limit = 2.5;");
    ComVariant v;
    ASSERT_EQ(js.Eval(u"Layers.Count * 2", v.Receive()), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 6);
    ASSERT_EQ(js.Eval(u"limit", v.Receive()), S_OK);
    EXPECT_EQ(v.vt, VT_R8);
    ASSERT_EQ(js.Eval(u"Caption + '\u00E9\U0001F600'", v.Receive()), S_OK);
    EXPECT_EQ(BstrView(v.bstrVal), u"Map\u00E9\U0001F600");
    // Characters beyond the BMP are two UTF-16 units in script too.
    ASSERT_EQ(js.Eval(u"'\U0001F600'.length + Caption.length", v.Receive()), S_OK);
    EXPECT_EQ(v.lVal, 5);
    ASSERT_EQ(js.Eval(u"Layers(3)", v.Receive()), S_OK);
    EXPECT_EQ(v.vt, VT_DISPATCH);
    EXPECT_EQ(v.pdispVal, static_cast<IDispatch*>(layer(2)));
    // null is an object reference to nothing, as hosts expect of JScript.
    ASSERT_EQ(js.Eval(u"null", v.Receive()), S_OK);
    EXPECT_EQ(v.vt, VT_DISPATCH);
    EXPECT_EQ(v.pdispVal, nullptr);
    ASSERT_EQ(js.Eval(u"Layers(1).Visible && limit > 2", v.Receive()), S_OK);
    EXPECT_EQ(v.vt, VT_BOOL);
    EXPECT_EQ(v.boolVal, VARIANT_TRUE);
    // Dates both ways, in local wall-clock time.
    ASSERT_EQ(js.Eval(u"new Date(2024, 1, 29, 18, 0, 0)", v.Receive()), S_OK);
    EXPECT_EQ(v.vt, VT_DATE);
    EXPECT_DOUBLE_EQ(v.date, 45351.75);
    ASSERT_EQ(js.Run(u"When = new Date(2000, 0, 1, 12, 30, 0);"), S_OK);
    EXPECT_NEAR(app->when_, 36526 + 12.5 / 24, 1e-9);
    ASSERT_EQ(js.Eval(u"When.getFullYear() * 100 + When.getMinutes()", v.Receive()), S_OK);
    EXPECT_EQ(v.lVal, 200030);
    // A failing expression reports and leaves the result empty.
    EXPECT_EQ(js.Eval(u"nosuch + 1", v.Receive()), SCRIPT_E_REPORTED);
    EXPECT_EQ(v.vt, VT_EMPTY);
    ASSERT_EQ(js.site.errors.size(), 1u);
    EXPECT_FALSE(js.site.errors[0].hasLineText && js.site.errors[0].lineText.empty() &&
                 js.site.errors[0].line != 0);
}

TEST_F(JsFixture, ReentrantEventsAndScriptVariablesWin) {
    js.SetState(SCRIPTSTATE_CONNECTED);
    ASSERT_EQ(js.Scriptlet(u"Application", u"OnStartUp",
                           u"Log('start begin');\nRaise(30);\nLog('start end');"),
              S_OK);
    ASSERT_EQ(js.Scriptlet(u"Application", u"OnTimer", u"Log('timer');"), S_OK);
    // A second engine listening to the same object runs in between.
    Harness other(u"JScript");
    other.AddItem(u"App", app.Get(), &Application::Class(),
                  SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE);
    ASSERT_EQ(other.Scriptlet(u"App", u"OnTimer", u"App.Log('other timer');"), S_OK);
    ASSERT_EQ(other.SetState(SCRIPTSTATE_CONNECTED), S_OK);
    app->FireEvent(kOnStartUp);
    EXPECT_EQ(Log(), (Strings{"start begin", "timer", "other timer", "start end"}));
    // A script's own variable or function shadows a global member.
    app->log_.clear();
    ASSERT_EQ(js.Run(u"var Caption = 'mine';\nfunction Execute(x) { return 'js ' + x; }\n"
                     u"Log(Caption + ' ' + Execute(1) + ' ' + Application.Caption);"),
              S_OK)
        << Errors();
    EXPECT_EQ(Log(), (Strings{"mine js 1 Map"}));
    EXPECT_EQ(U8(app->caption_), "Map");
}

TEST_F(JsFixture, GlobalDispatchCallsScriptProcedures) {
    js.SetState(SCRIPTSTATE_STARTED);
    ASSERT_EQ(js.Run(u"function twice(x) { return x * 2; }\nvar counter = 7;"), S_OK);
    ComPtr<IDispatch> global;
    ASSERT_EQ(js.script->GetScriptDispatch(nullptr, global.Receive()), S_OK);
    ComVariant arg(21), r;
    ASSERT_EQ(CallMethod(global.Get(), u"twice", &arg, 1, r.Receive()), S_OK);
    EXPECT_EQ(r.lVal, 42);
    ASSERT_EQ(GetProperty(global.Get(), u"COUNTER", r.Receive()), S_OK);  // any spelling
    EXPECT_EQ(r.lVal, 7);
    ComVariant nine(9);
    ASSERT_EQ(PutProperty(global.Get(), u"counter", nine), S_OK);
    ASSERT_EQ(js.Eval(u"counter", r.Receive()), S_OK);
    EXPECT_EQ(r.lVal, 9);
    DISPID id;
    EXPECT_EQ(GetDispId(global.Get(), u"nothing_here", &id), DISP_E_UNKNOWNNAME);
    // A script object handed to COM comes back as itself.
    ASSERT_EQ(js.Run(u"var tag = {kind: 'tag'}; Layers(1).Owner = tag;\n"
                     u"Log('back ' + (Layers(1).Owner === tag) + ' ' + Layers(1).Owner.kind);"),
              S_OK)
        << Errors();
    EXPECT_EQ(Log().back(), "back true tag");
    // Closing the engine leaves outside references harmless.
    js.script->Close();
    EXPECT_EQ(CallMethod(global.Get(), u"twice", &arg, 1, r.Receive()), E_UNEXPECTED);
    layer(0)->owner_.Reset();
}

// Objects made anew for every request do not pile up in the wrapper table
// of a long-running engine.
TEST_F(JsFixture, ShortLivedObjectsAreReleased) {
    RunChurn(
        u"var keep = Scratch(); keep.Value = -1;\n"
        u"for (var i = 0; i < 3000; i++) { var f = Scratch(); f.Value = i; }\n"
        u"Log('' + keep + ' ' + (keep === keep));",
        "-1 true");
}

// While objects come and go by the thousand, whatever the script still holds
// (an array, a closure) goes on standing for its own object.
TEST_F(JsFixture, HeldObjectsOutliveChurn) {
    RunChurn(
        u"var kept = [], closures = [];\n"
        u"for (var i = 0; i < 3000; i++) {\n"
        u"  var f = Scratch(); f.Value = i;\n"
        u"  if (i % 100 == 0) { kept.push(f); closures.push((function (g) {\n"
        u"      return function () { return g.Value; }; })(f)); }\n"
        u"}\n"
        u"var bad = 0;\n"
        u"for (var k = 0; k < kept.length; k++) {\n"
        u"  if (kept[k].Value !== k * 100 || closures[k]() !== k * 100) bad++;\n"
        u"  if (kept[k] !== kept[k] || kept[k] === kept[(k + 1) % kept.length]) bad++;\n"
        u"}\n"
        u"Log('bad ' + bad + ' ' + kept.length);",
        "bad 0 30");
}

// A new object takes over the wrapper of the one before only once nothing
// can see that one: not a variable, an array, an argument on the stack or a
// member function taken off it.
TEST_F(JsFixture, WrappersOfDroppedObjectsServeTheNextOnes) {
    RunChurn(
        u"function same(a, b) { return a === b; }\n"
        u"var kept = [], fns = [], bad = 0;\n"
        u"for (var i = 0; i < 600; i++) {\n"
        u"  Scratch().Value = -i;\n"
        u"  if (i % 10 == 0) { var k = Scratch(); k.Value = i; kept.push(k); }\n"
        u"  if (i % 50 == 0) {\n"
        u"    var t = Scratch(); t.Value = i; fns.push(t.Twice); t = null;\n"
        u"  }\n"
        u"  if (same(Scratch(), Scratch())) bad++;\n"
        u"}\n"
        u"for (var j = 0; j < kept.length; j++) {\n"
        u"  if (kept[j].Value !== j * 10) bad++;\n"
        u"  if (j > 0 && kept[j] === kept[j - 1]) bad++;\n"
        u"}\n"
        u"var twice = [];\n"
        u"for (var m = 0; m < fns.length; m++) twice.push(fns[m]());\n"
        u"Log('bad ' + bad + ' ' + kept.length + ' ' + twice.join(','));",
        "bad 0 60 0,100,200,300,400,500,600,700,800,900,1000,1100");
}

// A member function taken off a short-lived object calls that object, however
// many objects came and went since; a member call o.m() calls o's member,
// whichever objects of the same or other types made the same call before.
TEST_F(JsFixture, MemberFunctionsKeepTheirObject) {
    js.SetState(SCRIPTSTATE_STARTED);
    ASSERT_EQ(js.Run(u"var fns = [], direct = [];\n"
                     u"for (var i = 0; i < 2000; i++) {\n"
                     u"  var f = Scratch(); f.Value = i;\n"
                     u"  if (i % 250 == 0) { fns.push(f.Twice); direct.push(f.Twice()); }\n"
                     u"}\n"
                     u"var r = [];\n"
                     u"for (var k = 0; k < fns.length; k++) r.push(fns[k]());\n"
                     u"Log(r.join(','));\n"
                     u"Log(direct.join(','));\n"
                     u"var a = Layers(1), b = Layers(2);\n"
                     u"b.Rename('Second'); a.Rename('First');\n"
                     u"Log(a.Name + ' ' + b.Name + ' ' + a.Sum(1, 2) + ' ' + b.Sum(3));"),
              S_OK)
        << Errors();
    EXPECT_EQ(Log(), (Strings{"0,500,1000,1500,2000,2500,3000,3500",
                              "0,500,1000,1500,2000,2500,3000,3500", "First Second 3 13"}));
}

// A handler may close its own engine (a host stopping from inside a script):
// the running code ends on a heap that goes when it returns; the named items
// are gone at once, so the rest of the handler fails quietly.
TEST_F(JsFixture, HandlerClosesItsOwnEngine) {
    js.SetState(SCRIPTSTATE_CONNECTED);
    ASSERT_EQ(js.Scriptlet(u"Application", u"OnTimer", u"Execute('stop'); Log('still running');"),
              S_OK);
    app->onExecute = [&] { js.script->Close(); };
    app->FireEvent(kOnTimer);
    app->onExecute = nullptr;
    EXPECT_EQ(Log(), (Strings{"execute:stop"}));
    EXPECT_TRUE(js.site.errors.empty());
    SCRIPTSTATE state;
    js.script->GetScriptState(&state);
    EXPECT_EQ(state, SCRIPTSTATE_CLOSED);
    EXPECT_EQ(app->Point().SinkCount(), 0u);
    EXPECT_EQ(js.Run(u"Log('x');"), E_UNEXPECTED);
    EXPECT_EQ(app->RefCount(), appRefs);
}

// A named item read once keeps answering its object; assigning to its name
// or declaring it still makes a script variable; code that runs on after
// its engine closed finds the name null.
TEST_F(JsFixture, ItemNamesAfterTheFirstRead) {
    js.SetState(SCRIPTSTATE_CONNECTED);
    ASSERT_EQ(js.Run(uR"(
        var first = Layer;
        Log("same " + (Layer === first) + " " + Layer.Name);
        Layer = 5;
        Log("assigned " + Layer + " " + first.Name);
        Log(typeof ThisEvent);
    )"),
              S_OK)
        << Errors();
    ASSERT_EQ(js.Run(u"var ThisEvent;\nLog(typeof ThisEvent);"), S_OK) << Errors();
    ASSERT_EQ(
        js.Scriptlet(u"Application", u"OnTimer",
                     u"var app = Application; Execute('stop'); app.Log(String(Application));"),
        S_OK);
    app->onExecute = [&] { js.script->Close(); };
    app->FireEvent(kOnTimer);
    app->onExecute = nullptr;
    EXPECT_EQ(Log(), (Strings{"same true Roads", "assigned 5 Roads", "object", "undefined",
                              "execute:stop", "null"}));
    EXPECT_TRUE(js.site.errors.empty()) << Errors();
}

// `new` on a host object makes a plain object of the script's and calls no
// member; the object is called as before, and a member call o.m() with no
// arguments still goes to the member.
TEST_F(JsFixture, NewOnAHostObjectMakesAPlainObject) {
    ASSERT_EQ(js.SetState(SCRIPTSTATE_STARTED), S_OK);
    ASSERT_EQ(js.Run(uR"(
        var made = new Layers(1), again = new Layers;
        Log(typeof made + " " + (made.Count === undefined) + " " + (made === again));
        Log(Layers(1).Name + " " + Layers.Count + " " + Layers(1).Sum(4));
    )"),
              S_OK)
        << Errors();
    EXPECT_EQ(Log(), (Strings{"object true false", "Roads 3 14"}));
}

// Reads of a property that fails give the same error every time, and a
// read that succeeds later gives the new value (names read before take a
// shorter way to the member).
TEST_F(JsFixture, RepeatedReadsOfAPropertyAnswerAlike) {
    ASSERT_EQ(js.SetState(SCRIPTSTATE_STARTED), S_OK);
    ASSERT_EQ(js.Run(uR"(
        for (var i = 0; i < 3; ++i) {
            try { Log("name " + ThisEvent.Name); } catch (e) { Log("error " + e.number); }
            Log(typeof ThisEvent.Name);
            if (i == 1) Layer.Name = "Lakes";
            Log(Layer.Name + " " + Layer.Visible + " " + typeof Layer.Owner);
        }
    )"),
              S_OK)
        << Errors();
    EXPECT_EQ(Log(), (Strings{"error -2147467259", "unknown", "Roads true object",
                              "error -2147467259", "unknown", "Lakes true object",
                              "error -2147467259", "unknown", "Lakes true object"}));
}

// A text argument stays the member's while the member runs scripts that
// call members with many other texts; the same text given again, or a new
// string of the same characters, reads the same.
TEST_F(JsFixture, TextArgumentsOutliveNestedCalls) {
    ASSERT_EQ(js.SetState(SCRIPTSTATE_STARTED), S_OK);
    int nested = 0;
    app->onExecute = [&] {
        if (nested++ > 0) return;
        EXPECT_EQ(js.Run(u"for (var i = 0; i < 64; ++i) Log('nested ' + i);"), S_OK) << Errors();
    };
    ASSERT_EQ(js.Run(uR"(
        Execute("first command");
        Log("x" + "y"); Log("xy"); Log(["x", "y"].join(""));
        Execute("first command");
    )"),
              S_OK)
        << Errors();
    app->onExecute = nullptr;
    ASSERT_EQ(app->executed_.size(), 2u);
    for (const WString& c : app->executed_) EXPECT_EQ(U8(c), "first command");
    Strings want{"execute:first command"};
    for (int i = 0; i < 64; ++i) want.push_back("nested " + std::to_string(i));
    for (auto* t : {"xy", "xy", "xy", "execute:first command"}) want.push_back(t);
    EXPECT_EQ(Log(), want);
}

// An expression evaluated record by record is compiled once and still
// reads each record's values.
TEST_F(JsFixture, ExpressionsAreCompiledOncePerText) {
    ASSERT_EQ(js.Run(u"var n = 0;"), S_OK);
    ASSERT_EQ(js.SetState(SCRIPTSTATE_STARTED), S_OK);
    const uint64_t before = ScriptExpressionCompileCount();
    for (int i = 0; i < 100000; ++i) {
        ASSERT_EQ(js.Run(u"n++;"), S_OK);
        ComVariant v;
        ASSERT_EQ(js.Eval(u"n * 2", v.Receive()), S_OK);
        ASSERT_EQ(v.vt, VT_I4);
        ASSERT_EQ(v.lVal, 2 * (i + 1));
    }
    EXPECT_EQ(ScriptExpressionCompileCount() - before, 1u);
    ComVariant v;
    ASSERT_EQ(js.Eval(u"n + 0.5", v.Receive()), S_OK);
    EXPECT_EQ(v.dblVal, 100000.5);
    EXPECT_EQ(ScriptExpressionCompileCount() - before, 2u);
    EXPECT_TRUE(js.site.errors.empty()) << Errors();
}
