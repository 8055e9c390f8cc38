// The feature layer base: label field, hyperlinks and the property sheet.
#include "map/layers/feature_layer.h"

#include "platform/win/msgbox.h"
#include "tests/map/map_doubles.h"

namespace {

class FeatureLayer : public MapTest {};

// Each row pairs a field list with the index FindLabelField is expected to return; {AREA, NAM}
// expects 1, while {AREA, PERIMETER} and the empty list both expect 0.
TEST_F(FeatureLayer, LabelField) {
    struct {
        std::vector<WString> fields;
        int expected;
    } rows[] = {
        {{u"ID", u"STREET_NAME", u"TITLE"}, 1},
        {{u"ROAD_ID", u"NAME"}, 0},
        {{u"AREA", u"PERIMETER"}, 0},
        {{u"AREA", u"NAM"}, 1},
        {{u"AREA", u"X_NAM"}, 1},
        {{u"AREA", u"TEXT"}, 1},
        {{u"AREA", u"Label"}, 1},
        {{u"AREA", u"PARCEL_ID", u"NAME"}, 1},
        {{}, 0},
    };
    for (const auto& r : rows) {
        CFieldsLayer layer(r.fields);
        // The failure message names the last field, or empty text when the list has none, so
        // back() is never called on an empty vector.
        EXPECT_EQ(layer.FindLabelField(), r.expected)
            << text::ToUtf8(r.fields.empty() ? u"" : r.fields.back());
    }
}

TEST_F(FeatureLayer, Hyperlinks) {
    // The photo must exist under d so that "Photo.JPG", relative to the layer's folder \d, opens
    // as the file \d\photo.jpg despite its different case.
    Put("d/photo.jpg", "jpeg");
    struct {
        const WChar* link;
        int record;
        int field;
        bool result;
        const WChar* url;
        const WChar* file;
        bool message;
    } rows[] = {
        {u"HTTP://example.org/a", 1, 0, true, u"HTTP://example.org/a", nullptr, false},
        {u"https://example.org/b", 1, 0, true, u"https://example.org/b", nullptr, false},
        {u"Photo.JPG", 1, 0, true, nullptr, u"\\d\\photo.jpg", false},
        {u"\\d\\photo.jpg", 1, 0, true, nullptr, u"\\d\\photo.jpg", false},
        {u"missing.jpg", 1, 0, false, nullptr, nullptr, true},
        {u"Photo.JPG", 0, 0, false, nullptr, nullptr, false},
        {u"Photo.JPG", 1, -1, false, nullptr, nullptr, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(text::ToUtf8(r.link));
        // The shell and message box logs are cleared for each row, so each expectation sees only
        // that row's calls.
        shell_.urls.clear();
        shell_.files.clear();
        win::ClearMessageBoxLog();
        CFieldsLayer layer({u"LINK"}, {r.link});
        layer.SetPath(u"\\d\\points.shp");
        layer.SetHyperlinkField(r.field);
        // Record 0 or field -1 expects false with no shell call and no message; a missing file
        // expects false plus one message that names its full path.
        EXPECT_EQ(layer.OpenHyperlink(nullptr, r.record), r.result);
        EXPECT_EQ(shell_.urls, r.url ? std::vector<WString>{r.url} : std::vector<WString>{});
        EXPECT_EQ(shell_.files, r.file ? std::vector<WString>{r.file} : std::vector<WString>{});
        if (r.message)
            EXPECT_EQ(MessageTexts(),
                      std::vector<WString>{u"The file '\\d\\missing.jpg' doesn't exist."});
        else
            EXPECT_TRUE(MessageTexts().empty());
    }
}

TEST_F(FeatureLayer, PropertySheetAndIdentify) {
    CFieldsLayer shape({u"A"});
    shape.SetKind(LayerKind::Shape);
    EXPECT_TRUE(shape.ShowFeatureProperties(nullptr, 5));
    shell_.sheetResult = false;
    EXPECT_FALSE(shape.EditFeatureProperties(nullptr, 3));
    ASSERT_EQ(shell_.sheets.size(), 2u);
    // A shape layer's sheet gets one less than the record passed (5 gives 4, 3 gives 2); mode 1 is
    // for showing, 2 for editing, and editing returns the shell's sheetResult.
    EXPECT_EQ(shell_.sheets[0].record, 4);
    EXPECT_EQ(shell_.sheets[0].mode, 1);
    EXPECT_EQ(shell_.sheets[1].record, 2);
    EXPECT_EQ(shell_.sheets[1].mode, 2);

    CFieldsLayer extension({u"A"});
    extension.SetKind(LayerKind::Extension);
    EXPECT_FALSE(extension.ShowFeatureProperties(nullptr, 5));
    EXPECT_FALSE(extension.EditFeatureProperties(nullptr, 5));
    // The extension layer opens no sheet and returns false from both calls, yet only one identify
    // is logged, with record 5 unshifted.
    ASSERT_EQ(shell_.identified.size(), 1u);
    EXPECT_EQ(shell_.identified[0].second, 5);
    EXPECT_EQ(shell_.sheets.size(), 2u);
}

}  // namespace
