// The related-table list of a form: which child rows it shows, cell editing
// at the stylus, and what it writes back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <sstream>

#include "core/stylus.h"
#include "formats/dbf/dbf_table.h"
#include "platform/fs/fs.h"
#include "platform/win/commctrl.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/input.h"
#include "platform/win/msgbox.h"
#include "platform/win/propsheet.h"
#include "shell/forms/form_sheet.h"
#include "shell/forms/table_list.h"
#include "tests/platform/win_screen_pictures.h"
#include "tests/shell/forms_fixture.h"

namespace {

class RelatedTables : public FormsTest {
protected:
    void TearDown() override {
        forms_.reset();
        FormsTest::TearDown();
    }
    // The form's record: the first of parent.dbf (record_, which user may
    // change). user acts on the list. The form is read once per test: a
    // second Show shows it again, as the program does.
    int Show(const std::function<void(HWND list)>& user, bool editable = true) {
        if (!forms_) {
            CXmlDocument& doc = LoadXml(
                "Docs/f.xml",
                "<X><FORMS><EDITFORM><PAGE><SUBTABLE field=\"LINK\" datatable=\"child.dbf\" "
                "width=\"120\" height=\"60\"/></PAGE></EDITFORM></FORMS></X>");
            forms_ = std::make_unique<CForms>(&scripting_);
            forms_->ReadForms(doc.GetRoot()->FindChild(u"FORMS"), 1033);
        }
        parent_.Close();
        EXPECT_TRUE(parent_.Open(u"\\Docs\\parent.dbf", 0));
        EXPECT_TRUE(DbfReadRecord(parent_.Table(), 0));
        const uint8_t* r = DbfGetRecordBuffer(parent_.Table());
        record_.assign(r, r + DbfGetRecordLength(parent_.Table()));
        FormRecordSource source{&parent_, record_.data(), nullptr};
        CFormPropertySheet sheet(forms_->GetEditForm(), &source, editable, 0, 0);
        win::PushModalHook([&](HWND s) {
            Pump();
            SendMessage(s, PSM_INDEXTOHWND, 0, 0);
            HWND page = reinterpret_cast<HWND>(GetWindowLongPtr(s, DWLP_MSGRESULT));
            user(GetDlgItem(page, 4000));
            Pump();
            SendMessage(s, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(s, IDOK)));
        });
        const int result = static_cast<int>(sheet.DoModal());
        parent_.Close();
        return result;
    }
    static std::vector<std::string> Rows(HWND list) {
        std::vector<std::string> rows;
        const int count = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
        const int columns = static_cast<int>(
            SendMessage(reinterpret_cast<HWND>(SendMessage(list, LVM_GETHEADER, 0, 0)),
                        HDM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            std::string row;
            for (int c = 0; c < columns; ++c) {
                WChar buffer[64] = {};
                LVITEM item;
                item.iSubItem = c;
                item.pszText = buffer;
                item.cchTextMax = 64;
                SendMessage(list, LVM_GETITEMTEXT, static_cast<WPARAM>(i),
                            reinterpret_cast<LPARAM>(&item));
                row += (c ? "|" : "") + Narrow(buffer);
            }
            rows.push_back(row);
        }
        return rows;
    }
    // The middle of a cell, in screen coordinates.
    static POINT CellPoint(HWND list, int row, int column) {
        RECT cell{};
        cell.top = column;
        cell.left = column == 0 ? LVIR_LABEL : LVIR_BOUNDS;  // not the whole row
        SendMessage(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row),
                    reinterpret_cast<LPARAM>(&cell));
        POINT at{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
        ClientToScreen(list, &at);
        return at;
    }
    // The user taps a cell and types: the stylus point is recorded, label
    // editing starts on the row, the text is typed and Enter ends it.
    static void EditCell(HWND list, int row, int column, const WChar* text) {
        SetLastStylusPoint(CellPoint(list, row, column));
        SendMessage(list, LVM_EDITLABEL, static_cast<WPARAM>(row), 0);
        Pump();
        HWND editor = Editor(list);
        if (!editor) return;
        SetWindowText(editor, text);
        win::ListViewUserEndEdit(list, false);
        Pump();
    }
    // A tap (or a double tap) of the pen on a cell.
    static void Tap(HWND list, int row, int column, bool twice = false) {
        SetLastStylusPoint(CellPoint(list, row, column));
        win::ListViewUserTap(list, row, column);
        if (twice) win::ListViewUserDoubleTap(list, row, column);
        Pump();
    }
    static HWND Editor(HWND list) {
        return reinterpret_cast<HWND>(SendMessage(list, LVM_GETEDITCONTROL, 0, 0));
    }
    std::vector<std::string> Dump(const std::string& relative) const {
        std::istringstream in(DbfDump(relative));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string joined;
            for (std::string w; words >> w;) joined += (joined.empty() ? "" : " ") + w;
            lines.push_back(joined);
        }
        return lines;
    }
    void DeleteRecord(const WChar* path, int record) {
        CDbfTable t;
        ASSERT_TRUE(t.Open(path, kDbfReadWrite));
        ASSERT_TRUE(DbfDeleteRecord(t.Table(), record));
    }

    std::unique_ptr<CForms> forms_;
    CDbfTable parent_;
    std::vector<uint8_t> record_;
};

TEST_F(RelatedTables, TextLinksMatchTrimmedAndDeletedRowsStayHidden) {
    MakeTable("Docs/parent.dbf", {{"-s", "LINK", "6"}}, {{"10"}});
    MakeTable("Docs/child.dbf", {{"-s", "NOTE", "6"}, {"-s", "LINK", "4"}},
              {{"a", "10"}, {"b", "010"}, {"c", "10"}, {"d", "  10"}});
    DeleteRecord(u"\\Docs\\child.dbf", 2);
    std::vector<std::string> shown;
    EXPECT_EQ(Show([&](HWND list) {
                  shown = Rows(list);
                  EditCell(list, 1, 0, u"e");
              }),
              IDOK);
    EXPECT_EQ(shown, (std::vector<std::string>{"a", "d"}));
    // The edited row and the link value written back; "010" untouched.
    EXPECT_EQ(Dump("Docs/child.dbf"),
              (std::vector<std::string>{"NOTE LINK", "a 10", "b 010", "c 10 (DELETED)", "e 10"}));
}

TEST_F(RelatedTables, NumberLinksOfDifferentWidthsMatchAndKeepTheirValue) {
    MakeTable("Docs/parent.dbf", {{"-n", "LINK", "10", "0"}}, {{"10"}});
    MakeTable("Docs/child.dbf",
              {{"-n", "LINK", "6", "0"}, {"-s", "NOTE", "6"}, {"-n", "QTY", "4", "0"}},
              {{"10", "a", "1"}, {"11", "b", "2"}});
    std::vector<std::string> shown;
    EXPECT_EQ(Show([&](HWND list) {
                  shown = Rows(list);
                  EditCell(list, 0, 1, u"7");
              }),
              IDOK);
    EXPECT_EQ(shown, (std::vector<std::string>{"a|1"}));
    EXPECT_EQ(Dump("Docs/child.dbf"),
              (std::vector<std::string>{"LINK NOTE QTY", "10 a 7", "11 b 2"}));
}

TEST_F(RelatedTables, EditingFollowsTheStylusAndAClearedCellKeepsItsText) {
    MakeTable("Docs/parent.dbf", {{"-s", "LINK", "6"}}, {{"10"}});
    MakeTable("Docs/child.dbf", {{"-s", "LINK", "4"}, {"-s", "A", "6"}, {"-s", "B", "6"}},
              {{"10", "a1", "b1"}});
    std::vector<std::string> after;
    EXPECT_EQ(Show([&](HWND list) {
                  EditCell(list, 0, 1, u"b2");  // under the stylus: column B
                  EditCell(list, 0, 0, u"");    // cleared: A keeps a1
                  after = Rows(list);
              }),
              IDOK);
    EXPECT_EQ(after, (std::vector<std::string>{"a1|b2"}));
    EXPECT_EQ(Dump("Docs/child.dbf"), (std::vector<std::string>{"LINK A B", "10 a1 b2"}));
}

TEST_F(RelatedTables, AReadOnlyFormEditsNothingAndLeavesTheFileAlone) {
    MakeTable("Docs/parent.dbf", {{"-s", "LINK", "6"}}, {{"10"}});
    MakeTable("Docs/child.dbf", {{"-s", "LINK", "4"}, {"-s", "A", "6"}}, {{"10", "a1"}});
    const std::string before = Get("Docs/child.dbf");
    struct stat st {};
    ::stat(Host("Docs/child.dbf").c_str(), &st);
    ::chmod(Host("Docs/child.dbf").c_str(), 0444);  // read-only media still show their rows
    std::vector<std::string> shown;
    HWND editor = reinterpret_cast<HWND>(1);
    EXPECT_EQ(Show(
                  [&](HWND list) {
                      shown = Rows(list);
                      SendMessage(list, LVM_EDITLABEL, 0, 0);
                      editor = Editor(list);
                      // A key typed on the row beeps rather than vanish.
                      Tap(list, 0, 0);
                      const size_t beeps = win::BeepLog().size();
                      win::input::Type(u"x");
                      Pump();
                      if (!editor) editor = Editor(list);
                      EXPECT_EQ(win::BeepLog().size(), beeps + 1);
                  },
                  false),
              IDOK);
    ::chmod(Host("Docs/child.dbf").c_str(), 0644);
    EXPECT_EQ(shown, (std::vector<std::string>{"a1"}));
    EXPECT_EQ(editor, nullptr);
    EXPECT_EQ(Get("Docs/child.dbf"), before);
    struct stat after {};
    ::stat(Host("Docs/child.dbf").c_str(), &after);
    EXPECT_EQ(after.st_mtim.tv_sec, st.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
}

// The pen reaches every cell: the first tap makes a row current, a tap on
// any cell of the current row edits that cell with its editor over it, a
// double tap edits at once, and keys typed on the current row edit the cell
// last tapped, starting from what was typed. (Only the first column could
// be edited; a double tap and typing opened nothing.)
TEST_F(RelatedTables, ThePenAndKeysEditEveryCell) {
    MakeTable("Docs/parent.dbf", {{"-s", "LINK", "6"}}, {{"10"}});
    MakeTable("Docs/child.dbf",
              {{"-s", "LINK", "4"}, {"-s", "A", "6"}, {"-s", "B", "6"}, {"-s", "C", "6"}},
              {{"10", "a1", "b1", "c1"}, {"10", "a2", "b2", "c2"}});
    std::vector<std::string> after;
    std::vector<WString> opened;
    EXPECT_EQ(Show([&](HWND list) {
                  Tap(list, 0, 2);
                  EXPECT_EQ(Editor(list), nullptr) << "the first tap makes the row current";
                  Tap(list, 0, 2);
                  HWND editor = Editor(list);
                  ASSERT_NE(editor, nullptr);
                  RECT cell{}, over{};
                  cell.top = 2;
                  cell.left = LVIR_BOUNDS;
                  SendMessage(list, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&cell));
                  GetWindowRect(editor, &over);
                  MapWindowPoints(nullptr, list, reinterpret_cast<POINT*>(&over), 2);
                  EXPECT_EQ(over.left, cell.left);
                  EXPECT_EQ(over.right, cell.right);
                  opened.push_back(GetWindowTextString(editor));
                  SetWindowText(editor, u"c9");
                  win::ListViewUserEndEdit(list, false);
                  Pump();

                  Tap(list, 1, 1);
                  win::input::Type(u"xy");  // queued before the editor opens
                  Pump();
                  if (HWND typed = Editor(list)) opened.push_back(GetWindowTextString(typed));
                  win::ListViewUserEndEdit(list, false);
                  Pump();

                  Tap(list, 0, 1, true);
                  if (HWND doubled = Editor(list)) {
                      opened.push_back(GetWindowTextString(doubled));
                      SetWindowText(doubled, u"b9");
                  }
                  win::ListViewUserEndEdit(list, false);
                  Pump();
                  after = Rows(list);
              }),
              IDOK);
    EXPECT_EQ(opened, (std::vector<WString>{u"c1", u"xy", u"b1"}));
    EXPECT_EQ(after, (std::vector<std::string>{"a1|b9|c9", "a2|xy|c2"}));
    EXPECT_EQ(Dump("Docs/child.dbf"),
              (std::vector<std::string>{"LINK A B C", "10 a1 b9 c9", "10 a2 xy c2"}));
}

// A cell partly beyond the list's side is scrolled in when it is edited:
// the editor shows the whole cell inside the list, and the value is kept.
TEST_F(RelatedTables, ACellPartlyOutOfSightIsScrolledInToBeEdited) {
    MakeTable("Docs/parent.dbf", {{"-s", "LINK", "6"}}, {{"10"}});
    MakeTable(
        "Docs/child.dbf",
        {{"-s", "LINK", "4"}, {"-s", "A", "12"}, {"-s", "SECONDNAME", "12"}, {"-s", "C", "12"}},
        {{"10", "first", "second", "third"}});
    auto cellRect = [](HWND list, int column) {
        RECT cell{};
        cell.top = column;
        cell.left = LVIR_BOUNDS;
        SendMessage(list, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&cell));
        return cell;
    };
    EXPECT_EQ(Show([&](HWND list) {
                  RECT client{};
                  GetClientRect(list, &client);
                  const RECT before = cellRect(list, 1);
                  ASSERT_LT(before.left, client.right);
                  ASSERT_GT(before.right, client.right) << "the middle column runs past the list";
                  POINT at{(before.left + client.right) / 2, (before.top + before.bottom) / 2};
                  ClientToScreen(list, &at);
                  for (int tap = 0; tap < 2; ++tap) {
                      SetLastStylusPoint(at);
                      win::ListViewUserTap(list, 0, 1);
                      Pump();
                  }
                  HWND editor = Editor(list);
                  ASSERT_NE(editor, nullptr);
                  const RECT cell = cellRect(list, 1);
                  RECT over{};
                  GetWindowRect(editor, &over);
                  MapWindowPoints(nullptr, list, reinterpret_cast<POINT*>(&over), 2);
                  EXPECT_EQ(over.left, cell.left);
                  EXPECT_EQ(over.right, cell.right);
                  EXPECT_GE(over.left, client.left);
                  EXPECT_LE(over.right, client.right);
                  EXPECT_EQ(GetWindowTextString(editor), u"second");
                  SetWindowText(editor, u"fourth");
                  win::ListViewUserEndEdit(list, false);
                  Pump();
              }),
              IDOK);
    EXPECT_EQ(Dump("Docs/child.dbf"),
              (std::vector<std::string>{"LINK A SECONDNAME C", "10 first fourth third"}));
}

// A record without a key shows no rows and OK changes none (a new feature
// adopted every row whose link was blank: "orphan" became "12 orphan");
// with a key, OK writes only the rows the user edited, and every shown row
// when the record's key changed.
TEST_F(RelatedTables, OkWritesOnlyEditedRowsAndRowsOfAChangedKey) {
    struct Case {
        const char* name;
        const char* key;
        std::function<void(HWND list, std::vector<uint8_t>& record)> user;
        std::vector<std::string> shown;
        std::vector<std::string> dumped;  // dbfdump rows; empty: bytes unchanged
    };
    const Case cases[] = {
        {"blank key", "", [](HWND, std::vector<uint8_t>&) {}, {}, {}},
        {"an edited row",
         "10",
         [](HWND list, std::vector<uint8_t>&) { EditCell(list, 1, 0, u"b2"); },
         {"a1", "b1"},
         {"LINK NOTE", "10 a1", "10 b2", "11 c1", "(NULL) orphan"}},
        {"a changed key",
         "10",
         [](HWND, std::vector<uint8_t>& record) {
             std::memcpy(record.data() + 1, "20    ", 6);  // the record's LINK
         },
         {"a1", "b1"},
         {"LINK NOTE", "20 a1", "20 b1", "11 c1", "(NULL) orphan"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeTable("Docs/parent.dbf", {{"-s", "LINK", "6"}}, {{c.key}});
        // Row 0's key right-aligned, as another program may write it: it
        // matches, and stays as it is unless the row is written.
        MakeTable("Docs/child.dbf", {{"-s", "LINK", "4"}, {"-s", "NOTE", "8"}},
                  {{"10", "a1"}, {"10", "b1"}, {"11", "c1"}, {"", "orphan"}});
        std::string bytes = Get("Docs/child.dbf");
        const size_t first = bytes.find("10  a1");
        ASSERT_NE(first, std::string::npos);
        bytes.replace(first, 4, "  10");
        Put("Docs/child.dbf", bytes);
        forms_.reset();
        std::vector<std::string> shown;
        EXPECT_EQ(Show([&](HWND list) {
                      shown = Rows(list);
                      c.user(list, record_);
                  }),
                  IDOK);
        EXPECT_EQ(shown, c.shown);
        const std::string after = Get("Docs/child.dbf");
        if (c.dumped.empty()) {
            EXPECT_EQ(after, bytes);
            continue;
        }
        EXPECT_EQ(Dump("Docs/child.dbf"), c.dumped);
        if (c.dumped[1] == "10 a1") {
            EXPECT_NE(after.find("  10a1"), std::string::npos) << "row 0 kept its bytes";
        }
    }
}

// Each showing of a form sets its list up alike: grid lines and full-row
// selection, row and header images. (Only the first showing had them.)
TEST_F(RelatedTables, EveryShowingSetsTheListUpAlike) {
    MakeTable("Docs/parent.dbf", {{"-s", "LINK", "6"}}, {{"10"}});
    MakeTable("Docs/child.dbf", {{"-s", "LINK", "4"}, {"-s", "A", "6"}}, {{"10", "a1"}});
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        Show([](HWND list) {
            EXPECT_EQ(SendMessage(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0),
                      LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
            EXPECT_NE(SendMessage(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0), 0);
            HWND header = reinterpret_cast<HWND>(SendMessage(list, LVM_GETHEADER, 0, 0));
            EXPECT_NE(SendMessage(header, HDM_GETIMAGELIST, 0, 0), 0);
        });
    }
}

// The list's columns grow with the screen: at 96 and at 192 dots per inch
// every field's title fits its column.
TEST_F(RelatedTables, ColumnTitlesFitAtTheScreensScale) {
    MakeTable("Docs/parent.dbf", {{"-s", "LINK", "6"}}, {{"10"}});
    MakeTable("Docs/child.dbf", {{"-s", "NOTE", "6"}, {"-s", "MWMWMW", "6"}, {"-s", "LINK", "4"}},
              {{"a", "b", "10"}});
    for (const int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        gdi::SetScreenMetrics(gdi::ScreenMetrics{32, dpi, dpi});
        win::SetScreenSize(240 * dpi / 96, 320 * dpi / 96);
        int columns = 0;
        Show([&](HWND list) {
            columns = static_cast<int>(
                SendMessage(reinterpret_cast<HWND>(SendMessage(list, LVM_GETHEADER, 0, 0)),
                            HDM_GETITEMCOUNT, 0, 0));
            EXPECT_EQ(screenpics::CutTitles(list), std::vector<std::string>{});
        });
        EXPECT_GT(columns, 0);
    }
    gdi::SetScreenMetrics(gdi::ScreenMetrics{32, 96, 96});
    win::SetScreenSize(240, 320);
}

// Rows that cannot be written (a full disk; a table that opened for reading
// only) are told, naming the table and the reason; the sheet stays open with
// every edited cell as typed, the file as it was; once the fault is gone OK
// writes them, and Cancel leaves the file alone.
TEST_F(RelatedTables, RowsThatCannotBeWrittenAreToldAndKeptForAnotherTry) {
    struct Case {
        const char* name;
        std::function<void()> fault, mend;
        const char* reason;
        bool retry;  // the fault can go while the sheet is open
    };
    const std::vector<Case> cases = {
        {"disk full", [] { fs::test::SetWriteBudget(0); }, [] { fs::test::Reset(); },
         "There is not enough space on the disk.", true},
        {"read-only file", [] { fs::test::SetReadOnly(u"\\Docs\\child.dbf", true); },
         [] { fs::test::SetReadOnly(u"\\Docs\\child.dbf", false); }, "Access is denied.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeTable("Docs/parent.dbf", {{"-s", "LINK", "6"}}, {{"10"}});
        MakeTable("Docs/child.dbf", {{"-s", "LINK", "4"}, {"-s", "NOTE", "8"}},
                  {{"10", "a1"}, {"11", "b1"}, {"10", "c1"}});
        const std::vector<std::string> before = Dump("Docs/child.dbf");
        if (!c.retry) c.fault();
        std::vector<win::MessageBoxRecord> told;
        win::SetMessageBoxResponder([&](const win::MessageBoxRecord& r) {
            told.push_back(r);
            return IDOK;
        });
        std::vector<std::string> kept;
        std::vector<std::string> onDisk;
        bool openAfterOk = false;
        CXmlDocument& doc =
            LoadXml("Docs/f.xml",
                    "<X><FORMS><EDITFORM><PAGE><SUBTABLE field=\"LINK\" datatable=\"child.dbf\" "
                    "width=\"120\" height=\"60\"/></PAGE></EDITFORM></FORMS></X>");
        forms_ = std::make_unique<CForms>(&scripting_);
        forms_->ReadForms(doc.GetRoot()->FindChild(u"FORMS"), 1033);
        CDbfTable parent;
        ASSERT_TRUE(parent.Open(u"\\Docs\\parent.dbf", 0));
        ASSERT_TRUE(DbfReadRecord(parent.Table(), 0));
        const uint8_t* r = DbfGetRecordBuffer(parent.Table());
        std::vector<uint8_t> record(r, r + DbfGetRecordLength(parent.Table()));
        FormRecordSource source{&parent, record.data(), nullptr};
        CFormPropertySheet sheet(forms_->GetEditForm(), &source, true, 0, 0);
        auto press = [](HWND s, int id) {
            SendMessage(s, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(s, id)));
            Pump();
        };
        win::PushModalHook([&](HWND s) {
            Pump();
            SendMessage(s, PSM_INDEXTOHWND, 0, 0);
            HWND page = reinterpret_cast<HWND>(GetWindowLongPtr(s, DWLP_MSGRESULT));
            HWND list = GetDlgItem(page, 4000);
            EditCell(list, 0, 0, u"a2");
            EditCell(list, 1, 0, u"c2");
            if (c.retry) c.fault();
            press(s, IDOK);
            openAfterOk = IsWindow(s) && IsWindowVisible(s);
            kept = Rows(list);
            onDisk = Dump("Docs/child.dbf");
            if (c.retry) {
                c.mend();
                press(s, IDOK);  // the same edits, written now
            } else {
                press(s, IDCANCEL);
            }
        });
        const int result = static_cast<int>(sheet.DoModal());
        win::SetMessageBoxResponder(nullptr);
        if (!c.retry) c.mend();
        EXPECT_TRUE(openAfterOk);
        EXPECT_EQ(kept, (std::vector<std::string>{"a2", "c2"}));
        EXPECT_EQ(onDisk, before);
        ASSERT_EQ(told.size(), 1u);
        const std::string text = Narrow(told[0].text);
        EXPECT_NE(text.find("child.dbf"), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_EQ(told[0].type & 0xF0u, static_cast<UINT>(MB_ICONERROR));
        if (c.retry) {
            EXPECT_EQ(result, IDOK);
            EXPECT_EQ(Dump("Docs/child.dbf"),
                      (std::vector<std::string>{"LINK NOTE", "10 a2", "11 b1", "10 c2"}));
        } else {
            EXPECT_EQ(result, IDCANCEL);
            EXPECT_EQ(Dump("Docs/child.dbf"), before);
        }
        // The sheet goes before the forms it shows (at the end of this
        // round); the next round's forms then replace these.
    }
}

}  // namespace
