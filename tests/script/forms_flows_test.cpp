// The form sheets' event order, pinned with recording doubles in the
// forms' own tests, run with real VBScript handlers on the program's Form,
// Page and Control objects.
#include <gtest/gtest.h>

#include "forms_world.h"
#include "platform/win/commctrl.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/msgbox.h"
#include "platform/win/propsheet.h"
#include "script/forms/form_script_objects.h"
#include "script/script_services.h"
#include "script_objects.h"
#include "shell/forms/form_sheet.h"
#include "tests/shell/forms_fixture.h"

namespace scripttest {
namespace {

// Handlers that log "Item.Event" for the events of the forms' own tests.
std::string Handlers(const std::string& item, std::initializer_list<const char*> events) {
    // Each listed event becomes one XML attribute on the element, so the result is pasted straight
    // after the element's name or its other attributes.
    std::string out;
    for (const char* e : events) {
        // The attribute value is a VBScript line logging "item.event"; its inner quotes are
        // written as &quot; because the value sits inside a double-quoted attribute. For example,
        // Handlers("F_P1", {"OnLoad"}) gives ` OnLoad="Log.Write &quot;F_P1.OnLoad&quot;"`.
        out += std::string(" ") + e + "=\"Log.Write &quot;" + item + "." + e + "&quot;";
        // Only the form's own OnOK gets a second line (&#10; is a newline inside the attribute).
        // It answers False whenever the engine variable refuse is True, which the second row of
        // the test uses to turn OK down.
        if (item == "F" && std::string(e) == "OnOK") out += "&#10;If refuse Then Result = False";
        out += "\"";
    }
    return out;
}

std::string TwoPageForm() {
    // The form and both pages log all six sheet events; the two edits log only OnValidate.
    const auto all = {"OnLoad", "OnUnload", "OnSetActive", "OnKillActive", "OnOK", "OnCancel"};
    // E1 has a default value while E2 is required and has none, so the second page opens with an
    // empty required field.
    return "<FORMS><FORM name=\"F\"" + Handlers("F", all) + "><PAGE name=\"P1\"" +
           Handlers("F_P1", all) + "><EDIT name=\"E1\" field=\"NAME\" defaultvalue=\"Def\"" +
           Handlers("F_P1_E1", {"OnValidate"}) + "/></PAGE><PAGE name=\"P2\"" +
           Handlers("F_P2", all) + "><EDIT name=\"E2\" field=\"CODE\" required=\"true\"" +
           Handlers("F_P2_E2", {"OnValidate"}) + "/></PAGE></FORM></FORMS>";
}

// The page's window is read back from the sheet's DWLP_MSGRESULT after the message, not from
// SendMessage's return value.
HWND PageWindow(HWND sheet, int index) {
    SendMessage(sheet, PSM_INDEXTOHWND, static_cast<WPARAM>(index), 0);
    return reinterpret_cast<HWND>(GetWindowLongPtr(sheet, DWLP_MSGRESULT));
}
// Sends the click the button itself would send, then pumps so that whatever the click posts, such
// as closing the sheet, has run before the next step.
void Tap(HWND sheet, int id) {
    SendMessage(sheet, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                reinterpret_cast<LPARAM>(GetDlgItem(sheet, id)));
    Pump();
}
// Selects the tab as a user would, so the sheet raises its page-change events.
void TapTab(HWND sheet, int index) {
    SendMessage(sheet, PSM_GETTABCONTROL, 0, 0);
    win::TabUserSelect(reinterpret_cast<HWND>(GetWindowLongPtr(sheet, DWLP_MSGRESULT)), index);
    Pump();
}
// Only sets the text; nothing reads it until the handlers next validate or the sheet is accepted.
void Type(HWND sheet, int page, int id, const WChar* text) {
    SetWindowText(GetDlgItem(PageWindow(sheet, page), id), text);
}

class FormFlows : public FormScriptWorld {
protected:
    // The world starts the engine first. The forms are then read against host_ so their handlers
    // bind, and the host is connected last, which lets those handlers fire.
    void SetUp() override {
        FormScriptWorld::SetUp();
        CXmlDocument& doc = LoadXml("Docs/f.xml", "<X>" + TwoPageForm() + "</X>");
        forms_ = std::make_unique<CForms>(&host_);
        forms_->ReadForms(doc.GetRoot()->FindChild(u"FORMS"), 1033);
        form_ = forms_->GetAt(0);
        host_.SetScriptState(ScriptState::Connected);
    }
    // The "** step" lines land between the handler lines, so each expected flow shows which user
    // step the events that follow it belong to.
    void Mark(const std::string& step) { TheJournal().lines.push_back("** " + step); }

    CForm* form_ = nullptr;
};

using Flow = std::vector<std::string>;
Flow Join(std::initializer_list<Flow> parts) {
    Flow all;
    for (const Flow& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST_F(FormFlows, TheSheetsEventOrderWithRealHandlers) {
    const Flow open = {"F_P1.OnLoad", "F.OnSetActive", "F_P2.OnLoad", "F_P1.OnSetActive",
                       "F.OnLoad"};
    const Flow closed = {"F.OnUnload", "F_P1.OnUnload", "F_P2.OnUnload"};
    const Flow cancelled = {"F.OnCancel", "F_P1.OnCancel", "F_P2.OnCancel"};
    struct Row {
        const char* name;
        std::function<void(HWND)> user;
        bool ok;
        Flow flow;
    };
    const std::vector<Row> rows = {
        {"tab then OK",
         [&](HWND s) {
             Mark("tab");
             TapTab(s, 1);
             Type(s, 1, 4000, u"B2");
             Mark("ok");
             Tap(s, IDOK);
         },
         true,
         Join({open,
               {"** tab", "F_P1_E1.OnValidate", "F_P1.OnKillActive", "F_P2.OnSetActive", "** ok",
                "F.OnOK", "F_P2_E2.OnValidate", "F_P2.OnKillActive", "F_P1_E1.OnValidate",
                "F_P1.OnOK", "F_P2_E2.OnValidate", "F_P2.OnOK"},
               closed})},
        {"OK answered False by the form, then Cancel",
         [&](HWND s) {
             // With refuse True, F.OnOK answers False, so OK stops there: no page validates and
             // the sheet stays open for the Cancel that follows.
             host_.ExecuteString(u"refuse = True");
             Mark("ok");
             Tap(s, IDOK);
             host_.ExecuteString(u"refuse = False");
             Mark("cancel");
             Tap(s, IDCANCEL);
         },
         false, Join({open, {"** ok", "F.OnOK", "** cancel"}, cancelled, closed})},
        {"a required field empty on the second page",
         [&](HWND s) {
             // Emptying E2 makes the first OK fail after page one's OnOK: the message box is
             // journaled, and the sheet moves to the second page, as the events after the box
             // show.
             Type(s, 1, 4000, u"");
             Mark("ok");
             Tap(s, IDOK);
             Type(s, 1, 4000, u"C3");
             Mark("ok again");
             Tap(s, IDOK);
         },
         true,
         Join({open,
               {"** ok", "F.OnOK", "F_P1_E1.OnValidate", "F_P1.OnKillActive", "F_P1_E1.OnValidate",
                "F_P1.OnOK", "box A value must be supplied for the field 'CODE'.",
                "F_P1.OnSetActive", "F_P1_E1.OnValidate", "F_P1.OnKillActive", "F_P2.OnSetActive",
                "** ok again", "F.OnOK", "F_P2_E2.OnValidate", "F_P2.OnKillActive",
                "F_P1_E1.OnValidate", "F_P1.OnOK", "F_P2_E2.OnValidate", "F_P2.OnOK"},
               closed})},
        {"Cancel", [&](HWND s) { Tap(s, IDCANCEL); }, false, Join({open, cancelled, closed})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TheJournal().lines.clear();
        // The hook runs once the sheet is up. It pumps first so the whole opening flow is
        // journaled before the row's steps, and RunModal's result tells OK from Cancel.
        win::PushModalHook([&](HWND sheet) {
            Pump();
            row.user(sheet);
        });
        EXPECT_EQ(form_->RunModal(), row.ok);
        EXPECT_EQ(TheJournal().lines, row.flow);
    }
}

}  // namespace
}  // namespace scripttest
