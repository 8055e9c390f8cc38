/*
 * Keeps the process-wide receiver pointer with an inactive fallback, and tests for no-data values.
 */
#include "map/services/gps.h"

#include <cfloat>
#include <cmath>
#include <cstring>

CInactiveGps::CInactiveGps() {
    std::memset(&m_position, 0, sizeof(m_position));
}

namespace {

IGps* g_gps = nullptr;

}  // namespace

IGps* GetGps() {
    static CInactiveGps inactive;
    // SetGps(nullptr) brings the fallback back; the pointer is only stored, never deleted here.
    return g_gps ? g_gps : &inactive;
}

void SetGps(IGps* gps) {
    g_gps = gps;
}

bool IsNoData(double value) {
    return std::isnan(value) || value == -DBL_MAX;
}
