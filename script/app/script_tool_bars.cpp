/*
 * Presents the frame's command bars to scripts as a collection that can be enumerated and indexed
 * by name or by 1-based position. FrameBars is the shared lookup of the frame's command bars, also
 * used by the tool bar and tool item code. It gives nullptr when there is no main frame. Each
 * successful Item call wraps the found record in a new CScriptToolBar.
 */
#include "script/app/script_tool_bars.h"

#include "script/app/script_tool_bar.h"
#include "script/member_ids.h"
#include "shell/frame/command_bars.h"
#include "shell/frame/main_frame.h"

const InterfaceDesc& CScriptToolBars::Desc() {
    using C = CScriptToolBars;
    static const InterfaceDesc d =
        InterfaceBuilder<C>(u"IToolBars", ScriptLibGuid(kLibIToolBars))
            .PropGet(u"_NewEnum", dispid::kNewEnum, &C::get__NewEnum)
            .PropGet(u"Count", dispid::prop::Count, &C::get_Count)
            .Method(u"Item", dispid::kDefault, &C::Item, {Param(u"Index")})
            .Build();
    return d;
}

const CoclassDesc& CScriptToolBars::Class() {
    static const CoclassDesc c{ScriptLibGuid(kLibToolBars), u"ToolBars", &Desc(), nullptr};
    return c;
}

CCommandBars* CScriptToolBars::FrameBars() {
    CMainFrame* frame = CMainFrame::GetMainFrame();
    return frame ? frame->GetCommandBars() : nullptr;
}

HRESULT CScriptToolBars::get__NewEnum(IUnknown** out) {
    *out = NewCollectionEnumerator(this);
    return S_OK;
}

HRESULT CScriptToolBars::get_Count(int32_t* out) {
    // The bars Item positions index, so For Each and Count agree.
    CCommandBars* bars = FrameBars();
    *out = bars ? static_cast<int32_t>(bars->GetBars().size()) : 0;
    return S_OK;
}

HRESULT CScriptToolBars::Item(VARIANT index, IDispatch** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    CCommandBars* bars = FrameBars();
    const VARIANT* v = VariantDeref(&index);
    // A string selects by bar name, and an unknown name gives E_INVALIDARG.
    if (v->vt == VT_BSTR) {
        CCommandBarInfo* bar = bars ? bars->FindCommandBarByName(BstrView(v->bstrVal)) : nullptr;
        if (!bar) return E_INVALIDARG;
        *out = CScriptToolBar::Create(bar);
        (*out)->AddRef();
        return S_OK;
    }
    ComVariant n;
    // Any other index must convert to a 32-bit number, or the call gives E_INVALIDARG.
    if (FAILED(VariantChangeType(&n, v, 0, VT_I4))) return E_INVALIDARG;
    // Positions are 1-based. With 3 bars, 1 to 3 map to elements 0 to 2. Position 0, position 4 or
    // no frame returns S_OK with a null object, not an error.
    if (!bars || n.lVal < 1 || n.lVal > static_cast<int32_t>(bars->GetBars().size())) return S_OK;
    *out = CScriptToolBar::Create(bars->GetBars()[static_cast<size_t>(n.lVal - 1)].get());
    (*out)->AddRef();
    return S_OK;
}
