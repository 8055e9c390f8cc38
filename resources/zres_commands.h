// The program's built-in command ids: the one place that numbers them. The
// resource scripts (menus, toolbars, command texts), the configuration's
// command names (shell/config/command_names.cpp) and the code all take the
// ids from here; tools/check_command_ids.py keeps the names and the ids in
// step: every command here has its row in the name table unless its line
// says "no name", and every row names a command defined here (or, for the
// feature actions of the identify and find windows, in zres_query.h).
#ifndef ZRES_COMMANDS_H
#define ZRES_COMMANDS_H

// ---- the framework's numbers: files, the application, help ----
#define ID_FILE_NEW 57600
#define ID_FILE_OPEN 57601
#define ID_FILE_SAVE 57603
#define ID_FILE_SAVE_AS 57604
// The recent maps of the File menu.
#define ID_FILE_MRU_FIRST 57616  // no name
#define ID_FILE_MRU_LAST 57631   // no name
#define ID_APP_ABOUT 57664
#define ID_APP_EXIT 57665
#define ID_HELP 57670

// ---- the main frame ----
#define ID_FILE_NEWLAYER 1000
#define ID_FILE_ADDLAYER 1029
#define ID_FILE_ADDSERVER 1033
#define ID_FILE_MAPPROPERTIES 1073
#define ID_TOOLS_OPTIONS 1027
#define ID_TOOLS_MAPVAULT 1032
// The Tools button with its drop-down (a name-table row without a name).
#define ID_TOOLS_MENU 1034
#define ID_TOOLS_SCRIPTEDITOR 1037
#define ID_TOOLS_STATUSBAR 1038
#define ID_TOOLS_PANFRAME 1074
// Showing and hiding the built-in bars.
#define ID_BAR_DRAW 1035    // no name
#define ID_BAR_BROWSE 1036  // no name
#define ID_BAR_MAIN 1075    // no name

// Placeholders of the menus that the bars fill when they open.
#define ID_MENU_RECENT_MAPS 1001    // no name
#define ID_MENU_RECENT_LAYERS 1002  // no name
#define ID_MENU_BOOKMARKS 1009      // no name
#define ID_MENU_ZOOM_TO_LAYER 1015
#define ID_MENU_TOOLBARS 1600         // no name
#define ID_MENU_ABOUT_EXTENSION 1900  // no name

// ---- the map view ----
#define ID_VIEW_ZOOMPREVIOUS 1003
#define ID_VIEW_ZOOMNEXT 1004
#define ID_VIEW_SETMAPCOORDINATES 1005
#define ID_VIEW_SETMAPSCALE 1006
#define ID_VIEW_CREATEBOOKMARK 1007
#define ID_VIEW_MANAGEBOOKMARKS 1008
#define ID_VIEW_FIXEDZOOMIN 1010
#define ID_VIEW_FIXEDZOOMOUT 1011
#define ID_VIEW_ZOOMTOSELECTED 1012
#define ID_VIEW_ZOOMFULLEXTENT 1014
#define ID_VIEW_REPAINT 1023  // no name
#define ID_VIEW_LAYERS 1025
#define ID_VIEW_REFRESH 1026
#define ID_VIEW_FIND 1028
#define ID_VIEW_TOGGLESCALEBAR 1039
#define ID_VIEW_CENTERONSELECTED 1070       // no name
#define ID_VIEW_ZOOMTOSELECTEDFEATURE 1071  // no name
#define ID_VIEW_GOTOSELECTEDFEATURE 1072    // no name
#define ID_VIEW_SCALEBAR 2863               // no name
#define ID_VIEW_ZOOMTOLAYER_FIRST 2100      // no name
#define ID_VIEW_ZOOMTOLAYER_LAST 2199       // no name
#define ID_VIEW_BOOKMARK_FIRST 2200         // no name
#define ID_VIEW_BOOKMARK_LAST 2299          // no name

// The commands on the selected feature.
#define ID_FEATURE_PROPERTIES 1016
#define ID_FEATURE_DELETE 1017
#define ID_FEATURE_CLEARSELECTED 1031

// The GPS commands of the view.
#define ID_GPS_CENTER 1013
#define ID_GPS_ENABLE 1018
#define ID_GPS_TRACKLOG 1019
#define ID_GPS_DEBUG 1020
#define ID_GPS_POSITIONWINDOW 1021
#define ID_GPS_SENDMESSAGE 1022  // no name
#define ID_GPS_ADDPOINT 1840
#define ID_GPS_VERTEX 1841
#define ID_GPS_STREAM 1842
#define ID_GPS_SELECT 1845

// The commands that choose the built-in map tools, in the order of the
// mode buttons' pictures.
#define ID_MODE_ZOOMIN 1800
#define ID_MODE_ZOOMOUT 1801
#define ID_MODE_PAN 1802
#define ID_MODE_IDENTIFY 1810
#define ID_MODE_MEASURE 1811
#define ID_MODE_MEASURERADIAL 1812
#define ID_MODE_FREEHANDMEASURE 1813
#define ID_MODE_HYPERLINK 1814
#define ID_MODE_GOTO 1815
#define ID_MODE_ADVANCEDSELECT 1816
#define ID_MODE_SELECT 1820
#define ID_MODE_VERTEXEDIT 1821
#define ID_MODE_DRAWPOINT 1822
#define ID_MODE_DRAWLINE 1823
#define ID_MODE_DRAWPOLYLINE 1824
#define ID_MODE_DRAWFREEHANDLINE 1825
#define ID_MODE_DRAWRECTANGLE 1826
#define ID_MODE_DRAWPOLYGON 1827
#define ID_MODE_DRAWELLIPSE 1828
#define ID_MODE_DRAWCIRCLE 1829
#define ID_MODE_DRAWFREEHANDPOLYGON 1830
#define ID_MODE_FIRST ID_MODE_ZOOMIN
#define ID_MODE_LAST ID_MODE_DRAWFREEHANDPOLYGON

// The view's vertex menus (tap and hold while sketching or editing).
#define ID_VERTEX_DELETE 1040          // no name
#define ID_SKETCH_DELETE_LAST 1041     // no name
#define ID_VERTEX_MOVE_TO 1042         // no name
#define ID_VERTEX_MOVE_TO_GPS 1043     // no name
#define ID_SKETCH_ABSOLUTE 1044        // no name
#define ID_SKETCH_GPS 1045             // no name
#define ID_SKETCH_ANGLE_LENGTH 1046    // no name
#define ID_SKETCH_FINISH 1047          // no name
#define ID_FEATURE_INSERT_VERTEX 1048  // no name
#define ID_FEATURE_ADD_TO_TAIL 1049    // no name
#define ID_FEATURE_ADD_TO_HEAD 1050    // no name
#define ID_FEATURE_INSERT_AT_GPS 1051  // no name
#define ID_FEATURE_VERTEX_MOVING 1052  // no name
#define ID_FEATURE_SIZING 1060         // no name
#define ID_FEATURE_MOVING 1061         // no name

#endif
