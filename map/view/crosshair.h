// The crosshair overlay of the current tool: whether it shows and where.
// The tools draw it and take it away by drawing it again (XOR), as the
// trackers do their own.
#pragma once

#include "platform/types.h"

class Crosshair {
public:
    void Show(POINT at) {
        m_shown = true;
        m_point = at;
    }
    void Hide() { m_shown = false; }
    bool IsShown() const { return m_shown; }
    POINT Point() const { return m_point; }

    // Two lines across the client rectangle through `at`, in XOR: drawn
    // twice, nothing shows.
    static void Draw(HDC dc, const RECT& client, POINT at);

private:
    bool m_shown = false;
    POINT m_point{};
};
