/*
 * Implements a tree-view control that shows the device's folders, and optionally its files,
 * listing each folder only when it is expanded. A modal dialog uses the control to pick a folder.
 * A folder with content gets one empty placeholder child so that the tree draws an expand button.
 * On an expand notification the children are deleted and the folder is listed afresh; on a
 * collapse they are replaced by the placeholder again. Item paths are rebuilt by walking parent
 * items and joining their texts, and SelectPath walks the other way, expanding one component at a
 * time. Initialize needs the control's window, and the owner must pass notifications to
 * HandleNotify.
 */
#include "core/folder_tree.h"

#include <vector>

#include "core/file_find.h"
#include "core/language_module.h"
#include "core/text_helpers.h"
#include "platform/fs/fs.h"
#include "platform/res/resource.h"
#include "resources/zres.h"

namespace {

// "X:\" roots take the pattern directly, other folders after a separator.
WString ListingPattern(const WString& folder) {
    const bool driveRoot = folder.size() == 3 && folder[1] == u':' && folder[2] == u'\\';
    if (driveRoot) return folder + u"*.*";
    WString f = folder;
    if (!f.empty() && f.back() == u'\\') f.pop_back();
    return f + u"\\*.*";
}

WString LastComponent(const WString& path) {
    WString p = path;
    while (p.size() > 1 && p.back() == u'\\') p.pop_back();
    const size_t slash = p.find_last_of(u'\\');
    return slash == WString::npos ? p : p.substr(slash + 1);
}

}  // namespace

CFolderTreeCtrl::~CFolderTreeCtrl() {
    // The control owns the image list, so the list is destroyed with it.
    if (m_imageList) ImageList_Destroy(m_imageList);
}

void CFolderTreeCtrl::SetImages(UINT bitmapId, int width, COLORREF maskColour) {
    m_bitmapId = bitmapId;
    m_imageWidth = width;
    m_maskColour = maskColour;
}

HTREEITEM CFolderTreeCtrl::InsertItem(HTREEITEM parent, const WString& text, int image,
                                      int selectedImage) {
    // The text is copied because the item structure takes a writable pointer. A null parent
    // inserts at the top level, and items always go last, so the caller's order is kept.
    WString t = text;
    TVINSERTSTRUCT ins;
    ins.hParent = parent ? parent : TVI_ROOT;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    ins.item.pszText = t.data();
    ins.item.iImage = image;
    ins.item.iSelectedImage = selectedImage;
    return reinterpret_cast<HTREEITEM>(
        SendMessage(GetSafeHwnd(), TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&ins)));
}

// Text longer than the 520-unit buffer is cut, and a failed query gives an empty string.
WString CFolderTreeCtrl::GetItemText(HTREEITEM item) const {
    WChar buffer[520] = {};
    TVITEM it;
    it.mask = TVIF_TEXT | TVIF_HANDLE;
    it.hItem = item;
    it.pszText = buffer;
    it.cchTextMax = 520;
    if (!SendMessage(GetSafeHwnd(), TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it))) return {};
    return it.pszText ? WString(it.pszText) : WString();
}

HTREEITEM CFolderTreeCtrl::GetSelectedItem() const {
    return reinterpret_cast<HTREEITEM>(SendMessage(GetSafeHwnd(), TVM_GETNEXTITEM, TVGN_CARET, 0));
}

// A null parent searches the top-level items. Matching ignores case, because SelectPath passes
// uppercased components.
HTREEITEM CFolderTreeCtrl::FindChild(HTREEITEM parent, const WString& text) const {
    HWND h = GetSafeHwnd();
    HTREEITEM child = reinterpret_cast<HTREEITEM>(SendMessage(
        h, TVM_GETNEXTITEM, parent ? TVGN_CHILD : TVGN_ROOT, reinterpret_cast<LPARAM>(parent)));
    for (; child; child = reinterpret_cast<HTREEITEM>(
                      SendMessage(h, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(child))))
        if (text::EqualsNoCase(GetItemText(child), text)) return child;
    return nullptr;
}

// The first child is fetched again after each deletion, since deleting an item also removes its
// subtree and changes the child chain.
void CFolderTreeCtrl::DeleteChildren(HTREEITEM item) {
    HWND h = GetSafeHwnd();
    for (;;) {
        HTREEITEM child = reinterpret_cast<HTREEITEM>(
            SendMessage(h, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
        if (!child) break;
        SendMessage(h, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(child));
    }
}

// Decides whether a folder gets a placeholder child: true at the first subfolder, or at the first
// non-hidden file when files are shown.
bool CFolderTreeCtrl::HasContent(const WString& folder) const {
    CFileFindCE find;
    bool more = find.FindFile(ListingPattern(folder).c_str());
    while (more) {
        more = find.FindNextFile();
        if (find.IsDots()) continue;
        if (find.IsDirectory()) return true;
        if (m_showFiles && !find.MatchesMask(fs::kAttrHidden)) return true;
    }
    return false;
}

// Folders and files are collected and sorted separately, so folders come first. Redraw is off
// while inserting. Each subfolder is also listed once by HasContent to decide whether it gets a
// placeholder.
void CFolderTreeCtrl::ListFolder(HTREEITEM parent, const WString& folder) {
    std::vector<WString> folders, files;
    CFileFindCE find;
    bool more = find.FindFile(ListingPattern(folder).c_str());
    while (more) {
        more = find.FindNextFile();
        if (find.IsDots()) continue;
        if (find.IsDirectory())
            folders.push_back(find.GetFilePath());
        else if (m_showFiles)
            files.push_back(find.GetFilePath());
    }
    SortStringArray(folders);
    SortStringArray(files);
    HWND h = GetSafeHwnd();
    SendMessage(h, WM_SETREDRAW, 0, 0);
    win::BeginWaitCursor();
    for (const WString& path : folders) {
        HTREEITEM item = InsertItem(parent, LastComponent(path), 0, 1);
        if (HasContent(path)) InsertItem(item, WString(), 0, 1);
    }
    for (const WString& path : files) InsertItem(parent, LastComponent(path), 0, 1);
    win::EndWaitCursor();
    SendMessage(h, WM_SETREDRAW, 1, 0);
}

// Fails only when the control has no window. Label editing is turned off, and all items and any
// old image list are removed. The bitmap set by SetImages, if any, is loaded as a new list. A null
// or empty rootPath makes a single device-root item with a placeholder. Otherwise the root folder,
// with a trailing separator added, becomes the top item and is listed and expanded at once.
bool CFolderTreeCtrl::Initialize(const WChar* rootPath, bool showFiles) {
    HWND h = GetSafeHwnd();
    if (!h) return false;
    SetWindowLong(
        h, GWL_STYLE,
        static_cast<LONG>(static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)) & ~TVS_EDITLABELS));
    SendMessage(h, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    if (m_imageList) {
        ImageList_Destroy(m_imageList);
        m_imageList = nullptr;
    }
    if (m_bitmapId) {
        m_imageList = win::LoadScaledImageList(res::GetProgramModule(),
                                               MAKEINTRESOURCE(static_cast<WORD>(m_bitmapId)),
                                               m_imageWidth, 1, m_maskColour);
        SendMessage(h, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(m_imageList));
    }
    m_showFiles = showFiles;
    m_rootItem = nullptr;
    m_rootPath = rootPath ? WString(rootPath) : WString();
    if (m_rootPath.empty()) {
        CLanguageModule* lang = GetLanguageModule();
        // Without a language module, the English name is used.
        const WString name = lang ? lang->LoadString(IDS_MY_COMPUTER, true) : u"My Computer";
        m_rootItem = InsertItem(nullptr, name, 0, 1);
        InsertItem(m_rootItem, WString(), 0, 1);
        return true;
    }
    if (m_rootPath.back() != u'\\') m_rootPath += u'\\';
    HTREEITEM top = InsertItem(nullptr, m_rootPath, 0, 1);
    ListFolder(top, m_rootPath);
    SendMessage(h, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(top));
    return true;
}

// Collects texts from the item up through its parents, then joins them in reverse with single
// separators. Reaching m_rootItem adds an empty part, so paths under the device root start with a
// separator; for example, My Computer, Windows, Fonts gives \Windows\Fonts. A trailing separator
// is removed unless the path has one character.
WString CFolderTreeCtrl::GetItemPath(HTREEITEM item) const {
    std::vector<WString> parts;
    HWND h = GetSafeHwnd();
    for (HTREEITEM i = item; i;
         i = reinterpret_cast<HTREEITEM>(
             SendMessage(h, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(i)))) {
        if (i == m_rootItem) {
            parts.push_back(WString());  // the device root
            break;
        }
        parts.push_back(GetItemText(i));
    }
    WString path;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (it != parts.rbegin() && (path.empty() || path.back() != u'\\')) path += u'\\';
        path += *it;
    }
    if (path.size() > 1 && path.back() == u'\\') path.pop_back();
    return path;
}

bool CFolderTreeCtrl::HandleNotify(LPARAM lParam) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    // Only TVN_ITEMEXPANDED from this control is handled; anything else returns false so the
    // dialog can pass it on.
    if (!hdr || hdr->hwndFrom != GetSafeHwnd() || hdr->code != TVN_ITEMEXPANDED) return false;
    const auto* nm = reinterpret_cast<const NMTREEVIEW*>(lParam);
    HTREEITEM item = nm->itemNew.hItem;
    // The children are always cleared. An expand lists the folder afresh, and any other action
    // puts the placeholder back so the expand button stays.
    DeleteChildren(item);
    if ((nm->action & 0x3) == TVE_EXPAND)
        ListFolder(item, GetItemPath(item));
    else
        InsertItem(item, WString(), 0, 1);
    return true;
}

bool CFolderTreeCtrl::SelectPath(const WString& path) {
    // The path is uppercased and split at separators. Each component is then found among the
    // current item's children and expanded in turn. The last item reached is selected only if
    // every component matched.
    if (path.empty() || !fs::Exists(path)) return false;
    WString p = text::ToUpper(path);
    if (p.back() != u'\\') p += u'\\';
    std::vector<WString> parts;
    size_t start = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] == u'\\') {
            parts.push_back(p.substr(start, i - start));
            start = i + 1;
        }
    }
    HWND h = GetSafeHwnd();
    // A tree with a root folder starts below its top item.
    HTREEITEM current = nullptr;
    size_t first = 0;
    if (!m_rootItem) {
        const WString root = text::ToUpper(m_rootPath);
        if (p.compare(0, root.size(), root) != 0) return false;
        current = reinterpret_cast<HTREEITEM>(SendMessage(h, TVM_GETNEXTITEM, TVGN_ROOT, 0));
        parts.clear();
        start = root.size();
        for (size_t i = start; i < p.size(); ++i) {
            if (p[i] == u'\\') {
                parts.push_back(p.substr(start, i - start));
                start = i + 1;
            }
        }
    }
    SendMessage(h, WM_SETREDRAW, 0, 0);
    HTREEITEM reached = current;
    bool complete = true;
    for (size_t i = first; i < parts.size(); ++i) {
        // Under the device root, a path starting with a separator gives an empty first part, which
        // maps to m_rootItem.
        HTREEITEM next =
            parts[i].empty() && i == 0 && m_rootItem ? m_rootItem : FindChild(current, parts[i]);
        if (!next) {
            complete = false;
            break;
        }
        current = reached = next;
        const UINT state = static_cast<UINT>(
            SendMessage(h, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(current), TVIS_EXPANDED));
        // Collapsed first, so that expanding lists the folder afresh.
        if (state & TVIS_EXPANDED)
            SendMessage(h, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(current));
        SendMessage(h, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(current));
    }
    // When a component is missing nothing is selected, and the items expanded on the way stay
    // expanded.
    const bool selected = complete && reached;
    if (selected) SendMessage(h, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(reached));
    SendMessage(h, WM_SETREDRAW, 1, 0);
    return selected;
}

// ---------------------------------------------------------------- browser

CDirectoryBrowserDlg::CDirectoryBrowserDlg(HWND parent, const WString& path)
    : CDialogExt(IDD_DIRECTORY_BROWSER, parent), m_path(path) {}

// The tree is filled from the device root before the starting path is selected, because SelectPath
// searches the items that Initialize creates.
bool CDirectoryBrowserDlg::OnInitDialog() {
    CDialogExt::OnInitDialog();
    UseCaptionButtons(true, true);
    m_tree.SubclassDlgItem(IDC_FOLDER_TREE, GetSafeHwnd());
    m_tree.SetImages(IDB_FOLDERS, 16, RGB(0, 0, 0));
    m_tree.Initialize(nullptr, false);
    m_tree.SelectPath(m_path);
    return true;
}

bool CDirectoryBrowserDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (m_tree.HandleNotify(lParam)) {
        *result = 0;
        return true;
    }
    return CDialogExt::OnNotify(wParam, lParam, result);
}

// With nothing selected, OK does nothing and the dialog stays open.
void CDirectoryBrowserDlg::OnOK() {
    HTREEITEM item = m_tree.GetSelectedItem();
    if (!item) return;
    m_path = m_tree.GetItemPath(item);
    EndDialog(IDOK);
}

// path is both the starting selection and, on OK, the chosen folder; it is unchanged on cancel.
bool BrowseForFolder(HWND parent, WString& path) {
    CDirectoryBrowserDlg dlg(parent, path);
    if (dlg.DoModal() != IDOK) return false;
    path = dlg.GetPath();
    return true;
}
