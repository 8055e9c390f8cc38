// The pen as a person uses it: the program's main window on a Qt display
// (offscreen unless the environment names another), driven with Qt's own
// mouse and key events on the window the display shows, and judged by the
// picture Qt holds for that window, not only by the window model's surface.
//
// The same cases run at 240 x 320 and 320 x 240, at scale 1 and 2
// (ZARNIP_SCREEN and ZARNIP_SCALE, set per run by ctest). With
// ZARNIP_PEN_SHOTS=DIR the cases keep their pictures there (PNG).
#include <QCloseEvent>

#include "core/progress_wnd.h"
#include "core/xml_node.h"
#include "map/dialogs/new_shapefile_dlg.h"
#include "map/layers/bookmarks.h"
#include "resources/zres.h"
#include "tests/platform/win_golden.h"
#include "tests/shell/pen_display_fixture.h"

namespace {

// A tap with Zoom In zooms in by the view's fixed factor at the tap; Zoom
// Out by its inverse. (Mended: a tap without motion changed nothing.)
TEST_F(PenDisplay, ATapZoomsByTheFixedFactor) {
    Command(ID_MODE_ZOOMIN);
    ASSERT_EQ(view_->GetCurrentTool(), kToolZoomIn);
    const QImage before = Shown();
    const double w0 = Width();
    MakeHand().Tap(View(), Centre()).Play();
    const QImage after = Shown();
    Keep(before, "tap_zoom_before");
    Keep(after, "tap_zoom_after");
    EXPECT_NEAR(Width(), w0 * view_->GetFixedZoom(), w0 * 1e-9);
    EXPECT_NE(before, after);

    Command(ID_MODE_ZOOMIN + 1);  // zoom out
    ASSERT_EQ(view_->GetCurrentTool(), kToolZoomIn + 1);
    const double w1 = Width();
    MakeHand().Tap(View(), POINT{W() / 3, H() / 3}).Play();
    EXPECT_NEAR(Width(), w1 / view_->GetFixedZoom(), w1 * 1e-9);
}

// Mid-pan the picture is the picture before, moved with the pen.
TEST_F(PenDisplay, PanningMovesThePictureWithThePen) {
    Command(ID_MODE_PAN);
    const QImage before = Shown();
    const POINT from = Centre();
    const int dx = W() / 6, dy = H() / 8;
    const POINT to{from.x + dx, from.y + dy};
    QImage during;
    const double w0 = Width();
    CDoubleRect e0 = view_->GetExtent();
    MakeHand()
        .Press(View(), from)
        .Move(View(), POINT{from.x + dx / 2, from.y + dy / 2})
        .Move(View(), to)
        .Then([&] { during = Shown(); })
        .Release(View(), to)
        .Play();
    Keep(during, "pan_mid_drag");
    ASSERT_FALSE(during.isNull());
    // The inner part of the view (the panning frame and the scale bar aside)
    // moved by the drag.
    const int margin = Px(24);
    int compared = 0, differ = 0;
    for (int y = margin; y < H() - margin; ++y)
        for (int x = margin; x < W() - margin; ++x) {
            const int tx = x + dx, ty = y + dy;
            if (tx < margin || ty < margin || tx >= W() - margin || ty >= H() - margin) continue;
            ++compared;
            differ += ViewPixel(before, POINT{x, y}) != ViewPixel(during, POINT{tx, ty});
        }
    EXPECT_GT(compared, W() * H() / 4);
    EXPECT_EQ(differ, 0);
    // And on pen-up the map moved as far as the pen.
    EXPECT_NEAR(view_->GetExtent().xmin, e0.xmin - dx / view_->GetXScale(), w0 * 1e-9);
}

// Mid-drag the zoom box's band is on the picture: its edge is the picture
// before with every colour inverted (the XOR of white).
TEST_F(PenDisplay, TheZoomBoxIsShownWhileDragging) {
    Command(ID_MODE_ZOOMIN);
    const QImage before = Shown();
    const POINT a{W() / 4, H() / 4}, b{W() * 3 / 4, H() * 3 / 5};
    QImage during;
    MakeHand()
        .Press(View(), a)
        .Move(View(), POINT{a.x + 10, a.y + 10})
        .Move(View(), b)
        .Then([&] { during = Shown(); })
        .Release(View(), b)
        .Play();
    Keep(during, "zoom_box_mid_drag");
    ASSERT_FALSE(during.isNull());
    int inverted = 0, along = 0;
    for (int x = a.x + Px(4); x < b.x - Px(4); ++x) {
        ++along;
        inverted +=
            ViewPixel(during, POINT{x, a.y}) == (ViewPixel(before, POINT{x, a.y}) ^ 0xFFFFFF);
    }
    EXPECT_EQ(inverted, along);
}

// Mid-drag of a measure the segment from the last vertex is on the picture.
TEST_F(PenDisplay, TheMeasureLineIsShownWhileDragging) {
    Command(ID_MODE_MEASURE);
    ASSERT_EQ(view_->GetCurrentTool(), kToolMeasure);
    const POINT a{W() / 4, H() / 3}, b{W() * 3 / 4, H() * 2 / 3};
    MakeHand().Tap(View(), a).Play();
    ASSERT_EQ(view_->GetSketch().Count(), 1);
    const QImage before = Shown();
    QImage during;
    MakeHand()
        .Press(View(), Away(a))
        .Move(View(), POINT{a.x + W() / 5, a.y})
        .Move(View(), b)
        .Then([&] { during = Shown(); })
        .Release(View(), b)
        .Play();
    Keep(during, "measure_mid_drag");
    // Points along the segment, away from its ends and from the crosshair
    // at the pen.
    int inverted = 0, along = 0;
    for (int i = 2; i <= 8; ++i) {
        const POINT p{a.x + (b.x - a.x) * i / 10, a.y + (b.y - a.y) * i / 10};
        ++along;
        inverted += ViewPixel(during, p) == (ViewPixel(before, p) ^ 0xFFFFFF);
    }
    EXPECT_EQ(inverted, along);
    EXPECT_EQ(view_->GetSketch().Count(), 2);
}

// Escape in the middle of a drag cancels it: the zoom box leaves the
// extent as it was, the measure adds no vertex (neither its first, which
// comes on pen-up, nor a segment's), Go To sets no mark, and the picture is
// the one from before.
TEST_F(PenDisplay, EscapeCancelsADrag) {
    Command(ID_MODE_ZOOMIN);
    const CDoubleRect e0 = view_->GetExtent();
    const QImage before = Shown();
    const POINT a{W() / 4, H() / 4}, b{W() * 3 / 4, H() * 3 / 5};
    MakeHand()
        .Press(View(), a)
        .Move(View(), POINT{a.x + 10, a.y + 10})
        .Move(View(), b)
        .Key(Qt::Key_Escape)
        .Move(View(), POINT{b.x + 5, b.y})
        .Release(View(), POINT{b.x + 5, b.y})
        .Play();
    const CDoubleRect e1 = view_->GetExtent();
    EXPECT_EQ(e1.xmin, e0.xmin);
    EXPECT_EQ(e1.ymin, e0.ymin);
    EXPECT_EQ(e1.xmax, e0.xmax);
    EXPECT_EQ(e1.ymax, e0.ymax);
    EXPECT_EQ(ViewPicture(Shown()), ViewPicture(before));

    // The tap tools show a crosshair on pen-down and act on pen-up (the Go
    // To mark, the measure's first vertex): Escape before the pen goes up
    // breaks the tap off, crosshair and all. (Each where no pen went down
    // before it: that would be a double tap.)
    int row = 0;
    for (const UINT tool : {ID_MODE_GOTO, ID_MODE_MEASURE}) {
        SCOPED_TRACE(tool);
        Command(tool);
        const POINT c{W() / 3, H() / 2 + H() / 8 * row++}, c2{c.x + 6, c.y + 6};
        MakeHand().Press(View(), c).Move(View(), c2).Key(Qt::Key_Escape).Release(View(), c2).Play();
        EXPECT_FALSE(view_->GetDestination().set);
        EXPECT_EQ(view_->GetSketch().Count(), 0);
        EXPECT_EQ(ViewPicture(Shown()), ViewPicture(before));
    }
    const POINT d{W() * 2 / 3, H() / 3};
    MakeHand().Tap(View(), d).Play();
    ASSERT_EQ(view_->GetSketch().Count(), 1);
    const QImage measuring = Shown();
    MakeHand().Press(View(), Away(d)).Move(View(), b).Key(Qt::Key_Escape).Release(View(), b).Play();
    EXPECT_EQ(ViewPicture(Shown()), ViewPicture(measuring));
    EXPECT_EQ(view_->GetSketch().Count(), 1);
}

// Escape in the middle of a pan breaks it off: the picture comes back to
// where it was, and the pen-up after it moves nothing.
TEST_F(PenDisplay, EscapeCancelsAPan) {
    Command(ID_MODE_PAN);
    const CDoubleRect e0 = view_->GetExtent();
    const QImage before = Shown();
    const POINT from = Centre(), to{from.x + W() / 5, from.y + H() / 7};
    QImage during;
    MakeHand()
        .Press(View(), from)
        .Move(View(), POINT{from.x + 8, from.y + 5})
        .Move(View(), to)
        .Then([&] { during = Shown(); })
        .Key(Qt::Key_Escape)
        .Move(View(), POINT{to.x + 6, to.y})
        .Release(View(), POINT{to.x + 6, to.y})
        .Play();
    const QImage after = Shown();
    Keep(after, "pan_escaped");
    ASSERT_NE(ViewPicture(during), ViewPicture(before));  // the drag did move the picture
    const CDoubleRect e1 = view_->GetExtent();
    EXPECT_EQ(e1.xmin, e0.xmin);
    EXPECT_EQ(e1.ymin, e0.ymin);
    EXPECT_EQ(e1.xmax, e0.xmax);
    EXPECT_EQ(e1.ymax, e0.ymax);
    EXPECT_EQ(ViewPicture(after), ViewPicture(before));
}

// A measure's read-out and a short status text show whole in their panes,
// and the status bar is the golden picture.
TEST_F(PenDisplay, MeasureAndIdentifyTextsShowWholeInTheStatusBar) {
    Command(ID_MODE_MEASURE);
    const POINT a{W() / 5, H() / 3}, b{W() * 4 / 5, H() * 2 / 3};
    MakeHand().Tap(View(), a).Play();
    Pane distance, position;
    QImage during;
    MakeHand()
        .Press(View(), Away(a))
        .Move(View(), POINT{a.x + W() / 5, a.y + 10})
        .Move(View(), b)
        .Then([&] {
            distance = StatusPane(0);
            position = StatusPane(1);
            during = Shown();
            golden::Expect("pen_status_measure_" + Config(), frame_->GetMainStatusBar());
        })
        .Release(View(), b)
        .Play();
    Keep(during, "measure_status");
    ASSERT_FALSE(distance.text.empty());
    EXPECT_LE(distance.needed, distance.room) << Narrow(distance.text);
    // The position, after it in the bar's order, is whole or gives way.
    if (position.room > 0) {
        EXPECT_LE(position.needed, position.room) << Narrow(position.text);
    }

    // An identify tap on a block group: its status text, whole.
    Command(ID_MODE_IDENTIFY);
    MakeHand().Tap(View(), Centre()).Play();
    Pane status = StatusPane(0);
    EXPECT_EQ(status.text.rfind(u"Feature 0x", 0), 0u) << Narrow(status.text);
    EXPECT_LE(status.needed, status.room) << Narrow(status.text);
    golden::Expect("pen_status_identify_" + Config(), frame_->GetMainStatusBar());
}

// The read-out of a measure does not outlive it: choosing another tool, or
// finishing the measure (Measure again, which shows Measurement
// Information), puts the idle text back in the pane.
TEST_F(PenDisplay, TheStatusPaneIsIdleAfterAMeasure) {
    win::PushModalHook([](HWND dialog) { PostMessage(dialog, WM_COMMAND, IDOK, 0); });
    for (const bool finish : {false, true}) {
        SCOPED_TRACE(finish ? "finished" : "left for Go To");
        Command(ID_MODE_MEASURE);
        const POINT a{W() / 5, H() / 3}, b{W() * 4 / 5, H() * 2 / 3};
        MakeHand().Tap(View(), a).Play();
        WString during;
        MakeHand()
            .Press(View(), Away(a))
            .Move(View(), POINT{a.x + W() / 5, a.y + 10})
            .Move(View(), b)
            .Then([&] { during = StatusPane(0).text; })
            .Release(View(), b)
            .Play();
        ASSERT_NE(during.find(u"\u00B0"), WString::npos) << Narrow(during);
        ASSERT_EQ(StatusPane(0).text, during);  // it stays while the measure goes on
        Command(finish ? ID_MODE_MEASURE : ID_MODE_GOTO);
        EXPECT_EQ(Narrow(StatusPane(0).text), "Ready");
        Keep(Shown(), finish ? "status_after_measure" : "status_after_leaving_measure");
    }
    win::ClearModalHooks();
}

// Choosing a capture tool takes the measure line and the Go To mark off the
// map: the picture is the map's again.
TEST_F(PenDisplay, ACaptureToolClearsTheMeasureLineAndTheGoToMark) {
    const QImage clean = Shown();
    Command(ID_MODE_MEASURE);
    MakeHand().Tap(View(), POINT{W() / 4, H() / 3}).Tap(View(), POINT{W() * 3 / 4, H() / 2}).Play();
    ASSERT_EQ(view_->GetSketch().Count(), 2);
    Command(ID_MODE_GOTO);
    MakeHand().Tap(View(), POINT{W() / 3, H() * 2 / 3}).Play();
    ASSERT_TRUE(view_->GetDestination().set);
    ASSERT_NE(ViewPicture(Shown()), ViewPicture(clean));
    Command(ID_MODE_DRAWPOINT);
    ASSERT_EQ(view_->GetCurrentTool(), kToolPoint);
    EXPECT_EQ(view_->GetSketch().Count(), 0);
    EXPECT_FALSE(view_->GetDestination().set);
    EXPECT_EQ(ViewPicture(Shown()), ViewPicture(clean));
}

// On the sample map a new user's first identify tap on a block group lists
// the block group's attributes: every field of the table with the values
// shapelib's dbfdump reads from the same record.
TEST_F(PenDisplay, AnIdentifyTapOnABlockGroupListsItsAttributes) {
    Command(ID_MODE_IDENTIFY);
    MakeHand().Tap(View(), Centre()).Play();
    CFeatureSheet* sheet = GetProgramShellServices()->FeatureSheets().GetModeless();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->GetLayer()->GetName(), u"Block groups");
    ASSERT_GE(sheet->GetRecord(), 0);
    HWND list = sheet->m_attributesPage.List().GetSafeHwnd();
    ASSERT_NE(list, nullptr);
    std::map<std::string, std::string> shown;
    const int rows = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
    auto cell = [&](int row, int column) {
        WChar buffer[300] = {};
        LVITEM it{};
        it.iSubItem = column;
        it.pszText = buffer;
        it.cchTextMax = 300;
        SendMessage(list, LVM_GETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&it));
        return Narrow(buffer);
    };
    // Each row: the value as the table holds it, then the field's name.
    auto trimmed = [](std::string v) {
        v.erase(0, v.find_first_not_of(' '));
        v.erase(v.find_last_not_of(' ') + 1);
        return v;
    };
    for (int row = 0; row < rows; ++row) shown[cell(row, 1)] = trimmed(cell(row, 0));

    // dbfdump's reading of the record: "NAME: value" lines after "Record: N".
    int status = -1;
    const std::string dump =
        testsupport::RunCommand("dbfdump -m '" + Host("Maps/blockgroups.dbf") + "'", &status);
    ASSERT_EQ(status, 0);
    const std::string head = "Record: " + std::to_string(sheet->GetRecord()) + "\n";
    const size_t at = dump.find(head);
    ASSERT_NE(at, std::string::npos);
    std::istringstream lines(dump.substr(at + head.size()));
    std::map<std::string, std::string> want;
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        const size_t colon = line.find(':');
        ASSERT_NE(colon, std::string::npos) << line;
        const size_t value = line.find_first_not_of(' ', colon + 1);
        want[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    ASSERT_GT(want.size(), 10u);
    EXPECT_EQ(static_cast<size_t>(rows), want.size());
    for (const char* field : {"BKG_KEY", "POP1990", "HOUSEHOLDS", "AREA"}) {
        SCOPED_TRACE(field);
        ASSERT_TRUE(shown.count(field));
        EXPECT_EQ(shown[field], want[field]);
    }
}

// Feature Properties of a block group lists more attributes than fit: the
// pen drags the bar's thumb to the end and taps the last attribute.
TEST_F(PenDisplay, FeaturePropertiesReachesTheLastAttributeWithThePen) {
    Command(ID_MODE_IDENTIFY);
    MakeHand().Tap(View(), Centre()).Play();
    CFeatureSheet* sheet = GetProgramShellServices()->FeatureSheets().GetModeless();
    ASSERT_NE(sheet, nullptr);
    HWND list = sheet->m_attributesPage.List().GetSafeHwnd();
    ASSERT_NE(list, nullptr);
    const int rows = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
    ASSERT_GT(rows, static_cast<int>(SendMessage(list, LVM_GETCOUNTPERPAGE, 0, 0)));
    EXPECT_FALSE(WhollyIn(list, ListRow(list, rows - 1)));
    DragThumbToTheEnd(list);
    const RECT last = ListRow(list, rows - 1);
    ASSERT_TRUE(WhollyIn(list, last));
    HandOn(list).Tap(list, POINT{last.left + Px(8), Middle(last).y}).Play();
    KeepWindow(list, "attributes_last_row");
    EXPECT_EQ(SelectedRow(list), rows - 1);
}

// Find's "L" opens the Field Browser: the pen opens Block groups, pages down
// to its last field and chooses it; Find searches that field and lists its
// 200 matches; the pen reaches the 200th, and "G" centres the map on it.
TEST_F(PenDisplay, FindReachesTheLastFieldAndTheLastMatchWithThePen) {
    WString inText;
    int matches = 0, chosen = -1;
    bool lastFieldShown = false, lastMatchShown = false;
    win::PushModalHook([&](HWND find) {
        win::PushModalHook([&](HWND browser) {
            HWND tree = GetDlgItem(browser, IDC_FIELD_TREE);
            HTREEITEM layer =
                reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
            for (; layer; layer = reinterpret_cast<HTREEITEM>(SendMessage(
                              tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(layer)))) {
                WChar text[64] = {};
                TVITEM it;
                it.mask = TVIF_TEXT;
                it.hItem = layer;
                it.pszText = text;
                it.cchTextMax = 64;
                SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it));
                if (WString(text) == u"Block groups") break;
            }
            if (!layer) {
                EndDialog(browser, IDCANCEL);
                return;
            }
            // The layer's name tapped twice opens it.
            if (!(SendMessage(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(layer),
                              TVIS_EXPANDED) &
                  TVIS_EXPANDED)) {
                const RECT r = TreeLabel(tree, layer);
                HandOn(tree).Tap(tree, Middle(r)).Tap(tree, Middle(r)).Play();
            }
            HTREEITEM field = reinterpret_cast<HTREEITEM>(
                SendMessage(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(layer)));
            for (HTREEITEM next; field && (next = reinterpret_cast<HTREEITEM>(
                                               SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT,
                                                           reinterpret_cast<LPARAM>(field))));)
                field = next;
            for (int page = 0; field && page < 12 && !WhollyIn(tree, TreeLabel(tree, field));
                 ++page)
                TapBelowTheThumb(tree);
            lastFieldShown = field && WhollyIn(tree, TreeLabel(tree, field));
            if (lastFieldShown) HandOn(tree).Tap(tree, Middle(TreeLabel(tree, field))).Play();
            KeepWindow(tree, "field_browser_last_field");
            win::PressCaptionOk(browser);
        });
        HWND layerButton = GetDlgItem(find, IDC_FIND_LAYER);
        RECT b{};
        GetClientRect(layerButton, &b);
        HandOn(find).Tap(layerButton, Middle(b)).Play();
        inText = GetDlgItemTextString(find, IDC_FIND_IN);
        HWND findButton = GetDlgItem(find, IDC_FIND_FIND);
        GetClientRect(findButton, &b);
        HandOn(find).Tap(findButton, Middle(b)).Play();
        HWND list = GetDlgItem(find, IDC_FIND_RESULTS);
        matches = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
        if (matches > 0) {
            DragThumbToTheEnd(list);
            const RECT last = ListRow(list, matches - 1);
            lastMatchShown = WhollyIn(list, last);
            if (lastMatchShown)
                HandOn(list).Tap(list, POINT{last.left + Px(8), Middle(last).y}).Play();
            chosen = SelectedRow(list);
            KeepWindow(list, "find_last_match");
            HWND go = GetDlgItem(find, IDC_FIND_GOTO);
            GetClientRect(go, &b);
            HandOn(find).Tap(go, Middle(b)).Play();
        }
        if (win::IsDialogRunning(find)) EndDialog(find, IDCANCEL);
    });
    const CDoubleRect before = view_->GetExtent();
    MakeHand().Then([&] { PostMessage(View(), WM_COMMAND, ID_VIEW_FIND, 0); }).Play();
    Settle();
    win::ClearModalHooks();
    EXPECT_TRUE(lastFieldShown);
    EXPECT_NE(inText.find(u"MOBILEHOME"), WString::npos) << Narrow(inText);
    EXPECT_EQ(matches, 200);
    EXPECT_TRUE(lastMatchShown);
    EXPECT_EQ(chosen, matches - 1);
    // Centred on the match: the Go To mark at the map's centre.
    ASSERT_TRUE(view_->GetDestination().set);
    const CDoubleRect after = view_->GetExtent();
    EXPECT_NE(after.xmin, before.xmin);
    EXPECT_NEAR((after.xmin + after.xmax) / 2, view_->GetDestination().x,
                (after.xmax - after.xmin) * 1e-6);
    EXPECT_NEAR((after.ymin + after.ymax) / 2, view_->GetDestination().y,
                (after.ymax - after.ymin) * 1e-6);
}

// Advanced Select with a box lists the features inside in Feature
// Information: the pen drags the thumb to the end and taps the last feature.
TEST_F(PenDisplay, FeatureInformationReachesTheLastFeatureOfABoxWithThePen) {
    Command(ID_MODE_ADVANCEDSELECT);
    ASSERT_EQ(view_->GetCurrentTool(), kToolAdvancedSelect);
    const POINT a{W() / 4, H() / 4}, b{W() * 3 / 4, H() * 3 / 4};
    MakeHand()
        .Press(View(), a)
        .Move(View(), POINT{a.x + 10, a.y + 10})
        .Move(View(), b)
        .Release(View(), b)
        .Play();
    HWND window = FindWindow(nullptr, u"Feature Information");
    ASSERT_NE(window, nullptr);
    HWND tree = GetDlgItem(window, IDC_IDENTIFY_TREE);
    ASSERT_NE(tree, nullptr);
    auto next = [&](HTREEITEM from, UINT code) {
        return reinterpret_cast<HTREEITEM>(
            SendMessage(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(from)));
    };
    // The last layer's last feature.
    HTREEITEM layer = next(nullptr, TVGN_ROOT);
    for (HTREEITEM n; layer && (n = next(layer, TVGN_NEXT));) layer = n;
    ASSERT_NE(layer, nullptr);
    HTREEITEM feature = next(layer, TVGN_CHILD);
    int features = feature ? 1 : 0;
    for (HTREEITEM n; feature && (n = next(feature, TVGN_NEXT)); ++features) feature = n;
    ASSERT_NE(feature, nullptr);
    ASSERT_GT(features, 1);
    DragThumbToTheEnd(tree);
    const RECT label = TreeLabel(tree, feature);
    ASSERT_TRUE(WhollyIn(tree, label));
    HandOn(tree).Tap(tree, POINT{label.left + Px(4), Middle(label).y}).Play();
    KeepWindow(tree, "feature_information_last_feature");
    EXPECT_EQ(next(nullptr, TVGN_CARET), feature);
}

// What is typed into the Attributes page's in-place editor is kept however
// the edit ends, save by Escape: the new point's row, read back with
// dbfdump, holds it. (Mended: leaving the page for Geography and coming
// back, or OK while the editor was open, wrote the field as null, because
// neither takes the focus from the editor.)
TEST_F(PenDisplay, WhatIsTypedIntoAnAttributeIsKeptHoweverTheEditEnds) {
    HWND sheet = nullptr;
    // The first visible window of a class inside a window, depth first.
    std::function<HWND(HWND, const WChar*)> child = [&](HWND parent, const WChar* cls) -> HWND {
        for (HWND c : GetChildren(parent)) {
            if (!IsWindowVisible(c)) continue;
            if (GetClassNameText(c) == cls) return c;
            if (HWND inner = child(c, cls)) return inner;
        }
        return nullptr;
    };
    auto list = [&] { return child(sheet, WC_LISTVIEW); };
    // The field's name (the second column) in row 0, and below the last row.
    auto nameCell = [&]() -> std::pair<HWND, POINT> {
        RECT r{};
        r.top = 1;
        r.left = LVIR_BOUNDS;
        SendMessage(list(), LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
        return {list(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}};
    };
    auto belowRows = [&]() -> std::pair<HWND, POINT> {
        RECT c{};
        GetClientRect(list(), &c);
        return {list(), POINT{c.right / 2, c.bottom - 4}};
    };
    auto tab = [&](int index) {
        return [&, index]() -> std::pair<HWND, POINT> {
            HWND t = child(sheet, WC_TABCONTROL);
            RECT r{};
            SendMessage(t, TCM_GETITEMRECT, static_cast<WPARAM>(index),
                        reinterpret_cast<LPARAM>(&r));
            return {t, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}};
        };
    };
    auto ok = [&]() -> std::pair<HWND, POINT> {
        HWND b = GetDlgItem(sheet, IDOK);
        RECT r{};
        GetClientRect(b, &r);
        return {b, POINT{r.right / 2, r.bottom / 2}};
    };
    struct Case {
        const char* exit;
        std::function<void(Hand&)> end;  // after the text is typed
        bool kept;
    };
    const Case cases[] = {
        {"Geography and back, then OK",
         [&](Hand& h) {
             h.TapOn(tab(1))
                 .TapOn(tab(0))
                 .Then([&] { KeepWindow(list(), "attribute_kept_after_geography"); })
                 .TapOn(ok);
         },
         true},
        {"OK with the editor open", [&](Hand& h) { h.TapOn(ok); }, true},
        {"Enter, then OK", [&](Hand& h) { h.KeyInFront(Qt::Key_Return).TapOn(ok); }, true},
        {"a tap below the rows, then OK", [&](Hand& h) { h.TapOn(belowRows).TapOn(ok); }, true},
        {"Escape, then OK", [&](Hand& h) { h.KeyInFront(Qt::Key_Escape).TapOn(ok); }, false},
    };
    Command(ID_MODE_DRAWPOINT);
    ASSERT_EQ(view_->GetCurrentTool(), kToolPoint);
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exit);
        const WString typed = u"Hydrant " + WString(1, static_cast<WChar>(u'1' + row));
        Hand hand = MakeHand();
        hand.Tap(View(), POINT{W() / 3 + row * W() / 12, H() / 3 + row * H() / 12})
            .Then([&] { sheet = GetActiveWindow(); })
            .TapOn(nameCell)
            .TypeInFront(QString::fromStdU16String(typed));
        c.end(hand);
        hand.Play();
        ASSERT_NE(sheet, nullptr);
        EXPECT_FALSE(IsWindow(sheet));
        ++row;

        int status = -1;
        const std::string dump =
            testsupport::RunCommand("dbfdump -m '" + Host("Maps/Points.dbf") + "'", &status);
        ASSERT_EQ(status, 0);
        const size_t last = dump.rfind("NAME:");
        ASSERT_NE(last, std::string::npos) << dump;
        std::string value = dump.substr(last + 5, dump.find('\n', last) - last - 5);
        value.erase(0, value.find_first_not_of(' '));
        value.erase(value.find_last_not_of(' ') + 1);
        EXPECT_EQ(value, c.kept ? Narrow(typed) : std::string("(NULL)")) << dump;
    }
}

// Add Layer(s) on a folder of thirty shapefiles: the pen drags the tree's
// thumb to the end, ticks the thirtieth and adds it.
TEST_F(PenDisplay, AddLayersReachesTheThirtiethShapefileWithThePen) {
    std::string copy = "mkdir -p '" + Host("Docs/Thirty") + "'";
    for (int i = 1; i <= 30; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "layer%02d", i);
        for (const char* ext : {".shp", ".shx", ".dbf", ".prj"})
            copy += " && cp '" + Host("Maps/Lines") + ext + "' '" + Host("Docs/Thirty/") + name +
                    ext + "'";
    }
    ASSERT_EQ(std::system(copy.c_str()), 0);
    bool ticked = false, shown = false;
    WString typed;
    win::PushModalHook([&](HWND dialog) {
        HWND combo = GetDlgItem(dialog, IDC_ADD_LAYERS_PATH);
        HWND tree = GetDlgItem(dialog, IDC_ADD_LAYERS_TREE);
        // The folder typed over the field's text with the keys, and the pen
        // then on the tree: the field keeps what was typed, and the tree
        // lists that folder's datasets under the storage location.
        RECT field;
        GetClientRect(combo, &field);
        HandOn(combo).Tap(combo, POINT{Px(8), field.bottom / 2}).Play();
        SendMessage(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
        RECT rows;
        GetClientRect(tree, &rows);
        HandOn(combo)
            .TypeInFront(QStringLiteral("\\Docs\\Thirty"))
            .Tap(tree, POINT{rows.right - Px(4), Px(4)})
            .Play();
        typed = GetWindowTextString(combo);
        auto next = [&](HTREEITEM from, UINT code) {
            return reinterpret_cast<HTREEITEM>(
                SendMessage(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(from)));
        };
        // Its last dataset lies far below the tree's window.
        HTREEITEM folder = next(nullptr, TVGN_ROOT);
        HTREEITEM last = folder ? next(folder, TVGN_CHILD) : nullptr;
        for (HTREEITEM n; last && (n = next(last, TVGN_NEXT));) last = n;
        if (!last) {
            EndDialog(dialog, IDCANCEL);
            return;
        }
        DragThumbToTheEnd(tree);
        const RECT label = TreeLabel(tree, last);
        shown = WhollyIn(tree, label);
        // The item's box: the first point left of its label the tree calls
        // its state icon.
        TVHITTESTINFO hi;
        hi.pt.y = Middle(label).y;
        for (hi.pt.x = label.left; hi.pt.x >= 0; --hi.pt.x) {
            SendMessage(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi));
            if (hi.flags == TVHT_ONITEMSTATEICON) break;
        }
        if (shown && hi.pt.x >= 0) {
            HandOn(tree).Tap(tree, POINT{hi.pt.x - Px(3), hi.pt.y}).Play();
            TVITEM it;
            it.mask = TVIF_STATE;
            it.hItem = last;
            it.stateMask = TVIS_STATEIMAGEMASK;
            SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it));
            ticked = (it.state & TVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
        }
        KeepWindow(tree, "add_layers_thirtieth");
        win::PressCaptionOk(dialog);
    });
    MakeHand().Then([&] { PostMessage(Frame(), WM_COMMAND, ID_FILE_ADDLAYER, 0); }).Play();
    Settle();
    win::ClearModalHooks();
    EXPECT_EQ(Narrow(typed), "\\Docs\\Thirty");
    EXPECT_TRUE(shown);
    EXPECT_TRUE(ticked);
    CLayerList& layers = app_->GetMapDocument()->GetLayers();
    // The thirtieth alone: nothing else of the folder was ticked.
    int added = 0, others = 0;
    for (int i = 0; i < layers.GetCount(); ++i)
        if (CLayer* layer = layers.GetAt(i)) {
            const WString name = layer->GetName();
            if (text::EqualsNoCase(name, u"layer30.shp"))
                ++added;
            else if (name.rfind(u"layer", 0) == 0)
                ++others;
        }
    EXPECT_EQ(added, 1);
    EXPECT_EQ(others, 0);
}

// The lists of the Options sheet's pages at every screen: on each, the pen
// drags the bar's thumb to the end and taps the last row, which shows
// whole inside the list and inside the page as the screen shows it.
TEST_F(PenDisplay, OptionsPagesReachTheirLastRowsWithThePen) {
    struct Case {
        const char* page;
        int index;  // the page's place in the sheet
        int list;
        int tickFirst;  // a check box the pen ticks first (0: none)
    };
    const Case cases[] = {
        {"Alerts", 4, IDC_ALERTS_LIST, 0},
        {"Locale", 10, IDC_LOCALE_LIST, IDC_LOCALE_SHOW_ALL},
    };
    struct Seen {
        int rows = 0, perPage = 0, chosen = -2;
        bool shown = false;
    };
    std::map<std::string, Seen> seen;
    win::PushModalHook([&](HWND sheet) {
        for (const Case& c : cases) {
            SendMessage(sheet, PSM_SETCURSEL, static_cast<WPARAM>(c.index), 0);
            Settle();
            HWND page = reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
            HWND list = page ? GetDlgItem(page, c.list) : nullptr;
            if (!list) continue;
            if (HWND box = c.tickFirst ? GetDlgItem(page, c.tickFirst) : nullptr) {
                RECT b{};
                GetClientRect(box, &b);
                HandOn(box).Tap(box, POINT{Px(6), b.bottom / 2}).Play();
            }
            Seen& s = seen[c.page];
            s.rows = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
            s.perPage = static_cast<int>(SendMessage(list, LVM_GETCOUNTPERPAGE, 0, 0));
            if (s.rows > s.perPage) DragThumbToTheEnd(list);
            const RECT last = ListRow(list, s.rows - 1);
            // Whole in the list, and in the page's client area on the screen.
            RECT onScreen = last, pageArea{};
            MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&onScreen), 2);
            GetClientRect(page, &pageArea);
            MapWindowPoints(page, nullptr, reinterpret_cast<POINT*>(&pageArea), 2);
            s.shown = WhollyIn(list, last) && onScreen.top >= pageArea.top &&
                      onScreen.bottom <= pageArea.bottom &&
                      onScreen.bottom <= GetSystemMetrics(SM_CYSCREEN);
            if (s.shown) HandOn(list).Tap(list, POINT{last.left + Px(40), Middle(last).y}).Play();
            s.chosen = SelectedRow(list);
            KeepWindow(list, std::string("options_") + c.page + "_last_row");
        }
        PostMessage(sheet, WM_COMMAND, IDCANCEL, 0);
    });
    MakeHand().Then([&] { PostMessage(Frame(), WM_COMMAND, ID_TOOLS_OPTIONS, 0); }).Play();
    Settle();
    win::ClearModalHooks();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const Seen& s = seen[c.page];
        ASSERT_GT(s.rows, s.perPage);
        EXPECT_TRUE(s.shown);
        EXPECT_EQ(s.chosen, s.rows - 1);
    }
}

// Every word whole in the windows a new user opens, beyond those the cases
// above meet: every page of Options, of each sample layer's properties and
// of a block group's Feature Properties, the new shapefile's fields and the
// progress window. The fixture's sweep checks each text they show.
TEST_F(PenDisplay, EveryWordOfTheProgramsWindowsIsWhole) {
    int pages = 0;
    auto everyPage = [&](HWND sheet) {
        HWND tabs = reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETTABCONTROL, 0, 0));
        const int count = static_cast<int>(SendMessage(tabs, TCM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            SendMessage(sheet, PSM_SETCURSEL, static_cast<WPARAM>(i), 0);
            Settle();
            ++pages;
        }
    };
    // Options.
    win::PushModalHook([&](HWND sheet) {
        everyPage(sheet);
        KeepWindow(sheet, "options_last_page");
        PostMessage(sheet, WM_COMMAND, IDCANCEL, 0);
    });
    MakeHand().Then([&] { PostMessage(Frame(), WM_COMMAND, ID_TOOLS_OPTIONS, 0); }).Play();
    Settle();
    EXPECT_GE(pages, 10);
    // Each layer's properties, from the Layers dialog.
    const int layers = frame_->GetMapDoc()->GetLayers().GetCount();
    for (int layer = 0; layer < layers; ++layer) {
        pages = 0;
        win::PushModalHook([&](HWND dialog) {
            win::PushModalHook([&](HWND sheet) {
                everyPage(sheet);
                PostMessage(sheet, WM_COMMAND, IDCANCEL, 0);
            });
            HWND list = GetDlgItem(dialog, IDC_LAYERS_LIST);
            LVITEM item{};
            item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessage(list, LVM_SETITEMSTATE, static_cast<WPARAM>(layer),
                        reinterpret_cast<LPARAM>(&item));
            SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDC_LAYERS_PP, BN_CLICKED), 0);
            Settle();
            PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        MakeHand().Then([&] { PostMessage(Frame(), WM_COMMAND, ID_VIEW_LAYERS, 0); }).Play();
        Settle();
        win::ClearModalHooks();
        EXPECT_GE(pages, 1) << "layer " << layer;
    }
    // A block group's Feature Properties (Geography shows its vertices).
    Command(ID_MODE_IDENTIFY);
    MakeHand().Tap(View(), Centre()).Play();
    CFeatureSheet* sheet = GetProgramShellServices()->FeatureSheets().GetModeless();
    ASSERT_NE(sheet, nullptr);
    pages = 0;
    everyPage(sheet->GetSafeHwnd());
    EXPECT_GE(pages, 2);
    PostMessage(sheet->GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
    Settle();
    // A new shapefile's fields, and the progress window of a long task.
    MakeHand()
        .Then([&] {
            win::PushModalHook([&](HWND dialog) {
                Settle();
                PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
            });
            CNewShapefileDlg(u"\\Docs\\New.shp", nullptr, Frame()).DoModal();
        })
        .Play();
    for (const WChar* title : {u"Packing shapefile", u"Building spatial index"}) {
        CProgressWnd progress;
        ASSERT_TRUE(progress.GoModal(Frame(), title));
        progress.SetStatusText(u"%s", u"\\Maps\\blockgroups.shp");
        Settle();
        KeepWindow(progress.GetSafeHwnd(), "progress_window");
        progress.DestroyWindow();
        Settle();
    }
}

// Set View Coordinates has no OK or Cancel of its own: the pen closes it on
// its caption's OK and on its close button, and the map stays where it was.
TEST_F(PenDisplay, SetViewCoordinatesClosesWithItsCaptionButtons) {
    for (const LRESULT button : {HTCAPTIONOK, HTCLOSE}) {
        SCOPED_TRACE(button == HTCLOSE ? "close" : "OK");
        const CDoubleRect e0 = view_->GetExtent();
        bool found = false, forced = false;
        HWND dialog = nullptr;
        // Should the tap miss, the dialog is ended here so the test cannot
        // hang on it.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            if (dialog && IsWindow(dialog)) {
                forced = true;
                EndDialog(dialog, IDCANCEL);
            }
        });
        win::PushModalHook([&](HWND d) {
            dialog = d;
            guard.start(5000);
            POINT p{};
            if (!CaptionButton(d, button, &p)) return;
            found = true;
            HandOn(d).TapOn([d, p] { return std::pair<HWND, POINT>{d, p}; }).Play();
        });
        MakeHand()
            .Then([&] { PostMessage(View(), WM_COMMAND, ID_VIEW_SETMAPCOORDINATES, 0); })
            .Play();
        Settle();
        win::ClearModalHooks();
        EXPECT_NE(dialog, nullptr);
        EXPECT_TRUE(found);
        EXPECT_FALSE(forced);
        EXPECT_FALSE(dialog && IsWindow(dialog));
        // OK applies the coordinates as the dialog shows them (rounded to
        // its text); close leaves the extent exactly.
        const CDoubleRect e1 = view_->GetExtent();
        const double slack = button == HTCLOSE ? 0.0 : (e0.xmax - e0.xmin) * 1e-4;
        EXPECT_NEAR(e1.xmin, e0.xmin, slack);
        EXPECT_NEAR(e1.ymin, e0.ymin, slack);
        EXPECT_NEAR(e1.xmax, e0.xmax, slack);
        EXPECT_NEAR(e1.ymax, e0.ymax, slack);
    }
}

// The map's bookmarks live in its map document: a bookmark created, edited
// or deleted is a change the program offers to save when it closes, and the
// saved document brings it back after a restart. (Mended: nothing marked the
// map changed, so closing asked nothing and the bookmark was lost.)
TEST_F(PenDisplay, MapBookmarksAreSavedWithTheMapDocument) {
    // A control's middle, as a tap target (none when there is no such window).
    auto middleOf = [](std::function<HWND()> find) {
        return [find]() -> std::pair<HWND, POINT> {
            HWND h = find();
            RECT r{};
            if (h) GetClientRect(h, &r);
            return {h, POINT{r.right / 2, r.bottom / 2}};
        };
    };
    auto front = [] { return GetActiveWindow(); };
    auto item = [front](int id) { return [front, id] { return GetDlgItem(front(), id); }; };
    // The caption's OK button of the window in front.
    auto captionOk = [front]() -> std::pair<HWND, POINT> {
        HWND d = front();
        POINT p{};
        if (!CaptionButton(d, HTCAPTIONOK, &p)) return {nullptr, POINT{}};
        return {d, p};
    };
    // The list row of the Bookmarks dialog that names the bookmark.
    auto row = [front](const WChar* name) {
        return [front, name]() -> std::pair<HWND, POINT> {
            HWND list = GetDlgItem(front(), 1199);
            const LRESULT at = SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(name));
            if (!list || at < 0) return {nullptr, POINT{}};
            const int top = static_cast<int>(SendMessage(list, LB_GETTOPINDEX, 0, 0));
            const int height = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
            RECT c{};
            GetClientRect(list, &c);
            return {list, POINT{c.right / 2, (static_cast<int>(at) - top) * height + height / 2}};
        };
    };
    // The name box of the Bookmark dialog emptied and typed into.
    auto typeName = [&](Hand& h, const WChar* name) {
        h.TapOn(middleOf(item(IDC_BOOKMARK_NAME))).KeyInFront(Qt::Key_End);
        for (int i = 0; i < 24; ++i) h.KeyInFront(Qt::Key_Backspace);
        h.TypeInFront(QString::fromStdU16String(name));
    };
    auto bookmarks = [&] {
        std::vector<WString> names;
        const CBookmarkList& list = frame_->GetBookmarks();
        for (int i = 0; i < list.GetCount(); ++i)
            if (!list.GetAt(i)->m_global && list.GetAt(i)->m_name[0] != u'*')
                names.push_back(list.GetAt(i)->m_name);
        return names;
    };
    auto saved = [&] {
        std::vector<WString> names;
        CXmlDocument doc;
        EXPECT_TRUE(doc.LoadFile(u"\\Maps\\Sample.znm", 1252));
        const CXmlNode* map = doc.GetRoot() ? doc.GetRoot()->FindChild(u"MAP") : nullptr;
        const CXmlNode* list = map ? map->FindChild(u"BOOKMARKS") : nullptr;
        for (int i = 0; list && i < list->GetChildCount(); ++i)
            names.push_back(list->GetChild(i)->GetAttribute(u"name"));
        return names;
    };
    struct Step {
        const char* what;
        std::function<void(Hand&)> act;
        std::vector<WString> after;
    };
    const Step steps[] = {
        {"create",
         [&](Hand& h) {
             h.Then([&] { PostMessage(View(), WM_COMMAND, ID_VIEW_CREATEBOOKMARK, 0); });
             typeName(h, u"Camp");
             h.TapOn(captionOk);
         },
         {u"Camp"}},
        {"edit",
         [&](Hand& h) {
             h.Then([&] { PostMessage(View(), WM_COMMAND, ID_VIEW_MANAGEBOOKMARKS, 0); })
                 .TapOn(row(u"Camp"))
                 .TapOn(middleOf(item(IDC_BOOKMARK_EDIT)));
             typeName(h, u"North Camp");
             h.TapOn(captionOk).TapOn(captionOk);
         },
         {u"North Camp"}},
        {"delete",
         [&](Hand& h) {
             h.Then([&] { PostMessage(View(), WM_COMMAND, ID_VIEW_MANAGEBOOKMARKS, 0); })
                 .TapOn(row(u"North Camp"))
                 .TapOn(middleOf(item(IDC_BOOKMARK_DELETE)))
                 .TapOn(middleOf(item(IDYES)))  // "Are you sure ...?"
                 .TapOn(captionOk);
         },
         {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        Hand hand = MakeHand();
        step.act(hand);
        hand.Play();
        EXPECT_EQ(bookmarks(), step.after);
        KeepWindow(Frame(), std::string("bookmark_") + step.what);
        // (Else closing would ask nothing, and the hand would wait for the
        // question.)
        ASSERT_TRUE(frame_->GetMapDoc()->IsModified()) << "the map is not marked changed";

        // The person closes the window: the program asks to save; Yes.
        bool asked = false;
        HWND window = Frame();
        MakeHand()
            .Then([&] {
                QCloseEvent close;
                QCoreApplication::sendEvent(window_, &close);
            })
            .Then([&] { asked = front() && GetDlgItem(front(), IDYES); })
            .TapOn(middleOf(item(IDYES)))
            .Play();
        EXPECT_TRUE(asked);
        EXPECT_FALSE(IsWindow(window));
        EXPECT_EQ(saved(), step.after);

        EndProgram();
        StartProgram();
        ASSERT_NE(frame_, nullptr);
        EXPECT_EQ(bookmarks(), step.after) << "after a restart";
        EXPECT_FALSE(frame_->GetMapDoc()->IsModified());
    }
}

}  // namespace
