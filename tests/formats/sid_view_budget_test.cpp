// The work of a MrSID view: a draw past its work budget keeps the pieces it
// decoded and says so, and a draw of a file whose tiles are too large to
// keep decodes each tile from the mark before the places a piece needs
// instead of from the tile's start for every piece.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/sid/sid_decode.h"
#include "formats/sid/sid_memory.h"
#include "formats/sid/sid_reader.h"
#include "platform/gdi/gdi.h"
#include "tests/formats/sid_test_writer.h"
#include "tests/platform/fs_test_root.h"

namespace {

std::string Sample() {
    std::ifstream in(std::string(ZN_TEST_DATA) + "/mrsid/n13250i.sid", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SidViewBudgetTest : public DeviceRootTest {
protected:
    void SetUp() override {
        DeviceRootTest::SetUp();
        Put("chart.sid", Sample());
    }

    // The bitmap's rows top first, each of width x bytes per pixel.
    static std::vector<std::string> Rows(HBITMAP bitmap, int width, int height, int bytesPerPixel) {
        DIBSECTION ds{};
        EXPECT_EQ(GetObject(bitmap, sizeof ds, &ds), static_cast<int>(sizeof ds));
        std::vector<std::string> rows;
        const auto* bits = static_cast<const char*>(ds.dsBm.bmBits);
        for (int y = 0; y < height; ++y) {
            const int stored = ds.dsBmih.biHeight > 0 ? ds.dsBmih.biHeight - 1 - y : y;
            rows.emplace_back(bits + static_cast<size_t>(stored) * ds.dsBm.bmWidthBytes,
                              static_cast<size_t>(width) * bytesPerPixel);
        }
        return rows;
    }
    static void Fill(HBITMAP bitmap, uint8_t value) {
        DIBSECTION ds{};
        ASSERT_EQ(GetObject(bitmap, sizeof ds, &ds), static_cast<int>(sizeof ds));
        std::memset(ds.dsBm.bmBits, value,
                    static_cast<size_t>(ds.dsBm.bmWidthBytes) * ds.dsBm.bmHeight);
    }
};

// The whole chart at full resolution is drawn in pieces of 512 x 512
// pixels, top-left first. With half the work the whole draw takes, the draw
// ends past its budget: the first piece is as the whole draw gives it, the
// last one is untouched, the view stays and draws whole with its own budget.
TEST_F(SidViewBudgetTest, ADrawPastItsBudgetKeepsThePiecesDecodedAndItsView) {
    CSidReader reader;
    ASSERT_TRUE(reader.Open(u"\\chart.sid"));
    ASSERT_TRUE(reader.SelectView(0, nullptr, -1));
    const int w = reader.GetOutputWidth(), h = reader.GetOutputHeight();
    ASSERT_GT(w, 512);
    ASSERT_GT(h, 1024);
    ASSERT_NE(reader.CreateBitmap(w, h), nullptr);
    uint64_t before = SidWorkDone();
    ASSERT_TRUE(reader.Draw(nullptr, nullptr));
    const uint64_t whole = SidWorkDone() - before;
    const std::vector<std::string> full = Rows(reader.GetBitmap(), w, h, 3);

    Fill(reader.GetBitmap(), 0xAB);
    before = SidWorkDone();
    EXPECT_FALSE(reader.Draw(nullptr, nullptr, whole / 2));
    EXPECT_EQ(reader.GetStatus(), kSidTooCostly);
    EXPECT_TRUE(reader.HasView());
    // The budget is looked at between steps: it is passed by little.
    EXPECT_LE(SidWorkDone() - before, whole / 2 + whole / 10);
    const std::vector<std::string> part = Rows(reader.GetBitmap(), w, h, 3);
    for (int y = 0; y < 512; ++y)
        ASSERT_EQ(part[y].substr(0, 512 * 3), full[y].substr(0, 512 * 3)) << y;
    for (int y = 1024; y < h; ++y)
        ASSERT_EQ(part[y].substr(512 * 3), std::string(static_cast<size_t>(w - 512) * 3, '\xAB'))
            << y;

    Fill(reader.GetBitmap(), 0xAB);
    EXPECT_TRUE(reader.Draw(nullptr, nullptr));
    EXPECT_EQ(Rows(reader.GetBitmap(), w, h, 3), full);
    reader.Close();
    EXPECT_EQ(SidGetMemoryCounters().blocks, 0u);
}

// One decode past its budget ends with kSidTooCostly, its descriptor closed
// and its memory freed; without a budget, or with what it needs, it
// decodes.
TEST_F(SidViewBudgetTest, ADecodePastItsBudgetEndsAndFreesItsMemory) {
    int bands, levels, width, height;
    ASSERT_EQ(SidReadImageInfo("\\chart.sid", &bands, &levels, &width, &height, nullptr), kSidOk);
    std::vector<uint8_t> px(static_cast<size_t>(width) * height * bands);
    auto decode = [&](uint64_t budget) {
        SidImage* image = nullptr;
        EXPECT_EQ(
            SidOpenImage("\\chart.sid", &image, 0, 0, width - 1, 0, height - 1, width * bands),
            kSidOk);
        const int status = SidDecodeRegion("\\chart.sid", image, nullptr, px.data(), {}, budget);
        if (status == kSidOk) SidCloseImage(image);
        EXPECT_EQ(SidGetMemoryCounters().blocks, 0u);
        return status;
    };
    const uint64_t before = SidWorkDone();
    ASSERT_EQ(decode(UINT64_MAX), kSidOk);
    const uint64_t work = SidWorkDone() - before;
    const struct {
        uint64_t budget;
        int status;
    } cases[] = {{0, kSidTooCostly},
                 {1000, kSidTooCostly},
                 {work / 2, kSidTooCostly},
                 {work + work / 10, kSidOk},
                 {SidViewWorkBudget(uint64_t(width) * height), kSidOk}};
    for (const auto& c : cases) EXPECT_EQ(decode(c.budget), c.status) << c.budget;
}

// A file of 8192 x 8192 pixels whose four subbands are one tile of
// 4096 x 4096 each, each its own copy, coding 300,000 values and then runs
// of zeros: more values than a draw keeps. Its whole view reduced to
// 456 x 456 pixels is drawn in 64 pieces, each needing rows further down the
// same tiles; each piece decodes from the mark before its first row, so the
// draw costs about what one decode of the whole view costs (each piece
// from the tiles' start: over twenty times that), and gives its pixels.
TEST_F(SidViewBudgetTest, PiecesOfALargeTileStartAtItsMarks) {
    const std::string file = SidCodedTilesFile(1, 1, 8192, 1, 300000);
    ASSERT_GT(file.size(), 1000000u);
    Put("tiles.sid", file);
    constexpr int kFactor = 18, kSide = (8192 - 1) / kFactor + 1;
    SidImage* image = nullptr;
    ASSERT_EQ(SidOpenImageReduced("\\tiles.sid", &image, 0, 0, 8191, 0, 8191, kFactor, kSide),
              kSidOk);
    std::string once(static_cast<size_t>(kSide) * kSide, '\0');
    uint64_t before = SidWorkDone();
    ASSERT_EQ(
        SidDecodeRegion("\\tiles.sid", image, nullptr, reinterpret_cast<uint8_t*>(once.data()), {}),
        kSidOk);
    SidCloseImage(image);
    const uint64_t one = SidWorkDone() - before;

    CSidReader reader;
    ASSERT_TRUE(reader.Open(u"\\tiles.sid"));
    ASSERT_TRUE(reader.SelectView(0, nullptr, -1, kFactor));
    ASSERT_EQ(reader.GetOutputWidth(), kSide);
    ASSERT_NE(reader.CreateBitmap(kSide, kSide), nullptr);
    before = SidWorkDone();
    ASSERT_TRUE(reader.Draw(nullptr, nullptr));
    const uint64_t drawn = SidWorkDone() - before;
    RecordProperty("work", std::to_string(one) + " " + std::to_string(drawn));
    EXPECT_LE(drawn, 2 * one) << one << " " << drawn;
    const std::vector<std::string> rows = Rows(reader.GetBitmap(), kSide, kSide, 1);
    for (int y = 0; y < kSide; ++y)
        ASSERT_EQ(rows[y], once.substr(static_cast<size_t>(y) * kSide, kSide)) << y;
}

}  // namespace
