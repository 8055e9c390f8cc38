// The layer list: union extents, edit layers, lookups by name and handle.
#include "map/layers/layer_list.h"

#include "platform/win/msgbox.h"
#include "platform/win/winconst.h"
#include "tests/map/map_doubles.h"

namespace {

class LayerList : public MapTest {
protected:
    // Writes a point shapefile named name into the test folder d, one point per string in points
    // (an empty vector gives a file with no points), then opens it from \d\<name>.shp as a new
    // heap layer; the caller takes ownership, here by wrapping it in a unique_ptr for AddTail.
    CTestShapeLayer* Shape(const char* name, std::vector<std::string> points) {
        MakePointShapefile("d", name, points);
        auto* layer = new CTestShapeLayer();
        // EXPECT rather than ASSERT, so a failed open is reported but the layer is still returned
        // and the test goes on.
        EXPECT_TRUE(layer->Open(text::FromUtf8(std::string("\\d\\") + name + ".shp").c_str()));
        return layer;
    }
};

TEST_F(LayerList, FullExtent) {
    CLayerList list;
    CDoubleRect e;
    // An empty list reports no layers used and the inverted rectangle (0,0)-(-1,-1) as its extent.
    EXPECT_EQ(list.GetFullExtent(e, false), 0);
    EXPECT_EQ(e, CDoubleRect(0, 0, -1, -1));

    CTestShapeLayer* a = Shape("a", {"1 2", "3 4"});
    CTestShapeLayer* empty = Shape("empty", {});
    CTestShapeLayer* single = Shape("single", {"7 7"});  // a null extent
    // s_extent belongs to the class, not to one layer, so it is set before the image layer below
    // is built.
    CTestImageLayer::s_extent = CDoubleRect(-5, 0, 0, 20);
    auto* image = new CTestImageLayer(LayerKind::Bitmap);
    image->SetVisible(false);
    list.AddTail(std::unique_ptr<CLayer>(a));
    list.AddTail(std::unique_ptr<CLayer>(empty));
    list.AddTail(std::unique_ptr<CLayer>(single));
    list.AddTail(std::unique_ptr<CLayer>(image));
    // The grid is visible and the tracklog's extent is large, yet no row's expected extent reaches
    // (-100,-100) to (100,100), so neither adds to the union.
    list.GetGrid().SetVisible(true);
    list.GetTracklog().SetExtent(CDoubleRect(-100, -100, 100, 100));

    // Each row gives the visibleOnly flag, a category (-1 calls the overload without one), the
    // count of layers used and the expected union. Row one joins a's (1,2)-(3,4) with the image's
    // (-5,0)-(0,20) into (-5,0)-(3,20), used 2, because empty and single add nothing. Row two
    // drops the hidden image. Category 1 keeps only the image and category 0 only a. In row five,
    // visibleOnly removes the image as well, which leaves no layers and the empty rectangle.
    struct {
        bool visibleOnly;
        int category;
        int used;
        CDoubleRect extent;
    } rows[] = {
        {false, -1, 2, CDoubleRect(-5, 0, 3, 20)}, {true, -1, 1, CDoubleRect(1, 2, 3, 4)},
        {false, 1, 1, CDoubleRect(-5, 0, 0, 20)},  {false, 0, 1, CDoubleRect(1, 2, 3, 4)},
        {true, 1, 0, CDoubleRect(0, 0, -1, -1)},
    };
    for (const auto& r : rows) {
        // The category is passed as a plain int in the table and cast to LayerCategory only for
        // the overload that takes one.
        const int used =
            r.category < 0
                ? list.GetFullExtent(e, r.visibleOnly)
                : list.GetFullExtent(e, r.visibleOnly, static_cast<LayerCategory>(r.category));
        EXPECT_EQ(used, r.used);
        EXPECT_EQ(e, r.extent);
    }
}

TEST_F(LayerList, EditLayers) {
    CLayerList list;
    CTestShapeLayer* points = Shape("p", {"1 1"});
    CTestShapeLayer* points2 = Shape("q", {"2 2"});
    // These names appear in the error texts checked below, and 'Wells' is points.
    points->SetName(u"Wells");
    points2->SetName(u"Springs");
    auto* image = new CTestImageLayer(LayerKind::Bitmap);
    auto* extension = new CTestExtensionLayer();
    list.AddTail(std::unique_ptr<CLayer>(points));
    list.AddTail(std::unique_ptr<CLayer>(points2));
    list.AddTail(std::unique_ptr<CLayer>(image));
    list.AddTail(std::unique_ptr<CLayer>(extension));

    // Classes other than 0, 1 and 2 change nothing.
    EXPECT_EQ(list.SetEditLayer(image), nullptr);
    EXPECT_EQ(list.SetEditLayer(extension), nullptr);
    // Neither refused class put up a message.
    EXPECT_TRUE(MessageTexts().empty());

    points->SetVisible(false);
    // SetEditLayer returns the layer it displaced from the class's slot, which is nothing here.
    // The call also makes the hidden layer visible.
    EXPECT_EQ(list.SetEditLayer(points), nullptr);
    EXPECT_EQ(list.GetEditLayer(DisplayClass::Point), points);
    EXPECT_TRUE(points->IsVisible());
    // Gives the list a current feature on points, so the next step can show that setting the layer
    // again clears it.
    list.SetCurrentFeature(points, 0);

    // The same layer again: off, then on.
    EXPECT_EQ(list.SetEditLayer(points), points);
    // editCalls records each call to the layer's edit switch: on for the first set, then off and
    // on again for the repeat.
    EXPECT_EQ(points->editCalls, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(list.GetCurrentFeatureLayer(), nullptr);

    // Switching off fails: 8018, the new layer still takes the slot.
    CTestShapeLayer::s_failEditOff = true;
    // points is still returned as the displaced layer, even though its switch-off failed.
    EXPECT_EQ(list.SetEditLayer(points2), points);
    EXPECT_EQ(list.GetEditLayer(DisplayClass::Point), points2);
    // Switching on fails: 8022, the slot stays empty.
    CTestShapeLayer::s_failEditOff = false;
    CTestShapeLayer::s_failEditOn = true;
    // points2 switches off without trouble and is returned. The failed switch-on on points then
    // leaves the Point slot empty.
    EXPECT_EQ(list.SetEditLayer(points), points2);
    EXPECT_EQ(list.GetEditLayer(DisplayClass::Point), nullptr);
    // The first text comes from the failed switch-off of 'Wells' before points2 took the slot, and
    // the second from the failed switch-on.
    EXPECT_EQ(MessageTexts(),
              (std::vector<WString>{u"Error changing to read-only mode on layer 'Wells'",
                                    u"Error enabling write mode on layer 'Wells'"}));
    auto log = win::MessageBoxLog();
    // Masking with 0xF0 keeps only the icon bits of the box style. The two failures show different
    // icons but give the same beep.
    EXPECT_EQ(log[0].type & 0xF0, MB_ICONEXCLAMATION);
    EXPECT_EQ(log[1].type & 0xF0, MB_ICONERROR);
    EXPECT_EQ(Beeps(), (std::vector<UINT>{MB_ICONHAND, MB_ICONHAND}));

    // Removing the edit layer empties its slot without switching edit off;
    // closing the layer does that.
    CTestShapeLayer::s_failEditOn = false;
    // With both failure flags cleared, points2 takes the slot normally.
    list.SetEditLayer(points2);
    ASSERT_EQ(list.GetEditLayer(DisplayClass::Point), points2);
    EXPECT_TRUE(list.RemoveLayer(points2));
    EXPECT_EQ(list.GetEditLayer(DisplayClass::Point), nullptr);
    // Four layers were added and one removed. The built-in grid is not among them, and RemoveLayer
    // refuses it below.
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_FALSE(list.RemoveLayer(&list.GetGrid()));
    // ClearEditLayer returns the layer it took out. Image never had one, and the Point slot was
    // emptied by the removal above.
    EXPECT_EQ(list.ClearEditLayer(DisplayClass::Image), nullptr);
    EXPECT_EQ(list.ClearEditLayer(DisplayClass::Point), nullptr);
}

TEST_F(LayerList, FindByNameAndHandle) {
    CLayerList list;
    // Negative items stand for the built-in layers: -2 for the grid and -1 for the tracklog. Item
    // 0 on an empty list gives nullptr.
    EXPECT_EQ(list.LayerFromItem(-2), &list.GetGrid());
    EXPECT_EQ(list.LayerFromItem(-1), &list.GetTracklog());
    EXPECT_EQ(list.LayerFromItem(0), nullptr);
    EXPECT_EQ(list.GetGrid().GetName(), u"Map Grid");
    EXPECT_EQ(list.GetTracklog().GetName(), u"GPS Tracklog");

    // The handle counter is shared by the class, so the next two extension layers are numbered
    // from 30, and FindByHandle(31) below finds ext31.
    CTestExtensionLayer::s_nextHandle = 30;
    auto* ext30 = new CTestExtensionLayer();
    auto* ext31 = new CTestExtensionLayer();
    ext30->SetName(u"$0000001F$");  // a name that looks like a handle
    auto* named = new CTestImageLayer(LayerKind::Bitmap);
    named->SetName(u"$000001F$");  // nine characters
    auto* named11 = new CTestImageLayer(LayerKind::Bitmap);
    named11->SetName(u"$0000001F0$");
    // The order gives indexes 0 named, 1 ext30, 2 named11, 3 ext31.
    list.AddTail(std::unique_ptr<CLayer>(named));
    list.AddTail(std::unique_ptr<CLayer>(ext30));
    list.AddTail(std::unique_ptr<CLayer>(named11));
    list.AddTail(std::unique_ptr<CLayer>(ext31));
    // This name resolves to index 3, which is ext31's slot, not to index 1, where ext30 carries
    // exactly this string. The next line shows the match ignores letter case. The nine-character
    // name then finds named at 0 and the eleven-character one finds named11 at 2, and a name that
    // matches nothing gives -1.
    EXPECT_EQ(list.FindByName(u"$0000001F$"), 3);
    EXPECT_EQ(list.FindByName(u"$0000001f$"), 3);
    EXPECT_EQ(list.FindByName(u"$000001f$"), 0);
    EXPECT_EQ(list.FindByName(u"$0000001F0$"), 2);
    EXPECT_EQ(list.FindByName(u"$00000020$"), -1);
    EXPECT_EQ(list.FindByHandle(31), ext31);
    // Handle 0 finds no layer, and GetAt returns nullptr for an index outside 0 to 3 on either
    // side.
    EXPECT_EQ(list.FindByHandle(0), nullptr);
    EXPECT_EQ(list.GetAt(4), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
}

}  // namespace
