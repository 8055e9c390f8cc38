// The 40-control test dialog at 480 x 640 (the handheld's 240 x 320 at scale
// 2): a full repaint through the window model (invalidate, paint dispatch,
// drawing into the surface), and presenting it to its Qt window (composing
// the surfaces into the backing store and flushing). The peer is a Qt
// Widgets tree of the same 40 controls at the same places, rendered
// offscreen with QWidget::render into an image. Qt's offscreen platform is
// used unless QT_QPA_PLATFORM says otherwise.
//
//   build/bench/display_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/qt/display.h"
#include "platform/res/resource.h"
#include "platform/win/commctrl.h"
#include "platform/win/dialog.h"
#include "platform/win/extra_controls.h"
#include "tests/display/sample_content.h"

namespace {

// Set once in main before any benchmark runs; every benchmark and BuildPeer use them without a
// null check.
znqt::Display* g_display = nullptr;
HWND g_dialog = nullptr;

// Answers TRUE to WM_INITDIALOG and FALSE to every other message, so the dialog adds no behaviour
// of its own to what is timed.
intptr_t Proc(HWND, UINT msg, WPARAM, LPARAM) {
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

// Marks the window and, by recursion, every window below it as needing a repaint with its
// background erased, so the next DispatchPaints redraws the whole tree rather than only what
// changed.
void InvalidateAll(HWND h) {
    InvalidateRect(h, nullptr, true);
    for (HWND c : GetChildren(h)) InvalidateAll(c);
}

// Takes only WM_PAINT messages off the queue, one at a time until none is left; any other queued
// message stays where it is and is not part of the timing.
void DispatchPaints() {
    MSG m;
    while (PeekMessage(&m, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessage(&m);
}

// The model's half alone: invalidation plus paint dispatch, with no presenting to the Qt window.
void BM_ModelRepaint(benchmark::State& state) {
    for (auto _ : state) {
        InvalidateAll(g_dialog);
        DispatchPaints();
    }
    // After the loop, the label gives the dialog's outer width and height from its window
    // rectangle, so a report shows the size that was painted.
    RECT r;
    GetWindowRect(g_dialog, &r);
    state.SetLabel(std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top));
}
BENCHMARK(BM_ModelRepaint)->Unit(benchmark::kMillisecond);

// Presenting alone: nothing is invalidated, so each pass composes surfaces that hold whatever the
// last paint left in them.
void BM_Present(benchmark::State& state) {
    for (auto _ : state) g_display->PresentAll();
}
BENCHMARK(BM_Present)->Unit(benchmark::kMillisecond);

void BM_ModelRepaintAndPresent(benchmark::State& state) {
    for (auto _ : state) {
        InvalidateAll(g_dialog);
        DispatchPaints();
        g_display->PresentAll();
    }
}
BENCHMARK(BM_ModelRepaintAndPresent)->Unit(benchmark::kMillisecond);

// The same repaint as a Hebrew reader sees the dialog: every window mirrored
// and read right to left, the labels in Hebrew, so that every line goes
// through the bidirectional order and shaping.
void BM_ModelRepaintRightToLeft(benchmark::State& state) {
    const DWORD rtl = 0x00200000 | 0x00002000;  // mirrored layout, right-to-left reading
    // The original texts and extended styles are kept so the loop's changes can be undone after
    // it.
    std::vector<std::pair<HWND, WString>> texts;
    std::vector<std::pair<HWND, intptr_t>> styles;
    auto turn = [&](HWND h) {
        // The extended style is saved before the flags are ORed in, so restoring it puts back the
        // exact earlier value, including any flags that were already set.
        styles.emplace_back(h, GetWindowLongPtr(h, GWL_EXSTYLE));
        SetWindowLongPtr(h, GWL_EXSTYLE, styles.back().second | rtl);
    };
    turn(g_dialog);
    // Only the windows GetChildren returns for the dialog are turned and relabelled, while
    // InvalidateAll still repaints the whole tree.
    for (HWND c : GetChildren(g_dialog)) {
        turn(c);
        WString t = GetWindowTextString(c);
        // Children with no text keep it empty and are not recorded, so the restore loop touches
        // only windows whose text was replaced.
        if (t.empty()) continue;
        texts.emplace_back(c, t);
        // Every child that had text gets this same string.
        SetWindowText(c, u"\u05E9\u05DB\u05D1\u05D5\u05EA 12 \u05DE\u05E4\u05D4");
    }
    for (auto _ : state) {
        InvalidateAll(g_dialog);
        DispatchPaints();
    }
    // Texts go back before styles, and both go back after the timed loop; BuildPeer reads window
    // texts later, so without this the Qt peer would get the replaced labels.
    for (auto& [h, t] : texts) SetWindowText(h, t.c_str());
    for (auto& [h, ex] : styles) SetWindowLongPtr(h, GWL_EXSTYLE, ex);
}
BENCHMARK(BM_ModelRepaintRightToLeft)->Unit(benchmark::kMillisecond);

// The same controls as Qt widgets, at the places the dialog gives them.
QWidget* BuildPeer() {
    // The root takes the dialog's client size; a client rectangle starts at 0,0, so right and
    // bottom are its width and height.
    auto* root = new QWidget;
    RECT cr;
    GetClientRect(g_dialog, &cr);
    root->resize(cr.right, cr.bottom);
    for (HWND c : GetChildren(g_dialog)) {
        RECT r;
        GetWindowRect(c, &r);
        // The child's screen rectangle gives its size, and its top-left corner is moved into the
        // dialog's client coordinates so the widget lands where the control sits.
        POINT o{r.left, r.top};
        ScreenToClient(g_dialog, &o);
        QRect place(o.x, o.y, r.right - r.left, r.bottom - r.top);
        WString cls = GetClassNameText(c);
        QString text = QString::fromUtf16(GetWindowTextString(c).c_str());
        DWORD style = static_cast<DWORD>(GetWindowLong(c, GWL_STYLE));
        // Class names are compared without regard to letter case; a class that matches none of the
        // branches leaves w null and gets no widget.
        auto is = [&](const WChar* n) { return text::EqualsNoCase(cls, n); };
        QWidget* w = nullptr;
        if (is(u"STATIC") || is(u"TTSTATIC")) {
            // section keeps the text before the first "~~", or all of it when there is none; a
            // static whose low five style bits equal 7 is drawn with a box frame.
            auto* l = new QLabel(text.section("~~", 0, 0), root);
            if ((style & 0x1F) == 7) l->setFrameStyle(QFrame::Box);
            w = l;
        } else if (is(u"EDIT")) {
            // Style bit 0x4 picks a multi-line text box; otherwise a one-line edit, with masked
            // echo when bit 0x20 is set.
            if (style & 0x4) {
                w = new QTextEdit(text, root);
            } else {
                auto* e = new QLineEdit(text, root);
                if (style & 0x20) e->setEchoMode(QLineEdit::Password);
                w = e;
            }
        } else if (is(u"BUTTON") || is(u"TTBUTTON")) {
            // The low four style bits pick the widget: 3 or 6 a check box, 7 a group box, 9 a
            // radio button, anything else a push button.
            switch (style & 0xF) {
                case 3:
                case 6:
                    w = new QCheckBox(text.section("~~", 0, 0), root);
                    break;
                case 7:
                    w = new QGroupBox(text, root);
                    break;
                case 9:
                    w = new QRadioButton(text, root);
                    break;
                default:
                    w = new QPushButton(text.section("~~", 0, 0), root);
            }
        } else if (is(u"LISTBOX")) {
            auto* l = new QListWidget(root);
            // The item lists here are fixed and not read from the dialog's controls.
            l->addItems({"Roads", "Rivers", "Wells", "Parcels", "Trees"});
            w = l;
        } else if (is(u"COMBOBOX")) {
            auto* b = new QComboBox(root);
            b->addItems({"Metres", "Feet", "Yards"});
            // The combo box is editable only when the low two style bits equal 2.
            b->setEditable((style & 3) == 2);
            w = b;
            // A window taller than 40 pixels gets a fifth of its height, so 150 becomes 30; a
            // shorter one keeps its own height.
            place.setHeight(r.bottom - r.top > 40 ? place.height() / 5 : place.height());
        } else if (is(u"SCROLLBAR")) {
            // Style bit 1 set gives a vertical bar, clear a horizontal one.
            w = new QScrollBar((style & 1) ? Qt::Vertical : Qt::Horizontal, root);
        } else if (is(WC_LISTVIEW)) {
            auto* t = new QTableWidget(3, 2, root);
            t->setHorizontalHeaderLabels({"Name", "Value"});
            for (int i = 0; i < 3; ++i)
                t->setItem(i, 0, new QTableWidgetItem(QString("Row %1").arg(i + 1)));
            w = t;
        } else if (is(WC_HEADER)) {
            auto* h = new QHeaderView(Qt::Horizontal, root);
            w = h;
        } else if (is(WC_TREEVIEW)) {
            auto* t = new QTreeWidget(root);
            t->setHeaderHidden(true);
            auto* top = new QTreeWidgetItem(t, {"Layers"});
            new QTreeWidgetItem(top, {"Roads"});
            new QTreeWidgetItem(top, {"Rivers"});
            top->setExpanded(true);
            w = t;
        } else if (is(WC_TABCONTROL)) {
            auto* t = new QTabBar(root);
            for (const char* s : {"Map", "GPS", "Data"}) t->addTab(s);
            w = t;
        } else if (is(TRACKBAR_CLASS)) {
            auto* s = new QSlider(Qt::Horizontal, root);
            s->setTickPosition(QSlider::TicksBelow);
            w = s;
        } else if (is(UPDOWN_CLASS)) {
            w = new QSpinBox(root);
        } else if (is(PROGRESS_CLASS)) {
            auto* p = new QProgressBar(root);
            p->setValue(60);
            w = p;
        } else if (is(DATETIMEPICK_CLASS)) {
            w = new QDateTimeEdit(root);
        }
        if (w) w->setGeometry(place);
    }
    return root;
}

void BM_QtWidgetsRender(benchmark::State& state) {
    // Built once, on the first run, from the dialog as it stands then; the Arg(1) and Arg(2) runs
    // share it and it is never freed.
    static QWidget* peer = BuildPeer();
    qreal ratio = state.range(0);
    // The image is the peer's size times the ratio and carries that ratio, so render draws in
    // logical coordinates at the finer scale: a 100 x 50 peer at ratio 2 fills a 200 x 100 image.
    QImage image(peer->size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    for (auto _ : state) peer->render(&image);
    // Counts only the root's direct children, which are the widgets BuildPeer actually made.
    state.SetLabel(std::to_string(peer->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size()) +
                   " widgets at ratio " + std::to_string(state.range(0)));
}
BENCHMARK(BM_QtWidgetsRender)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // This has to happen before QApplication is constructed, because the platform plugin is chosen
    // during construction.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    std::string error;
    // On failure Start fills error, which is printed before exiting with status 1.
    auto display = znqt::Display::Start(argc, argv, &error);
    if (!display) {
        std::fprintf(stderr, "display_bench: %s\n", error.c_str());
        return 1;
    }
    g_display = display.get();
    // The common and extra control classes are registered before the dialog is made, so its
    // controls can be created from the template.
    InitCommonControls();
    win::RegisterExtraControls();
    auto module = res::ResourceModule::FromFile(ZN_DISPLAY_TEST_RES, &error);
    if (!module) {
        std::fprintf(stderr, "display_bench: %s: %s\n", ZN_DISPLAY_TEST_RES, error.c_str());
        return 1;
    }
    g_dialog =
        CreateDialogParam(res::RegisterModule(module), MAKEINTRESOURCE(100), nullptr, Proc, 0);
    if (!g_dialog) {
        std::fprintf(stderr, "display_bench: the test dialog could not be made\n");
        return 1;
    }
    // The sample content is filled in at the display's scale, then the dialog is shown and
    // presented once so every benchmark starts from a drawn window.
    viewer::FillSampleContent(g_dialog, display->Scale());
    ShowWindow(g_dialog, SW_SHOW);
    display->PresentNow();
    // The benchmark library parses its own options only after all this setup is done.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DestroyWindow(g_dialog);
    return 0;
}
