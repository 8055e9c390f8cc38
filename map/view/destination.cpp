/*
 * Keeps the Go To destination, filling in whichever coordinates the coordinate system can derive.
 * It also paces the approach alert by a millisecond clock and draws the labelled mark.
 */
#include "map/view/destination.h"

#include "crs/coord_sys.h"
#include "platform/win/theme.h"

void GoToTarget::Set(double x, double y, const WString& label, bool geographic, CCoordSys* cs,
                     bool armAlert, uint64_t now) {
    m_destination.set = true;
    m_destination.label = label;
    m_destination.x = x;
    m_destination.y = y;
    // On a geographic map, x and y are the longitude and latitude, and a system then projects them
    // into map x and y. Otherwise a known system derives the longitude and latitude; without one
    // they keep their previous values.
    if (geographic) {
        m_destination.longitude = x;
        m_destination.latitude = y;
    } else if (cs && !cs->IsUnknown()) {
        cs->ProjectedToGeographic(x, y, &m_destination.longitude, &m_destination.latitude);
    }
    if (geographic && cs) cs->GeographicToProjected(x, y, &m_destination.x, &m_destination.y);
    m_destination.distance = 0;
    m_destination.bearing = 0;
    m_approachAlertArmed = armAlert;
    m_approachAlertInterval = kApproachAlertInterval;
    m_nextApproachAlertTime = now + kApproachAlertInterval;
}

bool GoToTarget::TakeApproachAlert(uint64_t now) {
    // For example, a destination set at 0 is due at 30000; once taken then, the next alert is due
    // at 60000.
    if (!m_approachAlertArmed || now < m_nextApproachAlertTime) return false;
    m_nextApproachAlertTime = now + static_cast<uint64_t>(m_approachAlertInterval);
    return true;
}

void GoToTarget::Clear() {
    m_destination = GoToDestination();
    m_approachAlertArmed = false;
    m_approachAlertInterval = 0;
    m_nextApproachAlertTime = 0;
}

void GoToTarget::ClearKeepingPosition() {
    m_destination.set = false;
    m_destination.label.clear();
    m_destination.distance = 0;
    m_destination.bearing = 0;
    m_approachAlertArmed = false;
    m_approachAlertInterval = 0;
    m_nextApproachAlertTime = 0;
}

void GoToTarget::DrawMark(HDC dc, POINT at, HFONT font) const {
    int r = win::theme::Scale(2);
    Ellipse(dc, at.x - r, at.y - r, at.x + r, at.y + r);
    HFONT old = reinterpret_cast<HFONT>(SelectObject(dc, font));
    // The font is selected before SaveDC and put back by hand afterwards, while RestoreDC undoes
    // the colours and mode.
    int saved = SaveDC(dc);
    SetTextColor(dc, 0xFFFFFF);
    SetBkColor(dc, 0x000000);
    SetBkMode(dc, OPAQUE);
    TextOut(dc, at.x + win::theme::Scale(1), at.y, m_destination.label.c_str(),
            static_cast<int>(m_destination.label.size()));
    RestoreDC(dc, saved);
    SelectObject(dc, old);
}
