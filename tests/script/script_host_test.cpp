// The script host: its start rules, what reaches the engine (a recording
// engine under a test name), the error box, kept texts and query hosts.
#include <gtest/gtest.h>

#include "script_world.h"

namespace scripttest {
namespace {

// An engine that records what the host hands it and keeps the site, so a
// test can call the site as an engine would.
class RecordingEngine final : public IActiveScript, public IActiveScriptParse {
public:
    // One record per ParseScriptText call. The code is copied into a WString, so each entry stays
    // readable after the host frees its buffer. AddScriptlet calls are not stored here; they go to
    // calls.
    struct Parsed {
        WString code;
        uintptr_t context;
        uint32_t line;
        uint32_t flags;
    };
    // Points at the most recently constructed engine, so a test can reach the instance the host
    // created through the factory. The constructor sets it, and the destructor clears it only if
    // it still points at this instance.
    static inline RecordingEngine* last = nullptr;
    // Shared by every instance and never reset by an engine itself. HostTest::SetUp clears it, so
    // each test sees only its own sequence of calls.
    static inline std::vector<std::string> calls;

    RecordingEngine() { last = this; }
    ~RecordingEngine() {
        if (last == this) last = nullptr;
    }
    // Hands out the IActiveScript base for IUnknown. Every successful query adds a reference, so
    // the caller must release it; a miss nulls the out pointer and adds none.
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IActiveScript)
            *out = static_cast<IActiveScript*>(this);
        else if (iid == IID_IActiveScriptParse)
            *out = static_cast<IActiveScriptParse*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return ++refs; }
    // The count is decremented once and kept in n, so the value that is returned and tested is the
    // one this call produced. The object deletes itself when that value reaches zero.
    uint32_t Release() override {
        uint32_t n = --refs;
        if (n == 0) delete this;
        return n;
    }
    // Keeps the host's site so tests can later drive it (GetItemInfo, OnScriptError) the way an
    // engine would.
    HRESULT SetScriptSite(IActiveScriptSite* s) override {
        site = ComPtr<IActiveScriptSite>(s);
        calls.push_back("site");
        return S_OK;
    }
    HRESULT GetScriptSite(REFIID, void** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    // Records the numeric SCRIPTSTATE value, so the expected list reads "state 5" and "state 4"
    // rather than names.
    HRESULT SetScriptState(SCRIPTSTATE s) override {
        calls.push_back("state " + std::to_string(s));
        return S_OK;
    }
    HRESULT GetScriptState(SCRIPTSTATE* out) override {
        *out = SCRIPTSTATE_INITIALIZED;
        return S_OK;
    }
    // Dropping the site here means the engine no longer refers back to the host once the host has
    // closed it.
    HRESULT Close() override {
        calls.push_back("close");
        site.Reset();
        return S_OK;
    }
    // Records the name in UTF-8 together with the flag number. For example, the host's Log item
    // shows up as "item Log 2".
    HRESULT AddNamedItem(const OLECHAR* name, uint32_t flags) override {
        calls.push_back("item " + text::ToUtf8(name) + " " + std::to_string(flags));
        return S_OK;
    }
    HRESULT GetScriptDispatch(const OLECHAR*, IDispatch** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT InitNew() override {
        calls.push_back("init");
        return S_OK;
    }
    HRESULT AddScriptlet(const OLECHAR* defaultName, const OLECHAR* code, const OLECHAR* item,
                         const OLECHAR* subItem, const OLECHAR* event, const OLECHAR* delimiter,
                         uintptr_t context, uint32_t line, uint32_t flags, BSTR* name,
                         EXCEPINFO*) override {
        // The host must pass only the item, the event, the code and the position. The default
        // name, sub-item and delimiter are expected to be null.
        EXPECT_EQ(defaultName, nullptr);
        EXPECT_EQ(subItem, nullptr);
        EXPECT_EQ(delimiter, nullptr);
        // Builds one line in the form "scriptlet Item.Event code context line flags". For example,
        // adding "Go" on Layer event 1 records "scriptlet Layer.OnStartUp Go 0 0 66", where 66 is
        // 0x42 in decimal.
        calls.push_back("scriptlet " + text::ToUtf8(item) + "." + text::ToUtf8(event) + " " +
                        text::ToUtf8(code) + " " + std::to_string(context) + " " +
                        std::to_string(line) + " " + std::to_string(flags));
        // Allocates the scriptlet name only when the caller asked for one; the caller owns the
        // BSTR.
        if (name) *name = SysAllocString(u"handler");
        return S_OK;
    }
    HRESULT ParseScriptText(const OLECHAR* code, const OLECHAR*, IUnknown*, const OLECHAR*,
                            uintptr_t context, uint32_t line, uint32_t flags, VARIANT* result,
                            EXCEPINFO*) override {
        parsed.push_back({WString(code), context, line, flags});
        // Every parse that wants a result gets the long 7. That is why the test's Evaluate of "a +
        // 1" yields 7 whatever the text says.
        if (result) VariantFromLong(result, 7);
        return S_OK;
    }

    // Starts at zero. MakeRecordingEngine takes the first reference on behalf of its caller.
    std::atomic<uint32_t> refs{0};
    ComPtr<IActiveScriptSite> site;
    std::vector<Parsed> parsed;
};

// Factory registered under "Recorder". The single AddRef passes ownership of the new engine to the
// caller through out.
HRESULT MakeRecordingEngine(IUnknown** out) {
    auto* e = new RecordingEngine();
    e->AddRef();
    *out = static_cast<IActiveScript*>(e);
    return S_OK;
}

// An error as an engine reports it.
class FakeError final : public IActiveScriptError {
public:
    HRESULT QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are fixed at 1 and Release never deletes. Each FakeError lives on the stack of
    // the test that passes it to OnScriptError.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    // Zeroing first leaves bstrSource and bstrDescription null when source or description is
    // unset. That is how the "fallback texts" case reaches the host.
    HRESULT GetExceptionInfo(EXCEPINFO* out) override {
        *out = EXCEPINFO{};
        out->wCode = wCode;
        out->scode = scode;
        if (source) out->bstrSource = SysAllocString(source);
        if (description) out->bstrDescription = SysAllocString(description);
        return S_OK;
    }
    HRESULT GetSourcePosition(uintptr_t* c, uint32_t* l, int32_t* p) override {
        *c = context;
        *l = line;
        *p = column;
        return S_OK;
    }
    // With no engineLine it fails, so the host must produce the line from its own kept text or
    // from a fallback.
    HRESULT GetSourceLineText(BSTR* out) override {
        if (!engineLine) return E_FAIL;
        *out = SysAllocString(engineLine);
        return S_OK;
    }
    uint16_t wCode = 0;
    SCODE scode = 0;
    const char16_t* source = nullptr;
    const char16_t* description = nullptr;
    uintptr_t context = 0;
    uint32_t line = 0;
    int32_t column = 0;
    // The engine's own copy of the failing line. It stays null unless a case sets it.
    const char16_t* engineLine = nullptr;
};

const CLSID kRecordingClsid = MakeProgramGuid(0x7F100001);

class HostTest : public ScriptWorld {
protected:
    // The Recorder engine is registered only after the base world is set up. Clearing calls drops
    // whatever earlier tests recorded.
    void SetUp() override {
        ScriptWorld::SetUp();
        RegisterScriptEngine(u"Recorder", kRecordingClsid, &MakeRecordingEngine);
        RecordingEngine::calls.clear();
    }
    // The base world is torn down before the Recorder registration is removed.
    void TearDown() override {
        ScriptWorld::TearDown();
        UnregisterScriptEngine(u"Recorder");
    }
};

TEST_F(HostTest, StartRules) {
    {
        CScriptHost host;
        EXPECT_FALSE(host.IsStarted());
        // Before StartEngine there is no engine, so a state change fails with E_FAIL instead of
        // being queued.
        EXPECT_EQ(host.SetScriptStateHr(SCRIPTSTATE_STARTED), E_FAIL);
        // An empty language name falls back to VBScript.
        EXPECT_TRUE(host.StartEngine(u""));
        EXPECT_EQ(host.GetLanguage(), u"VBScript");
        // A second StartEngine on a running host reports success but keeps the first engine and
        // its language.
        EXPECT_TRUE(host.StartEngine(u"JScript"));  // running: nothing changes
        EXPECT_EQ(host.GetLanguage(), u"VBScript");
        VARIANT v;
        ASSERT_TRUE(host.Evaluate(u"1 + 1", &v));
        // VBScript evaluates 1 + 1 to a 16-bit integer, so the result is VT_I2.
        EXPECT_EQ(v.vt, VT_I2);
        VariantClear(&v);
    }
    // An unknown language: one box, and every later call fails.
    CScriptHost host;
    EXPECT_FALSE(host.StartEngine(u"Klingon"));
    const auto boxes = win::MessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Klingon script engine not supported on this system.");
    // Only the icon bits (mask 0xF0) are compared, so the other button and mode bits of the box do
    // not matter here.
    EXPECT_EQ(boxes[0].type & 0xF0, MB_ICONHAND);
    EXPECT_EQ(host.SetScriptStateHr(SCRIPTSTATE_STARTED), E_FAIL);
    EXPECT_FALSE(host.SetScriptState(ScriptState::Started));
    EXPECT_FALSE(host.ExecuteString(u"x = 1"));
    VARIANT v;
    VariantFromLong(&v, 3);
    // A null expression is rejected before any engine work, and the caller's VARIANT still holds
    // 3.
    EXPECT_FALSE(host.Evaluate(nullptr, &v));
    EXPECT_EQ(v.lVal, 3) << "a null expression leaves the result alone";
    EXPECT_FALSE(host.AddNamedItem(u"Map", map_.Get(), 14));
}

// What the engine sees: setup, items in order with their flags, statements
// with 0x42 and line 0, expressions with 0x20 and no copy, scriptlets under
// the table's event names, and the close when the owner drops the host.
TEST_F(HostTest, CallsReachingTheEngine) {
    auto host = std::make_unique<CScriptHost>();
    // With CreateHeap called, statement texts are kept and get a nonzero context. Without it (see
    // the next test) they get 0 until debugging is enabled.
    host->CreateHeap();
    ASSERT_TRUE(host->StartEngine(u"Recorder"));
    // The factory's instance is reached through last. The host keeps its own reference, so the
    // pointer stays valid until host.reset().
    RecordingEngine* engine = RecordingEngine::last;
    ASSERT_NE(engine, nullptr);
    // Adds Application, Map, Navigation and ThisEvent with flags 14, and Log with flags 2, in that
    // order before the test's own Layer item.
    RegisterSystemObjects(*host);
    EXPECT_TRUE(host->AddNamedItem(u"Layer", Layer(0), 6));
    EXPECT_TRUE(host->ExecuteString(u"a = 1"));
    // The identical text runs twice to show that its kept copy is shared. Both parses carry the
    // same context, and KeptTextCount stays 1.
    EXPECT_TRUE(host->ExecuteString(u"a = 1"));
    VARIANT v;
    EXPECT_TRUE(host->Evaluate(u"a + 1", &v));
    EXPECT_EQ(v.lVal, 7);
    EXPECT_TRUE(host->AddScriptlet(u"Layer", 1, u"Go"));
    // Event index 40 has no entry in Layer's event table, so the host refuses it without calling
    // the engine. Only index 1 (OnStartUp) appears in calls.
    EXPECT_FALSE(host->AddScriptlet(u"Layer", 40, u"Go")) << "no such event";
    // Three parses: the two statements and the one expression. The scriptlet goes through
    // AddScriptlet and is not counted here.
    ASSERT_EQ(engine->parsed.size(), 3u);
    EXPECT_EQ(engine->parsed[0].flags, 0x42u);
    EXPECT_EQ(engine->parsed[0].line, 0u);
    EXPECT_NE(engine->parsed[0].context, 0u);
    EXPECT_EQ(engine->parsed[1].context, engine->parsed[0].context) << "one copy per text";
    EXPECT_EQ(host->KeptTextCount(), 1u);
    EXPECT_EQ(engine->parsed[2].flags, 0x20u);
    // Expressions carry context 0, so no copy of their text is kept for the error box.
    EXPECT_EQ(engine->parsed[2].context, 0u);
    // Destroying the host sends one more state change and then Close. These are the last two
    // entries of calls.
    host.reset();  // the owner destroys it; the engine is closed
    EXPECT_EQ(RecordingEngine::calls,
              (std::vector<std::string>{
                  "init", "site", "state 5", "item Application 14", "item Map 14",
                  "item Navigation 14", "item ThisEvent 14", "item Log 2", "item Layer 6",
                  "scriptlet Layer.OnStartUp Go 0 0 66", "state 4", "close"}));
}

TEST_F(HostTest, TextsAreKeptOnlyWhenAskedAndOncePerText) {
    CScriptHost plain;
    ASSERT_TRUE(plain.StartEngine(u"Recorder"));
    RecordingEngine* engine = RecordingEngine::last;
    EXPECT_TRUE(plain.ExecuteString(u"x = 1"));
    // Without CreateHeap or debugging, statements are parsed with context 0.
    EXPECT_EQ(engine->parsed.back().context, 0u);
    // Turning debugging off is a no-op here; texts are still not kept.
    plain.EnableDebugging(false);
    EXPECT_TRUE(plain.ExecuteString(u"x = 1"));
    EXPECT_EQ(engine->parsed.back().context, 0u);
    plain.EnableDebugging(true);
    // After enabling debugging, a thousand runs of one text keep a single copy, and "other" adds a
    // second, for a total of 2.
    for (int i = 0; i < 1000; ++i) EXPECT_TRUE(plain.ExecuteString(u"Application.Execute t"));
    EXPECT_TRUE(plain.ExecuteString(u"other"));
    EXPECT_EQ(plain.KeptTextCount(), 2u);
}

// The site's answers for named items: names with case, a beep and E_FAIL
// for a miss, the coclass found from the object's interface, a plain
// object visible without type information. Its count never destroys it.
TEST_F(HostTest, SiteAnswersForNamedItems) {
    CScriptHost host;
    ASSERT_TRUE(host.StartEngine(u"Recorder"));
    RegisterSystemObjects(host);
    // A plain script object has no coclass description. It is used to show that GetItemInfo still
    // succeeds without type information.
    ComPtr<IDispatch> plain = ComPtr<IDispatch>::Adopt(CreatePlainScriptObject());
    EXPECT_TRUE(host.AddNamedItem(u"Layer", plain.Get(), 6));
    IActiveScriptSite* site = RecordingEngine::last->site.Get();
    // The site handed to the engine in SetScriptSite is the same object the host exposes through
    // Site().
    ASSERT_EQ(site, host.Site());

    IUnknown* item = nullptr;
    ITypeInfo* type = nullptr;
    EXPECT_EQ(site->GetItemInfo(u"Map", SCRIPTINFO_IUNKNOWN | SCRIPTINFO_ITYPEINFO, &item, &type),
              S_OK);
    ASSERT_TRUE(item && type);
    // The item comes back as the Map object's IDispatch. Its type info resolves to the coclass,
    // not to the bare IMap interface.
    EXPECT_EQ(item, static_cast<IDispatch*>(map_.Get()));
    ASSERT_NE(type->GetCoclassDesc(), nullptr);
    EXPECT_EQ(type->GetCoclassDesc(), &TMap::Class());
    item->Release();
    type->Release();
    // A successful lookup makes no beep.
    EXPECT_TRUE(win::BeepLog().empty());

    // For an object without type information, the type answer is S_OK with a null ITypeInfo rather
    // than an error.
    EXPECT_EQ(site->GetItemInfo(u"Layer", SCRIPTINFO_ITYPEINFO, nullptr, &type), S_OK);
    EXPECT_EQ(type, nullptr);
    // Name matching is case-sensitive: "map" misses the registered "Map". The miss nulls the item,
    // returns E_FAIL and beeps once.
    EXPECT_EQ(site->GetItemInfo(u"map", SCRIPTINFO_IUNKNOWN, &item, nullptr), E_FAIL);
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(win::BeepLog().size(), 1u);

    LCID lcid = 0;
    EXPECT_EQ(site->GetLCID(&lcid), S_OK);
    BSTR version = nullptr;
    EXPECT_EQ(site->GetDocVersionString(&version), S_OK);
    // The document version is an empty string, but still an allocated BSTR, which is why it is
    // freed.
    EXPECT_EQ(BstrView(version), u"");
    SysFreeString(version);
    IActiveScriptSiteWindow* window = nullptr;
    ASSERT_EQ(site->QueryInterface(IID_IActiveScriptSiteWindow, reinterpret_cast<void**>(&window)),
              S_OK);
    // owner starts as a non-null value, so the test can see that GetWindow writes null when the
    // host has no window.
    HWND owner = reinterpret_cast<HWND>(1);
    EXPECT_EQ(window->GetWindow(&owner), S_OK);
    EXPECT_EQ(owner, nullptr);
    window->Release();
    void* other = reinterpret_cast<void*>(1);
    // The site does not expose IDispatch, and a failed query writes null over the caller's value.
    EXPECT_EQ(site->QueryInterface(IID_IDispatch, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    // Counting down to nothing leaves the host alive.
    site->AddRef();
    // Host is a stack object. Bringing the site's count back down must not delete it; the host
    // still reports itself as started.
    site->Release();
    EXPECT_TRUE(host.IsStarted());
}

// The error box, case by case, through the site as the engine calls it.
TEST_F(HostTest, TheErrorBox) {
    CScriptHost host;
    host.CreateHeap();
    ASSERT_TRUE(host.StartEngine(u"Recorder"));
    RecordingEngine* engine = RecordingEngine::last;
    const WString five = u"Dim a\r\na = 1\r\na = a / 0\r\nb = 2\r\nLog.Write a";
    // 4 + 1 + 100 + 1 = 106 characters, longer than the 80 the box shows.
    const WString longLine = u"x = \"" + WString(100, u'w') + u"\"";
    // Lines separated only by CR must still be split when the box looks up a line.
    const WString crOnly = u"one\rtwo\rthree";
    for (const WString* t : {&five, &longLine, &crOnly})
        ASSERT_TRUE(host.ExecuteString(t->c_str()));
    // Contexts come from the three parses in order. Each identifies one kept text for the lookup
    // by OnScriptError.
    const uintptr_t cFive = engine->parsed[0].context, cLong = engine->parsed[1].context,
                    cCr = engine->parsed[2].context;

    struct Case {
        const char* what;
        FakeError error;
        std::string caption;
        std::string text;
    };
    // Builds a FakeError with every field the host reads. The error's line and column are 0-based,
    // as an engine reports them.
    auto E = [](uintptr_t context, uint32_t line, int32_t column, uint16_t wCode, SCODE scode,
                const char16_t* source, const char16_t* description, const char16_t* engineLine) {
        FakeError e;
        e.context = context;
        e.line = line;
        e.column = column;
        e.wCode = wCode;
        e.scode = scode;
        e.source = source;
        e.description = description;
        e.engineLine = engineLine;
        return e;
    };
    const char16_t* vbs = u"VBScript runtime error";
    const Case cases[] = {
        {"line 3 of 5", E(cFive, 2, 4, 0, 0x800A000B, vbs, u"Division by zero", u"a = a / 0"),
         "Zarnip Script Error 800A000B",
         // The line once: the engine's copy of it is not repeated (fixed 2026-12).
         "VBScript runtime error\nDivision by zero\n[Line: 3, Column : 5]\na = a / 0\n"},
        {"the last line, no break after it",
         E(cFive, 4, 0, 0, 0x800A01A8, vbs, u"Object required", nullptr),
         "Zarnip Script Error 800A01A8",
         "VBScript runtime error\nObject required\n[Line: 5, Column : 1]\nLog.Write a\n"},
        {"a second error in the same text",
         E(cFive, 1, 0, 0, 0x800A000D, vbs, u"Type mismatch", nullptr),
         "Zarnip Script Error 800A000D",
         "VBScript runtime error\nType mismatch\n[Line: 2, Column : 1]\na = 1\n"},
        {"a line beyond the text", E(cFive, 9, 0, 0, 0x800A000D, vbs, u"Type mismatch", nullptr),
         "Zarnip Script Error 800A000D",
         "VBScript runtime error\nType mismatch\n[Line: 10, Column : 1]\nSource Text "
         "Unavailable\n"},
        {"cookie 0 (an expression)", E(0, 0, 2, 0, 0x800A000D, vbs, u"Type mismatch", u"a +"),
         "Zarnip Script Error 800A000D",
         "VBScript runtime error\nType mismatch\n[Line: 1, Column : 3]\nSource Text Unavailable\na "
         "+"},
        {"the 16-bit code",
         E(cFive, 0, 0, 1002, 0x800A03EA, u"VBScript compilation error", u"Syntax error", nullptr),
         "Zarnip Script Error 000003EA",
         "VBScript compilation error\nSyntax error\n[Line: 1, Column : 1]\nDim a\n"},
        {"80 characters", E(cLong, 0, 0, 0, E_FAIL, vbs, u"x", nullptr),
         "Zarnip Script Error 80004005",
         "VBScript runtime error\nx\n[Line: 1, Column : 1]\n" +
             text::ToUtf8(longLine.substr(0, 80)) + "\n"},
        {"fallback texts", E(cFive, 0, 0, 0, E_FAIL, nullptr, nullptr, nullptr),
         "Zarnip Script Error 80004005",
         "Error Source Unavailable\nError Description Unavailable\n[Line: 1, Column : 1]\nDim a\n"},
        {"lines broken by CR alone", E(cCr, 1, 0, 0, E_FAIL, u"s", u"d", nullptr),
         "Zarnip Script Error 80004005", "s\nd\n[Line: 2, Column : 1]\ntwo\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        win::ClearMessageBoxLog();
        // Copied so each case starts from its own error object; OnScriptError receives a pointer
        // to this copy.
        FakeError e = c.error;
        EXPECT_EQ(host.Site()->OnScriptError(&e), S_OK);
        const auto boxes = win::MessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(text::ToUtf8(boxes[0].caption), c.caption);
        EXPECT_EQ(text::ToUtf8(boxes[0].text), c.text);
        // With neither window set, the box has no owner and uses only OK plus set-foreground.
        EXPECT_EQ(boxes[0].type, MB_OK | MB_SETFOREGROUND);
        EXPECT_EQ(boxes[0].owner, nullptr);
    }
    // The site window owns the box when there is one, else the main window.
    win::ClearMessageBoxLog();
    // A plain STATIC window serves as the main window. The first box below must be owned by it.
    HWND frame =
        CreateWindowEx(0, u"STATIC", u"frame", 0, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
    win::SetMainWindow(frame);
    FakeError e = cases[0].error;
    host.Site()->OnScriptError(&e);
    HWND scriptWindow =
        CreateWindowEx(0, u"STATIC", u"script", 0, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
    // Once a site window is set, it takes precedence over the main window for the second box.
    host.SetSiteWindow(scriptWindow);
    host.Site()->OnScriptError(&e);
    win::SetMainWindow(nullptr);
    const auto boxes = win::MessageBoxLog();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].owner, frame);
    EXPECT_EQ(boxes[1].owner, scriptWindow);
}

// The real engines' positions: JScript's column is always 1.
TEST_F(HostTest, RealEnginePositions) {
    for (const char16_t* language : {u"VBScript", u"JScript"}) {
        SCOPED_TRACE(text::ToUtf8(language));
        win::ClearMessageBoxLog();
        CScriptHost& host = NewHost(language);
        host.SetScriptState(ScriptState::Started);
        // Both real engines must fail on the undefined object in the second line and report it
        // through one box.
        EXPECT_FALSE(host.ExecuteString(u"count = 1\n   total = undefinedThing.z\n"));
        const auto boxes = win::MessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        const std::string text = text::ToUtf8(boxes[0].text);
        // VBScript reports the column of the first non-space character, which is 3 (0-based) and
        // shown as 4. JScript always reports column 1.
        EXPECT_NE(
            text.find(language[0] == u'J' ? "[Line: 2, Column : 1]" : "[Line: 2, Column : 4]"),
            std::string::npos)
            << text;
        // The box reproduces the failing line with its leading spaces intact.
        EXPECT_NE(text.find("]\n   total = undefinedThing.z\n"), std::string::npos) << text;
    }
}

// A query host: one kept error for a thousand records, no box; later
// evaluations fail at once.
TEST_F(HostTest, QueryHostKeepsTheFirstError) {
    ComPtr<TField> field(new TField(u"NAME", ComVariant(u"x")));
    // Field is exposed to the expression under the name Fields.
    auto host = CScriptHost::CreateQueryHost(u"Fields", field.Get());
    ASSERT_TRUE(host);
    // A query host does not go through the Recorder engine, so no calls are recorded.
    EXPECT_EQ(RecordingEngine::calls.size(), 0u);
    int failed = 0;
    for (int record = 0; record < 1000; ++record) {
        VARIANT v;
        // Field value "x" is text, so dividing it gives "Type mismatch". Each of the 1000
        // evaluations fails, and none of them shows a box.
        if (!host->Evaluate(u"Fields.Value / 0 > 1", &v)) ++failed;
        VariantClear(&v);
    }
    EXPECT_EQ(failed, 1000);
    EXPECT_TRUE(win::MessageBoxLog().empty());
    ASSERT_TRUE(host->KeptError());
    EXPECT_EQ(host->KeptError()->description, u"Type mismatch");
    // The kept number is MakeScriptError(13) for the mismatch, matching the kept description.
    EXPECT_EQ(host->KeptError()->Number(), MakeScriptError(13));
    // A query without errors answers record by record.
    auto good = CScriptHost::CreateQueryHost(u"Fields", field.Get());
    VARIANT v;
    ASSERT_TRUE(good->Evaluate(u"Fields.Value = \"x\"", &v));
    EXPECT_EQ(v.vt, VT_BOOL);
    EXPECT_EQ(v.boolVal, VARIANT_TRUE);
    EXPECT_FALSE(good->KeptError());
    // Record by record, the expression is compiled once.
    const uint64_t before = ScriptExpressionCompileCount();
    // Each record changes the field's value, and the same expression text is evaluated again. For
    // record 10, 10 Mod 7 = 3, so the result is true.
    for (int record = 0; record < 100000; ++record) {
        field->value = ComVariant(int32_t{record});
        ComVariant r;
        ASSERT_TRUE(good->Evaluate(u"Fields.Value Mod 7 = 3", r.Receive()));
        ASSERT_EQ(r.boolVal != 0, record % 7 == 3);
    }
    // A hundred thousand evaluations must cause exactly one compile of the expression.
    EXPECT_EQ(ScriptExpressionCompileCount() - before, 1u);
}

}  // namespace
}  // namespace scripttest
