// The Map, Navigation and GPS objects as scripts see them in the program's
// set-up: the application's scripting registers them in a real engine over
// the map view with three edit layers (points, lines, polygons), the view's
// events reach the scripts' handlers, and what members write is read back
// from the files and the view.
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <thread>

#include "gps/gps.h"
#include "map/services/preferences.h"
#include "platform/win/input.h"
#include "script/app/app_scripting.h"
#include "script/map/script_gps.h"
#include "script/map/script_map.h"
#include "script/map/script_map_site.h"
#include "script/map/script_navigation.h"
#include "script/script_event.h"
#include "script/script_host.h"
#include "script/script_services.h"
#include "script_objects.h"
#include "tests/gps/pty_test_util.h"
#include "tests/map/edit_harness.h"
#include "tests/support/run_command.h"

namespace {

using scripttest::TheJournal;
using scripttest::TLog;

// The frame's side of the configured tools: their pen events run a script.
class CToolWindow : public CRecordingMainWindow {
public:
    void FireCommandEvent(UINT id, int eventId) override {
        CRecordingMainWindow::FireCommandEvent(id, eventId);
        if (onEvent) onEvent(id, eventId);
    }
    std::function<void(UINT, int)> onEvent;
};

class MapObjects : public viewtest::EditHarness {
protected:
    void SetUp() override {
        EditHarness::SetUp();
        SetMainWindowServices(&toolWindow_);
        TheJournal().lines.clear();
        ResetThisEventForTests();
        services_ = std::make_unique<CScriptServices>();
        SetScriptServices(services_.get());
        gps_ = std::make_unique<CGps>();
        scripting_ = std::make_unique<CAppScripting>(gps_.get(), nullptr);
        services_->SetAppScripting(scripting_.get());
        log_ = ComPtr<TLog>(new TLog);
    }
    void TearDown() override {
        SetProgramMapView(nullptr);
        hosts_.clear();
        scripting_.reset();
        EditHarness::TearDown();
        services_.reset();
        gps_.reset();
        ResetThisEventForTests();
    }

    // A host with the program's system objects, the log and the items
    // given, the text run and its handlers connected.
    CScriptHost& NewHost(const std::u16string& text, const char16_t* language = u"VBScript") {
        // The program hands its view to the script objects' site.
        SetProgramMapView(view_.get());
        hosts_.push_back(std::make_unique<CScriptHost>());
        CScriptHost& host = *hosts_.back();
        host.CreateHeap();
        EXPECT_TRUE(host.StartEngine(language));
        scripting_->RegisterSystemObjects(&host);
        EXPECT_TRUE(host.AddNamedItem(u"Log", log_.Get(), 2));
        for (auto& [name, object] : items_) EXPECT_TRUE(host.AddNamedItem(name.c_str(), object, 6));
        EXPECT_TRUE(host.ExecuteString(text.c_str()));
        host.SetScriptState(ScriptState::Connected);
        return host;
    }
    // Runs statements in the last host (a new one without handlers when
    // there is none); the lines logged meanwhile.
    std::vector<std::string> Run(const std::u16string& text) {
        // The program hands its view to the script objects' site.
        SetProgramMapView(view_.get());
        if (hosts_.empty()) NewHost(u"");
        TheJournal().lines.clear();
        win::ClearMessageBoxLog();
        EXPECT_TRUE(hosts_.back()->ExecuteString(text.c_str()));
        Pump();
        for (const auto& box : win::MessageBoxLog()) ADD_FAILURE() << text::ToUtf8(box.text);
        return TheJournal().lines;
    }
    void Item(const char16_t* name, IDispatch* object) { items_.emplace_back(name, object); }
    std::string Tool(const std::string& command) {
        return testsupport::RunCommand("cd '" + root_ + "' && " + command + " 2>&1");
    }

    CToolWindow toolWindow_;
    std::unique_ptr<CScriptServices> services_;
    std::unique_ptr<CGps> gps_;
    std::unique_ptr<CAppScripting> scripting_;
    ComPtr<TLog> log_;
    std::vector<std::pair<WString, IDispatch*>> items_;
    std::vector<std::unique_ptr<CScriptHost>> hosts_;
};

// ---- Map ----

// The map the script objects work on is the document of the view the
// program handed over, from the moment it is handed until it is taken back:
// a view that was only shown (its initial update) does not make its map the
// open one.
TEST_F(MapObjects, TheOpenMapIsTheHandedViewsDocument) {
    OpenEditView();
    IScriptMapSite& site = ProgramScriptMapSite();
    SetProgramMapView(nullptr);
    EXPECT_EQ(site.Document(), nullptr);
    EXPECT_EQ(site.Layers(), nullptr);
    SetProgramMapView(view_.get());
    EXPECT_EQ(site.Document(), &doc_);
    EXPECT_EQ(site.Layers(), &doc_.GetLayers());
    SetProgramMapView(nullptr);
    EXPECT_EQ(site.Document(), nullptr);
}

TEST_F(MapObjects, MembersReadAndDriveTheViewAndTheDocument) {
    OpenEditView();
    auto log =
        Run(uR"VB(
Log.Write TypeName(Map) & " " & (Map Is Application.Map) & " " & (Map.Layers Is Map.Layers) & " " & (Map.Navigation Is Navigation) & " " & (Map.CoordinateSystem Is Map.CoordinateSystem) & " " & (Map.Layers(3) Is Map(Map.Layers(3).Name))
Log.Write Map.Layers.Count & " " & Map.EditLayer.Name & " " & Map.EditLayer(1).Name & " " & Map.EditLayer(2).Name & " " & Map.EditLayer(3).Name & " " & Map.SelectionBookmark & " " & (Map.SelectionLayer Is Nothing)
Set r = CreateAppObject("rectangle")
r.Left = 60 : r.Right = 20 : r.Bottom = 70 : r.Top = 30
Set Map.Extent = r
Set e = Map.Extent
Log.Write e.Center.x & " " & e.Center.y & " " & (e.Left <= 20 And e.Right >= 60 And e.Bottom <= 30 And e.Top >= 70) & " " & (e.Width < 60)
Map.CenterAtXY 10, 15
Log.Write Map.Extent.Center.x & " " & Map.Extent.Center.y
Set p = CreateAppObject("point") : p.x = 70 : p.y = 80
Map.CenterAt p
Log.Write Map.Extent.Center.x & " " & Map.Extent.Center.y
Map.Scale = 50000
Log.Write (Abs(Map.Scale / 50000 - 1) < 0.05) & " " & (Map.hWnd <> 0)
s = ""
For Each z In Array(0, 5, -3, 0.25, 1)
  Map.FixedZoom = z : s = s & Map.FixedZoom & " "
Next
Log.Write s
On Error Resume Next
Set l = Map.EditLayer(4) : Log.Write "EditLayer(4) " & Err.Number : Err.Clear
Map.CenterAt r : Log.Write "CenterAt rect " & Hex(Err.Number) : Err.Clear
Set Map.Extent = p : Log.Write "Extent point " & Hex(Err.Number) : Err.Clear
Log.Write "Save " & Map.Save() & " " & Err.Number
)VB");
    EXPECT_EQ(log, (std::vector<std::string>{
                       "Map True True True True True",
                       "3 pts.shp pts.shp lines.shp polys.shp 0 True",
                       "40 50 True True",
                       "10 15",
                       "70 80",
                       "True True",
                       "0.01 1 0.01 0.25 1 ",
                       "EditLayer(4) 5",
                       "CenterAt rect 1AE",
                       "Extent point 1AE",
                       "Save False 0",
                   }));
    EXPECT_DOUBLE_EQ(view_->GetFixedZoom(), 1.0);
    // Saved under a path the document takes, without a recent-file entry.
    log =
        Run(uR"VB(
Log.Write "" & Map.Save("\d\survey.znm")
Log.Write "" & Map.Save()
)VB");
    EXPECT_EQ(log, (std::vector<std::string>{"True", "True"}));
    EXPECT_EQ(doc_.GetPathName(), u"\\d\\survey.znm");
    EXPECT_TRUE(HostExists("d/survey.znm"));
    EXPECT_TRUE(mainWindow_.recent.empty() && toolWindow_.recent.empty());
}

// Adding features: the events in order on the map and then the layer, a
// cancelled form (true: the record was written, then taken away), a
// rectangle given right to left written clockwise around its box, and the
// cases that add nothing.
TEST_F(MapObjects, AddFeatureWritesTheRecordAndRaisesTheEventsInOrder) {
    OpenEditView();
    view_->ClearSelection();
    Item(u"Pts", points_->GetScriptObject(false));
    Item(u"Polys", polygons_->GetScriptObject(false));
    NewHost(
        uR"VB(
Sub Map_OnSelectionChanged : Log.Write "selected " & Map.SelectionBookmark : End Sub
Sub Map_OnFeatureAdded : Log.Write "map added" : End Sub
Sub Pts_OnFeatureAdded : Log.Write "points added" : End Sub
Sub Polys_OnFeatureAdded : Log.Write "polygons added" : End Sub
)VB");
    shell_.onSheet = [](CLayer*, int, int) { return false; };  // the user cancels
    struct Case {
        const char16_t* script;
        std::vector<std::string> log;
    } cases[] = {
        {u"Log.Write \"\" & Map.AddFeatureXY(5, 6, False)",
         {"selected 3", "map added", "points added", "True"}},
        {u"Set p = CreateAppObject(\"point\") : p.x = 7 : p.y = 8 : p.Z = 9\n"
         u"Log.Write \"\" & Map.AddFeature(p, False)",
         {"selected 4", "map added", "points added", "True"}},
        // The form opens and is cancelled: no added events, the record goes.
        {u"Log.Write \"\" & Map.AddFeatureXY(1, 2)", {"selected 5", "selected 0", "True"}},
        {u"Set r = CreateAppObject(\"rectangle\")\n"
         u"r.Left = 90 : r.Right = 80 : r.Bottom = 70 : r.Top = 60\n"
         u"Log.Write \"\" & Map.AddFeature(r, False)",
         {"selected 3", "map added", "polygons added", "True"}},
        {u"Set r = CreateAppObject(\"rectangle\") : r.Left = 5 : r.Right = 5 : r.Top = 9\n"
         u"Log.Write \"\" & Map.AddFeature(r, False)",
         {"False"}},
        {u"Log.Write \"\" & Map.AddFeature(Map, False)", {"False"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text::ToUtf8(c.script));
        EXPECT_EQ(Run(c.script), c.log);
    }
    // The cancelled record is gone.
    EXPECT_EQ(ShpGetRecordCount(points_->GetHandle()), 4);
    EXPECT_EQ(Points(points_, 3), (std::vector<DoublePoint>{{7, 8}}));
    EXPECT_EQ(Points(polygons_, 2),
              (std::vector<DoublePoint>{{80, 70}, {90, 70}, {90, 60}, {80, 60}, {80, 70}}));
    const std::string dump = Tool("shpdump d/polys.shp");
    EXPECT_NE(
        dump.find("Bounds:(80,60, 0)\n      to (90,70, 0)\n     (80,70, 0) Ring \n     (90,70, 0)"),
        std::string::npos)
        << dump;
    // shprewind keeps a ring that already runs clockwise.
    EXPECT_EQ(Tool("shprewind d/polys.shp d/rewound.shp >/dev/null; cmp d/polys.shp d/rewound.shp "
                   "&& echo same"),
              "same\n");

    // A failed append is no success; without a point edit layer nothing is
    // tried.
    // The user is told why.
    fs::test::FailNthWrite(1);
    SetProgramMapView(view_.get());
    TheJournal().lines.clear();
    win::ClearMessageBoxLog();
    EXPECT_TRUE(hosts_.back()->ExecuteString(u"Log.Write \"\" & Map.AddFeatureXY(3, 3, False)"));
    Pump();
    EXPECT_EQ(TheJournal().lines, std::vector<std::string>{"False"});
    ASSERT_EQ(win::MessageBoxLog().size(), 1u);
    EXPECT_EQ(text::ToUtf8(win::MessageBoxLog()[0].text),
              "The feature could not be added to the layer pts.shp.\n"
              "There is no space left on the storage that holds its files.");
    fs::test::Reset();
    EXPECT_EQ(ShpGetRecordCount(points_->GetHandle()), 4);
    doc_.GetLayers().ClearEditLayer(DisplayClass::Point);
    EXPECT_EQ(Run(u"Log.Write Map.AddFeatureXY(3, 3, False) & \" \" & (Map.EditLayer(1) Is "
                  u"Nothing) & \" \" & Map.EditLayer.Name"),
              std::vector<std::string>{"False True lines.shp"});
}

TEST_F(MapObjects, SelectTakesOneBasedBookmarksOnLayersInEditMode) {
    OpenEditView();
    Item(u"Pts", points_->GetScriptObject(false));
    NewHost(
        uR"VB(
Sub Map_OnSelectionChanged : Log.Write "selected " & Map.SelectionBookmark : End Sub
)VB");
    // The first point deleted: its record stays, without a shape.
    ASSERT_TRUE(ShpDeleteShape(points_->GetHandle(), 0, 1));
    ASSERT_EQ(ShpGetRecordCount(points_->GetHandle()), 2);
    auto log =
        Run(uR"VB(
Log.Write Map.Select(Pts, 2) & " " & Map.SelectionLayer.Name
Log.Write Map.Select(Pts, 0) & " " & (Map.SelectionLayer Is Nothing)
Log.Write Map.Select(Pts, 1) & " " & Map.Select(Pts, 3) & " " & Map.Select(Pts, -1) & " " & Map.SelectionBookmark
Log.Write Map.SelectXY(70, 80) & " " & Map.SelectXY(95, 5)
On Error Resume Next
ok = Map.Select(Map, 1) : Log.Write Hex(Err.Number) : Err.Clear
)VB");
    EXPECT_EQ(log, (std::vector<std::string>{"selected 2", "True pts.shp", "selected 0",
                                             "True True", "False False False 0", "selected 2",
                                             "selected 0", "True False", "1AE"}));
    // The layer's own feature commands take the same bookmarks: Edit(3)
    // opens the sheet on the third record.
    shell_.sheets.clear();
    shell_.onSheet = [](CLayer*, int, int) { return true; };
    EXPECT_EQ(Run(u"ok = Map.AddFeatureXY(5, 5, False)\n"
                  u"Log.Write \"\" & Pts.Edit(3) & Map.Select(Pts, 3) & Map.SelectionBookmark"),
              (std::vector<std::string>{"selected 3", "selected 3", "TrueTrue3"}));
    ASSERT_EQ(shell_.sheets.size(), 1u);
    EXPECT_EQ(shell_.sheets[0].layer, points_);
    EXPECT_EQ(shell_.sheets[0].record, 2);
    ASSERT_TRUE(points_->SetEditMode(false));
    EXPECT_EQ(Run(u"Log.Write \"\" & Map.Select(Pts, 1)"), std::vector<std::string>{"False"});
}

// The identify window, as the view asks it.
class CIdentifyRecorder : public CNoMapViewDialogs {
public:
    void IdentifyArea(IDialogMapView&, double x, double y, double,
                      const CDoubleRect* rect) override {
        calls.push_back({x, y, rect != nullptr});
    }
    struct Call {
        double x, y;
        bool rect;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
};

TEST_F(MapObjects, IdentifyXYAsksTheIdentifyWindow) {
    OpenEditView();
    CIdentifyRecorder recorder;
    SetMapViewDialogs(&recorder);
    // No layer identifies: the place itself is asked about.
    auto log =
        Run(uR"VB(
For Each l In Map.Layers
  l.Identifiable = False
Next
Log.Write "" & Map.IdentifyXY(20.5, 30.25)
)VB");
    SetMapViewDialogs(nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"True"});
    EXPECT_EQ(recorder.calls, (std::vector<CIdentifyRecorder::Call>{{20.5, 30.25, false}}));
}

// ---- Navigation ----

TEST_F(MapObjects, NavigationSetsAndClearsTheDestination) {
    UseCoordSys(MakeCoordSys(kUtm33Wkt));
    OpenEditView();
    NewHost(
        uR"VB(
Sub Navigation_OnGoto : Log.Write "goto " & Navigation.Label & "|" & Navigation.Active : End Sub
)VB");
    auto log =
        Run(uR"VB(
Navigation.GotoXY 500000, 0, ""
Log.Write Navigation.x & " " & Navigation.y & " " & Navigation.Distance & " " & Navigation.Bearing
Navigation.Label = "Camp"
Log.Write Navigation.Label & " " & Navigation.Active
Navigation.Active = 5 : a = Navigation.Active
Navigation.Active = False
Log.Write a & " " & Navigation.Active & " " & CInt(a)
Navigation.Clear
Log.Write Navigation.Active & " [" & Navigation.Label & "] " & Navigation.x & " " & Navigation.y
Navigation.Range = 12.5
Log.Write Navigation.Range
)VB");
    EXPECT_EQ(log, (std::vector<std::string>{"goto |True", "500000 0 0 0", "Camp True",
                                             "True False -1", "False [] 500000 0", "12.5"}));
    EXPECT_DOUBLE_EQ(GetPreferences()->Data().location.dstalert, 12.5);
    EXPECT_NEAR(view_->GetDestination().longitude, 15, 1e-9);
}

TEST_F(MapObjects, NavigationOnAGeographicMapGivesLongitudeAndLatitude) {
    UseCoordSys(MakeCoordSys(
        u"GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,"
        u"298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]"));
    OpenEditView();
    auto log =
        Run(uR"VB(
Navigation.GotoXY 15, 1, "here"
Log.Write Navigation.x & " " & Navigation.y & " " & Navigation.Label
)VB");
    EXPECT_EQ(log, (std::vector<std::string>{"15 1 here"}));
}

// ---- GPS ----

TEST_F(MapObjects, GpsMembersBeforeAFix) {
    OpenEditView();
    auto log =
        Run(uR"VB(
Log.Write TypeName(GPS) & " " & (GPS Is Application.GPS) & " " & GPS.IsOpen & " " & GPS.IsValidFix & " " & GPS.Protocol
Log.Write IsEmpty(GPS.Properties("UTC")) & " " & IsEmpty(GPS("utc")) & " " & VarType(GPS("hdop")) & " " & VarType(GPS("Sats_Used")) & " " & VarType(GPS("QUALITY"))
s = ""
For Each q In Array(-1.7, -5, 0.5, -2, 3)
  GPS.QualityRadius = q : s = s & GPS.QualityRadius & " "
Next
Log.Write s
s = ""
For Each m In Array(1.5, -0.2, 0.4)
  GPS.AutoPanMargin = m : s = s & GPS.AutoPanMargin & " "
Next
Log.Write s
On Error Resume Next
v = GPS.Properties("ALTITUDE") : Log.Write "unknown " & Err.Number : Err.Clear
r = GPS.Escape(1, 2, 3) : Log.Write "escape " & Hex(Err.Number) : Err.Clear
GPS.Close : Log.Write "close " & Err.Number
)VB");
    EXPECT_EQ(log, (std::vector<std::string>{"GPS True False False NMEA", "True True 5 3 3",
                                             "-1 -2 0.5 -2 3 ", "1 0 0.4 ", "unknown 5",
                                             "escape 80004005", "close 0"}));
    EXPECT_DOUBLE_EQ(view_->GetGpsCursor().AutoPanMargin(), 0.4);
}

// ---- GPS positions from a receiver ----

// The receiver on a pseudo-terminal as the program opens it (the view opens
// it at start), on a geographic map; the view hands each position on.
class MapGps : public MapObjects {
protected:
    void SetUp() override {
        MapObjects::SetUp();
        setenv("ZARNIP_PORTS", ("COM1=" + pty_.name).c_str(), 1);
        SetGps(gps_.get());
        GetPreferences()->Data().gps.protocol = u"NMEA";
        UseCoordSys(MakeCoordSys(
            u"GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,"
            u"298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]"));
        OpenEditView();
        // Opened from a script; again while open it stays open.
        EXPECT_EQ(Run(u"Log.Write GPS.Open() & \" \" & GPS.Open()"),
                  std::vector<std::string>{"True True"});
    }
    void TearDown() override {
        gps_->Close();
        SetGps(nullptr);
        MapObjects::TearDown();
        unsetenv("ZARNIP_PORTS");
    }
    // Sends the sentences and runs the message loop until the view has
    // handed on at least `positions` more positions and nothing more came
    // for a while (ten seconds at most).
    void Feed(const std::string& sentences, size_t positions) {
        const size_t before = GpsPositions().size();
        std::thread writer([&] { pty_.SendInChunks(sentences); });
        PumpUntil([&] { return GpsPositions().size() >= before + positions; }, 10000);
        writer.join();
        for (size_t seen = 0; seen != GpsPositions().size();) {
            seen = GpsPositions().size();
            PumpUntil([] { return false; }, 300);
        }
        Pump();
    }
    Pty pty_;
};

// The first fixes of a logged receiver: what scripts read at each position
// equals GeodSolve's inverse problem from the fix to the destination.
TEST_F(MapGps, DistanceAndBearingAtEachPositionEqualTheGeodesic) {
    ASSERT_TRUE(gps_->IsGpsActive());
    NewHost(
        uR"VB(
Dim Fixes
Fixes = ""
Sub GPS_OnPosition
  Fixes = Fixes & CStr(GPS.Latitude) & " " & CStr(GPS.Longitude) & " " & CStr(Navigation.Distance) & " " & CStr(Navigation.Bearing) & vbLf
End Sub
Sub Navigation_OnInRange : Log.Write "in range" : End Sub
)VB");
    EXPECT_EQ(Run(uR"VB(
Log.Write TypeName(GPS("UTC")) & " " & GPS.IsOpen
Navigation.Range = 0
Navigation.GotoXY -121.3, 44.07, "north-east"
)VB"),
              std::vector<std::string>{"Empty True"});
    TheJournal().lines.clear();
    // Five GGA fixes, with RMC, GSA and GSV sentences between them.
    std::string log = GpsLogBody("neo-m8n.log"), head;
    std::istringstream lines(log);
    int fixes = 0;
    for (std::string line; std::getline(lines, line) && fixes < 5;) {
        head += line + "\n";
        fixes += line.rfind("$GNGGA", 0) == 0;
    }
    Feed(head, 5);
    ComVariant v;
    ASSERT_TRUE(hosts_.back()->Evaluate(u"Fixes", v.Receive()));
    std::istringstream rows(text::ToUtf8(BstrView(v.bstrVal)));
    std::string input;
    std::vector<std::pair<double, double>> ours;
    for (std::string row; std::getline(rows, row);) {
        double lat, lon, distance, bearing;
        ASSERT_EQ(std::sscanf(row.c_str(), "%lf %lf %lf %lf", &lat, &lon, &distance, &bearing), 4)
            << row;
        char cmd[160];
        std::snprintf(cmd, sizeof cmd, "%.12f %.12f 44.07 -121.3\n", lat, lon);
        input += cmd;
        ours.emplace_back(distance, bearing);
    }
    ASSERT_GE(ours.size(), 5u);
    const std::string answer =
        testsupport::RunCommand("printf '" + input + "' | GeodSolve -i -p 12 2>&1");
    std::istringstream out(answer);
    for (const auto& [distance, bearing] : ours) {
        double azi1, azi2, s12;
        std::string row;
        ASSERT_TRUE(std::getline(out, row)) << answer;
        ASSERT_EQ(std::sscanf(row.c_str(), "%lf %lf %lf", &azi1, &azi2, &s12), 3) << row;
        // The view measures with the second-order non-iterative inverse of
        // crs/measure.h: at this range it agrees to micrometres and 1e-8
        // degrees (its stated bound is looser).
        EXPECT_NEAR(distance, s12, 0.001);
        EXPECT_NEAR(bearing, azi1 <= 0 ? azi1 + 360 : azi1, 1e-6);
    }
    // No approach events without a range; within the range one at each
    // position, none beyond it.
    EXPECT_TRUE(TheJournal().lines.empty());
    const double distance = ours.back().first;
    const std::string twoFixes = [&] {
        std::string s;
        std::istringstream again(log);
        int n = 0;
        for (std::string line; std::getline(again, line) && n < 2;)
            if (line.rfind("$GNGGA", 0) == 0) s += line + "\n", ++n;
        return s;
    }();
    Run(u"Navigation.Range = " + text::FromUtf8(std::to_string(distance * 0.9)));
    TheJournal().lines.clear();
    Feed(twoFixes, 2);
    EXPECT_TRUE(TheJournal().lines.empty());
    Run(u"Navigation.Range = " + text::FromUtf8(std::to_string(distance * 1.1)));
    TheJournal().lines.clear();
    Feed(twoFixes, 2);
    EXPECT_EQ(TheJournal().lines, (std::vector<std::string>{"in range", "in range"}));
    // Read in place from the last fix.
    auto props =
        Run(uR"VB(
Log.Write TypeName(GPS("UTC")) & " " & Year(GPS("UTC")) & " " & GPS("HDOP") & " " & GPS("sats_used") & " " & GPS("Quality") & " " & GPS.IsValidFix & " " & Left(GPS.Sentence, 6)
)VB");
    EXPECT_EQ(props, (std::vector<std::string>{"Date 2015 0.91 12 1 True $GNGGA"}));
}

// Every member of the Map, Navigation and GPS objects, called as a script
// calls it: gets and methods give their declared type in VBScript and in
// JScript, puts read back. A member without a row here fails the test.
TEST_F(MapGps, EveryMemberIsReachableWithItsType) {
    Item(u"L", points_->GetScriptObject(false));
    auto jscript = [&]() -> CScriptHost& {
        hosts_.push_back(std::make_unique<CScriptHost>());
        CScriptHost& host = *hosts_.back();
        host.CreateHeap();
        EXPECT_TRUE(host.StartEngine(u"JScript"));
        scripting_->RegisterSystemObjects(&host);
        EXPECT_TRUE(host.AddNamedItem(u"L", points_->GetScriptObject(false), 6));
        host.SetScriptState(ScriptState::Connected);
        return host;
    };
    CScriptHost& vb = NewHost(u"");
    CScriptHost& js = jscript();
    enum Kind { Get, Put, Call };
    struct Row {
        const char16_t* object;
        const char16_t* member;
        Kind kind;
        const char16_t* code;  // an expression (get, call) or a VBScript statement (put)
        VARTYPE vt;            // of the expression, or of the member read after the put
        HRESULT error = S_OK;  // VBScript's error number when the call fails on purpose
        // JScript calls a property with arguments as a method: the form it
        // takes instead (the default arguments).
        const char16_t* jscript = nullptr;
    };
    const Row rows[] = {
        {u"Map", u"Layers", Get, u"Map.Layers", VT_DISPATCH},
        {u"Map", u"Extent", Get, u"Map.Extent", VT_DISPATCH},
        {u"Map", u"Extent", Put, u"Set Map.Extent = Map.Extent", VT_DISPATCH},
        {u"Map", u"hWnd", Get, u"Map.hWnd", VT_I4},
        {u"Map", u"CoordinateSystem", Get, u"Map.CoordinateSystem", VT_DISPATCH},
        {u"Map", u"PointerX", Get, u"Map.PointerX", VT_R8},
        {u"Map", u"PointerY", Get, u"Map.PointerY", VT_R8},
        {u"Map", u"PointerDisplayX", Get, u"Map.PointerDisplayX", VT_I4},
        {u"Map", u"PointerDisplayY", Get, u"Map.PointerDisplayY", VT_I4},
        {u"Map", u"EditLayer", Get, u"Map.EditLayer(3)", VT_DISPATCH, S_OK, u"Map.EditLayer"},
        {u"Map", u"SelectionLayer", Get, u"Map.SelectionLayer", VT_DISPATCH},
        {u"Map", u"SelectionBookmark", Get, u"Map.SelectionBookmark", VT_I4},
        {u"Map", u"Scale", Get, u"Map.Scale", VT_R8},
        {u"Map", u"Scale", Put, u"Map.Scale = 250000", VT_R8},
        {u"Map", u"FixedZoom", Get, u"Map.FixedZoom", VT_R8},
        {u"Map", u"FixedZoom", Put, u"Map.FixedZoom = 0.3", VT_R8},
        {u"Map", u"Navigation", Get, u"Map.Navigation", VT_DISPATCH},
        {u"Map", u"CenterAt", Call, u"Map.CenterAt(Map.Extent.Center)", VT_EMPTY},
        {u"Map", u"CenterAtXY", Call, u"Map.CenterAtXY(40, 50)", VT_EMPTY},
        {u"Map", u"AddFeature", Call, u"Map.AddFeature(Map.Extent.Center, 0)", VT_BOOL},
        {u"Map", u"AddFeatureXY", Call, u"Map.AddFeatureXY(41, 51, 0)", VT_BOOL},
        {u"Map", u"AddLayerFromFile", Call, u"Map.AddLayerFromFile(\"\\\\d\\\\pts.shp\")",
         VT_DISPATCH},
        {u"Map", u"TrackRectangle", Call, u"Map.TrackRectangle()", VT_DISPATCH},
        {u"Map", u"TrackEllipse", Call, u"Map.TrackEllipse()", VT_DISPATCH},
        {u"Map", u"IdentifyXY", Call, u"Map.IdentifyXY(1, 1)", VT_BOOL},
        {u"Map", u"HyperlinkXY", Call, u"Map.HyperlinkXY(1, 1)", VT_BOOL},
        {u"Map", u"Refresh", Call, u"Map.Refresh(1)", VT_EMPTY},
        {u"Map", u"SelectXY", Call, u"Map.SelectXY(20, 30)", VT_BOOL},
        {u"Map", u"Select", Call, u"Map.Select(L, 1)", VT_BOOL},
        {u"Map", u"Save", Call, u"Map.Save(\"\\\\d\\\\walk.znm\")", VT_BOOL},
        {u"Navigation", u"GotoXY", Call, u"Navigation.GotoXY(-121.3, 44.07, \"x\")", VT_EMPTY},
        {u"Navigation", u"Distance", Get, u"Navigation.Distance", VT_R8},
        {u"Navigation", u"Bearing", Get, u"Navigation.Bearing", VT_R8},
        {u"Navigation", u"Label", Get, u"Navigation.Label", VT_BSTR},
        {u"Navigation", u"Label", Put, u"Navigation.Label = \"Camp\"", VT_BSTR},
        {u"Navigation", u"Range", Get, u"Navigation.Range", VT_R8},
        {u"Navigation", u"Range", Put, u"Navigation.Range = 25", VT_R8},
        {u"Navigation", u"x", Get, u"Navigation.x", VT_R8},
        {u"Navigation", u"y", Get, u"Navigation.y", VT_R8},
        {u"Navigation", u"Active", Get, u"Navigation.Active", VT_BOOL},
        {u"Navigation", u"Active", Put, u"Navigation.Active = True", VT_BOOL},
        {u"Navigation", u"Clear", Call, u"Navigation.Clear()", VT_EMPTY},
        {u"GPS", u"Properties", Get, u"GPS.Properties(\"PDOP\")", VT_R8},
        {u"GPS", u"IsOpen", Get, u"GPS.IsOpen", VT_BOOL},
        {u"GPS", u"Longitude", Get, u"GPS.Longitude", VT_R8},
        {u"GPS", u"Latitude", Get, u"GPS.Latitude", VT_R8},
        {u"GPS", u"Altitude", Get, u"GPS.Altitude", VT_R8},
        {u"GPS", u"x", Get, u"GPS.x", VT_R8},
        {u"GPS", u"y", Get, u"GPS.y", VT_R8},
        {u"GPS", u"Z", Get, u"GPS.Z", VT_R8},
        {u"GPS", u"QualityRadius", Get, u"GPS.QualityRadius", VT_R8},
        {u"GPS", u"QualityRadius", Put, u"GPS.QualityRadius = -1", VT_R8},
        {u"GPS", u"AutoPanMargin", Get, u"GPS.AutoPanMargin", VT_R8},
        {u"GPS", u"AutoPanMargin", Put, u"GPS.AutoPanMargin = 0.5", VT_R8},
        {u"GPS", u"IsValidFix", Get, u"GPS.IsValidFix", VT_BOOL},
        {u"GPS", u"Protocol", Get, u"GPS.Protocol", VT_BSTR},
        {u"GPS", u"Sentence", Get, u"GPS.Sentence", VT_BSTR},
        {u"GPS", u"Escape", Call, u"GPS.Escape(1, 2, 3)", VT_EMPTY, E_FAIL},
        {u"GPS", u"Open", Call, u"GPS.Open()", VT_BOOL},
        {u"GPS", u"Close", Call, u"GPS.Close()", VT_EMPTY},
        // Last: they replace the map (the layers of the cleared map close
        // before the saved one opens them again).
        {u"Map", u"Clear", Call, u"Map.Clear()", VT_EMPTY},
        // Once: opened again from a script, the same map's layers could not
        // take edit mode while the first ones wait for the script's end.
        {u"Map", u"Open", Call, u"Map.Open(\"\\\\d\\\\walk.znm\")", VT_BOOL, S_OK, u""},
    };
    // A row for every member.
    const std::pair<const char16_t*, const InterfaceDesc*> interfaces[] = {
        {u"Map", &CScriptMap::Desc()},
        {u"Navigation", &CScriptNavigation::Desc()},
        {u"GPS", &CScriptGPS::Desc()}};
    for (const auto& [object, desc] : interfaces)
        for (const MemberDesc& m : desc->members) {
            const Kind kind = m.kind == INVOKE_FUNC          ? Call
                              : m.kind == INVOKE_PROPERTYGET ? Get
                                                             : Put;
            bool found = false;
            for (const Row& r : rows)
                found |= WStringView(r.object) == object && WStringView(r.member) == m.name &&
                         r.kind == kind;
            EXPECT_TRUE(found) << text::ToUtf8(object) << "." << text::ToUtf8(m.name) << " kind "
                               << kind;
        }
    // JScript's values come back as JScript holds them: numbers as I4 or R8.
    auto jsType = [](VARTYPE vt) -> VARTYPE {
        return vt == VT_I4 || vt == VT_R8 ? VARTYPE(VT_R8) : vt;
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(text::ToUtf8(r.code));
        win::ClearMessageBoxLog();
        if (r.kind == Put) {
            EXPECT_TRUE(vb.ExecuteString(r.code));
            const WString code(r.code);
            const WString read =
                code.substr(code.starts_with(u"Set ") ? 4 : 0,
                            code.find(u" = ") - (code.starts_with(u"Set ") ? 4 : 0));
            ComVariant v;
            EXPECT_TRUE(vb.Evaluate(read.c_str(), v.Receive()));
            EXPECT_EQ(v.vt, r.vt);
        } else if (r.error != S_OK) {
            EXPECT_TRUE(vb.ExecuteString(
                (u"On Error Resume Next\nv = " + WString(r.code) + u"\nE = Err.Number").c_str()));
            ComVariant e;
            EXPECT_TRUE(vb.Evaluate(u"E", e.Receive()));
            EXPECT_EQ(e.vt, VT_I4);
            EXPECT_EQ(static_cast<HRESULT>(e.lVal), r.error);
        } else {
            for (CScriptHost* host : {&vb, &js}) {
                if (host == &js && r.jscript && !*r.jscript) continue;
                ComVariant v;
                const char16_t* code = host == &js && r.jscript ? r.jscript : r.code;
                EXPECT_TRUE(host->Evaluate(code, v.Receive()))
                    << (host == &js ? "JScript" : "VBScript");
                if (host == &js && r.vt != VT_DISPATCH && r.vt != VT_EMPTY) {
                    VARTYPE got = v.vt == VT_I4 || v.vt == VT_R8 ? VARTYPE(VT_R8) : v.vt;
                    EXPECT_EQ(got, jsType(r.vt)) << "JScript";
                } else if (host == &js && r.vt == VT_DISPATCH) {
                    EXPECT_TRUE(v.vt == VT_DISPATCH || v.vt == VT_NULL) << "JScript " << v.vt;
                } else {
                    EXPECT_EQ(v.vt, r.vt) << (host == &js ? "JScript" : "VBScript");
                }
                Pump();
            }
        }
        // The fixture's shapefiles have no .prj: the prompt about it is no failure.
        for (const auto& box : win::MessageBoxLog())
            if (box.text.find(u"no projection") == WString::npos)
                ADD_FAILURE() << text::ToUtf8(box.caption) << ": " << text::ToUtf8(box.text);
    }
}

// A handler that closes the receiver while a log streams in: the receiver
// closes once, the units still queued are dropped.
TEST_F(MapGps, CloseFromThePositionHandlerWhileALogStreams) {
    ASSERT_TRUE(gps_->IsGpsActive());
    NewHost(
        uR"VB(
Sub GPS_OnPosition
  GPS.Close
  Log.Write "closed " & GPS.IsOpen
End Sub
Sub GPS_OnClose : Log.Write "OnClose" : End Sub
)VB");
    TheJournal().lines.clear();
    const std::string log = GpsLogBody("neo-m8n.log");
    std::thread writer([&] { pty_.SendInChunks(log); });
    PumpUntil([&] { return !gps_->IsGpsActive(); }, 10000);
    writer.join();
    PumpUntil([] { return false; }, 200);
    Pump();
    EXPECT_FALSE(gps_->IsGpsActive());
    EXPECT_EQ(TheJournal().lines, (std::vector<std::string>{"OnClose", "closed False"}));
}

// ---- rubber bands from a pointer tool ----

class MapTracking : public MapObjects {
protected:
    void SetUp() override {
        MapObjects::SetUp();
        OpenEditView();
        NewHost(
            uR"VB(
Sub Track
  Set R = Map.TrackRectangle
  If R Is Nothing Then Log.Write "nothing" Else Log.Write R.Left & " " & R.Bottom & " " & R.Right & " " & R.Top
End Sub
Sub TrackEllipse
  Set R = Map.TrackEllipse
  If R Is Nothing Then Log.Write "nothing" Else Log.Write R.Left & " " & R.Bottom & " " & R.Right & " " & R.Top
End Sub
)VB");
        toolWindow_.onEvent = [this](UINT, int eventId) {
            if (eventId == 18) hosts_.back()->ExecuteString(procedure_.c_str());
        };
        ASSERT_TRUE(view_->SetCurrentTool(kToolConfiguredBase + 9000));
        TheJournal().lines.clear();
    }
    std::string MapText(POINT a, POINT b, bool ellipse = false) {
        double x1, y1, x2, y2;
        view_->ScreenToMap(a.x, a.y, x1, y1);
        view_->ScreenToMap(b.x, b.y, x2, y2);
        if (ellipse) {
            const double hw = std::fabs(x2 - x1), hh = std::fabs(y2 - y1);
            x2 = x1 + hw, y2 = y1 + hh, x1 -= hw, y1 -= hh;
        }
        ComVariant v[4] = {ComVariant(std::min(x1, x2)), ComVariant(std::min(y1, y2)),
                           ComVariant(std::max(x1, x2)), ComVariant(std::max(y1, y2))};
        std::string s;
        for (auto& d : v) {
            ComVariant t;
            VariantChangeType(&t, &d, 0, VT_BSTR);
            s += (s.empty() ? "" : " ") + text::ToUtf8(BstrView(t.bstrVal));
        }
        return s;
    }
    WString procedure_ = u"Track";
};

TEST_F(MapTracking, ADragFromThePointerDownHandlerGivesTheRectangleInMapUnits) {
    Repaint();
    const std::vector<COLORREF> before = Client();
    // Dragged up and to the left: the rectangle comes with its sides in order.
    win::input::Play(win::input::Gesture()
                         .Down(0, View(), POINT{150, 200})
                         .Move(20, View(), POINT{120, 170})
                         .Move(40, View(), POINT{60, 90})
                         .Up(60, View(), POINT{60, 90}));
    Pump();
    EXPECT_EQ(TheJournal().lines, std::vector<std::string>{MapText({150, 200}, {60, 90})});
    // Neither the band nor the crosshair is left on the map.
    EXPECT_TRUE(before == Client());

    TheJournal().lines.clear();
    procedure_ = u"TrackEllipse";
    win::input::Play(win::input::Gesture()
                         .Down(0, View(), POINT{100, 100})
                         .Move(20, View(), POINT{130, 140})
                         .Up(40, View(), POINT{130, 140}));
    Pump();
    EXPECT_EQ(TheJournal().lines, std::vector<std::string>{MapText({100, 100}, {130, 140}, true)});
    EXPECT_TRUE(before == Client());
}

TEST_F(MapTracking, EscapeOrNoPenGivesNothing) {
    Repaint();
    const std::vector<COLORREF> before = Client();
    win::input::Play(win::input::Gesture()
                         .Down(0, View(), POINT{150, 200})
                         .Move(20, View(), POINT{120, 170})
                         .KeyDown(40, VK_ESCAPE)
                         .KeyUp(50, VK_ESCAPE)
                         .Up(60, View(), POINT{120, 170}));
    Pump();
    EXPECT_EQ(TheJournal().lines, std::vector<std::string>{"nothing"});
    EXPECT_TRUE(before == Client());
    // From a button's handler the pen is not down in the view: at once.
    EXPECT_EQ(Run(u"Track"), std::vector<std::string>{"nothing"});
    EXPECT_TRUE(before == Client());
}

}  // namespace
