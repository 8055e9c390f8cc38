/*
 * Resolves a form collection's index to a 0-based item: text picks the first item whose name
 * matches ignoring case, and any other value converts to a 32-bit integer taken as 1-based, so 3
 * with five items gives 2.
 */
#include "script/forms/form_lookup.h"

HRESULT FindFormItem(const VARIANT& index, int count, const std::function<WStringView(int)>& nameAt,
                     int* at) {
    *at = -1;
    const VARIANT* v = VariantDeref(&index);
    if (v->vt == VT_BSTR) {
        const WStringView name = BstrView(v->bstrVal);
        if (name.empty()) return S_OK;  // unnamed items have no name to find
        for (int i = 0; i < count; ++i)
            if (text::EqualsNoCase(nameAt(i), name)) {
                *at = i;
                break;
            }
        return S_OK;
    }
    ComVariant n;
    if (FAILED(VariantChangeType(&n, v, 0, VT_I4))) return E_INVALIDARG;
    // Positions outside 1..count, 0 included, name nothing.
    if (n.lVal >= 1 && n.lVal <= count) *at = n.lVal - 1;
    return S_OK;
}
