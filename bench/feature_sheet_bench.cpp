// Re-targeting the modeless Feature Properties sheet to another record of
// blockgroups (43 fields) until its Attributes page shows the record, beside
// the floor: reading that record and formatting each field's text with the
// dBASE engine directly. Also the sheet opened on a layer of 4,000,000
// points just opened, beside the same on 10,000 points: what it reads of
// the file should not grow with the file. Run build/bench/feature_sheet_bench.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_root.h"
#include "bench/points_layer_fixture.h"
#include "formats/dbf/dbf_field.h"
#include "map/layers/shape_layer.h"
#include "platform/fs/fs.h"
#include "platform/win/commctrl.h"
#include "resources/zres.h"
#include "shell/forms/feature_sheet.h"

namespace {

// The sample map's copy, in the source tree.
const char kFixtures[] = ZN_SOURCE_DIR "/data/Samples/";

// A device root holding a copy of blockgroups.
bool MakeRoot() {
    static const bool made = [] {
        // The root of the layers of points, which sets itself up.
        const std::string root = points_bench::Root();
        for (const char* ext : {".shp", ".shx", ".dbf"}) {
            std::error_code ec;
            std::filesystem::copy_file(std::string(kFixtures) + "blockgroups" + ext,
                                       root + "/blockgroups" + ext, ec);
            if (ec) return false;
        }
        return true;
    }();
    return made;
}

void Pump() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

void BM_RetargetSheet(benchmark::State& state) {
    if (!MakeRoot()) {
        state.SkipWithError("blockgroups not found");
        return;
    }
    InitCommonControls();
    CShapeLayer layer;
    if (!layer.Open(u"\\blockgroups.shp")) {
        state.SkipWithError("blockgroups does not open");
        return;
    }
    const int records = ShpGetRecordCount(layer.GetHandle());
    CFeatureSheets sheets;
    sheets.Show(&layer, 0, kFeatureSheetIdentify);
    Pump();
    CFeatureSheet* sheet = sheets.GetModeless();
    if (!sheet) {
        state.SkipWithError("no sheet");
        return;
    }
    HWND list = GetDlgItem(sheet->m_attributesPage.GetSafeHwnd(), IDC_FEATURE_FIELDS);
    int record = 0;
    for (auto _ : state) {
        record = (record + 1) % records;
        PostMessage(sheet->GetSafeHwnd(), WM_FEATURESHEET_SHOWRECORD, static_cast<WPARAM>(-1),
                    record);
        Pump();
        benchmark::DoNotOptimize(list);
    }
    state.counters["fields"] = DbfGetFieldCount(layer.GetTable());
    sheets.Close();
}
BENCHMARK(BM_RetargetSheet);

void BM_ReadAndFormatRecordFloor(benchmark::State& state) {
    if (!MakeRoot()) {
        state.SkipWithError("blockgroups not found");
        return;
    }
    DbfHandle table = DbfOpen(u"\\blockgroups.dbf", 0);
    if (!table) {
        state.SkipWithError("blockgroups.dbf does not open");
        return;
    }
    const int records = DbfGetRecordCount(table);
    const int fields = DbfGetFieldCount(table);
    std::vector<uint8_t> buffer(static_cast<size_t>(DbfGetRecordLength(table)));
    std::vector<WString> texts(static_cast<size_t>(fields));
    int record = 0;
    for (auto _ : state) {
        record = (record + 1) % records;
        DbfReadRecord(table, record, buffer.data());
        for (int f = 0; f < fields; ++f)
            texts[static_cast<size_t>(f)] = DbfGetString(table, f, buffer.data());
        benchmark::DoNotOptimize(texts.data());
    }
    DbfClose(table);
}
BENCHMARK(BM_ReadAndFormatRecordFloor);

// The Identify sheet opened on a record of a layer of points just opened (the
// handle's first read of a record) until it shows, and closed; the opening
// of the layer is not timed.
void BM_OpenSheetOnPoints(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    points_bench::Layer(count);
    InitCommonControls();
    const WString path = text::FromUtf8("\\" + points_bench::LayerName(count) + ".shp");
    int record = 0;
    std::unique_ptr<CShapeLayer> layer;
    for (auto _ : state) {
        state.PauseTiming();
        layer = std::make_unique<CShapeLayer>();
        const bool opened = layer->OpenDataset(path);
        record = (record + 7919) % count;
        state.ResumeTiming();
        if (!opened) {
            state.SkipWithError("the layer does not open");
            break;
        }
        CFeatureSheets sheets;
        sheets.Show(layer.get(), record, kFeatureSheetIdentify);
        Pump();
        if (!sheets.GetModeless() || sheets.GetModeless()->GetRecord() != record) {
            state.SkipWithError("the sheet does not show the record");
            break;
        }
        sheets.Close();
        Pump();
    }
}
// A fixed count: each opening of the large layer (not timed) takes a second.
BENCHMARK(BM_OpenSheetOnPoints)
    ->Unit(benchmark::kMillisecond)
    ->Arg(10000)
    ->Arg(4000000)
    ->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
