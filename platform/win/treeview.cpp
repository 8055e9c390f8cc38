// The tree view (SysTreeView32): items with text, images, data and state in
// a tree, navigation, expansion with its notifications, the caret item,
// sorting, hit tests and label editing.
#include <cstring>
#include <map>
#include <memory>

#include "platform/win/command.h"
#include "platform/win/common_impl.h"
#include "platform/win/controls.h"
#include "platform/win/label_edit.h"
#include "platform/win/look.h"
#include "platform/win/nonclient.h"

using namespace win::detail;

namespace {

// One tree item. Its parent and children pointers refer to nodes owned by TreeState::nodes, and
// `self` is the handle callers use to find it again. The invisible root is the one node with no
// parent.
struct Node {
    HTREEITEM self = nullptr;
    Node* parent = nullptr;
    std::vector<Node*> children;
    WString text;
    // Set when the item's text was given as LPSTR_TEXTCALLBACK; `text` is then kept empty and
    // FillItem asks the owner through TVN_GETDISPINFO.
    bool textCallback = false;
    int image = 0, selectedImage = 0;
    int cChildren = 0;  // I_CHILDRENCALLBACK is not kept: 0 or 1 as told
    // Once TVIF_CHILDREN has been set, cChildren decides whether a button shows and whether the
    // item can expand, even with no child nodes present.
    bool childrenSet = false;
    UINT state = 0;
    LPARAM lParam = 0;
    // Set at the start of Delete so that a repeated deletion of the same item, or DeleteChildren's
    // walk, passes over it while its notification is out.
    bool deleting = false;
    // Reset to -1 by SetItem's text change and by WM_SETFONT, so that LabelWidth measures again.
    int width = -1;  // the label's width in pixels once measured
};

// Per-window tree data. The sentinel `root` lives here and is never entered in `nodes`, so
// TVM_GETCOUNT counts real items only.
struct TreeState : ControlState {
    Node root;
    // Keyed by the handle value; erasing an entry destroys its Node, so pointers to it must be
    // dropped first.
    std::map<uintptr_t, std::unique_ptr<Node>> nodes;
    // The handle for the next inserted item. It only grows, by 4 per insert, so handles are not
    // handed out twice in a tree's life.
    uintptr_t next = 0x10;
    // The selected item, or null; it is the only node that should carry TVIS_SELECTED.
    Node* caret = nullptr;
    // The item shown in the top row. Null means the first root item; TopIndex copes with it being
    // hidden.
    Node* firstVisible = nullptr;
    // Indexed by TVSIL_NORMAL and TVSIL_STATE; TVM_SETIMAGELIST accepts indexes 0 to 2.
    HIMAGELIST images[3] = {};
    int indent = 19;
    int left = 0;  // pixels scrolled off at the left
    // Set while SyncBars runs; a nested call returns at once.
    bool syncing = false;
};

TreeState* StateOf(HWND h) {
    return Control<TreeState>(h);
}

// Null and unknown handles give null, and TVI_ROOT gives the sentinel. Callers that must not touch
// the root check for it themselves.
Node* NodeOf(TreeState* st, HTREEITEM item) {
    if (!item) return nullptr;
    if (item == TVI_ROOT) return &st->root;
    auto it = st->nodes.find(reinterpret_cast<uintptr_t>(item));
    return it == st->nodes.end() ? nullptr : it->second.get();
}

// The taller of a scaled 16 pixels and the normal images plus one. With 32-pixel icons at 96 dpi a
// row is 33 pixels.
int RowHeight(const TreeState* st) {
    int cy = 0;
    if (st->images[TVSIL_NORMAL]) ImageList_GetIconSize(st->images[TVSIL_NORMAL], nullptr, &cy);
    return std::max(win::theme::Scale(16), cy + 1);
}

bool IsExpanded(const Node* n) {
    return n->state & TVIS_EXPANDED;
}

// Visible items in order (children of expanded items only).
void VisibleItems(const Node* n, std::vector<const Node*>* out) {
    for (const Node* c : n->children) {
        out->push_back(c);
        if (IsExpanded(c)) VisibleItems(c, out);
    }
}

// Top-level items are depth 0: the loop stops at the sentinel, whose parent is null.
int Depth(const Node* n) {
    int d = 0;
    for (const Node* p = n->parent; p && p->parent; p = p->parent) ++d;
    return d;
}

// Fills only the fields asked for in `mask`. A callback text is asked of the owner last, after the
// stored (empty) text has been copied in.
void FillItem(HWND h, TreeState* st, Node* n, TVITEM* it) {
    if (it->mask & TVIF_TEXT) CopyText(n->text, it->pszText, it->cchTextMax);
    if (it->mask & TVIF_IMAGE) it->iImage = n->image;
    if (it->mask & TVIF_SELECTEDIMAGE) it->iSelectedImage = n->selectedImage;
    if (it->mask & TVIF_PARAM) it->lParam = n->lParam;
    if (it->mask & TVIF_STATE) it->state = n->state & it->stateMask;
    if (it->mask & TVIF_CHILDREN)
        it->cChildren = n->childrenSet ? n->cChildren : (n->children.empty() ? 0 : 1);
    if ((it->mask & TVIF_TEXT) && n->textCallback) {
        NMTVDISPINFO di;
        di.item = *it;
        di.item.mask = TVIF_TEXT;
        di.item.hItem = n->self;
        di.item.lParam = n->lParam;
        // The owner may fill our buffer or point pszText elsewhere; only a different pointer needs
        // a copy.
        SendNotify(h, TVN_GETDISPINFO, &di.hdr);
        if (di.item.pszText && di.item.pszText != it->pszText)
            CopyText(di.item.pszText, it->pszText, it->cchTextMax);
    }
    (void)st;
}

// Applies only the fields named in `mask`; the others keep their values.
void SetItem(Node* n, const TVITEM& it) {
    if (it.mask & TVIF_TEXT) {
        n->textCallback = it.pszText == LPSTR_TEXTCALLBACK;
        // A null pointer also gives empty text, with no callback.
        n->text = (it.pszText && !n->textCallback) ? WString(it.pszText) : WString();
        n->width = -1;
    }
    if (it.mask & TVIF_IMAGE) n->image = it.iImage;
    if (it.mask & TVIF_SELECTEDIMAGE) n->selectedImage = it.iSelectedImage;
    if (it.mask & TVIF_PARAM) n->lParam = it.lParam;
    if (it.mask & TVIF_STATE) {
        // Example: stateMask TVIS_SELECTED|TVIS_BOLD changes only the bold bit; the selection
        // changes only through Select.
        UINT mask = it.stateMask & ~TVIS_SELECTED;  // selection goes through the caret
        n->state = (n->state & ~mask) | (it.state & mask);
    }
    if (it.mask & TVIF_CHILDREN) n->cChildren = it.cChildren, n->childrenSet = true;
}

// Sends an NMTREEVIEW with the given items, either of which may be null, and returns the owner's
// answer. A nonzero answer is used to veto TVN_ITEMEXPANDING and TVN_SELCHANGING.
LRESULT NotifyTree(HWND h, UINT code, UINT action, Node* oldNode, Node* newNode) {
    NMTREEVIEW nm;
    nm.action = action;
    auto fill = [](Node* n, TVITEM* it) {
        if (!n) return;
        it->mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        it->hItem = n->self;
        it->state = n->state;
        it->lParam = n->lParam;
        it->iImage = n->image;
        it->iSelectedImage = n->selectedImage;
    };
    fill(oldNode, &nm.itemOld);
    fill(newNode, &nm.itemNew);
    return SendNotify(h, code, &nm.hdr);
}

HTREEITEM Insert(HWND h, TreeState* st, const TVINSERTSTRUCT& in) {
    // A null parent means the top level, as TVI_ROOT does. An unknown parent handle fails with
    // null.
    Node* parent = in.hParent ? NodeOf(st, in.hParent) : &st->root;
    if (!parent) return nullptr;
    auto node = std::make_unique<Node>();
    Node* n = node.get();
    n->self = reinterpret_cast<HTREEITEM>(st->next);
    st->next += 4;
    n->parent = parent;
    SetItem(n, in.item);
    auto& sibs = parent->children;
    // TVI_LAST, or an insert-after handle that is not one of this parent's children, appends at
    // the end.
    auto at = sibs.end();
    if (in.hInsertAfter == TVI_FIRST) {
        at = sibs.begin();
    } else if (in.hInsertAfter == TVI_SORT) {
        // Goes before the first sibling whose text sorts after the new text, ignoring case, so an
        // equal text lands after the existing ones.
        at = std::find_if(sibs.begin(), sibs.end(),
                          [&](const Node* s) { return text::CompareNoCase(n->text, s->text) < 0; });
    } else if (in.hInsertAfter && in.hInsertAfter != TVI_LAST) {
        Node* after = NodeOf(st, in.hInsertAfter);
        auto it = std::find(sibs.begin(), sibs.end(), after);
        if (it != sibs.end()) at = it + 1;
    }
    sibs.insert(at, n);
    // The node is linked into the parent's children before the map takes ownership. After this
    // move only `n` still points at it.
    st->nodes[reinterpret_cast<uintptr_t>(n->self)] = std::move(node);
    InvalidateRect(h, nullptr, false);
    return n->self;
}

void Delete(HWND h, TreeState* st, Node* n);

// Deletes children from the back. The count taken at the start limits the loop, so children
// inserted from a deletion notification do not extend it.
void DeleteChildren(HWND h, TreeState* st, Node* n) {
    // Children being deleted already stay in the list until they go.
    for (size_t left = n->children.size(); left > 0; --left) {
        // Searches for the last child not already being deleted; a child still in its own
        // notification stays listed, so it is skipped rather than removed.
        auto it = std::find_if(n->children.rbegin(), n->children.rend(),
                               [](const Node* c) { return !c->deleting; });
        if (it == n->children.rend()) break;
        Delete(h, st, *it);
    }
}

// Deletes children first, then tells the owner while the item can still be looked up, then unlinks
// it and destroys it. `n` is dangling after the map erase.
void Delete(HWND h, TreeState* st, Node* n) {
    // An owner that deletes the same item again while told of its deletion
    // finds it already going.
    if (n->deleting) return;
    n->deleting = true;
    DeleteChildren(h, st, n);
    NotifyTree(h, TVN_DELETEITEM, 0, n, nullptr);
    auto& sibs = n->parent->children;
    sibs.erase(std::remove(sibs.begin(), sibs.end(), n), sibs.end());
    // The caret and top row are cleared without TVN_SELCHANGED, so the tree is left with no
    // selection.
    if (st->caret == n) st->caret = nullptr;
    if (st->firstVisible == n) st->firstVisible = nullptr;
    st->nodes.erase(reinterpret_cast<uintptr_t>(n->self));
    InvalidateRect(h, nullptr, false);
}

// Returns false for the root, for an item with no children (real or declared), or on the owner's
// veto. It returns true with nothing sent when the item is already in the wanted state, unless
// TVE_COLLAPSERESET asks for a reset.
bool Expand(HWND h, TreeState* st, Node* n, UINT action) {
    if (!n || n == &st->root) return false;
    // Keeps only the collapse, expand and toggle code, dropping flags such as TVE_COLLAPSERESET.
    UINT code = action & 0x3;
    bool expand = code == TVE_EXPAND || (code == TVE_TOGGLE && !IsExpanded(n));
    bool hasKids = !n->children.empty() || (n->childrenSet && n->cChildren);
    if (!hasKids) return false;
    if (expand == IsExpanded(n) && !(action & TVE_COLLAPSERESET)) return true;
    HTREEITEM self = n->self;
    if (NotifyTree(h, TVN_ITEMEXPANDING, expand ? TVE_EXPAND : TVE_COLLAPSE, nullptr, n))
        return false;
    // The owner may delete the item or destroy the window while handling TVN_ITEMEXPANDING, so
    // both are looked up again.
    if (!(st = StateOf(h)) || !(n = NodeOf(st, self))) return false;
    if (expand)
        n->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    else
        n->state &= ~TVIS_EXPANDED;
    if (!expand && (action & TVE_COLLAPSERESET)) {
        // A reset collapse also forgets that the item was ever expanded and deletes its children,
        // so the next expand starts afresh.
        n->state &= ~TVIS_EXPANDEDONCE;
        DeleteChildren(h, st, n);
    }
    InvalidateRect(h, nullptr, false);
    NotifyTree(h, TVN_ITEMEXPANDED, expand ? TVE_EXPAND : TVE_COLLAPSE, nullptr, n);
    return true;
}

void Reveal(HWND h, TreeState* st, const Node* first, const Node* last);

// Moves the caret to `n` (null clears it) after TVN_SELCHANGING, which the owner can veto with a
// nonzero answer. It then opens every closed ancestor, scrolls the item into view and sends
// TVN_SELCHANGED. Selecting the current caret sends nothing.
bool Select(HWND h, TreeState* st, Node* n, UINT cause) {
    if (n == st->caret) return true;
    Node* old = st->caret;
    HTREEITEM want = n ? n->self : nullptr;
    if (NotifyTree(h, TVN_SELCHANGING, cause, old, n)) return false;
    if (!(st = StateOf(h))) return false;
    // The owner may have deleted the wanted item during TVN_SELCHANGING; then the selection fails
    // and stays where it was.
    n = want ? NodeOf(st, want) : nullptr;
    if (want && !n) return false;
    if (st->caret) st->caret->state &= ~TVIS_SELECTED;
    // Taken again after the notification, since the owner may have changed the caret meanwhile;
    // TVN_SELCHANGED reports that one as the old item.
    old = st->caret;
    st->caret = n;
    if (n) {
        n->state |= TVIS_SELECTED;
        for (Node* p = n->parent; p && p != &st->root; p = p->parent)
            if (!IsExpanded(p)) Expand(h, st, p, TVE_EXPAND);
        Reveal(h, st, n, n);
    }
    InvalidateRect(h, nullptr, false);
    NotifyTree(h, TVN_SELCHANGED, cause, old, n);
    return true;
}

// The last shown item of a branch (the item itself when it is closed).
const Node* LastShown(const Node* n) {
    while (IsExpanded(n) && !n->children.empty()) n = n->children.back();
    return n;
}

// Expands or collapses an item as a person does: an item that opens shows
// as many of its children as fit below it.
void UserExpand(HWND h, TreeState* st, Node* n, UINT action) {
    // Reveal is passed the item and its last shown descendant; when those are more than a page
    // apart, the item stays at the top.
    HTREEITEM self = n->self;
    if (!Expand(h, st, n, action)) return;
    if (!(st = StateOf(h)) || !(n = NodeOf(st, self))) return;
    if (IsExpanded(n)) Reveal(h, st, n, LastShown(n));
}

// Returns the sibling `step` places away, or null past either end. `n` must have a parent, so
// callers keep the root out.
Node* Sibling(Node* n, int step) {
    auto& sibs = n->parent->children;
    auto it = std::find(sibs.begin(), sibs.end(), n);
    long i = (it - sibs.begin()) + step;
    if (i < 0 || i >= static_cast<long>(sibs.size())) return nullptr;
    return sibs[static_cast<size_t>(i)];
}

// Answers TVM_GETNEXTITEM. ROOT, CARET and FIRSTVISIBLE ignore `from`, and the other codes need
// it.
Node* Next(TreeState* st, Node* from, UINT code) {
    switch (code) {
        case TVGN_ROOT:
            return st->root.children.empty() ? nullptr : st->root.children.front();
        case TVGN_CARET:
            return st->caret;
        case TVGN_FIRSTVISIBLE:
            return st->firstVisible ? st->firstVisible : Next(st, nullptr, TVGN_ROOT);
        default:
            break;
    }
    if (!from) return nullptr;
    switch (code) {
        case TVGN_NEXT:
            // The root has no siblings, and its parent is null, so it cannot be passed to Sibling.
            return from == &st->root ? nullptr : Sibling(from, 1);
        case TVGN_PREVIOUS:
            return from == &st->root ? nullptr : Sibling(from, -1);
        case TVGN_PARENT:
            // A top-level item reports no parent, not the sentinel.
            return from->parent == &st->root ? nullptr : from->parent;
        case TVGN_CHILD:
            return from->children.empty() ? nullptr : from->children.front();
        case TVGN_NEXTVISIBLE:
        // Visible means shown when scrolled to: children of expanded ancestors, not only the rows
        // on screen. An item inside a collapsed branch gets null in both directions.
        case TVGN_PREVIOUSVISIBLE: {
            std::vector<const Node*> vis;
            VisibleItems(&st->root, &vis);
            auto it = std::find(vis.begin(), vis.end(), from);
            if (it == vis.end()) return nullptr;
            if (code == TVGN_NEXTVISIBLE)
                return it + 1 == vis.end() ? nullptr : const_cast<Node*>(*(it + 1));
            return it == vis.begin() ? nullptr : const_cast<Node*>(*(it - 1));
        }
        default:
            return nullptr;
    }
}

// Zero when no image list is set, so the label moves left by that image's width.
int ImageWidth(const TreeState* st, int list) {
    int cx = 0;
    if (st->images[list]) ImageList_GetIconSize(st->images[list], &cx, nullptr);
    return cx;
}

// The item's state image (1-based in its state bits; 0 shows none).
int StateImage(const Node* n) {
    // The state image index sits in the TVIS_STATEIMAGEMASK bits and is shifted down; 0 means no
    // state image is drawn.
    return static_cast<int>((n->state & TVIS_STATEIMAGEMASK) >> 12);
}

// Where an item's label starts, scrolled across: after the indent of its
// level, a state image's place and the item's image.
int LabelLeft(HWND h, const TreeState* st, const Node* n) {
    int levels = Depth(n) + ((StyleOf(h) & TVS_LINESATROOT) ? 1 : 0);
    // A state image list keeps a place for the state image before the
    // item's image on every row.
    return levels * st->indent + ImageWidth(st, TVSIL_STATE) + ImageWidth(st, TVSIL_NORMAL) +
           win::theme::Scale(3) - st->left;
}

// The row's rectangle, relative to the top row shown, so items above it get negative values. A
// hidden item gives an empty rectangle. With `textOnly` it is narrowed to an estimated label box,
// which Paint narrows further from the measured text.
RECT ItemRect(HWND h, TreeState* st, Node* n, bool textOnly) {
    std::vector<const Node*> vis;
    VisibleItems(&st->root, &vis);
    auto it = std::find(vis.begin(), vis.end(), n);
    if (it == vis.end()) return RECT{};
    auto first = std::find(vis.begin(), vis.end(), Next(st, nullptr, TVGN_FIRSTVISIBLE));
    // Example: an item at visible index 7 with the top row at index 3 lies in row 4; with 16-pixel
    // rows its top is 64.
    long row = (it - vis.begin()) - (first == vis.end() ? 0 : first - vis.begin());
    int rh = RowHeight(st);
    RECT client;
    GetClientRect(h, &client);
    RECT r{0, static_cast<LONG>(row * rh), client.right, static_cast<LONG>((row + 1) * rh)};
    if (textOnly) {
        r.left = LabelLeft(h, st, n);
        // An estimate of a scaled 6 pixels a character plus 4, with no font measured; hit tests
        // and the label editor use this width.
        r.right = r.left + static_cast<LONG>(n->text.size()) * win::theme::Scale(6) +
                  win::theme::Scale(4);
    }
    return r;
}

// ---- scrolling ----

int CountPerPage(HWND h, const TreeState* st) {
    RECT client;
    GetClientRect(h, &client);
    return std::max(1, static_cast<int>(client.bottom) / RowHeight(st));
}

int IndexOf(const std::vector<const Node*>& vis, const Node* n) {
    auto it = std::find(vis.begin(), vis.end(), n);
    return it == vis.end() ? -1 : static_cast<int>(it - vis.begin());
}

// The first row shown, as an index into the visible items. An item hidden
// by a collapse gives way to its nearest shown ancestor.
int TopIndex(TreeState* st, const std::vector<const Node*>& vis) {
    // Walks up from the stored top item until one is found among the visible items; with none
    // found, the top is row 0.
    for (const Node* n = st->firstVisible; n && n != &st->root; n = n->parent) {
        int i = IndexOf(vis, n);
        if (i >= 0) return i;
    }
    return 0;
}

// The label's width as painted (the item's own text; a callback text as a
// guess from its length).
int LabelWidth(HWND h, Node* n) {
    if (n->width < 0) {
        HDC dc = GetDC(h);
        Window* w = Find(h);
        // The previous font is put back only when one was selected; the DC is released either way.
        HFONT old = (w && w->font) ? SelectObject(dc, w->font) : nullptr;
        SIZE ext{};
        GetTextExtentPoint32(dc, n->text.data(), static_cast<int>(n->text.size()), &ext);
        if (old) SelectObject(dc, old);
        ReleaseDC(h, dc);
        n->width = static_cast<int>(ext.cx) + win::theme::Scale(4);
    }
    return n->width;
}

// How far right the shown items reach, scrolled to the left edge.
int ContentWidth(HWND h, TreeState* st, const std::vector<const Node*>& vis) {
    int right = 0;
    for (const Node* c : vis) {
        Node* n = const_cast<Node*>(c);
        right = std::max(right, LabelLeft(h, st, n) + st->left + LabelWidth(h, n));
    }
    return right;
}

// Shows a bar where the items pass the window and keeps the bars in step
// with the first item shown and the offset across.
void SyncBars(HWND h, TreeState* st) {
    if (st->syncing) return;
    st->syncing = true;
    std::vector<const Node*> vis;
    VisibleItems(&st->root, &vis);
    const int count = static_cast<int>(vis.size());
    const int across = ContentWidth(h, st, vis);
    for (int round = 0; round < 3; ++round) {
        const BarFit fit = FitWindowBars(h, across, count, RowHeight(st), 0);
        int top = std::clamp(TopIndex(st, vis), 0, std::max(0, count - fit.rows));
        // Stores the top item itself, not the index, so the view keeps its item when rows are
        // inserted or collapsed above it.
        st->firstVisible = count ? const_cast<Node*>(vis[static_cast<size_t>(top)]) : nullptr;
        st->left = std::clamp(st->left, 0, std::max(0, across - fit.width));
        bool changed = SyncWindowBar(h, SB_VERT, fit.vertical ? count : 0, fit.rows, top, true);
        changed |=
            SyncWindowBar(h, SB_HORZ, fit.horizontal ? across : 0, fit.width, st->left, true);
        if (!changed) break;
    }
    st->syncing = false;
}

// Scrolls to a first row (an index into the visible items) and an offset
// across; the label editor moves with the items.
void ScrollTo(HWND h, TreeState* st, int top, int left) {
    SyncBars(h, st);
    std::vector<const Node*> vis;
    VisibleItems(&st->root, &vis);
    const int count = static_cast<int>(vis.size());
    RECT client;
    GetClientRect(h, &client);
    // Example: with 10 visible items and 4 rows a page, the top is held between 0 and 6, so the
    // last page is always full.
    top = std::clamp(top, 0, std::max(0, count - CountPerPage(h, st)));
    left =
        std::clamp(left, 0, std::max(0, ContentWidth(h, st, vis) - static_cast<int>(client.right)));
    int was = TopIndex(st, vis);
    // Nothing moves or repaints when the view is already there.
    if (top == was && left == st->left) return;
    // A positive dy moves the content down (scrolling up). For example, going from top 5 to top 3
    // with 16-pixel rows gives 32.
    int dy = (was - top) * RowHeight(st), dx = st->left - left;
    st->firstVisible = count ? const_cast<Node*>(vis[static_cast<size_t>(top)]) : nullptr;
    st->left = left;
    // An open label editor is shifted by the same distances, so it stays over its item.
    ScrollLabelEdit(h, dx, dy);
    InvalidateRect(h, nullptr, false);
    SyncBars(h, st);
}

// Scrolls so that the rows from `first` to `last` show, `first` kept in
// view when they are more than a page.
void Reveal(HWND h, TreeState* st, const Node* first, const Node* last) {
    SyncBars(h, st);
    std::vector<const Node*> vis;
    VisibleItems(&st->root, &vis);
    int a = IndexOf(vis, first), b = IndexOf(vis, last);
    // Items inside a collapsed branch cannot be revealed; nothing scrolls.
    if (a < 0 || b < 0) return;
    int page = CountPerPage(h, st), top = TopIndex(st, vis);
    if (b >= top + page) top = b - page + 1;
    if (a < top) top = a;
    ScrollTo(h, st, top, st->left);
}

// ---- label editing (the list view's editor) ----

// The owner's TVN_ENDLABELEDIT; an accepted text becomes the item's label.
// The item is looked up afresh: it may have gone while the edit was open.
void FinishEdit(HWND h, HTREEITEM self, const WString* typed) {
    TreeState* st = StateOf(h);
    Node* n = st ? NodeOf(st, self) : nullptr;
    WString text = typed ? *typed : WString();
    NMTVDISPINFO di;
    di.item.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_PARAM;
    // When the item has gone, the owner gets a null handle and a zero lParam.
    di.item.hItem = n ? self : nullptr;
    di.item.pszText = typed ? text.data() : nullptr;
    di.item.lParam = n ? n->lParam : 0;
    LRESULT accept = SendNotify(h, TVN_ENDLABELEDIT, &di.hdr);
    if (typed && accept && (st = StateOf(h)) && (n = NodeOf(st, self))) n->text = *typed;
}

// Closes any edit still open, then asks the owner through TVN_BEGINLABELEDIT, where a nonzero
// answer refuses. It returns the editor window, or null when TVS_EDITLABELS is off or the edit is
// refused.
HWND BeginEdit(HWND h, TreeState* st, Node* n) {
    if (!n || !(StyleOf(h) & TVS_EDITLABELS)) return nullptr;
    HTREEITEM self = n->self;
    EndLabelEdit(h, false);
    // Closing the previous edit sends TVN_ENDLABELEDIT, which may delete this item, so it is
    // looked up again; the same holds after TVN_BEGINLABELEDIT.
    if (!(st = StateOf(h)) || !(n = NodeOf(st, self))) return nullptr;
    NMTVDISPINFO di;
    di.item.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_PARAM;
    di.item.hItem = self;
    di.item.pszText = n->text.data();
    di.item.lParam = n->lParam;
    if (SendNotify(h, TVN_BEGINLABELEDIT, &di.hdr)) return nullptr;
    if (!(st = StateOf(h)) || !(n = NodeOf(st, self))) return nullptr;
    RECT r = ItemRect(h, st, n, true);
    // The estimated label box is widened to at least 40 pixels, so a short or empty label still
    // leaves room to type.
    r.right = std::max<LONG>(r.right, r.left + 40);
    return BeginLabelEdit(h, n->text, r, 0, 0,
                          [self](HWND tree, const WString* text) { FinishEdit(tree, self, text); });
}

// Paints the rows from the top row down until one starts below the client: lines, the expand
// button, the normal image, the state image, then the label with the caret highlighted.
void Paint(HWND h) {
    ControlPaint p(h);
    TreeState* st = StateOf(h);
    HDC dc = p.dc();
    if (!dc || !st) return;
    std::vector<const Node*> vis;
    VisibleItems(&st->root, &vis);
    DWORD style = StyleOf(h);
    bool atRoot = style & TVS_LINESATROOT;
    // True when `n` is not its parent's last child, so a vertical line continues below its row.
    auto hasNext = [](const Node* n) {
        const auto& sibs = n->parent->children;
        return !sibs.empty() && sibs.back() != n;
    };
    // Lines and buttons are drawn in units of a pixel at 96 dots per inch:
    // on a denser screen the same picture, each unit a square of pixels.
    const int u = win::theme::Scale(1);
    // Fills the rectangle from (x0,y0) to (x1,y1) with a checkerboard of unit squares. With u=2,
    // the pixels at 0 and 1 are drawn, 2 and 3 are skipped, and so on. Because the grid is fixed
    // to the window, separate lines meet in step.
    auto dotted = [&](int x0, int y0, int x1, int y1) {
        // Every other unit, on a grid so that lines meet cleanly.
        COLORREF c = GetSysColor(COLOR_GRAYTEXT);
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                if (((x / u + y / u) & 1) == 0) SetPixel(dc, x, y, c);
    };
    const int box = win::theme::Scale(9), sign = win::theme::Scale(5);
    RECT client;
    GetClientRect(h, &client);
    const LONG clientBottom = client.bottom;
    for (size_t i = static_cast<size_t>(TopIndex(st, vis)); i < vis.size(); ++i) {
        Node* n = const_cast<Node*>(vis[i]);
        RECT r = ItemRect(h, st, n, true);
        // Rows above the client are skipped and the loop stops at the first row below it, so only
        // rows that can show are drawn.
        if (r.bottom <= 0) continue;
        if (r.top >= clientBottom) break;
        RECT row = ItemRect(h, st, n, false);
        int level = Depth(n) + (atRoot ? 1 : 0);
        int mid = (row.top + row.bottom) / 2;
        if (level > 0) {
            // The line's column sits in the middle of the level's indent. Example: level 2, indent
            // 19 and u=1 gives 19+9, so column 28.
            int cx = (level - 1) * st->indent + st->indent / 2;
            cx -= cx % u;  // lines on the unit grid
            cx -= st->left;
            if (style & TVS_HASLINES) {
                // Only the very first top-level item starts its line at the middle of its row;
                // every other item's line starts at the row's top.
                bool first = n->parent == &st->root && n->parent->children.front() == n;
                // The vertical part runs down to the next sibling when there is one, and otherwise
                // stops at the middle (an L shape). The second call draws the horizontal part
                // toward the label.
                dotted(cx, first ? mid : row.top, cx + u - 1,
                       hasNext(n) ? row.bottom - 1 : mid + u - 1);
                dotted(cx, mid, cx + st->indent / 2 + u - 1, mid + u - 1);
                // The lines of ancestors that have siblings still to come.
                int lv = level - 1;
                // Each ancestor level to the left draws its vertical line through this row when
                // that ancestor has a later sibling.
                for (const Node* a = n->parent; a && a->parent && lv > 0; a = a->parent, --lv)
                    if (hasNext(a)) {
                        int ax = (lv - 1) * st->indent + st->indent / 2;
                        ax -= ax % u;
                        ax -= st->left;
                        dotted(ax, row.top, ax + u - 1, row.bottom - 1);
                    }
            }
            // Uses the same child test as FillItem: a declared count wins over the actual
            // children.
            bool kids = n->childrenSet ? n->cChildren != 0 : !n->children.empty();
            if ((style & TVS_HASBUTTONS) && kids) {
                // A framed square centred on the lines, with a minus, or a
                // plus while collapsed.
                int left = cx - (box - u) / 2, top = mid - (box - u) / 2;
                RECT frame{left, top, left + box, top + box};
                FillRect(dc, &frame, GetSysColorBrush(COLOR_WINDOW));
                // The frame is drawn u times, shrinking by a pixel each time, so its border is one
                // unit thick.
                for (int k = 0; k < u; ++k) {
                    FrameRect(dc, &frame, GetSysColorBrush(COLOR_GRAYTEXT));
                    InflateRect(&frame, -1, -1);
                }
                int across = left + (box - sign) / 2, centre = top + (box - u) / 2;
                RECT bar{across, centre, across + sign, centre + u};
                FillRect(dc, &bar, GetSysColorBrush(COLOR_WINDOWTEXT));
                if (!IsExpanded(n)) {
                    int down = top + (box - sign) / 2, middle = left + (box - u) / 2;
                    RECT up{middle, down, middle + u, down + sign};
                    FillRect(dc, &up, GetSysColorBrush(COLOR_WINDOWTEXT));
                }
            }
        }
        const int cx = ImageWidth(st, TVSIL_NORMAL);
        if (st->images[TVSIL_NORMAL])
            ImageList_Draw(st->images[TVSIL_NORMAL], n == st->caret ? n->selectedImage : n->image,
                           dc, r.left - cx - 1, r.top, ILD_TRANSPARENT);
        if (st->images[TVSIL_STATE] && StateImage(n) > 0) {
            // Centred in the row: state images (check boxes) are often
            // smaller than the row.
            int sx = 0, sy = 0;
            ImageList_GetIconSize(st->images[TVSIL_STATE], &sx, &sy);
            // Placed a scaled 3 pixels left of the normal image's place, and centred vertically
            // because state images can be shorter than the row.
            ImageList_Draw(st->images[TVSIL_STATE], StateImage(n), dc,
                           r.left - cx - win::theme::Scale(3) - sx, (row.top + row.bottom - sy) / 2,
                           ILD_TRANSPARENT);
        }
        TVITEM it;
        // Goes through FillItem so callback text is asked of the owner. Text longer than the
        // 260-character buffer is cut there.
        WChar buffer[260] = {};
        it.mask = TVIF_TEXT;
        it.pszText = buffer;
        it.cchTextMax = 260;
        FillItem(h, st, n, &it);
        SIZE ext{};
        GetTextExtentPoint32(dc, buffer, static_cast<int>(std::char_traits<WChar>::length(buffer)),
                             &ext);
        // The highlight is sized from the text as measured in this DC, not from ItemRect's
        // estimate.
        r.right = r.left + ext.cx + win::theme::Scale(4);
        if (n == st->caret) {
            HBRUSH b = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
            FillRect(dc, &r, b);
            DeleteObject(b);
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        }
        RECT text = r;
        text.left += win::theme::Scale(2);
        DrawTextIn(dc, buffer, text,
                   DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | win::look::ReadingOrder(h));
    }
}

}  // namespace

namespace {

// Handles the tree's messages. Every call that can send a notification is followed by looking the
// state and item up again, since the owner may delete items or destroy the window in its handler.
// WM_SETFONT and WM_CREATE fall through to DefWindowProc after their own work.
LRESULT TreeViewMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    TreeState* st = EnsureControl<TreeState>(h);
    if (!st) return DefWindowProc(h, msg, wp, lp);
    auto item = reinterpret_cast<HTREEITEM>(lp);
    switch (msg) {
        case TVM_INSERTITEM:
            return lp ? reinterpret_cast<LRESULT>(
                            Insert(h, st, *reinterpret_cast<const TVINSERTSTRUCT*>(lp)))
                      : 0;
        case TVM_DELETEITEM: {
            // A null handle or TVI_ROOT empties the whole tree and reports success.
            if (!lp || item == TVI_ROOT) {
                DeleteChildren(h, st, &st->root);
                return TRUE;
            }
            Node* n = NodeOf(st, item);
            if (!n) return FALSE;
            Delete(h, st, n);
            return TRUE;
        }
        case TVM_GETCOUNT:
            return static_cast<LRESULT>(st->nodes.size());
        case TVM_GETITEM: {
            auto* it = reinterpret_cast<TVITEM*>(lp);
            Node* n = it ? NodeOf(st, it->hItem) : nullptr;
            // The sentinel cannot be read or written as an item, even though NodeOf returns it for
            // TVI_ROOT.
            if (!n || n == &st->root) return FALSE;
            FillItem(h, st, n, it);
            return TRUE;
        }
        case TVM_SETITEM: {
            auto* it = reinterpret_cast<const TVITEM*>(lp);
            Node* n = it ? NodeOf(st, it->hItem) : nullptr;
            if (!n || n == &st->root) return FALSE;
            SetItem(n, *it);
            InvalidateRect(h, nullptr, false);
            return TRUE;
        }
        case TVM_GETITEMSTATE: {
            Node* n = NodeOf(st, reinterpret_cast<HTREEITEM>(wp));
            // Answers only the bits asked for in the mask; an unknown handle gives 0.
            return n ? static_cast<LRESULT>(n->state & static_cast<UINT>(lp)) : 0;
        }
        case TVM_EXPAND:
            return Expand(h, st, NodeOf(st, item), static_cast<UINT>(wp));
        case TVM_GETNEXTITEM: {
            Node* from = NodeOf(st, item);
            Node* n = Next(st, from, static_cast<UINT>(wp));
            return n ? reinterpret_cast<LRESULT>(n->self) : 0;
        }
        case TVM_SELECTITEM: {
            // A null item is allowed and, for TVGN_CARET, clears the selection; an unknown handle
            // fails.
            Node* n = lp ? NodeOf(st, item) : nullptr;
            if (lp && !n) return FALSE;
            if (wp == TVGN_CARET) return Select(h, st, n, TVC_UNKNOWN);
            if (wp == TVGN_FIRSTVISIBLE) {
                if (!n) return FALSE;
                // Opens the closed ancestors first so the item has a visible index. ScrollTo then
                // clamps it, so an item near the end may land lower than the top row.
                for (Node* p = n->parent; p && p != &st->root; p = p->parent)
                    if (!IsExpanded(p)) Expand(h, st, p, TVE_EXPAND);
                if (!(st = StateOf(h)) || !(n = NodeOf(st, item))) return FALSE;
                std::vector<const Node*> vis;
                VisibleItems(&st->root, &vis);
                ScrollTo(h, st, IndexOf(vis, n), st->left);
                return TRUE;
            }
            if (wp == TVGN_DROPHILITE) {
                // At most one item keeps the drop highlight; a null item clears it from every
                // item.
                for (auto& [k, node] : st->nodes) node->state &= ~TVIS_DROPHILITED;
                if (n) n->state |= TVIS_DROPHILITED;
                return TRUE;
            }
            return FALSE;
        }
        case TVM_ENSUREVISIBLE: {
            Node* n = NodeOf(st, item);
            if (!n) return FALSE;
            // Ancestors are expanded through Expand, so each sends its notifications and the owner
            // can refuse; Reveal then does nothing when the item stays hidden.
            for (Node* p = n->parent; p && p != &st->root; p = p->parent)
                if (!IsExpanded(p)) Expand(h, st, p, TVE_EXPAND);
            if (!(st = StateOf(h)) || !(n = NodeOf(st, item))) return FALSE;
            Reveal(h, st, n, n);
            return TRUE;
        }
        case TVM_GETVISIBLECOUNT:
            // The count of whole rows that fit, not the number of visible items.
            return CountPerPage(h, st);
        case WM_VSCROLL: {
            std::vector<const Node*> vis;
            VisibleItems(&st->root, &vis);
            // The vertical bar counts in rows: a line is 1 row, a page is the rows that fit, and
            // the range is the number of visible items.
            ScrollTo(h, st,
                     ScrollRequestTarget(wp, TopIndex(st, vis), 1, CountPerPage(h, st),
                                         static_cast<int>(vis.size())),
                     st->left);
            return 0;
        }
        case WM_HSCROLL: {
            std::vector<const Node*> vis;
            VisibleItems(&st->root, &vis);
            RECT client;
            GetClientRect(h, &client);
            // The horizontal bar counts in pixels: a line is a scaled 8, and a page is the client
            // width.
            ScrollTo(h, st, TopIndex(st, vis),
                     ScrollRequestTarget(wp, st->left, win::theme::Scale(8),
                                         std::max<int>(1, client.right), ContentWidth(h, st, vis)));
            return 0;
        }
        case WM_MOUSEWHEEL: {
            std::vector<const Node*> vis;
            VisibleItems(&st->root, &vis);
            // One notch is WHEEL_DELTA. A turn toward the user (negative delta) gives positive
            // notches and scrolls down. Deltas smaller than a notch are cut to zero.
            int notches = -static_cast<int16_t>(HIWORD(wp)) / WHEEL_DELTA;
            ScrollTo(h, st, TopIndex(st, vis) + kWheelRows * notches, st->left);
            return 0;
        }
        case WM_SETFONT:
            // Cached label widths were measured in the old font.
            for (auto& [key, node] : st->nodes) node->width = -1;
            break;
        case TVM_GETITEMRECT: {
            auto* r = reinterpret_cast<RECT*>(lp);
            if (!r) return FALSE;
            // As with TVM_GETITEMRECT's usual contract, the caller places the item handle at the
            // start of the RECT, and the result overwrites it.
            HTREEITEM item;  // the item comes in the rectangle's first bytes
            std::memcpy(&item, r, sizeof item);
            Node* n = NodeOf(st, item);
            if (!n || n == &st->root) return FALSE;
            std::vector<const Node*> vis;
            VisibleItems(&st->root, &vis);
            // A hidden item fails instead of getting the empty rectangle ItemRect would give. A
            // nonzero wParam asks for the label box only.
            if (std::find(vis.begin(), vis.end(), n) == vis.end()) return FALSE;
            *r = ItemRect(h, st, n, wp != 0);
            return TRUE;
        }
        case TVM_HITTEST: {
            auto* hi = reinterpret_cast<TVHITTESTINFO*>(lp);
            if (!hi) return 0;
            hi->hItem = nullptr;
            hi->flags = TVHT_NOWHERE;
            std::vector<const Node*> vis;
            VisibleItems(&st->root, &vis);
            // The row under the point, counted from the first one shown.
            const int rh = RowHeight(st);
            // A point above the top row gives -1, and one past the last item ends up beyond the
            // size check; both stay TVHT_NOWHERE.
            const int at = hi->pt.y >= 0 ? TopIndex(st, vis) + hi->pt.y / rh : -1;
            if (at >= 0 && at < static_cast<int>(vis.size())) {
                Node* n = const_cast<Node*>(vis[static_cast<size_t>(at)]);
                RECT label = ItemRect(h, st, n, true);
                hi->hItem = n->self;
                // Zones from right to left: label, normal image, state image, then one indent's
                // width counted as the button, and everything left of that as indent. Example: a
                // label starting at 54 with 16-pixel images at 96 dpi puts the icon at 35 to 53,
                // the state image at 19 to 34 and the button at 0 to 18.
                const int icon = label.left - ImageWidth(st, TVSIL_NORMAL) - win::theme::Scale(3);
                const int box = icon - ImageWidth(st, TVSIL_STATE);
                if (hi->pt.x >= label.left && hi->pt.x < label.right)
                    hi->flags = TVHT_ONITEMLABEL;
                else if (hi->pt.x >= icon && hi->pt.x < label.left)
                    hi->flags = TVHT_ONITEMICON;
                else if (hi->pt.x >= box && hi->pt.x < icon)
                    hi->flags = TVHT_ONITEMSTATEICON;
                else if (hi->pt.x >= label.right)
                    hi->flags = TVHT_ONITEMRIGHT;
                else if (hi->pt.x >= box - st->indent)
                    hi->flags = TVHT_ONITEMBUTTON;
                else
                    hi->flags = TVHT_ONITEMINDENT;
            }
            return reinterpret_cast<LRESULT>(hi->hItem);
        }
        case TVM_SETIMAGELIST: {
            // Only the indexes the images array holds are accepted. The previous list is returned
            // and never destroyed here.
            if (wp > 2) return 0;
            HIMAGELIST old = st->images[wp];
            st->images[wp] = reinterpret_cast<HIMAGELIST>(lp);
            InvalidateRect(h, nullptr, false);
            return reinterpret_cast<LRESULT>(old);
        }
        case TVM_GETIMAGELIST:
            return wp <= 2 ? reinterpret_cast<LRESULT>(st->images[wp]) : 0;
        case TVM_GETINDENT:
            return st->indent;
        case TVM_SETINDENT:
            // Negative indents become 0; the item rows are repainted at the next paint.
            st->indent = std::max(0, static_cast<int>(wp));
            return 0;
        case TVM_SORTCHILDREN:
        case TVM_SORTCHILDRENCB: {
            Node* parent;
            // A strict-weak ordering built either from the case-ignoring text compare or from the
            // caller's compare on lParam values.
            std::function<bool(const Node*, const Node*)> less;
            if (msg == TVM_SORTCHILDREN) {
                parent = NodeOf(st, item);
                less = [](const Node* a, const Node* b) {
                    return text::CompareNoCase(a->text, b->text) < 0;
                };
            } else {
                auto* cb = reinterpret_cast<const TVSORTCB*>(lp);
                if (!cb || !cb->lpfnCompare) return FALSE;
                // A null hParent sorts the top-level items.
                parent = NodeOf(st, cb->hParent ? cb->hParent : TVI_ROOT);
                auto f = cb->lpfnCompare;
                LPARAM data = cb->lParam;
                less = [f, data](const Node* a, const Node* b) {
                    return f(a->lParam, b->lParam, data) < 0;
                };
            }
            if (!parent) return FALSE;
            // A stable sort keeps equal items in their current order. Only direct children are
            // reordered; grandchildren keep their order.
            std::stable_sort(parent->children.begin(), parent->children.end(), less);
            InvalidateRect(h, nullptr, false);
            return TRUE;
        }
        case TVM_EDITLABEL:
            return reinterpret_cast<LRESULT>(BeginEdit(h, st, NodeOf(st, item)));
        case TVM_GETEDITCONTROL:
            return reinterpret_cast<LRESULT>(LabelEditOf(h));
        case TVM_ENDEDITLABELNOW:
            // The message's nonzero wParam is passed on as is to end the open edit.
            EndLabelEdit(h, wp != 0);
            return TRUE;
        case WM_KEYDOWN: {
            NMTVKEYDOWN kd{};
            kd.wVKey = static_cast<WORD>(wp);
            // The owner hears the key before the tree moves, and may delete items or destroy the
            // window in the meantime.
            SendNotify(h, TVN_KEYDOWN, &kd.hdr);
            if (!(st = StateOf(h))) return 0;
            Node* c = st->caret;
            Node* to = nullptr;
            if (wp == VK_DOWN)
                to = c ? Next(st, c, TVGN_NEXTVISIBLE) : Next(st, nullptr, TVGN_ROOT);
            if (wp == VK_UP && c) to = Next(st, c, TVGN_PREVIOUSVISIBLE);
            if (wp == VK_HOME || wp == VK_END || wp == VK_NEXT || wp == VK_PRIOR) {
                std::vector<const Node*> vis;
                VisibleItems(&st->root, &vis);
                const int last = static_cast<int>(vis.size()) - 1,
                          page = std::max(1, CountPerPage(h, st) - 1);
                int at = c ? IndexOf(vis, c) : -1;
                int want = wp == VK_HOME   ? 0
                           : wp == VK_END  ? last
                           : wp == VK_NEXT ? std::min(last, std::max(at, 0) + page)
                                           : std::max(0, at - page);
                // With no visible items nothing is chosen, so the index is never used on an empty
                // list.
                if (last >= 0) to = const_cast<Node*>(vis[static_cast<size_t>(want)]);
            }
            if (wp == VK_RIGHT && c) {
                // Right opens a closed item and otherwise goes to its first child. Left closes an
                // open item and otherwise goes to its parent, which is null at the top level.
                if (!IsExpanded(c))
                    UserExpand(h, st, c, TVE_EXPAND);
                else
                    to = Next(st, c, TVGN_CHILD);
            }
            if (wp == VK_LEFT && c) {
                if (IsExpanded(c))
                    UserExpand(h, st, c, TVE_COLLAPSE);
                else
                    to = Next(st, c, TVGN_PARENT);
            }
            // A key that lands on the current caret only scrolls it into view, with no
            // notification.
            if (to && to != st->caret)
                Select(h, st, to, TVC_BYKEYBOARD);
            else if (to)
                Reveal(h, st, to, to);
            return 0;
        }
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_LBUTTONDOWN: {
            TVHITTESTINFO hi;
            hi.pt = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            // The hit test is run through the message so it matches what a TVM_HITTEST caller
            // sees. Focus moves before acting.
            SendMessage(h, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi));
            SetFocus(h);
            // Only the button zone toggles. TVHT_ONITEM covers the icon, label and state icon, so
            // a click right of the label or in the indent does nothing.
            if (hi.hItem && hi.flags == TVHT_ONITEMBUTTON)
                win::TreeViewUserToggle(h, hi.hItem);
            else if (hi.hItem && (hi.flags & TVHT_ONITEM))
                win::TreeViewUserSelect(h, hi.hItem);
            return 0;
        }
        case WM_LBUTTONDBLCLK: {
            TVHITTESTINFO hi;
            hi.pt = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            SendMessage(h, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi));
            // An owner answering NM_DBLCLK with nonzero stops the toggle. The window is checked
            // again since the owner may have destroyed it.
            if (!SendNotify(h, NM_DBLCLK) && hi.hItem && IsWindow(h))
                win::TreeViewUserToggle(h, hi.hItem);
            return 0;
        }
        case WM_SETFOCUS:
            SendNotify(h, NM_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            SendNotify(h, NM_KILLFOCUS);
            return 0;
        case WM_PAINT:
            Paint(h);
            return 0;
        case WM_CREATE:
            // Overrides the struct default with a DPI-scaled indent once the window exists.
            st->indent = win::theme::Scale(19);  // wider on a denser screen
            break;
        case WM_DESTROY:
            // Drops any open label editor before the window's state goes.
            ForgetLabelEdit(h);
            return 0;
        default:
            break;
    }
    return DefWindowProc(h, msg, wp, lp);
}

}  // namespace

// The window procedure: handles the message, then brings the bars up to date for messages
// SyncsBarsAfter lists. The state is fetched again because the message may have destroyed it.
LRESULT TreeViewProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT r = TreeViewMessage(h, msg, wp, lp);
    // Whatever the message changed (items, expansion, the window's size),
    // the bars follow.
    if (SyncsBarsAfter(msg))
        if (TreeState* st = StateOf(h)) SyncBars(h, st);
    return r;
}

namespace win {
// A click on an item as the user makes it: focus, then selection with TVC_BYMOUSE, then NM_CLICK.
// Moving focus sends messages that can change the tree, so the item is found again before
// selecting.
void TreeViewUserSelect(HWND tree, HTREEITEM item) {
    TreeState* st = StateOf(tree);
    Node* n = st ? NodeOf(st, item) : nullptr;
    if (!n || n == &st->root) return;
    if (GetFocus() != tree) SetFocus(tree);
    if ((st = StateOf(tree)) && (n = NodeOf(st, item))) Select(tree, st, n, TVC_BYMOUSE);
    if (IsWindow(tree)) SendNotify(tree, NM_CLICK);
}
// Toggles an item as the user does, scrolling an opened item's children into view; the sentinel
// and unknown handles are ignored.
void TreeViewUserToggle(HWND tree, HTREEITEM item) {
    TreeState* st = StateOf(tree);
    Node* n = st ? NodeOf(st, item) : nullptr;
    if (n && n != &st->root) UserExpand(tree, st, n, TVE_TOGGLE);
}
}  // namespace win
