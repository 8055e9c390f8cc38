/*
 * Wraps one CExtension for scripts, forwarding each member to it and reporting its results. The
 * object keeps the extension pointer it was created with, so the extension must outlive it; the
 * dialogs are owned by the main window.
 */
#include "script/app/script_extension.h"

#include "core/file_version_info.h"
#include "platform/win/window.h"
#include "script/member_ids.h"
#include "shell/extensions/extension.h"

const InterfaceDesc& CScriptExtension::Desc() {
    using C = CScriptExtension;
    namespace p = dispid::prop;
    namespace m = dispid::method;
    static const InterfaceDesc d =
        InterfaceBuilder<C>(u"IExtension", ScriptLibGuid(kLibIExtension))
            .PropGet(u"Name", p::Name, &C::get_Name)
            .PropGet(u"CodeName", p::CodeName, &C::get_CodeName)
            .PropGet(u"Version", p::Version, &C::get_Version)
            .Method(u"ShowAbout", m::ShowAbout, &C::ShowAbout)
            .Method(u"ShowProperties", m::ShowProperties, &C::ShowProperties, {}, VT_BOOL)
            .Method(u"Escape", m::Escape, &C::Escape,
                    {Param(u"pParam1").Optional(), Param(u"pParam2").Optional(),
                     Param(u"pParam3").Optional()})
            .Build();
    return d;
}

const CoclassDesc& CScriptExtension::Class() {
    static const CoclassDesc c{ScriptLibGuid(kLibExtension), u"Extension", &Desc(), nullptr};
    return c;
}

CScriptExtension* CScriptExtension::Create(CExtension* extension) {
    auto* o = new CScriptExtension;
    o->m_extension = extension;
    return o;
}

HRESULT CScriptExtension::get_Name(BSTR* out) {
    *out = SysAllocString(m_extension->GetName());
    return S_OK;
}

HRESULT CScriptExtension::get_CodeName(BSTR* out) {
    *out = SysAllocString(m_extension->GetCodeText());
    return S_OK;
}

HRESULT CScriptExtension::get_Version(BSTR* out) {
    // The version is the product version recorded in the file at the extension's device path, not
    // a value held by the extension object itself.
    CFileVersionInfo version(m_extension->GetDevicePath());
    *out = SysAllocString(version.GetProductVersion());
    return S_OK;
}

HRESULT CScriptExtension::ShowAbout() {
    m_extension->DialogAbout(win::GetMainWindow());
    return S_OK;
}

// The extension's boolean result becomes VARIANT_TRUE or VARIANT_FALSE for the script.
HRESULT CScriptExtension::ShowProperties(int16_t* out) {
    *out = m_extension->DialogProperties(win::GetMainWindow()) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CScriptExtension::Escape(VARIANT* param1, VARIANT* param2, VARIANT* param3, VARIANT* out) {
    // Passes 0 as the first argument along with the three optional values, and returns the
    // extension's HRESULT unchanged, so its failures reach the script.
    return m_extension->Escape(0, param1, param2, param3, out);
}
