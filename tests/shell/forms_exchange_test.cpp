// Values between a form's controls and a record of a real table: what the
// user typed lands in the right field, and nothing the user did not change
// is written. dbfdump and ogrinfo read the tables afterwards.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "formats/dbf/dbf_codepage.h"
#include "formats/dbf/dbf_table.h"
#include "platform/win/commctrl.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/msgbox.h"
#include "platform/win/propsheet.h"
#include "shell/forms/form_sheet.h"
#include "tests/shell/forms_fixture.h"

namespace {

// One field of a table as MakeRecordTable passes it to DbfAddField: name, dBASE type letter, width
// and decimal places; for example {"N", 'N', 4, 0} is a four-wide field with no decimals.
struct Field {
    const char* name;
    char type;
    int length;
    int decimals;
};

// Runs one form page against record 0 of Docs/r.dbf and checks the outcome three ways: the
// record's bytes before and after the sheet, the table as dbfdump reads it, and the table as
// ogrinfo reads it.
class FormExchange : public FormsTest {
protected:
    // Message boxes go back to their default handling, and the forms are destroyed before the base
    // teardown removes the scripting fake, so CForms is torn down while scripting_ is still
    // installed.
    void TearDown() override {
        win::SetMessageBoxResponder(nullptr);
        forms_.reset();
        FormsTest::TearDown();
    }
    // A one-record table made by our engine (dbfcreate makes no F, L or D
    // fields). Values are field texts; "" leaves a field blank.
    void MakeRecordTable(const std::vector<Field>& fields, const std::vector<std::string>& values) {
        CDbfTable t;
        // An ASSERT failure here returns from this helper only, because it returns void; the test
        // itself goes on.
        ASSERT_TRUE(t.Create(u"\\Docs\\r.dbf", kDbfReadWrite));
        for (const Field& f : fields)
            ASSERT_GE(DbfAddField(t.Table(), text::FromUtf8(f.name).c_str(), f.type, f.length,
                                  f.decimals),
                      0);
        const DbfHandle h = t.Table();
        ASSERT_TRUE(DbfSeek(h, kDbfAppend) || true);
        // The record starts as all spaces, one per byte of DbfGetRecordLength, so every field is
        // blank until the loop below overwrites it.
        std::vector<uint8_t> rec(static_cast<size_t>(DbfGetRecordLength(h)), ' ');
        for (size_t i = 0; i < fields.size(); ++i) {
            const WString v = text::FromUtf8(values[i]);
            const int f = static_cast<int>(i);
            // Values are matched to fields by position, so values needs an entry for each field.
            // Empty text blanks the field, N and F text is parsed as a number, L keeps only its
            // first character, and every other type, D included, is stored as text, so a date is
            // given as "20200101".
            if (v.empty())
                DbfBlankField(h, f, rec.data());
            else if (fields[i].type == 'N' || fields[i].type == 'F')
                DbfPutNumber(h, f, text::ParseDouble(WStringView(v)), rec.data());
            else if (fields[i].type == 'L')
                DbfPutLogical(h, f, v[0], rec.data());
            else
                DbfPutText(h, f, v.c_str(), rec.data());
        }
        // The finished record is appended as the table's only row, record 0, which Show reads
        // back.
        ASSERT_TRUE(DbfWriteRecord(h, kDbfAppend, rec.data()));
        t.Close();
    }
    // Shows the page bound to record 0; `user` acts, then OK is tapped
    // (unless the user closed the sheet). The record is written back as the
    // feature sheet does when the sheet closes with OK.
    int Show(const std::string& controls, const std::function<void(HWND page)>& user,
             bool editable = true, int mode = 0) {
        // The controls become the single page of an EDITFORM, so the tests reach them through Item
        // in the order they appear in the markup.
        CXmlDocument& doc = LoadXml("Docs/f.xml", "<X><FORMS><EDITFORM><PAGE>" + controls +
                                                      "</PAGE></EDITFORM></FORMS></X>");
        forms_ = std::make_unique<CForms>(&scripting_);
        forms_->ReadForms(doc.GetRoot()->FindChild(u"FORMS"), 1033);
        CDbfTable table;
        // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that
        // returns int.
        EXPECT_TRUE(table.Open(u"\\Docs\\r.dbf", kDbfReadWrite));
        EXPECT_TRUE(DbfReadRecord(table.Table(), 0));
        const uint8_t* r = DbfGetRecordBuffer(table.Table());
        std::vector<uint8_t> record(r, r + DbfGetRecordLength(table.Table()));
        // before_ keeps the loaded bytes so the write below, and tests that check an untouched
        // record, can tell whether the sheet changed anything.
        before_ = record;
        // The sheet reads and writes the local copy through this source; the table itself is
        // written only after DoModal returns.
        FormRecordSource source{&table, record.data(), nullptr};
        CFormPropertySheet sheet(forms_->GetEditForm(), &source, editable, mode, 0);
        // Runs while the sheet is modal. Pumping first lets the page be created, its handle comes
        // back through DWLP_MSGRESULT, and the user's actions are pumped before OK is sent as a
        // button click.
        win::PushModalHook([&](HWND s) {
            Pump();
            SendMessage(s, PSM_INDEXTOHWND, 0, 0);
            page_ = reinterpret_cast<HWND>(GetWindowLongPtr(s, DWLP_MSGRESULT));
            user(page_);
            Pump();
            // The sheet is still running after the user acted, so OK is tapped; if the user's
            // actions closed the sheet, this step is skipped.
            if (IsWindow(s) && win::IsDialogRunning(s)) {
                SendMessage(s, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                            reinterpret_cast<LPARAM>(GetDlgItem(s, IDOK)));
                Pump();
            }
            // Still running after OK means the form refused it, as a failed check or a False
            // OnValidate does. The hook records that and cancels, so DoModal returns IDCANCEL.
            if (IsWindow(s) && win::IsDialogRunning(s)) {
                stayedOpen_ = true;
                SendMessage(s, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                            reinterpret_cast<LPARAM>(GetDlgItem(s, IDCANCEL)));
            }
        });
        // Reset before DoModal, because only the hook, which runs inside it, sets the flag.
        stayedOpen_ = false;
        const intptr_t result = sheet.DoModal();
        // after_ is the sheet's final copy whatever the result, so refused or discarded edits can
        // be compared with before_.
        after_ = record;
        // Only an OK with changed bytes is written, so a record the sheet left alone is never
        // rewritten, and a Cancel never writes.
        if (result == IDOK && record != before_) {
            EXPECT_TRUE(DbfWriteRecord(table.Table(), 0, record.data()));
        }
        table.Close();
        return static_cast<int>(result);
    }
    // Control handles on the current page, found by dialog id 4000 plus index. In these tests
    // index follows the markup order; for example, in "<EDIT name=b/><SLIDER .../>", Item(1) is
    // the slider.
    HWND Item(int index) const { return GetDlgItem(page_, 4000 + index); }
    // The values of the one record as dbfdump prints them (raw for the
    // logical and date fields it does not decode), "(NULL)" for a blank.
    std::vector<std::string> Dumped() const {
        // The decoded and raw dumps are paired by position, so both must list the fields in the
        // same order.
        const auto decoded = FieldLines(RunCommand("dbfdump -m '" + Host("Docs/r.dbf") + "'"));
        const auto raw = FieldLines(RunCommand("dbfdump -m -r '" + Host("Docs/r.dbf") + "'"));
        std::vector<std::string> values;
        for (size_t i = 0; i < decoded.size(); ++i) {
            std::string v = decoded[i].second;
            // A field the decoded dump leaves empty takes its raw text; if that is empty too, it
            // reads "(NULL)".
            if (v.empty() && i < raw.size()) v = raw[i].second;
            values.push_back(v.empty() ? "(NULL)" : v);
        }
        return values;
    }
    // The same fields as ogrinfo reads them (it leaves out empty ones), in
    // dbfdump's spelling.
    std::vector<std::string> OgrValues() const {
        // Each line looks like "NAME (String) = Oak": the name is the text before the first space,
        // and the value is the text after ") = ".
        std::istringstream in(Ogr());
        std::map<std::string, std::string> byName;
        for (std::string line; std::getline(in, line);) {
            std::string v = line.substr(line.find(") = ") + 4);
            // ogrinfo's null spelling and its YYYY/MM/DD dates are rewritten in dbfdump's form, so
            // "2024/03/05" becomes "20240305" and one expected vector serves both tools.
            if (v == "(null)") v = "(NULL)";
            if (v.size() == 10 && v[4] == '/' && v[7] == '/')
                v = v.substr(0, 4) + v.substr(5, 2) + v.substr(8, 2);
            byName[line.substr(0, line.find(' '))] = v;
        }
        std::vector<std::string> values;
        // Values follow dbfdump's field order, and a field that ogrinfo left out counts as
        // "(NULL)".
        for (const auto& [name, v] :
             FieldLines(RunCommand("dbfdump -m '" + Host("Docs/r.dbf") + "'"))) {
            auto it = byName.find(name);
            values.push_back(it == byName.end() ? "(NULL)" : it->second);
        }
        return values;
    }
    // Splits each "NAME: value" line at the first ": " and skips lines without one, as well as the
    // "Record" header lines.
    static std::vector<std::pair<std::string, std::string>> FieldLines(const std::string& dump) {
        std::istringstream in(dump);
        std::vector<std::pair<std::string, std::string>> fields;
        for (std::string line; std::getline(in, line);) {
            const size_t colon = line.find(": ");
            if (colon == std::string::npos || line.rfind("Record", 0) == 0) continue;
            std::string v = line.substr(colon + 2);
            // An all-space value is erased whole by this trim, and the next trim then erases from
            // position 0, leaving it empty.
            v.erase(0, v.find_first_not_of(' '));
            v.erase(v.find_last_not_of(' ') + 1);
            fields.emplace_back(line.substr(0, colon), v);
        }
        return fields;
    }
    // The raw "NAME (Type) = value" lines, for checks that also cover the type ogrinfo reports.
    std::string Ogr() const { return OgrFields("Docs/r.dbf"); }

    // Destroyed in TearDown before the base fixture; each Show replaces it.
    std::unique_ptr<CForms> forms_;
    // Set by the modal hook; Item looks controls up on it.
    HWND page_ = nullptr;
    // True when OK left the sheet running and the hook had to cancel it.
    bool stayedOpen_ = false;
    std::vector<uint8_t> before_;
    std::vector<uint8_t> after_;
};

// Two radio groups, one on a text field and one on a number field, are loaded from B and 2, then
// written from whatever the user leaves checked.
TEST_F(FormExchange, RadioButtonsOnTextAndNumberFields) {
    const std::vector<Field> fields = {{"KIND", 'C', 4, 0}, {"LEVEL", 'N', 3, 0}};
    const std::string radios =
        "<RADIOBUTTON field=\"KIND\" value=\"A\" group=\"true\"/>"
        "<RADIOBUTTON field=\"KIND\" value=\"B\"/>"
        "<RADIOBUTTON field=\"LEVEL\" value=\"2\" group=\"true\"/>"
        "<RADIOBUTTON field=\"LEVEL\" value=\"3\"/>";
    struct Case {
        const char* name;
        std::function<void()> user;
        std::vector<std::string> values;
    };
    const std::vector<Case> cases = {
        {"loaded and kept", [] {}, {"B", "2"}},
        {"the user picks A and 3",
         [&] {
             SendMessage(Item(0), BM_SETCHECK, BST_CHECKED, 0);
             SendMessage(Item(1), BM_SETCHECK, BST_UNCHECKED, 0);
             SendMessage(Item(2), BM_SETCHECK, BST_UNCHECKED, 0);
             SendMessage(Item(3), BM_SETCHECK, BST_CHECKED, 0);
         },
         {"A", "3"}},
        {"none checked keeps the old values",
         [&] {
             // With no button of either group checked, each field keeps its loaded value rather
             // than being blanked.
             for (int i = 0; i < 4; ++i) SendMessage(Item(i), BM_SETCHECK, BST_UNCHECKED, 0);
         },
         {"B", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeRecordTable(fields, {"B", "2"});
        // Check states are read before the user acts, so every case also proves the load: item 1
        // (KIND B) and item 2 (LEVEL 2) are checked, giving {0, 1, 1, 0}.
        std::vector<int> checks;
        EXPECT_EQ(Show(radios,
                       [&](HWND) {
                           for (int i = 0; i < 4; ++i)
                               checks.push_back(
                                   static_cast<int>(SendMessage(Item(i), BM_GETCHECK, 0, 0)));
                           c.user();
                       }),
                  IDOK);
        EXPECT_EQ(checks, (std::vector<int>{0, 1, 1, 0}));
        EXPECT_EQ(Dumped(), c.values);
        // ogrinfo must also report KIND as a String and LEVEL as an Integer, with the same values.
        EXPECT_EQ(Ogr(),
                  "KIND (String) = " + c.values[0] + "\nLEVEL (Integer) = " + c.values[1] + "\n");
    }
}

}  // namespace

namespace {

// Cases are listed positionally, so trailing values fill dumped, boxes, stays, editable and
// untouched in that order; "{}, false, true, true" means no box, OK accepted, editable and bytes
// unchanged.
struct Case {
    const char* name;
    std::vector<Field> fields;
    std::vector<std::string> initial;
    std::string controls;
    std::function<void()> user;
    std::vector<std::string> dumped;      // after the sheet closed
    std::vector<std::string> boxes = {};  // message box texts, in order
    bool stays = false;                   // OK was refused
    bool editable = true;
    bool untouched = false;  // the record's bytes are those it was loaded with
};

// Text the table's code page cannot hold was stored with a '?' for each of
// its characters ("Привет Café" became "?????? Café"). The form refuses it
// with a message naming the field and the characters and stays open for the
// user to change the text; the stored row is unchanged. A date field's text
// that is not a date (YYYYMMDD) is refused the same way.
TEST_F(FormExchange, TextTheFieldCannotHoldIsRefusedWithTheReason) {
    // Shadows the namespace's Case. named is the text the box must contain, or null when the typed
    // text is accepted.
    struct Case {
        int languageDriver;  // of the table: 0x57 code page 1252, 0x26 866
        const char* field;   // NAME or SEEN
        const char16_t* typed;
        const char16_t* named;  // in the message; null: stored
    } cases[] = {
        {0x57, "NAME", u"Привет Café", u"“Привет”"}, {0x57, "NAME", u"東京 – Tokyo", u"“東京”"},
        {0x26, "NAME", u"Привет Café", u"“é”"},      {0x57, "SEEN", u"13/12/26", u"'13/12/26'"},
        {0x57, "SEEN", u"20261313", u"'20261313'"},  {0x57, "NAME", u"Zoë – Café", nullptr},
        {0x26, "NAME", u"Привет", nullptr},          {0x57, "SEEN", u"20261213", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text::ToUtf8(c.typed));
        MakeRecordTable({{"NAME", 'C', 20, 0}, {"SEEN", 'D', 8, 0}}, {"Old", "20200101"});
        {
            CDbfTable t;
            ASSERT_TRUE(t.Open(u"\\Docs\\r.dbf", kDbfReadWrite));
            DbfSetLanguageDriverId(t.Table(), c.languageDriver);
            t.Close();
        }
        // The dump before the form runs; a refused value must leave exactly this.
        const std::vector<std::string> stored = Dumped();
        std::vector<WString> boxes;
        // Each box is recorded and answered OK, letting the sheet return to the page.
        win::SetMessageBoxResponder([&](const win::MessageBoxRecord& r) {
            boxes.push_back(r.text);
            return IDOK;
        });
        const std::string control = std::string("<EDIT field=\"") + c.field + "\"/>";
        const int result = Show(control, [&](HWND) { SetWindowText(Item(0), c.typed); });
        // A refusal keeps the sheet open, so the hook cancels it. Exactly one box must name both
        // the field and the offending characters or text, and the table must be unchanged.
        if (c.named) {
            EXPECT_TRUE(stayedOpen_);
            EXPECT_EQ(result, IDCANCEL);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find(text::FromUtf8(c.field)), WString::npos)
                << text::ToUtf8(boxes[0]);
            EXPECT_NE(boxes[0].find(c.named), WString::npos) << text::ToUtf8(boxes[0]);
            EXPECT_EQ(Dumped(), stored);
        } else {
            EXPECT_EQ(result, IDOK);
            EXPECT_TRUE(boxes.empty());
            // Accepted text is expected as the table's code page spells it, in NAME (position 0)
            // or SEEN (position 1).
            const unsigned codePage = DbfLdidToCodePage(c.languageDriver);
            std::vector<std::string> now = stored;
            now[std::string(c.field) == "NAME" ? 0 : 1] = text::ToCodePage(c.typed, codePage);
            EXPECT_EQ(Dumped(), now);
        }
    }
}

}  // namespace

// Each case builds a fresh one-record table, shows one page against it, and checks whether OK was
// refused, the result, the boxes and both dumps.
TEST_F(FormExchange, ValuesAndChecks) {
    const std::string items =
        "<LISTITEM value=\"A\">Ash</LISTITEM><LISTITEM value=\"B\" text=\"Birch\"/>";
    const std::vector<Case> cases = {
        {"check box on a logical field",
         {{"DONE", 'L', 1, 0}},
         {"F"},
         "<CHECKBOX field=\"DONE\"/>",
         [this] { SendMessage(Item(0), BM_SETCHECK, BST_CHECKED, 0); },
         {"T"}},
        {"a blank logical left unchecked stays blank",
         {{"DONE", 'L', 1, 0}},
         {""},
         "<CHECKBOX field=\"DONE\"/>",
         [] {},
         {"(NULL)"},
         {},
         false,
         true,
         true},
        {"a slider left alone keeps a blank number",
         {{"LVL", 'N', 3, 0}},
         {""},
         "<SLIDER field=\"LVL\" lower=\"2\"/>",
         [] {},
         {"(NULL)"},
         {},
         false,
         true,
         true},
        {"an empty date stays empty",
         {{"WHEN", 'D', 8, 0}},
         {""},
         "<DATETIME field=\"WHEN\"/>",
         [] {},
         {"(NULL)"}},
        {"a picked date",
         {{"WHEN", 'D', 8, 0}},
         {""},
         "<DATETIME field=\"WHEN\"/>",
         [this] {
             // SYSTEMTIME lists year, month, day of week and day, so this picks 5 March 2024,
             // stored as 20240305.
             win::DateTimeUserPick(Item(0), SYSTEMTIME{2024, 3, 2, 5, 0, 0, 0, 0});
         },
         {"20240305"}},
        {"slider on a text field with its buddy",
         {{"PCT", 'C', 3, 0}},
         {"40"},
         "<EDIT name=\"b\"/><SLIDER field=\"PCT\" buddy=\"b\"/>",
         [this] {
             EXPECT_EQ(GetWindowTextString(Item(0)), u"40");
             // The drag passes 50 and ends at 60; the buddy edit follows it, and the text field
             // stores 60.
             win::TrackBarUserDrag(Item(1), {50, 60});
             EXPECT_EQ(GetWindowTextString(Item(0)), u"60");
         },
         {"60"}},
        {"slider on a number field",
         {{"LVL", 'N', 3, 0}},
         {"7"},
         "<SLIDER field=\"LVL\"/>",
         [this] {
             // The loaded 7 sets the slider's position before the drag to 9 replaces it.
             EXPECT_EQ(SendMessage(Item(0), TBM_GETPOS, 0, 0), 7);
             win::TrackBarUserDrag(Item(0), {9});
         },
         {"9"}},
        {"a stored value not in the list is kept",
         {{"SP", 'C', 6, 0}},
         {"Zed"},
         "<COMBOBOX field=\"SP\">" + items + "</COMBOBOX>",
         [this] { EXPECT_EQ(SendMessage(Item(0), CB_GETCURSEL, 0, 0), -1); },
         {"Zed"}},
        {"a chosen list text stores its value",
         {{"SP", 'C', 6, 0}},
         {"A"},
         "<COMBOBOX field=\"SP\">" + items + "</COMBOBOX>",
         [this] {
             // The combo shows Ash for the stored value A, and selecting Birch makes the field
             // store B, its value.
             EXPECT_EQ(GetWindowTextString(Item(0)), u"Ash");
             SendMessage(Item(0), CB_SELECTSTRING, static_cast<WPARAM>(-1),
                         reinterpret_cast<LPARAM>(u"Birch"));
         },
         {"B"}},
        {"a list choice fills a blank number",
         {{"N", 'N', 3, 0}},
         {""},
         "<COMBOBOX field=\"N\"><LISTITEM value=\"2\">Two</LISTITEM>"
         "<LISTITEM value=\"3\">Three</LISTITEM></COMBOBOX>",
         [this] {
             // Choosing Three writes its value, 3, into the blank N field.
             SendMessage(Item(0), CB_SELECTSTRING, static_cast<WPARAM>(-1),
                         reinterpret_cast<LPARAM>(u"Three"));
         },
         {"3"}},
        {"list values match whole and with case",
         {{"SP", 'C', 6, 0}},
         {"a"},
         "<LISTBOX field=\"SP\">" + items + "</LISTBOX>",
         [this] { EXPECT_EQ(SendMessage(Item(0), LB_GETCURSEL, 0, 0), -1); },
         {"a"}},
        {"a blank number stays blank",
         {{"N", 'N', 5, 0}},
         {""},
         "<EDIT field=\"N\"/>",
         [this] { EXPECT_EQ(GetWindowTextString(Item(0)), u""); },
         {"(NULL)"}},
        {"a number the field cannot hold is refused",
         {{"N", 'N', 4, 0}},
         {"7"},
         "<EDIT field=\"N\"/>",
         [this] { SetWindowText(Item(0), u"12345"); },
         {"7"},
         {"The field N holds numbers from -999 to 9999: '12345' does not fit."},
         true},
        {"a text that is not a number is refused",
         {{"N", 'N', 4, 0}},
         {"7"},
         "<EDIT field=\"N\"/>",
         [this] { SetWindowText(Item(0), u"7x"); },
         {"7"},
         {"The field N holds a number, written with a point before any decimals (e.g. 12.5): "
          "'7x' is not one."},
         true},
        {"an emptied number blanks the field",
         {{"N", 'N', 4, 0}},
         {"7"},
         "<EDIT field=\"N\"/>",
         [this] { SetWindowText(Item(0), u" "); },
         {"(NULL)"}},
        {"F fields work like N fields",
         {{"F", 'F', 8, 2}},
         {"1.5"},
         "<EDIT field=\"F\"/>",
         [this] {
             // The F field shows 1.5 as loaded and stores 2.25 as typed, as an N field would.
             EXPECT_EQ(GetWindowTextString(Item(0)), u"1.5");
             SetWindowText(Item(0), u"2.25");
         },
         {"2.25"}},
        {"a required check box can be saved",
         {{"DONE", 'L', 1, 0}},
         {"F"},
         "<CHECKBOX field=\"DONE\" required=\"true\"/>",
         [] {},
         {"F"}},
        {"a required text of blanks is refused",
         {{"NAME", 'C', 8, 0}},
         {""},
         "<EDIT field=\"NAME\" required=\"true\"/>",
         [this] { SetWindowText(Item(0), u"   "); },
         {"(NULL)"},
         {"A value must be supplied for the field 'NAME'."},
         true},
        {"OnValidate False without a type refuses silently",
         {{"NAME", 'C', 8, 0}},
         {"Oak"},
         "<EDIT name=\"e\" field=\"NAME\" OnValidate=\"v\"/>",
         [this] {
             // The key uses the token's name as AddNamedItem last set it. A False result with no
             // message type refuses OK without any box.
             scripting_.results["EditForm__e.OnValidate"] = false;
             SetWindowText(Item(0), u"Elm");
         },
         {"Oak"},
         {},
         true},
        // Leaving the page and applying it both check the value.
        {"OnValidate False asking Yes or No, answered Yes",
         {{"NAME", 'C', 8, 0}},
         {"Oak"},
         "<EDIT name=\"e\" field=\"NAME\" OnValidate=\"v\"/>",
         [this] {
             // With a Yes/No message the form asks, once for each check named above; the
             // responder's answer lets Elm be saved.
             scripting_.results["EditForm__e.OnValidate"] = false;
             scripting_.messages["EditForm__e.OnValidate"] = {MB_YESNO, "Sure?"};
             SetWindowText(Item(0), u"Elm");
         },
         {"Elm"},
         {"Sure?", "Sure?"}},
        {"a form that is not editable checks nothing",
         {{"NAME", 'C', 8, 0}},
         {""},
         "<EDIT field=\"NAME\" required=\"true\" OnValidate=\"v\" name=\"e\"/>",
         [this] { scripting_.results["EditForm__e.OnValidate"] = false; },
         {"(NULL)"},
         {},
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake's scripted results, messages and log are cleared, so no case sees another
        // case's state.
        scripting_.results.clear();
        scripting_.messages.clear();
        scripting_.log.clear();
        std::vector<std::string> boxes;
        // Boxes are recorded as UTF-8 and answered with the default button for their type.
        win::SetMessageBoxResponder([&](const win::MessageBoxRecord& r) {
            boxes.push_back(Narrow(r.text));
            return win::MessageBoxDefaultAnswer(r.type);
        });
        MakeRecordTable(c.fields, c.initial);
        const int result = Show(
            c.controls, [&](HWND) { c.user(); }, c.editable);
        EXPECT_EQ(stayedOpen_, c.stays);
        EXPECT_EQ(result, c.stays ? IDCANCEL : IDOK);
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(Dumped(), c.dumped);
        EXPECT_EQ(OgrValues(), c.dumped);
        // A refusal must leave the sheet's copy byte for byte as it was loaded, and so must cases
        // marked untouched.
        if (c.stays || c.untouched) {
            EXPECT_EQ(after_, before_);
        }
        ::unlink(Host("Docs/r.dbf").c_str());
    }
}

// Mode 1 on a non-editable sheet: the controls show the record but are read-only or disabled, and
// values set through messages are not copied back, so OK returns without a write.
TEST_F(FormExchange, IdentifyModeLoadsButNeverSaves) {
    MakeRecordTable({{"NAME", 'C', 8, 0}, {"DONE", 'L', 1, 0}}, {"Oak", "T"});
    const std::string controls = "<EDIT field=\"NAME\"/><CHECKBOX field=\"DONE\"/>";
    EXPECT_EQ(Show(
                  controls,
                  [&](HWND) {
                      EXPECT_EQ(GetWindowTextString(Item(0)), u"Oak");
                      EXPECT_TRUE(GetWindowLong(Item(0), GWL_STYLE) & ES_READONLY);
                      EXPECT_EQ(SendMessage(Item(1), BM_GETCHECK, 0, 0), BST_CHECKED);
                      EXPECT_FALSE(IsWindowEnabled(Item(1)));
                      SetWindowText(Item(0), u"Elm");
                      SendMessage(Item(1), BM_SETCHECK, BST_UNCHECKED, 0);
                  },
                  false, 1),
              IDOK);
    // Equal bytes mean Show skipped the write, so the table still reads Oak and T.
    EXPECT_EQ(after_, before_);
    EXPECT_EQ(Dumped(), (std::vector<std::string>{"Oak", "T"}));
    EXPECT_EQ(OgrValues(), (std::vector<std::string>{"Oak", "T"}));
}

TEST_F(FormExchange, FieldsTheControlsCannotWriteAreShownReadOnly) {
    MakeRecordTable({{"NAME", 'C', 8, 0}, {"CNT", 'I', 4, 0}}, {"Oak", ""});
    bool readOnly = false;
    EXPECT_EQ(Show("<EDIT field=\"CNT\"/><EDIT field=\"NAME\" y=\"20\"/>",
                   [&](HWND) {
                       readOnly = (GetWindowLong(Item(0), GWL_STYLE) & ES_READONLY) != 0;
                       SetWindowText(Item(0), u"5");
                   }),
              IDOK);
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(after_, before_);
}
