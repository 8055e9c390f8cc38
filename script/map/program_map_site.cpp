// The program's answers to the map's script objects: the open map's
// document and view, the framework's File New and Open, the main frame's
// Add Layer. A test without the program's frame gets the document's own
// steps instead.
#include "map/layers/layer_list.h"
#include "map/layers/map_doc.h"
#include "map/view/map_view.h"
#include "platform/win/framework.h"
#include "script/map/script_map_site.h"
#include "shell/frame/main_frame.h"

namespace {

class CProgramMapSite : public IScriptMapSite {
public:
    CLayerList* Layers() override { return CurrentMapDoc ? &CurrentMapDoc->GetLayers() : nullptr; }
    HWND ViewWindow() override { return CurrentMapView ? CurrentMapView->GetSafeHwnd() : nullptr; }
    void RefreshView() override {
        if (CurrentMapView && CurrentMapView->GetSafeHwnd()) CurrentMapView->OnRefresh();
    }
    void RecordDeleted(CLayer* layer, int record) override {
        CLayerList* list = Layers();
        if (!list || list->GetCurrentFeatureLayer() != layer ||
            list->GetCurrentFeatureRecord() != record)
            return;
        if (CurrentMapView)
            CurrentMapView->ClearSelection();
        else
            list->SetCurrentFeature(nullptr, -1);
    }
    CMapDoc* Document() override { return CurrentMapDoc; }
    CMapView* View() override {
        return CurrentMapView && CurrentMapView->GetSafeHwnd() ? CurrentMapView : nullptr;
    }
    bool OpenDocument(const WString& path) override {
        if (win::App* app = win::App::Current()) return app->OpenDocumentFile(path) != nullptr;
        // No framework (tests of the view alone): the document's own steps.
        CMapDoc* doc = CurrentMapDoc;
        if (!doc) return false;
        if (path.empty()) return doc->OnNewDocument();
        if (!doc->OnOpenDocument(path)) return false;
        doc->SetPathName(path);
        if (CurrentMapView) CurrentMapView->OnInitialUpdate();
        return true;
    }
    CLayer* AddLayerFile(const WString& path) override {
        if (CMainFrame* frame = CMainFrame::GetMainFrame()) return frame->AddLayerFile(path);
        CMapDoc* doc = CurrentMapDoc;
        if (!doc || path.empty()) return nullptr;
        if (CLayer* open = doc->FindLayerByPath(path)) return open;
        CLayer* layer = nullptr;
        if (!doc->AddLayerFromPath(path, &layer)) return nullptr;
        RefreshView();
        return layer;
    }
};

}  // namespace

IScriptMapSite& ProgramScriptMapSite() {
    static CProgramMapSite site;
    return site;
}
