/*
 * Builds the application's command bars from XML configuration: a rebar strip holding up to three
 * built-in toolbars, plus bars described by TOOLBAR elements whose buttons run built-in commands
 * or configured script commands. BuildCommandBars must run first, because it sets the alignment,
 * the vertical flag and the bar style, and creates the strip that LoadToolbars then uses.
 * LoadToolbars adjusts a built-in bar, or creates or extends a configured bar, through Impl.
 * Configured commands take ids from m_nextCommand and become CScriptToolItem objects owned by
 * m_commands; dropdown menus belong to their bar's record. Shortcuts bind F and A key slots to
 * command ids, which are run by sending or posting WM_COMMAND to the frame.
 */
#include "shell/frame/command_bars.h"

#include <algorithm>

#include "core/language_module.h"
#include "core/shell_helpers.h"
#include "core/xml_node.h"
#include "formats/raster/image_loading.h"
#include "map/services/script_events.h"
#include "map/view/tool_state.h"
#include "platform/gdi/owned.h"
#include "platform/res/resource.h"
#include "platform/win/dialog.h"
#include "platform/win/msgbox.h"
#include "resources/zres.h"
#include "shell/config/command_names.h"
#include "shell/config/configuration.h"
#include "shell/frame/bar_controls.h"
#include "shell/frame/image_menu.h"

namespace {

constexpr DWORD kStripWindowStyle = 0x56000000;
constexpr DWORD kBuiltInToolbarStyle = 0x900;
constexpr DWORD kVerticalToolbar = 0x80;  // CCS_VERT
constexpr UINT kNewRowBand = 0x81;        // new row and gripper
constexpr int kMaxBarButtons = 256;       // buttons and separators of one configured bar

// arrows are buttons that get the dropdown style; removed are buttons deleted from the loaded
// toolbar resource.
struct BuiltInBar {
    UINT id;
    const WChar* name;
    std::vector<UINT> arrows;
    std::vector<UINT> removed;
};

// The order matches m_main, m_browse and m_draw in BuildCommandBars, and only entry 0 is added
// without starting a new band row.
const BuiltInBar kBuiltInBars[] = {
    {kMainBarId,
     u"main",
     {ID_FILE_OPEN, ID_FILE_ADDLAYER, ID_TOOLS_MENU, ID_GPS_POSITIONWINDOW, ID_HELP},
     {}},
    {kBrowseBarId,
     u"browse",
     {ID_MODE_ZOOMIN, ID_VIEW_ZOOMFULLEXTENT, ID_MODE_IDENTIFY, ID_VIEW_ZOOMPREVIOUS},
     {ID_MODE_ZOOMOUT, ID_MODE_PAN, ID_MODE_MEASURE, ID_MODE_MEASURERADIAL, ID_MODE_FREEHANDMEASURE,
      ID_MODE_HYPERLINK, ID_MODE_GOTO, ID_MODE_ADVANCEDSELECT}},
    {kDrawBarId,
     u"draw",
     {ID_MODE_SELECT, ID_MODE_DRAWPOINT, ID_FEATURE_PROPERTIES},
     {ID_MODE_DRAWLINE, ID_MODE_DRAWFREEHANDLINE, ID_MODE_DRAWRECTANGLE, ID_MODE_DRAWPOLYGON,
      ID_MODE_DRAWELLIPSE, ID_MODE_DRAWCIRCLE, ID_MODE_DRAWFREEHANDPOLYGON, ID_MODE_DRAWPOLYLINE}},
};

WString Load(UINT id) {
    return GetLanguageModule()->LoadString(id, true);
}

// Fills the placeholders of the loaded string with args in order.
WString Format(UINT id, std::vector<WString> args) {
    return res::FormatMessageText(Load(id), args);
}

// For example, "OnPointerDown" begins with "onpointer" in any case.
bool BeginsWithNoCase(WStringView s, WStringView prefix) {
    return s.size() >= prefix.size() && text::EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// "onpointerdown" and the like make a configured command a map tool.
bool HasPointerEvent(const CXmlNode* element) {
    for (const auto& attribute : element->GetAttributes())
        if (BeginsWithNoCase(attribute.first, u"onpointer")) return true;
    return false;
}

// The decimal number after the first `letter`, 0 when none.
int KeyNumber(const WString& shortcut, WChar letter) {
    size_t at = shortcut.find(letter);
    if (at == WString::npos) return 0;
    int n = 0;
    size_t i = at + 1;
    for (; i < shortcut.size() && shortcut[i] >= u'0' && shortcut[i] <= u'9'; ++i)
        n = std::min(n * 10 + (shortcut[i] - u'0'), 100000);
    return i == at + 1 ? 0 : n;
}

WString Number(UINT n) {
    return text::Format(u"%u", n);
}

// The element's name for the report.
WString ElementLabel(const CXmlNode* element) {
    return element->GetName();
}

}  // namespace

// ---- CScriptToolItem ----

namespace {
// Null until SetToolItemObjectFactory is called; items made before then get a plain script object.
IToolItemObjectFactory* g_toolItemObjects = nullptr;
}  // namespace

void SetToolItemObjectFactory(IToolItemObjectFactory* factory) {
    g_toolItemObjects = factory;
}

CScriptToolItem::CScriptToolItem(UINT id, WString name) : m_id(id), m_name(std::move(name)) {
    m_object = g_toolItemObjects ? g_toolItemObjects->CreateToolItemObject(this) : nullptr;
    // Also used when the factory returns no object.
    if (!m_object) m_object = CreatePlainScriptObject();
}

CScriptToolItem::~CScriptToolItem() {
    if (!m_object) return;
    // The factory forgets the object before the item drops its reference.
    if (g_toolItemObjects) g_toolItemObjects->ForgetToolItem(m_object);
    m_object->Release();
}

// ---- building ----

struct CCommandBars::Impl {
    // Into the given report, else the application's.
    static void Report(CCommandBars& b, UINT id, std::vector<WString> args) {
        // The report set on this object is preferred over the host's; with neither, the line is
        // lost.
        CConfigurationReport* report = b.m_report;
        if (!report) report = b.m_host.GetReport();
        if (report) report->Add(Format(id, std::move(args)));
    }

    static CScriptToolItem* CreateCommand(CCommandBars& b, UINT id, const CXmlNode* element,
                                          CToolBarExt* bar, CImageMenu* menu, IScriptHost* host) {
        WString name = element->GetAttribute(u"name");
        if (name.empty()) {
            // An unnamed command is named from its id, so id 9000 becomes "Command1".
            name = text::Format(u"Command%d", static_cast<int>(id) - 8999);
        }
        // m_commands owns the item, so the pointer returned stays valid until Destroy clears the
        // list.
        auto item = std::make_unique<CScriptToolItem>(id, name);
        item->m_bar = bar;
        item->m_menu = menu;
        item->m_mapTool = HasPointerEvent(element);
        // Without a script host the command has no named item and no bound events.
        if (host) {
            host->AddNamedItem(name.c_str(), item->GetDispatch(), 6);
            host->BindElementEvents(element, name.c_str());
        }
        b.m_commands.push_back(std::move(item));
        return b.m_commands.back().get();
    }

    // The next configured command id, 0 (with a report line) when the run
    // has used them all.
    static UINT NextCommandId(CCommandBars& b, const WString& barName, const CXmlNode* element) {
        // Once the range is used up, every further configured command gets 0 and its own report
        // line.
        if (b.m_nextCommand > kLastConfiguredCommand) {
            Report(b, IDS_BAR_TOO_MANY_COMMANDS,
                   {barName, ElementLabel(element),
                    Number(kLastConfiguredCommand - kFirstConfiguredCommand + 1)});
            return 0;
        }
        return b.m_nextCommand++;
    }

    // The command of a TOOLBUTTON or MENUITEM: its id (0 a configured
    // command), or -1 with a report line.
    static int CommandOf(CCommandBars& b, const WString& barName, const CXmlNode* element) {
        WString command = element->GetAttribute(u"command");
        // A negative id means the name is unknown; 0 marks a configured (script) command.
        int id = CommandIdFromName(command);
        if (id < 0) Report(b, IDS_BAR_UNKNOWN_COMMAND, {barName, ElementLabel(element), command});
        return id;
    }

    // The image of a configured button: a "$" name, or a picture file made
    // into an icon of the bar's image size (16 by 16 at 96 dots per inch) and
    // added to the bar's images.
    static int ConfiguredImage(CCommandBars& b, CToolBarExt* bar, const WString& barName,
                               const CXmlNode* element, const WString& folder, int pictures) {
        WString image = element->GetAttribute(u"image", u"$bex");
        // A "$" name, including the "$bex" default, picks a picture by name, offset by pictures,
        // the count of command images that come before the pictures in the bar's list.
        if (!image.empty() && image[0] == u'$') return pictures + ButtonImageFromName(image);
        WString path = image;
        // A bare file name is looked up in the configuration folder; a name holding a slash or
        // backslash is used as given.
        if (path.find(u'\\') == WString::npos && path.find(u'/') == WString::npos &&
            !folder.empty())
            path = folder + u"\\" + path;
        gdi::OwnedBitmap bitmap(LoadImageFile(path));
        if (!bitmap) {
            Report(b, IDS_BAR_BAD_IMAGE, {barName, image});
            // An unreadable file falls back to the first button picture.
            return pictures;
        }
        // As large as the bar draws its images (larger on a denser screen).
        HIMAGELIST list =
            reinterpret_cast<HIMAGELIST>(SendMessage(bar->GetSafeHwnd(), TB_GETIMAGELIST, 0, 0));
        int cx = 16, cy = 16;
        // Falls back to 16 by 16 when the bar has no image list.
        if (list) ImageList_GetIconSize(list, &cx, &cy);
        gdi::OwnedBitmap small(gdi::CreateSurface(cx, cy));
        HDC src = CreateCompatibleDC(nullptr), dst = CreateCompatibleDC(nullptr);
        HBITMAP oldSrc = SelectObject(src, bitmap.get()), oldDst = SelectObject(dst, small.get());
        BITMAP bm{};
        GetObject(bitmap.get(), sizeof(bm), &bm);
        // The whole picture is stretched to the icon size.
        StretchBlt(dst, 0, 0, cx, cy, src, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
        // The old bitmaps are selected back before the DCs are deleted.
        SelectObject(src, oldSrc);
        SelectObject(dst, oldDst);
        DeleteDC(src);
        DeleteDC(dst);
        bitmap.reset();
        HICON icon = CreateIconFromBitmap(small.get());
        small.reset();
        int index = icon && list ? ImageList_AddIcon(list, icon) : -1;
        if (icon) DestroyIcon(icon);
        // An icon that could not be added also falls back to the first button picture.
        return index < 0 ? pictures : index;
    }

    static CImageMenu* BuildButtonMenu(CCommandBars& b, CCommandBarInfo* record,
                                       const CXmlNode* button, IScriptHost* host) {
        auto menu = std::make_unique<CImageMenu>();
        // Each button gets its own menu with the bar's command images.
        menu->LoadImages(IDR_BAR_COMMANDS);
        for (int i = 0; i < button->GetChildCount(); ++i) {
            const CXmlNode* child = button->GetChild(i);
            // Script elements of each child run before the child is read.
            if (host) host->RunScriptElements(child);
            if (child->GetName() == u"SEPARATOR") {
                menu->InsertItem(MF_SEPARATOR, 0, nullptr);
                continue;
            }
            // Elements other than SEPARATOR and MENUITEM are skipped.
            if (child->GetName() != u"MENUITEM") continue;
            int id = CommandOf(b, record->m_name, child);
            if (id < 0) continue;
            WString caption;
            // A configured item takes the next command id, and its caption defaults to "Command
            // <id>". A built-in item takes its caption from the command's string resource up to
            // the first newline.
            if (id == 0) {
                UINT configured = NextCommandId(b, record->m_name, child);
                // When the ids are used up the item is left out, and the report already has a line
                // for it.
                if (!configured) continue;
                id = static_cast<int>(configured);
                CreateCommand(b, configured, child, nullptr, menu.get(), host);
                caption = child->GetAttribute(u"caption");
                if (caption.empty()) {
                    caption = text::Format(u"Command %d", id);
                }
            } else {
                caption = Load(static_cast<UINT>(id));
                caption = caption.substr(0, caption.find(u'\n'));
            }
            menu->InsertItem(MF_OWNERDRAW, static_cast<uintptr_t>(id), caption.c_str());
        }
        // The bar's record owns the menu, and FindButtonMenu finds it later by m_buttonIndex.
        record->m_menus.push_back(std::move(menu));
        return record->m_menus.back().get();
    }

    static CCommandBarInfo* CreateConfiguredToolbar(CCommandBars& b, const WString& name,
                                                    const CXmlNode* element, IScriptHost* host,
                                                    const WString& folder) {
        CCommandBarInfo* record = b.FindCommandBarByName(name);
        bool created = false;
        // A bar whose name is already known (in any case) only gets more buttons; it gets no new
        // window or band.
        if (!record) {
            if (b.m_nextBar > kLastConfiguredBar) {
                Report(b, IDS_BAR_TOO_MANY_BARS,
                       {name, Number(kLastConfiguredBar - kFirstConfiguredBar + 1)});
                return nullptr;
            }
            // A configured bar needs the strip, so BuildCommandBars must have succeeded.
            if (!b.m_strip || !b.m_strip->GetSafeHwnd()) return nullptr;
            DWORD style = TBSTYLE_TOOLTIPS;
            if (element->GetAttributeBool(u"flat", true)) style |= TBSTYLE_FLAT;
            if (element->GetAttributeBool(u"wrapable", false)) style |= TBSTYLE_WRAPABLE;
            if (b.m_vertical) style |= kVerticalToolbar;
            auto bar = std::make_unique<CToolBarExt>();
            // The control id is m_nextBar, which FindCommandBarById later matches through
            // GetDlgCtrlID; the counter moves on only after the window exists.
            if (!bar->Create(b.m_host.GetFrameWindow(), style, b.m_barStyle | CBRS_VISIBLE,
                             b.m_nextBar))
                return nullptr;
            ++b.m_nextBar;
            CToolBarResource resource;
            if (resource.Load(IDR_BAR_COMMANDS))
                SendMessage(bar->GetSafeHwnd(), TB_SETBITMAPSIZE, 0,
                            MAKELONG(resource.GetImageWidth(), resource.GetImageHeight()));
            TBADDBITMAP images;
            images.hInst = res::GetResourceHandle();
            images.nID = IDR_BAR_COMMANDS;
            // The command images are added before the button pictures, so the pictures follow them
            // in the list, at the offset counted in pictures below.
            SendMessage(bar->GetSafeHwnd(), TB_ADDBITMAP, 0, reinterpret_cast<LPARAM>(&images));
            images.nID = IDB_BUTTON_PICTURES;
            SendMessage(bar->GetSafeHwnd(), TB_ADDBITMAP, 0, reinterpret_cast<LPARAM>(&images));
            SendMessage(bar->GetSafeHwnd(), TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
            auto info = std::make_unique<CCommandBarInfo>();
            info->m_name = name;
            info->m_caption = element->GetAttribute(u"caption");
            info->m_bar = bar.get();
            b.m_configuredBars.push_back(std::move(bar));
            b.m_bars.push_back(std::move(info));
            record = b.m_bars.back().get();
            created = true;
        }
        CToolBarExt* bar = record->m_bar;
        CToolBarResource commands;
        commands.Load(IDR_BAR_COMMANDS);
        int pictures = 0;
        // Separators (id 0) have no image, so only nonzero ids are counted.
        for (WORD id : commands.GetCommands()) pictures += id != 0;
        // The element's buttons join the bar at once: the control redoes
        // its tooltips for every change.
        std::vector<TBBUTTON> added;
        for (int i = 0; i < element->GetChildCount(); ++i) {
            const CXmlNode* child = element->GetChild(i);
            if (host) host->RunScriptElements(child);
            bool isButton = child->GetName() == u"TOOLBUTTON";
            if (!isButton && child->GetName() != u"SEPARATOR") continue;
            // The limit counts both the bar's buttons and those still pending. Once it is reached
            // the remaining children are dropped after a single report line.
            if (bar->GetCount() + static_cast<int>(added.size()) >= kMaxBarButtons) {
                Report(b, IDS_BAR_TOO_MANY_BUTTONS,
                       {name, Number(static_cast<UINT>(kMaxBarButtons))});
                break;
            }
            TBBUTTON button;
            // No text on any button.
            button.iString = -1;
            if (!isButton) {
                button.fsStyle = static_cast<BYTE>(TBSTYLE_SEP);
            } else {
                int id = CommandOf(b, name, child);
                if (id < 0) continue;
                if (id > 0) {
                    // An unknown image index falls back to image 0.
                    button.iBitmap = std::max(0, commands.ImageIndexOf(static_cast<UINT>(id)));
                } else {
                    UINT configured = NextCommandId(b, name, child);
                    if (!configured) continue;
                    id = static_cast<int>(configured);
                    button.iBitmap = ConfiguredImage(b, bar, name, child, folder, pictures);
                    CreateCommand(b, configured, child, bar, nullptr, host);
                }
                button.idCommand = id;
                button.fsState = TBSTATE_ENABLED;
                if (child->FindChild(u"MENUITEM")) {
                    CImageMenu* menu = BuildButtonMenu(b, record, child, host);
                    // This is the index the button will have after TB_ADDBUTTONS appends the
                    // pending ones.
                    menu->m_buttonIndex = bar->GetCount() + static_cast<int>(added.size());
                    button.fsStyle = static_cast<BYTE>(TBSTYLE_DROPDOWN);
                }
                WString shortcut = child->GetAttribute(u"shortcut");
                if (!shortcut.empty()) b.ParseShortcut(shortcut, static_cast<UINT>(id), name);
            }
            // On a vertical strip each button wraps.
            if (b.m_vertical) button.fsState |= TBSTATE_WRAP;
            added.push_back(button);
        }
        // All the element's buttons go in with a single message.
        if (!added.empty())
            SendMessage(bar->GetSafeHwnd(), TB_ADDBUTTONS, added.size(),
                        reinterpret_cast<LPARAM>(added.data()));
        if (created) {
            // With a style attribute, the band breaks to a new row only when the style contains
            // "break"; without one, the break attribute decides and defaults to true.
            UINT band = 0x80;
            WString style = element->GetAttribute(u"style");
            bool hasStyle = element->GetAttributes().count(u"style") != 0;
            if (hasStyle ? style.find(u"break") != WString::npos
                         : element->GetAttributeBool(u"break", true))
                band |= RBBS_BREAK;
            b.m_strip->AddBar(bar, -1, 0, record->m_caption.c_str(), band, name.c_str());
            // The frame lays the strip out again for the new band.
            b.m_host.RecalcLayout();
        }
        return record;
    }

    static void ApplyBuiltInToolbar(CCommandBars& b, CToolBarExt* bar, const CXmlNode* element) {
        if (!bar || !bar->GetSafeHwnd()) return;
        // Visibility changes only when the attribute is present.
        if (element->GetAttributes().count(u"visible"))
            b.ShowCommandBar(bar, element->GetAttributeBool(u"visible", true));
        // A "break" style can add a row break to the band but never removes one.
        if (element->GetAttribute(u"style").find(u"break") != WString::npos) {
            int band = b.m_strip->FindBandOf(bar->GetSafeHwnd());
            if (band >= 0)
                b.m_strip->SetBandStyle(band, b.m_strip->GetBandStyle(band) | RBBS_BREAK);
        }
    }
};

CCommandBars::CCommandBars(ICommandBarsHost& host) : m_host(host) {}

CCommandBars::~CCommandBars() {
    // Destroy also runs on destruction, so the windows go before the members are freed.
    Destroy();
}

bool CCommandBars::BuildCommandBars(const CXmlNode* configRoot) {
    const CXmlNode* config = FindConfigElement(configRoot);
    const CXmlNode* toolbars = config ? config->FindChild(u"TOOLBARS") : nullptr;
    WChar align = ToolbarsAlignment(toolbars);
    // Any letter other than B, L or R gives top alignment.
    switch (align) {
        case u'B':
            m_alignment = CBRS_BOTTOM;
            break;
        case u'L':
            m_alignment = CBRS_LEFT;
            break;
        case u'R':
            m_alignment = CBRS_RIGHT;
            break;
        default:
            m_alignment = CBRS_TOP;
            break;
    }
    m_vertical = align == u'L' || align == u'R';
    m_barStyle = CBRS_ALIGN_TOP | CBRS_TOOLTIPS | CBRS_FLYBY;
    DWORD toolbarStyle = kBuiltInToolbarStyle;
    if (m_vertical) {
        // On a vertical strip the top alignment is replaced by left alignment.
        m_barStyle = (m_barStyle & ~(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)) | CBRS_ALIGN_LEFT;
        toolbarStyle |= kVerticalToolbar;
    }
    // All three settings are read before the strip exists; a bar whose create flag is off is never
    // made.
    BuiltInBarConfig settings[3];
    for (int i = 0; i < 3; ++i) settings[i] = ReadBuiltInBar(toolbars, kBuiltInBars[i].name);

    m_strip = std::make_unique<CReBarExt>();
    if (!m_strip->Create(m_host.GetFrameWindow(), m_vertical ? 0x680 : 0x600, kStripWindowStyle,
                         m_alignment, kStripId)) {
        // If the strip cannot be made, nothing is built and the result is false.
        m_strip.reset();
        return false;
    }
    m_strip->CreateImageList();
    std::unique_ptr<CToolBarExt>* members[3] = {&m_main, &m_browse, &m_draw};
    for (int i = 0; i < 3; ++i) {
        const BuiltInBar& def = kBuiltInBars[i];
        if (!settings[i].create) continue;
        auto bar = std::make_unique<CToolBarExt>();
        DWORD barStyle = m_barStyle | (settings[i].visible ? CBRS_VISIBLE : 0);
        // A failure here returns false and leaves the bars made before it in place.
        if (!bar->Create(m_host.GetFrameWindow(), toolbarStyle, barStyle, def.id) ||
            !bar->LoadToolBar(def.id))
            return false;
        SendMessage(bar->GetSafeHwnd(), TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
        for (UINT command : def.arrows)
            bar->SetButtonStyleBits(0x80000000u | command, 0, TBSTYLE_DROPDOWN);
        if (def.id == kBrowseBarId) {
            IBarExtensions* extensions = m_host.GetExtensions();
            bool findTools = false;
            // The browse bar's Find button gets an arrow only when some extension tool has
            // kToolClassFind in bits 16–23 of its type.
            for (int e = 0; extensions && e < extensions->GetCount(); ++e)
                for (int t = 0; t < extensions->GetToolCount(e); ++t)
                    findTools |= ((extensions->GetToolType(e, t) >> 16) & 0xFF) == kToolClassFind;
            if (findTools) bar->SetButtonStyleBits(0x80000000u | ID_VIEW_FIND, 0, TBSTYLE_DROPDOWN);
        }
        std::vector<UINT> removed = def.removed;
        // DeleteButtons needs a 0 terminator.
        removed.push_back(0);
        bar->DeleteButtons(removed.data());
        // The first bar starts the strip; each later bar uses kNewRowBand.
        if (!m_strip->AddBar(bar.get(), -1, 0, nullptr, i == 0 ? 0 : kNewRowBand, def.name))
            return false;
        auto info = std::make_unique<CCommandBarInfo>();
        info->m_name = def.name;
        info->m_bar = bar.get();
        info->m_builtIn = true;
        m_bars.push_back(std::move(info));
        *members[i] = std::move(bar);
        // A hidden bar has both its band and its window hidden.
        if (!settings[i].visible) {
            m_strip->ShowBand(m_strip->FindBandOf((*members[i])->GetSafeHwnd()), false);
            ShowWindow((*members[i])->GetSafeHwnd(), SW_HIDE);
        }
    }
    GetLanguageModule()->ApplyRtlStyle(m_strip->GetSafeHwnd());
    m_host.RecalcLayout();
    return true;
}

void CCommandBars::LoadToolbars(const CXmlNode* toolbars, IScriptHost* host,
                                const WString& folder) {
    if (!toolbars) return;
    // Without a host given, the global script host runs the elements.
    if (!host) host = m_host.GetGlobalScriptHost();
    for (int i = 0; i < toolbars->GetChildCount(); ++i) {
        const CXmlNode* element = toolbars->GetChild(i);
        if (element->GetName() != u"TOOLBAR") continue;
        WString name = element->GetAttribute(u"name");
        // Built-in names match in any case; every other name is treated as a configured bar.
        if (text::EqualsNoCase(name, u"main")) {
            Impl::ApplyBuiltInToolbar(*this, m_main.get(), element);
        } else if (text::EqualsNoCase(name, u"browse")) {
            Impl::ApplyBuiltInToolbar(*this, m_browse.get(), element);
        } else if (text::EqualsNoCase(name, u"draw")) {
            Impl::ApplyBuiltInToolbar(*this, m_draw.get(), element);
        } else {
            if (host) host->RunScriptElements(element);
            Impl::CreateConfiguredToolbar(*this, name, element, host, folder);
        }
    }
}

void CCommandBars::Destroy() {
    // Configured windows are destroyed before the records, which hold raw pointers to them, are
    // cleared.
    for (auto& bar : m_configuredBars)
        if (bar->GetSafeHwnd()) bar->DestroyWindow();
    m_configuredBars.clear();
    m_bars.clear();
    m_commands.clear();
    for (auto* bar : {m_main.get(), m_browse.get(), m_draw.get()})
        if (bar && bar->GetSafeHwnd()) bar->DestroyWindow();
    m_main.reset();
    m_browse.reset();
    m_draw.reset();
    // The strip goes last, after the bars it hosts.
    if (m_strip && m_strip->GetSafeHwnd()) m_strip->DestroyWindow();
    m_strip.reset();
}

// ---- keys ----

void CCommandBars::ParseShortcut(const WString& shortcut, UINT command, const WString& barName) {
    // Both keys may be bound at once: "F5A2" binds F5 and A2. "A11" is out of range, and a
    // shortcut with neither a valid F nor a valid A key only gets a report line.
    int f = KeyNumber(shortcut, u'F');
    int a = KeyNumber(shortcut, u'A');
    bool fOk = f >= 1 && f <= 24, aOk = a >= 1 && a <= 10;
    if (!fOk && !aOk) {
        Impl::Report(*this, IDS_BAR_BAD_SHORTCUT, {barName, shortcut});
        return;
    }
    auto bind = [&](WORD* slot, UINT message, const WChar* format, int number) {
        // The first command to take a slot keeps it; a later one leaves the slot as it is and
        // shows a message box naming the key.
        if (*slot == 0) {
            *slot = static_cast<WORD>(command);
            return;
        }
        WString key = text::Format(format, number);
        WString textOut;
        GetLanguageModule()->FormatString1(textOut, message, key.c_str());
        WString caption = Load(IDS_APP_TITLE);
        MessageBox(m_host.GetFrameWindow(), textOut.c_str(), caption.c_str(), MB_OK | MB_ICONHAND);
    };
    // The slot is one less than the key number, so F1 uses slot 0.
    if (fOk) bind(&m_functionKeys[f - 1], IDS_FUNCTION_KEY_TAKEN, u"F%d", f);
    if (aOk) bind(&m_appKeys[a - 1], IDS_APP_KEY_TAKEN, u"A%d", a);
}

UINT CCommandBars::GetFunctionKeyCommand(int slot) const {
    // Out-of-range slots and unbound slots both give 0.
    return slot >= 0 && slot < 24 ? m_functionKeys[slot] : 0;
}

UINT CCommandBars::GetAppKeyCommand(int slot) const {
    return slot >= 0 && slot < 10 ? m_appKeys[slot] : 0;
}

namespace {
// Sending waits for the frame to handle the command; posting queues it. The result is always true.
bool SendOrPostCommand(HWND frame, UINT command, bool send) {
    if (send)
        SendMessage(frame, WM_COMMAND, command, 0);
    else
        PostMessage(frame, WM_COMMAND, command, 0);
    return true;
}
}  // namespace

bool CCommandBars::RunBoundKeyCommand(int slot, bool send) {
    UINT command = GetFunctionKeyCommand(slot);
    // An unbound slot yields false, and nothing is sent.
    return command && SendOrPostCommand(m_host.GetFrameWindow(), command, send);
}

bool CCommandBars::RunAppKeyCommand(int slot, bool send) {
    UINT command = GetAppKeyCommand(slot);
    return command && SendOrPostCommand(m_host.GetFrameWindow(), command, send);
}

bool CCommandBars::OnKeyUp(UINT virtualKey) {
    // Keys 0xC1 to 0xCA map to app-key slots 0 to 9; any other key yields false.
    if (virtualKey < 0xC1 || virtualKey > 0xCA) return false;
    return RunAppKeyCommand(static_cast<int>(virtualKey - 0xC1));
}

void CCommandBars::AssociateAppKeys() {
    // Only slots that hold a command are associated with the frame.
    for (int i = 0; i < 10; ++i)
        if (m_appKeys[i]) SetAppKeyWndAssoc(static_cast<BYTE>(0xC1 + i), m_host.GetFrameWindow());
}

// ---- lookups ----

HWND CCommandBars::GetStripWindow() const {
    return m_strip ? m_strip->GetSafeHwnd() : nullptr;
}

CToolBarExt* CCommandBars::GetBuiltInBar(UINT id) const {
    switch (id) {
        case kMainBarId:
            return m_main.get();
        case kBrowseBarId:
            return m_browse.get();
        case kDrawBarId:
            return m_draw.get();
        default:
            return nullptr;
    }
}

CCommandBarInfo* CCommandBars::FindCommandBarByName(WStringView name) const {
    // The first record whose name matches in any case is returned.
    for (const auto& bar : m_bars)
        if (text::EqualsNoCase(bar->m_name, name)) return bar.get();
    return nullptr;
}

CCommandBarInfo* CCommandBars::FindCommandBarById(UINT id) const {
    for (const auto& bar : m_bars)
        if (bar->m_bar && static_cast<UINT>(GetDlgCtrlID(bar->m_bar->GetSafeHwnd())) == id)
            return bar.get();
    return nullptr;
}

CImageMenu* CCommandBars::FindButtonMenu(CCommandBarInfo* bar, int button) const {
    if (!bar) return nullptr;
    // The button index is the one recorded when the menu was built.
    for (const auto& menu : bar->m_menus)
        if (menu->m_buttonIndex == button) return menu.get();
    return nullptr;
}

CScriptToolItem* CCommandBars::GetCommandById(UINT id) const {
    for (const auto& command : m_commands)
        if (command->GetId() == id) return command.get();
    return nullptr;
}

CScriptToolItem* CCommandBars::FindCommandByName(WStringView name) const {
    // Names match in any case; the first command matching is returned.
    for (const auto& command : m_commands)
        if (text::EqualsNoCase(command->GetName(), name)) return command.get();
    return nullptr;
}
