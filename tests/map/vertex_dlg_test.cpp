// The vertex dialogs, filled and pressed by modal hooks as a user would,
// and the vertex list's columns and cells.
#include "map/dialogs/vertex_dlg.h"

#include <cmath>

#include "formats/shape/shape_record.h"
#include "map/services/gps.h"
#include "map/services/preferences.h"
#include "platform/win/commctrl.h"
#include "platform/win/dialog.h"
#include "resources/zres.h"
#include "tests/crs/reference_table.h"
#include "tests/map/view_harness.h"

using namespace viewtest;

namespace {

WString Text(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    WChar buffer[256] = {};
    // The buffer starts zeroed, so a control whose text cannot be read yields an empty string.
    GetWindowText(control, buffer, 256);
    return buffer;
}

// A receiver that is open and averages what the test says.
class CAveragingGps : public CInactiveGps {
public:
    bool IsGpsActive() override { return true; }
    // Each start resets the count. The averaged fix's x is 500000 plus the count, so the vertex x
    // shows how many fixes were averaged; for example, 10 fixes give 500010.
    void StartAveraging() override {
        ++starts;
        count = 0;
    }
    void StopAveraging() override { ++stops; }
    GpsFix GetAveragedFix() override { return GpsFix{500000 + count, 6000000, 10, 0}; }
    // The projected fix is a fixed position, distinct from any averaged one.
    GpsFix GetProjectedFix() override { return GpsFix{500123, 6000456, 7, 0}; }
    int32_t GetAveragedCount() override { return count; }
    int count = 0, starts = 0, stops = 0;
};

class VertexDialogs : public ViewHarness {
protected:
    // The hooks and the GPS are cleared before the harness destroys the view, so no leftover hook
    // or receiver reaches the next test.
    void TearDown() override {
        win::ClearModalHooks();
        SetGps(nullptr);
        ViewHarness::TearDown();
    }
    void OpenProjected() {
        // The extent is a 1000-unit square in the kUtm33Wkt system, so vertex texts are plain
        // projected numbers.
        UseCoordSys(MakeCoordSys(kUtm33Wkt));
        UseExtent(CDoubleRect(500000, 6000000, 501000, 6001000));
        OpenView();
    }
};

TEST_F(VertexDialogs, GeographicMapsShowDmsAndTheTypeEnablesZAndM) {
    OpenView();  // the default map is geographic
    ASSERT_EQ(view_->GetCoordinateEntryMode(), 2);
    WString x, y;
    // The hook runs once the dialog is running modally. It reads both texts and presses OK through
    // the queue, so DoVertexDialog returns as a user's OK would.
    win::PushModalHook([&](HWND dialog) {
        x = Text(dialog, IDC_VERTEX_X);
        y = Text(dialog, IDC_VERTEX_Y);
        PostMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    SketchVertex v{-12.5, 45.25, 0, kNoDataMeasure};
    ASSERT_TRUE(DoVertexDialog(view_.get(), kShapePoint, v, false));
    EXPECT_NE(x.find(u'W'), WString::npos) << text::ToUtf8(x);
    EXPECT_NE(y.find(u'N'), WString::npos) << text::ToUtf8(y);
    // OK unchanged reads the same position back.
    EXPECT_NEAR(v.x, -12.5, 1e-6);
    EXPECT_NEAR(v.y, 45.25, 1e-6);
    struct Case {
        int type;
        bool z, m;
    } cases[] = {
        {kShapePoint, false, false}, {kShapePolylineZ, true, true}, {kShapePolygonM, false, true}};
    // Z is enabled only for a type with Z. M is enabled for both Z and M types, and neither is
    // enabled for a plain point.
    for (const Case& c : cases) {
        bool z = false, m = false;
        win::PushModalHook([&](HWND dialog) {
            z = IsWindowEnabled(GetDlgItem(dialog, IDC_VERTEX_Z));
            m = IsWindowEnabled(GetDlgItem(dialog, IDC_VERTEX_M));
            PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        EXPECT_FALSE(DoVertexDialog(view_.get(), c.type, v, false));
        EXPECT_EQ(z, c.z) << c.type;
        EXPECT_EQ(m, c.m) << c.type;
    }
}

// X and Y read as GeoConvert writes the same values in degrees, minutes
// and seconds with a hemisphere letter, and such texts typed in read back.
TEST_F(VertexDialogs, GeographicTextsAgreeWithGeoConvert) {
    OpenView();
    // Each row holds decimal degrees in r[0], then degrees, minutes and seconds, and r[4], whose
    // sign picks the hemisphere letter.
    const auto table = crs_test::ReadReferenceTable("dms_geoconvert");
    auto expected = [](const std::vector<double>& r, bool latitude) {
        // The expected text uses a two-digit minute and seconds with three decimals. For example,
        // degrees 12, minutes 5 and seconds 3.2 with a negative r[4] give "12 05 03.200 W" for X.
        const char16_t letter = latitude ? (r[4] < 0 ? u'S' : u'N') : (r[4] < 0 ? u'W' : u'E');
        return text::Format(u"%d %02d %06.3lf %c", static_cast<int>(r[1]), static_cast<int>(r[2]),
                            r[3], letter);
    };
    for (const auto& r : table.rows) {
        SCOPED_TRACE(r[0]);
        // A value beyond 90 cannot be a latitude, so it is checked only as X, with Y held at 10.
        const bool asLatitude = std::fabs(r[0]) <= 90;
        WString x, y;
        win::PushModalHook([&](HWND dialog) {
            x = Text(dialog, IDC_VERTEX_X);
            y = Text(dialog, IDC_VERTEX_Y);
            PostMessage(dialog, WM_COMMAND, IDOK, 0);
        });
        SketchVertex v{r[0], asLatitude ? r[0] : 10.0, 0, kNoDataMeasure};
        ASSERT_TRUE(DoVertexDialog(view_.get(), kShapePoint, v, false));
        EXPECT_EQ(text::ToUtf8(x), text::ToUtf8(expected(r, false)));
        if (asLatitude) {
            EXPECT_EQ(text::ToUtf8(y), text::ToUtf8(expected(r, true)));
        }
        // 0.0005/3600 degrees is half of the last shown thousandth of a second, the most that
        // rounding to three decimals can lose.
        EXPECT_NEAR(v.x, r[0], 0.0005 / 3600);
        if (asLatitude) {
            EXPECT_NEAR(v.y, r[0], 0.0005 / 3600);
        }
        // GeoConvert's text typed into X reads as its value.
        win::PushModalHook([&](HWND dialog) {
            SetWindowText(GetDlgItem(dialog, IDC_VERTEX_X), expected(r, false).c_str());
            PostMessage(dialog, WM_COMMAND, IDOK, 0);
        });
        v = SketchVertex{0, 0, 0, kNoDataMeasure};
        ASSERT_TRUE(DoVertexDialog(view_.get(), kShapePoint, v, false));
        EXPECT_NEAR(v.x, r[0], 0.0005 / 3600);
    }
}

TEST_F(VertexDialogs, ProjectedMapsShowPlainNumbers) {
    OpenProjected();
    WString x;
    win::PushModalHook([&](HWND dialog) {
        x = Text(dialog, IDC_VERTEX_X);
        SetWindowText(GetDlgItem(dialog, IDC_VERTEX_Y), u"6000100.5");
        PostMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    SketchVertex v{500200.25, 6000000, 0, kNoDataMeasure};
    ASSERT_TRUE(DoVertexDialog(view_.get(), kShapePolyline, v, false));
    // A projected X is only digits, a point and a minus sign, with no hemisphere letter. The typed
    // Y reads back exactly.
    EXPECT_EQ(x.find_first_not_of(u"0123456789.-"), WString::npos) << text::ToUtf8(x);
    EXPECT_EQ(v.x, 500200.25);
    EXPECT_EQ(v.y, 6000100.5);
}

TEST_F(VertexDialogs, TheRelativeDialogMeasuresFromTheVertexBefore) {
    OpenProjected();
    // The tap lies 100 units due north of the base, so the dialog opens with azimuth 0, length 100
    // and slope 0.
    const SketchVertex base{500100, 6000100, 0, kNoDataMeasure};
    SketchVertex tap{500100, 6000200, 0, kNoDataMeasure};
    WString azimuth, length, slope;
    bool slopeEnabled = true, gpsEnabled = true;
    win::PushModalHook([&](HWND dialog) {
        azimuth = Text(dialog, IDC_RELATIVE_AZIMUTH);
        length = Text(dialog, IDC_RELATIVE_LENGTH);
        slope = Text(dialog, IDC_RELATIVE_SLOPE);
        slopeEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_RELATIVE_SLOPE));
        gpsEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_RELATIVE_GPS));
        PostMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    // A polyline without Z keeps slope disabled, and the closed GPS keeps the GPS button disabled.
    // Pressing OK unchanged returns the tap as it was.
    ASSERT_TRUE(RunRelativeVertexDialog(view_.get(), kShapePolyline, tap, base));
    EXPECT_EQ(azimuth, u"0");
    EXPECT_EQ(length, u"100");
    EXPECT_EQ(slope, u"0");
    EXPECT_FALSE(slopeEnabled);
    EXPECT_FALSE(gpsEnabled);  // the GPS is closed
    EXPECT_EQ(tap.x, 500100);
    EXPECT_EQ(tap.y, 6000200);
    // Azimuth 90, length 10: 10 units east of the base.
    win::PushModalHook([&](HWND dialog) {
        SetWindowText(GetDlgItem(dialog, IDC_RELATIVE_AZIMUTH), u"90");
        SetWindowText(GetDlgItem(dialog, IDC_RELATIVE_LENGTH), u"10");
        PostMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    // Azimuth 90 is due east, so 10 units from (500100, 6000100) gives (500110, 6000100).
    ASSERT_TRUE(RunRelativeVertexDialog(view_.get(), kShapePolyline, tap, base));
    EXPECT_NEAR(tap.x, 500110, 1e-9);
    EXPECT_NEAR(tap.y, 6000100, 1e-9);
    // A slope out of range is refused and the dialog stays.
    bool stayed = false;
    win::PushModalHook([&](HWND dialog) {
        SetWindowText(GetDlgItem(dialog, IDC_RELATIVE_AZIMUTH), u"400");
        // SendMessage handles the OK before it returns, so IsDialogRunning reports whether the
        // out-of-range azimuth 400 kept the dialog open. The posted Cancel then ends it, and the
        // run returns false.
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
        stayed = win::IsDialogRunning(dialog);
        PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_FALSE(RunRelativeVertexDialog(view_.get(), kShapePolyline, tap, base));
    EXPECT_TRUE(stayed);
}

TEST_F(VertexDialogs, AveragingCountsDownAsksBeforeItEndsAndStopsWithTheWindow) {
    OpenProjected();
    CAveragingGps gps;
    SetGps(&gps);
    GetPreferences()->Data().gps.averagingEnabled = true;
    // The target is 10 fixes. The count label shows the fixes still needed until the target is
    // reached, then "OK", then "+" with the count: 10, 5, 3, "OK", "+12".
    GetPreferences()->Data().gps.averagingVertex = 10;
    std::vector<WString> labels;
    bool listening = false, stayedAfterNo = false;
    win::PushModalHook([&](HWND dialog) {
        // Clicking the GPS button starts averaging and makes the dialog the view's averaging
        // listener, which the next line records.
        SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(IDC_VERTEX_GPS | (BN_CLICKED << 16)),
                    reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_VERTEX_GPS)));
        listening = view_->GetAveragingListener() == dialog;
        labels.push_back(Text(dialog, IDC_VERTEX_COUNT));
        auto fix = [&](int n) {
            gps.count = n;
            SendMessage(dialog, WM_AVERAGING_GPSFIX, 0, 0);
            labels.push_back(Text(dialog, IDC_VERTEX_COUNT));
        };
        fix(5);
        // OK after five: the question, No keeps averaging.
        win::QueueMessageBoxAnswers({IDNO});
        // OK before the target asks the question queued above. The answer No leaves the dialog
        // running and averaging.
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
        stayedAfterNo = win::IsDialogRunning(dialog);
        fix(7);
        fix(10);
        fix(12);
        PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    SketchVertex v{};
    EXPECT_FALSE(DoVertexDialog(view_.get(), kShapePointZ, v, false));
    EXPECT_TRUE(listening);
    EXPECT_EQ(labels, (std::vector<WString>{u"10", u"5", u"3", u"OK", u"+12"}));
    EXPECT_TRUE(stayedAfterNo);
    EXPECT_EQ(MessageTexts().back(),
              u"Position averaging default not reached. Do you want to stop averaging now?");
    // Closing the window stopped averaging and let the view go.
    EXPECT_EQ(gps.stops, 1);
    // Cancel stopped averaging exactly once and cleared the view's listener.
    EXPECT_EQ(view_->GetAveragingListener(), nullptr);
    // Started at once, the dialog closes with OK when enough came.
    win::PushModalHook([&](HWND dialog) {
        // Run with averaging on from the start, the dialog reaches the target on this first fix
        // and closes with OK. The vertex takes x = 500000 + 10 and z = 10 from the averaged fix.
        gps.count = 10;
        SendMessage(dialog, WM_AVERAGING_GPSFIX, 0, 0);
    });
    ASSERT_TRUE(DoVertexDialog(view_.get(), kShapePointZ, v, true));
    EXPECT_EQ(v.x, 500010);
    EXPECT_EQ(v.z, 10);
}

TEST_F(VertexDialogs, TheVertexListShowsPartsIndexesAndValuesByType) {
    OpenView();
    HWND list = CreateWindowEx(0, WC_LISTVIEW, u"", WS_CHILD | LVS_REPORT, 0, 0, 240, 120, frame_,
                               reinterpret_cast<HMENU>(77), nullptr, nullptr);
    CVertexListCtrl vertices;
    ASSERT_TRUE(vertices.Attach(list));
    // The list has six columns: part, index within the part, X, Y, Z and M. The Z and M columns
    // are 70 and 45 wide.
    ASSERT_EQ(vertices.GetColumnCount(), 6);
    // "Part" takes the width its heading needs at this font, at least its own.
    EXPECT_GE(SendMessage(list, LVM_GETCOLUMNWIDTH, 0, 0), 25);
    EXPECT_EQ(SendMessage(list, LVM_GETCOLUMNWIDTH, 4, 0), 70);
    EXPECT_EQ(SendMessage(list, LVM_GETCOLUMNWIDTH, 5, 0), 45);
    // A two-part polyline with Z and M: the second part's first vertex has
    // no measure.
    ShapeRecord* shape = ShapeHeapRealloc(nullptr, ShapeRecordSize(kShapePolylineZ, 2, 3));
    ASSERT_NE(shape, nullptr);
    ASSERT_TRUE(ShapeInitRecord(nullptr, kShapePolylineZ, 2, 3, shape));
    // There are two parts with three points. Part indexes are 4-byte ints, so the second part's
    // start, 2, goes at byte offset 4; vertex 2 is therefore the first vertex of part 1.
    ShapeStoreInt(ShapeGetParts(shape), 0);
    ShapeStoreInt(ShapeGetParts(shape) + 4, 2);
    for (int i = 0; i < 3; ++i) {
        ShapeStorePoint(ShapeGetPoints(shape), i, DoublePoint{1.5 + i, 2.25});
        // The Z and M arrays hold 8-byte doubles, so vertex i sits at byte 8 * i.
        ShapeStoreDouble(ShapeGetZArray(shape) + 8 * i, 100 + i);
        ShapeStoreDouble(ShapeGetMArray(shape) + 8 * i, i == 2 ? kNoDataMeasure : 0.125);
    }
    vertices.SetShape(shape);
    ASSERT_EQ(vertices.GetItemCount(), 3);
    auto row = [&](int r) {
        std::vector<WString> cells;
        for (int c = 0; c < 6; ++c) cells.push_back(vertices.CellText(r, c));
        return cells;
    };
    // X, Y and Z show six decimals with a leading space, and M shows eight. Row 2 is shown as part
    // "1", index "0", with an empty M cell because its measure is no-data.
    EXPECT_EQ(row(0), (std::vector<WString>{u"0", u"0", u" 1.500000", u" 2.250000", u" 100.000000",
                                            u" 0.12500000"}));
    EXPECT_EQ(row(2),
              (std::vector<WString>{u"1", u"0", u" 3.500000", u" 2.250000", u" 102.000000", u""}));
    // A plain polygon has no Z or M cells.
    ShapeRecord* flat = ShapeHeapRealloc(nullptr, ShapeRecordSize(kShapePolyline, 1, 2));
    ASSERT_TRUE(ShapeInitRecord(nullptr, kShapePolyline, 1, 2, flat));
    ShapeStoreInt(ShapeGetParts(flat), 0);
    vertices.SetShape(flat);
    // A polyline without Z or M gives empty cells in columns 4 and 5.
    EXPECT_EQ(vertices.CellText(1, 4), u"");
    EXPECT_EQ(vertices.CellText(1, 5), u"");
    vertices.SetShape(nullptr);
    EXPECT_EQ(vertices.GetItemCount(), 0);
    // Both buffers are freed only after SetShape(nullptr) has emptied the list.
    ShapeFreeBuffer(shape);
    ShapeFreeBuffer(flat);
    vertices.Detach();
    DestroyWindow(list);
}

}  // namespace
