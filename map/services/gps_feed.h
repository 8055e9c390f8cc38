// CGpsFeed: what the window that receives the GPS port's WM_GPS_DATA does
// with each one, the one place that does it (the map view runs it). It
// accepts the notification, has the receiver parse the unit, tells its
// listener, and acknowledges on every way out: a stale notification is
// refused untouched, and a parse or listener that throws still lets the
// port's reader go on before the exception leaves.
#pragma once

#include <functional>

#include "map/services/gps.h"

class CGpsFeed {
public:
    // Each accepted unit before the receiver parses it; false keeps the
    // unit from the receiver (it is still acknowledged).
    using Intake = std::function<bool()>;
    // Each accepted unit once the receiver parsed it, before the port's
    // reader goes on: the unit (a line or packet; null in buffered mode) and
    // whether it changed the receiver's position, which Position() holds.
    using Listener = std::function<void(const void* unit, bool changed)>;

    explicit CGpsFeed(IGps& receiver) : m_receiver(receiver) {}
    void SetIntake(Intake intake) { m_intake = std::move(intake); }
    void SetListener(Listener listener) { m_listener = std::move(listener); }

    // True when the unit changed the receiver's position; by then the unit
    // is acknowledged, so what follows may pump messages. False for a stale
    // notification, which is left untouched, and for a unit kept back.
    bool OnGpsData(WPARAM wParam, LPARAM lParam);

private:
    IGps& m_receiver;
    Intake m_intake;
    Listener m_listener;
};
