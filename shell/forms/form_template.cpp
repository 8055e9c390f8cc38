// The controls of a page as XML says them, and the page's dialog template.
#include "shell/forms/form_template.h"

#include <algorithm>

#include "core/path.h"
#include "core/shell_helpers.h"
#include "formats/dbf/dbf_table.h"
#include "map/symbology/font_attributes.h"
#include "platform/win/dialog.h"
#include "platform/win/winconst.h"

namespace {

// The order of this table fixes the control type numbers. ControlTypeFromName returns the position
// plus one, so LABEL is 1 and SUBTABLE is 12, and inserting or reordering a name renumbers every
// later type.
constexpr const WChar* kControlNames[] = {u"LABEL",    u"EDIT",        u"CHECKBOX", u"COMBOBOX",
                                          u"DATETIME", u"BUTTON",      u"SLIDER",   u"UPDOWN",
                                          u"LISTBOX",  u"RADIOBUTTON", u"IMAGEBOX", u"SUBTABLE"};

// Template coordinates and sizes are 16-bit, so out-of-range values are pinned rather than
// wrapped: 40000 becomes 32767 and -40000 becomes -32768.
int16_t Clamp16(int v) {
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

// Only ASCII lowercase letters are raised, by subtracting 32 ('t' is 116 and becomes 84, 'T'). Any
// other character passes through. An empty string gives 0, which matches none of the letters the
// callers test for.
WChar FirstUpper(const WString& s) {
    if (s.empty()) return 0;
    WChar c = s[0];
    return (c >= u'a' && c <= u'z') ? static_cast<WChar>(c - 32) : c;
}

// BS_LEFT, BS_RIGHT, BS_CENTER by the alignment's first letter.
DWORD ButtonAlignment(WChar a) {
    // Any other letter, and the 0 from a missing alignment, adds no alignment bits.
    return a == u'L' ? 0x100 : a == u'R' ? 0x200 : a == u'C' ? 0x300 : 0;
}

}  // namespace

// Only a missing attribute yields def. A present attribute that is empty, or starts with anything
// other than t or T, reads as false even when def is true: "yes" gives false and "True" gives
// true.
bool FormBool(const CXmlNode* element, WStringView name, bool def) {
    if (!element->HasAttribute(name)) return def;
    const WString v = element->GetAttribute(name);
    return !v.empty() && (v[0] == u't' || v[0] == u'T');
}

// The bound of 12 must stay equal to the number of entries in kControlNames.
int ControlTypeFromName(WStringView name) {
    for (int i = 0; i < 12; ++i)
        if (name == kControlNames[i]) return i + 1;
    return 0;
}

// Both a null element and an element without font attributes give null. Callers hand the returned
// font to an owning holder through reset.
HFONT CreateFormFont(const CXmlNode* element) {
    if (!element || !HasFontAttributes(element)) return nullptr;
    LOGFONT font{};
    ReadFontAttributes(element, font, nullptr);
    return CreateFontIndirect(&font);
}

// The list is left unchanged when the path is empty, the file is missing or will not open, or the
// table has no records. A field that is not found gives an empty string for that side instead of
// skipping the record. Unreadable and inactive records are skipped, and items are appended after
// any already in the list.
void ReadListTable(const WString& path, const WString& valueField, const WString& textField,
                   CValueTextList& list) {
    if (path.empty() || !FileExists(path)) return;
    CDbfTable table;
    if (!table.Open(path.c_str(), 0) || table.GetRecordCount() < 1) return;
    const int value = table.FindField(valueField.c_str());
    const int text = table.FindField(textField.c_str());
    const DbfHandle h = table.Table();
    for (int r = 0; r < table.GetRecordCount(); ++r) {
        if (!DbfReadRecord(h, r) || !DbfIsRecordActive(h)) continue;
        list.Add(MakeValueTextPair(value >= 0 ? DbfGetString(h, value) : WString(),
                                   text >= 0 ? DbfGetString(h, text) : WString()));
    }
}

FormControlDef ReadControl(const CXmlNode* e, const CForm& form) {
    FormControlDef c;
    c.type = static_cast<FormControlType>(ControlTypeFromName(e->GetName()));
    c.name = e->GetAttribute(u"name");
    c.fieldName = e->GetAttribute(u"field");
    // A present value attribute wins even when it is empty, and caption is read only when value is
    // absent.
    c.value = e->HasAttribute(u"value") ? e->GetAttribute(u"value") : e->GetAttribute(u"caption");
    c.valueNumber = text::ParseDouble(WStringView(c.value));
    // Only NaN compares unequal to itself, so a NaN parse result is stored as 0.
    if (c.valueNumber != c.valueNumber) c.valueNumber = 0;
    c.defaultValue = e->GetAttribute(u"defaultvalue");
    c.format = e->GetAttribute(u"format");
    c.readOnly = FormBool(e, u"readonly", false);
    c.required = FormBool(e, u"required", false);
    const WChar sip = FirstUpper(e->GetAttribute(u"sip"));
    // 'F' gives sipMode 0, 'T' gives 1, and anything else, including a missing attribute, gives 2.
    c.sipMode = sip == u'F' ? 0 : sip == u'T' ? 1 : 2;
    c.textColor = e->GetAttributeColor(u"color", static_cast<uint32_t>(-1));
    c.backColor = e->GetAttributeColor(u"backgroundcolor", static_cast<uint32_t>(-1));
    c.font.reset(CreateFormFont(e));
    c.lower = e->GetAttributeInt(u"lower", 0);
    c.upper = e->GetAttributeInt(u"upper", 100);
    c.buddy = e->GetAttribute(u"buddy");
    c.limitToList = FormBool(e, u"limittolist", true);
    c.showValues = FormBool(e, u"showvalues", false);
    const WChar cap = FirstUpper(e->GetAttribute(u"capitalize"));
    // 'F' gives 1, 'A' gives 2, and anything else gives 0. BuildControlItem uses the CAPEDIT class
    // for any nonzero value when extra controls exist.
    c.capitalize = cap == u'F' ? 1 : cap == u'A' ? 2 : 0;
    if (c.type == kCtlCheckBox) c.valueKind = kValueInteger;
    if (c.type == kCtlDateTime) c.valueKind = kValueDate;
    if (c.type == kCtlSubTable) c.dataTable = e->GetAttribute(u"datatable");
    if (c.type == kCtlComboBox || c.type == kCtlListBox) {
        c.listTable = e->GetAttribute(u"listtable");
        c.listValueField = e->GetAttribute(u"listvaluefield");
        c.listTextField = e->GetAttribute(u"listtextfield");
        // The list table's path is resolved against the form's folder. Its items come first, and
        // LISTITEM children are appended after them, so both sources combine without removing
        // duplicates.
        ReadListTable(form.ResolvePath(c.listTable), c.listValueField, c.listTextField, c.items);
        // FindChild only gates the loop, and the loop still filters the children by name. A
        // LISTITEM without a text attribute takes its inner text, and MakeValueTextPair trims both
        // sides.
        if (e->FindChild(u"LISTITEM")) {
            for (int i = 0; i < e->GetChildCount(); ++i) {
                const CXmlNode* item = e->GetChild(i);
                if (item->GetName() != u"LISTITEM") continue;
                c.items.Add(MakeValueTextPair(
                    item->GetAttribute(u"value"),
                    item->HasAttribute(u"text") ? item->GetAttribute(u"text") : item->GetText()));
            }
        }
    }
    return c;
}

DialogItemTemplate BuildControlItem(const CXmlNode* e, const CFormControl& c,
                                    const CFormPageDef& page) {
    DialogItemTemplate item;
    // The raw style attribute is ORed onto the child and visible bits before any type-specific
    // bits are added.
    DWORD style = WS_CHILD | WS_VISIBLE | static_cast<DWORD>(e->GetAttributeInt(u"style", 0));
    if (FormBool(e, u"group", false)) style |= WS_GROUP;
    if (FormBool(e, u"tabstop", true)) style |= WS_TABSTOP;
    // The border defaults to on for every type except labels, and an explicit border attribute
    // overrides the default either way.
    const bool border = FormBool(e, u"border", c.Type() != kCtlLabel);
    const WChar align = FirstUpper(e->GetAttribute(u"alignment"));
    const bool extra = HasExtraControls();
    const WString caption = e->GetAttribute(u"caption");
    const WString tooltip = e->GetAttribute(u"tooltip");
    // A tooltip needs both the extra controls and a non-empty tooltip attribute. It is used only
    // by labels and buttons, as shown at the title step below.
    const bool withTip = extra && !tooltip.empty();
    WString title = caption;
    WString cls;
    // The height defaults to 13. Only combo boxes change it after it is read.
    int height = e->GetAttributeInt(u"height", 13);
    switch (c.Type()) {
        case kCtlLabel:
            style |= 0x80 | (align == u'R' ? 2 : align == u'C' ? 1 : 0);
            if (border) style |= WS_BORDER;
            if (withTip)
                cls = u"TTSTATIC";
            else
                cls = u"STATIC";
            break;
        case kCtlEdit:
            style |= 0x80;
            if (border) style |= WS_BORDER;
            style |= align == u'R' ? 2 : align == u'C' ? 1 : 0;
            if (FormBool(e, u"uppercase", false))
                style |= 8;
            else if (FormBool(e, u"lowercase", false))
                style |= 0x10;
            if (FormBool(e, u"multiline", false)) {
                style |= 0x1044;
                if (FormBool(e, u"hscroll", false)) style |= WS_HSCROLL;
                if (FormBool(e, u"vscroll", false)) style |= WS_VSCROLL;
            }
            if (c.ReadOnly()) style |= 0x800;
            if (FormBool(e, u"password", false)) style |= 0x20;
            if (extra && c.Capitalize() != 0)
                cls = u"CAPEDIT";
            else
                cls = u"EDIT";
            break;
        case kCtlButton:
            style |= 0x4000 | ButtonAlignment(align);
            if (withTip)
                cls = u"TTBUTTON";
            else
                cls = u"BUTTON";
            break;
        case kCtlCheckBox:
            style |= 0x4003 | ButtonAlignment(align);
            if (FormBool(e, u"rightbutton", false)) style |= 0x20;
            cls = u"BUTTON";
            break;
        case kCtlRadioButton:
            style |= 0x4009 | ButtonAlignment(align);
            cls = u"BUTTON";
            break;
        case kCtlComboBox:
            style |= 0x200040;
            if (border) style |= WS_BORDER;
            if (FormBool(e, u"sort", true)) style |= 0x100;
            if (FormBool(e, u"uppercase", false))
                style |= 0x2000;
            else if (FormBool(e, u"lowercase", false))
                style |= 0x4000;
            style |= c.LimitToList() ? 3 : 2;
            // A combo box's template height also covers its drop-down list. Any height under 16,
            // the default 13 included, is therefore replaced by 104.
            if (height < 16) height = 104;
            cls = u"COMBOBOX";
            break;
        case kCtlDateTime:
            if (border) style |= WS_BORDER;
            if (FormBool(e, u"allownulls", true)) style |= 2;
            cls = u"SysDateTimePick32";
            break;
        case kCtlSlider:
            style |= 1;
            if (FirstUpper(e->GetAttribute(u"orientation")) == u'V') style |= 2;
            cls = u"msctls_trackbar32";
            break;
        case kCtlUpDown:
            style |= 0x80;
            // Any non-empty buddy name adds a style bit. The name itself is not placed in the
            // template.
            if (!c.Buddy().empty()) style |= 2;
            style |= align == u'L' ? 8 : align == u'R' ? 4 : 0;
            if (FirstUpper(e->GetAttribute(u"orientation")) == u'H') style |= 0x40;
            cls = u"msctls_updown32";
            break;
        case kCtlListBox:
            style |= 0x101;
            if (border) style |= WS_BORDER;
            if (FormBool(e, u"hscroll", false)) style |= WS_HSCROLL;
            if (FormBool(e, u"vscroll", false)) style |= WS_VSCROLL;
            if (FormBool(e, u"sort", true)) style |= 2;
            if (c.ShowValues()) style |= 0x80;
            cls = u"LISTBOX";
            break;
        case kCtlImageBox:
            style |= 0x30E;
            if (border) style |= WS_BORDER;
            cls = u"STATIC";
            break;
        case kCtlSubTable:
            style |= 0x820D;
            if (border) style |= WS_BORDER;
            cls = u"SysListView32";
            break;
    }
    // The tooltip travels in the title after a "~~" separator: caption "Name" with tooltip "Full
    // name" gives "Name~~Full name". Other types never carry a tooltip, even when withTip is true.
    if (withTip && (c.Type() == kCtlLabel || c.Type() == kCtlButton))
        title = caption + u"~~" + tooltip;
    item.style = style;
    item.exStyle = static_cast<DWORD>(e->GetAttributeInt(u"extendedstyle", 0));
    // When the control has no rtl attribute, it follows the page's rtl setting.
    if (FormBool(e, u"rtl", page.m_rtl)) item.exStyle |= 0x2000;
    item.x = Clamp16(e->GetAttributeInt(u"x", 0));
    item.y = Clamp16(e->GetAttributeInt(u"y", 0));
    // A missing width defaults to 50. A missing x or y defaults to 0. All four values are clamped
    // to 16 bits.
    item.cx = Clamp16(e->GetAttributeInt(u"width", 50));
    item.cy = Clamp16(height);
    // The control's id is its index offset by kFirstFormControlId, which CForm::GetControlById
    // reverses when it maps a notification back to a control.
    item.id = c.Id();
    // The writer stores the six system classes as ordinals.
    item.className = cls;
    item.title = title;
    return item;
}

// Each element is paired with page.m_controls at the same position. The caller must pass the
// elements in the order the controls were created, and the page needs at least as many controls as
// elements. ReadPage meets both conditions by building the template after creating all controls
// from the same list.
std::vector<uint8_t> BuildPageTemplate(const CFormPageDef& page,
                                       const std::vector<const CXmlNode*>& elements) {
    DialogTemplate t;
    t.style = 0x50400000;
    // The extended style differs only by whether the page is right-to-left.
    t.exStyle = page.m_rtl ? 0x00212000 : 0x00010000;
    t.cx = Clamp16(page.m_width);
    t.cy = Clamp16(page.m_height);
    t.title = page.m_caption;
    for (size_t i = 0; i < elements.size(); ++i)
        t.items.push_back(BuildControlItem(elements[i], *page.m_controls[i], page));
    return SerializeDialogTemplate(t);
}
