// Realistic scripts through the real host, engines, binding and events,
// with the program's item names, order and flags: the program's own objects
// as start-up makes them (Application with its applets, status bar and
// toolbars, configured commands, Map with its layers and Navigation,
// ThisEvent) over a main window and its map on the null display, and no
// object of the test's own. Scripts report as a user's would, through the
// program's message box (the null display logs each one): VBScript with
// MsgBox, JScript by handing a MsgBox to Application.Execute.
#include "app/app_world.h"
#include "core/xml_node.h"
#include "script/script_binding.h"
#include "script_objects.h"
#include "shell/forms/forms.h"

namespace scripttest {
namespace {

class Acceptance : public apptest::AppWorld {
protected:
    void SetUp() override {
        AppWorld::SetUp();
        TheJournal().lines.clear();
        ASSERT_NE(OpenFrame(), nullptr);
        win::SetMainWindow(frame_->GetSafeHwnd());
        for (const char* name : {"Main", "Survey", "Tracker"})
            PutFile(std::string("Program/Applets/") + name + ".zna",
                    std::string("<Zarnip><APPLET name=\"") + name + "\"/></Zarnip>");
        SetLayerFormsFactory(&CreateLayerForms);
        // Three point layers; Roads has a record with a name and lanes.
        for (const char* name : {"Roads", "Rivers", "Towns"}) {
            PutFile(std::string("data/") + name + ".znl",
                    std::string("<Zarnip><LAYER name=\"") + name + "\"/></Zarnip>");
            const std::string cmd = std::string("cd '") + Host("data") + "' && shpcreate " + name +
                                    " point >/dev/null && shpadd " + name +
                                    " 1 2 >/dev/null && dbfcreate " + name +
                                    " -s NAME 20 -n LANES 4 0 >/dev/null && dbfadd " + name +
                                    ".dbf 'Main Street' 2 >/dev/null";
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
            PutFile(
                std::string("data/") + name + ".prj",
                "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,"
                "298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]");
        }
        const std::string copy =
            "cd '" + Host("data") + "' && for e in shp shx dbf; do cp Roads.$e work.$e; done";
        ASSERT_EQ(std::system(copy.c_str()), 0);
        // The global host: the system objects, the applets, the bars.
        scripting_->RegisterSystemObjects(host_.get());
        scripting_->LoadApplets(u"\\Program\\Applets");
        bars_ = std::make_unique<CXmlDocument>();
        ASSERT_TRUE(bars_->Parse(text::FromUtf8(
            "<TOOLBARS><TOOLBAR name=\"Acceptance\">"
            "<TOOLBUTTON command=\"\" name=\"btnOK\"/><TOOLBUTTON command=\"\" name=\"btnA\"/>"
            "<TOOLBUTTON command=\"\" name=\"btnB\"/><TOOLBUTTON command=\"\" name=\"btnC\"/>"
            "<TOOLBUTTON command=\"\" name=\"btnSelf\"/></TOOLBAR></TOOLBARS>")));
        frame_->LoadToolbars(bars_->GetRoot(), host_.get());
        host_->SetScriptStateHr(SCRIPTSTATE_CONNECTED);
        // The last one added is the first: Roads, Rivers, Towns.
        ASSERT_TRUE(
            Run("Map.AddLayerFromFile \"\\data\\Towns.shp\"\nMap.AddLayerFromFile "
                "\"\\data\\Rivers.shp\"\n"
                "Map.AddLayerFromFile \"\\data\\Roads.shp\""));
        ASSERT_EQ(Number("Map.Layers.Count"), 3);
        for (const auto& box : win::MessageBoxLog()) ADD_FAILURE() << text::ToUtf8(box.text);
        win::ClearMessageBoxLog();
    }
    void TearDown() override {
        hosts_.clear();
        kept_.clear();
        AppWorld::TearDown();
        SetLayerFormsFactory(nullptr);
    }

    // A new host with the system objects, as a layer's or an applet's
    // host, that also sees the configured commands. A JScript host gets a
    // function of its own that shows a text in a VBScript MsgBox.
    CScriptHost& NewHost(const char16_t* language = u"VBScript") {
        hosts_.push_back(std::make_unique<CScriptHost>());
        CScriptHost& host = *hosts_.back();
        host.CreateHeap();
        EXPECT_TRUE(host.StartEngine(language));
        scripting_->RegisterSystemObjects(&host);
        if (language == std::u16string_view(u"JScript")) {
            EXPECT_TRUE(host.ExecuteString(
                uR"(function Say(s) { Application.Execute('MsgBox "' + String(s).replace(/"/g, '""') + '"'); })"));
        }
        for (const char16_t* name : {u"btnOK", u"btnA", u"btnB", u"btnC"})
            EXPECT_TRUE(host.AddNamedItem(name, Command(name), 6));
        return host;
    }
    // An object the global host names (a configured command, "Map", ...);
    // the host keeps it alive.
    IDispatch* Command(const char16_t* expression) {
        ComVariant v;
        host_->Evaluate(expression, v.Receive());
        if (v.vt != VT_DISPATCH || !v.pdispVal) return nullptr;
        kept_.emplace_back(v.pdispVal);
        return v.pdispVal;
    }
    // A file under the device root; its device path.
    WString PutDevice(const std::string& rel, const std::string& bytes) {
        PutFile(rel, bytes);
        WString device = u"\\" + text::FromUtf8(rel);
        for (WChar& c : device)
            if (c == u'/') c = u'\\';
        return device;
    }
    std::unique_ptr<CXmlDocument> Xml(const std::string& rel, const std::string& xml) {
        auto doc = std::make_unique<CXmlDocument>();
        EXPECT_TRUE(doc->LoadFile(PutDevice(rel, xml))) << xml;
        return doc;
    }
    // The boxes that are not the scripts' own MsgBox output (script errors).
    static std::vector<std::string> Boxes() {
        std::vector<std::string> out;
        for (const auto& b : win::MessageBoxLog())
            if (b.caption != kSaid) out.push_back(text::ToUtf8(b.caption + u"|" + b.text));
        return out;
    }
    // What the scripts said with MsgBox (its default title), in order.
    static std::vector<std::string> Log() {
        std::vector<std::string> out;
        for (const auto& b : win::MessageBoxLog())
            if (b.caption == kSaid) out.push_back(text::ToUtf8(b.text));
        return out;
    }
    static constexpr const char16_t* kSaid = u"VBScript";

    std::vector<ComPtr<IDispatch>> kept_;
    std::unique_ptr<CXmlDocument> bars_;
    std::vector<std::unique_ptr<CScriptHost>> hosts_;
};

TEST_F(Acceptance, DefaultMembersForGetPutAndCall) {
    CScriptHost& host = NewHost();
    EXPECT_TRUE(
        host.ExecuteString(uR"(
MsgBox Application.Applets(1).Name
Map.Layers("Roads").Visible = False
MsgBox "" & Map("roads").Visible
MsgBox Map("Rivers").Name
Set rs = Map.Layers("Roads").Records
rs.MoveFirst
MsgBox rs.Fields("NAME") & "!"
MsgBox rs("LANES") + 1
MsgBox Application.ToolBars("acceptance")("btnA").Name
)"));
    host.SetScriptState(ScriptState::Started);
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"Main", "False", "Rivers", "Main Street!", "3", "btnA"}));
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
}

TEST_F(Acceptance, ForEachOverNoneAndThreeItems) {
    CScriptHost& host = NewHost();
    EXPECT_TRUE(
        host.ExecuteString(uR"(
n = 0
For Each f In Map.Layers("Towns").Forms
  n = n + 1
Next
MsgBox "none:" & n
For Each layer In Map.Layers
  MsgBox layer.Name
Next
s = ""
For Each a In Application.Applets
  s = s & a.Name & ","
Next
MsgBox s
)"));
    host.SetScriptState(ScriptState::Started);
    EXPECT_EQ(Log(), (std::vector<std::string>{"none:0", "Roads", "Rivers", "Towns",
                                               "Main,Survey,Tracker,"}));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(Acceptance, JScriptEnumeratorOverACollection) {
    CScriptHost& host = NewHost(u"JScript");
    EXPECT_TRUE(
        host.ExecuteString(uR"(
for (var e = new Enumerator(Map.Layers); !e.atEnd(); e.moveNext())
  Say(e.item().Name);
var none = new Enumerator(Map.Layers("Towns").Forms);
Say("none:" + none.atEnd());
Say(Application.Applets(2).Name);
var bars = 0;
for (var b = new Enumerator(Application.ToolBars); !b.atEnd(); b.moveNext())
  if (b.item().Name == "Acceptance") bars++;
Say("bars:" + bars);
)"));
    host.SetScriptState(ScriptState::Started);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Roads", "Rivers", "Towns", "none:true", "Survey",
                                               "bars:1"}));
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
}

// A layer file's host: the system objects, then "Layer".
TEST_F(Acceptance, ProceduresAndScriptletsHookedUpAtConnect) {
    CScriptHost& host = NewHost(u"VBScript");
    host.SetScriptState(ScriptState::Disconnected);
    IDispatch* roads = Command(u"Map.Layers(1)");
    IDispatch* mapObject = Command(u"Map");
    EXPECT_TRUE(host.AddNamedItem(u"Layer", roads, 6));
    auto doc = Xml("Maps/roads.znl", R"(<LAYER OnSelectionChanged="x">
<SYSTEMOBJECTS><Map OnSelectionChanged="MsgBox &quot;attribute&quot;"/></SYSTEMOBJECTS>
</LAYER>)");
    const CXmlNode* map = doc->GetRoot()->FindChild(u"SYSTEMOBJECTS")->GetChild(0);
    EXPECT_TRUE(host.BindElementEvents(map, u"Map"));
    EXPECT_TRUE(
        host.ExecuteString(uR"(
Sub Layer_OnOpen
  MsgBox "open " & ThisEvent.Object.Name
End Sub
Sub Map_OnSelectionChanged
  MsgBox "procedure " & ThisEvent.Name
End Sub
)"));
    host.SetScriptState(ScriptState::Connected);
    FireScriptEvent(roads, 24, true, 0);
    FireScriptEvent(mapObject, 29, true, 0);
    // A procedure defined while disconnected is hooked up at the next
    // connect; the ones hooked up before still run once.
    host.SetScriptState(ScriptState::Disconnected);
    EXPECT_TRUE(host.ExecuteString(u"Sub Map_OnAfterDraw\n  MsgBox \"drawn\"\nEnd Sub"));
    FireScriptEvent(mapObject, 26, true, 0);
    host.SetScriptState(ScriptState::Connected);
    FireScriptEvent(mapObject, 26, true, 0);
    FireScriptEvent(roads, 24, true, 0);
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"open Roads", "attribute", "procedure OnSelectionChanged",
                                        "drawn", "open Roads"}));
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
}

TEST_F(Acceptance, ParameterisedAndByReferencePuts) {
    CScriptHost& host = NewHost();
    EXPECT_TRUE(
        host.ExecuteString(uR"(
Application.StatusBar.Text(1) = "Ready"
Application.StatusBar.Text = "Map"
MsgBox Application.StatusBar.Text(1) & "/" & Application.StatusBar(0)
Application.UserProperties("k") = 5
MsgBox Application.UserProperties("k") + 1
Set rs = CreateAppObject("recordset")
rs.Open "\data\work.shp", 2
rs.MoveFirst
Set pt = rs.Fields.Shape
pt.x = 12.5
Set rs.Fields.Shape = pt
rs.Update
Set lr = Map.Layers("Roads").Records
lr.MoveFirst
MsgBox rs.Fields.Shape.x & " " & lr.Fields.Shape.x
ThisEvent.MessageText = "x"
MsgBox ThisEvent.MessageText
)"));
    host.SetScriptState(ScriptState::Started);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Ready/Map", "6", "12.5 1", "x"}));
    EXPECT_EQ(frame_->GetPaneText(1), u"Ready");
    EXPECT_EQ(frame_->GetPaneText(0), u"Map");
    EXPECT_EQ(ThisEvent().MessageText(), u"x");
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
}

TEST_F(Acceptance, UnqualifiedGlobalMembers) {
    CScriptHost& host = NewHost();
    auto doc = Xml("System/Zarnip.znx", R"X(<Zarnip><BUTTON name="btnOK" onclick="Result = False
Refresh
MsgBox x &amp; &quot;,&quot; &amp; y &amp; &quot;,&quot; &amp; Properties(&quot;ProductVersion&quot;) &amp; &quot;,&quot; &amp; Layers.Count"/></Zarnip>)X");
    EXPECT_TRUE(host.BindElementEvents(doc->GetRoot()->GetChild(0), u"btnOK"));
    EXPECT_TRUE(
        host.ExecuteString(uR"(
Navigation.GotoXY 500000.5, 4649776.25, "T"
Dim Clear
Clear = "mine"
MsgBox Clear
Sub Local
  Dim a
  a = 5
  Execute "MsgBox ""local "" & a"
End Sub
Local
)"));
    host.SetScriptState(ScriptState::Connected);
    SetEventResultBool(true);
    ResetEventState();
    FireScriptEvent(Command(u"btnOK"), 7, true, 0);
    EXPECT_FALSE(GetEventResultBool(true));
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"mine", "local 5", "500000.5,4649776.25,7.1.2.3,3"}));
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
}

TEST_F(Acceptance, OnErrorResumeNextAcrossFailingMembers) {
    CScriptHost& host = NewHost();
    EXPECT_TRUE(
        host.ExecuteString(uR"(
On Error Resume Next
n = ThisEvent.Name
MsgBox Err.Number & "|" & Err.Description & "|" & Err.Source
Err.Clear
v = Application.Properties("Nope")
MsgBox Err.Number & "|" & Err.Description & "|" & Err.Source
Err.Clear
MsgBox Application.Properties("ProductVersion") & "|" & Err.Number
Set b = Application.ToolBars("nosuch")
MsgBox Err.Number
)"));
    host.SetScriptState(ScriptState::Started);
    // E_FAIL keeps its number; E_INVALIDARG is the language's error 5.
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "-2147467259|An exception occurred|VBScript runtime error",
                         "5|Invalid procedure call or argument|VBScript runtime error", "7.1.2.3|0",
                         "5"}));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(Acceptance, ErrorPositionsOfConfigurationScriptsAndFiles) {
    CScriptHost& host = NewHost(u"VBScript");
    PutFile("System/Lib.vbs", "Sub Helper\r\n  If Then\r\nEnd Sub\r\n");
    auto doc = Xml("System/Zarnip.znx",
                   "<Zarnip debug=\"true\"><SCRIPT language=\"VBScript\">"
                   "Dim total\n"
                   "total = 10\n"
                   "MsgBox total / zero + Nothing\n"
                   "MsgBox \"not reached\"\n"
                   "total = 0</SCRIPT><SCRIPT src=\"lib.VBS\"/></Zarnip>");
    EXPECT_EQ(RunScriptElements(host, doc->GetRoot()), 2);
    host.SetScriptState(ScriptState::Started);
    // The file's syntax error shows while it is parsed, the run-time error
    // when it runs; each shows its failing line once (fixed 2026-12: the
    // engine's copy of the line followed the stored one).
    const auto boxes = win::MessageBoxLog();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(text::ToUtf8(boxes[0].caption + u"|" + boxes[0].text),
              "Zarnip Script Error 800A03FF|VBScript compilation error\nExpected expression\n"
              "[Line: 2, Column : 6]\n  If Then\n");
    EXPECT_EQ(text::ToUtf8(boxes[1].caption + u"|" + boxes[1].text),
              "Zarnip Script Error 800A000B|VBScript runtime error\nDivision by zero\n"
              "[Line: 3, Column : 1]\nMsgBox total / zero + Nothing\n");
    EXPECT_EQ(boxes[1].type, MB_OK | MB_SETFOREGROUND);
    EXPECT_TRUE(Log().empty());
}

// A handler that fires another event, answered in the same engine and in
// another one; the outer handler's event is intact afterwards. The buttons
// are configured commands of the main window's bars.
TEST_F(Acceptance, HandlersFiringEvents) {
    CScriptHost& vbs = NewHost();
    CScriptHost& js = NewHost(u"JScript");
    auto doc = Xml("System/Zarnip.znx", R"X(<Zarnip>
<BUTTON name="btnA" OnClick="MsgBox &quot;A &quot; &amp; ThisEvent.Object.Name
btnB.Click
MsgBox &quot;A again &quot; &amp; ThisEvent.Name &amp; &quot; &quot; &amp; ThisEvent.Object.Name"/>
<BUTTON name="btnB" OnClick="MsgBox &quot;B in VBScript&quot;"/>
<JSBUTTON name="btnB" OnClick="Say('B in JScript ' + ThisEvent.Object.Name); btnC.Click();"/>
<JSBUTTON name="btnC" OnClick="Say('C in JScript')"/>
</Zarnip>)X");
    const CXmlNode* root = doc->GetRoot();
    EXPECT_TRUE(vbs.BindElementEvents(root->GetChild(0), u"btnA"));
    EXPECT_TRUE(vbs.BindElementEvents(root->GetChild(1), u"btnB"));
    EXPECT_TRUE(js.BindElementEvents(root->GetChild(2), u"btnB"));
    EXPECT_TRUE(js.BindElementEvents(root->GetChild(3), u"btnC"));
    vbs.SetScriptState(ScriptState::Connected);
    js.SetScriptState(ScriptState::Connected);
    FireScriptEvent(Command(u"btnA"), 7, true, 0);
    EXPECT_EQ(Log(), (std::vector<std::string>{"A btnA", "B in VBScript", "B in JScript btnB",
                                               "C in JScript", "A again OnClick btnA"}));
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
    EXPECT_EQ(ThisEvent().CurrentEventId(), -1);
}

// A button whose handler clicks itself stops with "Out of stack space" in
// the script; nothing overflows.
TEST_F(Acceptance, EndlessReentryEndsWithError28) {
    for (const char16_t* language : {u"VBScript", u"JScript"}) {
        SCOPED_TRACE(text::ToUtf8(language));
        win::ClearMessageBoxLog();
        hosts_.push_back(std::make_unique<CScriptHost>());
        CScriptHost& host = *hosts_.back();
        EXPECT_TRUE(host.StartEngine(language));
        scripting_->RegisterSystemObjects(&host);
        EXPECT_TRUE(host.AddNamedItem(u"btnSelf", Command(u"btnSelf"), 6));
        EXPECT_TRUE(host.AddScriptlet(
            u"btnSelf", 7, language[0] == u'V' ? u"btnSelf.Click" : u"btnSelf.Click();"));
        host.SetScriptState(ScriptState::Connected);
        FireScriptEvent(Command(u"btnSelf"), 7, true, 0);
        const auto boxes = win::MessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find(u"Out of stack space"), WString::npos)
            << text::ToUtf8(boxes[0].text);
        EXPECT_EQ(ScriptNestingDepth(), 0);
        host.StopEngine();
    }
}

}  // namespace
}  // namespace scripttest
