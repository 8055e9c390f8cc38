// The configuration file: command and image names, loading with its
// problems reported, the order of applying, and the shipped file.
#include "shell/config/configuration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "shell/app/map_app.h"
#include "shell/config/command_names.h"
#include "tests/shell/shell_doubles.h"

namespace {

// Name lookup ignores case, so "openmap", "OPENMAP" and "OpenMap" all give 57601. A "#" followed
// by decimal digits gives that number only between 1 and 65535 with no leading zeros, so "#0",
// "#-3", "#70000" and "#000042" give -1. An empty name gives 0, an unknown one gives -1, and a
// leading space is not trimmed.
TEST(CommandNames, NamesAndNumbers) {
    struct Row {
        const WChar* text;
        int id;
    } rows[] = {
        {u"openmap", 57601},
        {u"OPENMAP", 57601},
        {u"OpenMap", 57601},
        {u"#1034", 1034},
        {u"", 0},
        {u"nosuch", -1},
        {u"#", -1},
        {u"#x", -1},
        {u"#70000", -1},
        {u"#-3", -1},
        {u"#0", -1},
        {u"#65535", 65535},
        {u"#000042", -1},
        {u"featuregoto", 1705},
        {u" openmap", -1},
    };
    // Narrow gives the UTF-16 name as a std::string, so a failing row names itself in the message.
    for (const Row& row : rows) EXPECT_EQ(CommandIdFromName(row.text), row.id) << Narrow(row.text);
    // The reverse lookup tells three cases apart. 57601 has the name "openmap". 1034 has a row
    // with an empty name, reachable only as "#1034". 4242 has no row at all and gives nullptr.
    EXPECT_EQ(Narrow(CommandNameFromId(57601)), "openmap");
    EXPECT_EQ(Narrow(CommandNameFromId(1034)), "");
    EXPECT_EQ(CommandNameFromId(4242), nullptr);
    // Every named row is reached by its own name.
    for (const CommandNameEntry& row : CommandNameTable)
        if (row.name[0]) EXPECT_EQ(CommandIdFromName(row.name), row.id) << Narrow(row.name);
}

// "$HAPPY" and "$smile" both give image 4, and case does not matter ("$Bex" gives 1). An unknown
// name or a bare "$" gives 0, the same as "$question", so 0 alone does not show that a name was
// unknown.
TEST(CommandNames, ButtonImages) {
    struct Row {
        const WChar* name;
        int image;
    } rows[] = {{u"$HAPPY", 4}, {u"$smile", 4}, {u"$question", 0}, {u"$house", 12},
                {u"$Bex", 1},   {u"$nope", 0},  {u"$", 0}};
    for (const Row& row : rows)
        EXPECT_EQ(ButtonImageFromName(row.name), row.image) << Narrow(row.name);
}

// ReadBuiltInBar matches the bar name without regard to case ("Draw" is found as "draw"), and
// style="break" sets newRow. A bar with no TOOLBAR element ("main") is visible by default, but a
// null TOOLBARS node gives visible false.
TEST(ConfigurationReading, BarsPanesAndAlignment) {
    CXmlDocument doc;
    ASSERT_TRUE(doc.Parse(
        u"<TOOLBARS align=\"left\"><TOOLBAR name=\"Draw\" visible=\"true\" style=\"break\"/>"
        u"<TOOLBAR name=\"browse\" create=\"false\"/></TOOLBARS>"));
    const CXmlNode* toolbars = doc.GetRoot();
    EXPECT_EQ(ToolbarsAlignment(toolbars), u'L');
    BuiltInBarConfig draw = ReadBuiltInBar(toolbars, u"draw");
    EXPECT_TRUE(draw.visible);
    EXPECT_TRUE(draw.newRow);
    EXPECT_FALSE(ReadBuiltInBar(toolbars, u"browse").create);
    EXPECT_TRUE(ReadBuiltInBar(toolbars, u"main").visible);
    EXPECT_FALSE(ReadBuiltInBar(nullptr, u"draw").visible);
    // A known side matches without regard to case ("Bottom" gives 'B'). An unknown word, no align
    // attribute, or an empty one all fall back to 'T'.
    struct Align {
        const WChar* xml;
        WChar side;
    } aligns[] = {{u"<T align=\"Bottom\"/>", u'B'},
                  {u"<T align=\"right\"/>", u'R'},
                  {u"<T align=\"xyz\"/>", u'T'},
                  {u"<T/>", u'T'},
                  {u"<T align=\"\"/>", u'T'}};
    for (const Align& a : aligns) {
        ASSERT_TRUE(doc.Parse(a.xml));
        EXPECT_EQ(ToolbarsAlignment(doc.GetRoot()), a.side) << Narrow(a.xml);
    }
    // A bare STATUSBAR element is visible with scale and rockermode off, while a null node turns
    // all three on. An element with no attributes therefore reads differently from no element at
    // all.
    ASSERT_TRUE(doc.Parse(u"<STATUSBAR/>"));
    StatusBarConfig bare = ReadStatusBarConfig(doc.GetRoot());
    EXPECT_TRUE(bare.visible);
    EXPECT_FALSE(bare.scale);
    EXPECT_FALSE(bare.rockermode);
    StatusBarConfig none = ReadStatusBarConfig(nullptr);
    EXPECT_TRUE(none.scale && none.rockermode && none.visible);
    ASSERT_TRUE(doc.Parse(u"<STATUSBAR visible=\"True\" scale=\"true\"/>"));
    EXPECT_FALSE(ReadStatusBarConfig(doc.GetRoot()).visible);  // only a lower-case "t" is true
}

// Wires a CMapApp to the journalling script services and frame, so each test can compare the calls
// made, in their order. The registration callback adds the Application item, which is why every
// journal below holds "AddNamedItem Application 14".
class Configuration : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The script services are process-wide, so TearDown clears them again and later tests do
        // not see this fixture's journal.
        SetScriptServices(&script_);
        app_.m_frame = &frame_;
        // m_frame and m_forms both point at the same journalling frame, so form reading and
        // toolbar loading land in one journal in call order.
        app_.m_forms = &frame_;
        app_.m_registerSystemObjects = [this](IScriptHost* host) {
            host->AddNamedItem(u"Application", nullptr, 14);
        };
    }
    void TearDown() override {
        SetScriptServices(nullptr);
        ShellTest::TearDown();
    }
    std::vector<std::string>& Journal() { return script_.journal; }

    CJournalScriptServices script_;
    // script_ is declared first, so its journal exists when frame_ is built around its address,
    // and frame calls interleave with script calls in one list.
    CJournalFrame frame_{&script_.journal};
    CMapApp app_;
};

// For each kind of bad file, loading fails, keeps no configuration and leaves exactly one report
// line. Applying still fails, yet the journal shows the script host made, the default engine
// started and Application added, so the program goes on without the file.
TEST_F(Configuration, ProblemsAreReportedAndTheProgramGoesOn) {
    struct Row {
        const char* what;
        std::string bytes;
        std::string line;  // the report's line, empty when none
    } rows[] = {
        {"not XML", "<Zarnip>\n<CONFIG>\n</CONFIGX>\n</Zarnip>",
         "The configuration file \\Program\\Zarnip.znx is not valid XML: XML parsing error. "
         "Unmatched tag: "
         "Expecting 'CONFIG' but encountered 'CONFIGX' at line 3"},
        {"another root", "<zarnip><CONFIG/></zarnip>",
         "The configuration file \\Program\\Zarnip.znx was not used: its root element is "
         "\"zarnip\", not \"Zarnip\"."},
        {"empty", "",
         "The configuration file \\Program\\Zarnip.znx is not valid XML: XML Input Empty"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Journal().clear();
        // A fresh CMapApp for each row keeps a previous row's report or document from carrying
        // over. It shares the fixture's frame and registration but has no m_forms.
        CMapApp app;
        app.m_frame = &frame_;
        app.m_registerSystemObjects = app_.m_registerSystemObjects;
        // A bare name resolves under \Program, as the reported path \Program\Zarnip.znx shows.
        Put("Program/Zarnip.znx", row.bytes);
        // The root element is compared with case, so "zarnip" is refused as not being "Zarnip".
        EXPECT_FALSE(app.LoadConfiguration(u"Zarnip.znx"));
        EXPECT_EQ(app.GetConfiguration(), nullptr);
        ASSERT_EQ(app.GetConfigurationReport().Lines().size(), 1u);
        EXPECT_EQ(Narrow(app.GetConfigurationReport().Lines()[0]), row.line);
        EXPECT_FALSE(app.ApplyConfiguration());
        EXPECT_EQ(Journal(), (std::vector<std::string>{"CreateScriptHost", "StartEngine default",
                                                       "AddNamedItem Application 14"}));
    }
}

// A name with no file behind it fails quietly with an empty report. A directory in the file's
// place fails with one "could not be read" line.
TEST_F(Configuration, AnUnreadableFileIsReportedAndAMissingOneIsNot) {
    EXPECT_FALSE(app_.LoadConfiguration(u"Zarnip.znx"));
    EXPECT_TRUE(app_.GetConfigurationReport().IsEmpty());
    ::mkdir(Host("Program/Folder.znx").c_str(), 0755);  // a folder where the file should be
    EXPECT_FALSE(app_.LoadConfiguration(u"\\Program\\Folder.znx"));
    ASSERT_EQ(app_.GetConfigurationReport().Lines().size(), 1u);
    EXPECT_EQ(Narrow(app_.GetConfigurationReport().Lines()[0]),
              "The configuration file \\Program\\Folder.znx could not be read.");
}

// The journal fixes the order. debug="true" adds CreateHeap, and a SCRIPT's language picks the
// engine. The top-level SCRIPTs run in document order, then FORMS is read, then the SCRIPT inside
// TOOLBARS runs before LoadToolbars. The status bar follows, then each SYSTEMOBJECTS child is
// bound by name, and SetScriptState 1 comes last.
TEST_F(Configuration, ApplyingRunsScriptsBeforeWhatTheyPrepare) {
    Put("Docs/custom.znx",
        "<Zarnip debug=\"true\">"
        "<SCRIPT id=\"first\"/><SCRIPT language=\"JScript\" id=\"second\"/>"
        "<OUTER><CONFIG>"
        "<FORMS name=\"f\"/>"
        "<TOOLBARS><SCRIPT id=\"bars\"/><TOOLBAR name=\"mine\"/></TOOLBARS>"
        "<STATUSBAR scale=\"true\"/>"
        "<SYSTEMOBJECTS><Application OnStartup=\"x\"/><GPS OnActivate=\"y\"/></SYSTEMOBJECTS>"
        "</CONFIG></OUTER><CONFIG><TOOLBARS/></CONFIG>"
        "</Zarnip>");
    ASSERT_TRUE(app_.LoadConfiguration(u"\\Docs\\custom.znx"));
    EXPECT_TRUE(app_.ApplyConfiguration());
    EXPECT_EQ(
        Journal(),
        (std::vector<std::string>{
            "CreateScriptHost", "CreateHeap", "StartEngine JScript", "AddNamedItem Application 14",
            "RunScript SCRIPT(first)", "RunScript SCRIPT(second)", "ReadForms FORMS(f)",
            "RunScript SCRIPT(bars)", "LoadToolbars", "ApplyStatusBarConfig",
            "Bind Application to Application", "Bind GPS to GPS", "SetScriptState 1"}));
    // frame_.toolbars holds the TOOLBARS node handed to LoadToolbars, so its children show which
    // CONFIG was used.
    ASSERT_NE(frame_.toolbars, nullptr);
    EXPECT_EQ(frame_.toolbars->GetChildCount(), 2);  // the first CONFIG, found two levels down
    EXPECT_TRUE(app_.GetConfigurationReport().IsEmpty());
    // FreeConfiguration drops the loaded document, after which GetConfiguration is null again.
    app_.FreeConfiguration();
    EXPECT_EQ(app_.GetConfiguration(), nullptr);
}

// While the app lives, CreatePreferences makes the sheet that GetPreferences returns, and its data
// is read from Docs/ZarnipPrefs.znx (units 2). When the app is destroyed at the block's end,
// GetPreferences answers with default data.
TEST_F(Configuration, ThePreferencesObjectIsTheOneEveryoneReads) {
    Put("Docs/ZarnipPrefs.znx",
        "<Zarnip><PREFERENCES><DISPLAY units=\"2\"/></PREFERENCES></Zarnip>");
    {
        CMapApp app;
        COptionsSheet* options = app.CreatePreferences();
        EXPECT_EQ(GetPreferences(), options);
        EXPECT_EQ(&GetPreferences()->Data(), &options->Data());
        EXPECT_EQ(GetPreferences()->Data().display.units, 2);
    }
    EXPECT_EQ(GetPreferences()->Data().display.units, 0);  // the plain defaults again
}

// Without a STATUSBAR element no status-bar call is made and frame_.statusbar stays null, while
// the rest of applying still ends with SetScriptState 1.
TEST_F(Configuration, NoStatusBarElementNoStatusBarCall) {
    Put("Program/Zarnip.znx", "<Zarnip><CONFIG><TOOLBARS/></CONFIG></Zarnip>");
    ASSERT_TRUE(app_.LoadConfiguration(u"Zarnip.znx"));
    EXPECT_TRUE(app_.ApplyConfiguration());
    EXPECT_EQ(frame_.statusbar, nullptr);
    EXPECT_EQ(Journal().back(), "SetScriptState 1");
}

// The shipped file must pass xmllint as well-formed XML, and is then copied in as
// Program/Zarnip.znx and loaded like any other file.
TEST_F(Configuration, TheShippedFile) {
    const std::string shipped = std::string(ZN_SOURCE_DIR) + "/data/System/Zarnip.znx";
    ASSERT_EQ(std::system(("xmllint --noout '" + shipped + "'").c_str()), 0);
    ASSERT_EQ(std::system(("cp '" + shipped + "' '" + Host("Program/Zarnip.znx") + "'").c_str()),
              0);
    ASSERT_TRUE(app_.LoadConfiguration(u"Zarnip.znx"));
    EXPECT_TRUE(app_.ApplyConfiguration());
    const CXmlNode* root = app_.GetConfiguration()->GetDocument().GetRoot();
    const CXmlNode* toolbars = FindConfigElement(root)->FindChild(u"TOOLBARS");
    EXPECT_EQ(ToolbarsAlignment(toolbars), u'T');
    // The shipped file creates all three built-in bars and shows main and browse, with draw
    // created but hidden.
    for (const WChar* bar : {u"main", u"browse", u"draw"}) {
        BuiltInBarConfig config = ReadBuiltInBar(toolbars, bar);
        EXPECT_TRUE(config.create) << Narrow(bar);
        EXPECT_EQ(config.visible, WString(bar) != u"draw") << Narrow(bar);
    }
    ASSERT_NE(frame_.statusbar, nullptr);
    // frame_.statusbar is the node handed to ApplyStatusBarConfig, so reading it again checks the
    // shipped attributes.
    StatusBarConfig panes = ReadStatusBarConfig(frame_.statusbar);
    EXPECT_TRUE(panes.visible && panes.scale && panes.rockermode);
    EXPECT_TRUE(app_.GetConfigurationReport().IsEmpty());
    // The journal shows that the shipped file runs no scripts, reads no forms and binds no system
    // objects.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"CreateScriptHost", "StartEngine default",
                                                   "AddNamedItem Application 14", "LoadToolbars",
                                                   "ApplyStatusBarConfig", "SetScriptState 1"}));
}

}  // namespace
