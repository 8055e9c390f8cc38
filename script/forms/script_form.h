// Form: the script face of one form definition, with its events. The
// definition makes the object on first request and keeps one reference;
// when the definition goes it detaches the object, whose members then fail
// (E_FAIL) while scripts may still hold it. Members that need the sheet
// work while the form is shown.
#pragma once

#include "platform/com/com.h"
#include "script/data/script_recordset_files.h"
#include "script/script_object.h"

class CForm;
class CFormPropertySheet;
class CScriptPages;

class CScriptForm : public CScriptConnectable<CScriptForm> {
public:
    static const InterfaceDesc& Desc();
    static const CoclassDesc& Class();

    // A new object over the form with its Pages collection (count 0).
    static CScriptForm* Create(CForm* form);
    // The object behind an argument, or null when it does not answer IForm.
    static ComPtr<CScriptForm> From(IDispatch* object);

    // The definition is going.
    void Detach();
    // The record the form is bound to is changing: fields handed out over it
    // let go of it.
    void DropRecordFiles();
    // What the form's record source has open for scripts (made on first
    // request, shared by Form.Fields and Control.Field); null without one.
    RecordsetFilesPtr RecordFiles();
    CForm* GetForm() const { return m_form; }

    // IForm
    HRESULT get_Pages(IDispatch** out);
    HRESULT get_Name(BSTR* out);
    HRESULT get_Caption(BSTR* out);
    HRESULT put_Caption(BSTR value);
    HRESULT get_hWnd(int32_t* out);
    HRESULT get_Fields(IDispatch** out);
    HRESULT get_Mode(int16_t* out);
    HRESULT get_ActivePage(IDispatch** out);
    HRESULT Show(int16_t* ok);
    HRESULT Close(int16_t ok);

private:
    friend class DispatchObject<CScriptForm>;
    CScriptForm() = default;
    ~CScriptForm() override;
    // The form's sheet while its window exists, else null.
    CFormPropertySheet* ShownSheet() const;

    CForm* m_form = nullptr;
    ComPtr<CScriptPages> m_pages;
    RecordsetFilesPtr m_files;
};
