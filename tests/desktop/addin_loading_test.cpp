// Loading add-ins into the desktop host stand-in: a small test add-in and the
// real libznTools8.so, a library that is no add-in, unknown identifiers,
// errors crossing the boundary both ways, and the registration file.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "desktop/host/addins.h"
#include "desktop/host/host_faults.h"
#include "desktop/host/host_objects.h"
#include "desktop/host/host_ui_scripted.h"
#include "platform/fs/fs.h"
#include "tests/desktop/zntools3_test_util.h"

namespace {

using namespace host;

// Thrown by the fallback of each scripted UI here whenever a prompt arrives that the scripted
// answers do not cover. It carries the prompt text, so an unexpected dialog ends the test with
// that text instead of waiting for input.
struct Unanswered : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Each test starts with fresh file system state, a document with one map holding a single feature
// layer, and a scripted UI that may only cancel the wizard.
class AddInLoading : public ::testing::Test {
protected:
    void SetUp() override {
        // The device root, the mounts and the injected file faults are reset so that nothing left
        // over from an earlier test changes how paths resolve or writes behave.
        fs::SetDeviceRoot("/");
        fs::ClearMounts();
        fs::test::Reset();
        // The map's one feature layer matters: the real add-in's wizard opens only over such a map
        // (see the second test), and the layer's data is never read here.
        const std::string path = m_dir.Write("m.dmap", R"(<desktopmap version="1"><map name="m">
            <layer kind="feature" name="Roads"><data workspace="." dataset="roads"/></layer></map></desktopmap>)");
        DmapError e;
        // OpenHostDocument fills e when it fails; an ASSERT inside SetUp stops the test before any
        // body runs against a null application.
        m_app = OpenHostDocument(path, m_ui, &e);
        ASSERT_TRUE(m_app) << e.Text();
    }
    void TearDown() override {
        // The fault state is reset again here, so an injected fault that no code reached does not
        // leak into the next test.
        fs::test::Reset();
        fs::ResetConfiguration();
    }
    zn3test::TempDir m_dir;
    // The one prompt of these tests: the wizard, cancelled (once for each
    // load of the real add-in).
    ScriptedHostUi m_ui{*ParseAnswers("dialog \"Zarnip Map Wizard\" press=Cancel\n"
                                      "dialog \"Zarnip Map Wizard\" press=Cancel\n",
                                      nullptr),
                        [](const std::string& p) { throw Unanswered(p); }};
    // Shared with LoadAddIns and ClickCommand in every test; it must outlive the loaded libraries,
    // which are local to each test body.
    std::shared_ptr<HostApplicationImpl> m_app;
};

TEST_F(AddInLoading, TheTestAddInAndItsErrorsBothWays) {
    std::vector<std::string> notes;
    // Each registration is a library, its toolbar identifiers and a further list. Problems that do
    // not stop loading, such as unknown identifiers, are appended to notes instead of being
    // raised.
    auto libs =
        LoadAddIns({{ZN_TEST_ADDIN, {"Test.Toolbar", "Test.NoSuchBar"}, {}}}, *m_app, &notes);
    // One library comes back even though one of its two toolbars is unknown. That toolbar is
    // dropped and reported in notes[1].
    ASSERT_EQ(libs.size(), 1u);
    ASSERT_EQ(libs[0]->toolbars.size(), 1u);
    const LoadedToolbar& tb = libs[0]->toolbars[0];
    EXPECT_EQ(tb.toolbar->Caption(), "Test Bar");
    // The unknown item is left out and said; the third resolves without
    // regard to letter case.
    ASSERT_EQ(tb.commands.size(), 2u);
    EXPECT_EQ(tb.commands[0].command->Caption(), "Count");
    EXPECT_EQ(tb.commands[1].command->Caption(), "Throw");
    // The unknown command inside the known toolbar is noted first and the unknown toolbar second,
    // following the order in which they were resolved.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NE(notes[0].find("Test.Unknown"), std::string::npos);
    EXPECT_NE(notes[1].find("Test.NoSuchBar"), std::string::npos);
    // OnCreate once per command.
    EXPECT_EQ(tb.commands[0].command->Tooltip(), "1");
    // The host's error reaches the add-in's catch, and the add-in's the host's.
    auto ui = ScriptedHostUi(*ParseAnswers("message Pellum OK\n", nullptr),
                             [](const std::string& p) { throw Unanswered(p); });
    // The "Throw" command's click returns false. The add-in caught the host's error and kept its
    // text in Message. The host caught the add-in's own error and reported it in a message box,
    // which this separate UI answers with OK.
    EXPECT_FALSE(ClickCommand(*tb.commands[1].command, ui));
    EXPECT_EQ(tb.commands[1].command->Message(), "no layer 99");
    EXPECT_NE(ui.Log().find("Unexpected error in \"Throw\": from the add-in"), std::string::npos)
        << ui.Log();
    // Counting needs no prompt, so the fixture UI, which holds only wizard answers, is enough
    // here.
    EXPECT_TRUE(ClickCommand(*tb.commands[0].command, m_ui));
}

// Loaded, unloaded and loaded again in one process: the library really goes
// each time, and comes back whole.
TEST_F(AddInLoading, TheRealAddInShowsItsToolbarAndLoadsAgainAfterUnloading) {
    // Two rounds in one process. In each round libs lives in an inner scope, so the library is
    // released at the closing brace before the dlopen check below.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        {
            std::vector<std::string> notes;
            auto libs = LoadAddIns({{ZN_TOOLS8_LIBRARY, {"ZarnipTools.ZarnipToolbar"}, {}}}, *m_app,
                                   &notes);
            // notes[0] is read only when the expectation fails, which means notes is not empty at
            // that point.
            EXPECT_TRUE(notes.empty()) << notes[0];
            ASSERT_EQ(libs.size(), 1u);
            ASSERT_EQ(libs[0]->toolbars.size(), 1u);
            const LoadedToolbar& tb = libs[0]->toolbars[0];
            EXPECT_EQ(tb.toolbar->Name(), "ZarnipToolBar");
            EXPECT_EQ(tb.toolbar->Caption(), "Zarnip Tools");
            ASSERT_EQ(tb.commands.size(), 3u);
            const char* captions[] = {"Zarnip Map Wizard", "Export Symbology", "Pack Shapefile"};
            const int sizes[] = {16, 16, 32};
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(tb.commands[i].command->Caption(), captions[i]);
                EXPECT_EQ(tb.commands[i].command->Bitmap().width, sizes[i]);
            }
            // The third identifier of the toolbar is not the class's spelling.
            EXPECT_EQ(tb.commands[2].progId, "ZarnipTools.CompactShapefile");
            // The wizard over a map with a feature layer opens, and Cancel ends it.
            EXPECT_TRUE(ClickCommand(*tb.commands[0].command, m_ui));
            // Each round uses one of the two scripted Cancel answers: one is left after round 0
            // and none after round 1.
            EXPECT_EQ(m_ui.AnswersLeft(), 1u - round);
        }
        // RTLD_NOLOAD only looks for a library that is already loaded and never loads it. A null
        // result therefore shows that dropping libs unloaded the add-in.
        EXPECT_EQ(::dlopen(ZN_TOOLS8_LIBRARY, RTLD_LAZY | RTLD_NOLOAD), nullptr)
            << "the add-in stayed loaded";
    }
    const std::string& log = m_ui.Log();
    // rfind at position 0 tests whether the log starts with the text. The find from position 1
    // then needs a second wizard dialog, one for each round.
    EXPECT_EQ(log.rfind("[dialog] Zarnip Map Wizard\n", 0), 0u) << log;
    EXPECT_NE(log.find("[dialog] Zarnip Map Wizard\n", 1), std::string::npos) << log;
}

TEST_F(AddInLoading, LibrariesThatAreNoAddInsAreRefused) {
    std::vector<std::string> notes;
    // Neither library is loaded: the first has no ZnCreateObject entry point and the second file
    // does not exist. Each failure becomes a note that names it, and the list of loaded libraries
    // stays empty.
    auto libs = LoadAddIns({{ZN_NO_ENTRY_LIBRARY, {"Test.Toolbar"}, {}},
                            {m_dir.Path("missing.so"), {"Test.Toolbar"}, {}}},
                           *m_app, &notes);
    EXPECT_TRUE(libs.empty());
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NE(notes[0].find("no entry point ZnCreateObject"), std::string::npos) << notes[0];
    EXPECT_NE(notes[0].find(ZN_NO_ENTRY_LIBRARY), std::string::npos);
    EXPECT_NE(notes[1].find("cannot be loaded"), std::string::npos) << notes[1];
}

TEST_F(AddInLoading, RegistrationReplacesItsOwnEntryAndFailedWritesKeepTheFile) {
    const std::string file = m_dir.Path("conf/pellum-standin/addins.ini");
    std::string error;
    ASSERT_TRUE(RegisterAddIn(file, {"/a/libA.so", {"A.Bar"}, {}}, &error)) << error;
    ASSERT_TRUE(RegisterAddIn(file, {"/b/libB.so", {"B.Bar"}, {"B.One", "B.Two"}}, &error))
        << error;
    // Registering libA a second time replaces its entry where it stands instead of appending, so
    // the list read back has libA with A.Bar2 first and libB second.
    ASSERT_TRUE(RegisterAddIn(file, {"/a/libA.so", {"A.Bar2"}, {}}, &error)) << error;
    std::vector<AddInRegistration> list;
    ASSERT_TRUE(ReadAddIns(file, &list, &error));
    EXPECT_EQ(list,
              (std::vector<AddInRegistration>{{"/a/libA.so", {"A.Bar2"}, {}},
                                              {"/b/libB.so", {"B.Bar"}, {"B.One", "B.Two"}}}));
    // The file's bytes after the three good registrations. Every failed registration below must
    // leave exactly these bytes.
    const std::string before = zn3test::ReadAll(file);
    // After each failure the file is unchanged, the folder holds only that file (no temporary copy
    // remains), and an error text was given. The error is then cleared and the fault state reset
    // for the next case.
    auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(zn3test::ReadAll(file), before);
        EXPECT_EQ(
            std::distance(std::filesystem::directory_iterator(m_dir.Path("conf/pellum-standin")),
                          std::filesystem::directory_iterator()),
            1);
        EXPECT_FALSE(error.empty());
        error.clear();
        fs::test::Reset();
    };
    fs::test::FailNthWrite(1);
    EXPECT_FALSE(RegisterAddIn(file, {"/c/libC.so", {"C.Bar"}, {}}, &error));
    check("write fails");
    // The disk fills after 0, 10 or 60 bytes of writing; each budget must fail the whole
    // registration without touching the file.
    for (uint64_t budget : {0, 10, 60}) {
        fs::test::SetWriteBudget(budget);
        EXPECT_FALSE(RegisterAddIn(file, {"/c/libC.so", {"C.Bar"}, {}}, &error));
        check("disk full");
    }
    fs::test::FailPath(fs::DevicePathFromHost(file), fs::kErrorAccessDenied);
    EXPECT_FALSE(RegisterAddIn(file, {"/c/libC.so", {"C.Bar"}, {}}, &error));
    check("refused");
    // The register tool itself.
    const std::string cmd =
        std::string("PELLUM_ADDINS='") + m_dir.Path("tool.ini") + "' '" + ZN_REGISTER_TOOL + "'";
    // The register tool runs as a separate process with PELLUM_ADDINS naming its registration
    // file, and must exit with status 0.
    EXPECT_EQ(zn3test::Run(cmd), 0);
    ASSERT_TRUE(ReadAddIns(m_dir.Path("tool.ini"), &list, &error));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].toolbars, std::vector<std::string>{"ZarnipTools.ZarnipToolbar"});
    // The paths are compared in canonical form, because the tool may record the library under
    // another spelling of the same path.
    EXPECT_EQ(std::filesystem::canonical(list[0].library),
              std::filesystem::canonical(ZN_TOOLS8_LIBRARY));
}

}  // namespace
