// Control: the script face of one control of a form page, with its events.
// Members that act on the control's window need the form shown (else
// E_ACCESSDENIED); list members belong to COMBOBOX and LISTBOX controls
// (else E_NOINTERFACE). Kept by the definition and detached when it goes,
// as a Form is.
#pragma once

#include "platform/com/com.h"
#include "script/script_object.h"

class CForm;
class CFormControl;

class CScriptControl : public CScriptConnectable<CScriptControl> {
public:
    static const InterfaceDesc& Desc();
    static const CoclassDesc& Class();

    // A new object over the control (count 0).
    static CScriptControl* Create(CForm* form, CFormControl* control);
    static ComPtr<CScriptControl> From(IDispatch* object);
    void Detach() {
        m_form = nullptr;
        m_control = nullptr;
    }

    // IControl
    HRESULT get_Value(VARIANT* out);
    HRESULT put_Value(VARIANT value);
    HRESULT get_Visible(int16_t* out);
    HRESULT put_Visible(int16_t value);
    HRESULT get_Enabled(int16_t* out);
    HRESULT put_Enabled(int16_t value);
    HRESULT get_Name(BSTR* out);
    HRESULT get_Text(BSTR* out);
    HRESULT put_Text(BSTR value);
    HRESULT get_Index(int32_t* out);
    HRESULT get_hWnd(int32_t* out);
    HRESULT get_Parent(IDispatch** out);
    HRESULT get_Type(BSTR* out);
    HRESULT get_ListCount(int32_t* out);
    HRESULT get_ListIndex(int32_t* out);
    HRESULT put_ListIndex(int32_t value);
    HRESULT get_ListValues(int32_t index, VARIANT* out);
    HRESULT put_ListValues(int32_t index, VARIANT value);
    HRESULT get_ListText(int32_t index, BSTR* out);
    HRESULT put_ListText(int32_t index, BSTR value);
    HRESULT get_Field(IDispatch** out);
    HRESULT get_Properties(BSTR property, VARIANT* out);
    HRESULT AddItem(BSTR value, BSTR itemText);
    HRESULT AddItemsFromTable(BSTR tableName, BSTR valueField, BSTR textField, BSTR qualifier,
                              int32_t* count);
    HRESULT SetFocus();
    HRESULT Clear();
    HRESULT RemoveItem(BSTR value);

private:
    friend class DispatchObject<CScriptControl>;
    CScriptControl() = default;
    ~CScriptControl() override = default;
    // S_OK when the control's window is alive; E_FAIL once detached,
    // E_ACCESSDENIED while the form is not shown.
    HRESULT CheckWindow() const;
    // S_OK for a COMBOBOX or LISTBOX; E_FAIL once detached, else E_NOINTERFACE.
    HRESULT CheckList() const;
    bool IsCombo() const;
    // The list item (pair index) selected in the window; -1 for none.
    int SelectedPair() const;
    void Refill();
    HRESULT SelectValue(const WString& value);

    CForm* m_form = nullptr;
    CFormControl* m_control = nullptr;
};
