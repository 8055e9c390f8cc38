/*
 * Implements the factory the forms subsystem calls. Each Create method builds the script object
 * for one form definition and hands it back as an IDispatch with a reference taken for the caller.
 * DetachObject tries the Control, Page, Form and Forms kinds in turn and detaches whichever the
 * pointer turns out to be. RecordSourceChanged makes a Form object drop its record files.
 * GetFormsScriptObject asks the forms collection for its object and passes it on only if it
 * answers the Forms interface.
 */
#include "script/forms/form_script_objects.h"

#include "script/forms/script_control.h"
#include "script/forms/script_form.h"
#include "script/forms/script_forms.h"
#include "script/forms/script_page.h"
#include "script/type_library.h"

namespace {

// AddRefs the new object, so the pointer handed out carries a reference of its own.
template <class T>
IDispatch* Kept(T* object) {
    object->AddRef();
    return object;
}

// Casts only after QueryInterface for the Forms interface succeeds, so a foreign IDispatch gives
// null instead of a wrong cast.
ComPtr<CScriptForms> FormsFrom(IDispatch* object) {
    ComPtr<IDispatch> d;
    if (!object || FAILED(object->QueryInterface(CScriptForms::Desc().iid, d.ReceiveVoid())) || !d)
        return {};
    return ComPtr<CScriptForms>(static_cast<CScriptForms*>(d.Get()));
}

}  // namespace

CFormScriptObjects& CFormScriptObjects::Instance() {
    static CFormScriptObjects objects;
    return objects;
}

IDispatch* CFormScriptObjects::CreateFormObject(CForm* form) {
    return Kept(CScriptForm::Create(form));
}

IDispatch* CFormScriptObjects::CreatePageObject(CForm* form, CFormPageDef* page) {
    return Kept(CScriptPage::Create(form, page));
}

IDispatch* CFormScriptObjects::CreateControlObject(CForm* form, CFormControl* control) {
    return Kept(CScriptControl::Create(form, control));
}

IDispatch* CFormScriptObjects::CreateFormsObject(CForms* forms) {
    return Kept(CScriptForms::Create(forms));
}

void CFormScriptObjects::DetachObject(IDispatch* object) {
    if (ComPtr<CScriptControl> control = CScriptControl::From(object))
        control->Detach();
    else if (ComPtr<CScriptPage> page = CScriptPage::From(object))
        page->Detach();
    else if (ComPtr<CScriptForm> form = CScriptForm::From(object))
        form->Detach();
    else if (ComPtr<CScriptForms> forms = FormsFrom(object))
        forms->Detach();
}

void CFormScriptObjects::RecordSourceChanged(IDispatch* form) {
    if (ComPtr<CScriptForm> object = CScriptForm::From(form)) object->DropRecordFiles();
}

HRESULT GetFormsScriptObject(CForms* forms, IDispatch** out) {
    *out = nullptr;
    if (!forms) return E_FAIL;
    // The caller's reference comes from the QueryInterface and is passed out through Detach; the
    // reference held by `object` is released when it leaves scope.
    ComPtr<IDispatch> object = ComPtr<IDispatch>::Adopt(forms->GetScriptObject());
    ComPtr<IDispatch> typed;
    if (!object || FAILED(object->QueryInterface(ScriptLibGuid(kLibIForms), typed.ReceiveVoid())))
        return E_FAIL;
    *out = typed.Detach();
    return S_OK;
}
