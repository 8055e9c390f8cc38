/*
 * Implements the stereographic projection in four aspects and the double stereographic built on
 * it. CStereographic::Setup picks the aspect from the exact latitude of origin. Forward and
 * Inverse then use the spherical formulas when the squared eccentricity is tiny, and the
 * ellipsoidal formulas of that aspect otherwise. CDoubleStereographic owns a CStereographic,
 * m_sphere. Its Setup maps the origin onto a conformal sphere and configures m_sphere with that
 * sphere's radius and origin. Its Forward and Inverse convert between geodetic and conformal
 * coordinates around calls to m_sphere. Setup must run again whenever the parameters or the
 * spheroid change.
 */
#include "crs/stereographic.h"

#include <cmath>

#include "crs/code_tables.h"
#include "crs/crs_math.h"

using namespace crs_math;

namespace {
// Spherical when e2 is below kTwoPow48.
bool IsSphere(double e2) {
    return e2 < kTwoPow48;
}
}  // namespace

CStereographic::CStereographic() {
    m_projectionCode = crs_code::kStereographic;
    m_projectionUnit.code = crs_code::kMeter;
    m_projectionUnit.factor = 1.0;
    // The qualified call runs this class's Setup, so m_aspect and the radian origin are set before
    // any Forward.
    CStereographic::Setup();
}

void CStereographic::Setup() {
    CCoordSys::Setup();
    m_lambda0 = DegToRad(m_centralMeridian);
    m_phi0 = DegToRad(m_latitudeOfOrigin);
    // Exact comparisons: 89.9999 is oblique. The south aspect stores phi0 and lambda0 negated
    // (phi0 becomes +pi/2), so it can be worked as a mirrored north aspect.
    if (m_latitudeOfOrigin == -90.0) {
        m_aspect = kSouthPolar;
        m_phi0 = -m_phi0;
        m_lambda0 = -m_lambda0;
    } else if (m_latitudeOfOrigin == 90.0) {
        m_aspect = kNorthPolar;
    } else if (m_latitudeOfOrigin == 0.0) {
        m_aspect = kEquatorial;
    } else {
        m_aspect = kOblique;
    }
}

void CStereographic::Forward(double lon, double lat, double* x, double* y) {
    // The difference is wrapped: with lon 170 and the central meridian at -170, 340 becomes -20.
    const double dlambda = DegToRad(WrapDegrees(lon - m_centralMeridian));
    const double phi = DegToRad(lat);
    if (IsSphere(m_e2)) {
        SphereForward(&dlambda, &phi, x, y);
        return;
    }
    const double k0a2 = m_scaleFactor * m_a * 2.0;
    if (m_aspect == kEquatorial) {
        const double chi = ConformalLatitude(phi, m_e);
        // At the antipode of the origin (chi 0, dlambda 180 degrees) this denominator is 0.
        const double A = k0a2 / (std::cos(dlambda) * std::cos(chi) + 1.0);
        *x = std::cos(chi) * std::sin(dlambda) * A;
        *y = std::sin(chi) * A;
    } else if (m_aspect == kNorthPolar || m_aspect == kSouthPolar) {
        // Polar aspect (t as in the conformal conic); the south aspect works on the
        // mirrored point and flips the sign of rho.
        const bool south = m_aspect == kSouthPolar;
        const double lam = south ? -dlambda : dlambda;
        const double p = south ? -phi : phi;
        const double es = m_e * std::sin(p);
        // t is 0 at the near pole, so rho and the point are 0 there, and t grows without bound
        // toward the far pole.
        const double t =
            std::tan(kQuarterPi - p * 0.5) / std::pow((1.0 - es) / (1.0 + es), m_e * 0.5);
        double rho =
            t * k0a2 / std::sqrt(std::pow(1.0 + m_e, 1.0 + m_e) * std::pow(1.0 - m_e, 1.0 - m_e));
        // With the mirrored longitude, the flipped sign sends the central meridian to positive y,
        // where the north aspect gives negative y.
        if (south) rho = -rho;
        *x = std::sin(lam) * rho;
        *y = -(std::cos(lam) * rho);
    } else {
        // Oblique aspect through the conformal latitude.
        const double chi = ConformalLatitude(phi, m_e);
        // chi1 and m1 depend only on the setup but are recomputed on each call.
        const double chi1 = ConformalLatitude(m_phi0, m_e);
        const double m1 = ParallelRadius(m_phi0, m_e2);
        const double A =
            (m1 * k0a2) / (std::cos(chi1) * (1.0 + std::sin(chi1) * std::sin(chi) +
                                             std::cos(chi1) * std::cos(chi) * std::cos(dlambda)));
        *x = A * std::cos(chi) * std::sin(dlambda);
        *y = A *
             (std::cos(chi1) * std::sin(chi) - std::sin(chi1) * std::cos(chi) * std::cos(dlambda));
    }
}

void CStereographic::Inverse(double x, double y, double* lon, double* lat) {
    if (IsSphere(m_e2)) {
        double lambda, phi;
        SphereInverse(&x, &y, &lambda, &phi);
        *lon = WrapDegrees(RadToDeg(lambda));
        *lat = RadToDeg(phi);
        return;
    }
    const double k0a2 = m_scaleFactor * m_a * 2.0;
    double rho = std::sqrt(x * x + y * y);
    double phi, lambda;
    if (m_aspect == kNorthPolar || m_aspect == kSouthPolar) {
        // Conformal latitude from t, then the series of Snyder 3-5.
        const bool south = m_aspect == kSouthPolar;
        // Negating x and y mirrors the point so that the north formulas apply. The results are
        // negated back, and since m_lambda0 is stored negated, the final longitude is lambda0 -
        // atan2(...).
        if (south) {
            x = -x;
            y = -y;
        }
        // Inverts the forward rho formula; rho 0 gives t 0 and chi pi/2, the pole.
        const double t =
            rho * std::sqrt(std::pow(1.0 - m_e, 1.0 - m_e) * std::pow(1.0 + m_e, 1.0 + m_e)) / k0a2;
        const double chi = kHalfPi - 2.0 * std::atan(t);
        phi = LatitudeFromConformal(chi, m_e2, m_e4, m_e6, m_e8);
        lambda = m_lambda0 + std::atan2(x, -y);
        if (south) {
            phi = -phi;
            lambda = -lambda;
        }
    } else {
        // The origin is returned directly, as the formula below divides by rho.
        if (rho == 0.0) {
            *lon = m_centralMeridian;
            *lat = m_latitudeOfOrigin;
            return;
        }
        // Oblique and equatorial inverse through the conformal latitude.
        const double chi1 = ConformalLatitude(m_phi0, m_e);
        const double m1 = ParallelRadius(m_phi0, m_e2);
        // ce is the angular distance from the origin on the conformal sphere.
        const double ce = 2.0 * std::atan(std::cos(chi1) * rho / (m1 * k0a2));
        const double chi =
            std::asin(std::cos(chi1) * std::sin(ce) * y / rho + std::sin(chi1) * std::cos(ce));
        phi = LatitudeFromConformal(chi, m_e2, m_e4, m_e6, m_e8);
        // atan2, not atan of the quotient: the quadrant matters beyond 90
        // degrees from the central meridian.
        lambda = m_lambda0 + std::atan2(std::sin(ce) * x, std::cos(ce) * std::cos(chi1) * rho -
                                                              std::sin(ce) * std::sin(chi1) * y);
    }
    *lon = WrapDegrees(RadToDeg(lambda));
    *lat = RadToDeg(phi);
}

void CStereographic::SphereForward(const double* dlambda, const double* phi, double* x,
                                   double* y) const {
    const double k0a = m_scaleFactor * m_a;
    const double dl = *dlambda, p = *phi;
    if (m_aspect == kNorthPolar) {
        // T is 0 at phi = pi/2, so the pole maps to the origin.
        const double T = std::tan(kQuarterPi - p * 0.5);
        *x = k0a * std::sin(dl) * T * 2.0;
        *y = k0a * std::cos(dl) * T * -2.0;
    } else if (m_aspect == kSouthPolar) {
        // Here T is 0 at phi = -pi/2. There is no sign flip, so the central meridian goes to
        // positive y, as in the ellipsoidal south aspect.
        const double T = std::tan(p * 0.5 + kQuarterPi);
        *x = k0a * std::sin(dl) * T * 2.0;
        *y = k0a * std::cos(dl) * T * 2.0;
    } else {
        // Oblique and equatorial share this formula; with m_phi0 0 it reduces to the equatorial
        // form.
        const double k = (m_scaleFactor * 2.0) / (std::cos(dl) * std::cos(p) * std::cos(m_phi0) +
                                                  std::sin(p) * std::sin(m_phi0) + 1.0);
        *x = m_a * std::sin(dl) * std::cos(p) * k;
        *y = (std::sin(p) * std::cos(m_phi0) - std::cos(dl) * std::cos(p) * std::sin(m_phi0)) *
             m_a * k;
    }
}

void CStereographic::SphereInverse(const double* px, const double* py, double* lambda,
                                   double* phi) const {
    const double x = *px, y = *py;
    const double rho = std::sqrt(y * y + x * x);
    // The south branch uses this unnegated central meridian, because m_lambda0 holds the negated
    // value for that aspect.
    const double cm = DegToRad(m_centralMeridian);
    if (rho == 0.0) {
        *lambda = cm;
        *phi = DegToRad(m_latitudeOfOrigin);
        return;
    }
    // c is the angular distance from the origin on a sphere of radius k0 a.
    const double c = 2.0 * std::atan2(rho, m_scaleFactor * m_a * 2.0);
    if (m_aspect == kNorthPolar) {
        *phi = std::asin(std::cos(c));
        *lambda = m_lambda0 + std::atan2(x, -y);
    } else if (m_aspect == kSouthPolar) {
        *phi = std::asin(-std::cos(c));
        *lambda = cm + std::atan2(x, y);
    } else {
        *phi = std::asin(y * std::cos(m_phi0) * std::sin(c) / rho + std::sin(m_phi0) * std::cos(c));
        *lambda = m_lambda0 + std::atan2(x * std::sin(c), rho * std::cos(m_phi0) * std::cos(c) -
                                                              y * std::sin(m_phi0) * std::sin(c));
    }
}

// ---------------------------------------------------------------- double

CDoubleStereographic::CDoubleStereographic() {
    m_projectionCode = crs_code::kDoubleStereographic;
    m_projectionUnit.code = crs_code::kMeter;
    m_projectionUnit.factor = 1.0;
    // Run here as well as by the factory and every datum change, so a fresh
    // object is never half set up.
    CDoubleStereographic::Setup();
}

void CDoubleStereographic::Setup() {
    CCoordSys::Setup();
    // s refers to the owned sphere, so these assignments configure it; a flattening of 0 makes it
    // spherical.
    CStereographic& s = m_sphere;
    s.m_scaleFactor = m_scaleFactor;
    s.m_f = 0.0;
    s.m_datum.f = 0.0;
    // On a sphere the conformal sphere is the sphere itself, so m_sphere gets the same origin.
    if (IsSphere(m_e2)) {
        s.m_a = m_a;
        s.m_datum.a = m_a;
        s.m_centralMeridian = m_centralMeridian;
        s.m_latitudeOfOrigin = m_latitudeOfOrigin;
        s.Setup();
        return;
    }
    m_lambda0 = DegToRad(m_centralMeridian);
    m_phi0 = DegToRad(m_latitudeOfOrigin);
    double sinPhi0;
    // At a pole n is 1, chi0 is exactly ±pi/2 and the sphere keeps lambda0.
    if (std::fabs(m_latitudeOfOrigin) == 90.0) {
        m_nRatio = 1.0;
        sinPhi0 = m_phi0 < 0.0 ? -1.0 : 1.0;
        m_c = std::pow((1.0 + m_e) / (1.0 - m_e), m_e * 0.5);
        m_chi0 = std::copysign(kHalfPi, m_phi0);
        m_Lambda0 = m_lambda0;
    } else {
        sinPhi0 = std::sin(m_phi0);
        const double c0 = std::cos(m_phi0);
        // n grows with e2 cos^4 phi0. At phi0 0 on WGS 84, n = sqrt(1 / (1 - e2)) ≈ 1.003364.
        m_nRatio = std::sqrt(m_e2 * c0 * c0 * c0 * c0 / (1.0 - m_e2) + 1.0);
        m_chi0 = std::asin(sinPhi0 / m_nRatio);
        m_Lambda0 = m_nRatio * m_lambda0;
        const double es = m_e * sinPhi0;
        // c is chosen so that the forward mapping sends phi0 to chi0: c = tan(chi0/2 + pi/4) / (A
        // tan(phi0/2 + pi/4))^n.
        m_c = std::pow(std::pow((1.0 - es) / (1.0 + es), m_e * 0.5) *
                           std::tan(m_phi0 * 0.5 + kQuarterPi),
                       -m_nRatio) *
              std::tan(m_chi0 * 0.5 + kQuarterPi);
    }
    const double w = 1.0 - m_e2 * sinPhi0 * sinPhi0;
    const double N0 = m_a / std::sqrt(w);
    const double M0 = (1.0 - m_e2) * m_a / std::pow(w, 1.5);
    // R is the geometric mean of the two radii of curvature at the origin. At phi0 0 it is a
    // sqrt(1 - e2), the semi-minor axis.
    m_R = std::sqrt(N0 * M0);
    s.m_a = m_R;
    s.m_datum.a = m_R;
    s.m_centralMeridian = RadToDeg(m_Lambda0);
    s.m_latitudeOfOrigin = RadToDeg(m_chi0);
    // The sphere's Setup picks its aspect from chi0: exactly ±90 at the poles, and 0 when phi0 is
    // 0.
    s.Setup();
}

void CDoubleStereographic::Forward(double lon, double lat, double* x, double* y) {
    if (IsSphere(m_e2)) {
        m_sphere.Forward(lon, lat, x, y);
        return;
    }
    const double phi = DegToRad(lat);
    double chi;
    // Avoids tan(pi/2). At the south pole, the tan below is 0 and chi comes out as -pi/2.
    if (IsClose(phi, kHalfPi)) {
        chi = kHalfPi;
    } else {
        const double es = m_e * std::sin(phi);
        chi = 2.0 * std::atan(m_c * std::pow(std::tan(phi * 0.5 + kQuarterPi) *
                                                 std::pow((1.0 - es) / (1.0 + es), m_e * 0.5),
                                             m_nRatio)) -
              kHalfPi;
    }
    // The longitude counted from the central meridian the short way round.
    const double lambda = DegToRad(m_centralMeridian + WrapDegrees(lon - m_centralMeridian));
    // Scaling by n matches the sphere's central meridian n lambda0. With cm 5, lon 6 and n 1.0034,
    // the sphere sees 6.0204 against 5.017, a difference of 1.0034 degrees.
    m_sphere.Forward(RadToDeg(m_nRatio * lambda), RadToDeg(chi), x, y);
}

void CDoubleStereographic::Inverse(double x, double y, double* lon, double* lat) {
    if (IsSphere(m_e2)) {
        m_sphere.Inverse(x, y, lon, lat);
        return;
    }
    double Lambda, chiDeg;
    m_sphere.Inverse(x, y, &Lambda, &chiDeg);
    // Undoes the longitude scaling of Forward.
    const double lambda = DegToRad(Lambda) / m_nRatio;
    const double chi = DegToRad(chiDeg);
    double phi;
    if (IsClose(chi, kHalfPi)) {
        phi = kHalfPi;
    } else {
        // Newton on f(phi) = c (A(phi) tan(phi/2 + pi/4))^n - tan(chi/2 + pi/4).
        const double target = std::tan(chi * 0.5 + kQuarterPi);
        // Newton starts from chi, which lies close to phi because n and c are near 1.
        phi = chi;
        // At most 31 steps; the loop stops once a step is no larger than kTwoPow48.
        for (int step = 0; step < 31; ++step) {
            // Near a pole the derivative blows up, so phi is pinned there.
            if (IsClose(std::fabs(phi), kHalfPi)) {
                phi = std::copysign(kHalfPi, phi);
                break;
            }
            const double s = std::sin(phi);
            const double es = m_e * s;
            const double A = std::pow((1.0 - es) / (1.0 + es), m_e * 0.5);
            const double T = std::tan(phi * 0.5 + kQuarterPi);
            const double cq = std::cos(phi * 0.5 + kQuarterPi);
            const double f = m_c * std::pow(A * T, m_nRatio) - target;
            // fp is the derivative of f; the bracketed term is d ln(A T)/dphi, times tan(phi/2 +
            // pi/4) so that it is divided by T.
            const double fp = (0.5 / (cq * cq) - m_e2 * std::cos(phi) * T / (1.0 - m_e2 * s * s)) *
                              A * m_c * m_nRatio * std::pow(A * T, m_nRatio - 1.0);
            const double next = phi - f / fp;
            const bool done = std::fabs(next - phi) <= kTwoPow48;
            phi = next;
            if (done) break;
        }
    }
    *lon = WrapDegrees(RadToDeg(lambda));
    *lat = RadToDeg(phi);
}
