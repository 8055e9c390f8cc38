// What the map's script objects ask of the program: the current document,
// its layers and the view. The application's scripting installs the
// program's own (ProgramScriptMapSite) unless a test installed another;
// without one, the objects work on their layers alone (no edit layers, no
// redraw).
#pragma once

#include "platform/text/text.h"
#include "platform/types.h"

class CLayer;
class CLayerList;
class CMapDoc;
class CMapView;

class IScriptMapSite {
public:
    virtual ~IScriptMapSite() = default;
    // The current document's layers; null without a document.
    virtual CLayerList* Layers() = 0;
    // The view's window, the parent of the layers' dialogs.
    virtual HWND ViewWindow() = 0;
    // Redraws the map at once.
    virtual void RefreshView() = 0;
    // A record of a layer (0-based) was deleted by a script: the view drops
    // it when it is the selected feature.
    virtual void RecordDeleted(CLayer* layer, int record) = 0;

    // The current map document and view; null when there is none.
    virtual CMapDoc* Document() { return nullptr; }
    virtual CMapView* View() { return nullptr; }
    // Opens a map document or dataset as File Open does (an empty path is
    // File New); true when a document was opened.
    virtual bool OpenDocument(const WString& path) {
        (void)path;
        return false;
    }
    // Adds a layer file or dataset to the map as the Add Layer command
    // does; the new layer or the one already open with that path, null when
    // none opened.
    virtual CLayer* AddLayerFile(const WString& path) {
        (void)path;
        return nullptr;
    }
};

IScriptMapSite* GetScriptMapSite();
void SetScriptMapSite(IScriptMapSite* site);

// The program's site: the map view handed to it and that view's document, the framework's File New
// and Open and the main frame's Add Layer.
IScriptMapSite& ProgramScriptMapSite();
// The view the program's site works on (null: none, as the view goes).
void SetProgramMapView(CMapView* view);
