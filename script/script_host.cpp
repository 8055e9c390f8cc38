/*
 * Hosts one Active Scripting engine for a caller and answers the engine's callbacks through a
 * nested site object. StartEngine must run first: it creates the engine for a language, attaches
 * the site, moves the engine to the initialized state and fetches its global namespace. Every
 * later call fails while m_parse or m_script is null. Named items are recorded on the host so the
 * site can hand the engine their objects and type information on request; script texts,
 * expressions and scriptlets go through the engine's parse interface. Errors come back through the
 * site: a query host keeps the first one for its owner, and any other host shows a message box
 * whose line comes from the copy kept under the text's cookie.
 */
#include "script/script_host.h"

#include <atomic>

#include "core/file_stream.h"
#include "platform/res/locale.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"
#include "script/long_script_watch.h"
#include "script/script_binding.h"
#include "script/script_event.h"
#include "script/type_library.h"

// ---- the error box ----

WString ScriptErrorCaption(const EXCEPINFO& e) {
    // A nonzero wCode wins over scode. wCode 13 gives a caption ending in 0000000D.
    const uint32_t code = e.wCode ? e.wCode : static_cast<uint32_t>(e.scode);
    return text::Format(u"Zarnip Script Error %08X", code);
}

std::optional<WString> StoredLineText(const WString& text, uint32_t line) {
    size_t start = 0;
    for (uint32_t n = 0; n < line; ++n) {
        size_t lf = text.find(u'\n', start);
        size_t brk = lf != WString::npos ? lf : text.find(u'\r', start);
        if (brk == WString::npos) return std::nullopt;
        start = brk + 1;
    }
    size_t end = text.find_first_of(u"\r\n", start);
    return text.substr(start, end == WString::npos ? WString::npos : end - start);
}

WString ScriptErrorText(const EXCEPINFO& e, const WString* storedText, uint32_t line,
                        int32_t column, const WString* engineLineText) {
    WStringView source = BstrView(e.bstrSource);
    WStringView description = BstrView(e.bstrDescription);
    std::optional<WString> stored;
    if (storedText) stored = StoredLineText(*storedText, line);
    // The stored line is cut to 80 characters.
    WString lineText = stored ? stored->substr(0, 80) : WString(u"Source Text Unavailable");
    WString out = source.empty() ? WString(u"Error Source Unavailable") : WString(source);
    out += u"\n";
    out += description.empty() ? WString(u"Error Description Unavailable") : WString(description);
    // The engine counts lines and columns from 0; the box shows them from 1.
    out += text::Format(u"\n[Line: %d, Column : %d]\n", static_cast<int>(line) + 1,
                        static_cast<int>(column) + 1);
    out += lineText;
    out += u"\n";
    // The engine's copy of the line only where the stored copy has none:
    // the box shows the failing line once.
    if (engineLineText && !stored) out += *engineLineText;
    return out;
}

// ---- the site ----

// The engine's view of the host. Its count is bookkeeping: the host's owner
// destroys the host (and with it the site) after the engine let go. The
// engines' interrupt poll is answered by the long-script watch.
class CScriptHost::CSite final : public IActiveScriptSite,
                                 public IActiveScriptSiteWindow,
                                 public IActiveScriptSiteInterruptPoll {
public:
    // The raw host pointer stays valid because the host owns the site in its first member, which
    // is destroyed last.
    explicit CSite(CScriptHost* host) : m_host(host) {}

    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        // IUnknown is answered with the IActiveScriptSite base, so every query for it gives the
        // same pointer.
        if (iid == IID_IUnknown || iid == IID_IActiveScriptSite) {
            *out = static_cast<IActiveScriptSite*>(this);
        } else if (iid == IID_IActiveScriptSiteWindow) {
            *out = static_cast<IActiveScriptSiteWindow*>(this);
        } else if (iid == IID_IActiveScriptSiteInterruptPoll) {
            *out = static_cast<IActiveScriptSiteInterruptPoll*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override { return --m_refs; }

    HRESULT GetLCID(LCID* out) override {
        if (!out) return E_POINTER;
        *out = m_host->m_lcid;
        return S_OK;
    }
    HRESULT GetItemInfo(const OLECHAR* name, uint32_t mask, IUnknown** item,
                        ITypeInfo** typeInfo) override {
        return m_host->GetItemInfo(name, mask, item, typeInfo);
    }
    HRESULT GetDocVersionString(BSTR* out) override {
        if (!out) return E_POINTER;
        *out = SysAllocString(u"");
        return S_OK;
    }
    HRESULT OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
    HRESULT OnStateChange(SCRIPTSTATE) override { return S_OK; }
    HRESULT OnScriptError(IActiveScriptError* error) override {
        // A null error is ignored.
        if (error) m_host->OnError(error);
        return S_OK;
    }
    // The engines count their runs in the process-wide nesting themselves.
    HRESULT OnEnterScript() override { return S_OK; }
    HRESULT OnLeaveScript() override { return S_OK; }

    HRESULT GetWindow(HWND* window) override {
        if (!window) return E_POINTER;
        *window = m_host->BoxOwner();
        return S_OK;
    }
    HRESULT EnableModeless(bool) override { return S_OK; }

    // The long-script watch decides whether a running script goes on.
    HRESULT QueryContinue() override { return QueryScriptContinue(); }

private:
    CScriptHost* m_host;
    std::atomic<uint32_t> m_refs{0};
};

// ---- the host ----

CScriptHost::CScriptHost()
    : m_site(std::make_unique<CSite>(this)), m_lcid(res::GetUserDefaultLCID()) {}

CScriptHost::~CScriptHost() {
    // The engine is closed here, while the site it holds is still alive.
    StopEngine();
}

IActiveScriptSite* CScriptHost::Site() {
    return m_site.get();
}

std::unique_ptr<CScriptHost> CScriptHost::CreateQueryHost(const WChar* itemName,
                                                          IDispatch* object) {
    auto host = std::make_unique<CScriptHost>();
    // Set before the engine starts so that every error, from the first, is kept instead of shown.
    host->m_queryMode = true;
    if (!host->StartEngine(u"VBScript")) return nullptr;
    // A null itemName gives a host with no items. A refused item discards the host and returns
    // null.
    if (itemName &&
        !host->AddNamedItem(itemName, object, SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE))
        return nullptr;
    return host;
}

bool CScriptHost::StartEngine(const WChar* language) {
    // An engine already running keeps its language, and the argument is ignored.
    if (m_script) return true;
    // Null or empty picks VBScript.
    m_language = language && *language ? WString(language) : WString(u"VBScript");
    // Only an unknown language shows a box; the later failures just set m_failed and return false.
    if (!ScriptEngineClsid(m_language, &m_clsid)) {
        m_failed = true;
        WString text =
            text::Format(u"%s script engine not supported on this system.", m_language.c_str());
        MessageBox(BoxOwner(), text.c_str(), u"Zarnip", MB_OK | MB_ICONHAND);
        return false;
    }
    ComPtr<IActiveScriptParse> parse;
    if (FAILED(CreateScriptEngine(m_language, IID_IActiveScriptParse, parse.ReceiveVoid())) ||
        !parse) {
        m_failed = true;
        return false;
    }
    ComPtr<IActiveScript> script;
    // A parse interface without IActiveScript counts as failure, and InitNew runs before the site
    // is attached.
    if (FAILED(parse.As(IID_IActiveScript, &script)) || !script || FAILED(parse->InitNew())) {
        m_failed = true;
        return false;
    }
    HRESULT hr = script->SetScriptSite(m_site.get());
    if (FAILED(hr)) {
        // The partly set-up engine is closed; the members stay empty, so IsStarted stays false.
        script->Close();
        m_failed = true;
        return false;
    }
    m_parse = parse;
    m_script = script;
    m_failed = false;
    m_script->SetScriptState(SCRIPTSTATE_INITIALIZED);
    m_global.Reset();
    // m_global stays null when the engine gives no global dispatch.
    m_script->GetScriptDispatch(nullptr, m_global.Receive());
    return true;
}

bool CScriptHost::AddNamedItem(const WChar* name, IDispatch* object, DWORD flags) {
    if (!m_script || !name) return false;
    NamedItem item;
    item.name = name;
    item.object = ComPtr<IDispatch>(object);
    // The coclass comes from the object's interface; a plain object is
    // visible but has no events.
    if (object) {
        ComPtr<ITypeInfo> type;
        uint32_t count = 0;
        // Uses type information 0 in the host's locale. An object with none, or whose interface
        // has no registered coclass, keeps a null coclass.
        if (SUCCEEDED(object->GetTypeInfoCount(&count)) && count &&
            SUCCEEDED(object->GetTypeInfo(0, m_lcid, type.Receive())) && type &&
            type->GetInterfaceDesc())
            item.coclass = FindScriptCoclass(type->GetInterfaceDesc()->iid);
    }
    m_items.push_back(std::move(item));
    // The item is already recorded, so a GetItemInfo the engine makes during this call finds it. A
    // name the engine refuses still stays in m_items.
    return SUCCEEDED(m_script->AddNamedItem(name, flags));
}

HRESULT CScriptHost::GetItemInfo(const OLECHAR* name, uint32_t mask, IUnknown** item,
                                 ITypeInfo** typeInfo) {
    // Out pointers are nulled first, so a failed lookup leaves them null.
    if ((mask & SCRIPTINFO_IUNKNOWN) && item) *item = nullptr;
    if ((mask & SCRIPTINFO_ITYPEINFO) && typeInfo) *typeInfo = nullptr;
    HRESULT hr = E_FAIL;
    if (name) {
        for (const NamedItem& i : m_items) {
            if (i.name != name) continue;  // with case
            hr = S_OK;
            if ((mask & SCRIPTINFO_IUNKNOWN) && item) {
                *item = i.object.Get();
                if (*item) (*item)->AddRef();
            }
            // A plain object has no type information: visible, no events.
            if ((mask & SCRIPTINFO_ITYPEINFO) && typeInfo && i.coclass)
                hr = GetScriptTypeInfo(nullptr, i.coclass->clsid, typeInfo);
            break;
        }
    }
    // An unknown name, or type information that could not be had, beeps.
    if (FAILED(hr)) MessageBeep(MB_OK);
    return hr;
}

void CScriptHost::StopEngine() {
    if (m_script) {
        // The engine goes to the closed state and is closed before the item list and interface
        // pointers are dropped. With no engine, only the clearing runs.
        m_script->SetScriptState(SCRIPTSTATE_CLOSED);
        m_script->Close();
    }
    m_items.clear();
    m_global.Reset();
    m_parse.Reset();
    m_script.Reset();
}

HRESULT CScriptHost::SetScriptStateHr(SCRIPTSTATE state) {
    if (!m_script) return E_FAIL;
    return m_script->SetScriptState(state);
}

bool CScriptHost::SetScriptState(ScriptState state) {
    return SUCCEEDED(SetScriptStateHr(static_cast<SCRIPTSTATE>(state)));
}

void CScriptHost::EnableDebugging(bool on) {
    // Keeping texts can be switched on here but never off; false changes nothing.
    if (on) m_keepTexts = true;
}

void CScriptHost::CreateHeap() {
    m_keepTexts = true;
}

uintptr_t CScriptHost::KeepText(const WString& text) {
    // Cookie 0 means no stored text, and StoredText turns it into null.
    if (!m_keepTexts || text.empty()) return 0;
    // A text already kept returns the existing element, so running it again yields the same
    // cookie. unordered_set elements keep their address across rehashing, so that address can
    // serve as the cookie.
    auto it = m_texts.insert(text).first;
    const WString* stored = &*it;
    uintptr_t cookie = reinterpret_cast<uintptr_t>(stored);
    // The map lets StoredText reject a cookie it never issued instead of following it.
    m_cookies[cookie] = stored;
    return cookie;
}

const WString* CScriptHost::StoredText(uintptr_t cookie) const {
    if (!cookie) return nullptr;
    auto it = m_cookies.find(cookie);
    return it == m_cookies.end() ? nullptr : it->second;
}

bool CScriptHost::ExecuteString(const WChar* text) {
    if (!text || !m_parse) return false;
    WString code(text);
    uintptr_t cookie = KeepText(code);
    // The error is reported through the site; the EXCEPINFO filled here is only freed.
    EXCEPINFO ei{};
    HRESULT hr =
        m_parse->ParseScriptText(code.c_str(), nullptr, nullptr, nullptr, cookie, 0,
                                 SCRIPTTEXT_ISVISIBLE | SCRIPTTEXT_ISPERSISTENT, nullptr, &ei);
    ClearExcepInfo(&ei);
    return SUCCEEDED(hr);
}

bool CScriptHost::ExecuteFile(const WString& path) {
    CScriptTextFile file;
    WString text;
    // A file that cannot be read returns false without any error box.
    if (!file.ReadAllToString(path, text)) return false;
    return ExecuteString(text.c_str());
}

bool CScriptHost::Evaluate(const WChar* expression, VARIANT* result) {
    if (!expression) return false;
    // The result is made empty before any later failure, but a null expression leaves it
    // untouched.
    if (result) VariantInit(result);
    if (!m_parse) return false;
    // A query host stops at its first error: the owner reports it once.
    if (m_queryMode && m_keptError) return false;
    EXCEPINFO ei{};
    HRESULT hr = m_parse->ParseScriptText(expression, nullptr, nullptr, nullptr, 0, 0,
                                          SCRIPTTEXT_ISEXPRESSION, result, &ei);
    ClearExcepInfo(&ei);
    return SUCCEEDED(hr);
}

bool CScriptHost::AddScriptlet(const WChar* itemName, int eventId, const WChar* code) {
    // Unknown event ids fail before the engine is asked.
    const char16_t* eventName = EventNameFromId(eventId);
    if (!m_parse || !itemName || !code || !eventName) return false;
    BSTR name = nullptr;
    EXCEPINFO ei{};
    HRESULT hr = m_parse->AddScriptlet(nullptr, code, itemName, nullptr, eventName, nullptr, 0, 0,
                                       SCRIPTTEXT_ISVISIBLE | SCRIPTTEXT_ISPERSISTENT, &name, &ei);
    // The name the engine returns is not used and is freed at once.
    SysFreeString(name);
    ClearExcepInfo(&ei);
    return SUCCEEDED(hr);
}

bool CScriptHost::BindElementEvents(const CXmlNode* element, const WChar* itemName) {
    // The global qualifier reaches the free function of the same name instead of calling this
    // member again.
    return ::BindElementEvents(*this, element, itemName);
}

int CScriptHost::RunScriptElements(const CXmlNode* element) {
    return ::RunScriptElements(*this, element);
}

HWND CScriptHost::BoxOwner() const {
    if (m_siteWindow) return m_siteWindow;
    return win::GetMainWindow();
}

void CScriptHost::OnError(IActiveScriptError* error) {
    EXCEPINFO ei{};
    error->GetExceptionInfo(&ei);
    // A deferred fill-in completes the fields before they are read.
    if (ei.pfnDeferredFillIn) ei.pfnDeferredFillIn(&ei);
    // Both engines end a script the user stopped with this error.
    if (ei.scode == E_ABORT && !ei.wCode) ++m_interrupts;
    uintptr_t cookie = 0;
    uint32_t line = 0;
    int32_t column = 0;
    // The cookie is the one given to ParseScriptText, so it is 0 for an evaluated expression.
    error->GetSourcePosition(&cookie, &line, &column);
    if (m_queryMode) {
        // Only the first error is kept; later ones are freed and dropped.
        if (!m_keptError) {
            ScriptErrorRecord r;
            r.scode = ei.scode;
            r.wCode = ei.wCode;
            r.source = BstrView(ei.bstrSource);
            r.description = BstrView(ei.bstrDescription);
            r.line = line;
            r.column = column;
            m_keptError = std::move(r);
        }
        ClearExcepInfo(&ei);
        return;
    }
    BSTR engineLine = nullptr;
    std::optional<WString> engineText;
    // The engine's line is used only when the engine can supply one.
    if (SUCCEEDED(error->GetSourceLineText(&engineLine)))
        engineText = WString(BstrView(engineLine));
    SysFreeString(engineLine);
    WString text =
        ScriptErrorText(ei, StoredText(cookie), line, column, engineText ? &*engineText : nullptr);
    WString caption = ScriptErrorCaption(ei);
    ClearExcepInfo(&ei);
    // The box is modal to its owner and is brought to the foreground.
    MessageBox(BoxOwner(), text.c_str(), caption.c_str(), MB_OK | MB_SETFOREGROUND);
}
