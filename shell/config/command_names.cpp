/*
 * Maps command identifiers to short names and button image names to image indexes, each by a
 * linear search of a fixed table. CommandIdFromName takes either a table name, compared without
 * regard to case, or "#" followed by a decimal identifier. CommandNameFromId goes the other way
 * over the same table. ButtonImageFromName looks names up in a second table whose rows may share
 * an index. In every lookup the first matching row wins.
 */
#include "shell/config/command_names.h"

#include "resources/zres_commands.h"
#include "resources/zres_query.h"

// Row 6 has no name: the Tools drop-down (ID_TOOLS_MENU) is reached only by
// its number.
const CommandNameEntry CommandNameTable[kCommandNameCount] = {
    {ID_FILE_OPEN, u"openmap"},
    {ID_FILE_SAVE, u"savemap"},
    {ID_FILE_ADDLAYER, u"addlayer"},
    {ID_VIEW_LAYERS, u"layers"},
    {ID_GPS_POSITIONWINDOW, u"gpspositionwindow"},
    {ID_TOOLS_MENU, u""},
    {ID_HELP, u"help"},
    {ID_MODE_ZOOMIN, u"modezoomin"},
    {ID_MODE_ZOOMOUT, u"modezoomout"},
    {ID_MODE_PAN, u"modepan"},
    {ID_VIEW_ZOOMFULLEXTENT, u"zoomfullextent"},
    {ID_VIEW_ZOOMPREVIOUS, u"zoomprevious"},
    {ID_VIEW_ZOOMNEXT, u"zoomnext"},
    {ID_MODE_IDENTIFY, u"modeidentify"},
    {ID_MODE_MEASURE, u"modemeasure"},
    {ID_MODE_FREEHANDMEASURE, u"modefreehandmeasure"},
    {ID_MODE_HYPERLINK, u"modehyperlink"},
    {ID_VIEW_FIND, u"find"},
    {ID_FEATURE_CLEARSELECTED, u"clearselected"},
    {ID_VIEW_REFRESH, u"refresh"},
    {ID_MODE_SELECT, u"modeselect"},
    {ID_MODE_DRAWPOINT, u"modedrawpoint"},
    {ID_MODE_DRAWLINE, u"modedrawline"},
    {ID_MODE_DRAWFREEHANDLINE, u"modedrawfreehandline"},
    {ID_MODE_DRAWRECTANGLE, u"modedrawrectangle"},
    {ID_MODE_DRAWPOLYGON, u"modedrawpolygon"},
    {ID_MODE_DRAWELLIPSE, u"modedrawellipse"},
    {ID_GPS_ADDPOINT, u"addgpspoint"},
    {ID_FEATURE_PROPERTIES, u"featureproperties"},
    {ID_FEATURE_DELETE, u"delete"},
    {ID_VIEW_FIXEDZOOMIN, u"fixedzoomin"},
    {ID_VIEW_FIXEDZOOMOUT, u"fixedzoomout"},
    {ID_GPS_CENTER, u"centerongps"},
    {ID_MENU_ZOOM_TO_LAYER, u"zoomtolayer"},
    {ID_VIEW_ZOOMTOSELECTED, u"zoomtoselected"},
    {ID_FILE_ADDSERVER, u"addims"},
    {ID_TOOLS_MAPVAULT, u"mapvault"},
    {ID_TOOLS_SCRIPTEDITOR, u"scriptdialog"},
    {ID_TOOLS_STATUSBAR, u"togglestatusbar"},
    {ID_VIEW_TOGGLESCALEBAR, u"togglescalebar"},
    {ID_APP_EXIT, u"exit"},
    {ID_FILE_SAVE_AS, u"savemapas"},
    {ID_FILE_NEW, u"newmap"},
    {ID_FILE_NEWLAYER, u"newlayer"},
    {ID_FILE_MAPPROPERTIES, u"mapproperties"},
    {ID_GPS_ENABLE, u"gpsenable"},
    {ID_GPS_TRACKLOG, u"gpstracklog"},
    {ID_GPS_DEBUG, u"gpsdebug"},
    {ID_TOOLS_PANFRAME, u"togglepanframe"},
    {ID_TOOLS_OPTIONS, u"options"},
    {ID_APP_ABOUT, u"about"},
    {ID_VIEW_SETMAPCOORDINATES, u"setmapcoordinates"},
    {ID_VIEW_SETMAPSCALE, u"setmapscale"},
    {ID_VIEW_CREATEBOOKMARK, u"createbookmark"},
    {ID_VIEW_MANAGEBOOKMARKS, u"managebookmarks"},
    {ID_MODE_VERTEXEDIT, u"modevertexedit"},
    {ID_MODE_DRAWPOLYLINE, u"modedrawpolyline"},
    {ID_MODE_DRAWCIRCLE, u"modedrawcircle"},
    {ID_MODE_DRAWFREEHANDPOLYGON, u"modedrawfreehandpolygon"},
    {ID_MODE_MEASURERADIAL, u"modemeasureradial"},
    {ID_MODE_GOTO, u"modegoto"},
    {ID_MODE_ADVANCEDSELECT, u"modeadvancedselect"},
    {ID_GPS_SELECT, u"gpsselect"},
    {ID_GPS_VERTEX, u"gpsvertex"},
    {ID_GPS_STREAM, u"gpsstream"},
    {ID_FEATURE_CENTER, u"featurecenter"},
    {ID_FEATURE_GOTO, u"featuregoto"},
};

// Two names may give the same image, as "$smile" and "$happy" both give 4.
const ButtonImageNameEntry ButtonImageNameTable[kButtonImageNameCount] = {
    {u"$question", 0}, {u"$bex", 1},         {u"$fish", 2},      {u"$pig", 3},     {u"$smile", 4},
    {u"$happy", 4},    {u"$sad", 5},         {u"$heart", 6},     {u"$diamond", 7}, {u"$spade", 8},
    {u"$club", 9},     {u"$calculator", 10}, {u"$keyboard", 11}, {u"$house", 12},
};

// Gives 0 for an empty name, -1 for a name in no row or a malformed "#" form, and otherwise the
// identifier. "#1037" gives 1037. "#0" gives -1 because only 1 to 65535 is accepted. "#99999"
// passes the five-digit limit but is above 65535, so it also gives -1. The limit keeps id at most
// 99999, so the int cannot overflow.
int CommandIdFromName(WStringView name) {
    if (name.empty()) return 0;
    if (name[0] == u'#') {
        WStringView digits = name.substr(1);
        if (digits.empty() || digits.size() > 5) return -1;
        int id = 0;
        for (WChar c : digits) {
            if (c < u'0' || c > u'9') return -1;
            id = id * 10 + (c - u'0');
        }
        return id >= 1 && id <= 65535 ? id : -1;
    }
    // Rows with an empty name are skipped, so the Tools row is reached only through the "#" form.
    for (const CommandNameEntry& row : CommandNameTable)
        if (row.name[0] && text::EqualsNoCase(name, row.name)) return row.id;
    return -1;
}

// The pointer comes from the static table. For ID_TOOLS_MENU it is an empty string, not null. Null
// is returned only when no row holds the id.
const WChar* CommandNameFromId(int id) {
    for (const CommandNameEntry& row : CommandNameTable)
        if (row.id == id) return row.name;
    return nullptr;
}

// An unknown name gives 0, the same index as "$question", so a caller cannot tell the two apart.
int ButtonImageFromName(WStringView name) {
    for (const ButtonImageNameEntry& row : ButtonImageNameTable)
        if (text::EqualsNoCase(name, row.name)) return row.image;
    return 0;
}
