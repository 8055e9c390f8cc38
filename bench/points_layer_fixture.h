// The layers of random points the identify benchmarks tap on (1,000,000 by
// default; 10,000 and 100,000 for the growth rows), on the same square: a
// shapefile with an ID table written by shapelib, our spatial bin index
// built beside it, and 1,000 taps on points (a miss now and then), each
// made once per run in a temporary root, removed at exit.
#pragma once

#include <shapefil.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "formats/shape/shape_pack.h"
#include "map/layers/shape_layer.h"
#include "platform/fs/fs.h"

namespace points_bench {

constexpr int kPoints = 1000000;
constexpr int kTaps = 1000;
constexpr double kSide = 100000;
// Eight pixels at a view 240 pixels across 1% of the extent.
constexpr double kTolerance = kSide * 0.01 / 240 * 8;

inline const std::string& Root() {
    static const std::string root = [] {
        char tmpl[] = "/tmp/zn-hit-bench-XXXXXX";
        std::string r = mkdtemp(tmpl);
        setenv("ZARNIP_ROOT", r.c_str(), 1);
        fs::ResetConfiguration();
        // The layers take some 300 MB at 4,000,000 points: gone at exit,
        // after the layers made since (destroyed first).
        static const std::string* made = new std::string(r);
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(*made, error);
        });
        return r;
    }();
    return root;
}

using Points2 = std::vector<std::pair<double, double>>;

inline const Points2& Points(int count = kPoints) {
    static std::map<int, Points2> made;
    Points2& p = made[count];
    if (p.empty()) {
        std::mt19937 rng(1);
        std::uniform_real_distribution<double> u(0, kSide);
        p.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) p.emplace_back(u(rng), u(rng));
    }
    return p;
}

// Taps on points (found) and beside them (a miss now and then).
inline const Points2& Taps(int count = kPoints) {
    static std::map<int, Points2> made;
    Points2& t = made[count];
    if (t.empty()) {
        std::mt19937 rng(2);
        std::uniform_int_distribution<int> pick(0, count - 1);
        std::uniform_real_distribution<double> off(-kTolerance, kTolerance);
        for (int i = 0; i < kTaps; ++i) {
            auto p = Points(count)[static_cast<size_t>(pick(rng))];
            t.emplace_back(p.first + off(rng), p.second + off(rng));
        }
    }
    return t;
}

// The name of the layer of `count` points in the root ("points" for the default).
inline std::string LayerName(int count) {
    return count == kPoints ? "points" : "points" + std::to_string(count);
}

// Index rebuilds without a progress window.
class QuietUi : public IPackUi {
public:
    int MessageBox(const WString&, UINT) override { return 1; }
    void BeginProgress(const WString&, int, int, const WString&) override {}
    bool StepProgress() override { return true; }
    void EndProgress() override {}
    void Beep(UINT) override {}
};

inline IPackUi& Quiet() {
    static QuietUi ui;
    return ui;
}

// The shapefile, its table (written by shapelib) and our .sbn index.
inline CShapeLayer& Layer(int count = kPoints) {
    static std::map<int, std::unique_ptr<CShapeLayer>> made;
    std::unique_ptr<CShapeLayer>& layer = made[count];
    if (!layer) {
        const std::string base = Root() + "/" + LayerName(count);
        SHPHandle shp = SHPCreate(base.c_str(), SHPT_POINT);
        DBFHandle dbf = DBFCreate(base.c_str());
        DBFAddField(dbf, "ID", FTInteger, 9, 0);
        int i = 0;
        for (const auto& [x, y] : Points(count)) {
            SHPObject* o = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
            SHPWriteObject(shp, -1, o);
            SHPDestroyObject(o);
            DBFWriteIntegerAttribute(dbf, i, 0, i);
            ++i;
        }
        SHPClose(shp);
        DBFClose(dbf);
        auto l = std::make_unique<CShapeLayer>();
        l->SetPackUi(&Quiet());
        const WString path = text::FromUtf8("\\" + LayerName(count) + ".shp");
        if (!l->OpenDataset(path)) std::abort();
        if (!l->HasSpatialIndex() && !l->BuildSpatialIndex()) std::abort();
        layer = std::move(l);
    }
    return *layer;
}

inline const CDoubleRect kExtent(0, 0, kSide, kSide);

}  // namespace points_bench
