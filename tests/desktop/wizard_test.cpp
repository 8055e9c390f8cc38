// The map export wizard through the scripted host: its navigation, the
// export of feature and image layers with the replace answers shared by
// both, the summary, and the files the run leaves in the output folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "desktop/host/host_faults.h"
#include "desktop/host/host_objects.h"
#include "desktop/host/host_ui_scripted.h"
#include "desktop/tools/common.h"
#include "desktop/tools/entry_points.h"
#include "desktop/tools/export_data.h"
#include "desktop/tools/export_summary.h"
#include "desktop/tools/wizard_model.h"
#include "map/layers/layer_factory.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "tests/map/map_doubles.h"
#include "tests/support/run_command.h"

namespace {

using namespace host;
using namespace zntools8;

// The scripted UI throws this for any prompt the script cannot answer, carrying the prompt's text.
// An unexpected question therefore stops the code under test instead of being answered by default.
struct Unanswered : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Wizard : public MapTest {
protected:
    void SetUp() override {
        // The base set-up runs first, before this fixture writes anything.
        MapTest::SetUp();
        // Feature layers in the test documents use the built-in shape layer class.
        UseBuiltInLayerClass(LayerKind::Shape);
        // Host faults are cleared at both ends of each test, so a fault armed in one test never
        // fires in the next.
        HostFaults::Reset();
        // utm.prj in w is the coordinate system Open gives the map unless a test passes another.
        Put("w/utm.prj", text::ToUtf8(kUtm33Wkt));
        // Run inside w, so ../out makes the out folder beside w; this is the folder Host("out")
        // names throughout.
        ASSERT_TRUE(ShellIn("w", "mkdir -p ../out"));
    }
    void TearDown() override {
        HostFaults::Reset();
        fs::test::Reset();
        // The file layer's test faults and failing paths are cleared before the base tear-down.
        MapTest::TearDown();
    }
    void MakeUi(const std::string& answers) {
        int bad = 0;
        // On a parse failure, bad holds the failing line, which the assertion prints.
        auto parsed = ParseAnswers(answers, &bad);
        ASSERT_TRUE(parsed) << "answers line " << bad;
        // Replaces any earlier UI, so a test may call MakeUi again before a second run. Open
        // dereferences m_ui, so MakeUi must come first.
        m_ui = std::make_unique<ScriptedHostUi>(
            *parsed, [](const std::string& prompt) { throw Unanswered(prompt); });
    }
    // A document over folder w with point shapefiles a and b and the map in UTM 33.
    std::shared_ptr<HostApplicationImpl> Open(const std::string& layers,
                                              const std::string& coordsys = "utm.prj") {
        // Shapefiles a and b are made once per folder; the test -f guard skips them if present.
        // Each holds two points named A and B, at (512400, 5000) and (900000, 5000). With the view
        // below (x 512345 to 612345), only the first lies inside the extent.
        for (const char* n : {"a", "b"}) {
            ShellIn("w", std::string("test -f ") + n + ".shp || (shpcreate " + n +
                             " point >/dev/null && dbfcreate " + n +
                             " -s NAME 20 >/dev/null && shpadd " + n +
                             " 512400 5000 >/dev/null && dbfadd " + n +
                             ".dbf A >/dev/null && shpadd " + n +
                             " 900000 5000 >/dev/null && dbfadd " + n + ".dbf B >/dev/null)");
        }
        // An empty coordsys leaves the map with no coordsys element at all. The view element is
        // the extent that "Current map extent" uses.
        Put("w/m.dmap",
            "<desktopmap version=\"1\"><map name=\"m\">" +
                (coordsys.empty() ? std::string() : "<coordsys prj=\"" + coordsys + "\"/>") +
                "<view xmin=\"512345\" ymin=\"0\" xmax=\"612345\" ymax=\"10000\"/>" + layers +
                "</map></desktopmap>");
        DmapError e;
        auto app = OpenHostDocument(Host("w/m.dmap"), *m_ui, &e);
        // EXPECT rather than ASSERT because this helper returns a value. A failed open returns
        // null and prints e's text.
        EXPECT_TRUE(app) << e.Text();
        return app;
    }
    // extra is placed inside the layer element after the renderer, for example a selection
    // element.
    static std::string Feature(const std::string& name, const std::string& dataset,
                               const std::string& extra = {}) {
        return "<layer kind=\"feature\" name=\"" + name + "\"><data workspace=\".\" dataset=\"" +
               dataset + "\"/><simplerenderer><simplemarker/></simplerenderer>" + extra +
               "</layer>";
    }
    // Hands the model every layer of the focus map, in map order.
    std::unique_ptr<WizardModel> Model(HostApplicationImpl& app) {
        auto map = app.Document()->FocusMap();
        std::vector<std::shared_ptr<IHostLayer>> layers;
        for (int i = 0; i < map->LayerCount(); ++i) layers.push_back(map->Layer(i));
        return std::make_unique<WizardModel>(app, map, layers);
    }
    std::unique_ptr<ScriptedHostUi> m_ui;
};

// (pane, button) -> pane, Back/Next/Finish enabled, Finish's text, focus.
TEST_F(Wizard, NavigationTable) {
    // The one answer is for the box raised when Finish is pressed with no folder set.
    MakeUi("message \"Output Folder\" OK\n");
    auto app = Open(Feature("A", "a"));
    auto w = Model(*app);
    struct Row {
        int button;
        int pane;
        bool back, next, finish;
        const char* finishText;
        const char* focus;
    };
    // The model starts on pane 0 with Back and Finish disabled.
    EXPECT_FALSE(w->Enabled(WizardModel::kBack));
    EXPECT_FALSE(w->Enabled(WizardModel::kFinish));
    // Each row presses one button, then checks the pane, the three buttons' states, Finish's text
    // and the focus. No row finishes the wizard.
    const Row rows[] = {
        {WizardModel::kNext, 1, false, true, false, "&Finish", "next"},
        {WizardModel::kNext, 2, true, false, true, "&Finish", "folder"},
        {WizardModel::kBack, 1, false, true, false, "&Finish", "next"},
        {WizardModel::kNext, 2, true, false, true, "&Finish", "folder"},
        // Finish with an empty folder stays on pane 2.
        {WizardModel::kFinish, 2, true, false, true, "&Finish", "folder"},
    };
    for (const Row& r : rows) {
        w->Navigate(r.button);
        SCOPED_TRACE(r.pane);
        EXPECT_EQ(w->Pane(), r.pane);
        EXPECT_EQ(w->Enabled(WizardModel::kBack), r.back);
        EXPECT_EQ(w->Enabled(WizardModel::kNext), r.next);
        EXPECT_EQ(w->Enabled(WizardModel::kFinish), r.finish);
        EXPECT_EQ(w->ButtonText(WizardModel::kFinish), r.finishText);
        EXPECT_EQ(w->Focus(), r.focus);
        EXPECT_FALSE(w->Finished());
    }
    // Pane 1 cannot go back to pane 0.
    w->Navigate(WizardModel::kBack);
    EXPECT_EQ(w->Pane(), 1);
    // A second Back still stays on pane 1.
    w->Navigate(WizardModel::kBack);
    EXPECT_EQ(w->Pane(), 1);
    // The log holds the folder box raised by Finish, and that box used the script's only answer.
    EXPECT_NE(m_ui->Log().find("Please specify an output folder"), std::string::npos);
    EXPECT_EQ(m_ui->AnswersLeft(), 0u);
}

TEST_F(Wizard, BackAndNextKeepTheCheckMarks) {
    MakeUi("");
    auto app = Open(Feature("A", "a") + Feature("B", "b"));
    auto w = Model(*app);
    w->Navigate(WizardModel::kNext);
    ASSERT_EQ(w->Entries().size(), 2u);
    // Both layers start ticked. "tick" on B toggles it off, and the ticks must survive a visit to
    // pane 2 and back.
    EXPECT_TRUE(w->Act("tick", "lvwLayers=B"));
    w->Navigate(WizardModel::kNext);
    w->Navigate(WizardModel::kBack);
    EXPECT_TRUE(w->Entries()[0].checked);
    EXPECT_FALSE(w->Entries()[1].checked);
}

TEST_F(Wizard, AMapWithoutASystemIsRefused) {
    // Two ways a map can lack a system: no coordsys element at all, and a .prj that holds only
    // blanks.
    for (const std::string& prj : {std::string(), std::string("blank.prj")}) {
        // Written on each pass, though only the second pass refers to it.
        Put("w/blank.prj", "   ");
        MakeUi("message \"Error\" OK\n");
        auto app = Open(Feature("A", "a"), prj);
        auto w = Model(*app);
        // Next from pane 0 raises the Error box and ends the wizard instead of moving to pane 1.
        w->Navigate(WizardModel::kNext);
        EXPECT_TRUE(w->Finished());
        EXPECT_NE(m_ui->Log().find("A projection has not been set in Pellum.\r\nPlease set a "
                                   "projection before running the wizard.\r\n(Right-click on data "
                                   "frame, and select the\r\nCoordinate System tab)"),
                  std::string::npos)
            << m_ui->Log();
    }
}

TEST_F(Wizard, EmptyMapNameIsRefused) {
    MakeUi("message \"Export Map\" OK\n");
    auto app = Open(Feature("A", "a"));
    auto w = Model(*app);
    w->Navigate(WizardModel::kNext);
    w->Navigate(WizardModel::kNext);
    // The folder is set but the map name is empty, so Finish must refuse with one box and stay on
    // pane 2.
    w->SetFolderText(Host("out"));
    w->SetMapNameText("");
    w->Navigate(WizardModel::kFinish);
    EXPECT_EQ(w->Pane(), 2);
    EXPECT_EQ(m_ui->AnswersLeft(), 0u);
}

// The whole run through the command's entry point and the scripted host.
TEST_F(Wizard, RunWritesShapefilesLayerFilesMapAndSummary) {
    // A single scripted dialog line drives the whole wizard: Next, the extent radio, Next, the
    // folder and map name typed in, Finish, then OK on the summary pane.
    MakeUi(
        "dialog \"Zarnip Map Wizard\" press=\"Next >\" choose=\"Current map extent\" press=\"Next "
        ">\" "
        "type=\"txtFolderName=" +
        Host("out") +
        "\" type=\"txtMapName=My Map.znm\" "
        "press=\"&Finish\" press=\"&OK\"\n");
    // Layer Alpha reads dataset a, so its output files carry the layer's name, not the dataset's.
    auto app = Open(Feature("Alpha", "a") + Feature("B", "b"));
    // A form script named after the layer, expected to be copied unchanged. B has none, so none is
    // written for it.
    Put("w/Alpha.vbs", "' form script\r\n");
    auto map = app->Document()->FocusMap();
    std::vector<std::shared_ptr<IHostLayer>> layers{map->Layer(0), map->Layer(1)};
    RunMapWizard(*app, map, layers);
    EXPECT_EQ(m_ui->AnswersLeft(), 0u);
    // Written under the layer's name; only the feature inside the extent.
    EXPECT_TRUE(HostExists("out/Alpha.shp"));
    EXPECT_TRUE(HostExists("out/Alpha.dbf"));
    EXPECT_TRUE(HostExists("out/Alpha.znl"));
    EXPECT_EQ(Get("out/Alpha.vbs"), "' form script\r\n");
    EXPECT_TRUE(HostExists("out/B.shp"));
    EXPECT_FALSE(HostExists("out/B.vbs"));
    // Its title is the map's name, never where the desktop put it.
    EXPECT_NE(Get("out/My Map.znm").find("<MAP name=\"My Map\">"), std::string::npos)
        << Get("out/My Map.znm");
    const std::string summary = Get("out/Summary.txt");
    // Lines end in \r\n; the title, its underline and a blank line come before the output folder
    // line.
    const std::string head =
        "Summary\r\n-------\r\n\r\nOutput Folder:       " + Host("out") + "\r\n";
    EXPECT_EQ(summary.substr(0, head.size()), head);
    EXPECT_NE(summary.find("Map Name:            My Map.znm\r\n"), std::string::npos);
    EXPECT_NE(summary.find("Feature Layers:      2\r\nImage Layers         0\r\n"),
              std::string::npos);
    // Only one feature: of a's two points, only the one at x 512400 lies inside the map's view.
    EXPECT_NE(summary.find("Feature Layer Name:  Alpha\r\nNumber of Features:  1\r\n"),
              std::string::npos)
        << summary;
    // The report ends with three line ends, which are its last six characters.
    EXPECT_EQ(summary.substr(summary.size() - 6), "\r\n\r\n\r\n");
    int status = -1;
    // Counts the POINT lines in ogrinfo's listing of the written shapefile. The status is filled
    // in but not checked.
    const std::string info = testsupport::RunCommand(
        "ogrinfo -q -al '" + Host("out/Alpha.shp") + "' 2>&1 | grep -c 'POINT'", &status);
    EXPECT_EQ(info, "1\n");
}

// An unticked "Export map file" with the name emptied: no question, no map
// file, and the summary's line with the empty name.
TEST_F(Wizard, NoMapFileWithAnEmptyName) {
    // The press on "Export map file" unticks that option, and the map name is typed empty.
    MakeUi(
        "dialog \"Zarnip Map Wizard\" press=\"Next >\" press=\"Next >\" type=\"txtMapName=\" "
        "press=\"Export map file\" type=\"txtFolderName=" +
        Host("out") + "\" press=\"&Finish\" press=\"&OK\"\n");
    auto app = Open(Feature("A", "a"));
    auto map = app->Document()->FocusMap();
    RunMapWizard(*app, map, {map->Layer(0)});
    EXPECT_EQ(m_ui->AnswersLeft(), 0u) << m_ui->Log();
    EXPECT_TRUE(HostExists("out/A.shp"));
    // With the option off, neither the extension-only name nor the default map name is written.
    EXPECT_FALSE(HostExists("out/.znm"));
    EXPECT_FALSE(HostExists("out/Zarnip.znm"));
    // The summary still prints the name, empty before its extension.
    EXPECT_NE(Get("out/Summary.txt").find("\r\nMap Name:            .znm\r\n"), std::string::npos);
}

TEST_F(Wizard, SelectedFeaturesWithNoSelectionExportNothing) {
    // "Selected features" is chosen while no layer holds a selection.
    MakeUi(
        "dialog \"Zarnip Map Wizard\" press=\"Next >\" choose=\"Selected features\" press=\"Next "
        ">\" "
        "type=\"txtFolderName=" +
        Host("out") + "\" press=\"&Finish\" press=\"&OK\"\n");
    auto app = Open(Feature("A", "a"));
    auto map = app->Document()->FocusMap();
    RunMapWizard(*app, map, {map->Layer(0)});
    // With no layer exported no map file is written, though the summary still is.
    EXPECT_FALSE(HostExists("out/Zarnip.znm"));
    EXPECT_FALSE(HostExists("out/A.shp"));
    const std::string summary = Get("out/Summary.txt");
    // The total size still reads (1 kb) with nothing exported, followed by zero layers.
    EXPECT_NE(summary.find("Total File Size:     (1 kb)\r\n\r\nTotal Layers:        0\r\n"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("Map Name:            Zarnip.znm\r\n"
                           "                     (not written: no layer was exported)\r\n\r\n"),
              std::string::npos)
        << summary;
}

// Every layer fails: each says so, no map file is written, and the summary,
// the only file left, says that the map was not written and why.
TEST_F(Wizard, WhenEveryLayerFailsTheSummarySaysNoMapWasWritten) {
    MakeUi(
        "dialog \"Zarnip Map Wizard\" press=\"Next >\" press=\"Next >\" "
        "type=\"txtFolderName=" +
        Host("out") +
        "\" press=\"&Finish\" press=\"&OK\"\n"
        "message \"Export Error\" OK\nmessage \"Export Error\" OK\n");
    auto app = Open(Feature("A", "a") + Feature("B", "b"));
    // Every layer's dataset lookup fails, so each of the two layers raises its own Export Error
    // box.
    HostFaults::FailAlways("IHostFeatureLayer::Dataset", "no dataset");
    auto map = app->Document()->FocusMap();
    RunMapWizard(*app, map, {map->Layer(0), map->Layer(1)});
    EXPECT_EQ(m_ui->AnswersLeft(), 0u) << m_ui->Log();
    // Only the summary is left in out.
    EXPECT_EQ(HostList("out"), (std::vector<std::string>{"Summary.txt"}));
    const std::string summary = Get("out/Summary.txt");
    EXPECT_NE(summary.find("Map Name:            Zarnip.znm\r\n"
                           "                     (not written: no layer was exported)\r\n\r\n"
                           "Projection:"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("Total Layers:        0\r\n"), std::string::npos) << summary;
}

// Rows in order: output exists, answer -> asked, exported.
TEST_F(Wizard, ReplaceAnswersCarryOverTheRun) {
    // Each case gives whether A and B already have output, the scripted answers, which layers
    // export and how many replace questions are asked.
    struct Case {
        const char* name;
        std::string answers;
        std::vector<bool> exists;
        std::vector<bool> exported;
        int asked;
    };
    // "no then missing": No keeps A's files, and B, with nothing existing, is written unasked.
    // "cancel": after Cancel on A, B is not written either, even though nothing of B existed, and
    // no second question comes.
    const Case cases[] = {
        {"no then existing", "No\nNo\n", {true, true}, {false, false}, 2},
        {"no then missing", "No\n", {true, false}, {false, true}, 1},
        {"yes to all", "Yes to &All\n", {true, true}, {true, true}, 1},
        {"cancel", "Cancel\n", {true, false}, {false, false}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty out folder.
        ShellIn("w", "rm -rf ../out && mkdir ../out");
        std::string answers;
        size_t start = 0;
        // Splits the answers at each newline into one Confirm File Replace line apiece, so every
        // answers string must end in a newline; "No\nNo\n" gives two lines.
        while (start < c.answers.size()) {
            const size_t end = c.answers.find('\n', start);
            answers += "dialog \"Confirm File Replace\" press=\"" +
                       c.answers.substr(start, end - start) + "\"\n";
            start = end + 1;
        }
        MakeUi(answers);
        auto app = Open(Feature("A", "a") + Feature("B", "b"));
        auto map = app->Document()->FocusMap();
        const char* names[] = {"A", "B"};
        for (int i = 0; i < 2; ++i)
            if (c.exists[i]) {
                // A stale .sbn index beside the .shp, which an export that replaces the layer is
                // expected to delete.
                Put(std::string("out/") + names[i] + ".shp", "old");
                Put(std::string("out/") + names[i] + ".sbn", "old");
            }
        // One ExportData serves both layers; that is how an answer given for A, such as Yes to All
        // or Cancel, reaches B.
        ExportData data(*app);
        for (int i = 0; i < 2; ++i) {
            auto layer = std::dynamic_pointer_cast<IHostFeatureLayer>(map->Layer(i));
            auto out = data.ExportToShapefile(*map, layer, Host("out"), 0);
            EXPECT_EQ(out != nullptr, c.exported[i]) << names[i];
            if (c.exported[i]) {
                // Replacing the layer removed its old index.
                EXPECT_FALSE(HostExists(std::string("out/") + names[i] + ".sbn"));
            }
            // Not replaced: the old .shp stays byte for byte.
            if (c.exists[i] && !c.exported[i]) {
                EXPECT_EQ(Get(std::string("out/") + names[i] + ".shp"), "old");
            }
        }
        EXPECT_EQ(m_ui->AnswersLeft(), 0u);
        size_t asked = 0;
        // Counts the Confirm boxes in the log, each search starting one character past the
        // previous hit.
        for (size_t p = m_ui->Log().find("[dialog] Confirm"); p != std::string::npos;
             p = m_ui->Log().find("[dialog] Confirm", p + 1))
            ++asked;
        EXPECT_EQ(asked, static_cast<size_t>(c.asked));
    }
}

// An export into a folder that holds an earlier one, every replacement
// declined (No to each, or Cancel at the first): the earlier layers, map
// and summary stay byte for byte.
TEST_F(Wizard, DecliningEveryReplaceKeepsTheEarlierExportAndItsSummary) {
    const std::string run =
        "dialog \"Zarnip Map Wizard\" press=\"Next >\" press=\"Next >\" type=\"txtFolderName=" +
        Host("out") + "\" press=\"&Finish\" press=\"&OK\"\n";
    // Snapshots out as each file's name mapped to its bytes, so the comparison after the second
    // run covers every byte.
    auto folder = [&] {
        std::map<std::string, std::string> files;
        for (const std::string& name : HostList("out")) files[name] = Get("out/" + name);
        return files;
    };
    // Either No for each layer in turn, or Cancel at the first question, which asks no second one.
    for (const std::vector<const char*>& answers :
         {std::vector<const char*>{"No", "No"}, std::vector<const char*>{"Cancel"}}) {
        SCOPED_TRACE(answers[0]);
        ShellIn("w", "rm -rf ../out && mkdir ../out");
        MakeUi(run);
        auto app = Open(Feature("A", "a") + Feature("B", "b"));
        auto map = app->Document()->FocusMap();
        RunMapWizard(*app, map, {map->Layer(0), map->Layer(1)});
        ASSERT_EQ(m_ui->AnswersLeft(), 0u) << m_ui->Log();
        // The first run wrote the map file, the layers and a summary counting two layers.
        const auto before = folder();
        ASSERT_TRUE(before.count("Zarnip.znm") && before.count("A.shp"));
        ASSERT_NE(before.at("Summary.txt").find("Total Layers:        2\r\n"), std::string::npos);

        // The second run repeats the first, with the replace answers appended in the order the
        // boxes come.
        std::string again = run;
        for (const char* answer : answers)
            again += std::string("dialog \"Confirm File Replace\" press=\"") + answer + "\"\n";
        MakeUi(again);
        app = Open(Feature("A", "a") + Feature("B", "b"));
        map = app->Document()->FocusMap();
        RunMapWizard(*app, map, {map->Layer(0), map->Layer(1)});
        EXPECT_EQ(m_ui->AnswersLeft(), 0u) << m_ui->Log();
        // Nothing in out changed, the map file and summary included.
        EXPECT_EQ(folder(), before);
    }
}

// Two layers whose names differ only in letter case would write the same
// files on the handheld: the second is refused, naming the first, before it
// is asked about or writes anything, and the map names the first once.
TEST_F(Wizard, NamesThatDifferOnlyInCaseAreRefusedBeforeAnythingIsAsked) {
    // Dataset c holds one point, named C, inside the view.
    ASSERT_TRUE(ShellIn("w",
                        "shpcreate c point >/dev/null && dbfcreate c -s NAME 20 >/dev/null && "
                        "shpadd c 512500 6000 >/dev/null && dbfadd c.dbf C >/dev/null"));
    // The single message answer is for the box refusing the second layer.
    MakeUi("dialog \"Zarnip Map Wizard\" press=\"Next >\" press=\"Next >\" type=\"txtFolderName=" +
           Host("out") +
           "\" press=\"&Finish\" press=\"&OK\"\n"
           "message \"Export Shapefile\" OK\n");
    // "Roads" and "roads" would produce the same file names on a handheld that ignores letter
    // case.
    auto app = Open(Feature("Roads", "a") + Feature("roads", "c"));
    auto map = app->Document()->FocusMap();
    RunMapWizard(*app, map, {map->Layer(0), map->Layer(1)});
    EXPECT_EQ(m_ui->AnswersLeft(), 0u) << m_ui->Log();
    EXPECT_EQ(m_ui->Log().find("Confirm File Replace"), std::string::npos) << m_ui->Log();
    // The refusal names the layer that already took those file names.
    EXPECT_NE(m_ui->Log().find("Could not export roads.\r\nIts files would be those of the layer "
                               "Roads: file names on the handheld do not tell letter case apart."),
              std::string::npos)
        << m_ui->Log();
    // The first layer's files hold its own two records.
    int status = -1;
    // dbfdump prints the NAME header and then each record padded to 20 characters. The .dbf must
    // hold a's records A and B, not c's C.
    EXPECT_EQ(testsupport::RunCommand("dbfdump '" + Host("out/Roads.dbf") + "'", &status),
              "NAME                 \nA                    \nB                    \n");
    const std::string znm = Get("out/Zarnip.znm");
    // The map file names Roads.shp once and has no entry for the lower-case layer.
    EXPECT_NE(znm.find("<DATASET name=\"Roads.shp\"/>"), std::string::npos) << znm;
    EXPECT_EQ(znm.find("roads.shp"), std::string::npos) << znm;
    EXPECT_NE(Get("out/Summary.txt").find("Feature Layers:      1\r\n"), std::string::npos);
}

TEST_F(Wizard, UnsafeAndDuplicateNamesAreRefusedBeforeAnythingIsDeleted) {
    // Each of these has a reason: parent references, separators, a colon, query and pipe marks, a
    // tab, blanks, the empty name and "..". Accents and an inner dot do not.
    const std::vector<std::string> unsafe = {"../x", "a/b", "  ",   "",  "a:b",
                                             "a?",   "a|b", "x\ty", ".."};
    for (const auto& name : unsafe) EXPECT_FALSE(UnsafeFileNameReason(name).empty()) << name;
    for (const std::string name : {"Roads", "My roads", "Caf\xC3\xA9", "a.b"})
        EXPECT_TRUE(UnsafeFileNameReason(name).empty()) << name;

    // Two boxes: one for the duplicate A and one for ../A.
    MakeUi("message \"Export Shapefile\" OK\nmessage \"Export Shapefile\" OK\n");
    auto app = Open(Feature("A", "a") + Feature("A", "b") + Feature("../A", "a"));
    // Written at the test root, which out/../A.shp would reach; the unsafe name must not overwrite
    // it.
    Put("A.shp", "outside");
    auto map = app->Document()->FocusMap();
    ExportData data(*app);
    std::vector<bool> got;
    for (int i = 0; i < 3; ++i)
        got.push_back(data.ExportToShapefile(
                          *map, std::dynamic_pointer_cast<IHostFeatureLayer>(map->Layer(i)),
                          Host("out"), 0) != nullptr);
    // Only the first A is written.
    EXPECT_EQ(got, (std::vector<bool>{true, false, false}));
    EXPECT_NE(m_ui->Log().find("Could not export A.\r\nIts files would be those of the layer A:"),
              std::string::npos)
        << m_ui->Log();
    EXPECT_EQ(Get("A.shp"), "outside");
    EXPECT_EQ(m_ui->AnswersLeft(), 0u);
}

TEST_F(Wizard, AnEarlyFailureDeletesNothingAndShowsOneBox) {
    MakeUi("message \"Export Error\" OK\n");
    auto app = Open(Feature("A", "a"));
    Put("out/A.shp", "old");
    // The fault fires before anything is deleted, so the old A.shp stays and a single box is
    // shown.
    HostFaults::FailAlways("IHostFeatureLayer::Dataset", "no dataset");
    auto map = app->Document()->FocusMap();
    ExportData data(*app);
    EXPECT_FALSE(data.ExportToShapefile(
        *map, std::dynamic_pointer_cast<IHostFeatureLayer>(map->Layer(0)), Host("out"), 0));
    EXPECT_EQ(Get("out/A.shp"), "old");
    EXPECT_EQ(m_ui->AnswersLeft(), 0u);
    EXPECT_NE(m_ui->Log().find("Could not export A.\r\nno dataset"), std::string::npos)
        << m_ui->Log();
}

TEST_F(Wizard, AnIndexThatCannotBeDeletedSkipsTheLayer) {
    // Yes to the replace question, then one box when the old .sbn cannot be deleted.
    MakeUi("dialog \"Confirm File Replace\" press=\"&Yes\"\nmessage \"Export Shapefile\" OK\n");
    auto app = Open(Feature("A", "a"));
    Put("out/A.shp", "old");
    Put("out/A.sbn", "old");
    // Deleting out/A.sbn fails as access denied.
    fs::test::FailPath(fs::DevicePathFromHost(Host("out/A.sbn")), fs::kErrorAccessDenied);
    auto map = app->Document()->FocusMap();
    ExportData data(*app);
    EXPECT_FALSE(data.ExportToShapefile(
        *map, std::dynamic_pointer_cast<IHostFeatureLayer>(map->Layer(0)), Host("out"), 0));
    // Cleared before the checks so that HostExists sees the files as they are.
    fs::test::Reset();
    EXPECT_TRUE(HostExists("out/A.sbn"));
    // No .dbf was written: the layer was skipped before its new files were made.
    EXPECT_FALSE(HostExists("out/A.dbf"));
    EXPECT_EQ(m_ui->AnswersLeft(), 0u);
}

TEST(Summary, KilobyteText) {
    // Each row maps a byte count to its text. 0 and 999 still read 1 kb, and 2500 reads 2 rather
    // than 3. 5e9 is beyond what 32 bits hold, so the count needs its 64-bit width.
    const std::pair<uint64_t, const char*> rows[] = {{0, "(1 kb)"},
                                                     {999, "(1 kb)"},
                                                     {1000, "(1 kb)"},
                                                     {2500, "(2 kb)"},
                                                     {5000000000ull, "(5000000 kb)"}};
    for (const auto& [bytes, text] : rows) EXPECT_EQ(KilobyteText(bytes), text) << bytes;
}

// ------------------------------------------------------------------ images

class ImageExport : public Wizard {
protected:
    // A 3-band (or grey) JPEG of 64 x 48 placed by a world file in UTM 33.
    void MakeJpeg(const std::string& relative, bool grey) {
        // A binary PNM header: P5 for grey or P6 for colour, 64 by 48 pixels, maximum value 255.
        std::string ppm = std::string(grey ? "P5" : "P6") + "\n64 48\n255\n";
        // Each sample is x*4 + y*2 + c*60 masked to a byte, a gradient with each channel offset.
        // For example, x 63, y 47, c 2 gives 466, stored as 210.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                for (int c = 0; c < (grey ? 1 : 3); ++c)
                    ppm += static_cast<char>((x * 4 + y * 2 + c * 60) & 0xFF);
        // The PNM goes to the test root, where the ShellIn below runs cjpeg on it.
        Put("img.pnm", ppm);
        ASSERT_TRUE(ShellIn(".", std::string("cjpeg ") + (grey ? "-grayscale " : "") +
                                     "-outfile '" + relative + ".jpg' img.pnm"));
        // Six world-file lines: pixel size 10 east and 10 south, no rotation, upper-left corner at
        // (512350, 9990). The 64 × 48 image thus covers x 512350 to 512990 and y 9510 to 9990,
        // inside the map's view.
        Put(relative + ".jgw", "10\n0\n0\n-10\n512350\n9990\n");
    }
    // file is relative to w, the document's folder.
    static std::string Raster(const std::string& name, const std::string& file) {
        return "<layer kind=\"raster\" name=\"" + name + "\" file=\"" + file + "\"/>";
    }
    // Exports layer i of the focus map into out; the result is null when nothing was written.
    std::shared_ptr<IHostRasterLayer> Export(ExportData& data, HostApplicationImpl& app, int i) {
        auto map = app.Document()->FocusMap();
        return data.ExportToJPEG(*map, std::dynamic_pointer_cast<IHostRasterLayer>(map->Layer(i)),
                                 Host("out"));
    }
};

TEST_F(ImageExport, AMrSidWithItsWorldFileIsCopiedFromAFolderWithAccents) {
    MakeUi("");
    // The folder name holds an accented letter in UTF-8.
    const std::string folder = "w/Orthofotos C\xC3\xB4te";
    ShellIn(".", "mkdir -p '" + folder + "' && cp " ZN_SOURCE_DIR "/tests/data/mrsid/n13250i.sid " +
                     "" ZN_SOURCE_DIR "/tests/data/mrsid/n13250i.sdw '" + folder + "/'");
    auto app = Open(Raster("Ortho", "Orthofotos C\xC3\xB4te/n13250i.sid"));
    ExportData data(*app);
    EXPECT_TRUE(Export(data, *app, 0));
    // Copied byte for byte under the layer's name, world file included, with a .prj written and no
    // box shown.
    EXPECT_EQ(Get("out/Ortho.sid"), Get(folder + "/n13250i.sid"));
    EXPECT_EQ(Get("out/Ortho.sdw"), Get(folder + "/n13250i.sdw"));
    EXPECT_TRUE(HostExists("out/Ortho.prj"));
    EXPECT_EQ(m_ui->Log(), "");
}

TEST_F(ImageExport, AThreeBandImageIsEncodedAndOthersAreNot) {
    MakeUi("");
    MakeJpeg("w/photo", false);
    MakeJpeg("w/grey", true);
    // Two layers: the three-band colour JPEG and the one-band grey one.
    auto app = Open(Raster("Photo", "photo.jpg") + Raster("Grey", "grey.jpg"));
    ExportData data(*app);
    // Three bands go through the encoder, leaving .sid, .sdw and .prj files.
    EXPECT_TRUE(Export(data, *app, 0));
    EXPECT_TRUE(HostExists("out/Photo.sid"));
    EXPECT_TRUE(HostExists("out/Photo.sdw"));
    EXPECT_TRUE(HostExists("out/Photo.prj"));
    // One band: no image, no message, and the .prj all the same.
    EXPECT_FALSE(Export(data, *app, 1));
    EXPECT_FALSE(HostExists("out/Grey.sid"));
    EXPECT_TRUE(HostExists("out/Grey.prj"));
    EXPECT_EQ(m_ui->Log(), "");
}

TEST_F(ImageExport, AnEncoderFailureGivesNoImageAndNoBox) {
    MakeUi("");
    MakeJpeg("w/photo", false);
    auto app = Open(Raster("Photo", "photo.jpg"));
    // Every encode call fails.
    HostFaults::FailAlways("IHostMrSidEncoder::Encode");
    ExportData data(*app);
    // No image and no box, though the .prj is still written.
    EXPECT_FALSE(Export(data, *app, 0));
    EXPECT_TRUE(HostExists("out/Photo.prj"));
    EXPECT_EQ(m_ui->Log(), "");
}

TEST_F(ImageExport, TheSizeTestPassesAtItsLimitAndRefusesAbove) {
    MakeUi("message \"Export image\" OK\n");
    // limit.tif is 5000 × 10000 × 1 = 50,000,000 samples, exactly the limit. big.tif is 4000 ×
    // 4200 × 3 = 50,400,000, just above it.
    ASSERT_TRUE(ShellIn("w",
                        "gdal_create -q -of GTiff -co COMPRESS=DEFLATE -outsize 5000 10000 "
                        "-bands 1 limit.tif && gdal_create -q -of GTiff -co COMPRESS=DEFLATE "
                        "-outsize 4000 4200 -bands 3 big.tif"));
    auto app = Open(Raster("Limit", "limit.tif") + Raster("Big", "big.tif"));
    ExportData data(*app);
    // 5e7 passes the size test and is then refused for its one band, silently.
    EXPECT_FALSE(Export(data, *app, 0));
    // Having passed the size test, the one-band image is refused later without a box, and its .prj
    // is written.
    EXPECT_EQ(m_ui->Log(), "");
    EXPECT_TRUE(HostExists("out/Limit.prj"));
    // Over the limit: refused with a box, and no .prj is written.
    EXPECT_FALSE(Export(data, *app, 1));
    EXPECT_NE(m_ui->Log().find("Could not export Big to a MrSID file.\r\nThe file is too large."),
              std::string::npos)
        << m_ui->Log();
    EXPECT_FALSE(HostExists("out/Big.prj"));
    EXPECT_EQ(m_ui->AnswersLeft(), 0u);
}

// A Cancel stored by a shapefile: later shapefiles return none at once, a
// raster without output is written, one with output is skipped unasked.
TEST_F(ImageExport, CancelIsHonouredDifferentlyByImages) {
    // One Cancel answer, used for A's existing output.
    MakeUi("dialog \"Confirm File Replace\" press=Cancel\n");
    MakeJpeg("w/photo", false);
    // Two raster layers read the same JPEG, but only Old has output waiting in out.
    auto app = Open(Feature("A", "a") + Feature("B", "b") + Raster("Photo", "photo.jpg") +
                    Raster("Old", "photo.jpg"));
    Put("out/A.shp", "old");
    Put("out/Old.sid", "old");
    auto map = app->Document()->FocusMap();
    ExportData data(*app);
    // The older output is kept where there is one (the map file names it).
    for (int i = 0; i < 2; ++i) {
        // The Cancel refuses A and keeps its old output. B has nothing in out and returns null at
        // once, without a question.
        EXPECT_FALSE(data.ExportToShapefile(
            *map, std::dynamic_pointer_cast<IHostFeatureLayer>(map->Layer(i)), Host("out"), 0));
        // KeptOlderOutput is true only after A, whose old .shp stays and is named by the map file.
        EXPECT_EQ(data.KeptOlderOutput(), i == 0);
    }
    EXPECT_FALSE(HostExists("out/B.shp"));
    // Photo has no output to keep, so the stored Cancel does not stop it.
    EXPECT_TRUE(Export(data, *app, 2));
    EXPECT_FALSE(data.KeptOlderOutput());
    // Old's existing .sid is kept without a question.
    EXPECT_FALSE(Export(data, *app, 3));
    EXPECT_TRUE(data.KeptOlderOutput());
    EXPECT_EQ(Get("out/Old.sid"), "old");
    EXPECT_EQ(m_ui->AnswersLeft(), 0u);
}

// Selected features: only feature layers with a selection, and of them
// only the records selected; images are left out.
TEST_F(ImageExport, SelectedFeaturesLeaveOutImagesAndUnselectedLayers) {
    MakeJpeg("w/photo", false);
    MakeUi(
        "dialog \"Zarnip Map Wizard\" press=\"Next >\" choose=\"Selected features\" press=\"Next "
        ">\" "
        "type=\"txtFolderName=" +
        Host("out") + "\" press=\"&Finish\" press=\"&OK\"\n");
    // Only B carries a selection: its record index 1, named B.
    auto app = Open(Feature("A", "a") + Raster("Photo", "photo.jpg") +
                    Feature("B", "b", "<selection>1</selection>"));
    auto map = app->Document()->FocusMap();
    RunMapWizard(*app, map, {map->Layer(0), map->Layer(1), map->Layer(2)});
    EXPECT_EQ(m_ui->AnswersLeft(), 0u) << m_ui->Log();
    // A, which has no selection, and the image are not exported.
    EXPECT_EQ(HostList("out"), (std::vector<std::string>{"B.dbf", "B.prj", "B.shp", "B.shx",
                                                         "B.znl", "Summary.txt", "Zarnip.znm"}));
    int status = -1;
    // Prints the NAME value of each written record; only B's is expected.
    EXPECT_EQ(testsupport::RunCommand(
                  "ogrinfo -q -al '" + Host("out/B.shp") + "' | sed -n 's/^ *NAME (String) = //p'",
                  &status),
              "B\n");
    EXPECT_NE(Get("out/Summary.txt")
                  .find("Total Layers:        1\r\nFeature Layers:      1\r\n"
                        "Image Layers         0\r\n"),
              std::string::npos);
}

// ---- doubles for the image export's paths: an encoder that answers a band
// count, records what it is given and writes nothing, and a raster layer
// whose dataset gives another format name or size than its file's.

struct EncoderDouble : IHostMrSidEncoder {
    // The band count the double reports: 3 unless a row sets another.
    int bands = 3;
    bool fail = false;
    // Every call the export makes, in order, as text compared with a row's expected list.
    std::vector<std::string> calls;
    void SetInput(const std::vector<std::shared_ptr<IHostName>>& names) override {
        calls.push_back("input " + std::to_string(names.size()));
    }
    int BandCount() override {
        calls.push_back("bands");
        return bands;
    }
    void SetBandOrder(const std::vector<int32_t>& order) override {
        std::string c = "order";
        for (int32_t b : order) c += " " + std::to_string(b);
        calls.push_back(c);
    }
    void SetCompressionRatio(float ratio) override {
        // std::to_string(20.0f) gives "20.000000", so the expected 20 is recorded as "ratio 20".
        calls.push_back(ratio == 20.0f ? "ratio 20" : "ratio " + std::to_string(ratio));
    }
    bool Encode(std::shared_ptr<IHostWorkspace>, const std::string& name) override {
        calls.push_back("encode " + name);
        // When fail is set, Encode throws after recording the call.
        if (fail) throw HostError("the encoder failed");
        return true;
    }
};

// Forwards every object to real except the encoder, which is the double. real must be set before
// any call.
struct ObjectsWithEncoder : IHostObjects {
    IHostObjects* real = nullptr;
    std::shared_ptr<EncoderDouble> encoder = std::make_shared<EncoderDouble>();
    std::shared_ptr<IHostWorkspaceFactory> WorkspaceFactory(const std::string& id) override {
        return real->WorkspaceFactory(id);
    }
    std::shared_ptr<IHostFeatureDataConverter> FeatureDataConverter() override {
        return real->FeatureDataConverter();
    }
    std::shared_ptr<IHostFieldChecker> FieldChecker() override { return real->FieldChecker(); }
    std::shared_ptr<IHostSpatialFilter> SpatialFilter() override { return real->SpatialFilter(); }
    std::shared_ptr<IHostName> Name(IHostName::Kind kind) override { return real->Name(kind); }
    std::shared_ptr<IHostMrSidEncoder> MrSidEncoder() override { return encoder; }
    std::shared_ptr<IHostLayer> FeatureLayer(std::shared_ptr<IHostFeatureClass> c) override {
        return real->FeatureLayer(std::move(c));
    }
};

struct AppWithEncoder : IHostApplication {
    // objects.real points into app, so app must outlive this wrapper.
    explicit AppWithEncoder(HostApplicationImpl& app) : real(app) { objects.real = &app.Objects(); }
    std::shared_ptr<IHostMapDocument> Document() const override { return real.Document(); }
    IHostUi& Ui() override { return real.Ui(); }
    IHostObjects& Objects() override { return objects; }
    unsigned SystemCodePage() const override { return real.SystemCodePage(); }
    HostApplicationImpl& real;
    ObjectsWithEncoder objects;
};

struct DisguisedRaster : IHostRasterDataset {
    std::shared_ptr<IHostRasterDataset> real;
    std::string format;
    // 0, or an empty format, means the real dataset's value is used.
    int width = 0, height = 0, bands = 0;  // 0: the file's
    std::string Format() const override { return format.empty() ? real->Format() : format; }
    std::string FilePath() const override { return real->FilePath(); }
    int BandCount() const override { return bands ? bands : real->BandCount(); }
    int Width() const override { return width ? width : real->Width(); }
    int Height() const override { return height ? height : real->Height(); }
    void Copy(const std::string& folder, const std::string& name) override {
        real->Copy(folder, name);
    }
    std::string CompleteName() const override { return real->CompleteName(); }
    std::shared_ptr<IHostName> FullName() const override { return real->FullName(); }
    std::shared_ptr<IHostSpatialReference> SpatialReference() const override {
        return real->SpatialReference();
    }
    void SetSpatialReference(std::shared_ptr<IHostSpatialReference> r) override {
        real->SetSpatialReference(std::move(r));
    }
    bool GeoReference(double (&world)[6]) const override { return real->GeoReference(world); }
    void CopyTo(std::shared_ptr<IHostWorkspace> w, const std::string& name) override {
        real->CopyTo(std::move(w), name);
    }
};

struct DisguisedLayer : IHostRasterLayer {
    std::shared_ptr<IHostRasterLayer> real;
    // Raster returns this disguised dataset in place of the layer's own; every other call goes to
    // real.
    std::shared_ptr<DisguisedRaster> raster = std::make_shared<DisguisedRaster>();
    std::string Name() const override { return real->Name(); }
    void SetName(const std::string& n) override { real->SetName(n); }
    bool Visible() const override { return real->Visible(); }
    void SetVisible(bool v) override { real->SetVisible(v); }
    double MinimumScale() const override { return real->MinimumScale(); }
    double MaximumScale() const override { return real->MaximumScale(); }
    bool Is(LayerRole r) const override { return real->Is(r); }
    std::string FilePath() const override { return real->FilePath(); }
    std::shared_ptr<IHostRasterDataset> Raster() const override { return raster; }
};

// Which path an image takes: copied as it is (a MrSID placed by its world
// file, whatever its size), encoded with three bands in order at 20:1, or
// refused; the .prj is written unless the size test refused the image.
TEST_F(ImageExport, ThePathAnImageTakes) {
    // sid holds the .sid together with its .sdw world file; nosdw holds the .sid alone.
    ShellIn("w",
            "mkdir -p sid nosdw && cp " ZN_SOURCE_DIR "/tests/data/mrsid/n13250i.sid " ZN_SOURCE_DIR
            "/tests/data/mrsid/n13250i.sdw sid/ && cp " ZN_SOURCE_DIR
            "/tests/data/mrsid/n13250i.sid nosdw/");
    MakeJpeg("w/photo", false);
    // The calls an encoded image makes: one input, the band count, band order 0 1 2, ratio 20,
    // then the output N.sid.
    const std::vector<std::string> encoded = {"input 1", "bands", "order 0 1 2", "ratio 20",
                                              "encode N.sid"};
    struct Row {
        const char* name;
        const char* file;
        const char* format;  // "" the dataset's own
        int width, height, bands;
        int encoderBands;
        bool encoderFails;
        bool exported;
        std::vector<std::string> calls;
        const char* box;  // "" none
        bool prj;
    };
    // A .sid with its world file is copied even at 100000 × 100000 × 3, far beyond the size limit.
    // "mrsid" in other letters is not taken as the dataset's own format, so that file is encoded.
    // Four or one reported bands stop after the band count. The 5e7 row's dataset says one band
    // but the encoder says three, and it is encoded: the encoder's count decides.
    const Row rows[] = {
        {"a huge MrSID with its world file is copied",
         "sid/n13250i.sid",
         "",
         100000,
         100000,
         3,
         3,
         false,
         true,
         {},
         "",
         true},
        {"MrSID in other letters is encoded", "sid/n13250i.sid", "mrsid", 0, 0, 0, 3, false, true,
         encoded, "", true},
        {"a MrSID without world file is encoded", "nosdw/n13250i.sid", "", 0, 0, 0, 3, false, true,
         encoded, "", true},
        {"four bands", "photo.jpg", "", 0, 0, 4, 4, false, false, {"input 1", "bands"}, "", true},
        {"one band", "photo.jpg", "", 0, 0, 1, 1, false, false, {"input 1", "bands"}, "", true},
        {"the encoder fails", "photo.jpg", "", 0, 0, 0, 3, true, false, encoded, "", true},
        {"5e7 passes the size test", "photo.jpg", "", 5000, 10000, 1, 3, false, true, encoded, "",
         true},
        {"4000 x 4200 x 3 is too large",
         "photo.jpg",
         "",
         4000,
         4200,
         3,
         3,
         false,
         false,
         {},
         "Could not export N to a MrSID file.\r\nThe file is too large.",
         false},
    };
    // Each row gets a fresh out folder, UI, document and encoder double.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ShellIn(".", "rm -rf out && mkdir out");
        // A message answer is given only when the row expects a box, so any other box throws.
        MakeUi(*r.box ? "message \"Export image\" OK\n" : "");
        auto app = Open(Raster("N", r.file));
        // The wrapper shares the opened app but hands out the encoder double.
        AppWithEncoder host(*app);
        host.objects.encoder->bands = r.encoderBands;
        host.objects.encoder->fail = r.encoderFails;
        auto map = app->Document()->FocusMap();
        // The layer wraps the map's first layer and its dataset, overriding only the row's format,
        // size and band count.
        auto layer = std::make_shared<DisguisedLayer>();
        layer->real = std::dynamic_pointer_cast<IHostRasterLayer>(map->Layer(0));
        layer->raster->real = layer->real->Raster();
        layer->raster->format = r.format;
        layer->raster->width = r.width;
        layer->raster->height = r.height;
        layer->raster->bands = r.bands;
        ExportData data(host);
        EXPECT_EQ(data.ExportToJPEG(*map, layer, Host("out")) != nullptr, r.exported);
        EXPECT_EQ(host.objects.encoder->calls, r.calls);
        EXPECT_EQ(HostExists("out/N.prj"), r.prj);
        // No encoder call and exported means the file was copied, so its bytes and world file must
        // be in out.
        if (r.calls.empty() && r.exported) {
            EXPECT_EQ(Get("out/N.sid"), Get(std::string("w/") + r.file));
            EXPECT_TRUE(HostExists("out/N.sdw"));
        } else {
            EXPECT_FALSE(HostExists("out/N.sid"));  // the double writes nothing
        }
        EXPECT_EQ(m_ui->AnswersLeft(), 0u);
        if (*r.box)
            EXPECT_NE(m_ui->Log().find(r.box), std::string::npos) << m_ui->Log();
        else
            EXPECT_EQ(m_ui->Log(), "");
    }
}

// A georeference that cannot place the image (not a number, a pixel size
// of 0) is refused, saying whether the world file or GDAL's reading gave it.
TEST_F(ImageExport, AGeoreferenceThatPlacesNothingIsRefusedSayingWhence) {
    // The first two rows use a .jgw; the second's fourth value, the y pixel size, is 0. The third
    // uses a .wld read through GDAL, hence the other wording of the reason.
    struct Row {
        const char* name;
        const char* file;  // in w/, beside photo.jpg
        const char* text;
        std::string box;
    } rows[] = {
        {"nan in the handheld's world file", "photo.jgw", "nan\n0\n0\n-10\n512350\n9990\n",
         "the world file " + Host("w/photo.jgw") + " does not place the image"},
        {"a pixel size of 0", "photo.jgw", "10\n0\n0\n0\n512350\n9990\n",
         "the world file " + Host("w/photo.jgw") + " does not place the image"},
        {"nan through GDAL", "photo.wld", "10\n0\n0\nnan\n512350\n9990\n",
         "the georeference GDAL reads for " + Host("w/photo.jpg") + " does not place the image"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ShellIn(".", "rm -rf out && mkdir out");
        MakeJpeg("w/photo", false);
        // MakeJpeg writes photo.jgw every time, so both world files are removed and only the row's
        // file is written.
        ShellIn("w", "rm -f photo.jgw photo.wld");
        Put(std::string("w/") + r.file, r.text);
        MakeUi("message \"Export image\" OK\n");
        auto app = Open(Raster("Photo", "photo.jpg"));
        ExportData data(*app);
        EXPECT_FALSE(Export(data, *app, 0));
        EXPECT_EQ(m_ui->AnswersLeft(), 0u);
        EXPECT_NE(m_ui->Log().find("Could not export Photo to a MrSID file.\r\n" + r.box +
                                   ": six "
                                   "finite numbers with pixel sizes other than 0 are needed"),
                  std::string::npos)
            << m_ui->Log();
        // Refused before anything, the .prj included, is written.
        EXPECT_TRUE(HostList("out").empty());
    }
}

// An image in another system than the map's is still exported (images are
// not projected), with the information box.
TEST_F(ImageExport, AnImageInAnotherSystemIsExportedWithTheBox) {
    MakeUi("message \"Export Image\" OK\n");
    MakeJpeg("w/photo", false);
    // A geographic WGS 84 system for the image, different from the map's UTM 33.
    Put("w/photo.prj",
        "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,"
        "298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]");
    auto app = Open(Raster("Photo", "photo.jpg"));
    ExportData data(*app);
    // Exported all the same, with one box saying the image was not projected.
    EXPECT_TRUE(Export(data, *app, 0));
    EXPECT_TRUE(HostExists("out/Photo.sid"));
    EXPECT_TRUE(HostExists("out/Photo.prj"));
    EXPECT_EQ(m_ui->AnswersLeft(), 0u);
    EXPECT_NE(m_ui->Log().find("The image could not be projected.  The Zarnip map\r\nmay not line "
                               "up the data properly."),
              std::string::npos)
        << m_ui->Log();
}

// One answer for shapefiles and images alike. Layers in order A (shape),
// Photo (image), B (shape); each row: which outputs exist, the answers
// given -> questions asked, layers exported. An existing output comes as
// its whole set of files ("old"): an export deletes all of them first.
TEST_F(ImageExport, ReplaceAnswersAreSharedWithImages) {
    struct Row {
        const char* name;
        std::vector<std::string> answers;
        std::vector<bool> exists;
        std::vector<bool> exported;
    };
    // "yes, then no for the image" answers Yes for A, No for Photo and Yes for B, so three
    // questions are asked. Unlike Cancel, a No does not stop the layers after it.
    const Row rows[] = {
        {"no, then an existing image", {"No", "No"}, {true, true, false}, {false, false, true}},
        {"no, then a missing image", {"No"}, {true, false, false}, {false, true, true}},
        {"yes to all", {"Yes to &All"}, {true, true, true}, {true, true, true}},
        {"yes, then no for the image",
         {"&Yes", "No", "&Yes"},
         {true, true, true},
         {true, false, true}},
    };
    const char* names[] = {"A", "Photo", "B"};
    // The whole set of files an existing output has, each written as "old".
    const std::vector<std::vector<const char*>> sets = {{".shp", ".shx", ".dbf", ".sbn", ".sbx"},
                                                        {".sid", ".prj", ".sdw", ".aux"},
                                                        {".shp", ".shx", ".dbf", ".sbn", ".sbx"}};
    MakeJpeg("w/photo", false);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ShellIn(".", "rm -rf out && mkdir out");
        std::string answers;
        for (const auto& a : r.answers)
            answers += "dialog \"Confirm File Replace\" press=\"" + a + "\"\n";
        MakeUi(answers);
        auto app = Open(Feature("A", "a") + Raster("Photo", "photo.jpg") + Feature("B", "b"));
        auto map = app->Document()->FocusMap();
        for (int i = 0; i < 3; ++i)
            if (r.exists[i])
                for (const char* ext : sets[i]) Put(std::string("out/") + names[i] + ext, "old");
        ExportData data(*app);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(names[i]);
            bool out;
            // Photo, at index 1, goes through the image export; the others go through the
            // shapefile export.
            if (i == 1)
                out = Export(data, *app, i) != nullptr;
            else
                out = data.ExportToShapefile(
                          *map, std::dynamic_pointer_cast<IHostFeatureLayer>(map->Layer(i)),
                          Host("out"), 0) != nullptr;
            EXPECT_EQ(out, r.exported[i]);
            // Nothing existed, so there is nothing kept or replaced to check.
            if (!r.exists[i]) continue;
            // KeptOlderOutput reports whether the export just made kept the existing output.
            EXPECT_EQ(data.KeptOlderOutput(), !r.exported[i]);
            for (const char* ext : sets[i]) {
                const std::string file = std::string("out/") + names[i] + ext;
                // Replaced: each old file is either deleted or rewritten, so none may still read
                // "old".
                if (r.exported[i])
                    EXPECT_TRUE(!HostExists(file) || Get(file) != "old") << file;
                else
                    EXPECT_EQ(Get(file), "old") << file;
            }
        }
        EXPECT_EQ(m_ui->AnswersLeft(), 0u);
        size_t asked = 0;
        for (size_t p = m_ui->Log().find("[dialog] Confirm"); p != std::string::npos;
             p = m_ui->Log().find("[dialog] Confirm", p + 1))
            ++asked;
        EXPECT_EQ(asked, r.answers.size());
    }
}

// ------------------------------------------------------------------ summary and faults

TEST_F(Wizard, SummaryGoldenTextAndItsFile) {
    MakeUi("");
    auto app = Open(Feature("A", "a"));
    // Sizes in out are 2500, 999, 0 and 4000 bytes, which sum to 7499 and read as (7 kb). Per file
    // they read (2 kb), (1 kb), (1 kb) and (4 kb).
    Put("out/a.shp", std::string(2500, 'x'));
    Put("out/a.dbf", std::string(999, 'x'));
    Put("out/a.shx", "");
    Put("out/Photo.sid", std::string(4000, 'x'));
    auto map = app->Document()->FocusMap();
    // Opened straight from the shapefile workspace in w rather than taken from the map. Renamed
    // "a" so the summary looks for a.shp and its siblings; dataset a holds two records.
    auto feature = std::dynamic_pointer_cast<IHostFeatureLayer>(
        app->Objects().FeatureLayer(app->Objects()
                                        .WorkspaceFactory(kShapefileWorkspaceFactory)
                                        ->OpenFromFile(Host("w"))
                                        ->OpenFeatureClass("a")));
    ASSERT_TRUE(feature);
    feature->SetName("a");
    SummaryInput in;
    in.outputFolder = Host("out");
    in.mapName = "Caf\xC3\xA9";
    in.map = map;
    in.featureLayers = {feature};
    in.labelFonts = {"Arial", "Courier New"};
    in.symbolFonts = {"QOVA Default Marker"};
    // A stub image layer with no dataset. Photo has a .sid in out and Gone has none, so Gone gets
    // no size line.
    struct Img : IHostRasterLayer {
        std::string n;
        std::string Name() const override { return n; }
        void SetName(const std::string&) override {}
        bool Visible() const override { return true; }
        void SetVisible(bool) override {}
        double MinimumScale() const override { return 0; }
        double MaximumScale() const override { return 0; }
        bool Is(LayerRole r) const override { return r == LayerRole::Raster; }
        std::string FilePath() const override { return {}; }
        std::shared_ptr<IHostRasterDataset> Raster() const override { return nullptr; }
    };
    auto photo = std::make_shared<Img>();
    photo->n = "Photo";
    auto gone = std::make_shared<Img>();
    gone->n = "Gone";
    in.imageLayers = {photo, gone};
    const std::string report = BuildSummary(in);
    // The golden text: fonts are listed one per line under their heading, "Image Layers" has no
    // colon, and the absent .znl reads (missing).
    EXPECT_EQ(report,
              "Summary\r\n-------\r\n\r\n"
              "Output Folder:       " +
                  Host("out") +
                  "\r\n"
                  "Map Name:            Caf\xC3\xA9.znm\r\n\r\n"
                  "Projection:          " +
                  map->SpatialReference()->Name() +
                  "\r\n"
                  "Total File Size:     (7 kb)\r\n\r\n"
                  "Total Layers:        3\r\n"
                  "Feature Layers:      1\r\n"
                  "Image Layers         2\r\n\r\n"
                  "Label Fonts:         Arial\r\n"
                  "                     Courier New\r\n"
                  "Symbol Fonts:        QOVA Default Marker\r\n\r\n"
                  "Feature Layer Name:  a\r\n"
                  "Number of Features:  2\r\n"
                  "Size of -shp:        (2 kb)\r\n"
                  "        -dbf:        (1 kb)\r\n"
                  "        -shx:        (1 kb)\r\n"
                  "        -znl:        (missing)\r\n\r\n\r\n"
                  "Image Layer Name:    Photo\r\n"
                  "Size of -sid:        (4 kb)\r\n\r\n"
                  "Image Layer Name:    Gone\r\n\r\n\r\n");
    std::string error;
    // Code page 1252 turns the UTF-8 é (C3 A9) into the single byte E9.
    ASSERT_TRUE(WriteSummaryFile(Host("out"), report, 1252, &error)) << error;
    const std::string bytes = Get("out/Summary.txt");
    EXPECT_NE(bytes.find("Caf\xE9.znm"), std::string::npos);
    // The file ends in four line ends where the report has three: the writer adds one, as the "x"
    // rerun below also shows.
    EXPECT_EQ(bytes.substr(bytes.size() - 8), "\r\n\r\n\r\n\r\n");
    // A rerun replaces the file; a failing write keeps the old one whole.
    ASSERT_TRUE(WriteSummaryFile(Host("out"), "x", text::kCpUtf8, &error));
    EXPECT_EQ(Get("out/Summary.txt"), "x\r\n");
    // The first write of the next call fails, and the old file must stay whole.
    fs::test::FailNthWrite(1);
    EXPECT_FALSE(WriteSummaryFile(Host("out"), report, text::kCpUtf8, &error));
    EXPECT_FALSE(error.empty());
    fs::test::Reset();
    EXPECT_EQ(Get("out/Summary.txt"), "x\r\n");
}

TEST_F(Wizard, AFullDiskDuringAConversionLeavesNoPartialFiles) {
    MakeUi("message \"Export Shapefile\" OK\n");
    auto app = Open(Feature("A", "a"));
    auto map = app->Document()->FocusMap();
    ExportData data(*app);
    // The second write fails partway through the conversion; nothing partial may be left in out.
    fs::test::FailNthWrite(2);
    EXPECT_FALSE(data.ExportToShapefile(
        *map, std::dynamic_pointer_cast<IHostFeatureLayer>(map->Layer(0)), Host("out"), 0));
    fs::test::Reset();
    EXPECT_EQ(HostList("out"), std::vector<std::string>{});
    EXPECT_EQ(m_ui->AnswersLeft(), 0u);
}

TEST_F(Wizard, AFailedFormScriptCopyShowsTheExportErrorBox) {
    MakeUi("message \"Export Error\" OK\n");
    auto app = Open(Feature("A", "a"));
    // A form script for A in w, whose copy into out is made to fail.
    Put("w/A.vbs", "' script");
    fs::test::FailPath(fs::DevicePathFromHost(Host("out/A.vbs")), fs::kErrorAccessDenied);
    auto map = app->Document()->FocusMap();
    ExportData data(*app);
    // The shapefile export still returns a layer, and the failed copy raises one Export Error box.
    EXPECT_TRUE(data.ExportToShapefile(
        *map, std::dynamic_pointer_cast<IHostFeatureLayer>(map->Layer(0)), Host("out"), 0));
    fs::test::Reset();
    EXPECT_EQ(m_ui->AnswersLeft(), 0u);
}

// ------------------------------------------------------------------ whole runs

// A run whose map file names what the handheld will find: the layer
// written, the layer whose older output the user kept, not the refused one.
TEST_F(ImageExport, TheMapFileListsTheLayersWrittenAndThoseKept) {
    MakeJpeg("w/grey", true);
    // The only replace answer is No, for A's existing output.
    MakeUi("dialog \"Zarnip Map Wizard\" press=\"Next >\" press=\"Next >\" type=\"txtFolderName=" +
           Host("out") +
           "\" press=\"&Finish\" press=\"&OK\"\n"
           "dialog \"Confirm File Replace\" press=\"No\"\n");
    // Grey has one band, so it is refused silently and left out of the map file.
    auto app = Open(Feature("A", "a") + Feature("B", "b") + Raster("Grey", "grey.jpg"));
    Put("out/A.shp", "old");
    auto map = app->Document()->FocusMap();
    RunMapWizard(*app, map, {map->Layer(0), map->Layer(1), map->Layer(2)});
    EXPECT_EQ(m_ui->AnswersLeft(), 0u);
    const std::string znm = Get("out/Zarnip.znm");
    const size_t a = znm.find("<DATASET name=\"A.shp\"/>"),
                 b = znm.find("<DATASET name=\"B.shp\"/>");
    EXPECT_NE(a, std::string::npos) << znm;
    EXPECT_NE(b, std::string::npos) << znm;
    // The map file lists A's entry before B's, in map order.
    EXPECT_LT(a, b);
    EXPECT_EQ(znm.find("Grey"), std::string::npos) << znm;
    // A's old .shp is kept.
    EXPECT_EQ(Get("out/A.shp"), "old");
    // The summary counts what was written.
    EXPECT_NE(Get("out/Summary.txt").find("Feature Layers:      1\r\nImage Layers         0\r\n"),
              std::string::npos);
}

// The summary in the host's code page: as typed in UTF-8, and in 1252 with
// '?' for a character the page does not hold.
TEST_F(Wizard, TheSummaryIsWrittenInTheHostsCodePage) {
    const std::string folder = "out/C\xC3\xB4te \xCE\xA9";
    // UTF-8 keeps the folder name as typed. Code page 1252 writes ô as F4 and, having no Ω, a '?'.
    const std::pair<unsigned, std::string> rows[] = {{text::kCpUtf8, "C\xC3\xB4te \xCE\xA9"},
                                                     {1252, "C\xF4te ?"}};
    for (const auto& [codePage, written] : rows) {
        SCOPED_TRACE(codePage);
        ASSERT_TRUE(ShellIn(".", "rm -rf out && mkdir -p '" + folder + "'"));
        MakeUi(
            "dialog \"Zarnip Map Wizard\" press=\"Next >\" press=\"Next >\" "
            "type=\"txtFolderName=" +
            Host(folder) + "\" press=\"&Finish\" press=\"&OK\"\n");
        auto app = Open(Feature("A", "a"));
        // The host's code page starts as UTF-8 and is switched before the run.
        EXPECT_EQ(app->SystemCodePage(), text::kCpUtf8);
        app->SetSystemCodePage(codePage);
        auto map = app->Document()->FocusMap();
        RunMapWizard(*app, map, {map->Layer(0)});
        const std::string summary = Get(folder + "/Summary.txt");
        EXPECT_NE(summary.find("Output Folder:       " + Host("out/") + written + "\r\n"),
                  std::string::npos)
            << summary;
    }
}

// Symbology for the feature layers exported, matched by name: a layer not
// exported gets no layer file, and one that fails is reported while the
// others go on.
TEST_F(Wizard, SymbologyFollowsTheExportedLayers) {
    struct Row {
        const char* name;
        bool failFirst;
        const char* answers;  // after the wizard's own line
        std::vector<bool> znl;
    };
    // "A declined": No keeps A's old files, so A gets no layer file while B and C do. "A's
    // symbology fails": A is replaced, but the first renderer lookup fails, so A still has no
    // layer file and one box reports it.
    const Row rows[] = {
        {"A declined",
         false,
         "dialog \"Confirm File Replace\" press=\"No\"\n",
         {false, true, true}},
        {"A's symbology fails",
         true,
         "dialog \"Confirm File Replace\" press=\"&Yes\"\nmessage \"Export Symbology\" OK\n",
         {false, true, true}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ShellIn(".", "rm -rf out && mkdir out");
        // Cleared on each row, since the fixture clears faults only around the whole test.
        HostFaults::Reset();
        MakeUi(
            "dialog \"Zarnip Map Wizard\" press=\"Next >\" press=\"Next >\" "
            "type=\"txtFolderName=" +
            Host("out") + "\" press=\"&Finish\" press=\"&OK\"\n" + r.answers);
        // C reads the same dataset as A, so symbology must be matched by layer name, not by
        // dataset.
        auto app = Open(Feature("A", "a") + Feature("B", "b") + Feature("C", "a"));
        Put("out/A.shp", "old");
        // Only the first renderer call fails, which is the one for A.
        if (r.failFirst) HostFaults::FailNth("IHostGeoFeatureLayer::Renderer", 1);
        auto map = app->Document()->FocusMap();
        RunMapWizard(*app, map, {map->Layer(0), map->Layer(1), map->Layer(2)});
        EXPECT_EQ(m_ui->AnswersLeft(), 0u) << m_ui->Log();
        const char* names[] = {"A", "B", "C"};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(HostExists(std::string("out/") + names[i] + ".znl"), r.znl[i]) << names[i];
        if (r.failFirst)
            EXPECT_NE(m_ui->Log().find("The symbology for A could not be exported."),
                      std::string::npos)
                << m_ui->Log();
    }
}

// A field the shapefile cannot hold under its own name is renamed by the
// field checker, and the layer file names the field as the .dbf has it.
TEST_F(Wizard, TheLayerFileNamesTheRenamedFields) {
    // POPULATION_2020 has 15 characters, more than the 10 a .dbf field name can hold, so the field
    // checker has to rename it.
    Put("w/p.csv", "NAME,POPULATION_2020,LON,LAT\nEins,100,15.1,0.05\nZwei,200,15.2,0.06\n");
    // The .csvt gives the column types. LON and LAT become the geometry and are not kept as
    // columns.
    Put("w/p.csvt", "\"String(20)\",\"Integer\",\"Real\",\"Real\"\n");
    ASSERT_TRUE(ShellIn("w",
                        "ogr2ogr -q -f GPKG p.gpkg p.csv -nln p -a_srs utm.prj "
                        "-oo X_POSSIBLE_NAMES=LON -oo Y_POSSIBLE_NAMES=LAT "
                        "-oo KEEP_GEOM_COLUMNS=NO"));
    MakeUi("dialog \"Zarnip Map Wizard\" press=\"Next >\" press=\"Next >\" type=\"txtFolderName=" +
           Host("out") + "\" press=\"&Finish\" press=\"&OK\"\n");
    auto app = Open(
        "<layer kind=\"feature\" name=\"P\"><data workspace=\".\" dataset=\"p.gpkg\" "
        "wskind=\"ogr\"/><uniquevaluerenderer fields=\"POPULATION_2020\"><group><class "
        "value=\"100\"><simplemarker/></class></group></uniquevaluerenderer><labelclass "
        "expression=\"[POPULATION_2020]\"><text font=\"Arial\"/></labelclass></layer>");
    auto map = app->Document()->FocusMap();
    RunMapWizard(*app, map, {map->Layer(0)});
    EXPECT_EQ(m_ui->AnswersLeft(), 0u) << m_ui->Log();
    int status = -1;
    // Prints the written shapefile's field name that starts with POP, followed by a newline.
    const std::string field = testsupport::RunCommand(
        "ogrinfo -so -al '" + Host("out/P.shp") + "' | sed -n 's/^\\(POP[^:]*\\): .*/\\1/p'",
        &status);
    ASSERT_EQ(status, 0);
    ASSERT_FALSE(field.empty());
    // Drops the trailing newline.
    const std::string name = field.substr(0, field.size() - 1);
    EXPECT_NE(name, "POPULATION_2020");
    const std::string znl = Get("out/P.znl");
    // Both the renderer's lookup field and the label expression must use the new name.
    EXPECT_NE(znl.find("lookupfield=\"" + name + "\""), std::string::npos) << znl;
    EXPECT_NE(znl.find("field=\"" + name + "\""), std::string::npos) << znl;
    EXPECT_EQ(znl.find("POPULATION_2020"), std::string::npos) << znl;
}

// Features the map's system cannot hold are counted once per layer; the
// others are exported.
TEST_F(Wizard, FeaturesThatCannotBeProjectedAreCounted) {
    // A geographic system for dataset geo, unlike the map's.
    Put("w/geo.prj",
        "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,"
        "298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]");
    // Three points. The one at latitude 95 lies beyond the pole and cannot be projected, so one
    // feature is counted and two are written.
    ASSERT_TRUE(ShellIn("w",
                        "shpcreate geo point >/dev/null && dbfcreate geo -n ID 5 0 >/dev/null"
                        " && shpadd geo 15 45 && dbfadd geo.dbf 1 && shpadd geo 15 95 && "
                        "dbfadd geo.dbf 2 && shpadd geo 15.5 46 && dbfadd geo.dbf 3"));
    MakeUi("message \"Export Shapefile\" OK\n");
    auto app = Open(Feature("Geo", "geo"));
    auto map = app->Document()->FocusMap();
    ExportData data(*app);
    EXPECT_TRUE(data.ExportToShapefile(
        *map, std::dynamic_pointer_cast<IHostFeatureLayer>(map->Layer(0)), Host("out"), 0));
    EXPECT_EQ(m_ui->AnswersLeft(), 0u);
    EXPECT_NE(m_ui->Log().find("Could not export 1 features of Geo.\r\nThey could not be "
                               "projected into the map's coordinate system."),
              std::string::npos)
        << m_ui->Log();
    int status = -1;
    EXPECT_EQ(testsupport::RunCommand(
                  "ogrinfo -q -al '" + Host("out/Geo.shp") + "' | grep -c 'POINT'", &status),
              "2\n");
}

// The reason given for features not written is the real one: records a cut
// .shp no longer holds could not be read, they were not "projected".
TEST_F(Wizard, FeaturesACutShapefileCannotGiveAreSaidToBeUnread) {
    // Three points, then truncate -s -28 cuts the last 28 bytes of cut.shp. A point record takes
    // an 8-byte header and 20 bytes of content, so exactly the third record is lost while the .dbf
    // still lists it.
    ASSERT_TRUE(ShellIn("w",
                        "shpcreate cut point >/dev/null && dbfcreate cut -n ID 5 0 >/dev/null"
                        " && shpadd cut 512400 5000 && dbfadd cut.dbf 1 && shpadd cut 512500 5000"
                        " && dbfadd cut.dbf 2 && shpadd cut 512600 5000 && dbfadd cut.dbf 3"
                        " && truncate -s -28 cut.shp"));
    MakeUi("message \"Export Shapefile\" OK\n");
    auto app = Open(Feature("Cut", "cut"));
    auto map = app->Document()->FocusMap();
    ExportData data(*app);
    EXPECT_TRUE(data.ExportToShapefile(
        *map, std::dynamic_pointer_cast<IHostFeatureLayer>(map->Layer(0)), Host("out"), 0));
    EXPECT_EQ(m_ui->AnswersLeft(), 0u);
    // The missing record is reported as unread, not as unprojected.
    EXPECT_NE(m_ui->Log().find("Could not export 1 features of Cut.\r\nThey could not be read "
                               "from the layer's data source."),
              std::string::npos)
        << m_ui->Log();
    int status = -1;
    EXPECT_EQ(testsupport::RunCommand(
                  "ogrinfo -q -al '" + Host("out/Cut.shp") + "' | grep -c 'POINT'", &status),
              "2\n");
}

// A layer none of whose features could be written is left out: no empty
// shapefile in the folder, no entry in the map file, no summary line.
TEST_F(Wizard, ALayerThatWroteNothingIsLeftOut) {
    Put("w/geo.prj",
        "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,"
        "298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]");
    // Both points lie beyond latitude 90, so none of Nowhere's features can be written.
    ASSERT_TRUE(ShellIn("w",
                        "shpcreate geo point >/dev/null && dbfcreate geo -n ID 5 0 >/dev/null"
                        " && shpadd geo 15 95 && dbfadd geo.dbf 1 && shpadd geo 16 96 && "
                        "dbfadd geo.dbf 2"));
    // A form script for the left-out layer; no .vbs may appear in out.
    Put("w/Nowhere.vbs", "' form script\r\n");
    MakeUi("dialog \"Zarnip Map Wizard\" press=\"Next >\" press=\"Next >\" type=\"txtFolderName=" +
           Host("out") +
           "\" press=\"&Finish\" press=\"&OK\"\n"
           "message \"Export Shapefile\" OK\n");
    auto app = Open(Feature("Nowhere", "geo") + Feature("A", "a"));
    auto map = app->Document()->FocusMap();
    RunMapWizard(*app, map, {map->Layer(0), map->Layer(1)});
    EXPECT_EQ(m_ui->AnswersLeft(), 0u) << m_ui->Log();
    EXPECT_NE(m_ui->Log().find("Could not export Nowhere.\r\nNone of its 2 features could be "
                               "written.\r\nThey could not be projected into the map's coordinate "
                               "system."),
              std::string::npos)
        << m_ui->Log();
    // Only A's files, the summary and the map file are in out.
    EXPECT_EQ(HostList("out"), (std::vector<std::string>{"A.dbf", "A.prj", "A.shp", "A.shx",
                                                         "A.znl", "Summary.txt", "Zarnip.znm"}));
    EXPECT_EQ(Get("out/Zarnip.znm").find("Nowhere"), std::string::npos);
    EXPECT_EQ(Get("out/Summary.txt").find("Nowhere"), std::string::npos);
}

// Write faults in the last steps of a run: the map file's save keeps the
// old map file and ends the wizard with its error box; the summary's keeps
// the report on the pane. Neither leaves a partial file.
TEST_F(Wizard, FailedWritesOfTheMapFileAndTheSummary) {
    struct Row {
        const char* step;
        const char* answers;
        bool finished;
    };
    // Each row names the progress caption during which the first write fails. The expected boxes
    // are the one about replacing the existing map file, then the error box.
    const Row rows[] = {
        {"Exporting map", "message \"File Exists\" Yes\nmessage \"Error\" OK\n", true},
        {"Creating summary", "message \"File Exists\" Yes\nmessage \"Error\" OK\n", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.step);
        ShellIn(".", "rm -rf out && mkdir out");
        MakeUi(r.answers);
        auto app = Open(Feature("A", "a"));
        // Older files in out, so the test can check which ones are kept.
        Put("out/Zarnip.znm", "old map");
        Put("out/Summary.txt", "old summary");
        auto w = Model(*app);
        // Runs on every model change. It arms one write fault when the caption reaches the row's
        // step; the pending check stops it from arming again on later changes during the same
        // step. w and r are captured by reference, so the callback is cleared before they go.
        w->SetChanged([&w, &r] {
            if (w->ProgressCaption() == r.step && !fs::test::WriteFaultPending())
                fs::test::FailNthWrite(1);
        });
        w->Navigate(WizardModel::kNext);
        w->Navigate(WizardModel::kNext);
        w->SetFolderText(Host("out"));
        w->Navigate(WizardModel::kFinish);
        // Cleared before fs::test::Reset so that no later change can arm another fault.
        w->SetChanged(nullptr);
        fs::test::Reset();
        EXPECT_EQ(m_ui->AnswersLeft(), 0u) << m_ui->Log();
        EXPECT_EQ(w->Finished(), r.finished);
        // No partial file either way: both rows leave the same set of names.
        EXPECT_EQ(HostList("out"),
                  (std::vector<std::string>{"A.dbf", "A.prj", "A.shp", "A.shx", "A.znl",
                                            "Summary.txt", "Zarnip.znm"}));
        if (r.finished) {
            EXPECT_NE(m_ui->Log().find("An error occurred in the wizard: \r\n"), std::string::npos)
                << m_ui->Log();
            EXPECT_EQ(Get("out/Zarnip.znm"), "old map");
            EXPECT_EQ(Get("out/Summary.txt"), "old summary");
        } else {
            EXPECT_NE(m_ui->Log().find("Could not write the summary to a file: \r\n"),
                      std::string::npos)
                << m_ui->Log();
            EXPECT_EQ(w->Pane(), 3);
            EXPECT_EQ(w->Summary().rfind("Summary\r\n", 0), 0u);
            EXPECT_EQ(Get("out/Summary.txt"), "old summary");
            // In the summary row, the map file had already been rewritten before the fault.
            EXPECT_NE(Get("out/Zarnip.znm"), "old map");
        }
    }
}

// The progress bar runs to the checked layers + 4 under its captions.
TEST_F(Wizard, ProgressCountsTheLayersAndTheFourSteps) {
    MakeUi("");
    auto app = Open(Feature("A", "a") + Feature("B", "b"));
    auto w = Model(*app);
    std::vector<std::string> steps;
    // Records each caption with its value and maximum while the bar is shown, skipping repeats of
    // the same step.
    w->SetChanged([&] {
        if (!w->ProgressVisible()) return;
        const std::string step = w->ProgressCaption() + " " + std::to_string(w->ProgressValue()) +
                                 "/" + std::to_string(w->ProgressMaximum());
        if (steps.empty() || steps.back() != step) steps.push_back(step);
    });
    w->Navigate(WizardModel::kNext);
    w->Navigate(WizardModel::kNext);
    w->SetFolderText(Host("out"));
    w->Navigate(WizardModel::kFinish);
    w->SetChanged(nullptr);
    // Two layers plus four steps give a maximum of 6. Before the maximum is set, the bar reads 0/0
    // under "Processing...".
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "Processing... 0/0", "Exporting shapefiles and images 0/6",
                         "Exporting shapefiles and images 1/6",
                         "Exporting shapefiles and images 2/6", "Exporting symbology 3/6",
                         "Exporting map 4/6", "Creating summary 5/6", "Creating summary 6/6"}));
}

// A layer whose export fails outright (here the user interface itself
// fails while reporting a refused name) ends the layer exports; the run
// goes on to the symbology, the map file and the summary of what was done.
TEST_F(Wizard, AFailingLayerStopsTheLayersAndTheRunGoesOn) {
    MakeUi("dialog \"Zarnip Map Wizard\" press=\"Next >\" press=\"Next >\" type=\"txtFolderName=" +
           Host("out") +
           "\" press=\"&Finish\" press=\"&OK\"\n"
           "message \"Zarnip Map Wizard\" OK\n");
    // "x/y" is an unsafe name. The script has no answer for the box refusing it, so the scripted
    // UI's fallback throws there. The one message line answers a box under the wizard's own title.
    auto app = Open(Feature("A", "a") + Feature("x/y", "a") + Feature("B", "b"));
    auto map = app->Document()->FocusMap();
    RunMapWizard(*app, map, {map->Layer(0), map->Layer(1), map->Layer(2)});
    EXPECT_EQ(m_ui->AnswersLeft(), 0u) << m_ui->Log();
    EXPECT_TRUE(HostExists("out/A.shp"));
    EXPECT_TRUE(HostExists("out/A.znl"));
    // B comes after the failing layer and is not exported, yet A's symbology, the map file and the
    // summary are still written.
    EXPECT_FALSE(HostExists("out/B.shp"));
    const std::string znm = Get("out/Zarnip.znm");
    EXPECT_NE(znm.find("<DATASET name=\"A.shp\"/>"), std::string::npos) << znm;
    EXPECT_EQ(znm.find("B.shp"), std::string::npos) << znm;
    EXPECT_NE(Get("out/Summary.txt").find("Feature Layers:      1\r\n"), std::string::npos);
}

// The folder button: the chosen folder is made when it is missing; a
// blank one is not made.
TEST_F(Wizard, TheFolderButtonMakesAMissingFolder) {
    // The scripted answer to the folder prompt is made/here.
    MakeUi(std::string("folder \"") + kDefaultFolderPrompt + "\" path=" + Host("made/here") + "\n");
    // made exists and here does not, so only the last level has to be created.
    ASSERT_TRUE(ShellIn(".", "mkdir -p made"));
    auto app = Open(Feature("A", "a"));
    auto w = Model(*app);
    w->Navigate(WizardModel::kNext);
    w->Navigate(WizardModel::kNext);
    // "press" on the folder button asks for a folder and fills the folder text with the answer.
    EXPECT_TRUE(w->Act("press", "folder"));
    EXPECT_EQ(w->FolderText(), Host("made/here"));
    struct stat st;
    // stat succeeds only if the folder now exists.
    EXPECT_EQ(::stat(Host("made/here").c_str(), &st), 0);
    EXPECT_EQ(m_ui->AnswersLeft(), 0u) << m_ui->Log();
}

}  // namespace
