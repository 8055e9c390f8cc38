// pellum-standin's Qt window on the offscreen platform: the layer tree and
// the add-in's toolbar, unticking a layer, the Extent dialog, and the
// file-replace dialog's view, the map wizard's panes. Screenshots are kept
// for a person to look at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/pellum-standin/host_ui_qt.h"
#include "app/pellum-standin/main_window.h"
#include "app/pellum-standin/preview.h"
#include "desktop/host/host_ui_scripted.h"
#include "desktop/tools/export_symbology_command.h"
#include "desktop/tools/file_replace.h"
#include "desktop/tools/pack_shapefile.h"
#include "desktop/tools/wizard_model.h"
#include "platform/fs/fs.h"

namespace {

// Every PellumQt test opens this sample document in SetUp. The tests below expect its focus map to
// hold one layer, "Block groups", with 663 records.
const std::string kSample = std::string(ZN_SOURCE_DIR) + "/data/desktop/sample.dmap";

// One application for the whole run, gone before the program's exit
// handlers run (Qt's own statics go there).
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Qt picks the platform plugin when QApplication is constructed, so the variable has to be
        // set first. Offscreen lets windows be shown, grabbed and clicked with no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps the argc reference and the argv pointer it is given for its whole
        // life. That is why both are members of this environment and not locals of SetUp.
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
    }
    // gtest calls this after the last test, when the widgets the tests made on their stacks are
    // already gone.
    void TearDown() override { m_app.reset(); }

private:
    int m_argc = 1;
    // A writable buffer, since argv is char*. The 14-character name plus its terminator fits in
    // the 16 bytes.
    char m_name[16] = "pellum_qt_test";
    // Ends with a null pointer, like the argv a program is started with.
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};
// The namespace-scope initializer registers the environment before main runs. gtest takes
// ownership and calls its SetUp before the first test.
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Runs `step` on the modal dialog once it is open.
void OnModal(std::function<void(QWidget*)> step) {
    // The timer has no parent and lives until its step has run and deleteLater removes it. The
    // call that opens the dialog must come after OnModal: that call blocks in the dialog's own
    // event loop, and the timer only fires inside it, polling every 20 ms until some modal widget
    // is active.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        // This is null while no modal widget is active, so the timer simply polls again.
        if (QWidget* w = QApplication::activeModalWidget()) {
            // The timer is stopped before the step because a step may spin the event loop (clicks,
            // processEvents, a Finish that runs a whole export). Without that, the step could run
            // again on the same dialog. deleteLater defers the deletion because the timer is still
            // inside its own signal.
            timer->stop();
            timer->deleteLater();
            step(w);
        }
    });
    timer->start();
}

class PellumQt : public ::testing::Test {
protected:
    void SetUp() override {
        // The file layer's device root and mounts are reset so that settings left by another test
        // cannot change how the sample path resolves. TearDown resets the configuration again.
        fs::SetDeviceRoot("/");
        fs::ClearMounts();
        host::DmapError e;
        // Opened through the Qt host UI in m_ui. On failure m_app is empty, and the assertion
        // prints e's text and ends the test before its body.
        m_app = host::OpenHostDocument(kSample, m_ui, &e);
        ASSERT_TRUE(m_app) << e.Text();
    }
    void TearDown() override { fs::ResetConfiguration(); }
    // Declared before m_app, so it is destroyed after the application that was given it.
    pellum::QtHostUi m_ui;
    std::shared_ptr<host::HostApplicationImpl> m_app;
};

TEST_F(PellumQt, TheWindowShowsTheLayersAndTheAddInsToolbar) {
    pellum::MainWindow w(m_app, m_ui);
    // Each entry gives a library, the toolbar's identifier and an empty list. An empty result
    // means the loader reported nothing.
    const auto notes = w.LoadAddIns({{ZN_TOOLS8_LIBRARY, {"ZarnipTools.ZarnipToolbar"}, {}}});
    EXPECT_TRUE(notes.empty());
    w.show();
    // Handles the pending show and layout events so the tree and the toolbar are filled before
    // they are inspected.
    QApplication::processEvents();
    QTreeWidget* tree = w.Contents();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* item = tree->topLevelItem(0);
    EXPECT_EQ(item->text(0).toStdString(), "Block groups");
    EXPECT_EQ(item->checkState(0), Qt::Checked);
    auto* bar = w.findChild<QToolBar*>("ZarnipToolBar");
    ASSERT_TRUE(bar);
    // Pins the order of the three actions: index 1 is the symbology export and index 2 the pack
    // command. The tooltip test below expects the same order, with the map wizard first.
    ASSERT_EQ(bar->actions().size(), 3);
    EXPECT_EQ(bar->actions()[2]->text().toStdString(), "Pack Shapefile");
    EXPECT_EQ(bar->actions()[1]->toolTip().toStdString(), "Export Shapefile Symbology");
    // ZN_ARTEFACT_DIR is a string-literal macro joined to the file name at compile time. Nothing
    // reads the picture back.
    w.grab().save(ZN_ARTEFACT_DIR "/pellum_main_window.png");

    // Records by attribute and by a rectangle in the preview.
    EXPECT_EQ(w.SelectByAttribute("Block groups", "BKG_KEY", "060750179029"), 1);
    // The attribute match selects only record index 0.
    EXPECT_EQ(m_app->Session().FocusMap().layers[0]->selection, std::vector<int>{0});
    // A rectangle from -200 to -199 lies west of -180 and touches no record, while the whole-world
    // rectangle takes all 663.
    EXPECT_EQ(w.MapPreview()->SelectInRectangle("Block groups", {-200, -90, -199, -89}), 0);
    EXPECT_EQ(w.MapPreview()->SelectInRectangle("Block groups", {-180, -90, 180, 90}),
              663);  // every record, as ogrinfo counts them

    // Unticking a layer clears its visible flag.
    item->setCheckState(0, Qt::Unchecked);
    // Checked straight after setCheckState with no event processing. The window must therefore
    // update the layer, and mark the session modified, inside the item-change signal itself.
    EXPECT_FALSE(m_app->Session().FocusMap().layers[0]->visible);
    EXPECT_TRUE(m_app->Session().Modified());

    // The Extent dialog sets the visible extent.
    OnModal([](QWidget* d) {
        // Object names of the dialog's four line edits, filled in the order left, bottom, right,
        // top.
        const char* names[] = {"Left", "Bottom", "Right", "Top"};
        const char* values[] = {"-122.5", "37.7", "-122.4", "37.8"};
        for (int i = 0; i < 4; ++i) d->findChild<QLineEdit*>(names[i])->setText(values[i]);
        // Matched with contains, so an accelerator mark such as "&OK" still matches and is
        // clicked.
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text().contains("OK")) b->click();
    });
    // Blocks in the dialog's event loop. The step queued above fills the fields and presses OK
    // inside that loop.
    w.ShowExtentDialog();
    // Read after the dialog has closed. The view stays empty until an extent is set, hence the
    // ASSERT.
    const auto& view = m_app->Session().FocusMap().view;
    ASSERT_TRUE(view);
    EXPECT_EQ(view->xmin, -122.5);
    EXPECT_EQ(view->ymin, 37.7);
    EXPECT_EQ(view->xmax, -122.4);
    EXPECT_EQ(view->ymax, 37.8);
}

// The pointer resting on each add-in button shows the command's tooltip,
// also while another window is the active one.
TEST_F(PellumQt, EachAddInButtonShowsItsTooltip) {
    pellum::MainWindow w(m_app, m_ui);
    w.LoadAddIns({{ZN_TOOLS8_LIBRARY, {"ZarnipTools.ZarnipToolbar"}, {}}});
    w.show();
    // A second window that is the active one: the tooltips must still show on the inactive main
    // window.
    QWidget other;
    other.resize(50, 50);
    other.show();
    other.activateWindow();
    // Handles the pending show and activation events before the pointer moves.
    QApplication::processEvents();
    auto* bar = w.findChild<QToolBar*>("ZarnipToolBar");
    ASSERT_TRUE(bar);
    std::vector<std::string> tips;
    for (QAction* action : bar->actions()) {
        QWidget* button = bar->widgetForAction(action);
        ASSERT_TRUE(button);
        // Away first, until the last tip is gone; then rest on the button.
        QTest::mouseMove(w.Contents()->viewport(), QPoint(5, 5));
        // Moving away and hiding first ensure that the next tip seen was raised by this button,
        // not left over from the last one.
        QToolTip::hideText();
        // Polls for up to 300 rounds of 10 ms of event handling plus a 10 ms sleep, stopping once
        // the tip's visibility matches the wanted one. It returns either way, so a tip that never
        // shows is caught by the comparison below rather than hanging the test.
        auto wait = [](bool shown) {
            for (int i = 0; i < 300 && QToolTip::isVisible() != shown; ++i) {
                QApplication::processEvents(QEventLoop::AllEvents, 10);
                usleep(10000);
            }
        };
        wait(false);
        QTest::mouseMove(button, button->rect().center());
        wait(true);
        // An empty string stands in for a missing tip, so the vector comparison shows which button
        // failed.
        tips.push_back(QToolTip::isVisible() ? QToolTip::text().toStdString() : "");
    }
    QToolTip::hideText();
    EXPECT_EQ(tips, (std::vector<std::string>{"Zarnip Map Wizard", "Export Shapefile Symbology",
                                              "Zarnip Pack Shapefile"}));
}

TEST_F(PellumQt, TheReplaceDialogsViewShowsItsLinesAndEscapeCancels) {
    // No answers, and a fallback that throws on any prompt: the dialog's Qt view must not ask the
    // host UI anything.
    host::ScriptedHostUi beeps({},
                               [](const std::string&) { throw std::runtime_error("prompted"); });
    zntools8::FileReplaceDialog d(beeps);
    // The name and the type are spliced into Label1, as the expected text below shows.
    d.SetFilename("roads");
    d.SetFileType("shapefile");
    std::string label1, label2;
    OnModal([&](QWidget* w) {
        label1 = w->findChild<QLabel*>("Label1")->text().toStdString();
        label2 = w->findChild<QLabel*>("Label2")->text().toStdString();
        w->grab().save(ZN_ARTEFACT_DIR "/pellum_file_replace.png");
        // sendEvent delivers the key synchronously. Escape on a Qt dialog rejects it, which ends
        // ShowQt.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(w, &esc);
    });
    d.ShowQt();
    EXPECT_EQ(label1, "This folder already contains a shapefile named 'roads'");
    EXPECT_EQ(label2, "Do you wish to replace this file?");
    EXPECT_TRUE(d.Finished());
    EXPECT_EQ(d.GetValue(), 3);
}

TEST_F(PellumQt, TheSymbologyDialogsViewListsTheShapefileLayers) {
    auto map = m_app->Document()->FocusMap();
    zntools8::ExportSymbologyDialog d(m_ui);
    d.SetLayers(zntools8::CollectShapefileLayers(*map));
    d.SetMap(map);
    // Layers and map are set and FormLoad is run before ShowQt, so the view is built from a loaded
    // form.
    d.FormLoad();
    std::string title, label;
    // The starting values are the opposite of the expected ones. A step that never ran therefore
    // fails the checks below instead of passing by default.
    bool bold = false, progressShown = true;
    QRect labelBox, list, ok;
    std::vector<std::pair<std::string, bool>> items;
    OnModal([&](QWidget* w) {
        title = w->windowTitle().toStdString();
        auto* l = w->findChild<QLabel*>("lblExport");
        label = l->text().toStdString();
        bold = l->font().bold();
        labelBox = l->geometry();
        // Checked inside the step, while the dialog is laid out: the label's box must be at least
        // as tall as its wrapped text needs.
        EXPECT_GE(labelBox.height(), l->heightForWidth(labelBox.width()));  // nothing cut
        auto* lv = w->findChild<QListWidget*>("lvwLayers");
        list = lv->geometry();
        for (int i = 0; i < lv->count(); ++i)
            items.push_back(
                {lv->item(i)->text().toStdString(), lv->item(i)->checkState() == Qt::Checked});
        ok = w->findChild<QPushButton*>("cmdOk")->geometry();
        // isVisible is true only for a widget shown inside a shown window, so a hidden progress
        // bar reads false.
        progressShown = w->findChild<QProgressBar*>("ProgressBar1")->isVisible();
        w->grab().save(ZN_ARTEFACT_DIR "/pellum_export_symbology.png");
        // Cancel closes the dialog and lets ShowQt return.
        w->findChild<QPushButton*>("cmdCancel")->click();
    });
    d.ShowQt();
    EXPECT_EQ(title, "Zarnip Export Symbology");
    EXPECT_EQ(label, zntools8::ExportSymbologyDialog::kLabel);
    EXPECT_TRUE(bold);
    // 120, 1080, 3840, 2475 twips, below a label that may need more room.
    const int extra = labelBox.height() - 57;
    EXPECT_GE(extra, 0);
    // Twips convert at 15 per pixel (1440 per inch at 96 dpi): 120 gives 8, 1080 gives 72, 3840
    // gives 256 and 2475 gives 165. Everything below the label moves down by extra. For example, a
    // label 60 pixels tall gives extra 3, the list at y 75 and OK at y 251.
    EXPECT_EQ(labelBox.topLeft(), QPoint(8, 8));
    EXPECT_EQ(list, QRect(8, 72 + extra, 256, 165));
    EXPECT_EQ(ok, QRect(112, 248 + extra, 73, 23));
    EXPECT_FALSE(progressShown);
    EXPECT_EQ(items, (std::vector<std::pair<std::string, bool>>{{"Block groups", true}}));
    EXPECT_TRUE(d.Finished());
}

TEST_F(PellumQt, ThePackDialogsViewShowsItsBoxesAndState) {
    zntools8::PackShapefileDialog d;
    d.Initialize(*m_app);
    d.Edit(zntools8::PackShapefileDialog::kSource, "/data/parcels");
    // Three spaces rather than an empty string: blanks alone must still count as no destination.
    d.Edit(zntools8::PackShapefileDialog::kDestination, "   ");
    bool okEnabled = true;
    std::string source, label3, done;
    OnModal([&](QWidget* w) {
        source = w->findChild<QLineEdit*>("txtFilePath0")->text().toStdString();
        label3 = w->findChild<QLabel*>("Label3")->text().toStdString();
        okEnabled = w->findChild<QPushButton*>("cmdRepair")->isEnabled();
        // Checked inside the step while the dialog is shown, since isVisible reads false once it
        // closes.
        EXPECT_TRUE(w->findChild<QProgressBar*>("ProgressBar1")->isVisible());
        EXPECT_TRUE(w->findChild<QLabel*>("lblDone")->font().bold());
        w->grab().save(ZN_ARTEFACT_DIR "/pellum_pack_shapefile.png");
        // cmdExit closes the dialog so ShowQt returns.
        w->findChild<QPushButton*>("cmdExit")->click();
    });
    d.ShowQt();
    EXPECT_EQ(source, "/data/parcels");
    EXPECT_EQ(label3, d.Label3());
    EXPECT_FALSE(okEnabled);  // the destination holds only blanks
    EXPECT_TRUE(d.Finished());
}

// The wizard's view, driven through its four panes as a person would, over
// the sample map into an empty folder.
TEST_F(PellumQt, TheWizardsViewWalksThroughItsPanes) {
    // mkdtemp replaces the XXXXXX in place, so the template must be a writable array. It returns
    // null on failure.
    char folder[] = "/tmp/zn_wizard_XXXXXX";
    ASSERT_TRUE(::mkdtemp(folder));
    auto map = m_app->Document()->FocusMap();
    // The model runs over the focus map with only its first layer.
    zntools8::WizardModel w(*m_app, map, {map->Layer(0)});
    struct Seen {
        int stack;
        std::vector<std::string> buttons;  // text, "-" when disabled
    };
    std::vector<Seen> seen;
    QSize picture;
    std::vector<std::pair<std::string, bool>> items;
    std::string summary;
    bool fixedPitch = false;
    // Everything in this step happens inside the dialog's event loop, one pane after another,
    // before ShowQt returns.
    OnModal([&](QWidget* d) {
        auto* stack = d->findChild<QStackedWidget*>();
        std::vector<QPushButton*> nav;
        // Only buttons without an object name count as navigation, which leaves out the named
        // buttons inside the panes. The expected rows assume findChildren gives them in the order
        // Back, Next, Finish, Cancel.
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->objectName().isEmpty()) nav.push_back(b);
        auto look = [&](const char* png) {
            // Pending events are handled first so the enabled states reflect the last press.
            QApplication::processEvents();
            Seen s{stack->currentIndex(), {}};
            for (QPushButton* b : nav)
                s.buttons.push_back(b->isEnabled() ? b->text().toStdString() : "-");
            seen.push_back(s);
            d->grab().save(QString(ZN_ARTEFACT_DIR "/") + png);
        };
        // Compares the whole text, accelerator mark included, so "&Finish" and "Finish" differ. A
        // missing button is recorded as a failure, not a crash.
        auto press = [&](const char* text) {
            for (QPushButton* b : nav)
                if (b->text() == text) return b->click();
            ADD_FAILURE() << "no button " << text;
        };
        picture = d->findChild<QLabel*>("Picture1")->pixmap().size();
        look("wizard_pane1_intro.png");
        press("Next >");
        auto* list = d->findChild<QListWidget*>("lvwLayers");
        for (int i = 0; i < list->count(); ++i)
            items.push_back(
                {list->item(i)->text().toStdString(), list->item(i)->checkState() == Qt::Checked});
        // The extent radio is found by its text and clicked. ExtentType is checked against it
        // after the run.
        for (QRadioButton* r : d->findChildren<QRadioButton*>())
            if (r->text() == "Current map extent") r->click();
        look("wizard_pane2_layers.png");
        press("Next >");
        auto* name = d->findChild<QLineEdit*>("txtMapName");
        name->setText("Sample");
        // setText does not emit textEdited, which Qt emits only for user edits. The signal is
        // emitted by hand so the model sees the name; the folder field below is handled the same
        // way.
        emit name->textEdited(name->text());
        auto* out = d->findChild<QLineEdit*>("txtFolderName");
        out->setText(folder);
        emit out->textEdited(out->text());
        look("wizard_pane3_output.png");
        // The whole export runs inside this click, and the summary pane is showing when it
        // returns.
        press("&Finish");
        auto* text = d->findChild<QPlainTextEdit*>("lblSummary");
        summary = text->toPlainText().toStdString();
        const QFontMetrics metrics(text->font());
        // Equal advances for 'i' and 'W' mark a fixed-pitch font, which keeps the report's columns
        // aligned.
        fixedPitch = metrics.horizontalAdvance('i') == metrics.horizontalAdvance('W');
        look("wizard_pane4_summary.png");
        press("&OK");
    });
    w.ShowQt();
    EXPECT_TRUE(w.Finished());
    EXPECT_EQ(picture, QSize(353, 363));
    EXPECT_EQ(items, (std::vector<std::pair<std::string, bool>>{{"Block groups", true}}));
    // Panes 0 to 3 are intro, layers, output and summary; "-" marks a disabled button.
    const std::vector<Seen> want = {
        {0, {"-", "Next >", "-", "Cancel"}},
        {1, {"-", "Next >", "-", "Cancel"}},
        {2, {"< Back", "-", "&Finish", "Cancel"}},
        {3, {"-", "-", "&OK", "Cancel"}},
    };
    ASSERT_EQ(seen.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(seen[i].stack, want[i].stack) << i;
        EXPECT_EQ(seen[i].buttons, want[i].buttons) << i;
    }
    EXPECT_EQ(w.ExtentType(), 1);
    EXPECT_TRUE(fixedPitch);
    // The pane shows the report the file holds, without the file's last line end.
    std::ifstream in(std::string(folder) + "/Summary.txt", std::ios::binary);
    std::string file{std::istreambuf_iterator<char>(in), {}};
    // The file's line ends are \r\n and the pane's are \n, so the file is converted before
    // comparing. The pane also drops the last line end, hence the \n added to the summary.
    QString shown = QString::fromStdString(file);
    shown.replace("\r\n", "\n");
    EXPECT_EQ(summary + "\n", shown.toStdString());
    EXPECT_NE(summary.find("Feature Layer Name:  Block groups"), std::string::npos) << summary;
    // access with F_OK only tests that each file exists.
    for (const char* f : {"/Block groups.shp", "/Block groups.znl", "/Sample.znm"})
        EXPECT_EQ(::access((std::string(folder) + f).c_str(), F_OK), 0) << f;
    // Removes the temporary folder and everything the run wrote into it.
    std::filesystem::remove_all(folder);
}

}  // namespace
