/*
 * The Bookmark dialog edits one bookmark's name, global flag and extent, and writes them into the
 * bookmark only on OK. The Bookmarks dialog lists a bookmark list by name, with each list item's
 * data holding its bookmark pointer. From there it runs the Bookmark dialog on the selection, or
 * asks before deleting it. Each edit or delete records whether it touched a global or a map
 * bookmark, so the caller knows which store to save. Edit and Delete are enabled only while an
 * item is selected.
 */
#include "map/layers/bookmark_dlg.h"

#include "map/map_messages.h"
#include "map/services/main_window.h"
#include "platform/win/controls.h"
#include "platform/win/winconst.h"
#include "resources/zres.h"
#include "resources/zres_checks.h"

CBookmarkDlg::CBookmarkDlg(CBookmark* bookmark, HWND parent)
    : CDialogExt(IDD_BOOKMARK, parent), m_bookmark(bookmark) {
    // Without a bookmark the fields start empty and zero, and OK changes nothing but the return
    // value.
    if (bookmark) {
        m_name = bookmark->m_name;
        m_global = bookmark->m_global ? 1 : 0;
        m_xmin = bookmark->m_extent.xmin;
        m_ymin = bookmark->m_extent.ymin;
        m_xmax = bookmark->m_extent.xmax;
        m_ymax = bookmark->m_extent.ymax;
    }
}

bool CBookmarkDlg::OnInitDialog() {
    bool result = CDialogExt::OnInitDialog();
    UseCaptionButtons(true, true);
    return result;
}

void CBookmarkDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, IDC_BOOKMARK_NAME, m_name);
    // The name is limited to 254 characters.
    DDV_MaxChars(dx, m_name, 254);
    DDX_Check(dx, IDC_BOOKMARK_GLOBAL, m_global);
    DDX_Text(dx, IDC_BOOKMARK_XMIN, m_xmin);
    DDX_Text(dx, IDC_BOOKMARK_YMAX, m_ymax);
    DDX_Text(dx, IDC_BOOKMARK_XMAX, m_xmax);
    DDX_Text(dx, IDC_BOOKMARK_YMIN, m_ymin);
}

bool CBookmarkDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == IDC_BOOKMARK_VIEW && HIWORD(wParam) == STN_CLICKED) {
        CDoubleRect extent;
        IMainWindow* main = GetMainWindowServices();
        // The click is consumed even when the main window gives no extent; the fields then stay as
        // they were.
        if (main && main->GetViewExtent(extent)) {
            // The edits are read first so the typed name and global flag survive
            // UpdateData(false), which rewrites every field from the members.
            UpdateData(true);
            m_xmin = extent.xmin;
            m_ymin = extent.ymin;
            m_xmax = extent.xmax;
            m_ymax = extent.ymax;
            UpdateData(false);
        }
        return true;
    }
    return CDialogExt::OnCommand(wParam, lParam);
}

void CBookmarkDlg::OnOK() {
    if (!UpdateData(true)) return;
    // A name beginning with '*' is a hidden bookmark's, never written to a
    // file: a new one would be lost without a word. A hidden bookmark may
    // keep its own name.
    const bool keptHidden = m_bookmark && m_name == m_bookmark->m_name;
    if (!m_name.empty() && m_name[0] == u'*' && !keptHidden) {
        ShowMapMessage(IDP_BOOKMARK_HIDDEN_NAME, MB_OK | MB_ICONEXCLAMATION, kBeepExclamation);
        // Focus returns to the name with all of its text selected for retyping.
        SetFocus(GetDlgItem(IDC_BOOKMARK_NAME));
        SendMessage(GetDlgItem(IDC_BOOKMARK_NAME), EM_SETSEL, 0, -1);
        return;
    }
    if (m_bookmark) {
        m_bookmark->m_name = m_name;
        m_bookmark->m_global = m_global != 0;
        m_bookmark->m_extent = CDoubleRect(m_xmin, m_ymin, m_xmax, m_ymax);
    }
    EndDialog(IDOK);
}

bool RunBookmarkDialog(HWND parent, CBookmark* bookmark) {
    CBookmarkDlg dialog(bookmark, parent);
    return dialog.DoModal() == IDOK;
}

CBookmarksDlg::CBookmarksDlg(CBookmarkList& list, HWND parent)
    : CDialogExt(IDD_BOOKMARKS, parent), m_list(list) {}

bool CBookmarksDlg::OnInitDialog() {
    bool result = CDialogExt::OnInitDialog();
    UseCaptionButtons(true, true);
    HWND list = List();
    // Items are added in list order; LB_ADDSTRING returns the item's place, and an item that could
    // not be added gets no data.
    for (int i = 0; i < m_list.GetCount(); ++i) {
        CBookmark* b = m_list.GetAt(i);
        LRESULT item =
            SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(b->m_name.c_str()));
        if (item >= 0)
            SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(item),
                        reinterpret_cast<LPARAM>(b));
    }
    UpdateButtons();
    return result;
}

CBookmark* CBookmarksDlg::Selected(int* index) const {
    LRESULT item = SendMessage(List(), LB_GETCURSEL, 0, 0);
    // With no selection, LB_GETCURSEL gives a negative value, which is passed out as the index,
    // and the result is null.
    if (index) *index = static_cast<int>(item);
    if (item < 0) return nullptr;
    return reinterpret_cast<CBookmark*>(
        SendMessage(List(), LB_GETITEMDATA, static_cast<WPARAM>(item), 0));
}

bool CBookmarksDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case IDC_BOOKMARK_EDIT:
            if (HIWORD(wParam) == BN_CLICKED) OnEdit();
            return true;
        case IDC_BOOKMARK_DELETE:
            if (HIWORD(wParam) == BN_CLICKED) OnDelete();
            return true;
        // The control List() returns: a selection change updates the buttons and a double click
        // edits. Every notification of these three controls is consumed here.
        case 1199:
            if (HIWORD(wParam) == LBN_SELCHANGE) UpdateButtons();
            if (HIWORD(wParam) == LBN_DBLCLK) OnEdit();
            return true;
    }
    return CDialogExt::OnCommand(wParam, lParam);
}

void CBookmarksDlg::OnEdit() {
    int index = -1;
    CBookmark* bookmark = Selected(&index);
    if (!bookmark) return;
    // The old flag is kept so that a bookmark moved between global and map marks both stores as
    // changed.
    const bool wasGlobal = bookmark->m_global;
    if (RunBookmarkDialog(GetSafeHwnd(), bookmark)) {
        NoteChange(wasGlobal);
        NoteChange(bookmark->m_global);
        // The name may have changed: the item moves to its sorted place.
        SendMessage(List(), LB_DELETESTRING, static_cast<WPARAM>(index), 0);
        LRESULT item = SendMessage(List(), LB_ADDSTRING, 0,
                                   reinterpret_cast<LPARAM>(bookmark->m_name.c_str()));
        if (item >= 0) {
            SendMessage(List(), LB_SETITEMDATA, static_cast<WPARAM>(item),
                        reinterpret_cast<LPARAM>(bookmark));
            // The moved item stays selected.
            SendMessage(List(), LB_SETCURSEL, static_cast<WPARAM>(item), 0);
        }
    }
    UpdateButtons();
}

void CBookmarksDlg::OnDelete() {
    int index = -1;
    CBookmark* bookmark = Selected(&index);
    if (!bookmark) return;
    if (ShowMapMessage(IDP_DELETE_BOOKMARK, MB_YESNO | MB_ICONQUESTION, kBeepNone) == IDYES) {
        // The item is removed and the flag is noted before the bookmark leaves the list.
        SendMessage(List(), LB_DELETESTRING, static_cast<WPARAM>(index), 0);
        NoteChange(bookmark->m_global);
        m_list.Delete(bookmark);
    }
    UpdateButtons();
}

void CBookmarksDlg::NoteChange(bool global) {
    (global ? m_globalChanged : m_mapChanged) = true;
}

void CBookmarksDlg::UpdateButtons() {
    bool selected = SendMessage(List(), LB_GETCURSEL, 0, 0) >= 0;
    EnableWindow(GetDlgItem(IDC_BOOKMARK_EDIT), selected);
    EnableWindow(GetDlgItem(IDC_BOOKMARK_DELETE), selected);
}
