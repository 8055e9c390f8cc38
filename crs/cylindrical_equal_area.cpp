/*
 * Implements the cylindrical equal-area projection on the spheroid. Forward scales the longitude
 * difference by m_k times a and maps latitude through the authalic q; Inverse undoes both, turning
 * y into q and then iterating for the latitude. Setup derives m_k from the first standard parallel
 * and m_qp, the pole's q, so it must run again after the spheroid or parameters change.
 */
#include "crs/cylindrical_equal_area.h"

#include <cmath>

#include "crs/code_tables.h"
#include "crs/crs_math.h"

using namespace crs_math;

double AuthalicQ(double phi, double e, double e2) {
    const double s = std::sin(phi);
    // For a sphere the log term would divide by e = 0, so q falls back to 2 sin phi; at the pole
    // that gives 2.
    if (e2 < kTwoPow48) return 2.0 * s;
    return (s / (1.0 - s * s * e2) - (1.0 / (e * 2.0)) * std::log((1.0 - e * s) / (1.0 + e * s))) *
           (1.0 - e2);
}

double LatitudeFromAuthalicQ(double q, double phi, double e, double e2, double tolerance,
                             int maxSteps, int* steps) {
    int n = 0;
    if (e2 < kTwoPow48) {
        phi = std::asin(q * 0.5);
    } else {
        // Each step stops once the change is within tolerance, or after maxSteps; steps reports
        // how many ran, and 0 for a sphere.
        while (n < maxSteps) {
            ++n;
            const double s = std::sin(phi);
            const double w = 1.0 - e2 * s * s;
            const double next =
                phi + w * w / (std::cos(phi) * 2.0) *
                          (q / (1.0 - e2) - s / w +
                           (1.0 / (e * 2.0)) * std::log((1.0 - e * s) / (1.0 + e * s)));
            // Tested before the assignment, so the converged step's value is still kept.
            const bool done = std::fabs(next - phi) <= tolerance;
            phi = next;
            if (done) break;
        }
    }
    if (steps) *steps = n;
    return phi;
}

CCylindricalEqArea::CCylindricalEqArea() {
    m_projectionCode = crs_code::kCylindricalEqArea;
    m_projectionUnit.code = crs_code::kMeter;
    m_projectionUnit.factor = 1.0;
    // Gives m_k and m_qp values from the default spheroid, so the projection works before any
    // parameters are set.
    CCylindricalEqArea::Setup();
}

double CCylindricalEqArea::Q(double phi) const {
    return AuthalicQ(phi, m_e, m_e2);
}

void CCylindricalEqArea::Setup() {
    CCoordSys::Setup();
    m_k = ParallelRadius(DegToRad(m_standardParallel1), m_e2);
    m_qp = Q(DegToRad(90.0));
}

void CCylindricalEqArea::Forward(double lon, double lat, double* x, double* y) {
    *x = (m_k * m_a) * DegToRad(WrapDegrees(lon - m_centralMeridian));
    *y = (m_a * Q(DegToRad(lat))) / (m_k * 2.0);
}

void CCylindricalEqArea::Inverse(double x, double y, double* lon, double* lat) {
    const double beta = std::asin((m_k * y * 2.0) / (m_qp * m_a));
    const double q = m_qp * std::sin(beta);
    // Near the poles the iteration gains only a bit per step until it is
    // close, so it runs to convergence rather than a fixed count. At the pole
    // q has a double root: take it as it is.
    double phi;
    if (std::fabs(q) >= m_qp) {
        phi = std::copysign(kHalfPi, q);
        m_lastIterations = 0;
    } else {
        phi = LatitudeFromAuthalicQ(q, 0.0, m_e, m_e2, 1e-12, 60, &m_lastIterations);
    }
    *lon = WrapDegrees(m_centralMeridian + RadToDeg(x / (m_k * m_a)));
    *lat = RadToDeg(phi);
}
