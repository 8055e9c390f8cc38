/*
 * Gives scripts the file open and save dialogs, a colour picker and the soft input panel, each
 * shown over the main window. Desc declares the script-visible members and the defaults used for
 * omitted arguments. ShowOpen and ShowSave both funnel into ShowFile and differ only in the open
 * flag and the default name. Results reach the script as VARIANTs, and the dialog methods clear
 * their output before filling it.
 */
#include "script/app/script_common_dialog.h"

#include "core/color_picker.h"
#include "core/dialog_ext.h"
#include "core/shell_helpers.h"
#include "platform/win/window.h"
#include "script/member_ids.h"

// Built once, on the first call, and shared by every object; each Optional value is what the
// script gets when it leaves that argument out.
const InterfaceDesc& CScriptCommonDialog::Desc() {
    using C = CScriptCommonDialog;
    namespace cd = dispid::commondialog;
    static const InterfaceDesc d =
        InterfaceBuilder<C>(u"ICommonDialog", ScriptLibGuid(kLibICommonDialog))
            .Method(u"ShowOpen", cd::ShowOpen, &C::ShowOpen,
                    {Param(u"DefExt").Optional(u""), Param(u"Filter").Optional(u"All Files|*.*||"),
                     Param(u"Title").Optional(u"Open"), Param(u"Flags").Optional(int32_t{0})})
            .Method(u"ShowSave", cd::ShowSave, &C::ShowSave,
                    {Param(u"DefFileName").Optional(u""), Param(u"DefExt").Optional(u""),
                     Param(u"Filter").Optional(u"All Files|*.*||"),
                     Param(u"Title").Optional(u"Save"), Param(u"Flags").Optional(int32_t{0})})
            .Method(u"ShowColor", cd::ShowColor, &C::ShowColor,
                    {Param(u"DefColor").Optional(int32_t{0}), Param(u"Flags").Optional(int32_t{0})})
            .Method(u"ShowSIP", cd::ShowSIP, &C::ShowSIP,
                    {Param(u"Visible", VT_BOOL).Optional(true)}, VT_BOOL)
            .Build();
    return d;
}

const CoclassDesc& CScriptCommonDialog::Class() {
    static const CoclassDesc c{ScriptLibGuid(kLibCommonDialog), u"CommonDialog", &Desc(), nullptr};
    return c;
}

HRESULT CScriptCommonDialog::ShowFile(bool open, BSTR defFileName, BSTR defExt, BSTR filter,
                                      BSTR title, int32_t flags, VARIANT* out) {
    // The framework's filter ends with a doubled bar; a script's usually
    // does not, and extra bars end the list without adding entries.
    WString filterText = WString(BstrView(filter)) + u"||";
    WString ext(BstrView(defExt)), name(BstrView(defFileName));
    // Hide read-only and prompt before overwriting unless the script asks otherwise.
    const DWORD useFlags = flags ? static_cast<DWORD>(flags) : 6;
    // An empty default name is passed as null, so the dialog starts with no name rather than an
    // empty one; ShowOpen always takes this path.
    CFileDialogEx dialog(open, ext.c_str(), name.empty() ? nullptr : name.c_str(), useFlags,
                         filterText.c_str(), win::GetMainWindow());
    dialog.m_ofn.title = WString(BstrView(title));
    VariantClear(out);
    // The output is cleared first, so a cancelled dialog hands the script an empty value with S_OK
    // rather than a stale path.
    if (dialog.DoModal() == IDOK) VariantFromString(out, dialog.GetPathName());
    return S_OK;
}

HRESULT CScriptCommonDialog::ShowOpen(BSTR defExt, BSTR filter, BSTR title, int32_t flags,
                                      VARIANT* out) {
    return ShowFile(true, nullptr, defExt, filter, title, flags, out);
}

HRESULT CScriptCommonDialog::ShowSave(BSTR defFileName, BSTR defExt, BSTR filter, BSTR title,
                                      int32_t flags, VARIANT* out) {
    return ShowFile(false, defFileName, defExt, filter, title, flags, out);
}

// The Flags argument is accepted for the script's sake and ignored; the picker starts from
// DefColor and its result goes back as a long.
HRESULT CScriptCommonDialog::ShowColor(int32_t defColor, int32_t, VARIANT* out) {
    COLORREF colour = ShowColorPicker(win::GetMainWindow(), static_cast<COLORREF>(defColor));
    VariantClear(out);
    VariantFromLong(out, static_cast<int32_t>(colour));
    return S_OK;
}

HRESULT CScriptCommonDialog::ShowSIP(int16_t visible, int16_t* out) {
    constexpr int kSipUp = 0, kSipDown = 1;  // the shell's raise and lower requests
    *out = SipPreference(win::GetMainWindow(), visible ? kSipUp : kSipDown) ? VARIANT_TRUE
                                                                            : VARIANT_FALSE;
    return S_OK;
}
