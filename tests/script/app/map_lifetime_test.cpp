// Script objects kept across what closes the layers and systems they stand
// for, in the program's frame: layers removed by object, from their own
// handlers and from their own hosts, maps opened and cleared while layer
// scripts run, points and systems of a map that was replaced. Nothing may
// crash or touch what is gone (the asan preset runs these too).
#include "app_world.h"
#include "tests/support/run_command.h"

namespace apptest {
namespace {

class MapLifetime : public AppWorld {
protected:
    void SetUp() override {
        AppWorld::SetUp();
        OpenFrame();
        Connect();
        // Points a, b and c in \data.
        for (const char* name : {"a", "b", "c"}) {
            PutFile(std::string("data/") + name + ".keep", "");
            const std::string cmd =
                std::string("cd '") + Host("data") + "' && shpcreate " + name +
                " point >/dev/null && shpadd " + name + " 1 2 >/dev/null && dbfcreate " + name +
                " -s NAME 10 >/dev/null && dbfadd " + name + ".dbf p >/dev/null";
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
            PutFile(
                std::string("data/") + name + ".prj",
                "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,"
                "298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]");
        }
    }
    void NoBoxes() {
        for (const auto& box : win::MessageBoxLog()) ADD_FAILURE() << text::ToUtf8(box.text);
        win::ClearMessageBoxLog();
    }
    // A layer file beside the shapefile: a script element and the LAYER's
    // attributes. Its handlers log through the global host's Log.
    void Layer(const std::string& name, const std::string& attributes, std::string script = "") {
        for (size_t at = script.find('&'); at != std::string::npos; at = script.find('&', at + 1))
            script.replace(at, 1, "&amp;");
        PutFile("data/" + name + ".znl", "<Zarnip><SCRIPT language=\"VBScript\">" + script +
                                             "</SCRIPT><LAYER name=\"" + name + "\" " + attributes +
                                             "/></Zarnip>");
    }
};

// The layer's handlers reach the global host through the Application.
constexpr const char* kLogVia =
    "Sub Log(t)\nApplication.UserProperties(\"said\") = Application.UserProperties(\"said\") & t & "
    "\"|\"\nEnd Sub";

TEST_F(MapLifetime, ALayerRemovedByItsObjectFailsFromThenOn) {
    Layer("a", R"(OnClose="Log &quot;close &quot; &amp; Layer.Name")", kLogVia);
    ASSERT_TRUE(Run(
        "Set L = Map.AddLayerFromFile(\"\\data\\a.shp\")\nMap.AddLayerFromFile \"\\data\\b.shp\""));
    EXPECT_EQ(Text("Map.Layers.Count & \" \" & (L Is Map.Layers(\"a\")) & \" \" & L.Name"),
              "2 True a");
    ASSERT_TRUE(Run("Map.Layers.Remove L"));
    EXPECT_EQ(Text("Application.UserProperties(\"said\")"), "close a|");
    EXPECT_EQ(Error("n = L.Name"), E_FAIL);
    EXPECT_EQ(Error("Map.Layers.Remove L"), kInvalidArg);
    EXPECT_EQ(Error("ok = Map.Select(L, 1)"), kInvalidArg);
    EXPECT_EQ(Text("Map.Layers.Count & \" \" & Map.Layers(1).Name"), "1 b.shp");
    NoBoxes();
}

// A layer's handler closing the map under it, and a layer's own host
// opening another map: the layer leaves at once and closes when the
// outermost script has returned.
TEST_F(MapLifetime, MapsOpenedAndClearedFromLayerScripts) {
    ASSERT_TRUE(
        Run("Map.AddLayerFromFile \"\\data\\b.shp\"\nok = "
            "Map.Save(\"\\data\\second.znm\")\nMap.Clear"));
    EXPECT_EQ(Text("Map.Layers.Count"), "0");
    Layer(
        "a",
        R"(OnOpen="Log &quot;open a&quot; : If Application.UserProperties(&quot;again&quot;) = 1 Then Application.UserProperties(&quot;again&quot;) = 0 : Log CStr(Map.Open(&quot;\data\second.znm&quot;)) : Log Map.Layers.Count" OnClose="Log &quot;close a&quot; : Log Layer.Name")",
        kLogVia);
    // From OnOpen, while the layer is being added.
    ASSERT_TRUE(
        Run("Application.UserProperties(\"again\") = 1\nSet A = "
            "Map.AddLayerFromFile(\"\\data\\a.shp\")"));
    EXPECT_EQ(Text("Application.UserProperties(\"said\")"), "open a|True|1|");
    NoBoxes();
    ASSERT_TRUE(Run("Application.UserProperties(\"said\") = \"\""));
    // From the layer's own host: the map goes while that host runs.
    ASSERT_TRUE(
        Run("Map.Clear\nSet A = Map.AddLayerFromFile(\"\\data\\a.shp\")\nok = "
            "Map.Save(\"\\data\\third.znm\")\nA.Execute \"Log "
            "CStr(Map.Open(\"\"\\data\\second.znm\"\")) & \"\" \"\" & Layer.Name\"\nn = "
            "Map.Layers.Count"));
    // The first a (added to the map opened from its OnOpen) closes after
    // the script that cleared its map, as does the second.
    EXPECT_EQ(Text("Application.UserProperties(\"said\")"), "open a|True a|close a|a|close a|a|");
    EXPECT_EQ(Text("n & \" \" & Map.Layers(1).Name"), "1 b.shp");
    EXPECT_EQ(Error("n = A.Name"), E_FAIL);
    NoBoxes();
}

TEST_F(MapLifetime, AnOnCloseHandlerRemovingItsOwnLayer) {
    Layer(
        "a",
        R"(OnClose="On Error Resume Next : Map.Layers.Remove Layer : Log &quot;remove &quot; &amp; Err.Number")",
        kLogVia);
    ASSERT_TRUE(Run(
        "Set A = Map.AddLayerFromFile(\"\\data\\a.shp\")\nMap.AddLayerFromFile \"\\data\\b.shp\""));
    ASSERT_TRUE(Run("Map.Layers.Clear"));
    // It has left the list already: nothing to remove.
    EXPECT_EQ(Text("Application.UserProperties(\"said\") & Map.Layers.Count"), "remove 5|0");
    EXPECT_EQ(Error("n = A.Name"), E_FAIL);
    NoBoxes();
}

// Edits through Layer.Records in edit mode, then edit mode ends and autopack
// renumbers the records under the recordset and the objects taken from it:
// the files read back whole in other tools, and nothing the script kept
// reads or writes a record by its old number.
TEST_F(MapLifetime, LayerRecordsEditedThenAutopacked) {
    ASSERT_TRUE(Run(R"(Set L = Map.AddLayerFromFile("\data\a.shp")
L.Editable = True
Set rs = L.Records
Set P = CreateAppObject("point")
rs.AddNew : P.x = 5 : P.y = 6 : Set rs.Fields.Shape = P : rs.Fields("NAME") = "q" : rs.Update
rs.AddNew : P.x = 7 : P.y = 8 : Set rs.Fields.Shape = P : rs.Fields("NAME") = "r" : rs.Update
rs.MoveFirst : rs.Delete
rs.MoveNext : Set F = rs.Fields("NAME") : Set Fs = rs.Fields : Set S = rs.Fields.Shape
rs.Fields("NAME") = "pending")"));
    EXPECT_EQ(Text("L.Editable & \" \" & rs.RecordCount & \" \" & rs.Bookmark & \" \" & F.Value & "
                   "\" \" & S.x"),
              "True 3 2 pending 5");
    ASSERT_TRUE(Run("L.Editable = False"));
    EXPECT_EQ(Text("L.Editable & \" \" & rs.RecordCount & \" \" & S.x & \" \" & S.y"),
              "False 2 5 6");
    EXPECT_EQ(Text("rs.BOF & \" \" & rs.EOF"), "True True");
    EXPECT_EQ(Error("v = F.Value"), E_FAIL);
    EXPECT_EQ(Error("n = Fs.Count"), E_FAIL);
    EXPECT_EQ(Error("F.Value = \"late\""), E_FAIL);
    EXPECT_EQ(Error("rs.MoveFirst"), S_OK);
    EXPECT_EQ(Text("rs.Fields(\"NAME\") & \" \" & rs.Fields.Shape.x"), "pending 5");
    EXPECT_EQ(Error("rs.MoveNext"), S_OK);
    EXPECT_EQ(Text("rs.Fields(\"NAME\") & \" \" & rs.Fields.Shape.y"), "r 8");
    NoBoxes();

    const std::string dbf = testsupport::RunCommand("dbfdump '" + Host("data/a.dbf") + "' 2>&1");
    const std::string shp = testsupport::RunCommand("shpdump '" + Host("data/a.shp") + "' 2>&1");
    const std::string ogr =
        testsupport::RunCommand("ogrinfo -al -q '" + Host("data/a.shp") + "' 2>&1");
    // The deleted first row is gone; the edit left pending was written
    // before the records were renumbered, into its own record.
    EXPECT_EQ(dbf, "NAME       \npending    \nr          \n");
    EXPECT_NE(shp.find("# of Shapes: 2\n"), std::string::npos) << shp;
    EXPECT_NE(shp.find("Shape:0 (Point)  nVertices=1, nParts=0\n  Bounds:(5,6, 0)\n      to (5,6, "
                       "0)\n     (5,6, 0)"),
              std::string::npos)
        << shp;
    EXPECT_NE(shp.find("Shape:1 (Point)  nVertices=1, nParts=0\n  Bounds:(7,8, 0)\n      to (7,8, "
                       "0)\n     (7,8, 0)"),
              std::string::npos)
        << shp;
    EXPECT_NE(ogr.find("OGRFeature(a):0\n  NAME (String) = pending\n  POINT (5 "
                       "6)\n\nOGRFeature(a):1\n  NAME (String) = r\n  POINT (7 8)\n"),
              std::string::npos)
        << ogr;
    EXPECT_EQ(ogr.find("OGRFeature(a):2"), std::string::npos) << ogr;
}

// A script opening a map that edits the layers the map it replaces was
// editing: the replaced layers write their edits and give their files up
// for writing at once, though they close only when the script returns, so
// the new map's layers edit them in the same script. Their handlers see
// the order they saw before.
TEST_F(MapLifetime, AMapEditingTheSameLayersOpenedFromAScript) {
    Layer(
        "a",
        R"(OnClose="Log &quot;close &quot; &amp; Layer.Name &amp; &quot; &quot; &amp; Layer.Records.RecordCount")",
        kLogVia);
    ASSERT_TRUE(Run(R"(Set L = Map.AddLayerFromFile("\data\a.shp")
L.Editable = True
ok = Map.Save("\data\editing.znm")
Set rs = L.Records
rs.AddNew : rs.Fields("NAME") = "kept" : rs.Update)"));
    ASSERT_TRUE(Run(R"(ok = Map.Open("\data\editing.znm")
Set N = Map.Layers(1)
e = N.Editable
Set rs2 = N.Records
rs2.AddNew : rs2.Fields("NAME") = "new" : rs2.Update
c = rs2.RecordCount)"));
    EXPECT_EQ(Text("ok & \" \" & e & \" \" & c & \" \" & (N Is L)"), "True True 3 False");
    EXPECT_EQ(Text("Application.UserProperties(\"said\")"), "close a 2|");
    EXPECT_EQ(Error("n = L.Name"), E_FAIL);
    NoBoxes();
    ASSERT_TRUE(Run("N.Editable = False"));
    EXPECT_EQ(testsupport::RunCommand("dbfdump '" + Host("data/a.dbf") + "' 2>&1"),
              "NAME       \np          \nkept       \nnew        \n");
}

// A point and the map's system object kept across a map that replaced the
// system: the point keeps its coordinates, what needs the system fails.
TEST_F(MapLifetime, GeometryAndTheSystemOfAReplacedMap) {
    ASSERT_TRUE(
        Run("Map.AddLayerFromFile \"\\data\\b.shp\"\nok = Map.Save(\"\\data\\second.znm\")"));
    ASSERT_TRUE(Run(
        "Set P = CreateAppObject(\"point\") : P.x = 15 : P.y = 52\nSet CS = Map.CoordinateSystem"));
    EXPECT_EQ(Text("(CS Is Map.CoordinateSystem) & \" \" & (P.CoordinateSystem Is CS) & \" \" & "
                   "Len(P.MGRS)"),
              "True True 15");
    ASSERT_TRUE(Run("ok = Map.Open(\"\\data\\second.znm\")"));
    EXPECT_EQ(Text("ok & \" \" & P.x & \" \" & (CS Is Map.CoordinateSystem)"), "True 15 False");
    EXPECT_EQ(Error("m = P.MGRS"), E_FAIL);
    EXPECT_EQ(Error("s = CS.String"), E_FAIL);
    EXPECT_EQ(Error("s = P.CoordinateSystem.String"), E_FAIL);
    EXPECT_EQ(Text("Len(Map.CoordinateSystem.String) > 0"), "True");
    NoBoxes();
}

}  // namespace
}  // namespace apptest
