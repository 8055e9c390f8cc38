/*
 * Provides the helpers and the recording script fake that the forms tests share. CFormScripting
 * stands in for the script services, the script host and the form object factory at once: it
 * creates named tokens for forms, pages and controls, renames them when they are added as named
 * items, and logs host calls and fired events under "name.OnEvent" keys. A fired event looks its
 * key up in results and messages to set what the form reads back as the handler's result and
 * message. FormsTest installs the fake in SetUp and removes it in TearDown; its helpers write XML,
 * build tables with shapelib's tools and read tables back through dbfdump and ogrinfo.
 */
#include "tests/shell/forms_fixture.h"

#include <cstdio>
#include <sstream>

#include "platform/com/variant.h"
#include "platform/fs/fs.h"
#include "platform/win/commctrl.h"
#include "platform/win/dialog.h"
#include "platform/win/msgbox.h"

namespace {

// A dispatch object with no members, used only for its name and its reference count; every lookup
// and call fails.
class CToken final : public UntypedDispatch {
public:
    explicit CToken(std::string name) : name(std::move(name)) {}
    HRESULT GetIDsOfNames(REFIID, const OLECHAR* const*, uint32_t, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                   uint32_t*) override {
        return DISP_E_MEMBERNOTFOUND;
    }
    std::string name;

protected:
    bool Answers(REFIID iid) const override { return iid == IID_IDispatch; }
};

// Turns an event id into the name used in log and lookup keys. An id not listed gives "On?", so
// such events are logged under that spelling.
const char* EventName(int id) {
    switch (id) {
        case 3:
            return "OnLoad";
        case 4:
            return "OnUnload";
        case 5:
            return "OnSetActive";
        case 6:
            return "OnKillActive";
        case 7:
            return "OnClick";
        case 8:
            return "OnDblClick";
        case 9:
            return "OnSetFocus";
        case 10:
            return "OnKillFocus";
        case 11:
            return "OnChange";
        case 12:
            return "OnDropDown";
        case 13:
            return "OnValidate";
        case 16:
            return "OnOK";
        case 17:
            return "OnCancel";
        case 21:
            return "OnSelChange";
        case 22:
            return "OnSelCancel";
        case 23:
            return "OnSelOK";
        case 28:
            return "OnCloseUp";
        case 35:
            return "OnRefresh";
        default:
            return "On?";
    }
}

// The element's name plus its name attribute in parentheses, such as EDIT(e), or "null" when there
// is no element.
std::string Describe(const CXmlNode* e) {
    if (!e) return "null";
    std::string s = Narrow(e->GetName());
    if (e->HasAttribute(u"name")) s += "(" + Narrow(e->GetAttribute(u"name")) + ")";
    return s;
}

}  // namespace

// Runs the command through the shell and returns all of its standard output. A command that cannot
// be started gives an empty string, and the exit status is not checked.
std::string RunCommand(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// Drains the queue without waiting, returning as soon as no message is pending.
void Pump() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

CFormScripting::CFormScripting() = default;

// Drops the one reference MakeToken kept for each token.
CFormScripting::~CFormScripting() {
    for (IDispatch* t : tokens_) t->Release();
}

IDispatch* CFormScripting::MakeToken(const std::string& name) {
    auto* token = new CToken(name);
    token->AddRef();  // the fake keeps one reference to count the others
    tokens_.push_back(token);
    return token;
}

// Each token is AddRef'd and released to read its count. A token held only by this object goes
// from 1 to 2 and back to 1, so it is not live; with one outside holder it goes from 2 to 3 to 2
// and is counted.
int CFormScripting::LiveTokens() const {
    int live = 0;
    for (IDispatch* t : tokens_) {
        t->AddRef();
        if (t->Release() > 1) ++live;
    }
    return live;
}

std::vector<std::string> CFormScripting::Events() const {
    std::vector<std::string> out;
    for (const auto& entry : log)
        if (entry.find(".On") != std::string::npos || entry.rfind("write ", 0) == 0)
            out.push_back(entry);
    return out;
}

// clearResult resets the result to True before the lookup, so a key with no scripted result leaves
// True. The message type and text are reset by ResetEventState, not here. source must be a token
// made by this fake, because it is cast to CToken.
void CFormScripting::FireScriptEvent(IDispatch* source, int eventId, bool clearResult, int) {
    if (!source) return;
    if (beforeEvent) beforeEvent();
    if (clearResult) result_ = true;
    const std::string key = static_cast<CToken*>(source)->name + "." + EventName(eventId);
    log.push_back(key);
    if (auto it = results.find(key); it != results.end()) result_ = it->second;
    if (auto it = messages.find(key); it != messages.end()) {
        type_ = it->second.first;
        text_ = text::FromUtf8(it->second.second);
    }
}

// Any attribute longer than two characters that starts with "On" counts, whatever the prefix
// argument.
bool CFormScripting::HasEventAttributes(const CXmlNode* element, const WChar*) {
    if (!element) return false;
    for (const auto& [name, value] : element->GetAttributes())
        if (name.size() > 2 && name[0] == u'O' && name[1] == u'n') return true;
    return false;
}

// Hands out the last result; clear resets it to True for the next event.
bool CFormScripting::GetEventResultBool(bool clear) {
    const bool r = result_;
    if (clear) result_ = true;
    return r;
}

// Renaming the token makes later event keys use the named item's name instead of the name given at
// creation.
bool CFormScripting::AddNamedItem(const WChar* name, IDispatch* object, DWORD flags) {
    if (object) static_cast<CToken*>(object)->name = Narrow(name);
    if (logHostCalls) log.push_back("item " + Narrow(name) + " " + std::to_string(flags));
    return true;
}

bool CFormScripting::BindElementEvents(const CXmlNode* element, const WChar* itemName) {
    if (logHostCalls) log.push_back("bind " + Describe(element) + " " + Narrow(itemName));
    return true;
}

// Counts the element's direct SCRIPT children and logs one entry for each, without running
// anything.
int CFormScripting::RunScriptElements(const CXmlNode* element) {
    int count = 0;
    for (int i = 0; element && i < element->GetChildCount(); ++i) {
        const CXmlNode* child = element->GetChild(i);
        if (child->GetName() != u"SCRIPT") continue;
        ++count;
        if (logHostCalls) log.push_back("run SCRIPT in " + Describe(element));
    }
    return count;
}

// Every expression is logged, and only those found in values succeed, answered as text.
bool CFormScripting::Evaluate(const WChar* expression, VARIANT* result) {
    const std::string e = Narrow(expression);
    log.push_back("eval " + e);
    auto it = values.find(e);
    if (it == values.end()) return false;
    VariantFromString(result, text::FromUtf8(it->second));
    return true;
}

namespace {
// A separate host for callers that own their host: four calls are forwarded to the fake, and the
// rest succeed or do nothing here.
class CProxyHost : public IScriptHost {
public:
    explicit CProxyHost(CFormScripting* to) : to_(to) {}
    bool StartEngine(const WChar*) override { return true; }
    bool AddNamedItem(const WChar* n, IDispatch* o, DWORD f) override {
        return to_->AddNamedItem(n, o, f);
    }
    bool BindElementEvents(const CXmlNode* e, const WChar* n) override {
        return to_->BindElementEvents(e, n);
    }
    int RunScriptElements(const CXmlNode* e) override { return to_->RunScriptElements(e); }
    bool SetScriptState(ScriptState) override { return true; }
    void StopEngine() override {}
    bool IsStarted() override { return true; }
    void EnableDebugging(bool) override {}
    bool Evaluate(const WChar* x, VARIANT* r) override { return to_->Evaluate(x, r); }

private:
    CFormScripting* to_;
};
}  // namespace

std::unique_ptr<IScriptHost> CFormScripting::CreateScriptHost() {
    return std::make_unique<CProxyHost>(this);
}

// Tokens are named form, form_pageN or form_page_index until AddNamedItem renames them.
IDispatch* CFormScripting::CreateFormObject(CForm* form) {
    return MakeToken(Narrow(form->Name()));
}
IDispatch* CFormScripting::CreatePageObject(CForm* form, CFormPageDef* page) {
    return MakeToken(Narrow(form->Name()) + "_page" + std::to_string(page->m_index));
}
IDispatch* CFormScripting::CreateControlObject(CForm* form, CFormControl* control) {
    return MakeToken(Narrow(form->Name()) + "_" + std::to_string(control->PageIndex()) + "_" +
                     std::to_string(control->Index()));
}
IDispatch* CFormScripting::CreateFormsObject(CForms*) {
    return MakeToken("Forms");
}

// ---------------------------------------------------------------- fixture --

void FormsTest::SetUp() {
    // After the base setup, modal hooks left from earlier are cleared and the fake is installed as
    // both the script services and the form objects.
    ShellTest::SetUp();
    InitCommonControls();
    win::ClearModalHooks();
    SetScriptServices(&scripting_);
    SetFormScriptObjects(&scripting_);
}

// Undone in reverse order, and the parsed documents are freed before the base teardown.
void FormsTest::TearDown() {
    win::ClearModalHooks();
    SetFormScriptObjects(nullptr);
    SetScriptServices(nullptr);
    docs_.clear();
    ShellTest::TearDown();
}

// docs_ keeps each document until teardown, so the returned reference stays valid across later
// loads. The path becomes a device path, so Docs/f.xml is loaded as \Docs\f.xml.
CXmlDocument& FormsTest::LoadXml(const std::string& relative, const std::string& xml) {
    Put(relative, xml);
    docs_.push_back(std::make_unique<CXmlDocument>());
    std::string device = "\\" + relative;
    for (char& c : device)
        if (c == '/') c = '\\';
    EXPECT_TRUE(docs_.back()->LoadFile(text::FromUtf8(device))) << relative;
    return *docs_.back();
}

// Each part of each field spec and each value is passed single-quoted, and any nonzero exit stops
// the test, showing the command.
void FormsTest::MakeTable(const std::string& relative,
                          const std::vector<std::vector<std::string>>& fields,
                          const std::vector<std::vector<std::string>>& rows) {
    std::string create = "dbfcreate '" + Host(relative) + "'";
    for (const auto& f : fields)
        for (const auto& part : f) create += " '" + part + "'";
    ASSERT_EQ(std::system(create.c_str()), 0) << create;
    for (const auto& row : rows) {
        std::string add = "dbfadd '" + Host(relative) + "'";
        for (const auto& v : row) add += " '" + v + "'";
        ASSERT_EQ(std::system(add.c_str()), 0) << add;
    }
}

std::string FormsTest::DbfDump(const std::string& relative) const {
    return RunCommand("dbfdump '" + Host(relative) + "' 2>&1");
}

// Keeps only the "NAME (Type) = value" lines, with indentation removed. Standard error is merged
// into the output but dropped by the same filter unless a line contains ") = ".
std::string FormsTest::OgrFields(const std::string& relative) const {
    const std::string out = RunCommand("ogrinfo -q -al '" + Host(relative) + "' 2>&1");
    std::istringstream in(out);
    std::string line, kept;
    while (std::getline(in, line)) {
        const size_t at = line.find_first_not_of(' ');
        if (at == std::string::npos || line.find(") = ") == std::string::npos) continue;
        kept += line.substr(at) + "\n";
    }
    return kept;
}
