// The platform functions an extension module may call: plain C, exported
// under a prefix because the platform's own C++ declarations use the plain
// names. Each only forwards; the records are layout-identical (checked
// where the extension interface is tested).
#include "include/zarnip/znex.h"
#include "platform/com/variant.h"
#include "platform/gdi/gdi.h"
#include "platform/win/dialog.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"

// The ZN_API macro gives each function C linkage and default visibility. The plain name is then
// what an extension module finds when it looks the symbol up, and it stays exported even when the
// rest of the platform is built with hidden visibility.
#define ZN_API extern "C" __attribute__((visibility("default")))

// These compile-time checks are what the reinterpret_casts below rely on. If a Znx record stops
// matching its platform record in size, the build fails instead of the casts reading past or short
// of the record.
static_assert(sizeof(ZnxMsg) == sizeof(MSG) && sizeof(ZnxVariant) == sizeof(VARIANT));
static_assert(sizeof(ZnxCellRect) == sizeof(RECT) && sizeof(int32_t[2]) == sizeof(POINT));
// Handle and callback types are the same type on both sides, so they pass through with no cast at
// all.
static_assert(std::is_same_v<ZnxHwnd, HWND> && std::is_same_v<ZnxHdc, HDC>);
static_assert(std::is_same_v<ZnxDialogProc, DLGPROC>);

ZN_API intptr_t ZnxSendMessage(ZnxHwnd window, uint32_t message, uintptr_t wParam,
                               intptr_t lParam) {
    // The window procedure's result is returned unchanged, so its meaning depends on the message.
    return SendMessage(window, message, wParam, lParam);
}
ZN_API int32_t ZnxPostMessage(ZnxHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // The platform's boolean result is narrowed to exactly 1 or 0, so the extension sees a fixed
    // value rather than any nonzero one.
    return PostMessage(window, message, wParam, lParam) ? 1 : 0;
}
// The returned string belongs to the caller and is released with ZnxSysFreeString.
ZN_API ZnxBstr ZnxSysAllocString(const char16_t* text) {
    return SysAllocString(text);
}
ZN_API ZnxBstr ZnxSysAllocStringLen(const char16_t* text, uint32_t length) {
    return SysAllocStringLen(text, length);
}
ZN_API void ZnxSysFreeString(ZnxBstr text) {
    SysFreeString(text);
}
// The result is the length in characters and does not count the terminator.
ZN_API uint32_t ZnxSysStringLen(ZnxBstr text) {
    return SysStringLen(text);
}
ZN_API void ZnxVariantInit(ZnxVariant* value) {
    VariantInit(reinterpret_cast<VARIANT*>(value));
}
ZN_API ZnxHresult ZnxVariantClear(ZnxVariant* value) {
    return VariantClear(reinterpret_cast<VARIANT*>(value));
}
ZN_API int32_t ZnxMessageBox(ZnxHwnd owner, const char16_t* text, const char16_t* caption,
                             uint32_t type) {
    return MessageBox(owner, text, caption, type);
}

ZN_API ZnxHgdiobj ZnxCreatePen(int32_t style, int32_t width, uint32_t colour) {
    // Each creation function hands back its specific handle as the one generic object type. Pens,
    // brushes and fonts therefore all travel as ZnxHgdiobj and are released with ZnxDeleteObject.
    return reinterpret_cast<HGDIOBJ>(CreatePen(style, width, colour));
}
ZN_API ZnxHgdiobj ZnxCreateSolidBrush(uint32_t colour) {
    return reinterpret_cast<HGDIOBJ>(CreateSolidBrush(colour));
}
ZN_API ZnxHgdiobj ZnxCreateFontIndirect(const LOGFONT* font) {
    return reinterpret_cast<HGDIOBJ>(CreateFontIndirect(font));
}
ZN_API ZnxHgdiobj ZnxGetStockObject(int32_t index) {
    return GetStockObject(index);
}
// The previously selected object is returned, so the caller can select it back before deleting the
// one it created.
ZN_API ZnxHgdiobj ZnxSelectObject(ZnxHdc dc, ZnxHgdiobj object) {
    return SelectObject(dc, object);
}
ZN_API int32_t ZnxDeleteObject(ZnxHgdiobj object) {
    return DeleteObject(object);
}
ZN_API int32_t ZnxMoveToEx(ZnxHdc dc, int32_t x, int32_t y) {
    // No pointer is passed for the old position, so an extension cannot learn where the pen was
    // before the move.
    return MoveToEx(dc, x, y, nullptr);
}
ZN_API int32_t ZnxLineTo(ZnxHdc dc, int32_t x, int32_t y) {
    return LineTo(dc, x, y);
}
// The points are a flat array of x,y pairs, and count is the number of points, not integers. For
// example, count 3 reads six int32_t values, laid out as three POINTs as the static_assert on
// int32_t[2] guarantees.
ZN_API int32_t ZnxPolyline(ZnxHdc dc, const int32_t* points, int32_t count) {
    return Polyline(dc, reinterpret_cast<const POINT*>(points), count);
}
ZN_API int32_t ZnxPolygon(ZnxHdc dc, const int32_t* points, int32_t count) {
    return Polygon(dc, reinterpret_cast<const POINT*>(points), count);
}
ZN_API int32_t ZnxRectangle(ZnxHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return Rectangle(dc, left, top, right, bottom);
}
ZN_API int32_t ZnxEllipse(ZnxHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return Ellipse(dc, left, top, right, bottom);
}
ZN_API int32_t ZnxFillRect(ZnxHdc dc, const ZnxCellRect* rect, ZnxHgdiobj brush) {
    // The brush arrives as the generic object type and is cast back to the brush handle that
    // FillRect expects.
    return FillRect(dc, reinterpret_cast<const RECT*>(rect), reinterpret_cast<HBRUSH>(brush));
}
// The count is the number of char16_t units to draw.
ZN_API int32_t ZnxTextOut(ZnxHdc dc, int32_t x, int32_t y, const char16_t* text, int32_t count) {
    return TextOut(dc, x, y, text, count);
}
ZN_API uint32_t ZnxSetTextColor(ZnxHdc dc, uint32_t colour) {
    return SetTextColor(dc, colour);
}
ZN_API int32_t ZnxSetBkMode(ZnxHdc dc, int32_t mode) {
    return SetBkMode(dc, mode);
}

ZN_API intptr_t ZnxDialogBoxIndirectParam(const void* dialogTemplate, size_t size, ZnxHwnd parent,
                                          ZnxDialogProc proc, intptr_t initParam) {
    // The dialog is built from a template in memory, with no instance handle. The call returns
    // whatever result the dialog procedure passes to ZnxEndDialog.
    return DialogBoxIndirectParam(nullptr, dialogTemplate, size, parent, proc, initParam);
}
ZN_API int32_t ZnxEndDialog(ZnxHwnd dialog, intptr_t result) {
    return EndDialog(dialog, result) ? 1 : 0;
}
ZN_API ZnxHwnd ZnxGetDlgItem(ZnxHwnd dialog, int32_t id) {
    return GetDlgItem(dialog, id);
}
ZN_API int32_t ZnxSetWindowText(ZnxHwnd window, const char16_t* text) {
    return SetWindowText(window, text) ? 1 : 0;
}
