// The program itself on Qt's offscreen display runs its configuration's
// scripts in the global host: a MsgBox of a root SCRIPT, and the error box
// of a root SCRIPT that fails in its third line, shown as a window, after
// which start-up goes on.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "tests/shell/shell_doubles.h"
#include "tests/support/run_command.h"

namespace {

class ProgramScripts : public ShellTest {
protected:
    // Starts the program over the sample map with the configuration; its
    // standard output, standard error in err.
    std::string Run(const std::string& config, const std::string& env, std::string* err,
                    int* status) {
        std::filesystem::create_directories(Host("System"));
        Put("System/Zarnip.znx", config);
        Put("Docs/ZarnipPrefs.znx",
            "<Zarnip><PREFERENCES><PATHS system=\"\\System\" "
            "applets=\"\\Applets\"/></PREFERENCES></Zarnip>");
        std::filesystem::create_directories(Host("config"));
        const std::string samples = std::string(ZN_SOURCE_DIR) + "/data/Samples";
        EXPECT_EQ(std::system(("cp '" + samples + "'/* '" + Host("Docs") + "'/").c_str()), 0);
        const std::string cmd = "QT_QPA_PLATFORM=offscreen ZARNIP_ROOT='" + root_ +
                                "' ZARNIP_DOCUMENTS='" + Host("Docs") + "' XDG_CONFIG_HOME='" +
                                Host("config") + "' ZARNIP_TEST_SCREENSHOT='" + Host("shot.bmp") +
                                "' " + env + " '" + ZN_APP + "' --no-splash '" +
                                Host("Docs/Sample.znm") + "' 2>'" + Host("stderr.txt") + "'";
        const std::string out = testsupport::RunCommand(cmd, status);
        *err = Get("stderr.txt");
        return out;
    }
};

TEST_F(ProgramScripts, ARootScriptShowsItsMessage) {
    std::string err;
    int status = -1;
    const std::string out =
        Run("<Zarnip><SCRIPT language=\"VBScript\">MsgBox \"Hello from \" &amp; \"the "
            "configuration\"</SCRIPT></Zarnip>",
            "ZARNIP_TEST_BOXES=1", &err, &status);
    EXPECT_EQ(status, 0) << err;
    EXPECT_NE(err.find("box: Hello from the configuration\n"), std::string::npos) << err;
    EXPECT_EQ(out.rfind("view ", 0), 0u) << "the program went on to show its map: " << out;
}

TEST_F(ProgramScripts, TheErrorBoxIsAWindowAndStartUpGoesOn) {
    std::string err;
    int status = -1;
    const std::string out =
        Run("<Zarnip debug=\"true\"><SCRIPT>Dim parts\n"
            "parts = Split(\"a,b\", \",\")\n"
            "MsgBox parts(5)\n"
            "parts = Empty\n"
            "MsgBox \"not reached\"</SCRIPT></Zarnip>",
            "ZARNIP_TEST_BOX_SHOT='" + Host("box.png") + "'", &err, &status);
    EXPECT_EQ(status, 0) << err;
    EXPECT_NE(err.find("box shot: Zarnip Script Error 800A0009\n"), std::string::npos) << err;
    EXPECT_EQ(out.rfind("view ", 0), 0u) << "start-up went on: " << out << err;
    QImage box(QString::fromStdString(Host("box.png")));
    ASSERT_FALSE(box.isNull());
    EXPECT_GT(box.width(), 100);
    EXPECT_GT(box.height(), 60);
    // Kept beside the test for review.
    std::filesystem::create_directories(ZN_ARTIFACTS);
    std::filesystem::copy_file(Host("box.png"), std::string(ZN_ARTIFACTS) + "/script_error_box.png",
                               std::filesystem::copy_options::overwrite_existing);
}

// The program's scripting: an applet of the applets folder starts with
// its own engine and announces itself; it sees the Application object, and
// the global engine's start-up event follows.
TEST_F(ProgramScripts, AppletsStartWithTheProgram) {
    std::filesystem::create_directories(Host("Applets"));
    Put("Applets/Crew.zna",
        "<Zarnip><APPLET name=\"Crew\" OnLoad=\"MsgBox &quot;loaded &quot; &amp; "
        "Application.Applets.Count\">"
        "<SCRIPT>MsgBox \"code of \" &amp; Application.Applets(1).Name</SCRIPT></APPLET></Zarnip>");
    std::string err;
    int status = -1;
    const std::string out =
        Run("<Zarnip><SCRIPT>Sub Application_OnStartup\nMsgBox \"started \" &amp; "
            "Application.Properties(\"ProductVersion\")\nEnd Sub</SCRIPT></Zarnip>",
            "ZARNIP_TEST_BOXES=1", &err, &status);
    EXPECT_EQ(status, 0) << err;
    const size_t code = err.find("box: code of Crew\n");
    const size_t loaded = err.find("box: loaded 1\n");
    const size_t started = err.find("box: started 7.1.2.3\n");
    ASSERT_NE(code, std::string::npos) << err;
    ASSERT_NE(loaded, std::string::npos) << err;
    ASSERT_NE(started, std::string::npos) << err;
    EXPECT_LT(code, loaded);
    EXPECT_LT(loaded, started);
}

}  // namespace

namespace {

// What a new user tries first, in the program over the sample map: the
// layers with their record counts, and the MGRS reference of the map's
// centre, which equals GeoConvert's for the centre's position.
// Fixed 2026-12: an applet whose OnLoad never ended kept the program from
// finishing its start, at every start. Now the box asks (Stop, in the test
// mode of boxes), the error box follows, the user is told which applet was
// left out, and the program starts and shows its map.
TEST_F(ProgramScripts, AnAppletThatNeverLoadsIsLeftOutAndTheProgramStarts) {
    std::filesystem::create_directories(Host("Applets"));
    Put("Applets/Spin.zna", "<Zarnip><APPLET name=\"Spinner\" OnLoad=\"Do : Loop\"/></Zarnip>");
    std::string err;
    int status = -1;
    const std::string out =
        Run("<Zarnip/>", "ZARNIP_TEST_BOXES=1 ZARNIP_TEST_LONG_SCRIPT_MS=300", &err, &status);
    EXPECT_EQ(status, 0) << err;
    const size_t asked =
        err.find("box: A script is taking a long time. Stop it, or let it continue?\n");
    ASSERT_NE(asked, std::string::npos) << err;
    const size_t stopped = err.find("box: VBScript runtime error\nOperation aborted\n", asked);
    ASSERT_NE(stopped, std::string::npos) << err;
    EXPECT_NE(
        err.find(
            "box: The applet \"Spinner\" was stopped while it loaded and is left out until the "
            "next "
            "start. To keep it from loading at every start, remove \\Applets\\Spin.zna from the "
            "applets folder, or choose another applets folder on the Paths page of Options.\n",
            stopped),
        std::string::npos)
        << err;
    EXPECT_EQ(out.rfind("view ", 0), 0u) << "the program went on to show its map: " << out << err;
}

TEST_F(ProgramScripts, TheMapAndItsLayersFromTheConfiguration) {
    std::string err;
    int status = -1;
    Run("<Zarnip><SCRIPT language=\"VBScript\">Sub Application_OnStartup\n"
        "For Each l In Map.Layers : MsgBox l.Name &amp; \": \" &amp; l.Records.RecordCount : Next\n"
        "Set p = Map.Extent.Center : MsgBox p.MGRS\n"
        "MsgBox p.y &amp; \" \" &amp; p.x\n"
        "End Sub</SCRIPT></Zarnip>",
        "ZARNIP_TEST_BOXES=1", &err, &status);
    EXPECT_EQ(status, 0) << err;
    EXPECT_NE(err.find("box: Block groups: 663\n"), std::string::npos) << err;
    const size_t mgrs = err.find("box: 10S");
    ASSERT_NE(mgrs, std::string::npos) << err;
    const size_t position = err.find("box: ", mgrs + 5);
    ASSERT_NE(position, std::string::npos) << err;
    const std::string latLon = err.substr(position + 5, err.find('\n', position) - position - 5);
    const std::string ours = err.substr(mgrs + 5, err.find('\n', mgrs) - mgrs - 5);
    EXPECT_EQ(testsupport::RunCommand("echo " + latLon + " | GeoConvert -m -p 0"), ours + "\n");
}

}  // namespace

namespace {

// Damaged sets in the program: the open tells once what is wrong, a script's
// walk reaches every feature that can be read (MoveNext passes over the bad
// one), edit mode is refused with the reason, and the files stay as they
// were.
TEST_F(ProgramScripts, DamagedSetsAreToldWalkedAndNeverWritten) {
    std::filesystem::create_directories(Host("Docs/Damaged"));
    ASSERT_EQ(std::system(("cd '" + Host("Docs/Damaged") +
                           "' && shpcreate p point >/dev/null && dbfcreate p -s NAME 10 >/dev/null"
                           " && for i in 1 2 3 4 5 6; do shpadd p $i $i >/dev/null && "
                           "dbfadd p.dbf n$i >/dev/null; done")
                              .c_str()),
              0);
    const std::string shp = Get("Docs/Damaged/p.shp"), shx = Get("Docs/Damaged/p.shx"),
                      dbf = Get("Docs/Damaged/p.dbf");
    const size_t rows3 = (static_cast<uint8_t>(dbf[8]) | static_cast<uint8_t>(dbf[9]) << 8) +
                         3 * (static_cast<uint8_t>(dbf[10]) | static_cast<uint8_t>(dbf[11]) << 8);
    struct Case {
        const char* what;
        std::string shx, dbf;
        const char* damage;
        const char* walk;
    } cases[] = {
        {"an entry past the end", shx.substr(0, 118) + '\x13' + shx.substr(119), dbf,
         "the index entry of record 3 in '\\Docs\\Damaged\\p.shx' points outside the shapes file.",
         "1 2 4 5 6 "},
        {"a table of 3 rows", shx, dbf.substr(0, 4) + '\x03' + dbf.substr(5, rows3 - 5) + '\x1a',
         "its table '\\Docs\\Damaged\\p.dbf' has 3 rows for 6 shapes.", "1 2 3 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put("Docs/Damaged/p.shx", c.shx);
        Put("Docs/Damaged/p.dbf", c.dbf);
        std::string err;
        int status = -1;
        Run("<Zarnip><SCRIPT language=\"VBScript\">Sub Application_OnStartup\n"
            "Set l = Map.AddLayerFromFile(\"\\Docs\\Damaged\\p.shp\")\n"
            "Set rs = l.Records : rs.MoveFirst : s = \"\"\n"
            "Do While Not rs.EOF : s = s &amp; rs.Bookmark &amp; \" \" : rs.MoveNext : Loop\n"
            "MsgBox \"walk \" &amp; s\n"
            "On Error Resume Next\n"
            "l.Editable = True\n"
            "MsgBox \"editable \" &amp; l.Editable &amp; \" \" &amp; (Err.Number &lt;&gt; 0)\n"
            "End Sub</SCRIPT></Zarnip>",
            "ZARNIP_TEST_BOXES=1", &err, &status);
        EXPECT_EQ(status, 0) << err;
        const std::string told = std::string(
                                     "box: The shapefile '\\Docs\\Damaged\\p.shp' is "
                                     "damaged: ") +
                                 c.damage +
                                 "\nIt is shown as far as it can be read, and it cannot be "
                                 "edited.\n";
        const size_t at = err.find(told);
        ASSERT_NE(at, std::string::npos) << err;
        EXPECT_EQ(err.find(told, at + 1), std::string::npos) << "told once: " << err;
        EXPECT_NE(err.find(std::string("box: walk ") + c.walk + "\n"), std::string::npos) << err;
        EXPECT_NE(err.find(std::string("box: Error enabling write mode on layer 'p.shp'\nIt is "
                                       "damaged: ") +
                           c.damage + " Damaged files are read, never written.\n"),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("box: editable False True\n"), std::string::npos) << err;
        EXPECT_EQ(Get("Docs/Damaged/p.shp"), shp);
        EXPECT_EQ(Get("Docs/Damaged/p.shx"), c.shx);
        EXPECT_EQ(Get("Docs/Damaged/p.dbf"), c.dbf);
    }
}

}  // namespace
