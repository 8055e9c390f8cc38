// Reading form definitions: the collection, script items, templates and
// their style words.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "core/shell_helpers.h"
#include "map/layers/shape_layer.h"
#include "platform/sys/device.h"
#include "platform/win/dialog.h"
#include "shell/app/map_app.h"
#include "shell/forms/form_template.h"
#include "tests/shell/forms_fixture.h"

namespace {

// Fixture whose Read wraps a FORMS fragment in a LAYER element and keeps the resulting collection
// in forms_, and whose HostCalls keeps just the scripting log entries the tests compare.
class FormReading : public FormsTest {
protected:
    // Loads the wrapped text as Docs/forms.xml and reads its FORMS child into a new collection.
    // The returned reference is valid only until the next Read, which replaces forms_.
    CForms& Read(const std::string& xml) {
        CXmlDocument& doc = LoadXml("Docs/forms.xml", "<LAYER>" + xml + "</LAYER>");
        // Assigning a new collection destroys the previous one, so script objects from an earlier
        // Read are released here.
        forms_ = std::make_unique<CForms>(&scripting_);
        forms_->ReadForms(doc.GetRoot()->FindChild(u"FORMS"), 1033);
        return *forms_;
    }
    // rfind(prefix, 0) == 0 is a starts-with test. Only item, run and bind entries are kept, so
    // other log traffic cannot break the expected sequences.
    std::vector<std::string> HostCalls() const {
        std::vector<std::string> out;
        for (const auto& e : scripting_.log)
            if (e.rfind("item ", 0) == 0 || e.rfind("run ", 0) == 0 || e.rfind("bind ", 0) == 0)
                out.push_back(e);
        return out;
    }
    // Held here rather than locally so a test can reset it and watch the script objects go.
    std::unique_ptr<CForms> forms_;
};

// The smallest page that counts. A form with no pages is dropped from the collection, as the "form
// without pages dropped" case shows.
const char kPage[] = "<PAGE><LABEL caption=\"a\"/></PAGE>";

TEST_F(FormReading, CollectionsKeepOnlyTheFormsThatWereRead) {
    struct Case {
        const char* name;
        std::string xml;
        std::vector<std::string> names;  // the collection, in order
        // An index into the read collection; -1 means the getter must return nullptr.
        int edit;                        // index of GetEditForm(), -1 for none
        // Same convention as edit, for GetIdentifyForm().
        int identify;
    };
    // A std::string copy, so that operator+ can join it to the literals below.
    const std::string p = kPage;
    // Edit and identify forms are named EditForm and IdentifyForm whatever their name attribute
    // says. With two edit forms the first is the edit form, and an identify form alone also serves
    // as the edit form. For "identify and edit" that gives edit at 1 and identify at 0.
    const std::vector<Case> cases = {
        {"two edit forms",
         "<EDITFORM name=\"A\">" + p + "</EDITFORM><EDITFORM>" + p + "</EDITFORM>",
         {"EditForm", "EditForm"},
         0,
         0},
        {"identify only",
         "<IDENTIFYFORM name=\"x\">" + p + "</IDENTIFYFORM>",
         {"IdentifyForm"},
         0,
         0},
        {"script is not a form",
         "<SCRIPT>x = 1</SCRIPT><FORM name=\"F\">" + p + "</FORM>",
         {"F"},
         -1,
         -1},
        {"form without pages dropped",
         "<FORM name=\"Empty\"/><FORM name=\"G\">" + p + "</FORM><QUERYFORM name=\"Q\">" + p +
             "</QUERYFORM>",
         {"G", "Q"},
         -1,
         -1},
        {"identify and edit",
         "<IDENTIFYFORM>" + p + "</IDENTIFYFORM><EDITFORM>" + p + "</EDITFORM>",
         {"IdentifyForm", "EditForm"},
         1,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reads into a fresh collection, so no forms carry over from the previous case.
        CForms& forms = Read("<FORMS>" + c.xml + "</FORMS>");
        ASSERT_EQ(forms.Count(), static_cast<int>(c.names.size()));
        for (int i = 0; i < forms.Count(); ++i) {
            ASSERT_NE(forms.GetAt(i), nullptr);
            EXPECT_EQ(Narrow(forms.GetAt(i)->Name()), c.names[static_cast<size_t>(i)]);
        }
        // One past the last index yields nullptr, not an error.
        EXPECT_EQ(forms.GetAt(forms.Count()), nullptr);
        EXPECT_EQ(forms.GetEditForm(), c.edit < 0 ? nullptr : forms.GetAt(c.edit));
        EXPECT_EQ(forms.GetIdentifyForm(), c.identify < 0 ? nullptr : forms.GetAt(c.identify));
        // GetForm(true) and GetForm(false) must agree with the edit and identify getters in every
        // case.
        EXPECT_EQ(forms.GetForm(true), forms.GetEditForm());
        EXPECT_EQ(forms.GetForm(false), forms.GetIdentifyForm());
    }
    CForms& q = Read("<FORMS><QUERYFORM name=\"Q\">" + p + "</QUERYFORM></FORMS>");
    EXPECT_EQ(q.GetQueryForm(), q.GetAt(0));
    // FindIndex is case-sensitive: "Q" is found at 0, while "q" is not found.
    EXPECT_EQ(q.FindIndex(u"Q"), 0);
    EXPECT_EQ(q.FindIndex(u"q"), -1);
}

// Items are made for forms, for pages that have a name or events, and for controls that have a
// name or events. Unnamed, eventless labels and edits get none.
TEST_F(FormReading, ScriptItemsAreNamedAfterFormPageAndControl) {
    Read(
        "<FORMS><SCRIPT>Sub X\nEnd Sub</SCRIPT>"
        "<FORM name=\"F\"><PAGE OnSetActive=\"X\"><EDIT/></PAGE>"
        "<PAGE name=\"P\"><LABEL/><LABEL/><LABEL/><BUTTON OnClick=\"X\"/><EDIT name=\"e\"/></PAGE>"
        "<PAGE><EDIT/></PAGE></FORM>"
        "<FORM OnLoad=\"X\"><PAGE/></FORM>"
        "<EDITFORM name=\"Other\" OnOK=\"X\"><SCRIPT>y</SCRIPT><PAGE/></EDITFORM></FORMS>");
    // For page P its controls' items come before the page's own. The unnamed button at index 3 is
    // named Control1003. The second FORM is Form3 because SCRIPT and F precede it among FORMS'
    // children. EDITFORM(Other)'s own SCRIPT runs only after its item is bound.
    EXPECT_EQ(HostCalls(), (std::vector<std::string>{
                               "run SCRIPT in FORMS",
                               "item F 6",
                               "bind FORM(F) F",
                               "item F_Page1 6",
                               "bind PAGE F_Page1",
                               "item F_P_Control1003 6",
                               "bind BUTTON F_P_Control1003",
                               "item F_P_e 6",
                               "bind EDIT(e) F_P_e",
                               "item F_P 6",
                               "bind PAGE(P) F_P",
                               "item Form3 6",  // its place among FORMS' children
                               "bind FORM Form3",
                               "item EditForm 6",
                               "bind EDITFORM(Other) EditForm",
                               "run SCRIPT in EDITFORM(Other)",
                           }));
    // The three forms are F, Form3 and EditForm, in that order.
    ASSERT_EQ(forms_->Count(), 3);
    CForm* f = forms_->GetAt(0);
    EXPECT_EQ(f->FindPage(u"Page1"), 0);
    EXPECT_EQ(f->FindPage(u"P"), 1);
    EXPECT_EQ(f->FindPage(u"Page3"), -1);  // no events: no name, no item
    EXPECT_EQ(f->FindControlIndex(1, u"Control1003"), 3);
    // Control ids are 4000 plus the control's index on its page: e at index 4 has 4004, and 4005
    // is past the last control.
    EXPECT_EQ(f->GetControlById(1, 4004), f->FindControlByName(1, u"e"));
    EXPECT_EQ(f->GetControlById(1, 4005), nullptr);
    // Deleting the collection releases every script object it made.
    EXPECT_GT(scripting_.LiveTokens(), 0);
    forms_.reset();
    // Reset destroys the collection, which must bring the count back to zero.
    EXPECT_EQ(scripting_.LiveTokens(), 0);
}

// The label gets a default height of 13 and the edit a default width of 50. Both appear in the
// expected bytes.
TEST_F(FormReading, PageTemplateBytes) {
    Read(
        "<FORMS><FORM name=\"F\" width=\"140\" height=\"120\"><PAGE caption=\"Tree\">"
        "<LABEL caption=\"Name\" x=\"5\" y=\"6\" width=\"40\"/>"
        "<EDIT field=\"NAME\" x=\"50\" y=\"6\" height=\"12\"/></PAGE></FORM></FORMS>");
    // The header is 18 bytes plus 4 for menu and class. The title "Tree" with its terminator is 10
    // bytes, so the first item starts at 32. That item is 18 bytes of fields, 4 of class, 10 of
    // title and 2 of creation data, ending at 66, which is padded to 68.
    const std::vector<uint8_t>& t = forms_->GetAt(0)->GetPage(0)->m_template;
    // clang-format off
    const std::vector<uint8_t> expected = {
        0x00, 0x00, 0x40, 0x50,  0x00, 0x00, 0x01, 0x00,  // style, ex-style
        0x02, 0x00,  0x00, 0x00, 0x00, 0x00,  0x8C, 0x00, 0x78, 0x00,  // 2 items, 0 0 140 120
        0x00, 0x00,  0x00, 0x00,  // no menu, default class
        'T', 0, 'r', 0, 'e', 0, 'e', 0, 0, 0,  // title; the first item at 32
        // LABEL: WS_CHILD|WS_VISIBLE|WS_TABSTOP|SS_NOPREFIX
        0x80, 0x00, 0x01, 0x50,  0x00, 0x00, 0x00, 0x00,
        0x05, 0x00, 0x06, 0x00, 0x28, 0x00, 0x0D, 0x00,  0xA0, 0x0F,  // 5 6 40 13, id 4000
        0xFF, 0xFF, 0x82, 0x00,  'N', 0, 'a', 0, 'm', 0, 'e', 0, 0, 0,  0x00, 0x00,
        0x00, 0x00,  // to a DWORD boundary (68)
        // EDIT: ...|WS_BORDER|ES_AUTOHSCROLL
        0x80, 0x00, 0x81, 0x50,  0x00, 0x00, 0x00, 0x00,
        0x32, 0x00, 0x06, 0x00, 0x32, 0x00, 0x0C, 0x00,  0xA1, 0x0F,  // 50 6 50 12, id 4001
        0xFF, 0xFF, 0x81, 0x00,  0x00, 0x00,  0x00, 0x00,
    };
    // clang-format on
    EXPECT_EQ(t, expected);
}

// Builds one control item from a lone element, with a form that has no scripting host and a
// default page, and returns only its style word.
DWORD StyleOf(const std::string& element) {
    CXmlDocument doc;
    EXPECT_TRUE(doc.Parse(text::FromUtf8(element)));
    CForm form(nullptr);
    CFormPageDef page;
    const CFormControl control(ReadControl(doc.GetRoot(), form));
    return BuildControlItem(doc.GetRoot(), control, page).style;
}

// Attribute values may be abbreviated or in any case ("t", "f", "R", "c"). With both uppercase and
// lowercase set, only 0x8 is added. style="256" ORs 0x100 into the centered label's 0x50010081.
// limittolist="false" turns the drop-down-list bits 3 into 2.
TEST_F(FormReading, StyleWords) {
    struct Case {
        const char* element;
        DWORD style;
    };
    const Case cases[] = {
        {"<COMBOBOX/>", 0x50A10143},
        {"<COMBOBOX limittolist=\"false\"/>", 0x50A10142},
        {"<COMBOBOX sort=\"false\" border=\"false\" uppercase=\"t\" tabstop=\"f\"/>", 0x50202043},
        {"<LABEL/>", 0x50010080},
        {"<LABEL alignment=\"right\" border=\"true\" group=\"true\"/>", 0x50830082},
        {"<LABEL alignment=\"c\" style=\"256\"/>", 0x50010181},
        {"<EDIT/>", 0x50810080},
        {"<EDIT alignment=\"R\" lowercase=\"true\" password=\"true\" readonly=\"true\"/>",
         0x508108B2},
        {"<EDIT uppercase=\"true\" lowercase=\"true\"/>", 0x50810088},
        {"<EDIT multiline=\"true\" vscroll=\"true\" hscroll=\"true\"/>", 0x50B110C4},
        {"<BUTTON alignment=\"L\"/>", 0x50014100},
        {"<CHECKBOX rightbutton=\"true\" alignment=\"C\"/>", 0x50014323},
        {"<RADIOBUTTON/>", 0x50014009},
        {"<DATETIME/>", 0x50810002},
        {"<DATETIME allownulls=\"false\" border=\"false\"/>", 0x50010000},
        {"<SLIDER orientation=\"Vertical\"/>", 0x50010003},
        {"<UPDOWN buddy=\"e\" alignment=\"r\" orientation=\"h\"/>", 0x500100C6},
        {"<UPDOWN alignment=\"L\"/>", 0x50010088},
        {"<LISTBOX/>", 0x50810103},
        {"<LISTBOX sort=\"false\" showvalues=\"true\" hscroll=\"true\" vscroll=\"true\"/>",
         0x50B10181},
        {"<IMAGEBOX/>", 0x5081030E},
        {"<SUBTABLE/>", 0x5081820D},
    };
    // Each failure names the element it came from.
    for (const Case& c : cases) EXPECT_EQ(StyleOf(c.element), c.style) << c.element;
}

// Like StyleOf, but returns the whole item and can mark the page right-to-left.
DialogItemTemplate ItemOf(const std::string& element, bool rtlPage = false) {
    CXmlDocument doc;
    EXPECT_TRUE(doc.Parse(text::FromUtf8(element)));
    CForm form(nullptr);
    CFormPageDef page;
    page.m_rtl = rtlPage;
    const CFormControl control(ReadControl(doc.GetRoot(), form));
    return BuildControlItem(doc.GetRoot(), control, page);
}

TEST_F(FormReading, SizesClassesAndTitles) {
    // A short combo box drops a list of 104 units; positions are clamped.
    EXPECT_EQ(ItemOf("<COMBOBOX height=\"13\"/>").cy, 104);
    // A height already above the short threshold is kept.
    EXPECT_EQ(ItemOf("<COMBOBOX height=\"16\"/>").cy, 16);
    // Coordinates and sizes are clamped to the signed 16-bit range; the missing height defaults to
    // 13.
    const DialogItemTemplate far = ItemOf("<EDIT x=\"70000\" y=\"-70000\" width=\"40000\"/>");
    EXPECT_EQ(far.x, 32767);
    EXPECT_EQ(far.y, -32768);
    EXPECT_EQ(far.cx, 32767);
    EXPECT_EQ(far.cy, 13);
    // rtl on the control adds 0x2000, and extendedstyle's 512 (0x200) is ORed in, giving 0x2200.
    EXPECT_EQ(ItemOf("<EDIT rtl=\"true\" extendedstyle=\"512\"/>").exStyle, 0x2200u);
    // A right-to-left page passes 0x2000 to controls that say nothing.
    EXPECT_EQ(ItemOf("<EDIT/>", true).exStyle, 0x2000u);
    // The control's own rtl="false" overrides the page.
    EXPECT_EQ(ItemOf("<EDIT rtl=\"false\"/>", true).exStyle, 0u);

    // Without the shell's extra controls: plain classes, the tooltip dropped.
    sys::test::SetOptionalFunction("aygshell.dll", "SHInitExtraControls", nullptr);
    // With the optional function absent the extra controls are reported missing.
    EXPECT_FALSE(HasExtraControls());
    DialogItemTemplate label = ItemOf("<LABEL caption=\"Name\" tooltip=\"Tip\"/>");
    EXPECT_EQ(label.className, u"STATIC");
    EXPECT_EQ(label.title, u"Name");
    EXPECT_EQ(ItemOf("<EDIT capitalize=\"all\"/>").className, u"EDIT");

    // A captureless lambda converts to a plain function pointer. This one reports success by
    // returning 1.
    static BOOL (*init)() = [] { return BOOL{1}; };
    sys::test::SetOptionalFunction("aygshell.dll", "SHInitExtraControls",
                                   reinterpret_cast<void*>(init));
    label = ItemOf("<LABEL caption=\"Name\" tooltip=\"Tip\"/>");
    EXPECT_EQ(label.className, u"TTSTATIC");
    // Only the tooltip-capable classes carry the tooltip, appended to the caption after "~~".
    EXPECT_EQ(label.title, u"Name~~Tip");
    EXPECT_EQ(ItemOf("<BUTTON caption=\"Go\" tooltip=\"Now\"/>").title, u"Go~~Now");
    EXPECT_EQ(ItemOf("<BUTTON caption=\"Go\" tooltip=\"Now\"/>").className, u"TTBUTTON");
    // An edit ignores tooltip; its title stays the caption.
    EXPECT_EQ(ItemOf("<EDIT caption=\"x\" tooltip=\"Now\"/>").title, u"x");
    EXPECT_EQ(ItemOf("<EDIT capitalize=\"all\"/>").className, u"CAPEDIT");
    EXPECT_EQ(ItemOf("<EDIT capitalize=\"first\"/>").className, u"CAPEDIT");
    EXPECT_EQ(ItemOf("<EDIT capitalize=\"no\"/>").className, u"EDIT");
    // Cleared again so later tests start without the extra controls.
    sys::test::SetOptionalFunction("aygshell.dll", "SHInitExtraControls", nullptr);

    // Long texts grow the template instead of overrunning it.
    const std::string longText(300, 'w');
    // Three 300-character texts (page title, label and button with tooltip) check that the
    // template grows to hold them.
    Read("<FORMS><FORM><PAGE caption=\"" + longText + "\"><LABEL caption=\"" + longText +
         "\"/><BUTTON caption=\"" + longText + "\" tooltip=\"" + longText +
         "\"/></PAGE></FORM></FORMS>");
    const auto& bytes = forms_->GetAt(0)->GetPage(0)->m_template;
    // Reading the bytes back proves every length and offset in them is consistent.
    const auto parsed = ParseDialogTemplate(bytes.data(), bytes.size());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->title.size(), 300u);
    ASSERT_EQ(parsed->items.size(), 2u);
    EXPECT_EQ(parsed->items[0].title.size(), 300u);
}

// Needs the shapelib command-line tools on the host to make the .shp and .dbf files.
TEST_F(FormReading, LayerFilesAndTheConfigurationReadTheirForms) {
    // A layer file with only an identify form: it is the edit form too.
    ASSERT_EQ(std::system(("shpcreate '" + Host("Docs/trees") + "' point").c_str()), 0);
    ASSERT_EQ(std::system(("dbfcreate '" + Host("Docs/trees.dbf") + "' -s NAME 8").c_str()), 0);
    Put("Docs/trees.znl",
        "<Zarnip><LAYER name=\"trees\"><FORMS><SCRIPT>a = 1</SCRIPT>"
        "<IDENTIFYFORM name=\"x\"><PAGE><EDIT field=\"NAME\"/></PAGE></IDENTIFYFORM>"
        "</FORMS></LAYER></Zarnip>");
    // Without this factory, opening a layer makes no forms.
    SetLayerFormsFactory(&CreateLayerForms);
    {
        CShapeLayer layer;
        ASSERT_TRUE(layer.Open(u"\\Docs\\trees.shp"));
        auto* edit = static_cast<CForm*>(layer.GetForm(true));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit, layer.GetForm(false));
        EXPECT_EQ(edit->Name(), u"IdentifyForm");
        // The form's folder is that of the layer file, \Docs.
        EXPECT_EQ(edit->Folder(), u"\\Docs");
    }
    // Restored so the factory does not reach later tests.
    SetLayerFormsFactory(nullptr);
    // The layer's own item and binding come before the FORMS script runs.
    EXPECT_EQ(HostCalls(), (std::vector<std::string>{"item Layer 6", "bind LAYER(trees) Layer",
                                                     "run SCRIPT in FORMS", "item IdentifyForm 6",
                                                     "bind IDENTIFYFORM(x) IdentifyForm"}));

    // The configuration's forms, over the application's host; gone at exit.
    scripting_.log.clear();
    Put("Docs/Zarnip.znx",
        "<Zarnip><CONFIG><FORMS><FORM name=\"Survey\"><PAGE name=\"P\" OnLoad=\"x\"/></FORM>"
        "</FORMS></CONFIG></Zarnip>");
    // Declared outside the block so it outlives the application, which only borrows it.
    CForms global;
    {
        CMapApp app;
        app.m_forms = &global;
        ASSERT_TRUE(app.LoadConfiguration(u"\\Docs\\Zarnip.znx"));
        EXPECT_TRUE(app.ApplyConfiguration());
        ASSERT_EQ(global.Count(), 1);
        EXPECT_EQ(global.GetAt(0)->Name(), u"Survey");
        EXPECT_NE(global.GetAt(0)->Host(), nullptr);
        app.ExitInstance();
        // ExitInstance empties the borrowed collection while it still exists.
        EXPECT_EQ(global.Count(), 0);
    }
    EXPECT_EQ(HostCalls(), (std::vector<std::string>{"item Survey 6", "bind FORM(Survey) Survey",
                                                     "item Survey_P 6", "bind PAGE(P) Survey_P"}));
}

// The page's template as windres reads it when wrapped as a dialog
// resource: every control with its text, id, class, style and rectangle
// (windres names the system classes by their statements).
TEST_F(FormReading, TheBuildsResourceCompilerReadsTheTemplates) {
    // One control of each kind. Unsized controls take the 50 by 13 default, and the combo box
    // drops to 104.
    Read(
        "<FORMS><FORM><PAGE caption=\"All\" width=\"200\" height=\"300\">"
        "<LABEL caption=\"Label\" x=\"1\" y=\"2\" width=\"30\" height=\"8\"/>"
        "<EDIT x=\"1\" y=\"12\"/>"
        "<CHECKBOX caption=\"Check\" x=\"1\" y=\"26\"/>"
        "<COMBOBOX x=\"1\" y=\"40\"/>"
        "<DATETIME x=\"1\" y=\"56\" width=\"60\"/>"
        "<BUTTON caption=\"Go\" x=\"1\" y=\"70\"/>"
        "<SLIDER x=\"1\" y=\"84\" width=\"80\" height=\"16\"/>"
        "<UPDOWN x=\"90\" y=\"84\" width=\"10\" height=\"14\"/>"
        "<LISTBOX x=\"1\" y=\"102\" height=\"30\"/>"
        "<RADIOBUTTON caption=\"Radio\" x=\"1\" y=\"134\"/>"
        "<IMAGEBOX x=\"1\" y=\"150\" width=\"40\" height=\"40\"/>"
        "<SUBTABLE x=\"1\" y=\"192\" width=\"150\" height=\"60\"/>"
        "</PAGE></FORM></FORMS>");
    const std::vector<uint8_t>& t = forms_->GetAt(0)->GetPage(0)->m_template;
    // A .res file: the empty first entry, then the dialog (type 5, id 1).
    std::string res;
    // Writes the value's bytes in the host's own order.
    auto put16 = [&](uint16_t v) { res.append(reinterpret_cast<const char*>(&v), 2); };
    auto put32 = [&](uint32_t v) { res.append(reinterpret_cast<const char*>(&v), 4); };
    // Each .res entry has a 32-byte header. It holds data size, header size, type and name as
    // ordinals behind 0xFFFF, data version, memory flags, language, version and characteristics,
    // in 4+4+4+4+4+2+2+4+4 bytes. The data follows, padded to a multiple of 4.
    auto entry = [&](uint16_t type, uint16_t name, const std::vector<uint8_t>& data, uint16_t flags,
                     uint16_t language) {
        put32(static_cast<uint32_t>(data.size()));
        put32(32);
        put16(0xFFFF), put16(type), put16(0xFFFF), put16(name);
        put32(0), put16(flags), put16(language), put32(0), put32(0);
        res.append(data.begin(), data.end());
        while (res.size() % 4) res.push_back('\0');
    };
    // A .res file begins with this empty entry.
    entry(0, 0, {}, 0, 0);
    // Type 5 is a dialog resource; it is given id 1.
    entry(5, 1, t, 0x1030, 0x409);
    Put("Docs/page.res", res);
    // 2>&1 puts windres' own errors into rc, so a failed run shows them in the messages below.
    const std::string rc = RunCommand(std::string(ZN_WINDRES) + " -J res -O rc -i '" +
                                      Host("Docs/page.res") + "' 2>&1");
    // windres prints known classes as statements (EDITTEXT, COMBOBOX) and the static class as its
    // ordinal 130. Other classes appear by name with style before rectangle.
    const char* lines[] = {
        "STYLE 0x50400000",
        "EXSTYLE 0x10000",
        "CAPTION \"All\"",
        "CONTROL \"Label\", 4000, 130, 0x50010080, 1, 2, 30, 8",
        "EDITTEXT 4001, 1, 12, 50, 13, 0x50810080",
        "AUTOCHECKBOX \"Check\", 4002, 1, 26, 50, 13, 0x50014003",
        "COMBOBOX 4003, 1, 40, 50, 104, 0x50a10143",
        "CONTROL \"\", 4004, \"SysDateTimePick32\", 0x50810002, 1, 56, 60, 13",
        "PUSHBUTTON \"Go\", 4005, 1, 70, 50, 13, 0x50014000",
        "CONTROL \"\", 4006, \"msctls_trackbar32\", 0x50010001, 1, 84, 80, 16",
        "CONTROL \"\", 4007, \"msctls_updown32\", 0x50010080, 90, 84, 10, 14",
        "LISTBOX 4008, 1, 102, 50, 30, 0x50810103",
        "AUTORADIOBUTTON \"Radio\", 4009, 1, 134, 50, 13, 0x50014009",
        "CONTROL \"\", 4010, 130, 0x5081030e, 1, 150, 40, 40",
        "CONTROL \"\", 4011, \"SysListView32\", 0x5081820d, 1, 192, 150, 60",
    };
    // Each line may appear anywhere in the output; the whole output is printed on a miss.
    for (const char* line : lines)
        EXPECT_NE(rc.find(line), std::string::npos) << line << "\n" << rc;
}

}  // namespace
