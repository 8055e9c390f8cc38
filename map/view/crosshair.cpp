/*
 * Draws the crosshair in XOR with a white pen, then restores the context's pen and mode.
 */
#include "map/view/crosshair.h"

#include "platform/gdi/gdi.h"

void Crosshair::Draw(HDC dc, const RECT& client, POINT at) {
    const int saved = SaveDC(dc);
    SelectObject(dc, GetStockObject(WHITE_PEN));
    SetROP2(dc, R2_XORPEN);
    MoveToEx(dc, client.left, at.y, nullptr);
    LineTo(dc, client.right, at.y);
    MoveToEx(dc, at.x, client.top, nullptr);
    LineTo(dc, at.x, client.bottom);
    RestoreDC(dc, saved);
}
