/*
 * Describes each built-in map tool in one static table with its command, a key name and a cursor
 * resource, and keeps the chosen tool, the pen tolerance and the last pointer position.
 * FindMapTool indexes the table directly by tool − 1, so entry k must hold the tool whose id is k
 * + 1. MapToolOfCommand searches the table instead. Choosing the current tool again clears the
 * choice.
 */
#include "map/view/tool_state.h"

namespace {

// The order here is the order FindMapTool relies on. The select tool has no cursor resource of its
// own.
const MapToolInfo kTools[] = {
    {kToolZoomIn, ID_MODE_ZOOMIN, "modezoomin", u"CUR_ZOOMIN"},
    {kToolZoomOut, ID_MODE_ZOOMOUT, "modezoomout", u"CUR_ZOOMOUT"},
    {kToolPan, ID_MODE_PAN, "modepan", u"CUR_PAN"},
    {kToolMeasure, ID_MODE_MEASURE, "modemeasure", u"CUR_MEASURE"},
    {kToolMeasureRadial, ID_MODE_MEASURERADIAL, "modemeasureradial", u"CUR_MEASURE"},
    {kToolMeasureFreehand, ID_MODE_FREEHANDMEASURE, "modefreehandmeasure", u"CUR_MEASURE"},
    {kToolIdentify, ID_MODE_IDENTIFY, "modeidentify", u"CUR_IDENTIFY"},
    {kToolHyperlink, ID_MODE_HYPERLINK, "modehyperlink", u"CUR_HYPERLINK"},
    {kToolGoTo, ID_MODE_GOTO, "modegoto", u"CUR_GOTO"},
    {kToolAdvancedSelect, ID_MODE_ADVANCEDSELECT, "modeadvancedselect", u"CUR_ADVANCEDSELECT"},
    {kToolSelect, ID_MODE_SELECT, "modeselect", nullptr},
    {kToolVertexEdit, ID_MODE_VERTEXEDIT, "modevertexedit", u"CUR_VERTEX"},
    {kToolPoint, ID_MODE_DRAWPOINT, "modedrawpoint", u"CUR_CROSS"},
    {kToolLine, ID_MODE_DRAWLINE, "modedrawline", u"CUR_CROSS"},
    {kToolPolyline, ID_MODE_DRAWPOLYLINE, "modedrawpolyline", u"CUR_CROSS"},
    {kToolFreehandLine, ID_MODE_DRAWFREEHANDLINE, "modedrawfreehandline", u"CUR_CROSS"},
    {kToolRectangle, ID_MODE_DRAWRECTANGLE, "modedrawrectangle", u"CUR_CROSS"},
    {kToolPolygon, ID_MODE_DRAWPOLYGON, "modedrawpolygon", u"CUR_CROSS"},
    {kToolCircle, ID_MODE_DRAWCIRCLE, "modedrawcircle", u"CUR_CROSS"},
    {kToolEllipse, ID_MODE_DRAWELLIPSE, "modedrawellipse", u"CUR_CROSS"},
    {kToolFreehandPolygon, ID_MODE_DRAWFREEHANDPOLYGON, "modedrawfreehandpolygon", u"CUR_CROSS"},
};

}  // namespace

const MapToolInfo* FindMapTool(MapToolId tool) {
    // Ids outside the built-in range get null rather than a read past the table.
    if (tool < kToolZoomIn || tool > kToolLastBuiltIn) return nullptr;
    return &kTools[tool - 1];
}

MapToolId MapToolOfCommand(UINT command) {
    // This is a linear scan, and the first match wins. A command no tool uses gives kToolNone.
    for (const MapToolInfo& t : kTools)
        if (t.command == command) return t.tool;
    return kToolNone;
}

bool MapToolState::Choose(MapToolId tool) {
    if (tool == m_currentTool) {
        m_currentTool = kToolNone;
        return false;
    }
    m_currentTool = tool;
    return true;
}

void MapToolState::SetPenTolerance(int tolerancePixels, double xScale) {
    // Pixels become map units by dividing by xScale: 6 pixels at a scale of 2 give a tolerance of
    // 3.
    m_penTolerance = tolerancePixels / xScale;
}

void MapToolState::SetPointer(POINT pixel, double mapX, double mapY) {
    m_pointerX = pixel.x;
    m_pointerY = pixel.y;
    m_pointerMapX = mapX;
    m_pointerMapY = mapY;
}
