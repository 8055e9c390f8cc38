// The forms' script objects: the factory the forms subsystem calls to make
// the Forms, Form, Page and Control objects of its definitions and to detach
// them when the definitions go. The script services install it.
#pragma once

#include "shell/forms/forms.h"

class CFormScriptObjects : public IFormScriptObjects {
public:
    IDispatch* CreateFormObject(CForm* form) override;
    IDispatch* CreatePageObject(CForm* form, CFormPageDef* page) override;
    IDispatch* CreateControlObject(CForm* form, CFormControl* control) override;
    IDispatch* CreateFormsObject(CForms* forms) override;
    void DetachObject(IDispatch* object) override;
    void RecordSourceChanged(IDispatch* form) override;

    // The program's one factory.
    static CFormScriptObjects& Instance();
};

// A forms collection's Forms object, AddRef'd. E_FAIL without forms, and
// while the forms' script classes are not installed (a plain counted
// object stands in then, and scripts get an error rather than an object
// without members).
HRESULT GetFormsScriptObject(CForms* forms, IDispatch** out);
