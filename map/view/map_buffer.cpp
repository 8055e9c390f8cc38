#include "map/view/map_buffer.h"

#include "platform/win/window.h"

MapBuffer::MapBuffer() : m_dc(CreateCompatibleDC(nullptr)) {
    m_original = reinterpret_cast<HBITMAP>(GetCurrentObject(m_dc, OBJ_BITMAP));
}

MapBuffer::~MapBuffer() {
    if (m_dc) {
        SelectObject(m_dc, m_original);
        DeleteDC(m_dc);
    }
}

void MapBuffer::Resize(int width, int height) {
    m_valid = false;
    SelectObject(m_dc, m_original);
    m_bitmap.reset();
    m_width = width;
    m_height = height;
}

HBITMAP MapBuffer::Make() {
    if (m_bitmap || m_width <= 0 || m_height <= 0) return m_bitmap.get();
    // The window's own format (a window's DC makes 32-bit bitmaps); the
    // first paint fills it whole, so its pages are made at once.
    HBITMAP fresh = gdi::CreateSurface(m_width, m_height);
    if (!fresh) return nullptr;
    SelectObject(m_dc, fresh);
    m_bitmap.reset(fresh);
    return fresh;
}
