/*
 * Builds popup menus whose items are drawn by their owner, with a toolbar image beside the text
 * when the toolbar has one for the item's command. LoadMenu copies one resource submenu into the
 * object's own popup, translating texts through the language module and keeping the loaded
 * resource as the store that TextOf reads. Insert adds items and mirrors the non-popup ones into
 * that store. Owners pass WM_MEASUREITEM and WM_DRAWITEM to HandleOwnerMessage, which finds the
 * right menu in a registry of live menus, newest first. LoadDetachedImageMenu hands out only a
 * handle and keeps the object until that handle is destroyed or FreeDetachedImageMenus runs.
 */
#include "shell/frame/image_menu.h"

#include <algorithm>
#include <memory>

#include "core/language_module.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/owned.h"
#include "platform/win/commctrl.h"
#include "platform/win/dialog.h"
#include "platform/win/theme.h"

namespace {

// This is the buffer length for reading an item's text; GetMenuItemInfo cuts longer texts to fit
// it.
constexpr int kTextMax = 256;
// Sizes at 96 dots per inch, scaled with the screen like the images.
constexpr int kExtraWidth = 6;  // beside the image and the widened text
constexpr int kCheckFrame = 2;  // the checked image's frame

// Every image menu alive, newest last: owners find the menu of an item here.
std::vector<CImageMenu*>& Live() {
    // Constructors add to this list and destructors remove from it, so it only ever holds objects
    // that still exist.
    static std::vector<CImageMenu*> live;
    return live;
}

// Menus handed out as plain handles, freed once their handle is gone or at
// shutdown (never by a static destructor).
std::vector<std::unique_ptr<CImageMenu>>& Detached() {
    static auto* detached = new std::vector<std::unique_ptr<CImageMenu>>;
    return *detached;
}

// This runs before each new detached load, so the objects of destroyed handles are freed and the
// list does not grow without limit.
void PruneDetached() {
    auto& d = Detached();
    d.erase(std::remove_if(
                d.begin(), d.end(),
                [](const std::unique_ptr<CImageMenu>& m) { return !IsMenu(m->GetHandle()); }),
            d.end());
}

// WM_MEASUREITEM carries only the item's id and no menu handle, so the id is the key. A menu
// matches only if it has an owner-drawn item with that id.
bool HasOwnerDrawnItem(HMENU menu, UINT command) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        MENUITEMINFO mi;
        mi.fMask = MIIM_FTYPE | MIIM_ID;
        if (GetMenuItemInfo(menu, static_cast<UINT>(i), true, &mi) && mi.wID == command &&
            (mi.fType & MFT_OWNERDRAW))
            return true;
    }
    return false;
}

}  // namespace

CImageMenu::CImageMenu() {
    Live().push_back(this);
}

CImageMenu::~CImageMenu() {
    auto& live = Live();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // Submenus that LoadMenu appended are the source's own pop-ups, shared rather than copied.
    // Taking them out of m_menu first keeps DestroyMenu, which also destroys attached submenus,
    // from destroying them here and again with the source below.
    if (m_menu && IsMenu(m_menu)) {
        // Pop-ups taken over from the source belong to the source.
        if (m_sourceSub && IsMenu(m_sourceSub)) {
            for (int i = GetMenuItemCount(m_menu) - 1; i >= 0; --i) {
                HMENU sub = GetSubMenu(m_menu, i);
                if (!sub) continue;
                for (int k = 0; k < GetMenuItemCount(m_sourceSub); ++k)
                    if (GetSubMenu(m_sourceSub, k) == sub) {
                        RemoveMenu(m_menu, static_cast<UINT>(i), MF_BYPOSITION);
                        break;
                    }
            }
        }
        // m_menu is destroyed here unless it is the source itself, which the next step destroys.
        if (m_menu != m_source) DestroyMenu(m_menu);
    }
    if (m_source && IsMenu(m_source)) DestroyMenu(m_source);
    if (m_images) ImageList_Destroy(m_images);
}

// The previous list is destroyed first. On failure m_images stays null, so ImageOf returns -1 for
// every command and LoadMenu creates no owner-drawn items.
bool CImageMenu::LoadImages(UINT toolbarId) {
    if (m_images) ImageList_Destroy(m_images);
    m_images = nullptr;
    if (!m_toolbar.Load(toolbarId)) return false;
    // The images at the screen's size, as the toolbars draw them (drawn
    // for 192 dots per inch where the screen has as many).
    m_images = win::LoadScaledImageList(nullptr, MAKEINTRESOURCE(static_cast<WORD>(toolbarId)),
                                        m_toolbar.GetImageWidth(), 1, kMaskColour);
    if (!m_images) return false;
    // These are the toolbar's image sizes passed through the same screen scaling as the list.
    // MeasureItem and DrawItem use them for the image column and for vertical centring.
    m_imageWidth = static_cast<WORD>(win::theme::Scale(m_toolbar.GetImageWidth()));
    m_imageHeight = static_cast<WORD>(win::theme::Scale(m_toolbar.GetImageHeight()));
    return true;
}

bool CImageMenu::LoadMenu(UINT menuId, int submenu, UINT toolbarId) {
    // The popup is created once and reused, so a second load appends after the items already
    // there.
    if (!m_menu) m_menu = CreatePopupMenu();
    LoadImages(toolbarId ? toolbarId : menuId);
    HMENU source = ::LoadMenu(nullptr, MAKEINTRESOURCE(static_cast<WORD>(menuId)));
    // When loading fails, the previous source and its submenu stay in place.
    if (!source) return false;
    HMENU sub = GetSubMenu(source, submenu);
    if (!sub) {
        DestroyMenu(source);
        return false;
    }
    // The new source replaces the old one, which is destroyed.
    if (m_source) DestroyMenu(m_source);
    m_source = source;
    m_sourceSub = sub;
    CLanguageModule* language = GetLanguageModule();
    for (int i = 0; i < GetMenuItemCount(sub); ++i) {
        WChar buffer[kTextMax + 1] = {};
        MENUITEMINFO mi;
        mi.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
        mi.dwTypeData = buffer;
        mi.cch = kTextMax;
        if (!GetMenuItemInfo(sub, static_cast<UINT>(i), true, &mi)) continue;
        WString itemText = buffer;
        WString translated;
        // A translated text is written back into the source, because TextOf reads item texts from
        // there when drawing. Separators and items with id 0 keep their resource text.
        if (!(mi.fType & MFT_SEPARATOR) && mi.wID && language &&
            language->LoadString(mi.wID, translated, false) && !translated.empty()) {
            itemText = translated;
            MENUITEMINFO set;
            set.fMask = MIIM_STRING;
            set.dwTypeData = itemText.data();
            SetMenuItemInfo(sub, static_cast<UINT>(i), true, &set);
        }
        // Only the grayed, disabled and checked states are carried over to the copy.
        UINT state = mi.fState & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
        if (mi.fType & MFT_SEPARATOR) {
            AppendMenu(m_menu, MF_SEPARATOR, 0, nullptr);
        } else if (mi.hSubMenu) {
            // A popup item points at the source's own submenu handle, which is why the destructor
            // detaches these before it destroys m_menu.
            AppendMenu(m_menu, MF_POPUP | state, reinterpret_cast<uintptr_t>(mi.hSubMenu),
                       itemText.c_str());
        } else if (ImageOf(mi.wID) >= 0) {
            // An item is owner-drawn only when the toolbar has an image for its id. It gets no
            // text here, because its text stays in the source.
            AppendMenu(m_menu, MF_OWNERDRAW | state, mi.wID, nullptr);
        } else {
            AppendMenu(m_menu, MF_STRING | state, mi.wID, itemText.c_str());
        }
    }
    return true;
}

bool CImageMenu::Insert(int position, UINT flags, uintptr_t idOrSubmenu, const WChar* text) {
    if (!m_menu) m_menu = CreatePopupMenu();
    // A negative position appends; any other value inserts by position.
    bool ownerDrawn = flags & MF_OWNERDRAW;
    // An owner-drawn item's text argument would be its data: the text lives
    // in the source menu instead.
    const WChar* shown = ownerDrawn ? nullptr : text;
    bool ok = position < 0 ? AppendMenu(m_menu, flags, idOrSubmenu, shown)
                           : InsertMenu(m_menu, static_cast<UINT>(position), flags | MF_BYPOSITION,
                                        idOrSubmenu, shown);
    if (!ok) return false;
    // When no source exists yet, one is created so TextOf has a store. Non-popup items are
    // appended to it without the owner-draw and by-position flags; their order there does not
    // matter, because TextOf looks items up by command. A plain string item added when a source
    // already exists keeps its text only in m_menu.
    if (ownerDrawn || !m_sourceSub) {
        if (!m_sourceSub) m_source = m_sourceSub = CreatePopupMenu();
        if (!(flags & MF_POPUP))
            AppendMenu(m_sourceSub, (flags & ~(MF_OWNERDRAW | MF_BYPOSITION)), idOrSubmenu, text);
    }
    return true;
}

bool CImageMenu::InsertItem(UINT flags, uintptr_t idOrSubmenu, const WChar* text) {
    return Insert(-1, flags, idOrSubmenu, text);
}

bool CImageMenu::InsertItemAt(UINT position, UINT flags, uintptr_t idOrSubmenu, const WChar* text) {
    return Insert(static_cast<int>(position), flags, idOrSubmenu, text);
}

uintptr_t CImageMenu::GetItemData(UINT idOrPosition, bool byPosition) const {
    MENUITEMINFO mi;
    mi.fMask = MIIM_DATA;
    // 0 is returned both when the item is missing and when its data is 0.
    if (!m_menu || !GetMenuItemInfo(m_menu, idOrPosition, byPosition, &mi)) return 0;
    return mi.dwItemData;
}

bool CImageMenu::SetItemData(UINT idOrPosition, uintptr_t value, bool byPosition) {
    MENUITEMINFO mi;
    mi.fMask = MIIM_DATA;
    mi.dwItemData = value;
    return m_menu && SetMenuItemInfo(m_menu, idOrPosition, byPosition, &mi);
}

int CImageMenu::GetItemIndex(UINT command) const {
    for (int i = 0; m_menu && i < GetMenuItemCount(m_menu); ++i)
        if (GetMenuItemID(m_menu, i) == command) return i;
    // -1 means no item in the menu has this command id.
    return -1;
}

int CImageMenu::ImageOf(UINT command) const {
    return m_images ? m_toolbar.ImageIndexOf(command) : -1;
}

int CImageMenu::ImageFor(UINT command, uintptr_t data) const {
    int image = ImageOf(command);
    // When the item's own id has no image and m_useItemData is set, the item data is tried as a
    // command id. For example, an item with data 32771 draws that command's toolbar image.
    if (image < 0 && m_useItemData) image = ImageOf(static_cast<UINT>(data));
    return image;
}

WString CImageMenu::TextOf(UINT command, uintptr_t data) const {
    if (!m_sourceSub) return {};
    // Unlike ImageFor, the item data replaces the id only when the id is 0.
    UINT id = command == 0 && m_useItemData ? static_cast<UINT>(data) : command;
    return GetMenuText(m_sourceSub, id, MF_BYCOMMAND);
}

UINT CImageMenu::Track(HWND owner, int x, int y, UINT flags) {
    if (!m_menu) return 0;
    // TPM_RETURNCMD makes the call return the chosen command instead of posting it. 0 means the
    // menu was dismissed or there is no menu.
    return static_cast<UINT>(
        TrackPopupMenu(m_menu, flags | TPM_RETURNCMD, x, y, 0, owner, nullptr));
}

// The text is measured in the stock system font on a memory DC, then widened by a quarter and
// given room for the image and a margin. For example, 80 pixels of text with a 16-pixel image and
// a margin of Scale(6) = 6 gives 100 + 16 + 6 = 122. The height is the larger of the menu bar
// height and the image height.
void CImageMenu::MeasureItem(MEASUREITEMSTRUCT* item) {
    WString t = TextOf(item->itemID, item->itemData);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    RECT r{};
    DrawText(dc, t.c_str(), static_cast<int>(t.size()), &r,
             DT_SINGLELINE | DT_EXPANDTABS | DT_CALCRECT);
    SelectObject(dc, old);
    DeleteDC(dc);
    item->itemWidth =
        static_cast<UINT>(r.right * 125 / 100 + m_imageWidth + win::theme::Scale(kExtraWidth));
    item->itemHeight = static_cast<UINT>(std::max<int>(GetSystemMetrics(SM_CYMENU), m_imageHeight));
}

void CImageMenu::DrawItem(const DRAWITEMSTRUCT* item) {
    HDC dc = item->hDC;
    RECT rc = item->rcItem;
    bool selected = item->itemState & ODS_SELECTED;
    bool dimmed = item->itemState & (ODS_GRAYED | ODS_DISABLED);
    COLORREF back = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_MENU);
    COLORREF ink = GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
    COLORREF oldText = SetTextColor(dc, ink);
    COLORREF oldBack = SetBkColor(dc, back);
    FillRect(dc, &rc, gdi::OwnedBrush(CreateSolidBrush(back)).get());
    if (item->itemState & ODS_FOCUS) DrawFocusRect(dc, &rc);

    int image = ImageFor(item->itemID, item->itemData);
    // The image is centred vertically: a 20-pixel item with a 16-pixel image puts the image 2
    // pixels below the item's top.
    int top = rc.top + (rc.bottom - rc.top - m_imageHeight) / 2;
    if (image >= 0) {
        if (dimmed)
            win::DrawImageDisabled(m_images, image, dc, rc.left, top);
        else
            ImageList_Draw(m_images, image, dc, rc.left, top, ILD_TRANSPARENT);
        if (item->itemState & ODS_CHECKED) {
            gdi::OwnedBrush red(CreateSolidBrush(kCheckedFrame));
            RECT frame{rc.left, top, rc.left + m_imageWidth, top + m_imageHeight};
            // The checked frame is drawn as nested one-pixel rings, each one step further in, as
            // many rings as the scaled kCheckFrame.
            for (int k = 0; k < win::theme::Scale(kCheckFrame); ++k) {
                FrameRect(dc, &frame, red.get());
                InflateRect(&frame, -1, -1);
            }
        }
    }
    // This is set after the selection's ink, so a dimmed item keeps the disabled colour even when
    // it is selected.
    if (dimmed) SetTextColor(dc, kDisabledText);
    WString t = TextOf(item->itemID, item->itemData);
    // The text where the menu's plain items have theirs: after the check
    // column, which the image fills.
    RECT tr{rc.left + std::max<int>(m_imageWidth, GetSystemMetrics(SM_CXMENUCHECK)), rc.top,
            rc.right, rc.bottom};
    // A transparent mode keeps the text from painting over the background that was already filled.
    // The DC's mode and colours are restored afterwards, because the DC belongs to the menu.
    int oldMode = SetBkMode(dc, TRANSPARENT);
    DrawText(dc, t.c_str(), static_cast<int>(t.size()), &tr,
             DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS | DT_LEFT);
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBack);
}

// The method returns true only when a live menu handled the message; the owner should process the
// message itself otherwise. Menus are searched newest first, so when two menus hold the same
// command id, the one created later answers.
bool CImageMenu::HandleOwnerMessage(UINT msg, WPARAM, LPARAM lParam) {
    auto& live = Live();
    if (msg == WM_MEASUREITEM) {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (!mis || mis->CtlType != ODT_MENU) return false;
        for (auto it = live.rbegin(); it != live.rend(); ++it)
            if ((*it)->m_menu && HasOwnerDrawnItem((*it)->m_menu, mis->itemID)) {
                (*it)->MeasureItem(mis);
                return true;
            }
        return false;
    }
    if (msg == WM_DRAWITEM) {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        if (!dis || dis->CtlType != ODT_MENU) return false;
        // For a menu item, hwndItem holds the menu's handle, so drawing is matched to the exact
        // menu rather than by command id.
        HMENU menu = reinterpret_cast<HMENU>(dis->hwndItem);
        for (auto it = live.rbegin(); it != live.rend(); ++it)
            if ((*it)->m_menu == menu) {
                (*it)->DrawItem(dis);
                return true;
            }
    }
    return false;
}

HMENU LoadDetachedImageMenu(UINT menuId) {
    // The object is kept in the detached list after its handle is returned, so HandleOwnerMessage
    // can still measure and draw that handle's items. On failure the object is freed and nullptr
    // is returned.
    PruneDetached();
    auto menu = std::make_unique<CImageMenu>();
    if (!menu->LoadMenu(menuId, 0)) return nullptr;
    HMENU handle = menu->GetHandle();
    Detached().push_back(std::move(menu));
    return handle;
}

void FreeDetachedImageMenus() {
    Detached().clear();
}
