/*
 * Runs each WM_GPS_DATA through intake, parser and listener while a guard holds the
 * acknowledgement.
 */
#include "map/services/gps_feed.h"

bool CGpsFeed::OnGpsData(WPARAM wParam, LPARAM lParam) {
    GpsAcknowledgeGuard guard(m_receiver.Port(), wParam, lParam);
    if (!guard.Notification()) return false;
    if (m_intake && !m_intake()) return false;
    // wParam is also the unit handed to Parse and the listener.
    const void* unit = reinterpret_cast<const void*>(wParam);
    const bool changed = m_receiver.Parse(unit);
    if (m_listener) m_listener(unit, changed);
    return changed;
}
