// Custom forms: the definitions read from the FORMS element of a layer file,
// an applet or the configuration. A form holds pages; each page holds
// controls and becomes an in-memory dialog template that the form sheets
// show (form_sheet.h). The form, its pages and its named controls are
// published to the owner's script host so that authors' handlers reach them.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "core/xml_node.h"
#include "formats/dbf/dbf_engine.h"
#include "formats/dbf/dbf_value_rule.h"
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

// What a control element says, read once with its page (ReadControl in
// form_template.h) and kept by the control as it was read.
struct FormControlDef {
    FormControlType type = kCtlLabel;
    // Integer for a CHECKBOX, date for a DATETIME, text for the others.
    FormValueKind valueKind = kValueText;
    WString name;
    WString fieldName;
    // The value the control stands for (RADIOBUTTON) or its first picture
    // (IMAGEBOX): the value attribute, else the caption; and its number.
    WString value;
    double valueNumber = 0;
    WString defaultValue;
    // DATETIME display format.
    WString format;
    bool readOnly = false;
    bool required = false;
    // 0 never raise the input panel, 1 raise it on focus, 2 as the form says.
    int sipMode = 2;
    COLORREF textColor = static_cast<COLORREF>(-1);
    COLORREF backColor = static_cast<COLORREF>(-1);
    gdi::OwnedFont font;
    // SLIDER and UPDOWN range and the EDIT that shows the position.
    int lower = 0;
    int upper = 100;
    WString buddy;
    // 0 none, 1 first letter, 2 all words.
    int capitalize = 0;
    // COMBOBOX and LISTBOX: the list and where its items came from.
    bool limitToList = true;
    bool showValues = false;
    WString listTable;
    WString listValueField;
    WString listTextField;
    CValueTextList items;
    // SUBTABLE: the related table; the bound field is the link field.
    WString dataTable;
};

// One control of a page: its definition, the field it is bound to, its
// current value and, while its page is shown, its window.
class CFormControl {
public:
    // index: the control's place on its page (its id is 4000 + index).
    explicit CFormControl(FormControlDef def, int index = 0, CFormPageDef* page = nullptr,
                          int pageIndex = 0);
    ~CFormControl();
    CFormControl(const CFormControl&) = delete;
    CFormControl& operator=(const CFormControl&) = delete;

    // ---- the definition ----
    int Index() const { return m_index; }
    WORD Id() const { return static_cast<WORD>(kFirstFormControlId + m_index); }
    CFormPageDef* Page() const { return m_page; }
    int PageIndex() const { return m_pageIndex; }
    FormControlType Type() const { return m_def.type; }
    const WString& Name() const { return m_def.name; }
    const WString& FieldName() const { return m_def.fieldName; }
    const WString& Value() const { return m_def.value; }
    double ValueNumber() const { return m_def.valueNumber; }
    const WString& DefaultValue() const { return m_def.defaultValue; }
    const WString& Format() const { return m_def.format; }
    bool ReadOnly() const { return m_def.readOnly; }
    bool Required() const { return m_def.required; }
    int SipMode() const { return m_def.sipMode; }
    COLORREF TextColor() const { return m_def.textColor; }
    COLORREF BackColor() const { return m_def.backColor; }
    HFONT Font() const { return m_def.font.get(); }
    int Lower() const { return m_def.lower; }
    int Upper() const { return m_def.upper; }
    const WString& Buddy() const { return m_def.buddy; }
    int Capitalize() const { return m_def.capitalize; }
    bool LimitToList() const { return m_def.limitToList; }
    bool ShowValues() const { return m_def.showValues; }
    const WString& ListTable() const { return m_def.listTable; }
    const WString& ListValueField() const { return m_def.listValueField; }
    const WString& ListTextField() const { return m_def.listTextField; }
    const WString& DataTable() const { return m_def.dataTable; }

    // ---- the bound field ----
    // Looks up the field the element names in the table (none without one).
    void BindTo(DbfHandle table);
    int Field() const { return m_field; }
    // C, N, F, D, L, ... or 0 when unbound.
    char FieldType() const { return m_fieldType; }
    bool IsBoundToNumber() const { return m_fieldType == 'N' || m_fieldType == 'F'; }
    // Bound to a field type the controls cannot write (B, I, Y, ...).
    bool IsBoundReadOnly() const;
    // The definition's kind; double while bound to a number field.
    FormValueKind ValueKind() const { return IsBoundToNumber() ? kValueDouble : m_def.valueKind; }

    // ---- the current value ----
    const WString& Text() const { return m_text; }
    double Number() const { return m_number; }
    int Integer() const { return m_integer; }
    const SYSTEMTIME& Date() const { return m_date; }
    // The bound field holds no value (a blank number, a logical that is
    // neither true nor false): kept so unless the user gives one.
    bool NumberBlank() const { return m_numberBlank; }
    // A loaded value that no list item has: kept as it was on saving.
    bool ValueNotInList() const { return m_valueNotInList; }
    // RADIOBUTTON: checked when last exchanged.
    bool Checked() const { return m_checked; }
    // SLIDER: the position it was loaded with.
    int LoadedPosition() const { return m_loadedPosition; }

    // The bound field of the record becomes the value; unbound controls
    // keep theirs.
    void LoadFromRecord(DbfHandle table, const uint8_t* record);
    // What saving writes into the bound field, as the table's rule for typed
    // values gives it (refused or not); nothing for a value the user cannot
    // change, a loaded value not in the list, a blank logical left unchecked
    // or an unchecked radio button.
    std::optional<DbfValueCheck> ValueToStore(DbfHandle table) const;
    // That value into the bound field of the record; false when the field
    // refuses it (it keeps what it held).
    [[nodiscard]] bool SaveToRecord(CDbfTable& table, uint8_t* record);
    // A value the user or a script gave as text: the number is its reading
    // (0 and blank when it is no number); the value is no longer one outside
    // the list.
    void SetValueText(WString text);
    // The text alone, as a control not read as a number shows it (a picture's
    // name, an edited text); the number keeps what was given last.
    void SetText(WString text) { m_text = std::move(text); }
    // A number the user gave: its text, and not blank.
    void SetNumberValue(double number);
    // A control bound to a number shows the number's text, none when blank.
    void ShowNumberAsText();
    // CHECKBOX: the check state (0, 1, or 2 for the third state).
    void SetCheckState(int state) { m_integer = state; }
    void SetDate(const SYSTEMTIME& date) { m_date = date; }
    // SLIDER: a position taken as the value (integer, number and text).
    void SetPosition(int position);
    // SLIDER: the position the loaded value put it at.
    void SetLoadedPosition(int position) { m_loadedPosition = position; }
    // RADIOBUTTON: a checked button holds its value, an unchecked one none.
    void SetRadioChecked(bool checked);
    // COMBOBOX, LISTBOX: whether the loaded value found its item; a value
    // not found (not empty) is kept as it is on saving.
    void SetListValueFound(bool found) { m_valueNotInList = !found && !m_text.empty(); }
    // What a default expression gave, converted by the value kind; false
    // (the value kept) when it does not convert.
    bool SetDefaultResult(const VARIANT& result);

    // ---- list items (COMBOBOX, LISTBOX) ----
    const CValueTextList& Items() const { return m_items; }
    void AddListItem(CValueTextPair pair) { m_items.Add(std::move(pair)); }
    // Every item with that value; the number removed.
    int RemoveListItems(WStringView value) { return m_items.Remove(value); }
    void ClearListItems() { m_items.Clear(); }

    // ---- while the page is shown ----
    HWND Hwnd() const { return m_hwnd; }
    // The control's window on the shown page (null: none); a SUBTABLE's
    // table list takes it over.
    void AttachWindow(HWND window);
    // The page window is going: the table list closes and lets go of it.
    void DetachWindow();
    // SUBTABLE: the related-table list, made when the page is first shown.
    CTableListCtrl* TableList() const { return m_tableList.get(); }
    // IMAGEBOX: the picture given to the control (made once at the first
    // size asked for) and the path it shows.
    HBITMAP Picture() const { return m_picture.get(); }
    HBITMAP MakePicture(HDC screen, int width, int height);
    const WString& PicturePath() const { return m_picturePath; }
    // The picture was drawn from the text value.
    void PictureShown() { m_picturePath = m_text; }
    // The next exchange loads the picture again.
    void ForgetPicture() { m_picturePath.clear(); }

    // The Control object, made on first request (a reference for the caller).
    IDispatch* GetScriptObject(CForm* form);
    // The object when one was made (no reference for the caller).
    IDispatch* ScriptObject() const { return m_scriptObject; }

private:
    FormControlDef m_def;
    int m_index = 0;
    CFormPageDef* m_page = nullptr;
    int m_pageIndex = 0;

    int m_field = -1;
    char m_fieldType = 0;

    WString m_text;
    double m_number = 0;
    int m_integer = 0;
    SYSTEMTIME m_date{};
    bool m_numberBlank = false;
    bool m_valueNotInList = false;
    bool m_checked = false;
    int m_loadedPosition = 0;
    CValueTextList m_items;

    HWND m_hwnd = nullptr;
    std::unique_ptr<CTableListCtrl> m_tableList;
    gdi::OwnedBitmap m_picture;
    WString m_picturePath;
    IDispatch* m_scriptObject = nullptr;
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
    // False when a field refused a control's value (it keeps what it held).
    [[nodiscard]] bool SavePageValues(int page);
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
    void PublishControl(const CFormPageDef& page, const CFormControl& control,
                        const CXmlNode* element);
    bool ValidateControl(CDataExchange* dx, CFormControl& control);
    // Why the control's text cannot be stored in its field (characters the
    // table's code page lacks, a date field's text that is not a date);
    // empty when it can.
    WString StoreRefusal(const CFormControl& control) const;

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
