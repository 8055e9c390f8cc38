// Custom forms: the definitions read from the FORMS element of a layer file,
// an applet or the configuration. A form holds pages; each page holds
// controls and becomes an in-memory dialog template that the form sheets
// show (form_sheet.h). The form, its pages and its named controls are
// published to the owner's script host so that authors' handlers reach them.
#pragma once

#include <memory>
#include <vector>

#include "core/xml_node.h"
#include "map/layers/shape_layer.h"
#include "platform/com/variant.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/owned.h"
#include "platform/win/ddx.h"
#include "platform/win/window.h"
#include "shell/config/configuration.h"

class CDbfTable;
class CShapeFile;
class CForm;
class CForms;
class CFormControl;
class CFormPageDef;
class CFormPropertySheet;
class CTableListCtrl;
class IScriptHost;

// Event ids the forms raise on their Form, Page and Control objects.
enum FormEventId {
    kFormEventOnLoad = 3,
    kFormEventOnUnload = 4,
    kFormEventOnSetActive = 5,
    kFormEventOnKillActive = 6,
    kFormEventOnClick = 7,
    kFormEventOnDblClick = 8,
    kFormEventOnSetFocus = 9,
    kFormEventOnKillFocus = 10,
    kFormEventOnChange = 11,
    kFormEventOnDropDown = 12,
    kFormEventOnValidate = 13,
    kFormEventOnOK = 16,
    kFormEventOnCancel = 17,
    kFormEventOnSelChange = 21,
    kFormEventOnSelCancel = 22,
    kFormEventOnSelOK = 23,
    kFormEventOnCloseUp = 28,
    kFormEventOnRefresh = 35,
};

enum FormKind {
    kFormOther = -1,
    kFormGeneral = 0,
    kFormEdit = 1,
    kFormIdentify = 2,
    kFormQuery = 3
};

enum FormControlType {
    kCtlLabel = 1,
    kCtlEdit,
    kCtlCheckBox,
    kCtlComboBox,
    kCtlDateTime,
    kCtlButton,
    kCtlSlider,
    kCtlUpDown,
    kCtlListBox,
    kCtlRadioButton,
    kCtlImageBox,
    kCtlSubTable,
};

enum FormValueKind { kValueText = 0, kValueInteger = 1, kValueDouble = 2, kValueDate = 3 };

// Control ids of a page: 4000 + the control's index.
inline constexpr int kFirstFormControlId = 4000;
inline constexpr int kLastFormControlId = 4999;

// The Form, Page, Control and Forms objects that scripts see. The script
// objects subsystem installs its factory; without one the forms hold plain
// counted objects, as layers do. A definition keeps one reference to its
// object and, before it releases it (the definition is going), tells the
// factory, so that an object a script still holds lets go of it.
class IFormScriptObjects {
public:
    virtual ~IFormScriptObjects() = default;
    virtual IDispatch* CreateFormObject(CForm* form) = 0;
    virtual IDispatch* CreatePageObject(CForm* form, CFormPageDef* page) = 0;
    virtual IDispatch* CreateControlObject(CForm* form, CFormControl* control) = 0;
    virtual IDispatch* CreateFormsObject(CForms* forms) = 0;
    // The definition behind an object this factory made is going.
    virtual void DetachObject(IDispatch* object) { (void)object; }
    // The record the form is bound to is changing or going: what was handed
    // out over it (fields) lets go of it.
    virtual void RecordSourceChanged(IDispatch* form) { (void)form; }
};
void SetFormScriptObjects(IFormScriptObjects* objects);
IFormScriptObjects* GetFormScriptObjects();

struct CValueTextPair {
    WString value;
    WString text;
};
// A trimmed pair.
CValueTextPair MakeValueTextPair(WStringView value, WStringView text);

// The items of a COMBOBOX or LISTBOX, in order. Values are compared whole
// and with regard to case.
class CValueTextList {
public:
    void Add(CValueTextPair pair) { m_pairs.push_back(std::move(pair)); }
    const CValueTextPair* FindValue(WStringView value) const;
    int IndexOfValue(WStringView value) const;
    // Every pair with that value; the number removed.
    int Remove(WStringView value);
    void Clear() { m_pairs.clear(); }
    int Count() const { return static_cast<int>(m_pairs.size()); }
    const CValueTextPair& At(int i) const { return m_pairs[static_cast<size_t>(i)]; }

private:
    std::vector<CValueTextPair> m_pairs;
};

// One control of a page: its definition and its current values.
class CFormControl {
public:
    CFormControl();
    ~CFormControl();
    CFormControl(const CFormControl&) = delete;
    CFormControl& operator=(const CFormControl&) = delete;

    bool IsBoundToNumber() const { return m_fieldType == 'N' || m_fieldType == 'F'; }
    // Bound to a field type the controls cannot write (B, I, Y, ...).
    bool IsBoundReadOnly() const;

    int Index() const { return m_index; }
    void SetIndex(int value) { m_index = value; }
    const WString& Name() const { return m_name; }
    void SetName(WString value) { m_name = std::move(value); }
    WORD Id() const { return m_id; }
    void SetId(WORD value) { m_id = value; }
    FormControlType Type() const { return m_type; }
    void SetType(FormControlType value) { m_type = value; }
    FormValueKind ValueKind() const { return m_valueKind; }
    void SetValueKind(FormValueKind value) { m_valueKind = value; }
    const WString& Text() const { return m_text; }
    void SetText(WString value) { m_text = std::move(value); }
    double Number() const { return m_number; }
    void SetNumber(double value) { m_number = value; }
    int Integer() const { return m_integer; }
    void SetInteger(int value) { m_integer = value; }
    const SYSTEMTIME& Date() const { return m_date; }
    void SetDate(SYSTEMTIME value) { m_date = std::move(value); }
    const WString& DefaultValue() const { return m_defaultValue; }
    void SetDefaultValue(WString value) { m_defaultValue = std::move(value); }
    const WString& Format() const { return m_format; }
    void SetFormat(WString value) { m_format = std::move(value); }
    const WString& Value() const { return m_value; }
    void SetValue(WString value) { m_value = std::move(value); }
    double ValueNumber() const { return m_valueNumber; }
    void SetValueNumber(double value) { m_valueNumber = value; }
    bool LimitToList() const { return m_limitToList; }
    void SetLimitToList(bool value) { m_limitToList = value; }
    CValueTextList* Items() const { return m_items.get(); }
    void SetItems(std::unique_ptr<CValueTextList> value) { m_items = std::move(value); }
    const WString& ListTable() const { return m_listTable; }
    void SetListTable(WString value) { m_listTable = std::move(value); }
    const WString& ListValueField() const { return m_listValueField; }
    void SetListValueField(WString value) { m_listValueField = std::move(value); }
    const WString& ListTextField() const { return m_listTextField; }
    void SetListTextField(WString value) { m_listTextField = std::move(value); }
    bool ShowValues() const { return m_showValues; }
    void SetShowValues(bool value) { m_showValues = value; }
    int Field() const { return m_field; }
    void SetField(int value) { m_field = value; }
    const WString& FieldName() const { return m_fieldName; }
    void SetFieldName(WString value) { m_fieldName = std::move(value); }
    char FieldType() const { return m_fieldType; }
    void SetFieldType(char value) { m_fieldType = value; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value) { m_readOnly = value; }
    bool Required() const { return m_required; }
    void SetRequired(bool value) { m_required = value; }
    COLORREF TextColor() const { return m_textColor; }
    void SetTextColor(COLORREF value) { m_textColor = value; }
    COLORREF BackColor() const { return m_backColor; }
    void SetBackColor(COLORREF value) { m_backColor = value; }
    int SipMode() const { return m_sipMode; }
    void SetSipMode(int value) { m_sipMode = value; }
    int Lower() const { return m_lower; }
    void SetLower(int value) { m_lower = value; }
    int Upper() const { return m_upper; }
    void SetUpper(int value) { m_upper = value; }
    const WString& Buddy() const { return m_buddy; }
    void SetBuddy(WString value) { m_buddy = std::move(value); }
    HFONT Font() const { return m_font.get(); }
    void SetFont(HFONT value) { m_font.reset(value); }
    int Capitalize() const { return m_capitalize; }
    void SetCapitalize(int value) { m_capitalize = value; }
    IDispatch* ScriptObject() const { return m_scriptObject; }
    void SetScriptObject(IDispatch* value) { m_scriptObject = value; }
    HWND Hwnd() const { return m_hwnd; }
    void SetHwnd(HWND value) { m_hwnd = value; }
    // IMAGEBOX: the picture given to the control and the path it shows.
    HBITMAP Picture() const { return m_picture.get(); }
    void SetPicture(HBITMAP value) { m_picture.reset(value); }
    const WString& PicturePath() const { return m_picturePath; }
    void SetPicturePath(WString value) { m_picturePath = std::move(value); }
    // SUBTABLE: the related-table list (made when the page is first shown),
    // the table path and the link field (the bound field).
    CTableListCtrl* TableList() const { return m_tableList.get(); }
    void SetTableList(std::unique_ptr<CTableListCtrl> value);
    const WString& DataTable() const { return m_dataTable; }
    void SetDataTable(WString value) { m_dataTable = std::move(value); }
    // A loaded value that no list item has: kept as it was on saving.
    bool ValueNotInList() const { return m_valueNotInList; }
    void SetValueNotInList(bool value) { m_valueNotInList = value; }
    // The bound field holds no value (a blank number, a logical that is
    // neither true nor false): kept so unless the user gives one.
    bool NumberBlank() const { return m_numberBlank; }
    void SetNumberBlank(bool value) { m_numberBlank = value; }
    // SLIDER: the position it was loaded with.
    int LoadedPosition() const { return m_loadedPosition; }
    void SetLoadedPosition(int value) { m_loadedPosition = value; }
    // RADIOBUTTON: checked when last exchanged.
    bool Checked() const { return m_checked; }
    void SetChecked(bool value) { m_checked = value; }
    CFormPageDef* Page() const { return m_page; }
    void SetPage(CFormPageDef* value) { m_page = value; }
    int PageIndex() const { return m_pageIndex; }
    void SetPageIndex(int value) { m_pageIndex = value; }

private:
    int m_index = 0;
    WString m_name;
    WORD m_id = 0;
    FormControlType m_type = kCtlLabel;
    FormValueKind m_valueKind = kValueText;
    WString m_text;
    double m_number = 0;
    int m_integer = 0;
    SYSTEMTIME m_date{};
    WString m_defaultValue;
    WString m_format;
    WString m_value;
    double m_valueNumber = 0;
    bool m_limitToList = true;
    std::unique_ptr<CValueTextList> m_items;
    WString m_listTable;
    WString m_listValueField;
    WString m_listTextField;
    bool m_showValues = false;
    int m_field = -1;
    WString m_fieldName;
    char m_fieldType = 0;
    bool m_readOnly = false;
    bool m_required = false;
    COLORREF m_textColor = static_cast<COLORREF>(-1);
    COLORREF m_backColor = static_cast<COLORREF>(-1);
    int m_sipMode = 2;
    int m_lower = 0;
    int m_upper = 100;
    WString m_buddy;
    gdi::OwnedFont m_font;
    int m_capitalize = 0;
    IDispatch* m_scriptObject = nullptr;
    HWND m_hwnd = nullptr;
    gdi::OwnedBitmap m_picture;
    WString m_picturePath;
    std::unique_ptr<CTableListCtrl> m_tableList;
    WString m_dataTable;
    bool m_valueNotInList = false;
    bool m_numberBlank = false;
    int m_loadedPosition = 0;
    bool m_checked = false;
    CFormPageDef* m_page = nullptr;
    int m_pageIndex = 0;
};

// One page of a form.
class CFormPageDef {
public:
    CFormPageDef() = default;
    ~CFormPageDef();
    CFormPageDef(const CFormPageDef&) = delete;
    CFormPageDef& operator=(const CFormPageDef&) = delete;

    int m_index = 0;
    WString m_name;
    WString m_caption;
    std::vector<std::unique_ptr<CFormControl>> m_controls;
    std::vector<uint8_t> m_template;
    IDispatch* m_scriptObject = nullptr;
    HWND m_hwnd = nullptr;
    gdi::OwnedFont m_font;
    bool m_rtl = false;
    int m_width = 130;
    int m_height = 130;
};

// What a form's controls are bound to: a dBASE table, the record buffer being
// edited and the layer whose edit state makes the pages writable; for a
// feature, the shapefile object whose buffer holds the shape being edited
// (the one the sheet's Geography page edits and writes back).
struct FormRecordSource {
    CDbfTable* table = nullptr;
    uint8_t* record = nullptr;
    CLayer* layer = nullptr;
    CShapeFile* shapes = nullptr;
};

class CForm {
public:
    explicit CForm(IScriptHost* host);
    ~CForm();
    CForm(const CForm&) = delete;
    CForm& operator=(const CForm&) = delete;

    // position: the element's 1-based place among the FORMS children (names
    // an unnamed form that has event attributes).
    bool Read(const CXmlNode* element, DWORD localeId, int position = 0);

    int FindPage(WStringView name) const;
    int FindPageByWindow(HWND window) const;
    int FindControlIndex(int page, WStringView name) const;
    CFormControl* FindControlByName(int page, WStringView name) const;
    CFormControl* GetControlById(int page, int id) const;
    CFormControl* GetControlByWindow(HWND window) const;
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CFormPageDef* GetPage(int page) const;

    // With a reference for the caller.
    IDispatch* GetScriptObject();
    IDispatch* GetScriptPage(int page);
    IDispatch* GetScriptControl(int page, int index);

    // ---- data exchange (form_exchange.cpp) ----
    void BindToTable(FormRecordSource* source);
    // The record source is going (its sheet ends): the form forgets it when
    // it is still bound to it.
    void ForgetRecordSource(const FormRecordSource* source);
    FormRecordSource* GetRecordSource() const { return m_source; }
    void LoadPageValues(int page);
    void SavePageValues(int page);
    // The controls' windows and the control records; false when a value was
    // refused (the focus is then on its control).
    bool DoDataExchange(CDataExchange* dx, int page);
    bool ExchangePage(HWND pageWindow, int page, bool save);
    void ApplyDefaultValues();
    void EnablePageControls(HWND pageWindow, int page, bool editable);

    // ---- controls of a shown page (form_controls.cpp) ----
    void InitPage(HWND pageWindow, int page);
    void ClearComboItems(CFormControl& control);
    void ClearListItems(CFormControl& control);
    void FillComboBox(CFormControl& control);
    void FillListBox(CFormControl& control);
    void LoadImageControl(CFormControl& control, const WString& path);
    // A slider's left buddy shows its position.
    void ShowSliderBuddy(CFormControl& control);
    // A relative path (no folder) taken from the form's folder.
    WString ResolvePath(const WString& path) const;

    // Shows the form in a sheet over the main window's active view; true when
    // closed with OK.
    bool RunModal();

    // What the form's element gave.
    FormKind Kind() const { return m_kind; }
    const WString& Name() const { return m_name; }
    const WString& Caption() const { return m_caption; }
    bool IsRightToLeft() const { return m_rtl; }
    // Non-zero lets controls with the default setting raise the input panel.
    int SipMode() const { return m_sipMode; }
    bool TabsVisible() const { return m_tabsVisible; }
    // Which of the feature sheet's own pages show beside the form's pages.
    bool AttributesPageVisible() const { return m_attributesPageVisible; }
    bool SymbologyPageVisible() const { return m_symbologyPageVisible; }
    bool GeographyPageVisible() const { return m_geographyPageVisible; }
    // The folder of the file that declared the form.
    const WString& Folder() const { return m_folder; }
    IScriptHost* Host() const { return m_host; }
    // The Form object when a script has asked for it (no reference for the
    // caller); null before.
    IDispatch* MadeScriptObject() const { return m_scriptObject; }

    // The sheet that shows the form, at most one: it attaches itself when
    // it shows the form and lets go when it ends.
    CFormPropertySheet* GetSheet() const { return m_sheet; }
    void AttachSheet(CFormPropertySheet* sheet) { m_sheet = sheet; }
    void DetachSheet(const CFormPropertySheet* sheet) {
        if (m_sheet == sheet) m_sheet = nullptr;
    }
    // Whether the shown page takes values: the sheet decides.
    bool IsEditable() const { return m_editable; }
    void SetEditable(bool editable) { m_editable = editable; }

private:
    bool ReadPage(const CXmlNode* element, int index);
    void NotifyRecordSourceChange();
    void PublishControl(CFormPageDef& page, CFormControl& control, const CXmlNode* element);
    bool ValidateControl(CDataExchange* dx, CFormControl& control);

    IScriptHost* m_host = nullptr;
    DWORD m_localeId = 0;
    FormKind m_kind = kFormGeneral;
    WString m_name;
    WString m_caption;
    IDispatch* m_scriptObject = nullptr;
    std::vector<std::unique_ptr<CFormPageDef>> m_pages;
    FormRecordSource* m_source = nullptr;
    WString m_folder;
    int m_width = 130;
    int m_height = 130;
    int m_maxPageWidth = 0;
    int m_maxPageHeight = 0;
    CFormPropertySheet* m_sheet = nullptr;
    gdi::OwnedFont m_font;
    int m_sipMode = 2;
    bool m_rtl = false;
    bool m_editable = true;
    bool m_tabsVisible = true;
    bool m_attributesPageVisible = true;
    bool m_symbologyPageVisible = true;
    bool m_geographyPageVisible = true;
};

// The forms of one owner (a layer, an applet, the application), in file
// order; only forms that were read are kept.
class CForms : public ILayerForms, public IConfigForms {
public:
    explicit CForms(IScriptHost* host = nullptr);
    ~CForms() override;

    // The FORMS element (the owner's own SCRIPTs have run): runs its SCRIPT
    // children and reads the forms. Forms read before are kept.
    bool ReadForms(const CXmlNode* forms, DWORD localeId) override;
    void* GetForm(bool edit) override { return edit ? GetEditForm() : GetIdentifyForm(); }
    // The application's collection: over the global host.
    void ReadForms(const CXmlNode* forms, DWORD lcid, IScriptHost* host) override;
    void DeleteForms() override;

    CForm* GetEditForm() const { return m_editForm ? m_editForm : m_identifyForm; }
    CForm* GetIdentifyForm() const { return m_identifyForm ? m_identifyForm : m_editForm; }
    CForm* GetQueryForm() const { return m_queryForm; }
    int FindIndex(WStringView name) const;
    int Count() const { return static_cast<int>(m_forms.size()); }
    // 0-based.
    CForm* GetAt(int index) const;
    IDispatch* GetScriptObject();

private:
    IScriptHost* m_host;
    std::vector<std::unique_ptr<CForm>> m_forms;
    CForm* m_editForm = nullptr;
    CForm* m_identifyForm = nullptr;
    CForm* m_queryForm = nullptr;
    IDispatch* m_scriptObject = nullptr;
};

// The layer factory the program installs: each layer's forms over its host.
std::unique_ptr<ILayerForms> CreateLayerForms(IScriptHost* host);
