// List view, header and image lists on the null backend: columns kept in the
// header, cells, selection and check boxes by tapping with the notifications
// in order, sorting with a callback, label editing with a movable editor,
// hit tests, custom draw and image lists from a bitmap resource.
#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/win/dialog.h"
#include "win_ctl_harness.h"

namespace {

using ctltest::CtlTest;
using Lines = std::vector<std::string>;

// Builds the column description and returns what LVM_INSERTCOLUMN answers. LVCF_SUBITEM goes into
// the mask only for a sub-item of 0 or more, so the default of -1 is never read by the control.
int AddColumn(HWND list, int index, const WChar* text, int width, int subItem = -1) {
    LVCOLUMN c;
    c.mask = LVCF_TEXT | LVCF_WIDTH | (subItem >= 0 ? LVCF_SUBITEM : 0);
    c.pszText = const_cast<WChar*>(text);
    c.cx = width;
    c.iSubItem = subItem;
    return static_cast<int>(SendMessage(list, LVM_INSERTCOLUMN, static_cast<WPARAM>(index),
                                        reinterpret_cast<LPARAM>(&c)));
}

// Every row gets text, data and image together. The result is the index the row actually took,
// which in a list with LVS_SORTASCENDING can differ from the index asked for.
int AddItem(HWND list, int index, const WChar* text, LPARAM data = 0, int image = 0) {
    LVITEM it;
    it.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
    it.iItem = index;
    it.pszText = const_cast<WChar*>(text);
    it.lParam = data;
    it.iImage = image;
    return static_cast<int>(SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&it)));
}

// LVM_SETITEMTEXT takes the row from wParam and reads only the sub-item and text from the
// structure.
void SetText(HWND list, int item, int sub, const WChar* text) {
    LVITEM it;
    it.iSubItem = sub;
    it.pszText = const_cast<WChar*>(text);
    SendMessage(list, LVM_SETITEMTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it));
}

// The buffer starts zeroed, so a call that writes nothing yields an empty string. Text longer than
// 63 characters comes back cut to fit the 64-character limit.
std::u16string Text(HWND list, int item, int sub = 0) {
    WChar buf[64] = {};
    LVITEM it;
    it.iSubItem = sub;
    it.pszText = buf;
    it.cchTextMax = 64;
    SendMessage(list, LVM_GETITEMTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it));
    return buf;
}

// The result holds only the state bits named in the mask.
UINT State(HWND list, int item, UINT mask) {
    return static_cast<UINT>(SendMessage(list, LVM_GETITEMSTATE, static_cast<WPARAM>(item), mask));
}

// Copies at most size - 1 characters and always writes the terminator. For example, "rec 102/1"
// into 64 places copies 9 characters and puts the 0 at index 9. The caller must pass a size of at
// least 1.
void CopyTextForTest(const std::u16string& t, WChar* out, int size) {
    size_t n = std::min(t.size(), static_cast<size_t>(size - 1));
    std::copy_n(t.data(), n, out);
    out[n] = 0;
}

// The list's header child, where the tests read and write column data directly.
HWND Header(HWND list) {
    return reinterpret_cast<HWND>(SendMessage(list, LVM_GETHEADER, 0, 0));
}

// The fixture builds a 200 by 120 report list with id 40. Its three columns are 60, 50 and 70
// wide, 180 pixels in all.
class ListViewTest : public CtlTest {
protected:
    HWND MakeList(DWORD style = LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS) {
        HWND list = Child(WC_LISTVIEW, style, 40, RECT{0, 0, 200, 120});
        AddColumn(list, 0, u"Name", 60);
        AddColumn(list, 1, u"Type", 50);
        AddColumn(list, 2, u"Value", 70);
        const WChar* names[] = {u"Bravo", u"alpha", u"Charlie", u"delta"};
        for (int i = 0; i < 4; ++i) {
            // Row data is 100 + i (100 to 103) and the image is i % 3 (0, 1, 2, 0). The third cell
            // is "0", "10", "20", "30".
            AddItem(list, i, names[i], 100 + i, i % 3);
            SetText(list, i, 1, u"T");
            SetText(list, i, 2, text::Format(u"%d", i * 10).c_str());
        }
        // Drops the notifications from building the list, so each test hears only what its own
        // steps cause.
        Take();
        return list;
    }
};

TEST_F(ListViewTest, ColumnsLiveInTheHeaderWithOrderDataAndImages) {
    HWND list = MakeList();
    HWND header = Header(list);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(GetClassNameText(header), u"SysHeader32");
    EXPECT_EQ(SendMessage(header, HDM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessage(list, LVM_GETCOLUMNWIDTH, 2, 0), 70);
    // The width set through the list is read back from the header item, which shows that the list
    // keeps its widths there.
    EXPECT_TRUE(SendMessage(list, LVM_SETCOLUMNWIDTH, 1, 44));
    HDITEM hd;
    hd.mask = HDI_WIDTH;
    SendMessage(header, HDM_GETITEM, 1, reinterpret_cast<LPARAM>(&hd));
    EXPECT_EQ(hd.cxy, 44);

    // Column data and the image flag through the header, as the list's
    // owners keep them.
    hd.mask = HDI_LPARAM | HDI_IMAGE | HDI_FORMAT;
    // An arbitrary value that must survive the round trip unchanged.
    hd.lParam = 0x12345678;
    hd.iImage = 2;
    hd.fmt = HDF_STRING | HDF_IMAGE;
    EXPECT_TRUE(SendMessage(header, HDM_SETITEM, 2, reinterpret_cast<LPARAM>(&hd)));
    HDITEM back;
    back.mask = HDI_LPARAM | HDI_IMAGE | HDI_FORMAT;
    SendMessage(header, HDM_GETITEM, 2, reinterpret_cast<LPARAM>(&back));
    EXPECT_EQ(back.lParam, 0x12345678);
    EXPECT_EQ(back.iImage, 2);
    EXPECT_EQ(back.fmt & HDF_IMAGE, HDF_IMAGE);
    LVCOLUMN col;
    col.mask = LVCF_IMAGE | LVCF_WIDTH;
    // The image set through the header is what the list reports for the column.
    SendMessage(list, LVM_GETCOLUMN, 2, reinterpret_cast<LPARAM>(&col));
    EXPECT_EQ(col.iImage, 2);

    // Swapping the display order moves the strips, not the data.
    int order[3] = {0, 2, 1};
    // Column 2 is now shown second and column 1 last; the row cells themselves are not moved.
    EXPECT_TRUE(SendMessage(list, LVM_SETCOLUMNORDERARRAY, 3, reinterpret_cast<LPARAM>(order)));
    int got[3] = {};
    SendMessage(list, LVM_GETCOLUMNORDERARRAY, 3, reinterpret_cast<LPARAM>(got));
    EXPECT_EQ(std::vector<int>(got, got + 3), std::vector<int>({0, 2, 1}));
    RECT r;
    // On input, LVM_GETSUBITEMRECT takes the sub-item in top and the rectangle kind in left.
    r.top = 2;  // sub-item
    r.left = LVIR_BOUNDS;
    SendMessage(list, LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    // Column 2 now follows column 0, which is 60 wide, so it spans 60 to 60 + 70 = 130. Row 1
    // starts at the header's 20 plus one 16-pixel row.
    EXPECT_EQ(r.left, 60);
    EXPECT_EQ(r.right, 130);
    EXPECT_EQ(r.top, 20 + 16);  // below the header, second row
    // Column 0 is listed twice, so the array is refused and the earlier order stays.
    int bad[3] = {0, 0, 1};
    EXPECT_FALSE(SendMessage(list, LVM_SETCOLUMNORDERARRAY, 3, reinterpret_cast<LPARAM>(bad)));

    // Hit test of a cell: the strip of column 2 (sub-item 2) now lies second.
    LVHITTESTINFO hi;
    // x 70 falls in column 2's strip (60 to 130). y 72 falls in row 3, which spans 20 + 48 = 68 up
    // to 84.
    hi.pt = POINT{70, 20 + 16 * 3 + 4};
    EXPECT_EQ(SendMessage(list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hi)), 3);
    EXPECT_EQ(hi.iSubItem, 2);
    // y 164 lies past the last row, which ends at 84, so nothing is hit.
    hi.pt = POINT{10, 20 + 16 * 9};
    EXPECT_EQ(SendMessage(list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hi)), -1);

    // Deleting the first column repeatedly empties the list of columns.
    while (SendMessage(header, HDM_GETITEMCOUNT, 0, 0) > 0)
        ASSERT_TRUE(SendMessage(list, LVM_DELETECOLUMN, 0, 0));
    // Once no column is left, deleting column 0 fails.
    EXPECT_FALSE(SendMessage(list, LVM_DELETECOLUMN, 0, 0));
    // Removing every column leaves the rows and their cells in place.
    EXPECT_EQ(Text(list, 2, 0), u"Charlie");  // the rows keep their cells
}

TEST_F(ListViewTest, TapsSelectWithNotificationsInOrderAndARefusalHolds) {
    HWND list = MakeList();
    // The first tap brings focus to the list. Nothing was selected before, so one changing and
    // changed pair sets selection and focus together.
    win::ListViewUserTap(list, 1, 2);
    EXPECT_EQ(Take(), Lines({"NM_SETFOCUS 40", "LVN_ITEMCHANGING 40", "LVN_ITEMCHANGED 40",
                             "NM_CLICK 40"}));
    EXPECT_EQ(State(list, 1, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);

    // Three pairs follow: row 1 loses its selection, then its focus, then row 3 gains both at
    // once.
    win::ListViewUserTap(list, 3);
    // Row 1 loses the selection, then the focus; row 3 gets both.
    EXPECT_EQ(Take(), Lines({"LVN_ITEMCHANGING 40", "LVN_ITEMCHANGED 40", "LVN_ITEMCHANGING 40",
                             "LVN_ITEMCHANGED 40", "LVN_ITEMCHANGING 40", "LVN_ITEMCHANGED 40",
                             "NM_CLICK 40"}));
    // Searching from -1 starts before the first row and returns the first selected one.
    EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 3);
    EXPECT_EQ(SendMessage(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);

    // The owner refuses every change: nothing moves.
    ctltest::Answer() = [](HWND, NMHDR* nm, LRESULT* r) {
        *r = nm->code == LVN_ITEMCHANGING;
        // A TRUE result to LVN_ITEMCHANGING refuses the change. The hook claims only that code and
        // returns false for every other notification.
        return nm->code == LVN_ITEMCHANGING;
    };
    win::ListViewUserTap(list, 0);
    EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 3);
    EXPECT_EQ(State(list, 0, LVIS_SELECTED), 0u);
    // Clears the refusing hook so that the later steps can change the selection.
    ctltest::Answer() = nullptr;

    // Keyboard: down moves selection and focus, and the row comes into view.
    SendMessage(list, WM_KEYDOWN, VK_UP, 0);
    // With row 3 focused, VK_UP moves the focus to row 2.
    EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 2);
    // Discards the notifications from the key so that only the double tap's are checked.
    Take();
    // A double tap reports NM_DBLCLK first and then LVN_ITEMACTIVATE.
    win::ListViewUserDoubleTap(list, 2, 1);
    EXPECT_EQ(Take(), Lines({"NM_DBLCLK 40", "LVN_ITEMACTIVATE 40"}));
}

TEST_F(ListViewTest, CheckBoxesAreStateImagesToggledOnTheirIcon) {
    HWND list = MakeList(LVS_REPORT);
    // The mask in wParam and the values in lParam are the same, so both styles are switched on.
    SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT,
                LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    // Switching on check boxes gives every existing row state image 1, and row 4, added
    // afterwards, gets the same.
    EXPECT_EQ(State(list, 0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
    AddItem(list, 4, u"echo");
    EXPECT_EQ(State(list, 4, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
    // With true the tap flips the state image from 1 to 2 and leaves the row unselected. A second
    // tap flips it back to 1.
    win::ListViewUserTap(list, 2, 0, true);
    EXPECT_EQ(State(list, 2, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
    EXPECT_EQ(State(list, 2, LVIS_SELECTED), 0u);  // the check box does not select
    win::ListViewUserTap(list, 2, 0, true);
    EXPECT_EQ(State(list, 2, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));

    // A tap on the left strip of a row is on its state icon.
    LVHITTESTINFO hi;
    // x 3 lies in the left strip, and y 39 lies in row 1, which spans 36 to 52.
    hi.pt = POINT{3, 20 + 16 + 3};
    SendMessage(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi));
    EXPECT_EQ(hi.iItem, 1);
    EXPECT_EQ(hi.flags, LVHT_ONITEMSTATEICON);
    // The raw tap is only queued; draining the queue delivers it before the state is read.
    win::input::TapAt(list, POINT{3, 20 + 16 + 3});
    win::input::DrainQueue();
    EXPECT_EQ(State(list, 1, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
    // Multiple selection: a tap selects only the tapped row.
    win::ListViewUserTap(list, 0);
    win::ListViewUserTap(list, 3);
    EXPECT_EQ(SendMessage(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
}

// Compares the rows' data values. A non-zero third argument reverses the order.
int CALLBACK_ByData(LPARAM a, LPARAM b, LPARAM descending) {
    int r = a < b ? -1 : a > b ? 1 : 0;
    return descending ? -r : r;
}

TEST_F(ListViewTest, SortingByCallbackAndSortedInsertion) {
    HWND list = MakeList();
    // wParam 1 reaches the callback as its third argument, so the sort is descending. By data the
    // order becomes 103 delta, 102 Charlie, 101 alpha, 100 Bravo.
    EXPECT_TRUE(SendMessage(list, LVM_SORTITEMS, 1, reinterpret_cast<LPARAM>(&CALLBACK_ByData)));
    EXPECT_EQ(Text(list, 0), u"delta");
    // "30" was delta's value cell when it was row 3, so the cell moved with the row.
    EXPECT_EQ(Text(list, 0, 2), u"30");  // the cells travel with the row
    EXPECT_EQ(Text(list, 3), u"Bravo");

    // Every insert asks for index 0, yet each row lands by its text. "C" after "b" shows that the
    // comparison ignores case.
    HWND sorted = Child(WC_LISTVIEW, LVS_REPORT | LVS_SORTASCENDING, 41);
    AddColumn(sorted, 0, u"Name", 80);
    for (const WChar* s : {u"b", u"C", u"a"}) AddItem(sorted, 0, s);
    EXPECT_EQ(Text(sorted, 0), u"a");
    EXPECT_EQ(Text(sorted, 1), u"b");
    EXPECT_EQ(Text(sorted, 2), u"C");

    LVFINDINFO fi;
    // Data 101 belongs to alpha, which sits at index 2 after the descending sort.
    fi.flags = LVFI_PARAM;
    fi.lParam = 101;
    EXPECT_EQ(
        SendMessage(list, LVM_FINDITEM, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&fi)), 2);
    // A partial match compares "CHA" with the start of each label regardless of case and finds
    // Charlie at index 1.
    fi.flags = LVFI_STRING | LVFI_PARTIAL;
    fi.psz = u"CHA";
    EXPECT_EQ(
        SendMessage(list, LVM_FINDITEM, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&fi)), 1);
}

// A tap on the label of the row that has the focus edits it; the tap that
// makes a row current, a tap on another column and a list without label
// editing do not. With full-row selection a tap on any cell of the current
// row edits.
TEST_F(ListViewTest, ASecondTapOnTheCurrentRowsLabelEditsIt) {
    // Returns the list's current label editor, or null while no edit is running.
    auto editor = [](HWND list) {
        return reinterpret_cast<HWND>(SendMessage(list, LVM_GETEDITCONTROL, 0, 0));
    };
    HWND list = MakeList(LVS_REPORT | LVS_SINGLESEL | LVS_EDITLABELS);
    // The first tap only makes row 2 current, and the second tap lands on sub-item 1. Only the
    // third tap, on the label of the current row, opens the editor.
    win::ListViewUserTap(list, 2, 0);
    EXPECT_EQ(editor(list), nullptr);
    win::ListViewUserTap(list, 2, 1);
    EXPECT_EQ(editor(list), nullptr);
    win::ListViewUserTap(list, 2, 0);
    HWND edit = editor(list);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(GetWindowTextString(edit), u"Charlie");
    // An item of -1 cancels the running edit.
    SendMessage(list, LVM_EDITLABEL, static_cast<WPARAM>(-1), 0);
    DestroyWindow(list);

    // MakeList's default style has no LVS_EDITLABELS, so repeated taps never edit.
    HWND plain = MakeList();
    win::ListViewUserTap(plain, 2, 0);
    win::ListViewUserTap(plain, 2, 0);
    EXPECT_EQ(editor(plain), nullptr);
    DestroyWindow(plain);

    HWND rows = MakeList(LVS_REPORT | LVS_SINGLESEL | LVS_EDITLABELS);
    // A zero mask lets lParam set every extended style; here that means only full-row selection.
    SendMessage(rows, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
    win::ListViewUserTap(rows, 1, 2);
    EXPECT_EQ(editor(rows), nullptr);
    // With full-row selection, a second tap on sub-item 2 of the current row starts the edit.
    win::ListViewUserTap(rows, 1, 2);
    ASSERT_NE(editor(rows), nullptr);
    SendMessage(rows, LVM_EDITLABEL, static_cast<WPARAM>(-1), 0);
    DestroyWindow(rows);
}

TEST_F(ListViewTest, LabelEditPlacesAMovableEditorAndReportsTheText) {
    HWND list = MakeList(LVS_REPORT | LVS_SINGLESEL | LVS_EDITLABELS);
    std::u16string endText;
    bool endWasNull = false;
    bool accept = true;
    // Records the text of LVN_ENDLABELEDIT, noting a null text apart from an empty one. The result
    // taken from accept decides whether the label takes the text.
    ctltest::Answer() = [&](HWND, NMHDR* nm, LRESULT* r) {
        if (nm->code != LVN_ENDLABELEDIT) return false;
        auto* di = reinterpret_cast<NMLVDISPINFO*>(nm);
        endWasNull = di->item.pszText == nullptr;
        endText = di->item.pszText ? di->item.pszText : u"";
        *r = accept;
        return true;
    };
    HWND edit = reinterpret_cast<HWND>(SendMessage(list, LVM_EDITLABEL, 2, 0));
    ASSERT_NE(edit, nullptr);
    // The list gets the focus, announces the edit, then loses the focus to its editor.
    EXPECT_EQ(Take(), Lines({"NM_SETFOCUS 40", "LVN_BEGINLABELEDIT 40", "NM_KILLFOCUS 40"}));
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(list, LVM_GETEDITCONTROL, 0, 0)), edit);
    EXPECT_EQ(GetParent(edit), list);
    EXPECT_EQ(GetWindowTextString(edit), u"Charlie");
    EXPECT_EQ(GetFocus(), edit);
    RECT er, label;
    GetWindowRect(edit, &er);
    label.left = LVIR_LABEL;
    SendMessage(list, LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&label));
    // The editor's rectangle is in screen coordinates, so it is brought into the list's client
    // coordinates before it is compared with the label rectangle.
    POINT tl{er.left, er.top};
    ScreenToClient(list, &tl);
    EXPECT_EQ(tl.x, label.left);
    EXPECT_EQ(tl.y, label.top);

    // The cell editor moves it over sub-item 2 and the user types.
    RECT cell;
    cell.top = 2;
    cell.left = LVIR_BOUNDS;
    SendMessage(list, LVM_GETSUBITEMRECT, 2, reinterpret_cast<LPARAM>(&cell));
    // Moving the editor does not change which row it edits; row 2's label still takes the text.
    MoveWindow(edit, cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top, true);
    SetWindowText(edit, u"");
    win::input::Type(u"42");
    win::input::DrainQueue();
    // Return ends the edit. The editor is destroyed, the text is reported and accepted, and the
    // focus goes back to the list.
    win::input::Key(VK_RETURN);
    win::input::DrainQueue();
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_EQ(endText, u"42");
    EXPECT_EQ(Text(list, 2), u"42");  // accepted: the label takes it
    EXPECT_EQ(GetFocus(), list);
    Lines heard = Take();
    // Earlier notifications come from typing, so only the last two are checked.
    ASSERT_GE(heard.size(), 2u);
    EXPECT_EQ(Lines(heard.end() - 2, heard.end()),
              Lines({"LVN_ENDLABELEDIT 40", "NM_SETFOCUS 40"}));

    // Escape: the end notification carries no text; the label stays.
    edit = reinterpret_cast<HWND>(SendMessage(list, LVM_EDITLABEL, 1, 0));
    ASSERT_NE(edit, nullptr);
    SetWindowText(edit, u"zzz");
    // With true the end notification carries a null text, and the label stays "alpha" whatever was
    // typed.
    win::ListViewUserEndEdit(list, true);
    EXPECT_TRUE(endWasNull);
    EXPECT_EQ(Text(list, 1), u"alpha");

    // Refused by the owner on end, and at the start.
    accept = false;
    edit = reinterpret_cast<HWND>(SendMessage(list, LVM_EDITLABEL, 0, 0));
    SetWindowText(edit, u"nope");
    win::ListViewUserEndEdit(list, false);
    EXPECT_EQ(endText, u"nope");
    EXPECT_EQ(Text(list, 0), u"Bravo");
    // A TRUE answer to LVN_BEGINLABELEDIT stops the edit, and LVM_EDITLABEL then returns null.
    ctltest::Answer() = [](HWND, NMHDR* nm, LRESULT* r) {
        *r = nm->code == LVN_BEGINLABELEDIT;
        return *r != 0;
    };
    EXPECT_EQ(SendMessage(list, LVM_EDITLABEL, 0, 0), 0);
    HWND plain = MakeList(LVS_REPORT);
    EXPECT_EQ(SendMessage(plain, LVM_EDITLABEL, 0, 0), 0);  // no LVS_EDITLABELS
}

TEST_F(ListViewTest, CallbackTextIsAskedOfTheOwner) {
    HWND list = MakeList();
    LVITEM it;
    it.mask = LVIF_TEXT;
    it.iItem = 2;
    it.iSubItem = 1;
    // Marks only this cell as supplied by the owner through LVN_GETDISPINFO.
    it.pszText = LPSTR_TEXTCALLBACK;
    SendMessage(list, LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&it));
    ctltest::Answer() = [](HWND, NMHDR* nm, LRESULT*) {
        if (nm->code != LVN_GETDISPINFO) return false;
        auto* di = reinterpret_cast<NMLVDISPINFO*>(nm);
        // The row's data names the record; the owner reads the cell from it.
        std::u16string t =
            text::Format(u"rec %d/%d", static_cast<int>(di->item.lParam), di->item.iSubItem);
        // Writes into the control's own buffer, kept within its cchTextMax.
        CopyTextForTest(t, di->item.pszText, di->item.cchTextMax);
        return true;
    };
    // Row 2 has data 102 and the cell is sub-item 1, which gives "rec 102/1".
    EXPECT_EQ(Text(list, 2, 1), u"rec 102/1");
    EXPECT_EQ(Text(list, 1, 1), u"T");  // only the callback cell asks
}

TEST_F(ListViewTest, DeletingNotifiesAndColumnClicksReachTheOwner) {
    HWND list = MakeList();
    // One LVN_DELETEITEM is sent, and the rows below move up, so Charlie goes from index 2 to 1.
    SendMessage(list, LVM_DELETEITEM, 1, 0);
    EXPECT_EQ(Take(), Lines({"LVN_DELETEITEM 40"}));
    EXPECT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(Text(list, 1), u"Charlie");
    // An owner that answers TRUE to delete-all hears nothing per row.
    ctltest::Answer() = [](HWND, NMHDR* nm, LRESULT* r) {
        *r = nm->code == LVN_DELETEALLITEMS;
        // TRUE to LVN_DELETEALLITEMS stops the per-row LVN_DELETEITEM, leaving a single line in
        // the log.
        return *r != 0;
    };
    SendMessage(list, LVM_DELETEALLITEMS, 0, 0);
    EXPECT_EQ(Take(), Lines({"LVN_DELETEALLITEMS 40"}));
    EXPECT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 0);
    ctltest::Answer() = nullptr;

    win::ListViewUserColumnClick(list, 1);
    EXPECT_EQ(Take(), Lines({"LVN_COLUMNCLICK 40"}));
    // With LVS_NOSORTHEADER a click on the header sends no LVN_COLUMNCLICK.
    HWND nosort = MakeList(LVS_REPORT | LVS_NOSORTHEADER);
    win::ListViewUserColumnClick(nosort, 1);
    EXPECT_TRUE(Take().empty());
}

TEST_F(ListViewTest, CustomDrawAsksForItemsAndSubItemsWhenPainting) {
    HWND list = MakeList();
    std::vector<std::pair<DWORD, int>> stages;
    ctltest::Answer() = [&](HWND, NMHDR* nm, LRESULT* r) {
        if (nm->code != NM_CUSTOMDRAW) return false;
        auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(nm);
        // Each stage is logged with item * 10 + sub-item, so row 1's sub-item 2 becomes 12.
        stages.emplace_back(cd->nmcd.dwDrawStage,
                            static_cast<int>(cd->nmcd.dwItemSpec) * 10 + cd->iSubItem);
        if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) *r = CDRF_NOTIFYITEMDRAW;
        if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT)
            *r = cd->nmcd.dwItemSpec == 1 ? CDRF_NOTIFYSUBITEMDRAW : CDRF_DODEFAULT;
        return true;
    };
    InvalidateRect(list, nullptr, true);
    UpdateWindow(list);
    std::vector<std::pair<DWORD, int>> want = {
        {CDDS_PREPAINT, 0},
        {CDDS_ITEMPREPAINT, 0},
        {CDDS_ITEMPREPAINT, 10},
        {CDDS_ITEMPREPAINT | CDDS_SUBITEM, 10},
        {CDDS_ITEMPREPAINT | CDDS_SUBITEM, 11},
        {CDDS_ITEMPREPAINT | CDDS_SUBITEM, 12},
        {CDDS_ITEMPREPAINT, 20},
        {CDDS_ITEMPREPAINT, 30},
    };
    EXPECT_EQ(stages, want);
}

TEST_F(ListViewTest, OwnerDrawnRowsAndTheirPostPaint) {
    // As the feature list: the owner draws each row, then its symbol after
    // the row is painted.
    HWND list = MakeList(LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDRAWFIXED);
    // Selecting row 1 first makes its draw state carry the selected and focus flags.
    win::ListViewUserTap(list, 1);
    Take();
    ctltest::Answer() = [](HWND, NMHDR* nm, LRESULT* r) {
        if (nm->code != NM_CUSTOMDRAW) return false;
        auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(nm);
        if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) *r = CDRF_NOTIFYITEMDRAW;
        // Asking for post-paint gives each row an item post-paint stage right after its
        // WM_DRAWITEM.
        if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) *r = CDRF_NOTIFYPOSTPAINT;
        if (cd->nmcd.dwDrawStage == CDDS_ITEMPOSTPAINT)
            ctltest::Log().push_back("post " + std::to_string(cd->nmcd.dwItemSpec));
        return true;
    };
    std::vector<RECT> rows;
    ctltest::DrawHook() = [&](const DRAWITEMSTRUCT& dis) {
        EXPECT_EQ(dis.CtlType, ODT_LISTVIEW);
        // The draw structure carries each row's data, which is 100 plus its index.
        EXPECT_EQ(dis.itemData, static_cast<uintptr_t>(100 + dis.itemID));
        rows.push_back(dis.rcItem);
    };
    InvalidateRect(list, nullptr, true);
    UpdateWindow(list);
    EXPECT_EQ(Take(), Lines({"WM_DRAWITEM 0 0", "post 0",
                             "WM_DRAWITEM 1 " + std::to_string(ODS_SELECTED | ODS_FOCUS), "post 1",
                             "WM_DRAWITEM 2 0", "post 2", "WM_DRAWITEM 3 0", "post 3"}));
    ASSERT_EQ(rows.size(), 4u);
    // Row 1 starts at 20 + 16 = 36 and spans all three columns, 60 + 50 + 70 = 180 pixels.
    EXPECT_EQ(rows[1].top, 20 + 16);
    EXPECT_EQ(rows[1].right, 60 + 50 + 70);
}

TEST_F(ListViewTest, ImageListsFromABitmapResourceWithAMaskColour) {
    // Each image is 16 pixels wide. Pixels of the given colour become the mask.
    HIMAGELIST il = ImageList_LoadBitmap(nullptr, MAKEINTRESOURCE(129), 16, 1, 0x00C0C0C0);
    ASSERT_NE(il, nullptr);
    // The count comes from the bitmap's width divided by 16, and the height from the bitmap
    // itself.
    EXPECT_EQ(ImageList_GetImageCount(il), 3);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(il, &cx, &cy);
    EXPECT_EQ(cx, 16);
    EXPECT_EQ(cy, 15);
    // Masked pixels read back as CLR_NONE, not as their colour.
    EXPECT_EQ(win::ImageListPixel(il, 0, 0, 0), CLR_NONE);  // the mask colour
    EXPECT_EQ(win::ImageListPixel(il, 0, 5, 5), RGB(255, 0, 0));
    EXPECT_EQ(win::ImageListPixel(il, 1, 5, 5), RGB(0, 255, 0));
    EXPECT_EQ(win::ImageListPixel(il, 2, 11, 10), RGB(0, 0, 255));
    // A resource that cannot be loaded gives no list.
    EXPECT_EQ(ImageList_LoadBitmap(nullptr, MAKEINTRESOURCE(999), 16, 1, 0), nullptr);

    // Drawn: the image over what is there, transparent where masked.
    HBITMAP surface = gdi::CreateSurface(20, 20);
    HDC dc = gdi::CreateSurfaceDC(surface);
    RECT all{0, 0, 20, 20};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &all, white);
    DeleteObject(white);
    EXPECT_TRUE(ImageList_Draw(il, 1, dc, 2, 2, ILD_TRANSPARENT));
    // Drawing at (2, 2) puts image pixel (5, 5) at (7, 7). Image pixel (0, 0) is masked, so (2, 2)
    // stays white.
    EXPECT_EQ(GetPixel(dc, 2 + 5, 2 + 5), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(dc, 2, 2), RGB(255, 255, 255));
    // Index 3 is one past the three images, so drawing fails.
    EXPECT_FALSE(ImageList_Draw(il, 3, dc, 0, 0, ILD_NORMAL));
    DeleteDC(dc);
    DeleteObject(surface);

    HWND list = MakeList();
    // The list had no small image list before, so the previous one returned is 0.
    EXPECT_EQ(SendMessage(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(il)), 0);
    EXPECT_EQ(reinterpret_cast<HIMAGELIST>(SendMessage(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0)),
              il);
    RECT icon;
    icon.left = LVIR_ICON;
    SendMessage(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&icon));
    // The icon rectangle is as wide as one image, 16 pixels.
    EXPECT_EQ(icon.right - icon.left, 16);
    LVITEM it;
    it.mask = LVIF_IMAGE;
    it.iItem = 2;
    SendMessage(list, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it));
    // Row 2 got image 2 % 3 = 2 when it was built.
    EXPECT_EQ(it.iImage, 2);
    EXPECT_TRUE(ImageList_Remove(il, 0));
    EXPECT_EQ(ImageList_GetImageCount(il), 2);
    EXPECT_TRUE(ImageList_Destroy(il));
    // Destroying the list a second time fails.
    EXPECT_FALSE(ImageList_Destroy(il));
}

}  // namespace
