// The off-screen picture of the map view's static layers: a memory DC with
// a bitmap of the client's size (none while the window has no area), and
// whether the picture is whole and whether its drawing was interrupted. The
// bitmap is made when a paint first needs it, so that the sizes a window
// passes through before its first paint make none.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/gdi/owned.h"

class MapBuffer {
public:
    MapBuffer();
    ~MapBuffer();
    MapBuffer(const MapBuffer&) = delete;
    MapBuffer& operator=(const MapBuffer&) = delete;

    // The picture is to be of the new size (none for no area) and must be
    // drawn again; the old bitmap goes.
    void Resize(int width, int height);
    // The bitmap of the current size, made (and selected into the DC) now if
    // there is none yet; null for no area or when it cannot be made.
    HBITMAP Make();

    HDC DC() const { return m_dc; }
    // The bitmap as it is, null until a paint made it.
    HBITMAP Bitmap() const { return m_bitmap.get(); }
    bool IsValid() const { return m_valid; }
    void SetValid(bool valid) { m_valid = valid; }
    bool IsInterrupted() const { return m_interrupted; }
    void SetInterrupted(bool interrupted) { m_interrupted = interrupted; }

private:
    HDC m_dc = nullptr;
    HBITMAP m_original = nullptr;  // the DC's own bitmap
    gdi::OwnedBitmap m_bitmap;
    int m_width = 0, m_height = 0;
    bool m_valid = false;
    bool m_interrupted = false;
};
