// The commands of the bars: configured commands and their map tools, bar
// toggles, recent layers, extension About boxes and tools, drop-down taps
// and the built-in drop-down menus with what they add to their resources.
#include <algorithm>

#include "core/language_module.h"
#include "core/mru_list.h"
#include "map/services/script_events.h"
#include "map/view/tool_state.h"
#include "platform/gdi/gdi.h"
#include "platform/win/command.h"
#include "platform/win/dialog.h"
#include "resources/zres.h"
#include "shell/frame/bar_controls.h"
#include "shell/frame/command_bars.h"
#include "shell/frame/image_menu.h"

namespace {

// Names longer than this keep their first 27 characters followed by "...", so a shown name is
// never longer than 30.
constexpr int kMenuNameMax = 30;

// The built-in drop-down menu of a button, and the image offset of the mode
// buttons (0 for the others): a mode button's picture is its command less
// the offset.
struct ButtonMenu {
    // Inclusive range of button commands that open this menu; most entries cover a single command.
    UINT first, last;
    UINT menu;
    // Non-zero only for mode buttons. The chosen command then replaces the button's command, and
    // its image index is the chosen command minus this value.
    int modeOffset;
};
// Searched in order and the first matching range wins. ID_VIEW_FIND and ID_VIEW_SCALEBAR both open
// the find menu.
const ButtonMenu kButtonMenus[] = {
    {ID_FILE_OPEN, ID_FILE_OPEN, IDR_MENU_FILE, 0},
    {ID_VIEW_ZOOMFULLEXTENT, ID_VIEW_ZOOMFULLEXTENT, IDR_MENU_ZOOM_ACTION, 0},
    {ID_VIEW_ZOOMPREVIOUS, ID_VIEW_ZOOMPREVIOUS, IDR_MENU_ZOOM_EXTENT, 0},
    {ID_HELP, ID_HELP, IDR_MENU_HELP, 0},
    {ID_TOOLS_MENU, ID_TOOLS_MENU, IDR_MENU_TOOLS, 0},
    {ID_VIEW_FIND, ID_VIEW_FIND, IDR_MENU_FIND, 0},
    {ID_VIEW_SCALEBAR, ID_VIEW_SCALEBAR, IDR_MENU_FIND, 0},
    {ID_FILE_ADDLAYER, ID_FILE_ADDLAYER, IDR_MENU_ADD, 0},
    {ID_FEATURE_PROPERTIES, ID_FEATURE_PROPERTIES, IDR_MENU_EDIT_ACTION, 0},
    {ID_GPS_POSITIONWINDOW, ID_GPS_POSITIONWINDOW, IDR_MENU_GPS, 0},
    {ID_MODE_SELECT, ID_MODE_SELECT, IDR_MENU_SELECT, 0},
    {ID_MODE_ZOOMIN, ID_MODE_PAN, IDR_MENU_ZOOM_MODE, ID_MODE_ZOOMIN},
    {ID_MODE_IDENTIFY, ID_MODE_ADVANCEDSELECT, IDR_MENU_ACTION_MODE, ID_MODE_IDENTIFY - 5},
    {ID_MODE_DRAWPOINT, ID_MODE_DRAWFREEHANDPOLYGON, IDR_MENU_DRAW_MODE, ID_MODE_SELECT},
    {ID_GPS_ADDPOINT, ID_GPS_VERTEX, IDR_MENU_GPS_CAPTURE, ID_GPS_ADDPOINT - 11},
};

// Linear search of the table; returns null for a command without a built-in drop-down, and
// ShowButtonMenu then shows nothing and returns 0.
const ButtonMenu* FindButtonMenuFor(UINT command) {
    for (const ButtonMenu& m : kButtonMenus)
        if (command >= m.first && command <= m.last) return &m;
    return nullptr;
}

// A list entry as a menu shows it: the file name, cut to 30 characters.
WString MenuName(const WString& path) {
    // Both backslash and slash count as separators; a path without either is used whole.
    size_t slash = path.find_last_of(u"\\/");
    WString name = slash == WString::npos ? path : path.substr(slash + 1);
    // Example: a 35-character file name becomes its first 27 characters plus "...", 30 in all.
    if (name.size() > kMenuNameMax) name = name.substr(0, kMenuNameMax - 3) + u"...";
    return name;
}

// Replaces the placeholder item by a pop-up of the texts with consecutive
// ids, or removes it when there are none. Counting down, the last text has
// the first id.
void FillPlaceholder(CImageMenu& menu, UINT placeholder, const std::vector<WString>& texts,
                     UINT firstId, bool countDown = false) {
    // A menu resource without the placeholder is left unchanged.
    int at = menu.GetItemIndex(placeholder);
    if (at < 0) return;
    // The caption is read from the source menu before the item is deleted, so the new pop-up
    // carries the resource's text.
    WString caption = GetMenuText(menu.GetSourceMenu(), placeholder, MF_BYCOMMAND);
    DeleteMenu(menu.GetHandle(), static_cast<UINT>(at), MF_BYPOSITION);
    // With an empty list the placeholder is only removed, so no empty submenu appears.
    if (texts.empty()) return;
    HMENU sub = CreatePopupMenu();
    // Example with three texts and firstId 100: counting up they get 100, 101, 102; counting down
    // they get 102, 101, 100.
    for (size_t i = 0; i < texts.size(); ++i)
        AppendMenu(sub, MF_STRING,
                   firstId + static_cast<UINT>(countDown ? texts.size() - 1 - i : i),
                   texts[i].c_str());
    // The pop-up takes the placeholder's old position; with MF_POPUP the submenu handle goes where
    // an item id would.
    menu.InsertItemAt(static_cast<UINT>(at), MF_POPUP, reinterpret_cast<uintptr_t>(sub),
                      caption.c_str());
}

// Packs the extension into bits 0 to 7, the tool into bits 8 to 15 and the layer index into bits
// 16 and up; RunExtensionTool unpacks the same layout. Example: extension 2, tool 3, layer 5 gives
// 0x50302.
uintptr_t ToolData(int extension, int tool, int layer) {
    return static_cast<uintptr_t>((extension & 0xFF) | ((tool & 0xFF) << 8) |
                                  ((layer & 0xFFFF) << 16));
}

}  // namespace

// ---- bars ----

void CCommandBars::ShowCommandBar(CToolBarExt* bar, bool show) {
    // Without a bar window or a strip nothing changes, and neither the layout nor the views are
    // updated.
    if (!bar || !bar->GetSafeHwnd() || !m_strip) return;
    // A bar that sits in a band of the strip has that band shown or hidden; a bar without a band
    // only has its window changed.
    int band = m_strip->FindBandOf(bar->GetSafeHwnd());
    if (band >= 0) m_strip->ShowBand(band, show);
    ShowWindow(bar->GetSafeHwnd(), show ? SW_SHOW : SW_HIDE);
    // The CBRS_VISIBLE style bit is kept in step with the window's new state.
    bar->SetBarStyle(show ? (bar->GetBarStyle() | CBRS_VISIBLE)
                          : (bar->GetBarStyle() & ~CBRS_VISIBLE));
    m_host.RecalcLayout();
    m_host.UpdateAllViews();
    // The edit bars are re-evaluated only when the bar appears.
    if (show) m_host.UpdateEditBars();
}

void CCommandBars::ToggleCommandBar(UINT id) {
    CToolBarExt* bar = nullptr;
    // Both the private bar number and the menu command id select a built-in bar; any other id is
    // looked up among the configured bars, and an unknown id does nothing.
    if (id == kMainBarId || id == ID_BAR_MAIN)
        bar = m_main.get();
    else if (id == kBrowseBarId || id == ID_BAR_BROWSE)
        bar = m_browse.get();
    else if (id == kDrawBarId || id == ID_BAR_DRAW)
        bar = m_draw.get();
    else if (CCommandBarInfo* info = FindCommandBarById(id))
        bar = info->m_bar;
    if (bar && bar->GetSafeHwnd()) ShowCommandBar(bar, !bar->IsVisible());
}

// Only acts when the draw bar has a window and at least three buttons. The image index is the
// command less ID_MODE_SELECT, the same offset the draw-mode drop-down uses.
void CCommandBars::SetToolButtonImage(UINT drawCommand) {
    if (m_draw && m_draw->GetSafeHwnd() && m_draw->GetCount() > 2)
        m_draw->SetButtonInfo(2, drawCommand, static_cast<int>(drawCommand) - ID_MODE_SELECT);
}

// ---- commands ----

void CCommandBars::FireCommandEvent(UINT id, int eventId) {
    // An id without a configured command fires nothing.
    if (CScriptToolItem* item = GetCommandById(id))
        FireScriptEvent(item->GetDispatch(), eventId, true, 0);
}

// Unpacks the layout made by ToolData. Returns 0 without extensions or when the extension or tool
// index is past its count; the masks keep the indexes non-negative.
int CCommandBars::RunExtensionTool(uintptr_t itemData) {
    IBarExtensions* extensions = m_host.GetExtensions();
    int extension = static_cast<int>(itemData & 0xFF);
    int tool = static_cast<int>((itemData >> 8) & 0xFF);
    int layer = static_cast<int>((itemData >> 16) & 0xFFFF);
    if (!extensions || extension >= extensions->GetCount() ||
        tool >= extensions->GetToolCount(extension))
        return 0;
    CDoubleRect extent;
    // Without a view the extent stays default-constructed and is still passed to the tool.
    m_host.GetViewExtent(extent);
    int kind = static_cast<int>(extensions->GetToolType(extension, tool) & 0xFFFF);
    // Only the two layer kinds get the layer's handle; a command tool gets 0.
    DWORD handle =
        kind == kToolKindLayer || kind == kToolKindLayerRun ? extensions->GetLayerHandle(layer) : 0;
    return extensions->RunTool(extension, tool, m_host.GetFrameWindow(), handle, &extent);
}

// A non-null ui is an update query and a null one is an execution. Each range below answers its
// own ids; true means handled.
bool CCommandBars::OnCmdMsg(UINT id, int code, CCmdUI* ui) {
    (void)code;
    if (id >= kFirstConfiguredCommand && id <= kLastConfiguredCommand) {
        CScriptToolItem* item = GetCommandById(id);
        if (ui) {
            // An id in the configured range without a record is shown enabled.
            if (!item) {
                ui->Enable(true);
            } else {
                // Checked by the command's own flag or when the view's current tool is this
                // command's tool number. Example: command 9005 is current when the tool is 10005.
                bool checked = item->m_checked || m_host.GetCurrentTool() ==
                                                      static_cast<int>(id) + kConfiguredToolOffset;
                ui->SetCheck(checked ? 1 : 0);
                ui->Enable(item->m_enabled);
            }
            return true;
        }
        // Running an unknown configured id is left unhandled.
        if (!item) return false;
        FireCommandEvent(id, kEventOnClick);
        // The click event fires first; a map tool then becomes the view's current tool.
        if (item->m_mapTool) m_host.SetCurrentTool(static_cast<int>(id) + kConfiguredToolOffset);
        return true;
    }
    if ((id >= kFirstConfiguredBar && id <= kLastConfiguredBar) || id == ID_BAR_MAIN ||
        id == ID_BAR_BROWSE || id == ID_BAR_DRAW) {
        // Built-in bars are matched by their menu ids; any other id in the range is looked up
        // among the configured bars.
        CToolBarExt* bar = id == ID_BAR_MAIN     ? m_main.get()
                           : id == ID_BAR_BROWSE ? m_browse.get()
                           : id == ID_BAR_DRAW   ? m_draw.get()
                                                 : nullptr;
        if (!bar) {
            CCommandBarInfo* info = FindCommandBarById(id);
            bar = info ? info->m_bar : nullptr;
        }
        if (ui) {
            // A configured bar's toggle is enabled only while the bar exists; built-in toggles are
            // always enabled. The check mark shows visibility.
            if (id >= kFirstConfiguredBar)
                ui->Enable(bar != nullptr);
            else
                ui->Enable(true);
            ui->SetCheck(bar && bar->IsVisible() ? 1 : 0);
            return true;
        }
        ToggleCommandBar(id);
        return true;
    }
    if (id >= kFirstRecentLayer && id <= kLastRecentLayer) {
        CMruList* recent = m_host.GetRecentLayers();
        if (ui) {
            ui->Enable(recent != nullptr);
            return true;
        }
        // Example: id 3803 is entry 2 of the recent-layer list.
        int entry = static_cast<int>(id - kFirstRecentLayer);
        // An id past the list's count is ignored but still reported as handled.
        if (!recent || entry >= recent->GetCount()) return true;
        WString path = (*recent)[entry];
        if (!m_host.AddLayerFile(path)) {
            // A layer that no longer opens leaves the list.
            std::vector<WString> kept = recent->GetEntries();
            // The list is cleared and the kept entries are added back from last to first.
            kept.erase(kept.begin() + entry);
            recent->Clear();
            for (auto it = kept.rbegin(); it != kept.rend(); ++it) recent->Add(*it);
        }
        return true;
    }
    if (id >= kFirstExtensionAbout && id <= kLastExtensionAbout) {
        // About ids give no update answer, so enabling is left to other handlers.
        if (ui) return false;
        IBarExtensions* extensions = m_host.GetExtensions();
        int index = static_cast<int>(id - kFirstExtensionAbout);
        // An index past the extension count does nothing but still counts as handled.
        if (extensions && index < extensions->GetCount())
            extensions->ShowAbout(index, m_host.GetFrameWindow());
        return true;
    }
    if (id >= kFirstExtensionTool && id <= kLastExtensionTool) {
        if (ui) {
            ui->Enable(true);
            return true;
        }
        // Tool ids are enabled, but choosing one runs it inside ShowButtonMenu, so a posted
        // command is not handled here.
        return false;  // run only through the tool menus
    }
    return false;
}

// Only visible bars listed in m_bars are updated, and buttons with id 0 are skipped.
void CCommandBars::UpdateButtons(const std::vector<CCmdTarget*>& chain) {
    for (const auto& info : m_bars) {
        CToolBarExt* bar = info->m_bar;
        if (!bar || !bar->GetSafeHwnd() || !bar->IsVisible()) continue;
        for (int i = 0; i < bar->GetCount(); ++i) {
            UINT id = bar->GetItemID(i);
            if (!id) continue;
            // Each button's state is queried along the chain, and a message is sent only when the
            // enabled or checked state differs from the button's current one.
            CCmdUI ui = QueryCommandUI(chain, id);
            HWND h = bar->GetSafeHwnd();
            bool enabled = SendMessage(h, TB_ISBUTTONENABLED, id, 0) != 0;
            bool checked = SendMessage(h, TB_ISBUTTONCHECKED, id, 0) != 0;
            if (enabled != ui.m_bEnabled) SendMessage(h, TB_ENABLEBUTTON, id, ui.m_bEnabled);
            if (checked != (ui.m_nCheck != 0)) SendMessage(h, TB_CHECKBUTTON, id, ui.m_nCheck != 0);
        }
    }
}

// ---- drop-down taps ----

bool CCommandBars::OnNotify(const NMHDR* header, LRESULT* result) {
    if (!header) return false;
    // The tip comes from the string resource of the control id: the text after its first newline.
    // A string without a newline leaves the notification unhandled.
    if (header->code == TTN_GETDISPINFO) {
        auto* info = const_cast<NMTTDISPINFO*>(reinterpret_cast<const NMTTDISPINFO*>(header));
        WString tip = GetLanguageModule()->LoadString(static_cast<UINT>(header->idFrom), true);
        size_t line = tip.find(u'\n');
        if (line == WString::npos) return false;
        // The tip is cut to 79 characters so that it and its terminator fit the 80-character
        // szText buffer.
        tip = tip.substr(line + 1).substr(0, 79);
        std::copy(tip.begin(), tip.end(), info->szText);
        info->szText[tip.size()] = 0;
        info->lpszText = info->szText;
        if (result) *result = 0;
        return true;
    }
    // Only drop-downs of bars in m_bars are handled; others return false.
    if (header->code != TBN_DROPDOWN) return false;
    const auto* nm = reinterpret_cast<const NMTOOLBAR*>(header);
    CToolBarExt* bar = nullptr;
    for (const auto& info : m_bars)
        if (info->m_bar && info->m_bar->GetSafeHwnd() == header->hwndFrom) bar = info->m_bar;
    if (!bar) return false;
    if (result) *result = TBDDRET_DEFAULT;
    UINT command = static_cast<UINT>(nm->iItem);
    int index = bar->CommandToIndex(command);
    // A command not found on the bar is consumed without any action.
    if (index < 0) return true;
    RECT r = bar->GetItemRect(index);
    // The button's corners are mapped from bar coordinates to screen coordinates.
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    MapWindowPoints(bar->GetSafeHwnd(), nullptr, corners, 2);
    RECT screen{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    // In a right-to-left layout the mapped left and right are swapped.
    if (GetWindowLongPtr(bar->GetSafeHwnd(), GWL_EXSTYLE) & WS_EX_LAYOUTRTL)
        std::swap(screen.left, screen.right);
    RECT arrow = screen;
    // The arrow area is the button rectangle less one button width from its left. Example: left
    // 100 and width 24 put the arrow from 124.
    arrow.left += bar->GetButtonSize().cx;
    POINT stylus = GetLastStylusPoint();
    HWND frame = m_host.GetFrameWindow();
    // A button past the bar's chevron is chosen in the chevron's menu: its
    // drop-down opens, as the arrow is all the pen could reach.
    const int overflowed = win::ToolbarFirstOverflowed(bar->GetSafeHwnd());
    const bool pastChevron = overflowed >= 0 && index >= overflowed;
    // A tap on a reachable button's body posts the button's own command instead of opening a menu.
    if (!pastChevron && !PtInRect(&arrow, stylus)) {
        PostMessage(frame, WM_COMMAND, command, 0);
        return true;
    }
    // The bar's control id picks the menu: built-in bars use the table, configured bars use the
    // button's configured menu, whose choice is posted.
    UINT barId = static_cast<UINT>(GetDlgCtrlID(bar->GetSafeHwnd()));
    if (barId >= kMainBarId && barId <= kDrawBarId) {
        ShowButtonMenu(command, index, screen, bar);
    } else if (barId >= kFirstConfiguredBar && barId <= kLastConfiguredBar) {
        CImageMenu* menu = FindButtonMenu(FindCommandBarById(barId), index);
        if (menu) {
            UINT chosen = menu->Track(frame, screen.left, screen.bottom);
            if (chosen) PostMessage(frame, WM_COMMAND, chosen, 0);
        }
    }
    return true;
}

bool CCommandBars::OnOwnerDraw(UINT msg, WPARAM wParam, LPARAM lParam) {
    return CImageMenu::HandleOwnerMessage(msg, wParam, lParam);
}

UINT CCommandBars::ShowButtonMenu(UINT command, int buttonIndex, const RECT& button,
                                  CToolBarExt* bar) {
    const ButtonMenu* def = FindButtonMenuFor(command);
    if (!def) return 0;
    CImageMenu menu;
    if (!menu.LoadMenu(def->menu, 0)) return 0;
    IBarExtensions* extensions = m_host.GetExtensions();
    int extensionCount = extensions ? extensions->GetCount() : 0;
    // Tool ids restart at 30000 for each menu shown; the item data stored with them is read back
    // only while this menu exists.
    UINT nextTool = kFirstExtensionTool;
    // Stores the packed tool data on the new item; once 30255 is used, further tools are silently
    // left out.
    auto addTool = [&](HMENU into, const WString& textIn, uintptr_t data) {
        if (nextTool > kLastExtensionTool) return;  // the 8-bit indexes allow no more
        UINT id = nextTool++;
        AppendMenu(into, MF_STRING, id, textIn.c_str());
        MENUITEMINFO mi;
        mi.fMask = MIIM_DATA;
        mi.dwItemData = data;
        SetMenuItemInfo(into, id, false, &mi);
    };
    // A tool of one extension's layers: a submenu of them.
    auto layerSubmenu = [&](int e, int t, int position) {
        HMENU sub = CreatePopupMenu();
        for (const auto& layer : extensions->GetLayers(e))
            addTool(sub, layer.name, ToolData(e, t, layer.index));
        WString name = extensions->GetToolName(e, t);
        if (position < 0)
            menu.InsertItem(MF_POPUP, reinterpret_cast<uintptr_t>(sub), name.c_str());
        else
            menu.InsertItemAt(static_cast<UINT>(position), MF_POPUP,
                              reinterpret_cast<uintptr_t>(sub), name.c_str());
    };
    switch (def->menu) {
        // Recent layers get ids from 3801, the range OnCmdMsg turns back into list entries.
        case IDR_MENU_FILE: {
            std::vector<WString> maps, layers;
            for (const WString& p : m_host.GetRecentMaps()) maps.push_back(MenuName(p));
            if (CMruList* recent = m_host.GetRecentLayers())
                for (const WString& p : recent->GetEntries()) layers.push_back(MenuName(p));
            FillPlaceholder(menu, ID_MENU_RECENT_MAPS, maps, kFirstRecentMap);
            FillPlaceholder(menu, ID_MENU_RECENT_LAYERS, layers, kFirstRecentLayer);
            break;
        }
        case IDR_MENU_ZOOM_ACTION:
            // The layers as the layer list orders them, top first; the view
            // takes the first id for the last layer of the list.
            FillPlaceholder(menu, ID_MENU_ZOOM_TO_LAYER, m_host.GetLayerNames(), kFirstLayerName,
                            true);
            break;
        case IDR_MENU_ZOOM_EXTENT:
            FillPlaceholder(menu, ID_MENU_BOOKMARKS, m_host.GetBookmarkNames(), kFirstBookmark);
            break;
        // The About item of extension e gets id 2400 plus e, which OnCmdMsg maps back to the
        // index.
        case IDR_MENU_HELP: {
            std::vector<WString> names;
            for (int e = 0; e < extensionCount; ++e) names.push_back(extensions->GetName(e));
            FillPlaceholder(menu, ID_MENU_ABOUT_EXTENSION, names, kFirstExtensionAbout);
            break;
        }
        case IDR_MENU_TOOLS: {
            // The Toolbars placeholder becomes a pop-up with the browse and draw toggles, then,
            // after a separator, every configured bar under its caption or name.
            int at = menu.GetItemIndex(ID_MENU_TOOLBARS);
            if (at >= 0) {
                WString caption = GetMenuText(menu.GetSourceMenu(), ID_MENU_TOOLBARS, MF_BYCOMMAND);
                DeleteMenu(menu.GetHandle(), static_cast<UINT>(at), MF_BYPOSITION);
                HMENU sub = CreatePopupMenu();
                AppendMenu(sub, MF_STRING, ID_BAR_BROWSE, u"Browse");
                AppendMenu(sub, MF_STRING, ID_BAR_DRAW, u"Edit/Drawing");
                bool first = true;
                for (const auto& info : m_bars) {
                    if (info->m_builtIn) continue;
                    if (first) AppendMenu(sub, MF_SEPARATOR, 0, nullptr);
                    first = false;
                    const WString& shown = info->m_caption.empty() ? info->m_name : info->m_caption;
                    // The item id is the bar window's control id, which OnCmdMsg finds among the
                    // configured bars to toggle them.
                    AppendMenu(sub, MF_STRING,
                               static_cast<UINT>(GetDlgCtrlID(info->m_bar->GetSafeHwnd())),
                               shown.c_str());
                }
                menu.InsertItemAt(static_cast<UINT>(at), MF_POPUP, reinterpret_cast<uintptr_t>(sub),
                                  caption.c_str());
                // Extension tools are inserted right after the Toolbars pop-up.
                int position = at + 1;
                for (int e = 0; e < extensionCount; ++e)
                    for (int t = 0; t < extensions->GetToolCount(e); ++t) {
                        DWORD type = extensions->GetToolType(e, t);
                        int kind = static_cast<int>(type & 0xFFFF),
                            cls = static_cast<int>((type >> 16) & 0xFF);
                        // Only general-class tools of the command or layer kind are listed here;
                        // layer-run tools are not.
                        if (cls != kToolClassGeneral ||
                            (kind != kToolKindCommand && kind != kToolKindLayer))
                            continue;
                        // A single separator goes in before the first listed tool, and only when
                        // one qualifies.
                        if (position == at + 1)
                            menu.InsertItemAt(static_cast<UINT>(position++), MF_SEPARATOR, 0,
                                              nullptr);
                        if (kind == kToolKindCommand) {
                            if (nextTool > kLastExtensionTool) continue;
                            UINT id = nextTool++;
                            WString name = extensions->GetToolName(e, t);
                            menu.InsertItemAt(static_cast<UINT>(position++), MF_STRING, id,
                                              name.c_str());
                            menu.SetItemData(id, ToolData(e, t, 0), false);
                        } else {
                            layerSubmenu(e, t, position++);
                        }
                    }
            }
            break;
        }
        // Find-class tools of any kind are appended at the end as layer submenus, after one
        // separator.
        case IDR_MENU_FIND: {
            bool separated = false;
            for (int e = 0; e < extensionCount; ++e)
                for (int t = 0; t < extensions->GetToolCount(e); ++t) {
                    if (((extensions->GetToolType(e, t) >> 16) & 0xFF) !=
                        static_cast<DWORD>(kToolClassFind))
                        continue;
                    if (!separated) menu.InsertItem(MF_SEPARATOR, 0, nullptr);
                    separated = true;
                    layerSubmenu(e, t, -1);
                }
            break;
        }
        default:
            break;
    }
    HWND frame = m_host.GetFrameWindow();
    // The menu opens at the button's lower-left corner.
    UINT chosen = menu.Track(frame, button.left, button.bottom);
    if (chosen == 0) return 0;
    // Tool ids from the tools and find menus are run directly rather than posted; ids from other
    // menus are posted like any other command.
    if (chosen >= kFirstExtensionTool &&
        (def->menu == IDR_MENU_TOOLS || def->menu == IDR_MENU_FIND)) {
        // The tool's data is kept on its item, in the menu or a submenu.
        MENUITEMINFO mi;
        mi.fMask = MIIM_DATA;
        uintptr_t data = 0;
        std::vector<HMENU> menus{menu.GetHandle()};
        // Breadth-first search through the submenus. Indexing, not iterators, lets the vector grow
        // during the loop.
        for (size_t k = 0; k < menus.size(); ++k) {
            if (GetMenuItemInfo(menus[k], chosen, false, &mi)) {
                data = mi.dwItemData;
                break;
            }
            for (int i = 0; i < GetMenuItemCount(menus[k]); ++i)
                if (HMENU sub = GetSubMenu(menus[k], i)) menus.push_back(sub);
        }
        RunExtensionTool(data);
        return chosen;
    }
    PostMessage(frame, WM_COMMAND, chosen, 0);
    // Mode buttons take the chosen command and its picture, so the button then repeats the last
    // choice.
    if (def->modeOffset && bar)
        bar->SetButtonInfo(buttonIndex, chosen, static_cast<int>(chosen) - def->modeOffset);
    return chosen;
}
