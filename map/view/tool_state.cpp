#include "map/view/tool_state.h"

namespace {

const MapToolInfo kTools[] = {
    {kToolZoomIn, kCmdZoomIn, "modezoomin", u"CUR_ZOOMIN"},
    {kToolZoomOut, kCmdZoomOut, "modezoomout", u"CUR_ZOOMOUT"},
    {kToolPan, kCmdPan, "modepan", u"CUR_PAN"},
    {kToolMeasure, kCmdMeasure, "modemeasure", u"CUR_MEASURE"},
    {kToolMeasureRadial, kCmdMeasureRadial, "modemeasureradial", u"CUR_MEASURE"},
    {kToolMeasureFreehand, kCmdMeasureFreehand, "modefreehandmeasure", u"CUR_MEASURE"},
    {kToolIdentify, kCmdIdentify, "modeidentify", u"CUR_IDENTIFY"},
    {kToolHyperlink, kCmdHyperlink, "modehyperlink", u"CUR_HYPERLINK"},
    {kToolGoTo, kCmdGoTo, "modegoto", u"CUR_GOTO"},
    {kToolAdvancedSelect, kCmdAdvancedSelect, "modeadvancedselect", u"CUR_ADVANCEDSELECT"},
    {kToolSelect, kCmdSelect, "modeselect", nullptr},
    {kToolVertexEdit, kCmdVertexEdit, "modevertexedit", u"CUR_VERTEX"},
    {kToolPoint, kCmdDrawPoint, "modedrawpoint", u"CUR_CROSS"},
    {kToolLine, kCmdDrawLine, "modedrawline", u"CUR_CROSS"},
    {kToolPolyline, kCmdDrawPolyline, "modedrawpolyline", u"CUR_CROSS"},
    {kToolFreehandLine, kCmdDrawFreehandLine, "modedrawfreehandline", u"CUR_CROSS"},
    {kToolRectangle, kCmdDrawRectangle, "modedrawrectangle", u"CUR_CROSS"},
    {kToolPolygon, kCmdDrawPolygon, "modedrawpolygon", u"CUR_CROSS"},
    {kToolCircle, kCmdDrawCircle, "modedrawcircle", u"CUR_CROSS"},
    {kToolEllipse, kCmdDrawEllipse, "modedrawellipse", u"CUR_CROSS"},
    {kToolFreehandPolygon, kCmdDrawFreehandPolygon, "modedrawfreehandpolygon", u"CUR_CROSS"},
};

}  // namespace

const MapToolInfo* FindMapTool(MapToolId tool) {
    if (tool < kToolZoomIn || tool > kToolLastBuiltIn) return nullptr;
    return &kTools[tool - 1];
}

MapToolId MapToolOfCommand(UINT command) {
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
    m_penTolerance = tolerancePixels / xScale;
}

void MapToolState::SetPointer(POINT pixel, double mapX, double mapY) {
    m_pointerX = pixel.x;
    m_pointerY = pixel.y;
    m_pointerMapX = mapX;
    m_pointerMapY = mapY;
}
