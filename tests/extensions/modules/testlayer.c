/* A feature-layer extension written in plain C against the interface
 * header: datasets ending ".tlyr" hold three records with a text, a number,
 * a date and a logical field, two legend classes and a geographic system.
 * (".both" too, which the image module also accepts.)
 * A path containing "aux" also needs the auxiliary port; one containing
 * "bare" has neither fields nor legend. One containing "huge" (or
 * "negative") answers the number field's width and decimals with the
 * largest (or negative) 32-bit values. Every call is logged. */
#include <string.h>

#include "include/zarnip/znex.h"
#include "module_log.h"

/* Serves the test datasets from static state: up to eight open layers in g_layers, each found by
   the handle LayerOpen gives, over the three fixed records of kRecords. LayerOpen must come first,
   since the handle-based calls find their slot through Find and answer 0 for an unknown or closed
   handle. Property calls choose their answer by code, with index naming a record from 1 to 3 and
   sub a field or legend class. LayerDraw keeps a copy of the last draw record for
   TestLayerLastDraw, ZNExTool sends messages back to the main window, and many entry points append
   a line to the module log. */
#define LOG(...) ModuleLog("testlayer", __VA_ARGS__)

/* The message id the hook takes for itself. */
#define PRIVATE_MESSAGE 0x8765

/* One dataset record: its bounding box, then one value for each field in the order NAME, VALUE,
   DATE, FLAG. */
typedef struct {
    double xmin, ymin, xmax, ymax;
    /* A text longer than kTextWidth is cut at the width by the value answer unless textPastWidth
       is set. */
    const char16_t* text;
    int textPastWidth; /* writes one unit more than the field's width */
    double number;
    int year, month, day;
    int32_t logical;
} Record;

/* Record 2's text is exactly 10 units and record 3's is 12 with textPastWidth set; together the
   three boxes span 10,50 to 13,53, the extent answered for index 0. */
static const Record kRecords[3] = {
    {10.0, 50.0, 11.0, 51.0, u"Alpha", 0, 3.5, 2004, 3, 7, 0},
    {12.0, 52.0, 13.0, 53.0, u"ABCDEFGHIJ", 0, 12.25, 1999, 12, 31, 1},
    {10.5, 50.5, 12.5, 52.5, u"KLMNOPQRSTUV", 1, -1.0, 2020, 2, 29, 1},
};
/* Width of the text field, answered for sub 0 and used as the cut for text values. */
static const int kTextWidth = 10;

/* State of one open dataset; a handle of 0 marks the slot free. */
typedef struct {
    uint32_t handle;
    int aux;
    int bare;
    int numberSize; /* 0 as declared, 1 huge, -1 negative */
    int current;
    /* Flag of each of the two legend classes: 1 after open, then the low bit of the last value
       LayerSetProperty was given. */
    int32_t classFlags[2];
} Layer;

/* At most eight datasets are open at once; a ninth LayerOpen answers 0. */
static Layer g_layers[8];
/* Each open takes the next value, so a reused slot gets a new handle. */
static uint32_t g_nextHandle = 0x00A1B2C0;
static ZnxHwnd g_mainWindow;
/* Copy of the record passed to the latest LayerDraw, read back through TestLayerLastDraw. */
static ZnxDrawRecord g_lastDraw;

/* Linear search over the slots; a handle of 0 never matches, so a free slot is never returned. */
static Layer* Find(uint32_t handle) {
    for (int i = 0; i < 8; ++i)
        if (g_layers[i].handle == handle && handle) return &g_layers[i];
    return NULL;
}

/* Only s is lowered, by adding 32 to each upper-case ASCII letter, so tail must be given in lower
   case; for example x.TLYR ends with .tlyr. */
static int EndsWith(const char16_t* s, const char16_t* tail) {
    size_t n = 0, m = 0;
    while (s[n]) ++n;
    while (tail[m]) ++m;
    /* A tail longer than s cannot match, and this keeps n - m from wrapping below zero. */
    if (m > n) return 0;
    for (size_t i = 0; i < m; ++i) {
        char16_t a = s[n - m + i], b = tail[i];
        if (a >= 'A' && a <= 'Z') a = (char16_t)(a + 32);
        if (a != b) return 0;
    }
    return 1;
}

/* Case-sensitive search for an ASCII word in a UTF-16 text, comparing each unit with the word's
   byte widened. */
static int Contains(const char16_t* s, const char* word) {
    size_t m = strlen(word);
    for (size_t i = 0; s[i]; ++i) {
        size_t j = 0;
        while (j < m && s[i + j] && s[i + j] == (char16_t)word[j]) ++j;
        if (j == m) return 1;
    }
    return 0;
}

/* ---- common entry points ---- */

ZNEX_EXPORT int32_t ZNExInitialize(ZnxHwnd mainWindow) {
    g_mainWindow = mainWindow;
    LOG("Initialize");
    return ZNEX_KIND_FEATURE_LAYER;
}

ZNEX_EXPORT int32_t ZNExTerminate(void) {
    LOG("Terminate");
    return 0;
}

/* Module-wide properties by id; for the tool properties index chooses the tool, and the text
   answers give the length without the terminator. */
ZNEX_EXPORT int32_t ZNExGetProperty(int32_t id, int32_t index, void* buffer) {
    switch (id) {
        case ZNEX_PROP_NAME:
            return ModuleText(u"Test Layer", buffer);
        case ZNEX_PROP_CODE:
            /* Writes the four bytes without a terminator and needs a buffer of at least four
               bytes; the test expects the code 0x52594C54 for the text TLYR. */
            memcpy(buffer, "TLYR", 4);
            return 1;
        case ZNEX_PROP_TOOL_COUNT:
            return 2;
        case ZNEX_PROP_TOOL_TYPE:
            /* Tool 0 is a plain command and tool 1 a class-find tool on the layer; the test sees
               their types as 0 and 0x10100. */
            return index == 0 ? ZNEX_TOOL_COMMAND : (ZNEX_TOOL_CLASS_FIND | ZNEX_TOOL_LAYER);
        case ZNEX_PROP_TOOL_NAME:
            return ModuleText(index == 0 ? u"Send Messages" : u"Find Class", buffer);
        case ZNEX_PROP_TOOL_ICON:
            /* A tool's icon answer is its own index. */
            return index;
        default:
            return 0;
    }
}

/* Logs 1 when no parent object was given, then the parent handle cut to 32 bits; answers 0. */
ZNEX_EXPORT int32_t ZNExDialogAbout(ZnxHwnd parent, void* parentObject) {
    LOG("About %d parent %08X", parentObject == NULL, (unsigned)(uintptr_t)parent);
    return 0;
}

/* Logs the same way as the About box but answers 1. */
ZNEX_EXPORT int32_t ZNExDialogProperties(ZnxHwnd parent, void* parentObject) {
    LOG("Properties %d parent %08X", parentObject == NULL, (unsigned)(uintptr_t)parent);
    return 1;
}

/* One escape argument for the log: its type, and a string's text. */
static void DescribeArgument(const ZnxVariant* a, char* out, size_t size) {
    /* A missing argument is logged as the word null. */
    if (!a) {
        snprintf(out, size, "null");
        return;
    }
    /* A string gives its type number, a colon and its text narrowed, with units of 128 and above
       as '?'; the copy stops one short of size so the terminator fits. */
    if (a->vt == ZNEX_VT_BSTR && a->value.bstrVal) {
        size_t n = (size_t)snprintf(out, size, "%u:", a->vt);
        for (const uint16_t* c = (const uint16_t*)a->value.bstrVal; *c && n + 1 < size; ++c)
            out[n++] = *c < 128 ? (char)*c : '?';
        out[n] = 0;
        return;
    }
    /* Any other type, or a string with a null pointer, gives only the type number. */
    snprintf(out, size, "%u", a->vt);
}

/* Takes only the private message id, answering 1 for it; the test expects a taken message not to
   reach the hooks of later modules. */
ZNEX_EXPORT int32_t ZNExPreTranslateMessage(ZnxMsg* msg) {
    return msg->message == PRIVATE_MESSAGE;
}

ZNEX_EXPORT ZnxHresult ZNExEscape(uint32_t handle, ZnxVariant* a1, ZnxVariant* a2, ZnxVariant* a3,
                                  ZnxVariant* result) {
    /* Logs -1 unless the first argument is a 4-byte integer. */
    LOG("Escape %08X %d", handle, a1 && a1->vt == ZNEX_VT_I4 ? a1->value.lVal : -1);
    char d1[64], d2[64], d3[64];
    DescribeArgument(a1, d1, sizeof d1);
    DescribeArgument(a2, d2, sizeof d2);
    DescribeArgument(a3, d3, sizeof d3);
    LOG("EscapeArgs %s %s %s", d1, d2, d3);
    /* The second argument, a number, is the caller's own value: changed for it. */
    if (a2 && a2->vt == ZNEX_VT_I4) a2->value.lVal += 1;
    /* With the by-reference bit 0x4000 set, punkVal holds the address of the caller's integer,
       which is raised by one in place. */
    if (a2 && a2->vt == (ZNEX_VT_I4 | 0x4000) && a2->value.punkVal)
        *(int32_t*)a2->value.punkVal += 1;
    /* The result is reset before the string is stored in it; the caller owns that string, which
       the test frees with VariantClear. */
    if (result) {
        ZnxVariantInit(result);
        result->vt = ZNEX_VT_BSTR;
        result->value.bstrVal = ZnxSysAllocString(u"escaped");
    }
    return ZNEX_S_OK;
}

/* Logs the code, the layer handle, whether a port was given, and up to 100 bytes of the text with
   trailing line ends removed. */
ZNEX_EXPORT int32_t ZNExAUX(int32_t port, int32_t code, uint32_t layer, const char* text,
                            int32_t length) {
    /* Starts empty, so a null text or a length of 0 or less logs nothing after the port flag. */
    char line[128] = "";
    if (text && length > 0) {
        /* The cap of 100 keeps the terminator at n inside the 128-byte line. */
        int n = length < 100 ? length : 100;
        memcpy(line, text, (size_t)n);
        line[n] = 0;
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
    }
    LOG("AUX %d %08X %d %s", code, layer, port >= 0, line);
    return 0;
}

static int Service1(int layer, const double* in, int count, double* out) {
    (void)layer;
    for (int i = 0; i < 2 * count; ++i) out[i] = in[i];
    return count;
}

ZNEX_EXPORT int32_t ZNExTool(int32_t tool, ZnxHwnd mainWindow, uint32_t layer, int32_t reserved,
                             ZnxRect* extent) {
    /* The extent is read before any check, so it must not be null. */
    LOG("Tool %d %08X %d %.3f %.3f %.3f %.3f", tool, layer, reserved, extent->xmin, extent->ymin,
        extent->xmax, extent->ymax);
    /* What the program does with what a tool writes there: nothing. */
    extent->xmin = -999;
    /* Only tool 0 talks to the main window: a shown text, a service request, then an event with
       77, which the test's window receives in that order. */
    if (tool == 0) {
        ZnxSendMessage(mainWindow, ZNEX_WM_SHOWMESSAGE, (uintptr_t)u"Hello from a module", 0);
        /* The answer is cast to the layer-to-map function type; an answer of 0 means no service,
           and converted is then logged as -1. */
        ZnxServiceLayerToMap toMap = (ZnxServiceLayerToMap)ZnxSendMessage(
            mainWindow, ZNEX_WM_GETSERVICE, ZNEX_SERVICE_LAYER_TO_MAP, 0);
        double in[2] = {10.5, 50.5}, out[2] = {0, 0};
        /* Converts one point, two doubles, for layer 0; with no map in the test's frame the count
           logged is 0. */
        int converted = toMap ? toMap(0, in, 1, out) : -1;
        LOG("Service %d %.3f %.3f", converted, out[0], out[1]);
        ZnxSendMessage(mainWindow, ZNEX_WM_FIREEVENT, 77, 0);
        (void)Service1;
    }
    /* Every tool answers 42, the value the test expects from RunTool. */
    return 42;
}

/* Exports TestModuleLog and TestModuleClearLog over this module's in-memory log. */
ZN_MODULE_LOG_EXPORTS

/* The last draw record, byte for byte. */
ZNEX_EXPORT void TestLayerLastDraw(void* out) {
    /* out must hold a whole ZnxDrawRecord. */
    memcpy(out, &g_lastDraw, sizeof g_lastDraw);
}

/* ---- layer entry points ---- */

ZNEX_EXPORT int32_t LayerIsValidPath(const char16_t* path) {
    /* EndsWith lowers the path, so .TLYR and .BOTH are accepted too; the test expects .both paths
       to go to the image module, first by name. */
    return EndsWith(path, u".tlyr") || EndsWith(path, u".both");
}

/* Takes the first free slot of the eight and answers its new handle, or 0 when all are in use. */
ZNEX_EXPORT uint32_t LayerOpen(const char16_t* path, ZnxHwnd mainWindow) {
    char narrow[256];
    /* Only for the log: non-ASCII units become '?' and the text is cut at 255 characters. */
    ToNarrow(path, narrow, sizeof narrow);
    (void)mainWindow;
    for (int i = 0; i < 8; ++i) {
        if (g_layers[i].handle) continue;
        Layer* l = &g_layers[i];
        /* Clearing the slot drops anything left from a dataset closed there before. */
        memset(l, 0, sizeof *l);
        l->handle = g_nextHandle++;
        /* Words in the path choose the variants: aux adds the auxiliary-port flag and bare removes
           fields and legend. */
        l->aux = Contains(path, "aux");
        l->bare = Contains(path, "bare");
        /* huge is tested first, so a path containing both words gets the largest values. */
        l->numberSize = Contains(path, "huge") ? 1 : Contains(path, "negative") ? -1 : 0;
        l->classFlags[0] = 1;
        l->classFlags[1] = 1;
        LOG("Open %08X %s", l->handle, narrow);
        return l->handle;
    }
    return 0;
}

/* Logs even an unknown handle; clearing the handle frees the slot for the next open. */
ZNEX_EXPORT int32_t LayerClose(uint32_t handle) {
    Layer* l = Find(handle);
    LOG("Close %08X", handle);
    if (l) l->handle = 0;
    return 0;
}

/* Writes the four doubles through a ZnxRect so the buffer gets its layout; the buffer must hold
   one. */
static void PutRect(void* buffer, double xmin, double ymin, double xmax, double ymax) {
    ZnxRect r = {xmin, ymin, xmax, ymax};
    memcpy(buffer, &r, sizeof r);
}

ZNEX_EXPORT int32_t LayerGetProperty(uint32_t handle, int32_t code, int32_t index, int32_t sub,
                                     void* buffer) {
    Layer* l = Find(handle);
    if (!l) return 0;
    /* Any index outside 1 to 3 leaves rec null, and the record codes then answer 0 or -1. */
    const Record* rec = index >= 1 && index <= 3 ? &kRecords[index - 1] : NULL;
    switch (code) {
        case ZNEX_LAYER_FLAGS:
            /* Every layer is reprojectable and dynamic; only aux paths add the needs-aux flag. */
            return ZNEX_LAYER_REPROJECTABLE | ZNEX_LAYER_DYNAMIC |
                   (l->aux ? ZNEX_LAYER_NEEDS_AUX : 0);
        case ZNEX_LAYER_EXTENT:
            if (index == 0)
                PutRect(buffer, 10, 50, 13, 53);
            else if (rec)
                PutRect(buffer, rec->xmin, rec->ymin, rec->xmax, rec->ymax);
            else
                return 0;
            return 1;
        case ZNEX_LAYER_NAME:
            return ModuleText(u"Test Records", buffer);
        case ZNEX_LAYER_COMMENTS:
            return 0;
        case ZNEX_LAYER_WKT:
            /* The whole text is copied whenever buffer is non-null, so the buffer must be sized
               from the length a call without a buffer answers. */
            return ModuleText(
                u"GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137,"
                u"298.257223563]],PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.0174532925199433]]",
                buffer);
        /* Stores index 1 to 3 as the current record; any other index answers 0. */
        case ZNEX_LAYER_CURRENT:
            if (!rec) return 0;
            l->current = index;
            return 1;
        case ZNEX_LAYER_CLASS_OF:
            /* Records 1 and 3 are class 0 and record 2 is class 1. */
            return rec ? (index - 1) % 2 : -1;
        case ZNEX_LAYER_FIELD_COUNT:
            return l->bare ? 0 : 4;
        case ZNEX_LAYER_FIELD_NAME: {
            static const char16_t* names[4] = {u"NAME", u"VALUE", u"DATE", u"FLAG"};
            /* A sub outside 0 to 3 answers 0, an empty name. */
            return sub >= 0 && sub < 4 ? ModuleText(names[sub], buffer) : 0;
        }
        case ZNEX_LAYER_FIELD_TYPE:
            /* Sub 0 to 3 answer the character codes 'C', 'N', 'D' and 'L'; any other sub answers
               0. */
            return sub >= 0 && sub < 4 ? "CNDL"[sub] : 0;
        case ZNEX_LAYER_FIELD_WIDTH:
            /* Only the number field changes: a huge path answers 0x7FFFFFFF for its width, a
               negative one -7. */
            if (sub == 1 && l->numberSize) return l->numberSize > 0 ? 0x7FFFFFFF : -7;
            /* Widths 10, 8, 8 and 1 for sub 0 to 3; any other sub also gets 1. */
            return sub == 0 ? kTextWidth : sub == 1 ? 8 : sub == 2 ? 8 : 1;
        case ZNEX_LAYER_FIELD_DECIMALS:
            /* Decimals change the same way: 0x7FFFFFFF or -3 instead of 2. */
            if (sub == 1 && l->numberSize) return l->numberSize > 0 ? 0x7FFFFFFF : -3;
            return sub == 1 ? 2 : 0;
        case ZNEX_LAYER_FIELD_VALUE: {
            rec = index >= 1 && index <= 3 ? &kRecords[index - 1] : NULL;
            /* Needs both a record and a buffer; a null buffer answers 0, not a length. */
            if (!rec || !buffer) return 0;
            if (sub == 0) {
                /* The program gave width + 1 units; this record fills them all. */
                int n = 0;
                char16_t* out = (char16_t*)buffer;
                /* Record 1 writes its 5 letters, record 2 exactly 10 and record 3 11, one past the
                   width. */
                int limit = kTextWidth + (rec->textPastWidth ? 1 : 0);
                while (rec->text[n] && n < limit) {
                    out[n] = rec->text[n];
                    ++n;
                }
                /* The terminator is written only while it fits in the width + 1 units; after
                   record 3's 11 units there is none, and only the answered count marks its end. */
                if (n <= kTextWidth) out[n] = 0;
                return n;
            }
            if (sub == 1) memcpy(buffer, &rec->number, sizeof(double));
            if (sub == 2) {
                ZnxDate d;
                /* Reads the buffer first to log whether the program gave it cleared: year, month,
                   day and the fourth unit of zero8 must all be 0. */
                memcpy(&d, buffer, sizeof d);
                LOG("DateZeroed %d", d.year == 0 && d.month == 0 && d.day == 0 && d.zero8[3] == 0);
                /* Only year, month and day change; the other bytes go back as they came. */
                d.year = (uint16_t)rec->year;
                d.month = (uint16_t)rec->month;
                d.day = (uint16_t)rec->day;
                memcpy(buffer, &d, sizeof d);
            }
            if (sub == 3) memcpy(buffer, &rec->logical, sizeof(int32_t));
            /* Any sub above 3 answers 1 without writing. */
            return 1;
        }
        case ZNEX_LAYER_CLASS_COUNT:
            return l->bare ? 0 : 2;
        case ZNEX_LAYER_CLASS_LABEL:
            /* Sub 0 is the odd class, any other sub the even one. */
            return ModuleText(sub == 0 ? u"Odd records" : u"Even records", buffer);
        case ZNEX_LAYER_CLASS_VALUE:
            return ModuleText(sub == 0 ? u"odd" : u"even", buffer);
        case ZNEX_LAYER_CLASS_FLAGS:
            /* ORs 4 into the stored flag; a sub outside 0 and 1 answers 0. */
            return sub >= 0 && sub < 2 ? (l->classFlags[sub] | 4) : 0;
        default:
            return 0;
    }
}

/* Logs every call, unknown handles included, before the handle is checked. */
ZNEX_EXPORT int32_t LayerSetProperty(uint32_t handle, int32_t code, int32_t index, int32_t sub,
                                     int32_t value) {
    Layer* l = Find(handle);
    LOG("Set %d %d %d %d", code, index, sub, value);
    if (!l) return 0;
    if (code == ZNEX_LAYER_CLASS_FLAGS && sub >= 0 && sub < 2) {
        /* Only the low bit is kept, so setting 3 stores 1. */
        l->classFlags[sub] = value & 1;
        return 1;
    }
    /* The current record is only checked against 1 to 3 here; its value is not stored. */
    return code == ZNEX_LAYER_CURRENT && value >= 1 && value <= 3;
}

/* Accepts every pair for any handle and logs both texts narrowed. */
ZNEX_EXPORT int32_t LayerLoadProperty(uint32_t handle, const char16_t* name,
                                      const char16_t* value) {
    char n[128], v[256];
    ToNarrow(name, n, sizeof n);
    ToNarrow(value, v, sizeof v);
    LOG("Load %08X %s=%s", handle, n, v);
    return 1;
}

/* Gives one pair each for index 0 and 1, then answers 0 to end; unknown handles and bare layers
   give none. */
ZNEX_EXPORT int32_t LayerSaveProperty(uint32_t handle, int32_t index, char16_t* name,
                                      char16_t* value) {
    Layer* l = Find(handle);
    if (!l || l->bare || index > 1) return 0;
    ModuleText(index == 0 ? u"colour" : u"note", name);
    /* The second value holds quotes, angle brackets and an ampersand, characters that need
       escaping in XML. */
    ModuleText(index == 0 ? u"red" : u"a \"quoted\" <note> & more", value);
    return 1;
}

/* The program's own transform: x scaled and truncated, y measured up from
 * the bottom of the device. */
static int ToDevice(const ZnxDrawRecord* d, double x, double y, int32_t* px, int32_t* py) {
    /* The device spans right + 1 by bottom + 1 units; with an area 10 to 13 wide and right 299, a
       map unit is 100 device units, so x 10.5 lands at 50. */
    const double w = d->area.xmax - d->area.xmin, h = d->area.ymax - d->area.ymin;
    const int32_t width = d->device.right + 1, height = d->device.bottom + 1;
    /* An empty or inverted area answers 0 and writes nothing; otherwise y is the height minus the
       scaled offset, so ymin lands on the height, one past bottom. */
    if (w <= 0 || h <= 0) return 0;
    *px = (int32_t)((x - d->area.xmin) * (width / w));
    *py = height - (int32_t)((y - d->area.ymin) * (height / h));
    return 1;
}

ZNEX_EXPORT int32_t LayerDraw(uint32_t handle, const ZnxDrawRecord* draw) {
    /* The copy comes first, so even a draw without a device context is kept for the test. */
    memcpy(&g_lastDraw, draw, sizeof g_lastDraw);
    LOG("Draw %08X", handle);
    /* targetDc carries the context as an integer; 0 ends the draw after the copy and the log. */
    ZnxHdc dc = (ZnxHdc)(uintptr_t)draw->targetDc;
    if (!dc) return 0;
    /* A 1-unit pen of colour 0x000000FF with the null stock brush, so each rectangle is an outline
       only. */
    ZnxHgdiobj pen = ZnxCreatePen(0, 1, 0x000000FF);
    ZnxHgdiobj oldPen = ZnxSelectObject(dc, pen);
    ZnxHgdiobj oldBrush = ZnxSelectObject(dc, ZnxGetStockObject(5 /* NULL_BRUSH */));
    for (int i = 0; i < 3; ++i) {
        int32_t l, t, r, b;
        /* Each box runs from (xmin, ymax) at top left to (xmax, ymin) at bottom right; an empty
           area stops the loop before anything is drawn. */
        if (!ToDevice(draw, kRecords[i].xmin, kRecords[i].ymax, &l, &t)) break;
        ToDevice(draw, kRecords[i].xmax, kRecords[i].ymin, &r, &b);
        ZnxRectangle(dc, l, t, r, b);
    }
    /* The old objects go back into the context before the pen is deleted, since a selected pen
       must not be deleted. */
    ZnxSelectObject(dc, oldBrush);
    ZnxSelectObject(dc, oldPen);
    ZnxDeleteObject(pen);
    return 0;
}

/* Fills the legend cell with colour 0x0000FF00 for class 0 and 0x00FF0000 for any other class. */
ZNEX_EXPORT int32_t LayerDrawSymbol(uint32_t handle, int32_t legendClass, ZnxHdc dc,
                                    const ZnxCellRect* cell, int32_t reserved) {
    LOG("DrawSymbol %08X %d %d", handle, legendClass, reserved);
    ZnxHgdiobj brush = ZnxCreateSolidBrush(legendClass == 0 ? 0x0000FF00 : 0x00FF0000);
    ZnxFillRect(dc, cell, brush);
    ZnxDeleteObject(brush);
    return 0;
}

/* The box comes by value and is logged with six decimals; always answers 1. */
ZNEX_EXPORT int32_t LayerDialogIdentify(uint32_t handle, int32_t record, ZnxRect box) {
    LOG("Identify %08X %d %.6f %.6f %.6f %.6f", handle, record, box.xmin, box.ymin, box.xmax,
        box.ymax);
    return 1;
}

/* Logs whether a list window was given, and the row. */
ZNEX_EXPORT int32_t LayerDialogSymbol(uint32_t handle, ZnxHwnd list, int32_t row) {
    LOG("DialogSymbol %08X %d %d", handle, list != NULL, row);
    return 1;
}

/* Boxes are closed, so boxes that only touch at an edge count as meeting. */
static int Intersects(const Record* r, const ZnxRect* q) {
    return r->xmin <= q->xmax && r->xmax >= q->xmin && r->ymin <= q->ymax && r->ymax >= q->ymin;
}

/* Answers the 1-based number of the first record from the start position whose box meets rect, or
   0 when none does; a null rect matches every record. */
ZNEX_EXPORT int32_t LayerQuery(uint32_t handle, int32_t mode, const ZnxRect* rect, int32_t flag) {
    if (rect)
        LOG("Query %08X %d %d %.6f %.6f %.6f %.6f", handle, mode, flag, rect->xmin, rect->ymin,
            rect->xmax, rect->ymax);
    else
        LOG("Query %08X %d %d none", handle, mode, flag);
    /* Flag 1 starts at record 1, otherwise mode is the 0-based start; for example rect 12 to 12.2
       by 52 to 52.2 with flag 1 answers 2, and mode 2 then answers 3. */
    for (int i = flag == 1 ? 0 : mode; i < 3; ++i)
        if (!rect || Intersects(&kRecords[i], rect)) return i + 1;
    return 0;
}

/* The header's types hold these functions: a mismatch is a compile error
 * in C as well. */
static const ZNExInitializeFn kCheckInitialize = ZNExInitialize;
static const ZNExToolFn kCheckTool = ZNExTool;
static const ZNExAUXFn kCheckAux = ZNExAUX;
static const ZNExEscapeFn kCheckEscape = ZNExEscape;
static const ZNExDialogPropertiesFn kCheckProperties = ZNExDialogProperties;
static const LayerGetPropertyFn kCheckGet = LayerGetProperty;
static const LayerQueryFn kCheckQuery = LayerQuery;
static const LayerDrawFn kCheckDraw = LayerDraw;
static const LayerDialogIdentifyFn kCheckIdentify = LayerDialogIdentify;
static const LayerSavePropertyFn kCheckSave = LayerSaveProperty;
/* Answers the i-th of the ten checked functions in the array's order, and NULL for any i outside 0
   to 9. */
ZNEX_EXPORT const void* TestLayerTypeChecks(int i) {
    const void* all[] = {(const void*)kCheckInitialize, (const void*)kCheckTool,
                         (const void*)kCheckAux,        (const void*)kCheckEscape,
                         (const void*)kCheckGet,        (const void*)kCheckQuery,
                         (const void*)kCheckDraw,       (const void*)kCheckIdentify,
                         (const void*)kCheckSave,       (const void*)kCheckProperties};
    return i >= 0 && i < 10 ? all[i] : NULL;
}
