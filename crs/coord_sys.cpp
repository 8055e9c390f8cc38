/*
 * Base coordinate system holding the ellipsoid, datum row, units, prime meridian and projection
 * parameters that subclasses such as CAlbers read in Forward and Inverse. Setup derives the
 * eccentricity terms from a and f, and UpdateDatum reruns it when the datum row changes.
 * GeographicToProjected and ProjectedToGeographic wrap Forward and Inverse with the prime
 * meridian, false origin and projection unit. ConvertTo chains the inverse, a datum shift and the
 * target's forward.
 */
#include "crs/coord_sys.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <utility>

#include "crs/code_tables.h"
#include "crs/crs_math.h"

using namespace crs_math;

namespace {
std::atomic<int32_t> g_liveCount{0};  // systems are made and freed on any thread
}

// Each construction adds to the count the destructor takes away, so LiveCount reports systems not
// yet destroyed.
CCoordSys::CCoordSys() : m_geographicUnit{9102, GetUnitFactor(9102), WString()} {
    ++g_liveCount;
}

// The datum table is not freed here even when this was the last system: its
// rows are kept by pointer elsewhere. It goes at exit (ReleaseDatumTable).
CCoordSys::~CCoordSys() {
    --g_liveCount;
    // Detaches the script object and drops the reference AttachScriptObject took before clearing
    // the pointer.
    if (m_scriptObject) {
        m_scriptObject->DetachCoordSys();
        m_scriptObject->Release();
        m_scriptObject = nullptr;
    }
}

int32_t CCoordSys::LiveCount() {
    return g_liveCount;
}

// Recomputes every derived term from m_a and m_f, so it must run after either changes; SetSpheroid
// only stores them. With f = 1/298.257223563 this gives e2 of about 0.0066944 and n of about
// 0.0016792.
void CCoordSys::Setup() {
    m_e2 = m_f * 2.0 - m_f * m_f;
    m_e = std::sqrt(m_e2);
    m_e4 = m_e2 * m_e2;
    m_e6 = m_e2 * m_e4;
    m_e8 = m_e4 * m_e4;
    // In the series below, 3.515625 is 225/64 and 2.25 is 9/4; kDegToRad turns the radius into
    // length per degree.
    m_n = m_f / (2.0 - m_f);
    // Rectifying radius a(1-n)(1-n^2)(1 + 9n^2/4 + 225n^4/64) per degree.
    m_metersPerDegree = ((((std::pow(m_n, 4.0) * 3.515625) + (m_n * m_n) * 2.25) + 1.0) *
                         (1.0 - m_n) * (1.0 - m_n * m_n)) *
                        m_a * kDegToRad;
    m_b = (1.0 - m_f) * m_a;
}

void CCoordSys::GeographicToProjected(double lon, double lat, double* x, double* y) {
    // With a projection code of 0 the input reaches Forward unchecked and with no prime-meridian
    // shift.
    if (m_projectionCode != 0) {
        // Negated comparisons let a NaN longitude or latitude fail too, giving NaN outputs.
        if (!(lon >= -180.0) || !(lon <= 180.0) || !(lat >= -90.0) || lat > 90.0) {
            *x = kNaN;
            *y = kNaN;
            return;
        }
        // Longitudes of the system count from its own prime meridian.
        if (m_primeMeridian.longitude != 0.0) lon = WrapDegrees(lon - m_primeMeridian.longitude);
    }
    // The result is divided by the unit factor, then offset by the false origin: with a factor of
    // 0.3048, 1000 from Forward becomes about 3280.84 plus the false easting.
    Forward(lon, lat, x, y);
    *x = m_falseEasting + *x / m_projectionUnit.factor;
    *y = m_falseNorthing + *y / m_projectionUnit.factor;
}

void CCoordSys::ProjectedToGeographic(double x, double y, double* lon, double* lat) {
    // Undoes GeographicToProjected in reverse order: remove the false origin, multiply by the unit
    // factor, run Inverse, then restore the prime meridian.
    Inverse((x - m_falseEasting) * m_projectionUnit.factor,
            (y - m_falseNorthing) * m_projectionUnit.factor, lon, lat);
    if (m_projectionCode != 0 && m_primeMeridian.longitude != 0.0)
        *lon = WrapDegrees(*lon + m_primeMeridian.longitude);
}

void CCoordSys::ConvertTo(double x, double y, CCoordSys* target, double* tx, double* ty) {
    // Coordinates of a system we cannot project are no positions on the
    // earth: they pass unchanged only to an unknown system too.
    const bool unknown = m_projectionCode == crs_code::kUnknown;
    // Exactly one unknown side yields NaN for both outputs.
    if (unknown != (target->m_projectionCode == crs_code::kUnknown)) {
        *tx = *ty = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    double lon, lat;
    ProjectedToGeographic(x, y, &lon, &lat);
    // The height passed for the shift between the two datum rows is 0.
    TransformBetweenDatums(&m_datum, lon, lat, 0.0, &target->m_datum, &lon, &lat, nullptr, false);
    target->GeographicToProjected(lon, lat, tx, ty);
}

namespace {
// In the table, or WGS 1984 itself, which the stand-in row is exactly (also
// when no table could be read).
bool IsDatumKnown(const WString& name) {
    // A name outside the table still counts when, lowercased, without underscores or spaces and
    // with one leading d dropped, it reads wgs84 or wgs1984: D_WGS_1984 becomes dwgs1984, then
    // wgs1984.
    if (FindDatumByName(name)) return true;
    WString bare;
    for (char16_t c : name)
        if (c != u'_' && c != u' ') bare += text::ToLowerChar(c);
    if (bare.rfind(u"dwgs", 0) == 0) bare.erase(0, 1);
    return bare == u"wgs84" || bare == u"wgs1984";
}
}  // namespace

ConversionProblem FindConversionProblem(const CCoordSys& from, const CCoordSys& to) {
    // Checked in order: a mismatch in unknown systems, then shift support (asked only when the two
    // shifts differ), then whether each datum name is known.
    if (from.IsUnknown() != to.IsUnknown()) return ConversionProblem::kUnknownSystem;
    const DatumTransformation& fromDatum = from.GetDatum();
    const DatumTransformation& toDatum = to.GetDatum();
    if (!IsSameDatumShift(fromDatum, toDatum) &&
        (!IsDatumShiftSupported(fromDatum) || !IsDatumShiftSupported(toDatum)))
        return ConversionProblem::kShiftNotSupported;
    for (const DatumTransformation* side : {&fromDatum, &toDatum})
        if (!IsDatumKnown(side->datumName)) return ConversionProblem::kUnknownDatum;
    return ConversionProblem::kNone;
}

bool CCoordSys::CanHoldExtent(double xmin, double ymin, double xmax, double ymax) const {
    // Only geographic systems are bounded; any projected extent passes.
    if (m_projectionCode != crs_code::kGeographic) return true;
    // Degrees per unit; writers round the degree, so near 1 is exactly 1.
    double perUnit = m_geographicUnit.factor / 0.017453292519943295;
    // The factor is radians per unit, so this is degrees per unit; a non-positive or NaN result
    // also falls back to 1.
    if (!(perUnit > 0.0) || std::fabs(perUnit - 1.0) <= 1e-9) perUnit = 1.0;
    // Limits in the system's units: at half a degree per unit they become 360 and 180.
    const double lon = 180.0 / perUnit, lat = 90.0 / perUnit;
    // A hair of slack for bounds written in single precision.
    const double slack = 1e-7 * lon;
    return !(xmin < -lon - slack || xmax > lon + slack || ymin < -lat - slack ||
             ymax > lat + slack);
}

namespace {
// Projections computed by the same formulas under two names are one
// projection: Gauss-Kruger is the transverse Mercator.
int32_t FormulaCode(int32_t projectionCode) {
    return projectionCode == crs_code::kGaussKruger ? crs_code::kTransverseMercator
                                                    : projectionCode;
}
}  // namespace

// Gauss-Kruger and transverse Mercator compare as one projection; then 22 values are compared with
// IsClose and the datum method exactly. Names and unit codes are not compared, only unit factors.
bool CCoordSys::IsEqual(const CCoordSys* other) const {
    if (FormulaCode(m_projectionCode) != FormulaCode(other->m_projectionCode)) return false;
    const double mine[] = {m_a,
                           m_f,
                           m_falseEasting,
                           m_falseNorthing,
                           m_scaleFactor,
                           m_centralMeridian,
                           m_latitudeOfOrigin,
                           m_standardParallel1,
                           m_standardParallel2,
                           m_azimuth,
                           m_projectionUnit.factor,
                           m_geographicUnit.factor,
                           m_primeMeridian.longitude,
                           m_datum.a,
                           m_datum.f,
                           m_datum.dx,
                           m_datum.dy,
                           m_datum.dz,
                           m_datum.rx,
                           m_datum.ry,
                           m_datum.rz,
                           m_datum.ds};
    const double theirs[] = {other->m_a,
                             other->m_f,
                             other->m_falseEasting,
                             other->m_falseNorthing,
                             other->m_scaleFactor,
                             other->m_centralMeridian,
                             other->m_latitudeOfOrigin,
                             other->m_standardParallel1,
                             other->m_standardParallel2,
                             other->m_azimuth,
                             other->m_projectionUnit.factor,
                             other->m_geographicUnit.factor,
                             other->m_primeMeridian.longitude,
                             other->m_datum.a,
                             other->m_datum.f,
                             other->m_datum.dx,
                             other->m_datum.dy,
                             other->m_datum.dz,
                             other->m_datum.rx,
                             other->m_datum.ry,
                             other->m_datum.rz,
                             other->m_datum.ds};
    // The assertion catches a length mismatch, but both lists must also be kept in the same order
    // by hand.
    static_assert(std::size(mine) == std::size(theirs));
    for (size_t i = 0; i < std::size(mine); ++i)
        if (!IsClose(mine[i], theirs[i])) return false;
    return m_datum.method == other->m_datum.method;
}

namespace {
// A unit code is usable when it has a name, belongs to the class, and has a
// non-zero factor (the conversions divide by it).
bool UsableUnit(int32_t code, bool (*inClass)(int32_t)) {
    // Code 0 skips the class test but still needs a name and a non-zero factor.
    return GetCrsCodeName(code) && (code == 0 || inClass(code)) && GetUnitFactor(code) != 0.0;
}
}  // namespace

bool CCoordSys::SetGeographicUnit(int32_t code) {
    if (!UsableUnit(code, IsAngularUnitCode)) return false;
    m_geographicUnit.code = code;
    m_geographicUnit.factor = GetUnitFactor(code);
    return true;
}

bool CCoordSys::SetProjectionUnit(int32_t code) {
    if (!UsableUnit(code, IsLinearUnitCode)) return false;
    m_projectionUnit.code = code;
    m_projectionUnit.factor = GetUnitFactor(code);
    return true;
}

void CCoordSys::AttachScriptObject(ICoordSysScriptObject* object) {
    // Reattaching the held object returns early, so the Release below cannot drop the reference
    // that is kept.
    if (object == m_scriptObject) return;
    if (object) object->AddRef();
    if (m_scriptObject) m_scriptObject->Release();
    m_scriptObject = object;
}

bool CCoordSys::SetDatumByName(WStringView datumName) {
    const DatumTransformation* found = FindDatumByName(datumName);
    // An unknown name still falls back to the WGS84 row, yet reports false; if that row is missing
    // too, the datum is kept, and UpdateDatum runs either way.
    const DatumTransformation* row = found ? found : FindDatumByName(u"WGS84");
    if (row) m_datum = *row;
    UpdateDatum();
    return found != nullptr;
}

void CCoordSys::SetDatum(const DatumTransformation& row) {
    m_datum = row;
    UpdateDatum();
}

bool CCoordSys::SetDatumRecord(const DatumTransformation* row) {
    // Null means the WGS84 row; returns false only when that row is absent too, leaving the datum
    // as it was.
    if (!row) row = FindDatumByName(u"WGS84");
    if (row) m_datum = *row;
    UpdateDatum();
    return row != nullptr;
}

void CCoordSys::UpdateDatum() {
    m_a = m_datum.a;
    m_f = m_datum.f;
    m_transformationCount = CountDatumsByName(m_datum.datumName);
    Setup();
}

const WString& CCoordSys::GetDisplayName() const {
    // The geographic name serves geographic systems and any system with no projected name.
    return IsGeographic() || m_projectedName.empty() ? m_geographicName : m_projectedName;
}

void CCoordSys::SetNames(WString geographicName, WString projectedName) {
    m_geographicName = std::move(geographicName);
    m_projectedName = std::move(projectedName);
}

void CCoordSys::SetUnitsAsRead(CrsUnit geographic, CrsUnit projection) {
    // Taken as given, factors included, without the checks SetGeographicUnit and SetProjectionUnit
    // make.
    m_geographicUnit = std::move(geographic);
    m_projectionUnit = std::move(projection);
}

void CCoordSys::SetPrimeMeridian(PrimeMeridian primeMeridian) {
    m_primeMeridian = std::move(primeMeridian);
}

Ellipsoid CCoordSys::GetEllipsoid() const {
    return {m_a, m_f, m_b, m_e, m_e2, m_n, m_metersPerDegree};
}

void CCoordSys::SetSpheroid(double a, double f) {
    m_a = a;
    m_f = f;
}

ProjectionParameters CCoordSys::GetParameters() const {
    return {m_falseEasting,     m_falseNorthing,     m_scaleFactor,       m_centralMeridian,
            m_latitudeOfOrigin, m_standardParallel1, m_standardParallel2, m_azimuth};
}

void CCoordSys::SetParameters(const ProjectionParameters& p) {
    m_falseEasting = p.falseEasting;
    m_falseNorthing = p.falseNorthing;
    m_scaleFactor = p.scaleFactor;
    m_centralMeridian = p.centralMeridian;
    m_latitudeOfOrigin = p.latitudeOfOrigin;
    m_standardParallel1 = p.standardParallel1;
    m_standardParallel2 = p.standardParallel2;
    m_azimuth = p.azimuth;
}

void CCoordSys::ReplaceDatum(const DatumTransformation& row) {
    // Unlike SetDatum, leaves a, f and the derived terms as they are and sets the transformation
    // count to 0 instead of counting rows.
    m_datum = row;
    m_transformationCount = 0;
}
