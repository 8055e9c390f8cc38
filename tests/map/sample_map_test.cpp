// The bundled sample map opens without a question and writes itself back.
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "crs/coord_sys.h"
#include "map/layers/layer_factory.h"
#include "map/layers/map_doc.h"
#include "map/layers/raster_layer.h"
#include "tests/map/map_doubles.h"

namespace {

class SampleMap : public MapTest {};

TEST_F(SampleMap, OpensAsShipped) {
    const std::string samples = std::string(ZN_SOURCE_DIR) + "/data/Samples";
    ASSERT_EQ(std::system(("xmllint --noout '" + samples + "/Sample.znm'").c_str()), 0);
    ASSERT_TRUE(ShellIn("Samples", "cp '" + samples + "'/* ."));
    CMapDoc doc;
    // The backslash path names the copy under Samples, so the write-back below overwrites that
    // copy and never the shipped file.
    ASSERT_TRUE(doc.OnOpenDocument(u"\\Samples\\Sample.znm"));
    // An empty message list is what "opens without a question" means here: loading the sample must
    // not raise any prompt or warning text.
    EXPECT_TRUE(MessageTexts().empty());
    // Three empty edit layers, one of each class, above the block groups.
    ASSERT_EQ(doc.GetLayers().GetCount(), 4);
    // Expected layers from index 0 upward; the first three are the empty edit layers, one per
    // display class.
    const struct {
        const char16_t* name;
        DisplayClass displayClass;
    } expected[] = {{u"Points", DisplayClass::Point},
                    {u"Lines", DisplayClass::Line},
                    {u"Polygons", DisplayClass::Polygon},
                    {u"Block groups", DisplayClass::Polygon}};
    for (int i = 0; i < 4; ++i) {
        CLayer* layer = doc.GetLayers().GetAt(i);
        EXPECT_EQ(layer->GetName(), expected[i].name);
        EXPECT_EQ(layer->GetDisplayClass(), expected[i].displayClass);
        // Only the first three layers are the edit layer of their class; for i = 3 the block
        // groups are a polygon layer, but Polygons already holds that role, so the comparison must
        // be false.
        EXPECT_EQ(doc.GetLayers().GetEditLayer(expected[i].displayClass) == layer, i < 3) << i;
        if (i < 3) EXPECT_EQ(DbfGetRecordCount(layer->GetTable()), 0);
    }
    ASSERT_NE(doc.GetMapCoordSys(), nullptr);
    EXPECT_EQ(doc.GetMapCoordSys()->GetProjectionCode(), 43000);
    CDoubleRect full;
    // The call must report 1 and fill full; the map extent read from the file has to equal that
    // extent exactly.
    ASSERT_EQ(doc.GetLayers().GetFullExtent(full, false), 1);
    EXPECT_EQ(doc.GetMapExtent(), full);
    // Writing back over the copy and comparing it byte for byte with the shipped file checks that
    // a load and save lose or reorder nothing.
    ASSERT_TRUE(doc.WriteMapFile(u"\\Samples\\Sample.znm"));
    std::ifstream shipped(samples + "/Sample.znm", std::ios::binary);
    std::string original((std::istreambuf_iterator<char>(shipped)),
                         std::istreambuf_iterator<char>());
    EXPECT_EQ(Get("Samples/Sample.znm"), original);
}

}  // namespace

namespace {

// The harbour chart: a MrSID image with its world file and projection.
TEST_F(SampleMap, TheHarbourChartOpensAsShipped) {
    const std::string samples = std::string(ZN_SOURCE_DIR) + "/data/Samples";
    ASSERT_EQ(std::system(("xmllint --noout '" + samples + "/Harbour.znm'").c_str()), 0);
    ASSERT_TRUE(ShellIn("Samples", "cp '" + samples + "'/* ."));
    // The raster kinds are set to their built-in layer classes before opening, so the chart's
    // layer comes from them.
    for (LayerKind kind : {LayerKind::Bitmap, LayerKind::Jpeg, LayerKind::Rpf, LayerKind::Sid})
        UseBuiltInLayerClass(kind);
    CMapDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(u"\\Samples\\Harbour.znm"));
    EXPECT_TRUE(MessageTexts().empty());
    ASSERT_EQ(doc.GetLayers().GetCount(), 1);
    CLayer* layer = doc.GetLayers().GetAt(0);
    EXPECT_EQ(layer->GetKind(), LayerKind::Sid);
    ASSERT_NE(doc.GetMapCoordSys(), nullptr);
    // The chart carries its own projection, so its code must differ from the one the plain sample
    // map uses.
    EXPECT_NE(doc.GetMapCoordSys()->GetProjectionCode(), 43000);
    CDoubleRect full;
    ASSERT_EQ(doc.GetLayers().GetFullExtent(full, false), 1);
    EXPECT_NEAR(full.xmin, 311716.682047852, 1e-6);
    EXPECT_NEAR(full.ymax, 835165.250017431, 1e-6);
    // The width must be 618 times 1.05209570378065, about 650.20, and the height below 1265 times
    // the same factor, about 1330.90; xmin and ymax fix the top-left corner.
    EXPECT_NEAR(full.xmax - full.xmin, 618 * 1.052095703780650, 1e-6);
    EXPECT_NEAR(full.ymax - full.ymin, 1265 * 1.052095703780650, 1e-6);
}

}  // namespace
