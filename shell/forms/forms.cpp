// Reading form definitions and publishing them to the owner's script host.
#include "shell/forms/forms.h"

#include <algorithm>

#include "core/language_module.h"
#include "core/path.h"
#include "map/services/script_events.h"
#include "map/symbology/font_attributes.h"
#include "platform/win/dialog.h"
#include "shell/forms/form_template.h"
#include "shell/forms/table_list.h"

namespace {

// SetFormScriptObjects installs this pointer. While it is null, the lazy getters fall back to
// CreatePlainScriptObject and DetachAndRelease skips detaching.
IFormScriptObjects* g_scriptObjects = nullptr;
constexpr DWORD kNamedItemFlags = 6;  // visible, event source

// Nulling the pointer makes repeated calls harmless and lets the lazy getters create a fresh
// object next time.
void Release(IDispatch*& object) {
    if (object) object->Release();
    object = nullptr;
}

// A definition lets go of its script object: a script may keep the object,
// which must not reach the definition any more.
void DetachAndRelease(IDispatch*& object) {
    // The object is detached while this reference is still held. Only after that is the reference
    // dropped, so a script that keeps the object is cut off before the definition goes away.
    if (object && g_scriptObjects) g_scriptObjects->DetachObject(object);
    Release(object);
}

// Every GetScript getter returns a fresh reference through this. Callers must Release it, as the
// Publish call sites do.
IDispatch* AddRefed(IDispatch* object) {
    if (object) object->AddRef();
    return object;
}

bool HasEvents(const CXmlNode* element) {
    return GetScriptServices()->HasEventAttributes(element, nullptr);
}

// Nothing is published without a host or an object. The same item name serves both as the named
// item and as the target that the element's event attributes bind to.
void Publish(IScriptHost* host, const WString& item, IDispatch* object, const CXmlNode* element) {
    if (!host || !object) return;
    host->AddNamedItem(item.c_str(), object, kNamedItemFlags);
    host->BindElementEvents(element, item.c_str());
}

}  // namespace

void SetFormScriptObjects(IFormScriptObjects* objects) {
    g_scriptObjects = objects;
}
IFormScriptObjects* GetFormScriptObjects() {
    return g_scriptObjects;
}

CValueTextPair MakeValueTextPair(WStringView value, WStringView text) {
    return {text::Trim(value), text::Trim(text)};
}

// Returns the first pair with that value. The pointer refers into m_pairs, so it is invalid after
// any Add or Remove.
const CValueTextPair* CValueTextList::FindValue(WStringView value) const {
    const int i = IndexOfValue(value);
    return i < 0 ? nullptr : &m_pairs[static_cast<size_t>(i)];
}

int CValueTextList::IndexOfValue(WStringView value) const {
    for (size_t i = 0; i < m_pairs.size(); ++i)
        if (m_pairs[i].value == value) return static_cast<int>(i);
    return -1;
}

// Removes every pair with the value and returns how many went: two duplicates give 2, and an
// absent value gives 0.
int CValueTextList::Remove(WStringView value) {
    const size_t before = m_pairs.size();
    std::erase_if(m_pairs, [&](const CValueTextPair& p) { return p.value == value; });
    return static_cast<int>(before - m_pairs.size());
}

CFormControl::CFormControl(FormControlDef def, int index, CFormPageDef* page, int pageIndex)
    : m_def(std::move(def)), m_index(index), m_page(page), m_pageIndex(pageIndex) {
    // The list items move from the definition into m_items, and the definition's list is cleared,
    // so afterwards only m_items holds the entries.
    m_items = std::move(m_def.items);
    m_def.items.Clear();
    if (m_def.type == kCtlImageBox) m_text = m_def.value;  // the first picture
}

CFormControl::~CFormControl() {
    DetachAndRelease(m_scriptObject);
}

// True only for a control bound to a field whose type is none of C, N, F, D or L. An unbound
// control is never bound read-only.
bool CFormControl::IsBoundReadOnly() const {
    return m_field >= 0 && m_fieldType != 'C' && m_fieldType != 'N' && m_fieldType != 'F' &&
           m_fieldType != 'D' && m_fieldType != 'L';
}

// m_hwnd is stored even when the window is null. Only a subtable gets a list control, created once
// and reused, and it is detached from any earlier window before it attaches to the new one.
void CFormControl::AttachWindow(HWND window) {
    m_hwnd = window;
    if (!window || m_def.type != kCtlSubTable) return;
    if (!m_tableList) m_tableList = std::make_unique<CTableListCtrl>();
    if (m_tableList->GetSafeHwnd()) m_tableList->Detach();
    m_tableList->Attach(window);
}

// The list is first opened with no table and then detached, so a later AttachWindow starts from an
// unattached control with nothing open.
void CFormControl::DetachWindow() {
    if (m_tableList) {
        m_tableList->Open(nullptr, nullptr);
        if (m_tableList->GetSafeHwnd()) m_tableList->Detach();
    }
    m_hwnd = nullptr;
}

// The bitmap is created only on the first call, and later calls ignore width and height and return
// it. Sizes below 1 are raised to 1, so 0 by 0 gives 1 by 1. m_picture keeps ownership.
HBITMAP CFormControl::MakePicture(HDC screen, int width, int height) {
    if (!m_picture)
        m_picture.reset(CreateCompatibleBitmap(screen, std::max(width, 1), std::max(height, 1)));
    return m_picture.get();
}

// The object is made once. The control keeps one reference, and each call hands out another.
IDispatch* CFormControl::GetScriptObject(CForm* form) {
    if (!m_scriptObject)
        m_scriptObject = g_scriptObjects ? g_scriptObjects->CreateControlObject(form, this)
                                         : CreatePlainScriptObject();
    return AddRefed(m_scriptObject);
}

CFormPageDef::~CFormPageDef() {
    DetachAndRelease(m_scriptObject);
}

// ---------------------------------------------------------------- CForm --

CForm::CForm(IScriptHost* host) : m_host(host) {}

CForm::~CForm() {
    // Pages go first, so the page and control objects are detached before the form's own object.
    m_pages.clear();
    DetachAndRelease(m_scriptObject);
}

bool CForm::Read(const CXmlNode* element, DWORD localeId, int position) {
    if (!element) return false;
    const WString& tag = element->GetName();
    // Any tag other than the four known ones reads as kFormOther rather than failing.
    m_kind = tag == u"FORM"           ? kFormGeneral
             : tag == u"EDITFORM"     ? kFormEdit
             : tag == u"IDENTIFYFORM" ? kFormIdentify
             : tag == u"QUERYFORM"    ? kFormQuery
                                      : kFormOther;
    if (const CXmlDocument* doc = element->GetDocument())
        m_folder = CPath(WStringView(doc->GetFileName())).GetDirectory();
    const int pageCount = element->CountChildren(u"PAGE");
    // A form without pages fails, but only after m_kind and m_folder are already set.
    if (pageCount == 0) return false;

    m_localeId = localeId;
    m_name = element->GetAttribute(u"name");
    m_caption = element->GetAttribute(u"caption");
    m_width = element->GetAttributeInt(u"width", 130);
    m_height = element->GetAttributeInt(u"height", 130);
    m_rtl = FormBool(element, u"rtl", IsRightToLeftLanguage(localeId));
    m_tabsVisible = FormBool(element, u"tabsvisible", true);
    m_attributesPageVisible = FormBool(element, u"attributespagevisible", true);
    m_symbologyPageVisible = FormBool(element, u"symbologypagevisible", true);
    m_geographyPageVisible = FormBool(element, u"geographypagevisible", true);
    // Edit and identify forms always get a fixed name, which replaces any name attribute.
    if (m_kind == kFormEdit)
        m_name = u"EditForm";
    else if (m_kind == kFormIdentify)
        m_name = u"IdentifyForm";
    // An unnamed form with handlers is named by its place, so that its
    // handlers bind to an item that exists.
    if (m_name.empty() && HasEvents(element)) m_name = text::Format(u"Form%d", position);

    // The form is published before its script elements run, and its pages are read after both.
    // Page and control item names build on m_name.
    if (!m_name.empty()) {
        IDispatch* object = GetScriptObject();
        Publish(m_host, m_name, object, element);
        Release(object);
    }
    if (m_host) m_host->RunScriptElements(element);
    m_font.reset(CreateFormFont(element));

    int index = 0;
    for (int i = 0; i < element->GetChildCount(); ++i) {
        const CXmlNode* child = element->GetChild(i);
        if (child->GetName() != u"PAGE") continue;
        // One failing page fails the whole form, and pages read before it stay in m_pages. The
        // index counts only PAGE children.
        if (!ReadPage(child, index++)) return false;
    }
    return true;
}

bool CForm::ReadPage(const CXmlNode* element, int index) {
    auto page = std::make_unique<CFormPageDef>();
    page->m_index = index;
    page->m_name = element->GetAttribute(u"name");
    page->m_caption = element->GetAttribute(u"caption");
    // A page without its own width or height takes the form's. The maxima track the largest page.
    page->m_width = element->GetAttributeInt(u"width", m_width);
    page->m_height = element->GetAttributeInt(u"height", m_height);
    page->m_rtl = FormBool(element, u"rtl", m_rtl);
    page->m_font.reset(CreateFormFont(element));
    m_maxPageWidth = std::max(m_maxPageWidth, page->m_width);
    m_maxPageHeight = std::max(m_maxPageHeight, page->m_height);
    // An unnamed page with handlers is named by its 1-based place, so the second page gives Page2.
    if (page->m_name.empty() && HasEvents(element))
        page->m_name = text::Format(u"Page%d", index + 1);

    // def stays valid after the move into m_pages, because the page object itself does not move.
    CFormPageDef* def = page.get();
    m_pages.push_back(std::move(page));
    std::vector<const CXmlNode*> elements;
    for (int i = 0; i < element->GetChildCount(); ++i) {
        const CXmlNode* child = element->GetChild(i);
        if (ControlTypeFromName(child->GetName()) != 0) elements.push_back(child);
    }
    // A page with more than 65535 control elements fails the form, though the page is already in
    // m_pages.
    if (elements.size() > 65535) return false;
    for (size_t i = 0; i < elements.size(); ++i) {
        const int at = static_cast<int>(i);
        FormControlDef read = ReadControl(elements[i], *this);
        // An unnamed control with handlers is named by its place.
        if (read.name.empty() && HasEvents(elements[i]))
            read.name = text::Format(u"Control%d", at + 1000 * index);
        def->m_controls.push_back(std::make_unique<CFormControl>(std::move(read), at, def, index));
        // Each control is published as soon as it exists. The item is form_page_control even when
        // the page is unnamed: form Form1 with an unnamed page and control Ok gives Form1__Ok.
        PublishControl(*def, *def->m_controls.back(), elements[i]);
    }
    // The template is built only after every control exists, because it indexes m_controls by
    // position.
    def->m_template = BuildPageTemplate(*def, elements);
    // A named page is published after all of its controls.
    if (!def->m_name.empty()) {
        IDispatch* object = GetScriptPage(index);
        Publish(m_host, m_name + u"_" + def->m_name, object, element);
        Release(object);
    }
    return true;
}

void CForm::PublishControl(const CFormPageDef& page, const CFormControl& control,
                           const CXmlNode* element) {
    if (control.Name().empty()) return;
    IDispatch* object = GetScriptControl(page.m_index, control.Index());
    Publish(m_host, m_name + u"_" + page.m_name + u"_" + control.Name(), object, element);
    Release(object);
}

int CForm::FindPage(WStringView name) const {
    for (const auto& p : m_pages)
        if (p->m_name == name) return p->m_index;
    return -1;
}

int CForm::FindPageByWindow(HWND window) const {
    // A null window never matches, even when a page's window is still null.
    if (!window) return -1;
    for (const auto& p : m_pages)
        if (p->m_hwnd == window) return p->m_index;
    return -1;
}

CFormPageDef* CForm::GetPage(int page) const {
    if (page < 0 || page >= GetPageCount()) return nullptr;
    return m_pages[static_cast<size_t>(page)].get();
}

int CForm::FindControlIndex(int page, WStringView name) const {
    const CFormControl* control = FindControlByName(page, name);
    return control ? control->Index() : -1;
}

CFormControl* CForm::FindControlByName(int page, WStringView name) const {
    const CFormPageDef* def = GetPage(page);
    if (!def) return nullptr;
    for (const auto& c : def->m_controls)
        if (c->Name() == name) return c.get();
    return nullptr;
}

CFormControl* CForm::GetControlById(int page, int id) const {
    const CFormPageDef* def = GetPage(page);
    // For example, kFirstFormControlId plus 2 gives the third control. Ids below the first id or
    // past the last control give null.
    const int index = id - kFirstFormControlId;
    if (!def || index < 0 || index >= static_cast<int>(def->m_controls.size())) return nullptr;
    return def->m_controls[static_cast<size_t>(index)].get();
}

CFormControl* CForm::GetControlByWindow(HWND window) const {
    if (!window) return nullptr;
    // Searches every page in order and returns the first control holding the window.
    for (const auto& p : m_pages)
        for (const auto& c : p->m_controls)
            if (c->Hwnd() == window) return c.get();
    return nullptr;
}

IDispatch* CForm::GetScriptObject() {
    if (!m_scriptObject)
        m_scriptObject =
            g_scriptObjects ? g_scriptObjects->CreateFormObject(this) : CreatePlainScriptObject();
    return AddRefed(m_scriptObject);
}

IDispatch* CForm::GetScriptPage(int page) {
    CFormPageDef* def = GetPage(page);
    if (!def) return nullptr;
    // Page objects are created lazily, once per page, and the page keeps its own reference.
    if (!def->m_scriptObject)
        def->m_scriptObject = g_scriptObjects ? g_scriptObjects->CreatePageObject(this, def)
                                              : CreatePlainScriptObject();
    return AddRefed(def->m_scriptObject);
}

IDispatch* CForm::GetScriptControl(int page, int index) {
    const CFormPageDef* def = GetPage(page);
    // The control builds its own object on demand and returns an added reference.
    if (!def || index < 0 || index >= static_cast<int>(def->m_controls.size())) return nullptr;
    return def->m_controls[static_cast<size_t>(index)]->GetScriptObject(this);
}

WString CForm::ResolvePath(const WString& path) const {
    // The path is returned unchanged when it is empty, already contains a backslash, or no folder
    // is known. Otherwise "lists.dbf" becomes the form's folder followed by "\lists.dbf".
    if (path.empty() || path.find(u'\\') != WString::npos || m_folder.empty()) return path;
    return m_folder + u"\\" + path;
}

// --------------------------------------------------------------- CForms --

CForms::CForms(IScriptHost* host) : m_host(host) {}

CForms::~CForms() {
    DeleteForms();
}

void CForms::DeleteForms() {
    // The raw pointers are cleared before the forms they point to are destroyed.
    m_editForm = m_identifyForm = m_queryForm = nullptr;
    m_forms.clear();
    DetachAndRelease(m_scriptObject);
}

bool CForms::ReadForms(const CXmlNode* forms, DWORD localeId) {
    if (!forms) return false;
    // The scripts of the forms element run before any form is read.
    if (m_host) m_host->RunScriptElements(forms);
    for (int i = 0; i < forms->GetChildCount(); ++i) {
        const CXmlNode* child = forms->GetChild(i);
        if (child->GetName() == u"SCRIPT") continue;
        auto form = std::make_unique<CForm>(m_host);
        // A child that does not read, such as one without pages, is dropped. Positions count every
        // child, SCRIPT children included.
        if (!form->Read(child, localeId, i + 1)) continue;
        CForm* f = form.get();
        m_forms.push_back(std::move(form));
        // Only the first form of each kind becomes the edit, identify or query form. Later ones
        // stay reachable through the list.
        if (f->Kind() == kFormEdit && !m_editForm)
            m_editForm = f;
        else if (f->Kind() == kFormIdentify && !m_identifyForm)
            m_identifyForm = f;
        else if (f->Kind() == kFormQuery && !m_queryForm)
            m_queryForm = f;
    }
    // The result is true for any non-null forms element, even when no form was read.
    return true;
}

void CForms::ReadForms(const CXmlNode* forms, DWORD lcid, IScriptHost* host) {
    // A null host keeps the current one. The host is handed only to forms created after it is set.
    if (host) m_host = host;
    ReadForms(forms, lcid);
}

int CForms::FindIndex(WStringView name) const {
    // Returns the first form with that name, or -1 when none has it.
    for (size_t i = 0; i < m_forms.size(); ++i)
        if (m_forms[i]->Name() == name) return static_cast<int>(i);
    return -1;
}

CForm* CForms::GetAt(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return m_forms[static_cast<size_t>(index)].get();
}

IDispatch* CForms::GetScriptObject() {
    if (!m_scriptObject)
        m_scriptObject =
            g_scriptObjects ? g_scriptObjects->CreateFormsObject(this) : CreatePlainScriptObject();
    return AddRefed(m_scriptObject);
}

std::unique_ptr<ILayerForms> CreateLayerForms(IScriptHost* host) {
    return std::make_unique<CForms>(host);
}
