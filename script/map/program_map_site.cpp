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
    CMapView* m_view = nullptr;

    CLayerList* Layers() override {
        CMapDoc* doc = Document();
        return doc ? &doc->GetLayers() : nullptr;
    }
    HWND ViewWindow() override { return m_view ? m_view->GetSafeHwnd() : nullptr; }
    void RefreshView() override {
        if (m_view && m_view->GetSafeHwnd()) m_view->OnRefresh();
    }
    void RecordDeleted(CLayer* layer, int record) override {
        CLayerList* list = Layers();
        if (!list || list->GetCurrentFeatureLayer() != layer ||
            list->GetCurrentFeatureRecord() != record)
            return;
        if (m_view)
            m_view->ClearSelection();
        else
            list->SetCurrentFeature(nullptr, -1);
    }
    // The open map is the one the view handed over shows.
    CMapDoc* Document() override { return m_view ? m_view->GetDocument() : nullptr; }
    CMapView* View() override { return m_view && m_view->GetSafeHwnd() ? m_view : nullptr; }
    bool OpenDocument(const WString& path) override {
        if (win::App* app = win::App::Current()) return app->OpenDocumentFile(path) != nullptr;
        // No framework (tests of the view alone): the document's own steps.
        CMapDoc* doc = Document();
        if (!doc) return false;
        if (path.empty()) return doc->OnNewDocument();
        if (!doc->OnOpenDocument(path)) return false;
        doc->SetPathName(path);
        if (m_view) m_view->OnInitialUpdate();
        return true;
    }
    CLayer* AddLayerFile(const WString& path) override {
        if (CMainFrame* frame = CMainFrame::GetMainFrame()) return frame->AddLayerFile(path);
        CMapDoc* doc = Document();
        if (!doc || path.empty()) return nullptr;
        if (CLayer* open = doc->FindLayerByPath(path)) return open;
        CLayer* layer = nullptr;
        if (!doc->AddLayerFromPath(path, &layer)) return nullptr;
        RefreshView();
        return layer;
    }
};

}  // namespace

namespace {
CProgramMapSite& Site() {
    static CProgramMapSite site;
    return site;
}
}  // namespace

IScriptMapSite& ProgramScriptMapSite() {
    return Site();
}

void SetProgramMapView(CMapView* view) {
    Site().m_view = view;
}
