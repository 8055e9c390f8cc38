// Layer objects over real shapefile layers: members, the layer's recordset
// (edits through it in edit mode read back by ogrinfo, pending edits written
// when the layer closes), and objects kept after their layer has closed.
#include <set>

#include "data/data_world.h"
#include "formats/shape/shape_pack.h"
#include "map/layers/layer_list.h"
#include "map/layers/shape_layer.h"
#include "platform/win/commctrl.h"
#include "platform/win/dialog.h"
#include "platform/win/propsheet.h"
#include "resources/zres_feature.h"
#include "script/data/script_coord_sys.h"
#include "script/data/script_field.h"
#include "script/data/script_fields.h"
#include "script/data/script_parts.h"
#include "script/data/script_point.h"
#include "script/data/script_points.h"
#include "script/data/script_polygon.h"
#include "script/data/script_polyline.h"
#include "script/data/script_recordset.h"
#include "script/data/script_rect.h"
#include "script/map/script_layer.h"
#include "script/map/script_layers.h"
#include "script/map/script_map_site.h"
#include "shell/app/program_shell.h"
#include "shell/app_services.h"
#include "shell/forms/feature_sheet.h"
#include "shell/forms/forms.h"
#include "tests/support/run_command.h"

namespace scripttest {
namespace {

class QuietPack : public IPackUi {
public:
    // Answers every message box with 1 and lets every progress step go on, so packing the layer
    // shows nothing.
    int MessageBox(const WString&, UINT) override { return 1; }
    void BeginProgress(const WString&, int, int, const WString&) override {}
    bool StepProgress() override { return true; }
    void EndProgress() override {}
    void Beep(UINT) override {}
};

class LayerObject : public DataWorld {
protected:
    void SetUp() override {
        DataWorld::SetUp();
        // The shapefile is opened by its .shp, so all three of its files are copied under data/.
        for (const char* ext : {".shp", ".shx", ".dbf"})
            Fixture(std::string("script/find20") + ext, std::string("data/find20") + ext);
        layer_ = std::make_unique<CShapeLayer>();
        layer_->SetPackUi(&pack_);
        ASSERT_TRUE(layer_->Open(u"\\data\\find20.shp"));
        // Editing is allowed here, but edit mode stays off, so writes through the recordset in the
        // first test are refused.
        layer_->SetCanEdit(true);
        AddItem(u"Lyr", layer_->GetScriptObject(false));
    }
    void TearDown() override {
        // The second test has already closed and reset the layer, which is why layer_ is checked
        // first.
        if (layer_) layer_->Close();
        layer_.reset();
        DataWorld::TearDown();
    }
    QuietPack pack_;
    std::unique_ptr<CShapeLayer> layer_;
};

TEST_F(LayerObject, MembersAndTheLayersRecordset) {
    // Expected lines, in order: the layer's recordset is the same object on each get, and Find
    // locates bookmark 5. The permission set to True reads back True, while the one set to 1 reads
    // False. Close and Open on the layer's own recordset fail with 70, an unknown property name
    // fails with 5, and Edit(0) and Edit(21) on the 20 records both fail with 5 and leave ok at 7.
    // Escape fails with 80004005, and writing a field outside edit mode fails with 70.
    auto log =
        Run(uR"VB(
Log.Write Lyr.Name & "|" & Lyr.FilePath & "|" & Lyr.LayerType & "|" & Lyr.LayerFormat & "|" & Lyr.CanEdit
Set rs = Lyr.Records
Log.Write (rs Is Lyr.Records) & " " & rs.RecordCount & " " & rs.Find("[N] = 5", Nothing, 1)
Log.Write rs.Fields("NAME") & " " & rs.Fields.Shape.x
Lyr.Properties("featuremoving") = True : Lyr.Properties("VertexMoving") = 1
Log.Write Lyr.Properties("FeatureMoving") & " " & Lyr.Properties("VERTEXMOVING")
On Error Resume Next
rs.Close : Log.Write Err.Number : Err.Clear
rs.Open "\data\find20.shp" : Log.Write Err.Number : Err.Clear
v = Lyr.Properties("Moving") : Log.Write Err.Number : Err.Clear
ok = 7 : ok = Lyr.Edit(0) : Log.Write Err.Number & " " & ok : Err.Clear
ok = 7 : ok = Lyr.Edit(21) : Log.Write Err.Number & " " & ok : Err.Clear
r = Lyr.Escape() : Log.Write Hex(Err.Number) : Err.Clear
rs.Fields("NAME") = "x" : Log.Write Err.Number : Err.Clear
Set e = Lyr.Extent : Log.Write e.Left & " " & e.Bottom & " " & e.Right & " " & e.Top
)VB");
    // Only a true Boolean turns a permission on (1 does not).
    EXPECT_EQ(log, (std::vector<std::string>{"find20.shp|\\data\\find20.shp|0|SHAPEFILE|True",
                                             "True 20 5", "Echo 5", "True False", "70", "70", "5",
                                             "5 7", "5 7", "80004005", "70", "1 1 20 5"}));
}

// Edits through the layer's recordset in edit mode reach the file; one left
// pending is written when the layer closes, and the objects a script kept
// fail from then on.
TEST_F(LayerObject, EditsInEditModeAndObjectsKeptPastTheLayer) {
    // Edit mode is turned on before the script, so rs.Update writes to the file and the unsaved
    // "pending" change is held until the layer closes.
    ASSERT_TRUE(layer_->SetEditMode(true));
    auto log =
        Run(uR"VB(
Set rs = Lyr.Records
rs.MoveFirst : rs.Fields("NAME") = "first" : rs.Update
rs.MoveLast : rs.Fields("NAME") = "pending"
' The files the layer edits are not opened for writing by another recordset.
Set other = App.CreateAppObject("recordset")
On Error Resume Next
other.Open "\data\find20.shp", 2 : Log.Write Hex(Err.Number) : Err.Clear
other.Open "\data\find20.shp" : Log.Write Hex(Err.Number) & " " & other.RecordCount
)VB");
    // While the layer holds its files, opening them with 2 fails with 80004005, but the plain Open
    // succeeds and sees all 20 records.
    EXPECT_EQ(log, (std::vector<std::string>{"80004005", "0 20"}));
    // A counted reference taken before the layer closes keeps the script object alive past its
    // layer.
    ComPtr<IDispatch> object(layer_->GetScriptObject(false));
    // Closing writes the pending edit, which the ogrinfo output below shows as "pending".
    layer_->Close();
    layer_.reset();
    // The kept object is registered under a new name; every member now fails with 80004005.
    AddItem(u"Old", object.Get());
    log =
        Run(uR"VB(
On Error Resume Next
n = Old.Name : Log.Write Hex(Err.Number) : Err.Clear
Set r = Old.Records : Log.Write Hex(Err.Number) : Err.Clear
)VB");
    EXPECT_EQ(log, (std::vector<std::string>{"80004005", "80004005"}));
    const std::string info =
        testsupport::RunCommand("ogrinfo -al -q '" + root_ + "/data/find20.shp' 2>&1");
    EXPECT_NE(info.find("NAME (String) = first\n"), std::string::npos) << info;
    EXPECT_NE(info.find("NAME (String) = pending\n"), std::string::npos) << info;
    EXPECT_EQ(info.find("Alpha"), std::string::npos) << info;
}

// A layer file's forms through Layer.Forms; the Form, Page and Control
// objects a script keeps fail once the layer has closed with its forms.
TEST_F(LayerObject, TheLayerFilesFormsAndObjectsKeptPastTheLayer) {
    // The factory has to be installed before the layer opens, or the layer keeps no forms; Lyr,
    // opened in SetUp, is the case that keeps none.
    SetLayerFormsFactory(&CreateLayerForms);
    for (const char* ext : {".shp", ".shx", ".dbf"})
        Fixture(std::string("script/find20") + ext, std::string("data/w") + ext);
    // One FORM and one EDITFORM: Forms lists LF first and EditForm second, and looks names up
    // regardless of case ("lf" finds LF).
    Put("data/w.znl", R"(<Zarnip><LAYER name="w"><FORMS><SCRIPT language="VBScript">Dim x</SCRIPT>
<FORM name="LF" caption="Layer form"><PAGE name="P"><EDIT name="E"/></PAGE></FORM>
<EDITFORM><PAGE><EDIT name="N" field="NAME"/></PAGE></EDITFORM></FORMS></LAYER></Zarnip>)");
    auto layer = std::make_unique<CShapeLayer>();
    ASSERT_TRUE(layer->Open(u"\\data\\w.shp"));
    AddItem(u"W", layer->GetScriptObject(false));
    auto log =
        Run(uR"VB(
Set fs = W.Forms
Log.Write (fs Is W.Forms) & " " & fs.Count & " " & fs(1).Name & " " & fs(2).Name & " " & fs("lf").Caption & " " & fs(1).Pages(1).Controls(1).Name
Set KF = fs(1) : Set KP = KF.Pages(1) : Set KC = KP.Controls(1)
On Error Resume Next
Set x = Lyr.Forms : Log.Write Hex(Err.Number)
)VB");
    // A layer opened while no forms subsystem was installed keeps none.
    EXPECT_EQ(log, (std::vector<std::string>{"True 2 LF EditForm Layer form E", "80004005"}));
    {
        CScriptHost& host = Host();
        // The world's host has to be Started for ExecuteString to run code in it.
        host.SetScriptState(ScriptState::Started);
        // The form, page, control and collection are held in engine variables, so they outlive the
        // layer across the separate ExecuteString calls.
        ASSERT_TRUE(
            host.ExecuteString(u"Set fs = W.Forms : Set KF = fs(1) : Set KP = KF.Pages(1) : Set KC "
                               u"= KP.Controls(1) : Set KFs = fs"));
        // Closing and destroying the layer takes its forms with it.
        layer->Close();
        layer.reset();
        // The log is cleared so only the results after closing are compared.
        Log().clear();
        ASSERT_TRUE(
            host.ExecuteString(uR"VB(
On Error Resume Next
n = KF.Name : Log.Write Hex(Err.Number) : Err.Clear
n = KP.Name : Log.Write Hex(Err.Number) : Err.Clear
n = KC.Name : Log.Write Hex(Err.Number) : Err.Clear
n = KFs.Count : Log.Write Hex(Err.Number) : Err.Clear
Set x = W.Forms : Log.Write Hex(Err.Number) : Err.Clear
)VB"));
        // All five fail with 80004005, including W.Forms on the stale layer object.
        EXPECT_EQ(Log(), (std::vector<std::string>{"80004005", "80004005", "80004005", "80004005",
                                                   "80004005"}));
    }
    // Each test that installs the factory removes it again at the end.
    SetLayerFormsFactory(nullptr);
}

// Form.Close on the modeless Feature Properties sheet is the shell's to
// carry out, once the script that asked has returned: also when a button
// on the sheet itself asks.
TEST_F(LayerObject, CloseOnTheModelessFeatureSheet) {
    SetLayerFormsFactory(&CreateLayerForms);
    IShellServices* before = GetShellServices();
    // The current shell services are wrapped and installed for this test, then restored at the
    // end.
    CProgramShellServices shell(before);
    SetShellServices(&shell);
    for (const char* ext : {".shp", ".shx", ".dbf"})
        Fixture(std::string("script/find20") + ext, std::string("data/w") + ext);
    Put("data/w.znl",
        R"(<Zarnip><LAYER name="w"><FORMS><EDITFORM><PAGE name="P"><EDIT name="N" field="NAME"/>
<BUTTON name="Done" y="20" OnClick="EditForm.Close True"/></PAGE></EDITFORM></FORMS></LAYER></Zarnip>)");
    auto layer = std::make_unique<CShapeLayer>();
    ASSERT_TRUE(layer->Open(u"\\data\\w.shp"));
    AddItem(u"W", layer->GetScriptObject(false));
    // Drains this thread's queue so that work posted by the sheet, such as a deferred close, runs
    // before the next check.
    const auto pump = [] {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    };
    // Opens the modeless sheet on record 2, whose NAME the script reads below as Charlie.
    shell.FeatureSheets().Show(layer.get(), 2, kFeatureSheetIdentify);
    pump();
    ASSERT_TRUE(shell.FeatureSheets().IsOpen());
    // Close inside the script only asks: hWnd is still set when the script logs after it. The
    // sheet goes once Run has returned, as the next check shows.
    EXPECT_EQ(Run(uR"VB(
Set f = W.Forms("EditForm")
Log.Write f.Mode & " " & (f.hWnd <> 0) & " " & f.Pages(1).Controls("N").Value
f.Close True
Log.Write "after Close: " & (f.hWnd <> 0)
)VB"),
              (std::vector<std::string>{"1 True Charlie", "after Close: True"}));
    EXPECT_EQ(shell.FeatureSheets().GetModeless(), nullptr);

    shell.FeatureSheets().Show(layer.get(), 0, kFeatureSheetIdentify);
    pump();
    ASSERT_TRUE(shell.FeatureSheets().IsOpen());
    // The button's window is found through the form, so the click can be sent the way the control
    // itself would send it.
    CForm* form = static_cast<CForm*>(layer->GetForm(false));
    HWND done = form->FindControlByName(0, u"Done")->Hwnd();
    // The command goes to the button's parent, the page, which runs the OnClick handler; the pump
    // then lets the deferred close happen.
    SendMessage(GetParent(done), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(done), BN_CLICKED),
                reinterpret_cast<LPARAM>(done));
    pump();
    EXPECT_EQ(shell.FeatureSheets().GetModeless(), nullptr);
    // The layer is destroyed before the earlier shell services are put back.
    layer.reset();
    SetShellServices(before);
    SetLayerFormsFactory(nullptr);
}

// A feature's form edits the shape with its sheet: Form.Fields.Shape is the
// shape the Geography page shows and writes back, saved on OK and dropped
// on Cancel; a line's shape reads but cannot be set.
TEST_F(LayerObject, FormFieldsShapeIsTheShapeTheSheetEdits) {
    SetLayerFormsFactory(&CreateLayerForms);
    std::vector<std::unique_ptr<CShapeLayer>> layers;
    // A point layer and a line layer, each copied under data/f<stem>.
    for (const char* stem : {"find20", "lines"}) {
        for (const char* ext : {".shp", ".shx", ".dbf"})
            Fixture(std::string("script/") + stem + ext, std::string("data/f") + stem + ext);
        // No Attributes page: the form's page, then Geography.
        Put(std::string("data/f") + stem + ".znl",
            R"(<Zarnip><LAYER><FORMS><EDITFORM attributespagevisible="false"><PAGE name="P">
<EDIT name="N" field="NAME"/></PAGE></EDITFORM></FORMS></LAYER></Zarnip>)");
        layers.push_back(std::make_unique<CShapeLayer>());
        ASSERT_TRUE(
            layers.back()->Open(text::FromUtf8(std::string("\\data\\f") + stem + ".shp").c_str()));
        layers.back()->SetCanEdit(true);
        // Both layers are in edit mode, so accepting a sheet writes the shape to the file.
        ASSERT_TRUE(layers.back()->SetEditMode(true));
    }
    AddItem(u"Pts", layers[0]->GetScriptObject(false));
    AddItem(u"Lns", layers[1]->GetScriptObject(false));
    CScriptHost& host = Host();
    host.SetScriptState(ScriptState::Started);
    // Clears the log, runs one script and returns only that script's lines.
    const auto say = [&](const char16_t* script) {
        Log().clear();
        EXPECT_TRUE(host.ExecuteString(script));
        return Log();
    };
    const auto pump = [] {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    };
    const auto tab = [&](HWND sheet, int index) {
        SendMessage(sheet, PSM_GETTABCONTROL, 0, 0);
        win::TabUserSelect(reinterpret_cast<HWND>(GetWindowLongPtr(sheet, DWLP_MSGRESULT)), index);
        pump();
    };
    // Finds a control on the page at index 1, which is the Geography page here.
    const auto pointEdit = [](HWND sheet, int id) {
        SendMessage(sheet, PSM_INDEXTOHWND, 1, 0);
        return GetDlgItem(reinterpret_cast<HWND>(GetWindowLongPtr(sheet, DWLP_MSGRESULT)), id);
    };
    // The hook runs act inside the modal sheet after a pump. Show blocks until the sheet closes
    // and returns whether it was accepted, so capturing act by reference is enough.
    const auto edit = [&](CShapeLayer* layer, int record, const std::function<void(HWND)>& act) {
        win::PushModalHook([&](HWND sheet) {
            pump();
            act(sheet);
        });
        CFeatureSheets sheets;
        return sheets.Show(layer, record, kFeatureSheetEdit);
    };
    // shpdump reads the written file in a separate process.
    const auto shpdump = [&](const char* stem) {
        return testsupport::RunCommand("shpdump '" + root_ + "/data/" + stem + ".shp' 2>&1");
    };

    // OK: what the script set last, after the page's own edit, is written.
    EXPECT_TRUE(edit(layers[0].get(), 2, [&](HWND sheet) {
        // Each get of Fields.Shape yields a distinct object (Is gives False). Moving p changes
        // nothing until it is set back with Set F.Fields.Shape = p, after which keep, the kept
        // Fields, also reads the new y.
        EXPECT_EQ(say(uR"VB(
Set F = Pts.Forms("EditForm")
Set keep = F.Fields
Set p = F.Fields.Shape
Log.Write TypeName(p) & " " & p.x & " " & p.y & " " & F.Fields("NAME") & " " & F.Fields.ShapeType
p.x = 42.5 : p.y = -7.25
Set F.Fields.Shape = p
Log.Write F.Fields.Shape.x & " " & keep.Shape.y & " " & (F.Fields.Shape Is F.Fields.Shape)
)VB"),
                  (std::vector<std::string>{"SPoint 3 3 Charlie 1", "42.5 -7.25 False"}));
        // The Geography page shows the x the script set. Typing 50 there and leaving the page
        // writes the value back, so the script then reads 50 -7.25.
        tab(sheet, 1);
        EXPECT_EQ(GetWindowTextString(pointEdit(sheet, IDC_POINT_X)), u"42.5");
        SetWindowText(pointEdit(sheet, IDC_POINT_X), u"50");
        tab(sheet, 0);
        // The script's last set, 60 and 8, comes after the page's edit; it is what OK writes, as
        // the Bounds (60,8) for shape 2 show.
        EXPECT_EQ(say(uR"VB(
Log.Write F.Fields.Shape.x & " " & F.Fields.Shape.y
Set p = F.Fields.Shape : p.x = 60 : p.y = 8 : Set F.Fields.Shape = p
)VB"),
                  (std::vector<std::string>{"50 -7.25"}));
        SendMessage(sheet, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        pump();
    }));
    // Cancel: the shape set by the script is not written.
    EXPECT_FALSE(edit(layers[0].get(), 3, [&](HWND sheet) {
        EXPECT_EQ(say(uR"VB(
Set p = Pts.Forms("EditForm").Fields.Shape
Log.Write p.x & " " & p.y
p.x = 99 : Set Pts.Forms("EditForm").Fields.Shape = p
)VB"),
                  (std::vector<std::string>{"4 4"}));
        SendMessage(sheet, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        pump();
    }));
    const std::string points = shpdump("ffind20");
    EXPECT_NE(points.find("Shape:2 (Point)  nVertices=1, nParts=0\n  Bounds:(60,8, 0)"),
              std::string::npos)
        << points;
    EXPECT_NE(points.find("Shape:3 (Point)  nVertices=1, nParts=0\n  Bounds:(4,4, 0)"),
              std::string::npos)
        << points;
    // The Fields of a sheet that has gone fail.
    EXPECT_EQ(say(uR"VB(
On Error Resume Next
Set s = keep.Shape : Log.Write Hex(Err.Number) : Err.Clear
n = keep.Count : Log.Write Hex(Err.Number) : Err.Clear
Log.Write "" & (F.Fields Is Nothing)
)VB"),
              (std::vector<std::string>{"80004005", "80004005", "True"}));

    // A line: its shape with its parts; only point shapes can be set.
    EXPECT_FALSE(edit(layers[1].get(), 0, [&](HWND sheet) {
        // The line's shape has its parts: in the second part, the first point has x 10 and z 4.
        // Setting a point on it fails with 1BD (445 in hex), and setting Nothing fails with 5.
        EXPECT_EQ(say(uR"VB(
Set L = Lns.Forms("EditForm").Fields
Set s = L.Shape
Log.Write TypeName(s) & " " & s.Parts.Count & " " & s.Parts(2)(1).x & " " & s.Parts(2)(1).z
On Error Resume Next
Set L.Shape = App.CreateAppObject("point") : Log.Write Hex(Err.Number) : Err.Clear
Set L.Shape = Nothing : Log.Write Hex(Err.Number) : Err.Clear
)VB"),
                  (std::vector<std::string>{"SPolyline 2 10 4", "1BD", "5"}));
        SendMessage(sheet, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        pump();
    }));
    // No sheet may have raised a message box; the streamed Boxes()[0] is only built when the check
    // fails, that is when there is one.
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
    // The engine is stopped before the layers close; the registered items and the factory are
    // removed after that.
    host.StopEngine();
    for (auto& layer : layers) layer->Close();
    items_.clear();
    SetLayerFormsFactory(nullptr);
}

// The program's side of the map objects: one layer list, redraws counted.
class TSite : public IScriptMapSite {
public:
    CLayerList* Layers() override { return &list; }
    HWND ViewWindow() override { return nullptr; }
    void RefreshView() override { ++refreshes; }
    void RecordDeleted(CLayer*, int) override {}
    CLayerList list;
    int refreshes = 0;
};

// Layer scripts see the system objects and the layers.
class LayersScripting : public IAppScripting {
public:
    // Only RegisterSystemObjects does anything: it runs the given function on each host it is
    // handed.
    explicit LayersScripting(std::function<void(IScriptHost*)> f) : register_(std::move(f)) {}
    void RegisterSystemObjects(IScriptHost* host) override { register_(host); }
    IDispatch* GetApplicationObject() override { return nullptr; }
    void LoadApplets(const WString&) override {}
    void DeleteFormsAndApplets() override {}

private:
    std::function<void(IScriptHost*)> register_;
};

class LayersObject : public DataWorld {
protected:
    void SetUp() override {
        DataWorld::SetUp();
        layers_ = ComPtr<CScriptLayers>(CScriptLayers::Create());
        // Every host this scripting object registers gets the system objects and the shared Layers
        // collection. Each layer's OnClose handler, which logs Log.Write "closing " & Layer.Name,
        // needs both.
        scripting_ = std::make_unique<LayersScripting>([this](IScriptHost* host) {
            RegisterSystemObjects(*static_cast<CScriptHost*>(host));
            host->AddNamedItem(u"Layers", layers_.Get(), 2);
        });
        services_->SetAppScripting(scripting_.get());
        SetScriptMapSite(&site_);
        // The world's own host sees the same collection as Layers.
        AddItem(u"Layers", layers_.Get());
        // Four copies of find20, named a to d, each with its own .znl and an empty VBScript block.
        for (const char* name : {"a", "b", "c", "d"}) {
            for (const char* ext : {".shp", ".shx", ".dbf"})
                Fixture(std::string("script/find20") + ext, std::string("data/") + name + ext);
            Put(std::string("data/") + name + ".znl",
                std::string("<Zarnip><SCRIPT language=\"VBScript\"></SCRIPT><LAYER name=\"") +
                    name +
                    "\" OnClose=\"Log.Write &quot;closing &quot; &amp; Layer.Name\"/></Zarnip>");
            auto layer = std::make_unique<CShapeLayer>();
            ASSERT_TRUE(layer->Open((u"\\data\\" + text::FromUtf8(name) + u".shp").c_str()));
            // The site's list owns the layers; Layers reads them in this order, so Layers(1) is a.
            site_.list.AddTail(std::move(layer));
        }
    }
    void TearDown() override {
        // The layers are removed while the site and scripting are still installed; the site and
        // scripting are then taken away and the collection released.
        site_.list.RemoveAll();
        SetScriptMapSite(nullptr);
        services_->SetAppScripting(nullptr);
        layers_.Reset();
        DataWorld::TearDown();
    }
    TSite site_;
    ComPtr<CScriptLayers> layers_;
    std::unique_ptr<LayersScripting> scripting_;
};

TEST_F(LayersObject, ItemsRemovalAndLayersClosedAfterTheScript) {
    // Indexes start at 1, so Layers(0) and Layers(9) are Nothing, and names ignore case ("B" finds
    // b). A removed layer stays open until the script returns. Removing it again, an unknown name
    // or a non-layer each fails with 5. After a, the list is b c d; removing "c" leaves b d,
    // Remove 1 takes b, so the count is 1 and d remains. The closings follow the script in removal
    // order: a, c, b.
    auto log =
        Run(uR"VB(
Log.Write Layers.Count & " " & Layers("B").Name & " " & Layers(3).Name & " " & Layers("D").FilePath
Log.Write (Layers("nope") Is Nothing) & " " & (Layers(0) Is Nothing) & " " & (Layers(9) Is Nothing) & " " & (Layers(1) Is Layers("a"))
s = ""
For Each lyr In Layers
  s = s & lyr.Name
Next
Log.Write s
Set A = Layers("a")
Layers.Remove A
Log.Write Layers.Count & " " & A.Name & " still open"
On Error Resume Next
Layers.Remove A : Log.Write Err.Number : Err.Clear
Layers.Remove "zzz" : Log.Write Err.Number : Err.Clear
Layers.Remove Layers : Log.Write Err.Number : Err.Clear
Layers.Remove "c"
Layers.Remove 1
Log.Write Layers.Count & " " & Layers(1).Name
)VB");
    EXPECT_EQ(log, (std::vector<std::string>{"4 b c \\data\\d.shp", "True True True True", "abcd",
                                             "3 a still open", "5", "5", "5", "1 d", "closing a",
                                             "closing c", "closing b"}));
    // A layer removing itself from its own host closes once the outermost
    // script has returned; then a kept object fails.
    ComPtr<IDispatch> kept(site_.list.GetAt(0)->GetScriptObject(false));
    // D.Execute runs code in d's own host, where Layer is d. It removes itself, yet still logs its
    // name, and the count drops to 0 at once. D.Name still works in the outer script, a second
    // Remove fails with 5, and "closing d" comes only after everything has returned.
    log =
        Run(uR"VB(
On Error Resume Next
Set D = Layers(1)
D.Execute "Layers.Remove Layer : Log.Write Layer.Name & "" removes itself"""
Log.Write Layers.Count
n = D.Name : Log.Write Hex(Err.Number) : Err.Clear
Layers.Remove D : Log.Write Err.Number
)VB");
    EXPECT_EQ(log, (std::vector<std::string>{"d removes itself", "0", "0", "5", "closing d"}));
    // kept was taken before d closed, so both of its members now fail with 80004005.
    AddItem(u"Kept", kept.Get());
    log =
        Run(uR"VB(
On Error Resume Next
n = Kept.Name : Log.Write Hex(Err.Number) : Err.Clear
Set r = Kept.Records : Log.Write Hex(Err.Number) : Err.Clear
)VB");
    EXPECT_EQ(log, (std::vector<std::string>{"80004005", "80004005"}));
    // Four layers were removed over the two scripts; the site must have been asked to redraw at
    // least that many times.
    EXPECT_GE(site_.refreshes, 4);
}

// ---- every member of the layer, data and geometry interfaces ----

// The twelve interfaces a script reaches through the layers and the data
// objects, each member called as a script calls it over a point layer in
// edit mode, its writable recordset, the geometry of a line and a polygon
// file and a free coordinate system. A member without a row fails.
class EveryDataMember : public LayersObject {
protected:
    void SetUp() override {
        // The factory goes in before the base SetUp opens the four layers, so their Forms get
        // returns a Forms object.
        SetLayerFormsFactory(&CreateLayerForms);
        LayersObject::SetUp();
        for (const char* ext : {".shp", ".shx", ".dbf"}) {
            // With one argument, the files are copied under script/, which the setup scripts open.
            Fixture(std::string("script/lines") + ext);
            Fixture(std::string("script/polys") + ext);
        }
        // The first layer, a, becomes the one the rows edit: pack prompts are answered quietly and
        // edit mode is on.
        auto* layer = static_cast<CShapeLayer*>(site_.list.GetAt(0));
        layer->SetPackUi(&pack_);
        layer->SetCanEdit(true);
        ASSERT_TRUE(layer->SetEditMode(true));
        SetMapSystem(SystemFromPrj("nad27_geographic"));
    }
    void TearDown() override {
        SetLayerFormsFactory(nullptr);
        LayersObject::TearDown();
    }
    // "Interface.Member kind" for every member of the twelve tables.
    static std::vector<std::string> Keys(bool putsToo) {
        std::vector<std::string> keys;
        for (const InterfaceDesc* d :
             {&CScriptLayer::Desc(), &CScriptLayers::Desc(), &CScriptRecordset::Desc(),
              &CScriptFields::Desc(), &CScriptField::Desc(), &CScriptPoint::Desc(),
              &CScriptRect::Desc(), &CScriptPoints::Desc(), &CScriptParts::Desc(),
              &CScriptPolyline::Desc(), &CScriptPolygon::Desc(), &CScriptCoordSys::Desc()})
            for (const MemberDesc& m : d->members) {
                if (!putsToo && m.kind != INVOKE_FUNC && m.kind != INVOKE_PROPERTYGET) continue;
                const char* kind = m.kind == INVOKE_FUNC             ? " call"
                                   : m.kind == INVOKE_PROPERTYGET    ? " get"
                                   : m.kind == INVOKE_PROPERTYPUTREF ? " putref"
                                                                     : " put";
                keys.push_back(text::ToUtf8(d->name + u"." + m.name) + kind);
            }
        return keys;
    }
    struct Row {
        const char* key;       // interface, member, kind
        const char16_t* code;  // leaves its result in v
        const char* expected;  // VBScript: TypeName of an object, else VarType; then Err.Number.
                               // JScript: typeof, or the error's number. Then the lines the
                               // layers' handlers write, each after a '|'
    };
    // Every member key must match exactly one distinct row key; a member that has none fails with
    // "no row for".
    static void ExpectARowForEach(const std::vector<Row>& rows, bool putsToo) {
        std::set<std::string> keys;
        for (const Row& r : rows) keys.insert(r.key);
        for (const std::string& key : Keys(putsToo))
            EXPECT_EQ(keys.count(key), 1u) << "no row for " << key;
    }
    QuietPack pack_;
};

TEST_F(EveryDataMember, FromVBScript) {
    // Rows run in this order and share state: Lyr's name becomes A1, so Clear later logs "closing
    // A1", and Remove of d runs before Clear.
    const std::vector<Row> rows = {
        {"ILayers._NewEnum get", u"For Each o In Ls : v = v + 1 : Next", "2 0"},
        {"ILayers.Count get", u"v = Ls.Count", "3 0"},
        {"ILayers.Extent get", u"Set v = Ls.Extent", "SRect 0"},
        {"ILayers.Item call", u"Set v = Ls.Item(\"b\")", "Layer 0"},
        {"ILayer.FilePath get", u"v = Lyr.FilePath", "8 0"},
        {"ILayer.Extent get", u"Set v = Lyr.Extent", "SRect 0"},
        {"ILayer.Comments get", u"v = Lyr.Comments", "8 0"},
        {"ILayer.Comments put", u"Lyr.Comments = \"c\" : v = Lyr.Comments", "8 0"},
        {"ILayer.Visible get", u"v = Lyr.Visible", "11 0"},
        {"ILayer.Visible put", u"Lyr.Visible = True : v = Lyr.Visible", "11 0"},
        {"ILayer.Name get", u"v = Lyr.Name", "8 0"},
        {"ILayer.Name put", u"Lyr.Name = \"A1\" : v = Lyr.Name", "8 0"},
        {"ILayer.CanEdit get", u"v = Lyr.CanEdit", "11 0"},
        {"ILayer.Editable get", u"v = Lyr.Editable", "11 0"},
        {"ILayer.Editable put", u"Lyr.Editable = True : v = Lyr.Editable", "11 0"},
        {"ILayer.CanIdentify get", u"v = Lyr.CanIdentify", "11 0"},
        {"ILayer.Identifiable get", u"v = Lyr.Identifiable", "11 0"},
        {"ILayer.Identifiable put", u"Lyr.Identifiable = True : v = Lyr.Identifiable", "11 0"},
        {"ILayer.Records get", u"Set v = Lyr.Records", "Recordset 0"},
        {"ILayer.Forms get", u"Set v = Lyr.Forms", "Forms 0"},
        {"ILayer.LayerType get", u"v = Lyr.LayerType", "2 0"},
        {"ILayer.LayerFormat get", u"v = Lyr.LayerFormat", "8 0"},
        {"ILayer.Properties get", u"v = Lyr.Properties(\"FeatureMoving\")", "11 0"},
        {"ILayer.Properties put",
         u"Lyr.Properties(\"FeatureMoving\") = True : v = Lyr.Properties(\"FeatureMoving\")",
         "11 0"},
        // Bookmark 0 is no record (a real one opens the modal feature sheet).
        {"ILayer.Edit call", u"v = Lyr.Edit(0)", "0 5"},
        {"ILayer.Identify call", u"v = Lyr.Identify(1)", "11 0"},
        {"ILayer.Hyperlink call", u"v = Lyr.Hyperlink(1)", "11 0"},
        // Nothing to pass the call on to.
        {"ILayer.Escape call", u"v = Lyr.Escape()", "0 -2147467259"},
        {"ILayer.Execute call", u"v = Lyr.Execute(\"x = 1\")", "0 0"},
        {"IRecordset.Fields get", u"Set v = Rs.Fields", "Fields 0"},
        {"IRecordset.RecordCount get", u"v = Rs.RecordCount", "3 0"},
        {"IRecordset.EOF get", u"v = Rs.EOF", "11 0"},
        {"IRecordset.BOF get", u"v = Rs.BOF", "11 0"},
        {"IRecordset.Bookmark get", u"v = Rs.Bookmark", "3 0"},
        {"IRecordset.Bookmark put", u"Rs.Bookmark = 3 : v = Rs.Bookmark", "3 0"},
        {"IRecordset.IsDeleted get", u"v = Rs.IsDeleted", "11 0"},
        {"IRecordset.CoordinateSystem get", u"Set v = Rs.CoordinateSystem", "Nothing 0"},
        {"IRecordset.CodePage get", u"v = Rs.CodePage", "3 0"},
        {"IRecordset.CodePage put", u"Rs.CodePage = 1252 : v = Rs.CodePage", "3 0"},
        {"IRecordset.Open call", u"v = W.Open(\"\\script\\lines.shp\")", "0 0"},
        {"IRecordset.Close call", u"v = W.Close()", "0 0"},
        {"IRecordset.Create call", u"v = W.Create(\"\\data\\new.shp\", 1)", "0 0"},
        {"IRecordset.MoveFirst call", u"v = Rs.MoveFirst()", "0 0"},
        {"IRecordset.MoveLast call", u"v = Rs.MoveLast()", "0 0"},
        {"IRecordset.MovePrevious call", u"v = Rs.MovePrevious()", "0 0"},
        {"IRecordset.MoveNext call", u"v = Rs.MoveNext()", "0 0"},
        {"IRecordset.Move call", u"v = Rs.Move(2, 1)", "0 0"},
        {"IRecordset.AddNew call", u"v = Rs.AddNew()", "0 0"},
        {"IRecordset.CancelUpdate call", u"v = Rs.CancelUpdate()", "0 0"},
        {"IRecordset.Update call", u"Rs.MoveFirst : Rs.Fields(\"NAME\") = \"u\" : v = Rs.Update()",
         "0 0"},
        {"IRecordset.Supports call", u"v = Rs.Supports(1)", "11 0"},
        {"IRecordset.FindNearestXY call", u"v = Rs.FindNearestXY(5, 5, 100)", "3 0"},
        {"IRecordset.Find call", u"v = Rs.Find(\"[N] = 5\")", "3 0"},
        {"IRecordset.BuildSpatialIndex call", u"v = Rs.BuildSpatialIndex()", "11 0"},
        {"IRecordset.DeleteSpatialIndex call", u"v = Rs.DeleteSpatialIndex()", "11 0"},
        {"IRecordset.Export call", u"v = Rs.Export(\"\\data\\out.csv\")", "11 0"},
        {"IRecordset.Delete call", u"Rs.MoveLast : v = Rs.Delete()", "0 0"},
        {"IRecordset.Pack call", u"v = Rs.Pack()", "11 0"},
        {"IFields._NewEnum get", u"For Each o In Fs : v = v + 1 : Next", "2 0"},
        {"IFields.Count get", u"v = Fs.Count", "3 0"},
        {"IFields.Shape get", u"Rs.MoveFirst : Set v = Fs.Shape", "SPoint 0"},
        {"IFields.Shape putref",
         u"Set P2 = App.CreateAppObject(\"point\") : P2.x = 3 : P2.y = 4 : Set Fs.Shape = P2 : Set "
         u"v = Fs.Shape",
         "SPoint 0"},
        {"IFields.ShapeType get", u"v = Fs.ShapeType", "3 0"},
        {"IFields.Item call", u"Set v = Fs.Item(\"NAME\")", "Field 0"},
        {"IFields.Append call", u"v = W.Fields.Append(\"X\", 5, 8, 2)", "0 0"},
        {"IField.Value get", u"v = F.Value", "8 0"},
        {"IField.Value put", u"F.Value = \"w\" : v = F.Value", "8 0"},
        {"IField.Name get", u"v = F.Name", "8 0"},
        {"IField.Type get", u"v = F.Type", "3 0"},
        {"IField.NumericScale get", u"v = F.NumericScale", "3 0"},
        {"IField.DefinedSize get", u"v = F.DefinedSize", "3 0"},
        {"IField.Precision get", u"v = F.Precision", "3 0"},
        {"IField.IsNull get", u"v = F.IsNull", "11 0"},
        {"IField.Clear call", u"v = F.Clear()", "0 0"},
        {"ISPoint.ShapeType get", u"v = Pt.ShapeType", "3 0"},
        {"ISPoint.x get", u"v = Pt.x", "5 0"},
        {"ISPoint.x put", u"Pt.x = 1 : v = Pt.x", "5 0"},
        {"ISPoint.y get", u"v = Pt.y", "5 0"},
        {"ISPoint.y put", u"Pt.y = 2 : v = Pt.y", "5 0"},
        {"ISPoint.Z get", u"v = Pt.Z", "5 0"},
        {"ISPoint.Z put", u"Pt.Z = 3 : v = Pt.Z", "5 0"},
        {"ISPoint.Measure get", u"v = Pt.Measure", "5 0"},
        {"ISPoint.Measure put", u"Pt.Measure = 4 : v = Pt.Measure", "5 0"},
        {"ISPoint.IsMeasured get", u"v = Pt.IsMeasured", "11 0"},
        {"ISPoint.Extent get", u"Set v = Pt.Extent", "SRect 0"},
        {"ISPoint.CoordinateSystem get", u"Set v = Pt.CoordinateSystem", "CoordSys 0"},
        {"ISPoint.MGRS get", u"v = Gp.MGRS", "8 0"},
        // A grid reference is read only: writing one is not implemented.
        {"ISPoint.MGRS put", u"Gp.MGRS = Gp.MGRS : v = Gp.MGRS", "8 445"},
        {"ISPoint.DistanceTo call", u"v = Pt.DistanceTo(Pt)", "5 0"},
        {"ISPoint.BearingTo call", u"v = Gp.BearingTo(Gp)", "5 0"},
        {"ISRect.Left get", u"v = R.Left", "5 0"},
        {"ISRect.Left put", u"R.Left = 0 : v = R.Left", "5 0"},
        {"ISRect.Right get", u"v = R.Right", "5 0"},
        {"ISRect.Right put", u"R.Right = 10 : v = R.Right", "5 0"},
        {"ISRect.Bottom get", u"v = R.Bottom", "5 0"},
        {"ISRect.Bottom put", u"R.Bottom = 0 : v = R.Bottom", "5 0"},
        {"ISRect.Top get", u"v = R.Top", "5 0"},
        {"ISRect.Top put", u"R.Top = 10 : v = R.Top", "5 0"},
        {"ISRect.Width get", u"v = R.Width", "5 0"},
        {"ISRect.Height get", u"v = R.Height", "5 0"},
        {"ISRect.Ceiling get", u"v = R.Ceiling", "5 0"},
        {"ISRect.Ceiling put", u"R.Ceiling = 5 : v = R.Ceiling", "5 0"},
        {"ISRect.Floor get", u"v = R.Floor", "5 0"},
        {"ISRect.Floor put", u"R.Floor = 1 : v = R.Floor", "5 0"},
        {"ISRect.Depth get", u"v = R.Depth", "5 0"},
        {"ISRect.MinimumMeasure get", u"v = R.MinimumMeasure", "5 0"},
        {"ISRect.MinimumMeasure put", u"R.MinimumMeasure = 1 : v = R.MinimumMeasure", "5 0"},
        {"ISRect.MaximumMeasure get", u"v = R.MaximumMeasure", "5 0"},
        {"ISRect.MaximumMeasure put", u"R.MaximumMeasure = 9 : v = R.MaximumMeasure", "5 0"},
        {"ISRect.MeasureRange get", u"v = R.MeasureRange", "5 0"},
        {"ISRect.Center get", u"Set v = R.Center", "SPoint 0"},
        {"ISRect.CoordinateSystem get", u"Set v = R.CoordinateSystem", "Nothing 0"},
        {"ISRect.Perimeter get", u"v = R.Perimeter", "5 0"},
        {"ISRect.Area get", u"v = R.Area", "5 0"},
        {"ISRect.ScaleRectangle call", u"v = R.ScaleRectangle(2)", "0 0"},
        {"ISRect.Inset call", u"v = R.Inset(1, 1)", "0 0"},
        {"ISRect.Offset call", u"v = R.Offset(1, 1)", "0 0"},
        {"ISRect.IsPointIn call", u"v = R.IsPointIn(Pt)", "11 0"},
        {"ISPoints._NewEnum get", u"For Each o In Pp : v = v + 1 : Next", "2 0"},
        {"ISPoints.ShapeType get", u"v = Pp.ShapeType", "3 0"},
        {"ISPoints.Count get", u"v = Pp.Count", "3 0"},
        {"ISPoints.Extent get", u"Set v = Pp.Extent", "SRect 0"},
        {"ISPoints.CoordinateSystem get", u"Set v = Pp.CoordinateSystem", "CoordSys 0"},
        {"ISPoints.Item call", u"Set v = Pp.Item(1)", "SPoint 0"},
        {"ISParts._NewEnum get", u"For Each o In Pa : v = v + 1 : Next", "2 0"},
        {"ISParts.Count get", u"v = Pa.Count", "3 0"},
        {"ISParts.Item call", u"Set v = Pa.Item(1)", "SPoints 0"},
        {"ISPolyline.Parts get", u"Set v = Ln.Parts", "SParts 0"},
        {"ISPolyline.ShapeType get", u"v = Ln.ShapeType", "3 0"},
        {"ISPolyline.Extent get", u"Set v = Ln.Extent", "SRect 0"},
        {"ISPolyline.CoordinateSystem get", u"Set v = Ln.CoordinateSystem", "CoordSys 0"},
        {"ISPolyline.Length get", u"v = Ln.Length", "5 0"},
        {"ISPolygon.Parts get", u"Set v = Pg.Parts", "SParts 0"},
        {"ISPolygon.ShapeType get", u"v = Pg.ShapeType", "3 0"},
        {"ISPolygon.Extent get", u"Set v = Pg.Extent", "SRect 0"},
        {"ISPolygon.CoordinateSystem get", u"Set v = Pg.CoordinateSystem", "CoordSys 0"},
        {"ISPolygon.Perimeter get", u"v = Pg.Perimeter", "5 0"},
        {"ISPolygon.Area get", u"v = Pg.Area", "5 0"},
        {"ISPolygon.IsPointIn call", u"v = Pg.IsPointIn(Pt)", "11 0"},
        {"ICoordSys.String get", u"v = Cs.String", "8 0"},
        {"ICoordSys.String put", u"Cs.String = Geo.String : v = Cs.String", "8 0"},
        {"ICoordSys.GeographicUnit get", u"v = Cs.GeographicUnit", "3 0"},
        {"ICoordSys.GeographicUnit put", u"Cs.GeographicUnit = 9102 : v = Cs.GeographicUnit",
         "3 0"},
        {"ICoordSys.GeographicName get", u"v = Cs.GeographicName", "8 0"},
        {"ICoordSys.GeographicName put", u"Cs.GeographicName = \"G\" : v = Cs.GeographicName",
         "8 0"},
        {"ICoordSys.Projection get", u"v = Cs.Projection", "3 0"},
        {"ICoordSys.ProjectionUnit get", u"v = Cs.ProjectionUnit", "3 0"},
        {"ICoordSys.ProjectionUnit put", u"Cs.ProjectionUnit = 9001 : v = Cs.ProjectionUnit",
         "3 0"},
        {"ICoordSys.ProjectionName get", u"v = Cs.ProjectionName", "8 0"},
        {"ICoordSys.ProjectionName put", u"Cs.ProjectionName = \"P\" : v = Cs.ProjectionName",
         "8 0"},
        {"ICoordSys.Datum get", u"v = Cs.Datum", "3 0"},
        {"ICoordSys.Datum put", u"Cs.Datum = Geo.Datum : v = Cs.Datum", "3 0"},
        {"ICoordSys.DatumName get", u"v = Cs.DatumName", "8 0"},
        {"ICoordSys.DatumName put", u"Cs.DatumName = \"D\" : v = Cs.DatumName", "8 0"},
        {"ICoordSys.Method get", u"v = Cs.Method", "3 0"},
        {"ICoordSys.Method put", u"Cs.Method = 0 : v = Cs.Method", "3 0"},
        {"ICoordSys.Transform get", u"v = Cs.Transform", "3 0"},
        {"ICoordSys.Transform put", u"Cs.Transform = 0 : v = Cs.Transform", "3 0"},
        {"ICoordSys.SemiMajorAxis get", u"v = Cs.SemiMajorAxis", "5 0"},
        {"ICoordSys.SemiMajorAxis put", u"Cs.SemiMajorAxis = 6378137 : v = Cs.SemiMajorAxis",
         "5 0"},
        {"ICoordSys.Flattening get", u"v = Cs.Flattening", "5 0"},
        {"ICoordSys.Flattening put", u"Cs.Flattening = 298.257223563 : v = Cs.Flattening", "5 0"},
        {"ICoordSys.Parameters get", u"v = Cs.Parameters(\"Scale_Factor\")", "5 0"},
        {"ICoordSys.Parameters put",
         u"Cs.Parameters(\"Scale_Factor\") = 0.9996 : v = Cs.Parameters(\"Scale_Factor\")", "5 0"},
        {"ICoordSys.Update call", u"v = Cs.Update()", "0 0"},
        {"ICoordSys.Export call", u"v = Cs.Export(\"\\data\\cs.prj\")", "11 0"},
        {"ICoordSys.Import call", u"v = Cs.Import(\"\\data\\cs.prj\")", "11 0"},
        {"ICoordSys.Project call", u"Set v = Geo.Project(Pt)", "SPoint 0"},
        {"ICoordSys.LookupCode call", u"v = Cs.LookupCode(\"degree\")", "3 0"},
        {"ICoordSys.LookupConstant call", u"v = Cs.LookupConstant(\"Foot_US\")", "5 0"},
        // Last: they close the layers.
        {"ILayers.Remove call", u"v = Ls.Remove(\"d\")", "0 0|closing d"},
        {"ILayers.Clear call", u"v = Ls.Clear()", "0 0|closing A1|closing b|closing c"},
    };
    // Checks coverage first: every member, puts included, must have a row.
    ExpectARowForEach(rows, true);
    Log().clear();
    CScriptHost& host = Host();
    host.SetScriptState(ScriptState::Started);
    // Builds the objects the rows use. Ls is the layers, Lyr is a with its recordset Rs, field set
    // Fs and field F, and W is a free recordset. Pt is a point and R a 0-to-10 rectangle. Ln is
    // the first line shape, Pa its parts and Pp the first part's points, and Pg is a polygon. Cs
    // is a free coordinate system, and Gp is a point whose system is Geo.
    ASSERT_TRUE(
        host.ExecuteString(uR"VB(
Set Ls = Layers : Set Lyr = Layers(1) : Set Rs = Lyr.Records : Rs.MoveFirst
Set Fs = Rs.Fields : Set F = Fs("NAME")
Set W = App.CreateAppObject("recordset")
Set Pt = App.CreateAppObject("point") : Pt.x = 1 : Pt.y = 2
Set R = App.CreateAppObject("rectangle") : R.Left = 0 : R.Right = 10 : R.Bottom = 0 : R.Top = 10
Set LR = App.CreateAppObject("recordset") : LR.Open "\script\lines.shp" : LR.MoveFirst
Set Ln = LR.Fields.Shape : Set Pa = Ln.Parts : Set Pp = Pa(1)
Set GR = App.CreateAppObject("recordset") : GR.Open "\script\polys.shp" : GR.MoveFirst
Set Pg = GR.Fields.Shape
Set Cs = App.CreateAppObject("coordsys")
Set Gp = App.CreateAppObject("point") : Gp.x = -121.3 : Gp.y = 44.07 : Set Geo = Gp.CoordinateSystem
)VB"));
    // Under On Error Resume Next with v emptied first, a failing member leaves v Empty (VarType 0)
    // and its error in Err.Number. Edit(0), for example, logs "0 5".
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        std::istringstream lines(r.expected);
        Log().clear();
        EXPECT_TRUE(
            host.ExecuteString((u"On Error Resume Next\nv = Empty\n" + std::u16string(r.code) +
                                u"\nIf IsObject(v) Then t = TypeName(v) Else t = VarType(v)\n"
                                u"Log.Write t & \" \" & Err.Number")
                                   .c_str()));
        std::vector<std::string> expected;
        // The first piece is the type and the error; each further piece is a line the layers'
        // handlers wrote.
        for (std::string line; std::getline(lines, line, '|');) expected.push_back(line);
        EXPECT_EQ(Log(), expected);
    }
    host.StopEngine();
}

TEST_F(EveryDataMember, GetsAndMethodsFromJScript) {
    const std::vector<Row> rows = {
        {"ILayers._NewEnum get",
         u"v = 0; for (var e = new Enumerator(Ls); !e.atEnd(); e.moveNext()) v++;", "number"},
        {"ILayers.Count get", u"v = Ls.Count;", "number"},
        {"ILayers.Extent get", u"v = Ls.Extent;", "object"},
        {"ILayers.Item call", u"v = Ls.Item(\"b\");", "object"},
        {"ILayer.FilePath get", u"v = Lyr.FilePath;", "string"},
        {"ILayer.Extent get", u"v = Lyr.Extent;", "object"},
        {"ILayer.Comments get", u"v = Lyr.Comments;", "string"},
        {"ILayer.Visible get", u"v = Lyr.Visible;", "boolean"},
        {"ILayer.Name get", u"v = Lyr.Name;", "string"},
        {"ILayer.CanEdit get", u"v = Lyr.CanEdit;", "boolean"},
        {"ILayer.Editable get", u"v = Lyr.Editable;", "boolean"},
        {"ILayer.CanIdentify get", u"v = Lyr.CanIdentify;", "boolean"},
        {"ILayer.Identifiable get", u"v = Lyr.Identifiable;", "boolean"},
        {"ILayer.Records get", u"v = Lyr.Records;", "object"},
        {"ILayer.Forms get", u"v = Lyr.Forms;", "object"},
        {"ILayer.LayerType get", u"v = Lyr.LayerType;", "number"},
        {"ILayer.LayerFormat get", u"v = Lyr.LayerFormat;", "string"},
        {"ILayer.Properties get", u"v = Lyr.Properties(\"FeatureMoving\");", "boolean"},
        {"ILayer.Edit call", u"v = Lyr.Edit(0);", "error 80070057"},
        {"ILayer.Identify call", u"v = Lyr.Identify(1);", "boolean"},
        {"ILayer.Hyperlink call", u"v = Lyr.Hyperlink(1);", "boolean"},
        {"ILayer.Escape call", u"v = Lyr.Escape();", "error 80004005"},
        {"ILayer.Execute call", u"v = Lyr.Execute(\"x = 1\");", "undefined"},
        {"IRecordset.Fields get", u"v = Rs.Fields;", "object"},
        {"IRecordset.RecordCount get", u"v = Rs.RecordCount;", "number"},
        {"IRecordset.EOF get", u"v = Rs.EOF;", "boolean"},
        {"IRecordset.BOF get", u"v = Rs.BOF;", "boolean"},
        {"IRecordset.Bookmark get", u"v = Rs.Bookmark;", "number"},
        {"IRecordset.IsDeleted get", u"v = Rs.IsDeleted;", "boolean"},
        {"IRecordset.CoordinateSystem get", u"v = Rs.CoordinateSystem;", "object"},
        {"IRecordset.CodePage get", u"v = Rs.CodePage;", "number"},
        {"IRecordset.Open call", u"v = W.Open(\"\\\\script\\\\lines.shp\");", "undefined"},
        {"IRecordset.Close call", u"v = W.Close();", "undefined"},
        {"IRecordset.Create call", u"v = W.Create(\"\\\\data\\\\new.shp\", 1);", "undefined"},
        {"IRecordset.MoveFirst call", u"v = Rs.MoveFirst();", "undefined"},
        {"IRecordset.MoveLast call", u"v = Rs.MoveLast();", "undefined"},
        {"IRecordset.MovePrevious call", u"v = Rs.MovePrevious();", "undefined"},
        {"IRecordset.MoveNext call", u"v = Rs.MoveNext();", "undefined"},
        {"IRecordset.Move call", u"v = Rs.Move(2, 1);", "undefined"},
        {"IRecordset.AddNew call", u"v = Rs.AddNew();", "undefined"},
        {"IRecordset.CancelUpdate call", u"v = Rs.CancelUpdate();", "undefined"},
        {"IRecordset.Update call",
         u"Rs.MoveFirst(); Rs.Fields(\"NAME\").Value = \"u\"; v = Rs.Update();", "undefined"},
        {"IRecordset.Supports call", u"v = Rs.Supports(1);", "boolean"},
        {"IRecordset.FindNearestXY call", u"v = Rs.FindNearestXY(5, 5, 100);", "number"},
        {"IRecordset.Find call", u"v = Rs.Find(\"[N] = 5\");", "number"},
        {"IRecordset.BuildSpatialIndex call", u"v = Rs.BuildSpatialIndex();", "boolean"},
        {"IRecordset.DeleteSpatialIndex call", u"v = Rs.DeleteSpatialIndex();", "boolean"},
        {"IRecordset.Export call", u"v = Rs.Export(\"\\\\data\\\\out.csv\");", "boolean"},
        {"IRecordset.Delete call", u"Rs.MoveLast(); v = Rs.Delete();", "undefined"},
        {"IRecordset.Pack call", u"v = Rs.Pack();", "boolean"},
        {"IFields._NewEnum get",
         u"v = 0; for (var e = new Enumerator(Fs); !e.atEnd(); e.moveNext()) v++;", "number"},
        {"IFields.Count get", u"v = Fs.Count;", "number"},
        {"IFields.Shape get", u"Rs.MoveFirst(); v = Fs.Shape;", "object"},
        {"IFields.ShapeType get", u"v = Fs.ShapeType;", "number"},
        {"IFields.Item call", u"v = Fs.Item(\"NAME\");", "object"},
        {"IFields.Append call", u"v = W.Fields.Append(\"X\", 5, 8, 2);", "undefined"},
        {"IField.Value get", u"v = F.Value;", "string"},
        {"IField.Name get", u"v = F.Name;", "string"},
        {"IField.Type get", u"v = F.Type;", "number"},
        {"IField.NumericScale get", u"v = F.NumericScale;", "number"},
        {"IField.DefinedSize get", u"v = F.DefinedSize;", "number"},
        {"IField.Precision get", u"v = F.Precision;", "number"},
        {"IField.IsNull get", u"v = F.IsNull;", "boolean"},
        {"IField.Clear call", u"v = F.Clear();", "undefined"},
        {"ISPoint.ShapeType get", u"v = Pt.ShapeType;", "number"},
        {"ISPoint.x get", u"v = Pt.x;", "number"},
        {"ISPoint.y get", u"v = Pt.y;", "number"},
        {"ISPoint.Z get", u"v = Pt.Z;", "number"},
        {"ISPoint.Measure get", u"v = Pt.Measure;", "number"},
        {"ISPoint.IsMeasured get", u"v = Pt.IsMeasured;", "boolean"},
        {"ISPoint.Extent get", u"v = Pt.Extent;", "object"},
        {"ISPoint.CoordinateSystem get", u"v = Pt.CoordinateSystem;", "object"},
        {"ISPoint.MGRS get", u"v = Gp.MGRS;", "string"},
        {"ISPoint.DistanceTo call", u"v = Pt.DistanceTo(Pt);", "number"},
        {"ISPoint.BearingTo call", u"v = Gp.BearingTo(Gp);", "number"},
        {"ISRect.Left get", u"v = R.Left;", "number"},
        {"ISRect.Right get", u"v = R.Right;", "number"},
        {"ISRect.Bottom get", u"v = R.Bottom;", "number"},
        {"ISRect.Top get", u"v = R.Top;", "number"},
        {"ISRect.Width get", u"v = R.Width;", "number"},
        {"ISRect.Height get", u"v = R.Height;", "number"},
        {"ISRect.Ceiling get", u"v = R.Ceiling;", "number"},
        {"ISRect.Floor get", u"v = R.Floor;", "number"},
        {"ISRect.Depth get", u"v = R.Depth;", "number"},
        {"ISRect.MinimumMeasure get", u"v = R.MinimumMeasure;", "number"},
        {"ISRect.MaximumMeasure get", u"v = R.MaximumMeasure;", "number"},
        {"ISRect.MeasureRange get", u"v = R.MeasureRange;", "number"},
        {"ISRect.Center get", u"v = R.Center;", "object"},
        {"ISRect.CoordinateSystem get", u"v = R.CoordinateSystem;", "object"},
        {"ISRect.Perimeter get", u"v = R.Perimeter;", "number"},
        {"ISRect.Area get", u"v = R.Area;", "number"},
        {"ISRect.ScaleRectangle call", u"v = R.ScaleRectangle(2);", "undefined"},
        {"ISRect.Inset call", u"v = R.Inset(1, 1);", "undefined"},
        {"ISRect.Offset call", u"v = R.Offset(1, 1);", "undefined"},
        {"ISRect.IsPointIn call", u"v = R.IsPointIn(Pt);", "boolean"},
        {"ISPoints._NewEnum get",
         u"v = 0; for (var e = new Enumerator(Pp); !e.atEnd(); e.moveNext()) v++;", "number"},
        {"ISPoints.ShapeType get", u"v = Pp.ShapeType;", "number"},
        {"ISPoints.Count get", u"v = Pp.Count;", "number"},
        {"ISPoints.Extent get", u"v = Pp.Extent;", "object"},
        {"ISPoints.CoordinateSystem get", u"v = Pp.CoordinateSystem;", "object"},
        {"ISPoints.Item call", u"v = Pp.Item(1);", "object"},
        {"ISParts._NewEnum get",
         u"v = 0; for (var e = new Enumerator(Pa); !e.atEnd(); e.moveNext()) v++;", "number"},
        {"ISParts.Count get", u"v = Pa.Count;", "number"},
        {"ISParts.Item call", u"v = Pa.Item(1);", "object"},
        {"ISPolyline.Parts get", u"v = Ln.Parts;", "object"},
        {"ISPolyline.ShapeType get", u"v = Ln.ShapeType;", "number"},
        {"ISPolyline.Extent get", u"v = Ln.Extent;", "object"},
        {"ISPolyline.CoordinateSystem get", u"v = Ln.CoordinateSystem;", "object"},
        {"ISPolyline.Length get", u"v = Ln.Length;", "number"},
        {"ISPolygon.Parts get", u"v = Pg.Parts;", "object"},
        {"ISPolygon.ShapeType get", u"v = Pg.ShapeType;", "number"},
        {"ISPolygon.Extent get", u"v = Pg.Extent;", "object"},
        {"ISPolygon.CoordinateSystem get", u"v = Pg.CoordinateSystem;", "object"},
        {"ISPolygon.Perimeter get", u"v = Pg.Perimeter;", "number"},
        {"ISPolygon.Area get", u"v = Pg.Area;", "number"},
        {"ISPolygon.IsPointIn call", u"v = Pg.IsPointIn(Pt);", "boolean"},
        {"ICoordSys.String get", u"v = Cs.String;", "string"},
        {"ICoordSys.GeographicUnit get", u"v = Cs.GeographicUnit;", "number"},
        {"ICoordSys.GeographicName get", u"v = Cs.GeographicName;", "string"},
        {"ICoordSys.Projection get", u"v = Cs.Projection;", "number"},
        {"ICoordSys.ProjectionUnit get", u"v = Cs.ProjectionUnit;", "number"},
        {"ICoordSys.ProjectionName get", u"v = Cs.ProjectionName;", "string"},
        {"ICoordSys.Datum get", u"v = Cs.Datum;", "number"},
        {"ICoordSys.DatumName get", u"v = Cs.DatumName;", "string"},
        {"ICoordSys.Method get", u"v = Cs.Method;", "number"},
        {"ICoordSys.Transform get", u"v = Cs.Transform;", "number"},
        {"ICoordSys.SemiMajorAxis get", u"v = Cs.SemiMajorAxis;", "number"},
        {"ICoordSys.Flattening get", u"v = Cs.Flattening;", "number"},
        {"ICoordSys.Parameters get", u"v = Cs.Parameters(\"Scale_Factor\");", "number"},
        {"ICoordSys.Update call", u"v = Cs.Update();", "undefined"},
        {"ICoordSys.Export call", u"v = Cs.Export(\"\\\\data\\\\cs.prj\");", "boolean"},
        {"ICoordSys.Import call", u"v = Cs.Import(\"\\\\data\\\\cs.prj\");", "boolean"},
        {"ICoordSys.Project call", u"v = Geo.Project(Pt);", "object"},
        {"ICoordSys.LookupCode call", u"v = Cs.LookupCode(\"degree\");", "number"},
        {"ICoordSys.LookupConstant call", u"v = Cs.LookupConstant(\"Foot_US\");", "number"},
        {"ILayers.Remove call", u"v = Ls.Remove(\"d\");", "undefined|closing d"},
        {"ILayers.Clear call", u"v = Ls.Clear();", "undefined|closing a|closing b|closing c"},
    };
    ExpectARowForEach(rows, false);
    Log().clear();
    // A separate JScript host; the later statements and rows run in it.
    CScriptHost& host = Host(u"JScript");
    // JScript finds the world's own stand-in "Layers" first: the real one
    // under its own name.
    ASSERT_TRUE(host.AddNamedItem(u"RealLayers", layers_.Get(), 2));
    host.SetScriptState(ScriptState::Started);
    // Statements run one at a time, so the failing one is named. The paths double their
    // backslashes because JScript strings need escapes.
    for (const char16_t* statement : {
             uR"JS(var Ls = RealLayers, Lyr = RealLayers(1), Rs = Lyr.Records;)JS",
             uR"JS(Rs.MoveFirst();)JS",
             uR"JS(var Fs = Rs.Fields, F = Fs("NAME"), W = App.CreateAppObject("recordset");)JS",
             uR"JS(var Pt = App.CreateAppObject("point");)JS",
             uR"JS(Pt.x = 1;)JS",
             uR"JS(Pt.y = 2;)JS",
             uR"JS(var R = App.CreateAppObject("rectangle");)JS",
             uR"JS(R.Left = 0;)JS",
             uR"JS(R.Right = 10;)JS",
             uR"JS(R.Bottom = 0;)JS",
             uR"JS(R.Top = 10;)JS",
             uR"JS(var LR = App.CreateAppObject("recordset");)JS",
             uR"JS(LR.Open("\\script\\lines.shp");)JS",
             uR"JS(LR.MoveFirst();)JS",
             uR"JS(var Ln = LR.Fields.Shape, Pa = Ln.Parts, Pp = Pa(1);)JS",
             uR"JS(var GR = App.CreateAppObject("recordset");)JS",
             uR"JS(GR.Open("\\script\\polys.shp");)JS",
             uR"JS(GR.MoveFirst();)JS",
             uR"JS(var Pg = GR.Fields.Shape, Cs = App.CreateAppObject("coordsys");)JS",
             uR"JS(var Gp = App.CreateAppObject("point");)JS",
             uR"JS(Gp.x = -121.3;)JS",
             uR"JS(Gp.y = 44.07;)JS",
             uR"JS(var Geo = Gp.CoordinateSystem, v;)JS",
         })
        ASSERT_TRUE(host.ExecuteString(statement)) << text::ToUtf8(statement);
    // Any message box raised while building the objects counts as a failure.
    for (const auto& b : Boxes()) ADD_FAILURE() << b;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        Log().clear();
        // A thrown error's number is made unsigned with >>> 0 and printed in hex, so -2147467259
        // becomes 80004005. Here Clear logs "closing a" because these rows never rename the layer.
        EXPECT_TRUE(host.ExecuteString((u"try { v = undefined; " + std::u16string(r.code) +
                                        u" Log.Write(typeof v); } catch (e) { Log.Write(\"error \" "
                                        u"+ (e.number >>> 0).toString(16)); }")
                                           .c_str()));
        std::vector<std::string> expected;
        std::istringstream lines(r.expected);
        for (std::string line; std::getline(lines, line, '|');) expected.push_back(line);
        EXPECT_EQ(Log(), expected);
    }
    host.StopEngine();
}

}  // namespace
}  // namespace scripttest
