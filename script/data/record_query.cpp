#include "script/data/record_query.h"

#include "core/text_helpers.h"
#include "script/script_host.h"

namespace {

HRESULT RaiseKeptError(CScriptHost& host) {
    if (const auto& e = host.KeptError())
        return RaiseDispError(e->Number(), e->description, e->source);
    return E_FAIL;
}

}  // namespace

CRecordQuery::CRecordQuery() = default;
CRecordQuery::~CRecordQuery() = default;

HRESULT CRecordQuery::Compile(WStringView expression, IDispatch* fields) {
    m_global = nullptr;
    m_fields = ComPtr<IDispatch>(fields);
    m_host = CScriptHost::CreateQueryHost(u"Fields", fields);
    if (!m_host) return E_FAIL;
    m_query = ReplaceCharOutsideQuotes(expression, u'[', u"Fields(\"", u']', u"\")", true);
    // A comment in the expression ends its own line only.
    const WString function =
        u"Function ZnRecordQuery()\nZnRecordQuery = " + m_query + u"\nEnd Function\n";
    if (!m_host->ExecuteString(function.c_str())) return RaiseKeptError(*m_host);
    const OLECHAR* name = u"ZnRecordQuery";
    m_global = m_host->GetScriptDispatch();
    if (!m_global || FAILED(m_global->GetIDsOfNames(IID_NULL, &name, 1, 0, &m_queryId)))
        m_global = nullptr;
    return S_OK;
}

HRESULT CRecordQuery::Qualifies(bool* qualifies) {
    *qualifies = false;
    if (!m_host) return E_FAIL;
    ComVariant value;
    bool evaluated;
    if (m_global) {
        DISPPARAMS none{};
        EXCEPINFO e{};
        const HRESULT hr =
            m_global->Invoke(m_queryId, IID_NULL, 0, DISPATCH_METHOD, &none, &value, &e, nullptr);
        if (hr == DISP_E_EXCEPTION) {
            const HRESULT number = e.wCode ? MakeScriptError(e.wCode) : e.scode;
            const WString description(BstrView(e.bstrDescription));
            const WString source(BstrView(e.bstrSource));
            ClearExcepInfo(&e);
            return RaiseDispError(number, description, source);
        }
        ClearExcepInfo(&e);
        evaluated = SUCCEEDED(hr);
    } else {
        evaluated = m_host->Evaluate(m_query.c_str(), &value);
    }
    if (!evaluated) return RaiseKeptError(*m_host);
    if (value.vt == VT_BOOL) {  // a comparison's answer (nearly all)
        *qualifies = value.boolVal != VARIANT_FALSE;
        return S_OK;
    }
    ComVariant flag;
    *qualifies = value.vt != VT_NULL && value.vt != VT_EMPTY &&
                 SUCCEEDED(VariantChangeType(&flag, &value, 0, VT_BOOL)) &&
                 flag.boolVal != VARIANT_FALSE;
    return S_OK;
}
