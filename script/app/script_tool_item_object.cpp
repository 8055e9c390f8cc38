/*
 * Script objects for single toolbar buttons and menu commands, in two kinds. ForRecord ties one to
 * a configured command record, whose Enabled and Checked live in that record and can be set.
 * ForCommand makes one for a plain command id found on a bar or menu; it reads state from the
 * button or menu item and refuses to change it. Held bar and menu pointers are checked against the
 * frame's current ones before use. FindToolItem resolves a name or 1-based position to a command
 * and hands out the record's object when one exists. CToolItemObjectFactory creates record objects
 * and detaches them through ForgetRecord.
 */
#include "script/app/script_tool_item_object.h"

#include "platform/win/menu.h"
#include "platform/win/window.h"
#include "script/app/script_tool_bars.h"
#include "script/member_ids.h"
#include "shell/config/command_names.h"
#include "shell/frame/bar_controls.h"
#include "shell/frame/image_menu.h"

const InterfaceDesc& CScriptToolItemObject::Desc() {
    using C = CScriptToolItemObject;
    namespace p = dispid::prop;
    static const InterfaceDesc d =
        InterfaceBuilder<C>(u"IToolItem", ScriptLibGuid(kLibIToolItem))
            .PropGet(u"_NewEnum", dispid::kNewEnum, &C::get__NewEnum)
            .PropGet(u"Count", p::Count, &C::get_Count)
            .PropGet(u"Enabled", p::Enabled, &C::get_Enabled, {}, VT_BOOL)
            .PropPut(u"Enabled", p::Enabled, &C::put_Enabled, {Param(u"Enabled", VT_BOOL)})
            .PropGet(u"Checked", p::Checked, &C::get_Checked, {}, VT_BOOL)
            .PropPut(u"Checked", p::Checked, &C::put_Checked, {Param(u"Checked", VT_BOOL)})
            .PropGet(u"Visible", p::Visible, &C::get_Visible, {}, VT_BOOL)
            .PropPut(u"Visible", p::Visible, &C::put_Visible, {Param(u"Visible", VT_BOOL)})
            .PropGet(u"ID", p::ID, &C::get_ID)
            .PropGet(u"Index", p::Index, &C::get_Index)
            .PropGet(u"Name", p::Name, &C::get_Name)
            .Method(u"Click", dispid::method::Click, &C::Click,
                    {Param(u"Post", VT_BOOL).Optional(false)})
            .Method(u"Item", dispid::kDefault, &C::Item, {Param(u"Index")})
            .Build();
    return d;
}

const CoclassDesc& CScriptToolItemObject::Class() {
    static const CoclassDesc c{ScriptLibGuid(kLibToolItem), u"ToolItem", &Desc(),
                               ScriptEventInterface(kLibIToolItemEvents)};
    return c;
}

CScriptToolItemObject* CScriptToolItemObject::ForRecord(CScriptToolItem* record) {
    auto* o = new CScriptToolItemObject;
    o->m_record = record;
    // The id and name are copied at creation, so get_ID and get_Name read the copies, not the
    // record.
    o->m_id = record->GetId();
    o->m_name = record->GetName();
    return o;
}

CScriptToolItemObject* CScriptToolItemObject::ForCommand(UINT id, CToolBarExt* bar,
                                                         CImageMenu* menu) {
    // Holds no record: bar and menu are where the command was looked up, and either may be null.
    auto* o = new CScriptToolItemObject;
    o->m_id = id;
    o->m_bar = bar;
    o->m_menu = menu;
    return o;
}

namespace {

// The bar and menu pointers a script's object holds are checked against
// the frame's own before use: the frame may have destroyed them.
bool IsFrameBar(CToolBarExt* bar) {
    CCommandBars* bars = CScriptToolBars::FrameBars();
    if (!bar || !bars) return false;
    for (const auto& b : bars->GetBars())
        if (b->m_bar == bar) return bar->GetSafeHwnd() != nullptr;
    return false;
}

// Searches the menus of every bar by address.
bool IsFrameMenu(CImageMenu* menu) {
    CCommandBars* bars = CScriptToolBars::FrameBars();
    if (!menu || !bars) return false;
    for (const auto& b : bars->GetBars())
        for (const auto& m : b->m_menus)
            if (m.get() == menu) return true;
    return false;
}

// Maps a bar control back to its record so FindButtonMenu can use it. It gives nullptr when no bar
// matches.
CCommandBarInfo* InfoOfBar(CToolBarExt* bar) {
    CCommandBars* bars = CScriptToolBars::FrameBars();
    if (!bars) return nullptr;
    for (const auto& b : bars->GetBars())
        if (b->m_bar == bar) return b.get();
    return nullptr;
}

int MenuCount(CImageMenu* menu) {
    return menu && menu->GetHandle() ? GetMenuItemCount(menu->GetHandle()) : 0;
}

// MF_* state bits, or -1 when the menu has no such item.
int MenuState(CImageMenu* menu, UINT id) {
    if (!menu || !menu->GetHandle()) return -1;
    // GetMenuState's 0xFFFFFFFF for a missing item becomes -1 through the int cast.
    return static_cast<int>(GetMenuState(menu->GetHandle(), id, MF_BYCOMMAND));
}

// TBSTATE_* bits, or -1 when the bar has no such button.
int ButtonState(CToolBarExt* bar, UINT id) {
    // The id is looked up on the bar first, and TB_GETSTATE is then sent with the command id, not
    // the position.
    if (!bar || bar->CommandToIndex(id) < 0) return -1;
    return static_cast<int>(SendMessage(bar->GetSafeHwnd(), TB_GETSTATE, id, 0));
}

// Hands out the new object with one reference added for the caller.
HRESULT Hand(CScriptToolItemObject* object, IDispatch** out) {
    *out = object;
    object->AddRef();
    return S_OK;
}

}  // namespace

CToolBarExt* CScriptToolItemObject::Bar() const {
    // A record's own bar and menu take the place of the ones given at creation.
    CToolBarExt* bar = m_record ? m_record->m_bar : m_bar;
    return IsFrameBar(bar) ? bar : nullptr;
}

CImageMenu* CScriptToolItemObject::Menu() const {
    CImageMenu* menu = m_record ? m_record->m_menu : m_menu;
    return IsFrameMenu(menu) ? menu : nullptr;
}

int CScriptToolItemObject::ButtonIndex() const {
    CToolBarExt* bar = Bar();
    return bar ? bar->CommandToIndex(m_id) : -1;
}

// Returns the drop-down menu hung on this item's button, found by the button's position. It gives
// nullptr when the item is not a button on a live bar.
CImageMenu* CScriptToolItemObject::DropDownMenu() const {
    int button = ButtonIndex();
    if (button < 0) return nullptr;
    CCommandBars* bars = CScriptToolBars::FrameBars();
    // bars cannot be null here, because a button index of 0 or more means Bar() found the frame's
    // bars.
    return bars->FindButtonMenu(InfoOfBar(Bar()), button);
}

HRESULT CScriptToolItemObject::get__NewEnum(IUnknown** out) {
    *out = NewCollectionEnumerator(this);
    return S_OK;
}

HRESULT CScriptToolItemObject::get_Count(int32_t* out) {
    *out = MenuCount(DropDownMenu());
    return S_OK;
}

HRESULT CScriptToolItemObject::get_Enabled(int16_t* out) {
    // For record objects the stored flag is the answer, whatever the bar shows.
    if (m_record) {
        *out = m_record->m_enabled ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    if (CToolBarExt* bar = Bar()) {
        int state = ButtonState(bar, m_id);
        if (state < 0) return E_FAIL;
        *out = state & TBSTATE_ENABLED ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // A menu item reads as enabled whenever it is there, greyed or not.
    if (MenuState(Menu(), m_id) < 0) return E_FAIL;
    *out = VARIANT_TRUE;
    return S_OK;
}

HRESULT CScriptToolItemObject::put_Enabled(int16_t value) {
    // Only record objects can be changed, and the stored flag is what the getter reads back.
    // Others give E_ACCESSDENIED.
    if (!m_record) return E_ACCESSDENIED;
    m_record->m_enabled = value != 0;
    return S_OK;
}

HRESULT CScriptToolItemObject::get_Checked(int16_t* out) {
    if (m_record) {
        *out = m_record->m_checked ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    if (CToolBarExt* bar = Bar()) {
        int state = ButtonState(bar, m_id);
        if (state < 0) return E_FAIL;
        *out = state & TBSTATE_CHECKED ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // With no live bar, the state falls back to the menu item's MF_CHECKED bit.
    int state = MenuState(Menu(), m_id);
    if (state < 0) return E_FAIL;
    *out = state & MF_CHECKED ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CScriptToolItemObject::put_Checked(int16_t value) {
    if (!m_record) return E_ACCESSDENIED;
    m_record->m_checked = value != 0;
    return S_OK;
}

HRESULT CScriptToolItemObject::get_Visible(int16_t* out) {
    // Only a bar button can report hidden. A menu item, or an object whose bar and menu are both
    // gone, reads as visible.
    if (CToolBarExt* bar = Bar()) {
        int state = ButtonState(bar, m_id);
        if (state < 0) return E_FAIL;
        *out = state & TBSTATE_HIDDEN ? VARIANT_FALSE : VARIANT_TRUE;
        return S_OK;
    }
    *out = VARIANT_TRUE;
    return S_OK;
}

HRESULT CScriptToolItemObject::put_Visible(int16_t value) {
    if (CToolBarExt* bar = Bar()) {
        if (ButtonState(bar, m_id) < 0) return E_FAIL;
        // An lParam of 1 hides the button and 0 shows it, so Visible = True passes 0.
        SendMessage(bar->GetSafeHwnd(), TB_HIDEBUTTON, m_id, value ? 0 : 1);
        return S_OK;
    }
    // A menu item cannot be hidden.
    return Menu() ? E_FAIL : S_OK;
}

HRESULT CScriptToolItemObject::get_ID(int32_t* out) {
    *out = static_cast<int32_t>(m_id);
    return S_OK;
}

HRESULT CScriptToolItemObject::get_Index(int32_t* out) {
    if (CToolBarExt* bar = Bar()) {
        *out = bar->CommandToIndex(m_id) + 1;
        return S_OK;
    }
    if (CImageMenu* menu = Menu()) {
        *out = menu->GetItemIndex(m_id) + 1;
        return S_OK;
    }
    *out = -1;
    return S_OK;
}

HRESULT CScriptToolItemObject::get_Name(BSTR* out) {
    if (m_name.empty() && m_id < kFirstConfiguredCommand) {
        const WChar* name = CommandNameFromId(static_cast<int>(m_id));
        m_name = name ? name : u"???";
    }
    *out = SysAllocString(m_name);
    return S_OK;
}

HRESULT CScriptToolItemObject::Click(int16_t post) {
    // Id 0 is refused, so no WM_COMMAND is sent with it.
    if (m_id == 0) return E_FAIL;
    HWND main = win::GetMainWindow();
    if (!main) return E_FAIL;
    // Posting queues WM_COMMAND and returns at once. Sending runs the command before Click
    // returns.
    if (post)
        PostMessage(main, WM_COMMAND, m_id, 0);
    else
        SendMessage(main, WM_COMMAND, m_id, 0);
    return S_OK;
}

HRESULT CScriptToolItemObject::Item(VARIANT index, IDispatch** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Item on a tool item indexes the button's drop-down menu. Without one it gives E_FAIL.
    CImageMenu* menu = DropDownMenu();
    if (!menu) return E_FAIL;
    return FindToolItem(index, nullptr, menu, E_FAIL, out);
}

HRESULT FindToolItem(const VARIANT& index, CToolBarExt* bar, CImageMenu* menu, HRESULT numberError,
                     IDispatch** out) {
    *out = nullptr;
    CCommandBars* bars = CScriptToolBars::FrameBars();
    if (!bars) return E_FAIL;
    const VARIANT* v = VariantDeref(&index);
    int id = 0;
    // A name first matches a configured command record, then a built-in command name. A name
    // matching neither gives E_INVALIDARG.
    if (v->vt == VT_BSTR) {
        WStringView name = BstrView(v->bstrVal);
        if (CScriptToolItem* record = bars->FindCommandByName(name)) {
            *out = record->GetDispatch();
            (*out)->AddRef();
            return S_OK;
        }
        id = CommandIdFromName(name);
        if (id <= 0) return E_INVALIDARG;
    } else {
        ComVariant n;
        // A value that is not a string and cannot become a number gives the caller's numberError.
        if (FAILED(VariantChangeType(&n, v, 0, VT_I4))) return numberError;
        // Positions count from 1 over the bar's buttons, or over the menu's items when no bar is
        // given. With 5 buttons, 5 gives the id at index 4 and 6 gives E_INVALIDARG.
        const int count = bar ? bar->GetCount() : MenuCount(menu);
        if (n.lVal < 1 || n.lVal > count) return E_INVALIDARG;
        id = bar ? static_cast<int>(bar->GetItemID(n.lVal - 1))
                 : static_cast<int>(GetMenuItemID(menu->GetHandle(), n.lVal - 1));
    }
    // However the id was found, a record holding it supplies its own object instead of a new one.
    if (CScriptToolItem* record = bars->GetCommandById(static_cast<UINT>(id))) {
        *out = record->GetDispatch();
        (*out)->AddRef();
        return S_OK;
    }
    // Otherwise a new object keeps this bar or menu. After a name lookup, its state reads give
    // E_FAIL if the command is not on them.
    return Hand(CScriptToolItemObject::ForCommand(static_cast<UINT>(id), bar, menu), out);
}

IDispatch* CToolItemObjectFactory::CreateToolItemObject(CScriptToolItem* item) {
    // Returns the object with the one reference it adds here.
    auto* object = CScriptToolItemObject::ForRecord(item);
    object->AddRef();
    return object;
}

void CToolItemObjectFactory::ForgetToolItem(IDispatch* object) {
    ComPtr<IDispatch> typed;
    // Only objects that answer this class's interface id are detached from their record. A null or
    // foreign object is ignored.
    if (object &&
        SUCCEEDED(object->QueryInterface(CScriptToolItemObject::Desc().iid, typed.ReceiveVoid())))
        static_cast<CScriptToolItemObject*>(typed.Get())->ForgetRecord();
}
