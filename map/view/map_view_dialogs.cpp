// The view's dialog commands: Set View Coordinates, Set Map Scale, Create
// Bookmark and the Bookmarks dialog; and the scale bar's switch.
#include <cmath>
#include <memory>

#include "map/layers/bookmark_dlg.h"
#include "map/map_messages.h"
#include "map/services/main_window.h"
#include "map/view/map_view.h"
#include "resources/zres_checks.h"

// Answers the view's dialog commands in two passes through OnViewDialogCommand: given a CCmdUI it
// only sets the item's enabled and checked state, and without one it runs the command. The
// commands set the view's centre or extent, set the map scale, add a bookmark, open the Bookmarks
// dialog, or switch the scale bar. A change to a map bookmark or to the scale bar marks the map
// document modified, while a change to a global bookmark is saved at once to the user's bookmarks
// file, and a failed save is reported with the file's name. AnswerCommandQuery returns false when
// there is no CCmdUI, which is what lets the same method go on to run the command.
bool AnswerCommandQuery(CCmdUI* ui, bool enabled, int checked) {
    if (!ui) return false;
    ui->Enable(enabled);
    if (checked >= 0) ui->SetCheck(checked);
    return true;
}

namespace {

// Writes the user's bookmarks file; says so, naming the file, when it fails.
void SaveGlobalBookmarks(CBookmarkList& list) {
    if (list.SaveGlobal()) return;
    ShowMapMessage(IDP_BOOKMARKS_NOT_SAVED, MB_OK | MB_ICONERROR, kBeepError, {list.GetPath()});
}

}  // namespace

// An id it does not know returns false, so another handler may take it.
bool CMapView::OnViewDialogCommand(UINT id, CCmdUI* ui) {
    IMainWindow* frame = GetMainWindowServices();
    bool enabled = true;
    // A checked value of -1 leaves the item's check as it is; 0 and 1 clear or set it.
    int checked = -1;
    switch (id) {
        case ID_VIEW_SETMAPCOORDINATES:
        case ID_VIEW_SETMAPSCALE:
        case ID_VIEW_CREATEBOOKMARK:
            break;
        case ID_VIEW_MANAGEBOOKMARKS:
            // Managing bookmarks is enabled only with a main window that holds at least one
            // bookmark.
            enabled = frame && frame->GetBookmarks().GetCount() > 0;
            break;
        case ID_VIEW_TOGGLESCALEBAR:
            checked = m_doc && m_doc->IsScaleBarVisible();
            break;
        default:
            return false;
    }
    // A query returns true once answered; a disabled command runs nothing but still counts as
    // handled.
    if (AnswerCommandQuery(ui, enabled, checked) || !enabled) return true;
    switch (id) {
        case ID_VIEW_SETMAPCOORDINATES:
            SetViewCoordinates();
            break;
        case ID_VIEW_SETMAPSCALE:
            SetScaleFromDialog();
            break;
        case ID_VIEW_CREATEBOOKMARK:
            CreateBookmark();
            break;
        case ID_VIEW_MANAGEBOOKMARKS: {
            // The frame is not null here, since the command is enabled only when it exists.
            CBookmarksDlg dialog(frame->GetBookmarks(), GetSafeHwnd());
            dialog.DoModal();
            if (dialog.MapBookmarksChanged() && m_doc) m_doc->SetModifiedFlag(true);
            if (dialog.GlobalBookmarksChanged()) SaveGlobalBookmarks(frame->GetBookmarks());
            break;
        }
        case ID_VIEW_TOGGLESCALEBAR:
            // The scale bar's state is part of the map document.
            if (m_doc) {
                m_doc->SetScaleBarVisible(!m_doc->IsScaleBarVisible());
                m_doc->SetModifiedFlag(true);
            }
            Repaint(true);
            break;
        default:
            break;
    }
    return true;
}

void CMapView::SetViewCoordinates() {
    ViewCoordinates typed;
    // The dialog starts from the current extent; a cancel leaves the view unchanged.
    if (!MapViewDialogs().RunViewCoordinates(*this, GetExtent(), GetCoordinateEntryMode() == 2,
                                             typed))
        return;
    // The dialog's result either centres the view on a point or zooms to a whole extent.
    if (typed.centerMode)
        CenterAt(typed.center.x, typed.center.y);
    else
        ZoomToExtent(typed.extent, true, 1.0);
}

void CMapView::SetScaleFromDialog() {
    double scale = GetMapScale(true);
    // A scale of 0 gets a beep, and no dialog is opened.
    if (scale == 0) {
        MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    if (MapViewDialogs().RunMapScale(*this, scale)) SetMapScale(scale);
}

void CMapView::CreateBookmark() {
    IMainWindow* frame = GetMainWindowServices();
    if (!frame) return;
    CBookmarkList& list = frame->GetBookmarks();
    // The default name counts on from the list: with 3 bookmarks the new one is "Bookmark 4".
    auto bookmark = std::make_unique<CBookmark>(text::Format(u"Bookmark %d", list.GetCount() + 1),
                                                GetExtent(), false);
    // On cancel the bookmark is freed by its unique_ptr and the list is unchanged.
    if (!RunBookmarkDialog(GetSafeHwnd(), bookmark.get())) return;
    // The flag is read before the bookmark is moved into the list.
    const bool global = bookmark->m_global;
    list.Add(std::move(bookmark));
    // A map bookmark lives in the map document, a global one in the
    // bookmarks file.
    if (global)
        SaveGlobalBookmarks(list);
    else if (m_doc)
        m_doc->SetModifiedFlag(true);
}
