/*
 * Holds one document's path, title, modified flag and list of views, and reads its fields from a
 * template string whose fields are separated by '\n'. SetPathName derives the title from the path.
 * The base OnNewDocument and OnOpenDocument only reset that state. SaveModified asks the user in a
 * message box and, on Yes, calls DoSave, which asks for a file name when there is none and then
 * calls OnSaveDocument. Views join with AddView and are told of changes by UpdateAllViews.
 */
#include "platform/win/document.h"

#include <algorithm>

#include "platform/res/resource.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"
#include "resources/zres.h"

namespace win {

Document::Document(WStringView docString) : m_docString(docString) {}

void Document::SetPathName(WStringView path) {
    m_pathName = path;
    // Either separator counts, so "C:\docs/a.txt" gets the title "a.txt"; a path with no separator
    // is its own title.
    size_t slash = m_pathName.find_last_of(u"\\/");
    m_title = slash == WString::npos ? m_pathName : m_pathName.substr(slash + 1);
}

// Fields count from 0. With "A\nB\nC", index 1 skips past the first '\n' to start 2 and ends at
// the next '\n', giving "B". An index past the last field gives an empty string.
WString Document::GetDocString(int index) const {
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        size_t nl = m_docString.find(u'\n', start);
        if (nl == WString::npos) return {};
        start = nl + 1;
    }
    size_t end = m_docString.find(u'\n', start);
    return m_docString.substr(start, end == WString::npos ? WString::npos : end - start);
}

bool Document::OnNewDocument() {
    m_pathName.clear();
    WString name = GetDocString(1);
    m_title = name.empty() ? WString(u"Untitled") : name;
    m_modified = false;
    return true;
}

// The path is left empty here, so a caller that finds it empty after a successful open must set it
// itself.
bool Document::OnOpenDocument(const WString&) {
    m_pathName.clear();
    m_modified = false;
    return true;
}

bool Document::OnSaveDocument(const WString&) {
    return true;
}

void Document::OnCloseDocument() {
    m_pathName.clear();
    m_modified = false;
}

bool Document::DoSave(const WString& path, bool replace) {
    WString target = path;
    if (target.empty()) {
        OPENFILENAME ofn;
        ofn.hwndOwner = GetMainWindow();
        WString filterName = GetDocString(3);
        WString ext = GetDocString(4);
        // The filter is name, NUL, pattern, NUL, NUL, and is built only when fields 3 and 4 both
        // exist; with ".txt" the pattern is "*.txt".
        if (!filterName.empty() && !ext.empty()) {
            ofn.filter = filterName;
            ofn.filter += u'\0';
            ofn.filter += u"*" + ext;
            ofn.filter += u'\0';
            ofn.filter += u'\0';
        }
        // The default extension drops the leading dot, so ".txt" becomes "txt".
        if (!ext.empty() && ext[0] == u'.') ofn.defExt = ext.substr(1);
        ofn.file = m_title;
        ofn.flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
        if (!GetSaveFileName(&ofn)) return false;
        target = ofn.file;
    }
    if (!OnSaveDocument(target)) return false;
    // With replace false a copy is saved, and the document keeps its path and title.
    if (replace) SetPathName(target);
    return true;
}

// True means the caller may go on: the document is unmodified, was saved, or the user chose No.
// False for Cancel, any other reply, or a save that failed or was cancelled.
bool Document::SaveModified() {
    if (!IsModified()) return true;
    WString name = m_pathName.empty() ? m_title : m_pathName;
    if (name.empty()) name = GetDocString(1);
    if (name.empty()) name = u"Untitled";
    WString text = res::LoadStringText(nullptr, IDP_ASK_TO_SAVE);
    if (text.empty()) text = u"Save changes to %1?";
    if (size_t at = text.find(u"%1"); at != WString::npos) text.replace(at, 2, name);
    WString caption = GetDocString(0);
    switch (MessageBox(GetMainWindow(), text.c_str(), caption.c_str(),
                       MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
        case IDYES:
            // A document that was never saved has an empty path, so DoSave asks for a file name.
            return DoSave(m_pathName);
        case IDNO:
            return true;
        default:
            return false;
    }
}

void Document::AddView(DocumentView* view) {
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
}

void Document::RemoveView(DocumentView* view) {
    std::erase(m_views, view);
}

void Document::UpdateAllViews(DocumentView* sender, LPARAM hint) {
    // The loop runs over a copy, so a view that adds or removes views inside OnUpdate does not
    // disturb it.
    std::vector<DocumentView*> views = m_views;
    for (DocumentView* v : views)
        if (v != sender) v->OnUpdate(sender, hint);
}

}  // namespace win
