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
            const std::string cmd = std::string("cd '") + Host("data") + "' && shpcreate " + name +
                                    " point >/dev/null && shpadd " + name + " 1 2 >/dev/null && dbfcreate " +
                                    name + " -s NAME 10 >/dev/null && dbfadd " + name + ".dbf p >/dev/null";
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
            PutFile(std::string("data/") + name + ".prj",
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
constexpr const char* kLogVia = "Sub Log(t)\nApplication.UserProperties(\"said\") = Application.UserProperties(\"said\") & t & \"|\"\nEnd Sub";

TEST_F(MapLifetime, ALayerRemovedByItsObjectFailsFromThenOn) {
    Layer("a", R"(OnClose="Log &quot;close &quot; &amp; Layer.Name")", kLogVia);
    ASSERT_TRUE(Run("Set L = Map.AddLayerFromFile(\"\\data\\a.shp\")\nMap.AddLayerFromFile \"\\data\\b.shp\""));
    EXPECT_EQ(Text("Map.Layers.Count & \" \" & (L Is Map.Layers(\"a\")) & \" \" & L.Name"), "2 True a");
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
    ASSERT_TRUE(Run("Map.AddLayerFromFile \"\\data\\b.shp\"\nok = Map.Save(\"\\data\\second.znm\")\nMap.Clear"));
    EXPECT_EQ(Text("Map.Layers.Count"), "0");
    Layer("a",
          R"(OnOpen="Log &quot;open a&quot; : If Application.UserProperties(&quot;again&quot;) = 1 Then Application.UserProperties(&quot;again&quot;) = 0 : Log CStr(Map.Open(&quot;\data\second.znm&quot;)) : Log Map.Layers.Count" OnClose="Log &quot;close a&quot; : Log Layer.Name")",
          kLogVia);
    // From OnOpen, while the layer is being added.
    ASSERT_TRUE(Run("Application.UserProperties(\"again\") = 1\nSet A = Map.AddLayerFromFile(\"\\data\\a.shp\")"));
    EXPECT_EQ(Text("Application.UserProperties(\"said\")"), "open a|True|1|");
    NoBoxes();
    ASSERT_TRUE(Run("Application.UserProperties(\"said\") = \"\""));
    // From the layer's own host: the map goes while that host runs.
    ASSERT_TRUE(Run("Map.Clear\nSet A = Map.AddLayerFromFile(\"\\data\\a.shp\")\nok = Map.Save(\"\\data\\third.znm\")\nA.Execute \"Log CStr(Map.Open(\"\"\\data\\second.znm\"\")) & \"\" \"\" & Layer.Name\"\nn = Map.Layers.Count"));
    // The first a (added to the map opened from its OnOpen) closes after
    // the script that cleared its map, as does the second.
    EXPECT_EQ(Text("Application.UserProperties(\"said\")"), "open a|True a|close a|a|close a|a|");
    EXPECT_EQ(Text("n & \" \" & Map.Layers(1).Name"), "1 b.shp");
    EXPECT_EQ(Error("n = A.Name"), E_FAIL);
    NoBoxes();
}

TEST_F(MapLifetime, AnOnCloseHandlerRemovingItsOwnLayer) {
    Layer("a", R"(OnClose="On Error Resume Next : Map.Layers.Remove Layer : Log &quot;remove &quot; &amp; Err.Number")", kLogVia);
    ASSERT_TRUE(Run("Set A = Map.AddLayerFromFile(\"\\data\\a.shp\")\nMap.AddLayerFromFile \"\\data\\b.shp\""));
    ASSERT_TRUE(Run("Map.Layers.Clear"));
    // It has left the list already: nothing to remove.
    EXPECT_EQ(Text("Application.UserProperties(\"said\") & Map.Layers.Count"), "remove 5|0");
    EXPECT_EQ(Error("n = A.Name"), E_FAIL);
    NoBoxes();
}

// A point and the map's system object kept across a map that replaced the
// system: the point keeps its coordinates, what needs the system fails.
TEST_F(MapLifetime, GeometryAndTheSystemOfAReplacedMap) {
    ASSERT_TRUE(Run("Map.AddLayerFromFile \"\\data\\b.shp\"\nok = Map.Save(\"\\data\\second.znm\")"));
    ASSERT_TRUE(Run("Set P = CreateAppObject(\"point\") : P.x = 15 : P.y = 52\nSet CS = Map.CoordinateSystem"));
    EXPECT_EQ(Text("(CS Is Map.CoordinateSystem) & \" \" & (P.CoordinateSystem Is CS) & \" \" & Len(P.MGRS)"), "True True 15");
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
