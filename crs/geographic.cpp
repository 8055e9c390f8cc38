/*
 * Sets up the two systems that have no projection formulas, geographic and unknown. It gives each
 * one its code and unit, and makes both directions of each a plain copy of the input through
 * IdentityTransform. It also holds the helper that fills a double with NaN.
 */
#include "crs/geographic.h"

#include <cstring>

#include "crs/code_tables.h"

// Neither constructor runs Setup: the derived constants stay 0 until a datum
// is set or the factory runs it.
CGeographic::CGeographic() {
    m_projectionCode = crs_code::kGeographic;
    m_projectionUnit.code = crs_code::kDegree;
    m_projectionUnit.factor = 1.0;
}

void CGeographic::Forward(double lon, double lat, double* x, double* y) {
    IdentityTransform(lon, lat, x, y);
}

void CGeographic::Inverse(double x, double y, double* lon, double* lat) {
    IdentityTransform(x, y, lon, lat);
}

CUnknownProjection::CUnknownProjection() {
    m_projectionCode = crs_code::kUnknown;
    // The unit has code 0 and a factor of 1, so values pass through unscaled.
    m_projectionUnit.code = 0;
    m_projectionUnit.factor = 1.0;
}

void CUnknownProjection::Forward(double lon, double lat, double* x, double* y) {
    IdentityTransform(lon, lat, x, y);
}

void CUnknownProjection::Inverse(double x, double y, double* lon, double* lat) {
    IdentityTransform(x, y, lon, lat);
}

void IdentityTransform(double u, double v, double* outU, double* outV) {
    *outU = u;
    *outV = v;
}

double* InitNaN(double* target) {
    static const unsigned char kBytes[8] = {0, 0, 0, 0, 0, 0, 0xF8, 0x7F};
    std::memcpy(static_cast<void*>(target), kBytes, sizeof kBytes);
    return target;
}
