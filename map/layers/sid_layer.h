// A MrSID image with a world file: each view decodes the visible window at
// the finest resolution level whose window fits the cache. The cache is at
// most kSidCacheScreens screens on a side; a window of the coarsest level
// larger than that is decoded reduced to fit it.
#pragma once

#include <memory>
#include <vector>

#include "formats/sid/sid_reader.h"
#include "map/layers/raster_layer.h"

constexpr int kSidCacheScreens = 2;

// The decoding work one view of the map may cost, shared by every MrSID
// layer it shows: a map of many costly images is stopped as soon as one of
// them would be. The first layer decoded for a view sets the budget from its
// output; each draw spends from what is left.
struct SidViewWork {
    uint64_t budget = 0;
    uint64_t spent = 0;
};

class CSidLayer : public CRasterLayer {
public:
    CSidLayer();
    ~CSidLayer() override;
    bool OpenDataset(const WString& path) override;
    void CloseDataset() override;
    bool LoadViewImage(bool firstChance) override;
    bool Draw(HDC target, HDC second, double mapScale) override;
    void GetInfoText(WString& text) override;

    // The level a view of the visible image extent decodes: the finest
    // whose window fits the cache, else the coarsest.
    int ChooseLevel(const CDoubleRect& visible, RECT* window) const;
    int GetCurrentLevel() const { return m_currentLevel; }
    // 1, or the reduction of a view larger than the cache.
    int GetCurrentFactor() const { return m_currentFactor; }
    // The last view ran out of its work budget: it holds what was decoded
    // by then, and the status bar said so.
    bool IsTooCostly() const { return m_tooCostly; }
    // Tests: the work budget of every view instead of the output's (0).
    void SetWorkBudgetForTests(uint64_t budget) { m_budget = budget; }
    // The work of the view being drawn, shared with the map's other images
    // (the layer list hands it out with each new extent).
    void ShareViewWork(std::shared_ptr<SidViewWork> work) { m_viewWork = std::move(work); }

    // What was decoded since the layer was made (tests follow decoding).
    struct DecodedView {
        int level;
        RECT window;
    };
    const std::vector<DecodedView>& GetDecodedViews() const { return m_decodedViews; }

private:
    void SayTooCostly();

    CSidReader m_reader;
    int m_bands = 0;
    int m_levels = 0;
    int m_currentLevel = -1;
    int m_currentFactor = 1;
    bool m_tooCostly = false;
    uint64_t m_budget = 0;
    std::shared_ptr<SidViewWork> m_viewWork;
    std::vector<DecodedView> m_decodedViews;
};
