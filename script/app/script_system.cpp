/*
 * Gathers operating-system and processor facts once for each script System object, and answers
 * queries for them by name. It also finds windows, shows them and sends or posts messages to them.
 * ReadSystemFacts takes the machine, release and version strings from uname and the text of
 * /proc/cpuinfo, then hands them to SystemFactsFrom. SystemFactsFrom maps them onto the numbering
 * the interface reports and touches nothing but its arguments. Create stores the result, so
 * get_Properties reads fixed numbers, while folder paths are looked up on each call. Window
 * handles cross to and from scripts as 32-bit tokens.
 */
#include "script/app/script_system.h"

#include <sys/utsname.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/shell_helpers.h"
#include "platform/sys/device.h"
#include "platform/win/message_pointers.h"
#include "platform/win/window.h"
#include "script/member_ids.h"

namespace {

// The leading number of a text ("6.1.0-18-amd64" -> 6), moving past it and
// one separator.
int32_t TakeNumber(const std::string& s, size_t& at) {
    // The number is built in v. If no digit is found, v stays 0.
    int32_t v = 0;
    bool any = false;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
        v = v * 10 + (s[at++] - '0');
        any = true;
        // Stops adding digits once past a million, so v * 10 cannot overflow int32_t. The next
        // character is then a digit, not a dot, so the branch below drops the rest of the text.
        if (v > 1000000) break;
    }
    // Steps over a dot only when it follows digits. Anything else moves at to the end, so later
    // calls return 0. Tracing "6.1.0-18-amd64" gives 6, then 1, then 0, and the '-' ends the text.
    if (any && at < s.size() && s[at] == '.')
        ++at;
    else
        at = s.size();
    return v;
}

// A "name : value" line of the processor information file, first processor.
int32_t CpuField(const std::string& cpuinfo, const std::string& name, int base = 10) {
    // Reads line by line from the start of the file text, so only the first processor's fields can
    // be found.
    std::istringstream in(cpuinfo);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) break;  // the first processor's block ends
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        if (key != name) continue;
        std::string value = line.substr(colon + 1);
        size_t start = value.find_first_not_of(" \t");
        // A key with nothing but blanks after the colon yields 0.
        if (start == std::string::npos) return 0;
        try {
            // stol stops at the first character it cannot use, so trailing text is ignored. With
            // base 16, both "0x1" and "1" parse as 1.
            return static_cast<int32_t>(std::stol(value.substr(start), nullptr, base));
        } catch (const std::logic_error&) {  // no number, or one out of range
            return 0;
        }
    }
    // A missing key gives 0, the same as a value that does not parse.
    return 0;
}

}  // namespace

SystemFacts SystemFactsFrom(const std::string& machine, const std::string& release,
                            const std::string& version, const std::string& cpuinfo) {
    SystemFacts f;
    // The platform's processor numbering.
    constexpr int32_t kArchIntel = 0, kArchArm = 5, kArchAmd64 = 9, kArchArm64 = 12;
    // Each branch sets the architecture, and the first two also set the processor type. ARM
    // machines and unknown machines leave the type as SystemFacts starts it.
    if (machine == "x86_64") {
        f.processorArchitecture = kArchAmd64;
        f.processorType = 8664;
    } else if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86") {
        f.processorArchitecture = kArchIntel;
        f.processorType = 386 + (machine[1] - '3') * 100;
    } else if (machine == "aarch64" || machine == "arm64") {
        f.processorArchitecture = kArchArm64;
    } else if (machine.rfind("arm", 0) == 0) {
        f.processorArchitecture = kArchArm;
    } else {
        // Any other machine name reports 0xFFFF, and neither branch below sets its level or
        // revision.
        f.processorArchitecture = 0xFFFF;  // unknown
    }
    if (f.processorArchitecture == kArchAmd64 || f.processorArchitecture == kArchIntel) {
        f.processorLevel = CpuField(cpuinfo, "cpu family");
        // The model goes in the high byte and the stepping in the low byte. For example, model 158
        // and stepping 10 give (158 << 8) | 10 = 40458.
        f.processorRevision = (CpuField(cpuinfo, "model") << 8) | CpuField(cpuinfo, "stepping");
    } else if (f.processorArchitecture == kArchArm64 || f.processorArchitecture == kArchArm) {
        f.processorLevel = CpuField(cpuinfo, "CPU architecture");
        f.processorRevision =
            (CpuField(cpuinfo, "CPU variant", 16) << 8) | CpuField(cpuinfo, "CPU revision");
    }
    // One cursor is shared by the three reads, so each one continues where the previous stopped. A
    // missing part reads as 0.
    size_t at = 0;
    f.majorVersion = TakeNumber(release, at);
    f.minorVersion = TakeNumber(release, at);
    f.buildNumber = TakeNumber(release, at);
    f.platformId = static_cast<int32_t>(sys::GetPlatformId());
    // The kernel version string is kept as text and reported as CSDVersion.
    f.csdVersion = text::FromUtf8(version);
    return f;
}

SystemFacts ReadSystemFacts() {
    struct utsname u {};
    uname(&u);
    // If the file cannot be opened, the copied text is empty, and every processor field then
    // parses as 0.
    std::ifstream in("/proc/cpuinfo");
    std::stringstream cpu;
    cpu << in.rdbuf();
    return SystemFactsFrom(u.machine, u.release, u.version, cpu.str());
}

const InterfaceDesc& CScriptSystem::Desc() {
    using C = CScriptSystem;
    namespace m = dispid::method;
    static const InterfaceDesc d =
        InterfaceBuilder<C>(u"ISystem", ScriptLibGuid(kLibISystem))
            .PropGet(u"Properties", dispid::prop::Properties, &C::get_Properties,
                     {Param(u"Property")})
            .Method(u"FindWindow", m::FindWindow, &C::FindWindow,
                    {Param(u"ClassName"), Param(u"WindowName").Optional()})
            .Method(u"ShowWindow", m::ShowWindow, &C::ShowWindow,
                    {Param(u"hWnd"), Param(u"CmdShow")}, VT_BOOL)
            .Method(u"SendMessage", m::SendMessage, &C::SendMessage,
                    {Param(u"hWnd"), Param(u"Msg"), Param(u"wParam").Optional(int32_t{0}),
                     Param(u"lParam").Optional(int32_t{0})})
            .Method(u"PostMessage", m::PostMessage, &C::PostMessage,
                    {Param(u"hWnd"), Param(u"Msg"), Param(u"wParam").Optional(int32_t{0}),
                     Param(u"lParam").Optional(int32_t{0})})
            .Build();
    return d;
}

const CoclassDesc& CScriptSystem::Class() {
    static const CoclassDesc c{ScriptLibGuid(kLibSystem), u"System", &Desc(), nullptr};
    return c;
}

// The facts are read once here. get_Properties never reads them again for the life of this object.
CScriptSystem* CScriptSystem::Create() {
    auto* o = new CScriptSystem;
    o->m_facts = ReadSystemFacts();
    return o;
}

HRESULT CScriptSystem::get_Properties(BSTR name, VARIANT* out) {
    WStringView n = BstrView(name);
    const SystemFacts& f = m_facts;
    const struct {
        const char16_t* name;
        int32_t value;
    } numbers[] = {
        {u"ProcessorArchitecture", f.processorArchitecture},
        {u"ProcessorType", f.processorType},
        {u"ProcessorLevel", f.processorLevel},
        {u"ProcessorRevision", f.processorRevision},
        {u"PlatformId", f.platformId},
        {u"MajorVersion", f.majorVersion},
        {u"MinorVersion", f.minorVersion},
        {u"BuildNumber", f.buildNumber},
    };
    // Names match without regard to case, so "majorversion" finds MajorVersion.
    for (const auto& e : numbers)
        if (text::EqualsNoCase(n, e.name)) {
            VariantFromLong(out, e.value);
            return S_OK;
        }
    if (text::EqualsNoCase(n, u"CSDVersion")) {
        VariantFromString(out, f.csdVersion);
        return S_OK;
    }
    // The folder paths are looked up again on every call, unlike the facts cached at creation.
    if (text::EqualsNoCase(n, u"PersonalFolder")) {
        VariantFromString(out, GetSpecialFolderPath(win::GetMainWindow(), kFolderPersonal));
        return S_OK;
    }
    if (text::EqualsNoCase(n, u"TempPath")) {
        VariantFromString(out, GetTempFolder());
        return S_OK;
    }
    // An unknown name gives E_INVALIDARG and leaves the output untouched.
    return E_INVALIDARG;
}

HRESULT CScriptSystem::FindWindow(BSTR className, VARIANT windowName, int32_t* out) {
    WString cls(BstrView(className));
    WString title;
    const VARIANT* v = VariantDeref(&windowName);
    // An omitted WindowName arrives as VT_ERROR. That, like an empty or null value, means the
    // search does not filter by title.
    if (v->vt != VT_ERROR && v->vt != VT_EMPTY && v->vt != VT_NULL) {
        ComVariant s;
        // Values of other types, such as numbers, are converted to text. One that cannot be
        // converted gives E_INVALIDARG.
        if (FAILED(VariantChangeType(&s, v, 0, VT_BSTR))) return E_INVALIDARG;
        title = BstrView(s.bstrVal);
    }
    // An empty class name or title becomes null, so that part does not filter. For example,
    // FindWindow("", "Untitled") matches by title alone.
    HWND found =
        ::FindWindow(cls.empty() ? nullptr : cls.c_str(), title.empty() ? nullptr : title.c_str());
    *out = static_cast<int32_t>(HandleToToken(found));
    return S_OK;
}

// The result follows ::ShowWindow: it tells whether the window was visible before the call, not
// whether the call worked.
HRESULT CScriptSystem::ShowWindow(int32_t hwnd, int32_t cmdShow, int16_t* out) {
    *out = ::ShowWindow(TokenToHandle<HWND>(static_cast<uint32_t>(hwnd)), cmdShow) ? VARIANT_TRUE
                                                                                   : VARIANT_FALSE;
    return S_OK;
}

HRESULT CScriptSystem::SendMessage(int32_t hwnd, int32_t msg, int32_t wParam, int32_t lParam,
                                   int32_t* out) {
    // Below, wParam goes through uint32_t, so -1 becomes 0xFFFFFFFF, while lParam is sign-extended
    // and keeps -1. The reply is cut to 32 bits.
    HWND target = TokenToHandle<HWND>(static_cast<uint32_t>(hwnd));
    // A script's numbers are never addresses.
    if (win::MessageCarriesPointer(target, static_cast<UINT>(msg))) return E_INVALIDARG;
    *out = static_cast<int32_t>(::SendMessage(target, static_cast<UINT>(msg),
                                              static_cast<WPARAM>(static_cast<uint32_t>(wParam)),
                                              static_cast<LPARAM>(lParam)));
    return S_OK;
}

HRESULT CScriptSystem::PostMessage(int32_t hwnd, int32_t msg, int32_t wParam, int32_t lParam,
                                   int32_t* out) {
    HWND target = TokenToHandle<HWND>(static_cast<uint32_t>(hwnd));
    // The same pointer check as SendMessage applies, since a posted message reaches the window
    // later with the same parameters.
    if (win::MessageCarriesPointer(target, static_cast<UINT>(msg))) return E_INVALIDARG;
    *out = ::PostMessage(target, static_cast<UINT>(msg),
                         static_cast<WPARAM>(static_cast<uint32_t>(wParam)),
                         static_cast<LPARAM>(lParam))
               ? 1
               : 0;  // the platform's TRUE
    return S_OK;
}
