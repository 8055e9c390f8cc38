// The Forms, Form, Pages, Page, Controls and Control objects over real form
// definitions, sheets and VBScript handlers on the null display: lookups and
// identity, the controls' values by type while the form is shown, what needs
// a shown form, closing and showing, lists filled from tables, fields of the
// record a form edits, and objects kept after their definitions are gone.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "formats/dbf/dbf_field.h"
#include "formats/dbf/dbf_table.h"
#include "forms_world.h"
#include "platform/scripting/script_engine.h"
#include "platform/win/commctrl.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/msgbox.h"
#include "platform/win/propsheet.h"
#include "resources/zres_forms.h"
#include "script/forms/form_script_objects.h"
#include "script/forms/script_control.h"
#include "script/forms/script_controls.h"
#include "script/forms/script_form.h"
#include "script/forms/script_forms.h"
#include "script/forms/script_page.h"
#include "script/forms/script_pages.h"
#include "script/script_services.h"
#include "script_objects.h"
#include "shell/forms/form_sheet.h"
#include "tests/shell/forms_fixture.h"

namespace scripttest {
namespace {

using Lines = std::vector<std::string>;

// A form of every control type on its first page.
const char* const kSurvey =
    R"(<FORM name="F" caption="Survey" OnOK="Log.Write &quot;F.OnOK&quot;&#10;If refuse Then Result = False">
<PAGE name="P1" caption="One">
<LABEL name="L" caption="Label"/>
<EDIT name="E" y="14"/>
<CHECKBOX name="C" caption="Tick" y="28"/>
<COMBOBOX name="CD" limittolist="false" y="42" sort="false" listtable="codes.dbf"><LISTITEM value="a">Alpha</LISTITEM><LISTITEM value="b">Beta</LISTITEM></COMBOBOX>
<COMBOBOX name="CL" y="56" sort="false"><LISTITEM value="a">Alpha</LISTITEM><LISTITEM value="b">Beta</LISTITEM></COMBOBOX>
<DATETIME name="D" y="70"/>
<BUTTON name="B" caption="Go" y="84" OnClick="Log.Write &quot;click&quot;"/>
<SLIDER name="S" y="98" upper="10"/>
<UPDOWN name="U" y="112"/>
<LISTBOX name="LB" y="126" height="30" sort="false"><LISTITEM value="1">One</LISTITEM><LISTITEM value="2">Two</LISTITEM><LISTITEM value="2">Deux</LISTITEM></LISTBOX>
<RADIOBUTTON name="R" caption="Radio" y="160"/>
<IMAGEBOX name="I" y="174"/>
<SUBTABLE name="T" y="190"/>
</PAGE>
<PAGE name="P2" caption="Two"><EDIT name="E2"/><BUTTON name="Self" OnClick="F_P2_Self.Value = True"/></PAGE>
</FORM>)";

class FormObjects : public FormScriptWorld {
protected:
    // Reads the forms into the host (as a layer file's FORMS), publishes
    // the collection as "Forms" and connects.
    void Read(const std::string& forms) {
        CXmlDocument& doc = LoadXml("Docs/f.xml", "<X><FORMS>" + forms + "</FORMS></X>");
        forms_ = std::make_unique<CForms>(&host_);
        forms_->ReadForms(doc.GetRoot()->FindChild(u"FORMS"), 1033);
        ComPtr<IDispatch> object = ComPtr<IDispatch>::Adopt(forms_->GetScriptObject());
        host_.AddNamedItem(u"Forms", object.Get(), 2);
        host_.SetScriptState(ScriptState::Connected);
    }
    Lines Run(const std::u16string& script) {
        TheJournal().lines.clear();
        EXPECT_TRUE(host_.ExecuteString(script.c_str()));
        return TheJournal().lines;
    }
    // Shows the form from C++; `act` runs while it is on the screen, then
    // the sheet is cancelled if it is still there.
    bool Shown(CForm* form, const std::function<void(HWND)>& act) {
        win::PushModalHook([&](HWND sheet) {
            Pump();
            act(sheet);
            if (IsWindow(sheet) && win::IsDialogRunning(sheet)) EndDialog(sheet, IDCANCEL);
        });
        return form->RunModal();
    }
};

// Forms, Pages and Controls number their items from 1, so index 0 and any index past the count
// give Nothing, and names match without regard to case. The unnamed EDITFORM is listed as
// EditForm. An array used as an index raises an error instead of giving Nothing.
TEST_F(FormObjects, LookupsPositionsAndIdentity) {
    // The SCRIPT block comes before the forms and declares the global refuse, which the OnOK
    // handler of kSurvey reads.
    Read(std::string("<SCRIPT language=\"VBScript\">Dim refuse</SCRIPT>") + kSurvey +
         "<EDITFORM><PAGE><EDIT/></PAGE></EDITFORM><QUERYFORM "
         "name=\"Q\"><PAGE><EDIT/></PAGE></QUERYFORM>");
    // On the page, P.Controls("e") Is F_P1_E and P Is F_P1 hold. The names F, F_P1 and F_P1_E are
    // never added here, so they come into the script along with the published forms.
    const Lines log =
        Run(uR"VB(
Log.Write Forms.Count
s = "" : For Each x In Forms : s = s & x.Name & "," : Next : Log.Write s
Log.Write (Forms(1) Is Forms("f")) & " " & (Forms(0) Is Nothing) & " " & (Forms(4) Is Nothing) & " " & (Forms("nope") Is Nothing) & " " & (Forms(3) Is Forms("Q"))
Set F1 = Forms("F")
Log.Write (F1.Pages Is F1.Pages) & " " & F1.Pages.Count & " " & (F1.Pages(0) Is Nothing) & " " & (F1.Pages(3) Is Nothing) & " " & (F1.Pages("p2") Is F1.Pages(2)) & " " & F1.Pages(2).Index & " " & F1.Pages(2).Caption
Set P = F1(1)
s = "" : For Each c In P.Controls : s = s & c.Name & ":" & c.Type & ":" & c.Index & " " : Next : Log.Write s
Log.Write (P.Controls(1).Parent Is P) & " " & (P.Parent Is F1) & " " & (P.Controls(0) Is Nothing) & " " & (P.Controls(14) Is Nothing) & " " & (P.Controls("e") Is F_P1_E) & " " & (P Is F_P1) & " " & (F1 Is F)
Log.Write P.Controls.Count & " " & F_P1_LB.ListCount & " " & F_P1_E.hWnd & " " & P.hWnd & " " & P.IsActive
On Error Resume Next
Set x = Forms(Array(1)) : Log.Write Err.Number : Err.Clear
Set x = F1.Pages(Array(1)) : Log.Write Err.Number : Err.Clear
)VB");
    // Worked values: three forms; two pages; thirteen controls numbered 1 to 13 in document order.
    // LB's ListCount is 3 because its items with the duplicate value "2" are both kept. Every hWnd
    // is 0 and IsActive is False while no sheet is shown.
    EXPECT_EQ(
        log, (Lines{"3", "F,EditForm,Q,", "True True True True True", "True 2 True True True 2 Two",
                    "L:LABEL:1 E:EDIT:2 C:CHECKBOX:3 CD:COMBOBOX:4 CL:COMBOBOX:5 D:DATETIME:6 "
                    "B:BUTTON:7 S:SLIDER:8 U:UPDOWN:9 LB:LISTBOX:10 R:RADIOBUTTON:11 I:IMAGEBOX:12 "
                    "T:SUBTABLE:13 ",
                    "True True True True True True True", "13 3 0 0 False", "5", "5"}));
}

// Without a sheet on the screen: members that need windows refuse, the
// definitions' members work, and what is written to them is kept or not as
// the sheet will use it.
TEST_F(FormObjects, WhatAFormThatIsNotShownAnswers) {
    // EditForm and Q are added so that Show can be tried on forms of those kinds as well.
    Read(std::string(kSurvey) +
         "<EDITFORM><PAGE><EDIT/></PAGE></EDITFORM><QUERYFORM "
         "name=\"Q\"><PAGE><EDIT/></PAGE></QUERYFORM>");
    // T logs the label with the pending error number in hex, then clears it, so each call reports
    // only the member just before it.
    const Lines log =
        Run(uR"VB(
On Error Resume Next
Sub T(label)
  Log.Write label & " " & Hex(Err.Number)
  Err.Clear
End Sub
v = F_P1_E.Value : T "Value"
F_P1_E.Value = 1 : T "Value="
v = F_P1_E.Text : T "Text"
v = F_P1_E.Visible : T "Visible"
F_P1_E.Enabled = False : T "Enabled="
F_P1_E.SetFocus : T "SetFocus"
h = F.hWnd : T "Form.hWnd"
m = F.Mode : T "Mode"
Set a = F.ActivePage : T "ActivePage"
i = F_P1_CL.ListIndex : T "ListIndex"
F_P1_CL.Clear : T "Clear"
n = F_P1_E.ListCount : T "ListCount of an edit"
F_P1_E.AddItem "x", "y" : T "AddItem to an edit"
v = F_P1_CL.ListValues(0) : T "ListValues(0)"
v = F_P1_CL.ListValues(1) : T "ListValues(1)"
v = F_P1_CL.ListText(3) : T "ListText(3)"
v = F_P1_E.Properties("x") : T "Properties(x)"
Log.Write F_P1_CD.Properties("ListTable") & " " & F_P1_E.Properties("listtable") & "."
ok = F_P1.Validate : Log.Write "Validate " & ok & " " & Hex(Err.Number)
F_P1.Activate : T "Activate"
F.Close True : T "Close"
Set x = F_P1_E.Field : T "Field " & (x Is Nothing)
Set x = F.Fields : T "Fields " & (x Is Nothing)
ok = 7 : ok = EditForm.Show : T "EditForm.Show " & ok
ok = 7 : ok = Q.Show : T "Q.Show " & ok
F.Caption = "Renamed" : F_P2.Caption = "Second"
Log.Write F.Caption & " " & F_P2.Caption
F_P1_CL.AddItem "  c ", " Gamma  "
F_P1_LB.RemoveItem "2"
F_P1_E.RemoveItem "2" : T "RemoveItem from an edit"
Log.Write F_P1_CL.ListCount & " " & F_P1_LB.ListCount
)VB");
    // Members that need a control's window raise one error, and the form's sheet-bound members
    // raise another. Show on EditForm and Q raises before assigning, so ok stays 7. After
    // F.Caption = "Renamed" the caption still reads "Survey", but the page keeps "Second". After
    // the script, CL has 3 items (2 plus the added one). LB has 1 item because RemoveItem "2"
    // removed both items with that value.
    EXPECT_EQ(log, (Lines{"Value 46",
                          "Value= 46",
                          "Text 46",
                          "Visible 46",
                          "Enabled= 46",
                          "SetFocus 46",
                          "Form.hWnd 80004005",
                          "Mode 80004005",
                          "ActivePage 80004005",
                          "ListIndex 80004005",
                          "Clear 80004005",
                          "ListCount of an edit 1AE",
                          "AddItem to an edit 1AE",
                          "ListValues(0) 5",
                          "ListValues(1) 1BD",
                          "ListText(3) 5",
                          "Properties(x) 5",
                          "\\Docs\\codes.dbf .",
                          "Validate False 0",
                          "Activate 0",
                          "Close 0",
                          "Field True 0",
                          "Fields True 0",
                          "EditForm.Show 7 1BD",
                          "Q.Show 7 1BD",
                          "Survey Second",
                          "RemoveItem from an edit 1AE",
                          "3 1"}));
    // GetAt is zero-based on the C++ side, while the script's Forms(1) names the same form.
    CForm* form = forms_->GetAt(0);
    // Even after the script's write, the definition's caption reads "Survey"; the test checks this
    // directly.
    EXPECT_EQ(form->Caption(), u"Survey");  // a form's caption is the sheet's, not the definition's
    EXPECT_EQ(form->GetPage(1)->m_caption, u"Second");
    // The first argument is the page index, zero-based, so 0 is P1. The item added by the script
    // was trimmed on both sides: "  c " became "c" and " Gamma  " became "Gamma".
    const CValueTextList& items = form->FindControlByName(0, u"CL")->Items();
    EXPECT_EQ(items.At(2).value, u"c");
    EXPECT_EQ(items.At(2).text, u"Gamma");
}

// The value of each control type read and written while the form is
// shown, and the form's and pages' members that need the sheet.
TEST_F(FormObjects, ValuesByControlTypeWhileShown) {
    Read(kSurvey);
    // Show and P are defined in the host's global scope before the form is shown, so each later
    // Run can call them. P logs a refused write and then the value read back, so a refusal also
    // shows that the old value stayed.
    ASSERT_TRUE(
        host_.ExecuteString(uR"VB(
Function Show(name)
  v = F_P1.Controls(name).Value
  If IsEmpty(v) Then
    Show = name & " Empty"
  ElseIf VarType(v) = vbDate Then
    Show = name & " Date " & Year(v) & "-" & Month(v) & "-" & Day(v)
  Else
    Show = name & " " & TypeName(v) & " " & v
  End If
End Function
Sub P(name, value)
  On Error Resume Next
  F_P1.Controls(name).Value = value
  If Err.Number <> 0 Then Log.Write name & " refused " & Err.Number
  Log.Write Show(name)
End Sub
)VB"));
    CForm* form = forms_->GetAt(0);
    Lines values, members;
    HWND checkBox = nullptr, edit = nullptr;
    // Every script below runs while the sheet is on the screen, because window-backed values need
    // their controls' windows.
    Shown(form, [&](HWND sheet) {
        // Each P call gives its own worked result in the expected list below. For example, P "CL",
        // "zz" is refused and CL still reads "b". P "B", True fires the button's OnClick, which
        // logs "click".
        values =
            Run(uR"VB(
Log.Write Show("L") & "|" & Show("R") & "|" & Show("C") & "|" & Show("CD") & "|" & Show("D")
P "C", True
P "C", "maybe"
P "CL", "b"
Log.Write F_P1_CL.Text & " " & F_P1_CL.ListIndex
P "CL", "zz"
P "CD", "free text"
F_P1_CD.ListIndex = 1
Log.Write Show("CD") & " " & F_P1_CD.Text
P "LB", "2"
Log.Write F_P1_LB.Text & " " & F_P1_LB.ListIndex
P "LB", "9"
P "D", #3/5/2024#
P "D", Empty
P "D", "not a date"
P "B", True
P "B", False
P "B", "nonsense"
P "S", 7
P "S", "x"
P "I", "pic.bmp"
P "E", 12.5
On Error Resume Next
F_P1_CL.Text = "x" : Log.Write "Text= " & Hex(Err.Number) : Err.Clear
F_P1_E.Text = "typed" : Log.Write F_P1_E.Value
)VB");
        // The handles are taken while the sheet exists; the checks after it closes need the
        // windows to be gone.
        checkBox = form->FindControlByName(0, u"C")->Hwnd();
        edit = form->FindControlByName(0, u"E")->Hwnd();
        // An automatic three-state box takes and gives its state as a number.
        SetWindowLong(checkBox, GWL_STYLE,
                      (GetWindowLong(checkBox, GWL_STYLE) & ~BS_TYPEMASK) | BS_AUTO3STATE);
        // at(0) keeps only the first journal line, the Show result that P writes when the write is
        // accepted.
        values.push_back(Run(u"P \"C\", 2").at(0));
        // These checks need the live sheet: hWnd, Mode, ActivePage, the captions written to the
        // sheet, Activate and Validate on P2, and the edit's Visible and Enabled.
        members =
            Run(uR"VB(
Log.Write (F.hWnd <> 0) & " " & F.Mode & " " & F.ActivePage.Name & " " & F.Caption & " " & F_P1.IsActive & " " & F_P2.IsActive
F.Caption = "Live"
F_P1.Caption = "Uno"
Log.Write F.Caption & " " & F_P1.Caption & " " & (F_P1.hWnd <> 0) & " " & (F_P1_E.hWnd <> 0)
F_P2.Activate
Log.Write F.ActivePage.Name & " " & F_P2.IsActive & " " & F_P2.Validate
F_P1_E.Visible = False : F_P1_E.Enabled = False
Log.Write F_P1_E.Visible & " " & F_P1_E.Enabled
)VB");
        // Writing F.Caption while the form is shown retitles the sheet window itself.
        EXPECT_EQ(GetWindowTextString(sheet), u"Live");
        EXPECT_FALSE(IsWindowVisible(edit));
    });
    // The button logs "click" only once, for True. False and "nonsense" are accepted without a
    // click, and the button still reads Integer 0. The slider does not refuse "x" and keeps 7. The
    // date control accepts Empty but refuses a non-date string. The edit's 12.5 reads back as the
    // String "12.5".
    EXPECT_EQ(values, (Lines{"L String Label|R String Radio|C Boolean False|CD Empty|D Empty",
                             "C Boolean True",
                             "C refused 5",
                             "C Boolean True",
                             "CL String b",
                             "Beta 1",
                             "CL refused 5",
                             "CL String b",
                             "CD Empty",
                             "CD String b Beta",
                             "LB String 2",
                             "Two 1",
                             "LB refused 5",
                             "LB String 2",
                             "D Date 2024-3-5",
                             "D Empty",
                             "D refused 5",
                             "D Empty",
                             "click",
                             "B Integer 0",
                             "B Integer 0",
                             "B Integer 0",
                             "S Long 7",
                             "S Long 7",
                             "I String pic.bmp",
                             "E String 12.5",
                             "Text= 1AE",
                             "typed",
                             "C Integer 2"}));
    // Mode is 0 for a form shown through RunModal. Once P2 is activated it becomes both ActivePage
    // and active, and it validates True.
    EXPECT_EQ(members, (Lines{"True 0 P1 Survey True False", "Live Uno True True", "P2 True True",
                              "False False"}));
    // After the sheet has closed, the definitions still hold what was written while it was shown:
    // the edit's number 12.5 and the three-state box's 2.
    const CFormControl& e = *form->FindControlByName(0, u"E");
    EXPECT_EQ(e.Number(), 12.5);
    EXPECT_EQ(form->FindControlByName(0, u"C")->Integer(), 2);
    // Once the sheet is gone its windows are too; the definitions keep the
    // page's caption but not the form's.
    EXPECT_EQ(Run(uR"VB(
On Error Resume Next
v = F_P1_E.Value : Log.Write Err.Number : Err.Clear
Log.Write F.Caption & " " & F_P1.Caption & " " & F_P1_E.hWnd
)VB"),
              (Lines{"70", "Survey Uno 0"}));
}

// Close(True) ends the sheet only when its OK is accepted; Close(False)
// always ends it; a shown form is not shown again.
TEST_F(FormObjects, CloseAndShowFromScripts) {
    // The form's OnOK handler runs in host_, where the refuse global lives, even though Show is
    // called from the second host.
    Read(kSurvey);
    CForm* form = forms_->GetAt(0);
    // The script that shows the form runs in a second host; the form's own
    // handlers run in theirs.
    CScriptHost other;
    // This host holds only F and Log, so whatever it logs comes from its own Show call.
    ASSERT_TRUE(other.StartEngine(u"VBScript"));
    // The ComPtr takes over the reference that GetScriptObject returns for the form.
    ComPtr<IDispatch> object = ComPtr<IDispatch>::Adopt(form->GetScriptObject());
    other.AddNamedItem(u"F", object.Get(), 2);
    // log_ is the same Log object host_ uses, so lines from both hosts go to the one journal.
    other.AddNamedItem(u"Log", log_.Get(), 2);
    other.SetScriptState(ScriptState::Connected);
    // Each row sets refuse, runs whileShown inside the sheet, and gives the expected log and
    // whether the sheet was still running afterwards.
    struct Row {
        const char* name;
        bool refuse;
        std::u16string whileShown;
        Lines log;
        bool stillShown;  // after whileShown
    };
    // Only the second row ends with Show giving True: OnOK runs and accepts. In the first row OnOK
    // sets Result to False, and the sheet stays. Close False and a bare Close end the sheet
    // without running OnOK.
    const std::vector<Row> rows = {
        {"OK refused by OnOK keeps the sheet", true, u"F.Close True", {"F.OnOK"}, true},
        {"OK accepted ends it", false, u"F.Close True", {"F.OnOK"}, false},
        {"Cancel ends it", true, u"F.Close False", {}, false},
        {"Cancel by default", true, u"F.Close", {}, false},
        {"a shown form is not shown again",
         false,
         u"On Error Resume Next\nok = 7 : ok = F.Show : Log.Write Err.Number & \" \" & ok",
         {"70 7"},
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // OnOK runs in host_, so the refuse value it reads is set there and not in the other host.
        host_.ExecuteString(row.refuse ? u"refuse = True" : u"refuse = False");
        bool stillShown = false;
        Lines log;
        // A new hook is pushed for each row, because each row shows the form again.
        win::PushModalHook([&](HWND sheet) {
            Pump();
            log = Run(row.whileShown);
            // This second pump lets a close asked for by the script take effect before stillShown
            // is judged.
            Pump();
            stillShown = IsWindow(sheet) && win::IsDialogRunning(sheet);
            // A sheet the row left running is cancelled so that F.Show can return and the loop can
            // go on.
            if (stillShown) EndDialog(sheet, IDCANCEL);
        });
        // The journal is cleared after the hook's Run, so its last line is the "shown ..." line
        // written by the other host.
        TheJournal().lines.clear();
        ASSERT_TRUE(other.ExecuteString(u"Log.Write \"shown \" & F.Show"));
        EXPECT_EQ(log, row.log);
        EXPECT_EQ(stillShown, row.stillShown);
        // Only Close True with OnOK accepting counts as OK; every other row ends in cancel, and
        // Show gives False.
        const bool ok = !row.refuse && row.whileShown == u"F.Close True";
        EXPECT_EQ(TheJournal().lines.back(), ok ? "shown True" : "shown False");
        // Whether the form was accepted or cancelled, the form no longer holds a sheet once Show
        // has returned.
        EXPECT_EQ(form->GetSheet(), nullptr);
    }
    // The engine is stopped while the form object it holds is still alive, before forms_ goes away
    // with the fixture.
    other.StopEngine();
}

// A button whose handler clicks it again ends at the script depth limit
// with one error box; nothing overflows and the sheet goes on.
TEST_F(FormObjects, ASelfClickingButtonEndsAtTheDepthLimit) {
    Read(kSurvey);
    // Self's OnClick sets its own Value to True, which clicks it again. The clicking therefore
    // recurses until the script engine stops it.
    Shown(forms_->GetAt(0), [&](HWND) {
        TheJournal().lines.clear();
        // P2 is activated first because Self lies on the second page.
        host_.ExecuteString(u"F_P2.Activate\nF_P2_Self.Value = True");
        // After the error has unwound, no script call is left open.
        EXPECT_EQ(ScriptNestingDepth(), 0);
    });
    const Lines& log = TheJournal().lines;
    // The only journal line is the one error report, and it carries the engine's out-of-stack
    // message.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Out of stack space"), std::string::npos) << log[0];
}

// Marks a row of a host table deleted, as the engines do.
void DeleteRow(const std::string& path, int row) {
    // The file is opened for both reading and writing, so that one byte can be changed in place
    // without truncating the file.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char header[12];
    f.read(reinterpret_cast<char*>(header), sizeof header);
    // In the dBase header, bytes 8–9 hold the header length and bytes 10–11 hold the record
    // length, each as a little-endian 16-bit number.
    const int headerLength = header[8] | header[9] << 8;
    const int recordLength = header[10] | header[11] << 8;
    // Records start right after the header. Row 3 is therefore the fourth record, at headerLength
    // + 3 * recordLength; in ListsFilledFromATable that is the row "4 Four".
    f.seekp(headerLength + row * recordLength);
    // The first byte of a dBase record is its deletion flag, and '*' marks the record as deleted.
    f.put('*');
}

TEST_F(FormObjects, ListsFilledFromATable) {
    // This makes a numeric CODE field and a character NAME field, with rows 1 to 5.
    MakeTable("Docs/codes.dbf", {{"-n", "CODE", "4", "0"}, {"-s", "NAME", "10"}},
              {{"1", "One"}, {"2", "Two"}, {"3", "Three"}, {"4", "Four"}, {"5", "Five"}});
    // Host maps the script path to the file on disk, so the row is marked deleted before the form
    // reads its list table.
    DeleteRow(Host("Docs/codes.dbf"), 3);
    // The forms are read after the table exists. CD's listtable therefore loads the four live rows
    // next to its two items, and CD starts with 6 items.
    Read(kSurvey);
    CForm* form = forms_->GetAt(0);
    // Worked counts: LB with "[CODE] > 2" adds 3 and 5, which is 2, since the deleted row 4 is
    // skipped. CL adds all four live rows, and lower-case field names still match. Each failing
    // call leaves n at 7, so the call raised before returning anything. The totals are 3+2 = 5 for
    // LB, 2+4 = 6 for CL, and CD unchanged at 6.
    const Lines log =
        Run(uR"VB(
On Error Resume Next
n = F_P1_LB.AddItemsFromTable("\Docs\codes.dbf", "CODE", "NAME", "[CODE] > 2") : Log.Write n & " " & Err.Number : Err.Clear
n = F_P1_CL.AddItemsFromTable("\Docs\codes.dbf", "code", "name") : Log.Write n & " " & Err.Number : Err.Clear
n = 7 : n = F_P1_CD.AddItemsFromTable("\Docs\codes.dbf", "CODE", "NOPE") : Log.Write n & " " & Err.Number : Err.Clear
n = 7 : n = F_P1_CD.AddItemsFromTable("codes.dbf", "CODE", "NAME") : Log.Write n & " " & Hex(Err.Number) : Err.Clear
n = 7 : n = F_P1_CD.AddItemsFromTable("\Docs\codes.dbf", "CODE", "NAME", "[CODE] >") : Log.Write n & " " & Err.Number & " " & Err.Description : Err.Clear
n = 7 : n = F_P1_E.AddItemsFromTable("\Docs\codes.dbf", "CODE", "NAME") : Log.Write n & " " & Hex(Err.Number) : Err.Clear
Log.Write F_P1_LB.ListCount & " " & F_P1_CL.ListCount & " " & F_P1_CD.ListCount
)VB");
    // The deleted row (4) is skipped; a field the table lacks and a path
    // that names no table change nothing; a qualifier that does not compile
    // is the caller's error, with no box. (CD had its two items and the four
    // rows of its list table when the form was read.)
    EXPECT_EQ(log, (Lines{"2 0", "4 0", "7 5", "7 80004005", "7 1023 Expected expression", "7 1AE",
                          "5 6 6"}));
    // The rows added from the table follow LB's three original items, so zero-based At(3) and
    // At(4) are the first and last rows added.
    const CValueTextList& lb = form->FindControlByName(0, u"LB")->Items();
    ASSERT_EQ(lb.Count(), 5);
    EXPECT_EQ(lb.At(3).value + u"=" + lb.At(3).text, u"3=Three");
    EXPECT_EQ(lb.At(4).value + u"=" + lb.At(4).text, u"5=Five");
    // Shown, the window is refilled at once.
    Shown(form, [&](HWND) {
        // The qualifier's doubled quotes give "[NAME] = "Five"" to the table code. Only one row
        // matches, so the call returns 1.
        EXPECT_EQ(Run(u"n = F_P1_CL.AddItemsFromTable(\"\\Docs\\codes.dbf\", \"CODE\", \"NAME\", "
                      u"\"[NAME] = \"\"Five\"\"\")\n"
                      u"Log.Write n"),
                  (Lines{"1"}));
        HWND cl = form->FindControlByName(0, u"CL")->Hwnd();
        // The combo box window holds all 7 items (CL's 6 plus the one just added), so the whole
        // list reaches the window as soon as the item is added.
        EXPECT_EQ(SendMessage(cl, CB_GETCOUNT, 0, 0), 7);
    });
}

// A form bound to a record: Form.Fields and Control.Field read and write
// the record the sheet edits; the sheet's exchange writes its controls'
// fields over it when it saves; what was handed out fails once the sheet
// has gone.
TEST_F(FormObjects, FieldsOfTheRecordBeingEdited) {
    // N is numeric with 10 digits, 2 of them decimals. NAME and NOTE are character fields, and
    // record 0 holds 3.5, Alpha and old.
    MakeTable("Docs/rec.dbf", {{"-n", "N", "10", "2"}, {"-s", "NAME", "10"}, {"-s", "NOTE", "10"}},
              {{"3.5", "Alpha", "old"}});
    // E is bound to the field N; Free is bound to no field, so its Field is Nothing.
    Read(
        R"(<FORM name="F"><PAGE name="P"><EDIT name="E" field="N"/><EDIT name="Free"/></PAGE></FORM>)");
    CForm* form = forms_->GetAt(0);
    CDbfTable table;
    // The test opens the table itself, read-write, and supplies the record buffer that the sheet
    // edits.
    ASSERT_TRUE(table.Open(u"\\Docs\\rec.dbf", kDbfReadWrite));
    std::vector<uint8_t> record(static_cast<size_t>(DbfGetRecordLength(table.Table())) + 1);
    // Record 0 is read into the buffer that the sheet and the script's Fields will both change.
    ASSERT_TRUE(DbfReadRecord(table.Table(), 0, record.data()));
    // The source names the open table and the buffer that holds record 0; its third member is left
    // null.
    FormRecordSource source{&table, record.data(), nullptr};
    Lines log;
    {
        // The sheet is built directly on the record source, not through RunModal; the Mode the
        // script logs is 2.
        CFormPropertySheet sheet(form, &source, true, 2, IDS_UNTITLED_FORM);
        // The hook writes through Fields and the bound edit, then presses OK, so the save runs
        // from inside the modal loop.
        win::PushModalHook([&](HWND h) {
            Pump();
            log =
                Run(uR"VB(
Set keep = F.Fields
Log.Write TypeName(F_P_E.Field) & " " & F_P_E.Field.Name & " " & F_P_E.Field.Value & " " & F.Fields.Count & " " & (F_P_Free.Field Is Nothing) & " " & (F.Fields.Shape Is Nothing)
F.Fields("NOTE") = "script"
F.Fields("N") = 99
F_P_E.Value = "12.50"
Log.Write F.Mode & " " & F.Fields("NOTE") & " " & keep("N")
)VB");
            // Pressing OK starts the sheet's exchange, which writes each bound control's value
            // into its field in the record.
            SendMessage(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            Pump();
        });
        // The sheet lives in this inner scope, so by the checks below it has been destroyed and
        // has let go of the record source.
        EXPECT_EQ(sheet.DoModal(), IDOK);
    }
    // F_P_E.Field is a Field named N holding 3.5, and the record has 3 fields. keep("N") reads the
    // 99 just written, through the Fields object kept before the writes.
    EXPECT_EQ(log, (Lines{"Field N 3.5 3 True True", "2 script 99"}));
    // The bound edit's value is saved over the script's write to its field;
    // the field no control shows keeps the script's value.
    EXPECT_EQ(text::Trim(DbfGetString(table.Table(), 0, record.data())), u"12.50");
    EXPECT_EQ(text::Trim(DbfGetString(table.Table(), 2, record.data())), u"script");
    EXPECT_EQ(form->GetRecordSource(), nullptr);
    EXPECT_EQ(Run(uR"VB(
On Error Resume Next
v = keep("N") : Log.Write Hex(Err.Number) : Err.Clear
Set x = F.Fields : Log.Write "" & (x Is Nothing)
Set x = F_P_E.Field : Log.Write "" & (x Is Nothing)
)VB"),
              (Lines{"80004005", "True", "True"}));
}

// Objects a script keeps outlive their definitions: every member then fails
// and nothing reads freed memory (the asan preset runs this).
TEST_F(FormObjects, ObjectsKeptPastTheirDefinitions) {
    Read(kSurvey);
    // References to every level of the object tree are kept in script globals before their
    // definitions go away.
    ASSERT_TRUE(
        host_.ExecuteString(uR"VB(
Set KFs = Forms
Set KF = Forms(1)
Set KPs = KF.Pages
Set KP = KPs(1)
Set KCs = KP.Controls
Set KC = KCs("CL")
)VB"));
    // DeleteForms drops the definitions while the CForms object remains. Each kept object then
    // raises on every member instead of reaching a removed definition.
    forms_->DeleteForms();
    EXPECT_EQ(Run(uR"VB(
On Error Resume Next
Sub T(label)
  Log.Write label & " " & Hex(Err.Number)
  Err.Clear
End Sub
n = KFs.Count : T "Forms.Count"
Set x = KFs(1) : T "Forms(1)"
n = KF.Name : T "Form.Name"
Set x = KF.Pages : T "Form.Pages"
n = KPs.Count : T "Pages.Count"
n = KP.Caption : T "Page.Caption"
Set x = KP.Parent : T "Page.Parent"
n = KCs.Count : T "Controls.Count"
n = KC.Name : T "Control.Name"
n = KC.ListCount : T "Control.ListCount"
KC.AddItem "a", "b" : T "Control.AddItem"
Set x = KC.Parent : T "Control.Parent"
)VB"),
              (Lines{"Forms.Count 80004005", "Forms(1) 80004005", "Form.Name 80004005",
                     "Form.Pages 80004005", "Pages.Count 80004005", "Page.Caption 80004005",
                     "Page.Parent 80004005", "Controls.Count 80004005", "Control.Name 80004005",
                     "Control.ListCount 80004005", "Control.AddItem 80004005",
                     "Control.Parent 80004005"}));
    // Destroying the CForms object too leaves the kept collection still answering, with the same
    // error.
    forms_.reset();
    EXPECT_EQ(Run(u"On Error Resume Next\nn = KFs.Count : Log.Write Hex(Err.Number)"),
              (Lines{"80004005"}));
}

// Every member of the forms' six interfaces, called from VBScript while the
// form is shown: a get gives its declared type, a put reads back, a method
// runs. A member without a row fails the test.
TEST_F(FormObjects, EveryMemberFromVBScript) {
    // The one-row table gives CL's AddItemsFromTable a row to add.
    MakeTable("Docs/codes.dbf", {{"-n", "CODE", "4", "0"}, {"-s", "NAME", "10"}}, {{"1", "One"}});
    // The second form G is never shown, so Close can be called on it without ending the sheet of
    // F, which stays on the screen for every row.
    Read(std::string(kSurvey) + "<FORM name=\"G\"><PAGE><EDIT/></PAGE></FORM>");
    struct Row {
        const char* key;       // interface, member, kind
        const char16_t* code;  // leaves its result in v
        const char* expected;  // TypeName of an object, else VarType; then Err.Number
    };
    // The rows run in order on shared objects, so later rows see earlier rows' effects: AddItem
    // adds "z", and RemoveItem later removes it. Show fails because F is already shown.
    const std::vector<Row> rows = {
        {"IForms._NewEnum get", u"For Each x In Fs : v = v + 1 : Next", "2 0"},
        {"IForms.Count get", u"v = Fs.Count", "3 0"},
        {"IForms.Item call", u"Set v = Fs.Item(\"g\")", "Form 0"},
        {"IForm.Pages get", u"Set v = Fm.Pages", "Pages 0"},
        {"IForm.Name get", u"v = Fm.Name", "8 0"},
        {"IForm.Caption get", u"v = Fm.Caption", "8 0"},
        {"IForm.Caption put", u"Fm.Caption = 5 : v = Fm.Caption", "8 0"},
        {"IForm.hWnd get", u"v = Fm.hWnd", "3 0"},
        {"IForm.Fields get", u"Set v = Fm.Fields", "Nothing 0"},
        {"IForm.Mode get", u"v = Fm.Mode", "2 0"},
        {"IForm.ActivePage get", u"Set v = Fm.ActivePage", "Page 0"},
        {"IForm.Show call", u"v = Fm.Show", "0 70"},
        {"IForm.Close call", u"G.Close True", "0 0"},
        {"IPages._NewEnum get", u"For Each x In Ps : v = v + 1 : Next", "2 0"},
        {"IPages.Count get", u"v = Ps.Count", "3 0"},
        {"IPages.Item call", u"Set v = Ps.Item(2)", "Page 0"},
        {"IPage.Controls get", u"Set v = P.Controls", "Controls 0"},
        {"IPage.Name get", u"v = P.Name", "8 0"},
        {"IPage.Index get", u"v = P.Index", "3 0"},
        {"IPage.Caption get", u"v = P.Caption", "8 0"},
        {"IPage.Caption put", u"P.Caption = \"Uno\" : v = P.Caption", "8 0"},
        {"IPage.hWnd get", u"v = P.hWnd", "3 0"},
        {"IPage.Parent get", u"Set v = P.Parent", "Form 0"},
        {"IPage.IsActive get", u"v = P.IsActive", "11 0"},
        {"IPage.Activate call", u"P.Activate", "0 0"},
        {"IPage.Validate call", u"v = P.Validate", "11 0"},
        {"IControls._NewEnum get", u"For Each x In Cs : v = v + 1 : Next", "2 0"},
        {"IControls.Count get", u"v = Cs.Count", "3 0"},
        {"IControls.Item call", u"Set v = Cs.Item(\"cl\")", "Control 0"},
        {"IControl.Value get", u"v = C.Value", "8 0"},
        {"IControl.Value put", u"C.Value = 12 : v = C.Value", "8 0"},
        {"IControl.Visible get", u"v = C.Visible", "11 0"},
        {"IControl.Visible put", u"C.Visible = True : v = C.Visible", "11 0"},
        {"IControl.Enabled get", u"v = C.Enabled", "11 0"},
        {"IControl.Enabled put", u"C.Enabled = True : v = C.Enabled", "11 0"},
        {"IControl.Name get", u"v = C.Name", "8 0"},
        {"IControl.Text get", u"v = CL.Text", "8 0"},
        {"IControl.Text put", u"C.Text = \"t\" : v = C.Text", "8 0"},
        {"IControl.Index get", u"v = C.Index", "3 0"},
        {"IControl.hWnd get", u"v = C.hWnd", "3 0"},
        {"IControl.Parent get", u"Set v = C.Parent", "Page 0"},
        {"IControl.Type get", u"v = C.Type", "8 0"},
        {"IControl.ListCount get", u"v = CL.ListCount", "3 0"},
        {"IControl.ListIndex get", u"v = CL.ListIndex", "3 0"},
        {"IControl.ListIndex put", u"CL.ListIndex = 1 : v = CL.ListIndex", "3 0"},
        {"IControl.ListValues get", u"v = CL.ListValues(1)", "0 445"},
        {"IControl.ListValues put", u"CL.ListValues(1) = \"x\"", "0 445"},
        {"IControl.ListText get", u"v = CL.ListText(1)", "0 445"},
        {"IControl.ListText put", u"CL.ListText(1) = \"x\"", "0 445"},
        {"IControl.Field get", u"Set v = C.Field", "Nothing 0"},
        {"IControl.Properties get", u"v = CL.Properties(\"listtable\")", "8 0"},
        {"IControl.AddItem call", u"CL.AddItem \"z\", \"Zed\" : v = CL.ListCount", "3 0"},
        {"IControl.AddItemsFromTable call",
         u"v = CL.AddItemsFromTable(\"\\Docs\\codes.dbf\", \"CODE\", \"NAME\")", "3 0"},
        {"IControl.SetFocus call", u"C.SetFocus", "0 0"},
        {"IControl.Clear call", u"CL.Clear : v = CL.ListCount", "3 0"},
        {"IControl.RemoveItem call", u"CL.RemoveItem \"z\"", "0 0"},
    };
    // Each interface member, named as interface, member and kind, must have exactly one row. A
    // member added to any of the six descriptors without a row fails here.
    std::set<std::string> keys;
    for (const Row& r : rows) keys.insert(r.key);
    for (const InterfaceDesc* d :
         {&CScriptForms::Desc(), &CScriptForm::Desc(), &CScriptPages::Desc(), &CScriptPage::Desc(),
          &CScriptControls::Desc(), &CScriptControl::Desc()})
        for (const MemberDesc& m : d->members) {
            // Any kind other than a function or a property get counts as a put.
            const char* kind = m.kind == INVOKE_FUNC          ? " call"
                               : m.kind == INVOKE_PROPERTYGET ? " get"
                                                              : " put";
            EXPECT_EQ(keys.count(text::ToUtf8(d->name + u"." + m.name) + kind), 1u)
                << "no row for " << text::ToUtf8(d->name + u"." + m.name) << kind;
        }
    // The short names are set before the sheet is shown, so every row can use them.
    ASSERT_TRUE(
        host_.ExecuteString(uR"VB(
Set Fs = Forms : Set Fm = Forms("F") : Set Ps = Fm.Pages : Set P = F_P1 : Set Cs = P.Controls
Set C = F_P1_E : Set CL = F_P1_CL
)VB"));
    // All rows run inside one showing of F; Mode, hWnd and the window-backed values need the live
    // sheet.
    Shown(forms_->GetAt(0), [&](HWND) {
        for (const Row& r : rows) {
            SCOPED_TRACE(r.key);
            // v is reset to Empty for each row. An object is reported by its TypeName and anything
            // else by its VarType, followed by the error number left by On Error Resume Next.
            const Lines log = Run(u"On Error Resume Next\nv = Empty\n" + std::u16string(r.code) +
                                  u"\nIf IsObject(v) Then t = TypeName(v) Else t = VarType(v)\n"
                                  u"Log.Write t & \" \" & Err.Number");
            EXPECT_EQ(log, (Lines{r.expected}));
        }
    });
}

// The gets and methods of the same interfaces from JScript: typeof of what
// each gives, or the error it raises.
TEST_F(FormObjects, GetsAndMethodsFromJScript) {
    // The same one-row table as in the VBScript test gives AddItemsFromTable a row to add.
    MakeTable("Docs/codes.dbf", {{"-n", "CODE", "4", "0"}, {"-s", "NAME", "10"}}, {{"1", "One"}});
    Read(std::string(kSurvey) + "<FORM name=\"G\"><PAGE><EDIT/></PAGE></FORM>");
    struct Row {
        const char* key;
        const char16_t* code;  // leaves its result in v
        const char* expected;
    };
    const std::vector<Row> rows = {
        {"IForms._NewEnum get",
         u"v = 0; for (var e = new Enumerator(Fs); !e.atEnd(); e.moveNext()) v++;", "number"},
        {"IForms.Count get", u"v = Fs.Count;", "number"},
        {"IForms.Item call", u"v = Fs.Item(\"g\");", "object"},
        {"IForm.Pages get", u"v = Fm.Pages;", "object"},
        {"IForm.Name get", u"v = Fm.Name;", "string"},
        {"IForm.Caption get", u"v = Fm.Caption;", "string"},
        {"IForm.hWnd get", u"v = Fm.hWnd;", "number"},
        {"IForm.Fields get", u"v = Fm.Fields;", "object"},
        {"IForm.Mode get", u"v = Fm.Mode;", "number"},
        {"IForm.ActivePage get", u"v = Fm.ActivePage;", "object"},
        {"IForm.Show call", u"v = Fm.Show();", "error 80070005"},
        {"IForm.Close call", u"v = G.Close(true);", "undefined"},
        {"IPages._NewEnum get",
         u"v = 0; for (var e = new Enumerator(Ps); !e.atEnd(); e.moveNext()) v++;", "number"},
        {"IPages.Count get", u"v = Ps.Count;", "number"},
        {"IPages.Item call", u"v = Ps.Item(2);", "object"},
        {"IPage.Controls get", u"v = P.Controls;", "object"},
        {"IPage.Name get", u"v = P.Name;", "string"},
        {"IPage.Index get", u"v = P.Index;", "number"},
        {"IPage.Caption get", u"v = P.Caption;", "string"},
        {"IPage.hWnd get", u"v = P.hWnd;", "number"},
        {"IPage.Parent get", u"v = P.Parent;", "object"},
        {"IPage.IsActive get", u"v = P.IsActive;", "boolean"},
        {"IPage.Activate call", u"v = P.Activate();", "undefined"},
        {"IPage.Validate call", u"v = P.Validate();", "boolean"},
        {"IControls._NewEnum get",
         u"v = 0; for (var e = new Enumerator(Cs); !e.atEnd(); e.moveNext()) v++;", "number"},
        {"IControls.Count get", u"v = Cs.Count;", "number"},
        {"IControls.Item call", u"v = Cs.Item(\"cl\");", "object"},
        {"IControl.Value get", u"v = C.Value;", "string"},
        {"IControl.Visible get", u"v = C.Visible;", "boolean"},
        {"IControl.Enabled get", u"v = C.Enabled;", "boolean"},
        {"IControl.Name get", u"v = C.Name;", "string"},
        {"IControl.Text get", u"v = CL.Text;", "string"},
        {"IControl.Index get", u"v = C.Index;", "number"},
        {"IControl.hWnd get", u"v = C.hWnd;", "number"},
        {"IControl.Parent get", u"v = C.Parent;", "object"},
        {"IControl.Type get", u"v = C.Type;", "string"},
        {"IControl.ListCount get", u"v = CL.ListCount;", "number"},
        {"IControl.ListIndex get", u"v = CL.ListIndex;", "number"},
        {"IControl.ListValues get", u"v = CL.ListValues(1);", "error 80004001"},
        {"IControl.ListText get", u"v = CL.ListText(1);", "error 80004001"},
        {"IControl.Field get", u"v = C.Field;", "object"},
        {"IControl.Properties get", u"v = CL.Properties(\"listtable\");", "string"},
        {"IControl.AddItem call", u"v = CL.AddItem(\"z\", \"Zed\");", "undefined"},
        {"IControl.AddItemsFromTable call",
         u"v = CL.AddItemsFromTable(\"\\\\Docs\\\\codes.dbf\", \"CODE\", \"NAME\");", "number"},
        {"IControl.SetFocus call", u"v = C.SetFocus();", "undefined"},
        {"IControl.Clear call", u"v = CL.Clear();", "undefined"},
        {"IControl.RemoveItem call", u"v = CL.RemoveItem(\"z\");", "undefined"},
    };
    std::set<std::string> keys;
    for (const Row& r : rows) keys.insert(r.key);
    for (const InterfaceDesc* d :
         {&CScriptForms::Desc(), &CScriptForm::Desc(), &CScriptPages::Desc(), &CScriptPage::Desc(),
          &CScriptControls::Desc(), &CScriptControl::Desc()})
        for (const MemberDesc& m : d->members) {
            // Only gets and calls are tested from JScript, so put members are skipped in the row
            // check.
            if (m.kind != INVOKE_FUNC && m.kind != INVOKE_PROPERTYGET) continue;
            const char* kind = m.kind == INVOKE_FUNC ? " call" : " get";
            EXPECT_EQ(keys.count(text::ToUtf8(d->name + u"." + m.name) + kind), 1u)
                << "no row for " << text::ToUtf8(d->name + u"." + m.name) << kind;
        }
    // The JScript host gets only Forms and Log, so its script reaches the forms, pages and
    // controls through Forms alone.
    CScriptHost js;
    ASSERT_TRUE(js.StartEngine(u"JScript"));
    // This is a second script object for the same collection, published under the same name in the
    // JScript host.
    ComPtr<IDispatch> forms = ComPtr<IDispatch>::Adopt(forms_->GetScriptObject());
    js.AddNamedItem(u"Forms", forms.Get(), 2);
    js.AddNamedItem(u"Log", log_.Get(), 2);
    js.SetScriptState(ScriptState::Connected);
    // Ps(1) and Cs("E") call the collections' default member. The variables are globals of the
    // JScript host, so each row's code can reach them.
    ASSERT_TRUE(
        js.ExecuteString(uR"JS(
var Fs = Forms, Fm = Forms("F"), G = Forms("G"), Ps = Fm.Pages, P = Ps(1), Cs = P.Controls;
var C = Cs("E"), CL = Cs("CL"), v;
)JS"));
    Shown(forms_->GetAt(0), [&](HWND) {
        for (const Row& r : rows) {
            SCOPED_TRACE(r.key);
            TheJournal().lines.clear();
            // Each row runs in a try block: it logs typeof v, or "error" and the error number. The
            // number goes through >>> 0 so that a negative HRESULT prints as unsigned hex.
            ASSERT_TRUE(js.ExecuteString((u"try { v = undefined; " + std::u16string(r.code) +
                                          u" Log.Write(typeof v); } catch (e) { Log.Write(\"error "
                                          u"\" + (e.number >>> 0).toString(16)); }")
                                             .c_str()));
            EXPECT_EQ(TheJournal().lines, (Lines{r.expected}));
        }
    });
    // The JScript engine is stopped before its host and the forms it holds go out of scope.
    js.StopEngine();
}

}  // namespace
}  // namespace scripttest
