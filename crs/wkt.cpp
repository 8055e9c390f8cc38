#include "crs/wkt.h"

#include <cmath>

#include "core/xml_node.h"
#include "crs/albers.h"
#include "crs/code_tables.h"
#include "crs/cylindrical_equal_area.h"
#include "crs/datum_table.h"
#include "crs/geographic.h"
#include "crs/lambert_conformal_conic.h"
#include "crs/nz_map_grid.h"
#include "crs/stereographic.h"
#include "crs/transverse_mercator.h"
#include "platform/fs/fs.h"

const WChar kDefaultCoordSysWkt[] =
    u"GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137,298.257223563]],"
    u"PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.017453292519943295]]";

namespace {

bool IsBlank(WChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// A part of the text being parsed: [b, e) of s. Every scan stays inside it,
// so a text cut short (no closing quote or bracket) fails instead of reading
// past its end.
struct Span {
    WStringView s;
    size_t b, e;

    size_t SkipBlanks(size_t p) const {
        while (p < e && IsBlank(s[p])) ++p;
        return p;
    }
    size_t Find(WChar c, size_t from) const {
        for (size_t p = from; p < e; ++p)
            if (s[p] == c) return p;
        return WStringView::npos;
    }
    // The first quote character (either kind) from `from`; npos when none.
    size_t FindQuote(size_t from) const {
        for (size_t p = from; p < e; ++p)
            if (IsQuote(s[p])) return p;
        return WStringView::npos;
    }
    static bool IsQuote(WChar c) { return c == u'"' || c == u'\''; }
    // The wanted character outside quoted texts and brackets, from `from`; e
    // when it is not there. A quoted text runs from a quote character to the
    // next of the same kind: the other kind inside it is text (Clarke's foot).
    size_t FindTopLevel(WChar c, size_t from, WChar open, WChar close) const {
        WChar quote = 0;
        int depth = 0;
        for (size_t p = from; p < e; ++p) {
            const WChar ch = s[p];
            if (quote) {
                if (ch == quote) quote = 0;
                continue;
            }
            if (ch == c && depth == 0) return p;
            if (IsQuote(ch))
                quote = ch;
            else if (ch == open)
                ++depth;
            else if (ch == close)
                --depth;
        }
        return e;
    }
    WString Text(size_t from, size_t to) const { return WString(s.substr(from, to - from)); }
};

struct Element {
    WString keyword;
    WString name;
    WChar open = u'[', close = u']', quote = u'"';
    bool hasRest = false;
    Span rest{};
};

// keyword open-bracket quote name quote [, rest] close-bracket, within span.
bool ParseElement(const Span& span, Element* el) {
    const size_t start = span.SkipBlanks(span.b);
    size_t bracket = span.Find(u'[', start);
    el->open = u'[', el->close = u']';
    if (bracket == WStringView::npos) {
        bracket = span.Find(u'(', start);
        el->open = u'(', el->close = u')';
        if (bracket == WStringView::npos) return false;
    }
    if (bracket == start) return false;
    el->keyword = span.Text(start, bracket);
    // The quote that opens the name is the element's quote.
    const size_t q1 = span.FindQuote(bracket + 1);
    if (q1 == WStringView::npos) return false;
    el->quote = span.s[q1];
    const size_t q2 = span.Find(el->quote, q1 + 1);
    if (q2 == WStringView::npos) return false;
    el->name = span.Text(q1 + 1, q2);
    const size_t comma = span.Find(u',', q2 + 1);
    el->hasRest = comma != WStringView::npos;
    if (!el->hasRest) return true;
    const size_t restStart = span.SkipBlanks(comma + 1);
    Span after{span.s, restStart, span.e};
    const size_t end = after.FindTopLevel(el->close, restStart, el->open, el->close);
    if (end == span.e) return false;
    el->rest = Span{span.s, restStart, end};
    return true;
}

// Nodes of real texts that say nothing this reader uses.
bool IsSkipped(const Span& token) {
    const size_t start = token.SkipBlanks(token.b);
    size_t bracket = token.Find(u'[', start);  // as ParseElement finds it
    if (bracket == WStringView::npos) bracket = token.Find(u'(', start);
    if (bracket == WStringView::npos) return false;
    const WStringView keyword = token.s.substr(start, bracket - start);
    for (const WChar* k : {u"AUTHORITY", u"AXIS", u"TOWGS84", u"EXTENSION"})
        if (text::EqualsNoCase(keyword, k)) return true;
    return false;
}

enum class TokenKind { kNone, kEmpty, kString, kElement, kValue };

// Reads the tokens of an element's rest one at a time.
class Tokens {
public:
    explicit Tokens(const Element& parent)
        : rest_(parent.rest), pos_(parent.rest.b), parent_(parent), any_(parent.hasRest) {}

    TokenKind Next(Span* token) {
        if (!any_ || pos_ > rest_.e) return TokenKind::kNone;
        const size_t start = rest_.SkipBlanks(pos_);
        const size_t end = rest_.FindTopLevel(u',', start, parent_.open, parent_.close);
        pos_ = end + 1;
        size_t last = end;
        while (last > start && IsBlank(rest_.s[last - 1])) --last;
        *token = Span{rest_.s, start, last};
        if (start >= last) return TokenKind::kEmpty;
        if (Span::IsQuote(rest_.s[start])) return TokenKind::kString;
        // An element when the token itself holds an open bracket: a value
        // may well be followed by elements (SPHEROID[n,a,rf,AUTHORITY[...]]).
        if (token->Find(parent_.open, start) != WStringView::npos) return TokenKind::kElement;
        return TokenKind::kValue;
    }
    bool NextElement(Element* el) {
        Span t;
        return Next(&t) == TokenKind::kElement && ParseElement(t, el);
    }
    bool NextValue(double* v) {
        Span t;
        if (Next(&t) != TokenKind::kValue) return false;
        *v = text::ParseDouble(t.Text(t.b, t.e));
        return std::isfinite(*v);  // digits beyond any double are no value
    }
    // The next element this reader uses: the nodes real texts carry beside
    // them (codes of a registry, axis order, a datum shift, another
    // library's own text) are passed over. A shift has no name
    // (TOWGS84[dx,dy,dz,...]), so they are known by their keyword alone.
    bool NextUsedElement(Element* el) {
        for (;;) {
            Span t;
            if (Next(&t) != TokenKind::kElement) return false;
            if (!IsSkipped(t)) return ParseElement(t, el);
        }
    }

private:
    Span rest_;
    size_t pos_;
    const Element& parent_;
    bool any_;
};

// Names as the registry spells them (and GDAL writes them) for what this
// program knows under its own names; the program writes its own.
WString OwnName(const WString& name) {
    static const struct {
        const WChar* registry;
        const WChar* own;
    } kAliases[] = {
        {u"Albers_Conic_Equal_Area", u"Albers"},
        {u"Lambert_Conformal_Conic_1SP", u"Lambert_Conformal_Conic"},
        {u"Lambert_Conformal_Conic_2SP", u"Lambert_Conformal_Conic"},
        {u"Oblique_Stereographic", u"Double_Stereographic"},
        {u"Cylindrical_EqArea", u"Cylindrical_Equal_Area"},
        // The desktop tools' name for the cylinder true to scale at 30
        // degrees; with a Standard_Parallel_1 it is true there instead.
        {u"Behrmann", u"Cylindrical_Equal_Area"},
        {u"metre", u"Meter"},
        {u"kilometre", u"Kilometer"},
        {u"US survey foot", u"Foot_US"},
        {u"Clarke's foot", u"Foot_Clarke"},
        {u"German legal metre", u"Meter_German"},
    };
    for (const auto& a : kAliases)
        if (text::EqualsNoCase(name, a.registry)) return a.own;
    return name;
}

bool Is(const Element& el, const WChar* keyword) {
    return text::EqualsNoCase(el.keyword, keyword);
}

// Degrees per angular unit; exactly 1 for the degree as every writer rounds
// it (0.0174532925199433), so those values pass unchanged.
double AngularUnitInDegrees(double radiansPerUnit) {
    const double r = radiansPerUnit / 0.017453292519943295;
    return r > 0.0 && std::fabs(r - 1.0) > 1e-9 ? r : 1.0;
}

bool IsDegree(double radiansPerUnit) {
    return std::fabs(radiansPerUnit / 0.017453292519943295 - 1.0) <= 1e-9;
}

// Datums of the registry that differ from another only by their prime
// meridian ("Nouvelle Triangulation Francaise (Paris)" and the one of
// Greenwich): the same shift to WGS 1984 serves, as the system applies its
// prime meridian itself. The other dialect names both alike (D_NTF), all
// but one. From PROJ's database: datums "NAME (MERIDIAN)" on the spheroid of
// datum "NAME".
const struct {
    int32_t code;
    int32_t greenwichCode;
    const WChar* longName;
} kMeridianDatums[] = {
    {1055, 1052, u"System_of_the_Unified_Trigonometrical_Cadastral_Network_05_Ferro"},
    {1055, 1052, u"D_S_JTSK_05_Ferro"},  // the other dialect's name of this one
    {6801, 6149, u"CH1903_Bern"},
    {6802, 6218, u"Bogota_1975_Bogota"},
    {6803, 6207, u"Lisbon_1937_Lisbon"},
    {6804, 6257, u"Makassar_Jakarta"},
    {6805, 6312, u"Militar_Geographische_Institut_Ferro"},
    {6806, 6265, u"Monte_Mario_Rome"},
    {6807, 6275, u"Nouvelle_Triangulation_Francaise_Paris"},
    {6809, 6215, u"Reseau_National_Belge_1950_Brussels"},
    {6810, 6297, u"Tananarive_1925_Paris"},
    {6811, 6304, u"Voirol_1875_Paris"},
    {6813, 6211, u"Batavia_Jakarta"},
    {6814, 6308, u"Stockholm_1938_Stockholm"},
    {6815, 6120, u"Greek_Athens"},
    {6816, 6223, u"Carthage_Paris"},
    {6817, 6273, u"NGO_1948_Oslo"},
    {6818, 6156, u"System_of_the_Unified_Trigonometrical_Cadastral_Network_Ferro"},
    {6820, 6613, u"Gunung_Segara_Jakarta"},
    {6821, 6671, u"Voirol_1879_Paris"},
    {6904, 6666, u"Lisbon_1890_Lisbon"},
};

// The table's row for a datum the table does not know by the text's name:
// by the DATUM's registry code, or, for a datum that differs from a
// Greenwich one only by its prime meridian, by that one's code.
const DatumTransformation* FindDatumOfText(int32_t code, const WString& name) {
    if (code)
        if (const DatumTransformation* row = FindDatumById(code)) return row;
    for (const auto& d : kMeridianDatums)
        if (d.code == code || (!code && text::EqualsNoCase(name, d.longName)))
            return FindDatumById(d.greenwichCode);
    return nullptr;
}

}  // namespace

CWktCoordSys::CWktCoordSys() {
    Clear();
}

CWktCoordSys::~CWktCoordSys() = default;

void CWktCoordSys::Clear() {
    m_projectionSupported = true;
    m_openBracket = u'[';
    m_closeBracket = u']';
    m_quote = u'"';
    m_parsed = false;
    m_geogcsName.clear();
    m_angularUnitName.clear();
    m_angularUnitFactor = 1.0;
    m_datumName.clear();
    m_spheroidName.clear();
    m_semiMajorAxis = m_inverseFlattening = 0.0;
    m_primeMeridianName.clear();
    m_primeMeridianLongitude = 0.0;
    m_projcsName.clear();
    m_projectionName.clear();
    m_linearUnitName.clear();
    m_linearUnitFactor = 1.0;
    m_falseEasting = m_falseNorthing = m_centralMeridian = m_scaleFactor = 0.0;
    m_latitudeOfOrigin = m_standardParallel1 = m_standardParallel2 = m_azimuth = 0.0;
    m_parameters.clear();
    m_hasCentralMeridian = m_hasStandardParallel1 = m_hasStandardParallel2 = false;
    m_hasLongitudeOfOrigin = m_hasLongitudeOfCenter = false;
    m_hasLatitudeOfOrigin = m_hasLatitudeOfCenter = false;
    m_longitudeOfCenter = m_latitudeOfCenter = 0.0;
    m_datumCode = 0;
    m_longitudeOfOrigin = 0.0;
    m_datumFound = false;
}

bool CWktCoordSys::ReadPrjFile(WStringView path) {
    Clear();
    // Measured before anything is read: a file this large is no .prj, and
    // read whole and widened it would cost three times its size.
    fs::File file;
    if (!file.Open(path, fs::kGenericRead, fs::kShareRead, fs::kOpenExisting)) return false;
    const uint64_t size = file.Size();
    if (size == UINT64_MAX) return false;
    if (size > kMaxPrjFileBytes) {
        fs::SetLastError(fs::kErrorFileInvalid);
        return false;
    }
    std::string bytes(static_cast<size_t>(size), '\0');
    size_t got = 0;
    if (!file.Read(bytes.data(), bytes.size(), &got)) return false;
    bytes.resize(got);
    return ParseWkt(text::FromLatin1(bytes));
}

namespace {

// The registry code of an AUTHORITY["EPSG","6152"] among an element's
// nodes; 0 when it has none.
int32_t EpsgCode(const Element& parent) {
    Tokens tokens(parent);
    Span t;
    for (TokenKind kind; (kind = tokens.Next(&t)) != TokenKind::kNone;) {
        Element el;
        if (kind != TokenKind::kElement || !ParseElement(t, &el) || !Is(el, u"AUTHORITY") ||
            !text::EqualsNoCase(el.name, u"EPSG"))
            continue;
        Tokens inAuthority(el);
        Span code;
        if (inAuthority.Next(&code) == TokenKind::kString && code.e - code.b >= 2) {
            const double v = text::ParseDouble(code.Text(code.b + 1, code.e - 1));
            if (v >= 1 && v <= INT32_MAX && v == std::floor(v)) return static_cast<int32_t>(v);
        }
    }
    return 0;
}

// GEOGCS rest: DATUM[name, SPHEROID-like[name, a, rf], ...], PRIMEM, UNIT,
// each with the nodes this reader passes over around it.
bool ParseGeogcsRest(const Element& geogcs, CWktCoordSys* w) {
    Tokens tokens(geogcs);
    Element datum, spheroid, primem, unit;
    if (!tokens.NextUsedElement(&datum) || !Is(datum, u"DATUM")) return false;
    w->m_datumName = datum.name;
    w->m_datumCode = EpsgCode(datum);
    Tokens inDatum(datum);
    if (!inDatum.NextUsedElement(&spheroid)) return false;
    w->m_spheroidName = spheroid.name;
    Tokens inSpheroid(spheroid);
    if (!inSpheroid.NextValue(&w->m_semiMajorAxis) ||
        !inSpheroid.NextValue(&w->m_inverseFlattening))
        return false;
    // No ellipsoid has these: every coordinate would come out NaN or
    // infinite. An inverse flattening of 0 is a sphere.
    const double rf = w->m_inverseFlattening;
    if (!(w->m_semiMajorAxis > 0.0) || !(rf == 0.0 || rf > 1.0)) return false;
    if (!tokens.NextUsedElement(&primem) || !Is(primem, u"PRIMEM")) return false;
    w->m_primeMeridianName = primem.name;
    Tokens inPrimem(primem);
    if (!inPrimem.NextValue(&w->m_primeMeridianLongitude)) return false;
    if (!tokens.NextUsedElement(&unit) || !Is(unit, u"UNIT")) return false;
    w->m_angularUnitName = unit.name;
    Tokens inUnit(unit);
    return inUnit.NextValue(&w->m_angularUnitFactor);
}

}  // namespace

bool CWktCoordSys::ParseWkt(WStringView wkt) {
    m_parsed = false;
    // A byte-order mark, as a UTF-8 file read byte by byte or as one character.
    if (wkt.substr(0, 3) == u"\u00EF\u00BB\u00BF")
        wkt.remove_prefix(3);
    else if (!wkt.empty() && wkt[0] == 0xFEFF)
        wkt.remove_prefix(1);
    // The text ends at a terminating zero, as a C string would.
    const size_t zero = wkt.find(u'\0');
    if (zero != WStringView::npos) wkt = wkt.substr(0, zero);

    Element top;
    if (!ParseElement(Span{wkt, 0, wkt.size()}, &top)) return false;
    m_openBracket = top.open;
    m_closeBracket = top.close;
    m_quote = top.quote;
    if (Is(top, u"GEOGCS")) {
        m_geogcsName = top.name;
        m_parsed = ParseGeogcsRest(top, this);
        return m_parsed;
    }
    if (!Is(top, u"PROJCS")) return false;
    m_projcsName = top.name;
    Tokens tokens(top);
    Element geogcs, el;
    if (!tokens.NextUsedElement(&geogcs) || !Is(geogcs, u"GEOGCS")) return false;
    m_geogcsName = geogcs.name;
    if (!ParseGeogcsRest(geogcs, this)) return false;
    // PROJECTION, its PARAMETERs and the UNIT, after which nothing is read.
    // Some writers put the UNIT first: then the PARAMETERs that follow the
    // PROJECTION are read up to the first other element.
    bool haveProjection = false, haveUnit = false, unitFirst = false;
    for (;;) {
        const bool done = haveProjection && haveUnit;
        if (!tokens.NextUsedElement(&el)) {
            if (done) break;
            return false;
        }
        if (done && (!unitFirst || !Is(el, u"PARAMETER"))) break;
        Tokens inEl(el);
        double value = 0.0;
        if (Is(el, u"PROJECTION")) {
            if (haveProjection) return false;
            haveProjection = true;
            m_projectionName = el.name;
            continue;
        }
        if (Is(el, u"UNIT")) {
            if (haveUnit) return false;
            m_linearUnitName = el.name;
            if (!inEl.NextValue(&m_linearUnitFactor)) return false;
            haveUnit = true;
            unitFirst = !haveProjection;
            continue;
        }
        if (!Is(el, u"PARAMETER") || !inEl.NextValue(&value)) return false;
        m_parameters.push_back({el.name, value});
        switch (GetCrsCodeFromName(el.name)) {
            case 100001:
                m_falseEasting = value;
                break;
            case 100002:
                m_falseNorthing = value;
                break;
            case 100003:
                m_scaleFactor = value;
                break;
            case 100004:
                m_azimuth = value;
                break;
            case 100010:
                m_centralMeridian = value;
                m_hasCentralMeridian = true;
                break;
            case 100011:
                m_longitudeOfOrigin = value;
                m_hasLongitudeOfOrigin = true;
                break;
            case 100012:
                m_longitudeOfCenter = value;
                m_hasLongitudeOfCenter = true;
                break;
            case 100020:
            case 100021:
                m_latitudeOfOrigin = value;
                m_hasLatitudeOfOrigin = true;
                break;
            case 100022:
                m_latitudeOfCenter = value;
                m_hasLatitudeOfCenter = true;
                break;
            case 100025:
                m_standardParallel1 = value;
                m_hasStandardParallel1 = true;
                break;
            case 100026:
                m_standardParallel2 = value;
                m_hasStandardParallel2 = true;
                break;
            default:
                break;  // kept in m_parameters only
        }
    }
    m_parsed = true;
    return true;
}

// "Polar_Stereographic" (or "Stereographic_North_Pole", "..._South_Pole") as
// desktop tools write it: the latitude of origin (or the standard parallel,
// when one is given) exactly at a pole is the polar aspect of the
// stereographic; any other standard parallel is not.
bool CWktCoordSys::IsPolarAtThePole(WStringView name) {
    if (!text::EqualsNoCase(name, u"Polar_Stereographic") &&
        !text::EqualsNoCase(name, u"Stereographic_North_Pole") &&
        !text::EqualsNoCase(name, u"Stereographic_South_Pole"))
        return false;
    bool hasParallel = false, hasScale = false;
    for (const Parameter& p : m_parameters) {
        const int32_t code = GetCrsCodeFromName(p.name);
        if (code == 100025) hasParallel = true;
        if (code == 100003) hasScale = true;
    }
    const double pole = hasParallel ? m_standardParallel1 : m_latitudeOfOrigin;
    const double quarter = 90.0 / AngularUnitInDegrees(m_angularUnitFactor);
    if (std::fabs(pole) != quarter) return false;
    // The aspect follows the latitude of origin; a pole given as the standard
    // parallel is true to scale there.
    m_latitudeOfOrigin = pole;
    if (!hasScale) m_scaleFactor = 1.0;
    return true;
}

std::unique_ptr<CCoordSys> CWktCoordSys::CreateProjection(bool* datumFound) {
    if (!m_parsed) return nullptr;
    std::unique_ptr<CCoordSys> cs;
    const WString p = OwnName(m_projectionName);
    if (IsCrsCodeName(crs_code::kTransverseMercator, p))
        cs = std::make_unique<CTransverseMercator>();
    else if (IsCrsCodeName(crs_code::kGaussKruger, p))
        cs = std::make_unique<CGaussKruger>();
    else if (IsCrsCodeName(crs_code::kAlbers, p))
        cs = std::make_unique<CAlbers>();
    else if (IsCrsCodeName(crs_code::kLambertConformalConic, p))
        cs = std::make_unique<CLambertConformalConic>();
    else if (IsCrsCodeName(crs_code::kNewZealandMapGrid, p))
        cs = std::make_unique<CNewZealandMapGrid>();
    else if (IsCrsCodeName(crs_code::kCylindricalEqArea, p))
        cs = std::make_unique<CCylindricalEqArea>();
    else if (IsCrsCodeName(crs_code::kStereographic, p) || IsPolarAtThePole(p))
        cs = std::make_unique<CStereographic>();
    else if (IsCrsCodeName(crs_code::kDoubleStereographic, p))
        cs = std::make_unique<CDoubleStereographic>();
    // Angles in no unit at all (a factor of 0 or below) cannot be read: the
    // projection is kept by name, as one this program cannot compute, rather
    // than computed in degrees.
    if (!(m_angularUnitFactor > 0.0)) cs.reset();
    if (cs) {
        m_projectionSupported = true;
    } else if (!p.empty()) {
        auto unknown = std::make_unique<CUnknownProjection>();
        unknown->m_projectionName = p;
        for (const auto& param : m_parameters)
            unknown->m_parameters.push_back({param.name, param.value});
        cs = std::move(unknown);
        m_projectionSupported = false;
    } else if (IsDegree(m_angularUnitFactor)) {
        cs = std::make_unique<CGeographic>();
    } else {
        // Longitudes and latitudes in grads (or any unit but the degree)
        // would be taken as degrees wherever a position is used: the program
        // cannot work in such a system.
        auto unknown = std::make_unique<CUnknownProjection>();
        unknown->m_geographic = true;
        cs = std::move(unknown);
        m_projectionSupported = false;
    }

    m_datumFound = cs->SetDatumByName(m_datumName);
    // The registry's texts name a datum without the "D_" of the table's
    // names (WGS_1984), or by another name altogether: their code finds it.
    if (!m_datumFound) {
        const DatumTransformation* row = FindDatumOfText(m_datumCode, m_datumName);
        WString name = row ? row->datumName : u"D_" + m_datumName;
        if (FindDatumByName(name)) m_datumFound = cs->SetDatumByName(name);
    }
    if (datumFound) *datumFound = m_datumFound;
    if (!m_datumFound) {
        // Keep the text's names: written back, the datum is not lost.
        DatumTransformation row = cs->GetDatum();
        row.datumName = m_datumName;
        row.spheroidName = m_spheroidName;
        cs->ReplaceDatum(row);
    }
    // The projection uses the text's spheroid; the datum shifts the row's.
    cs->SetSpheroid(m_semiMajorAxis,
                    m_inverseFlattening == 0.0 ? 0.0 : 1.0 / m_inverseFlattening);  // 0: a sphere

    const int32_t code = cs->GetProjectionCode();
    ProjectionParameters parameters;
    parameters.falseEasting = m_falseEasting;
    parameters.falseNorthing = m_falseNorthing;
    parameters.scaleFactor = m_scaleFactor;
    // Angular parameters are in the GEOGCS unit (grads for the Paris-based
    // French systems); the prime meridian is in degrees whatever the unit.
    const double toDegrees = AngularUnitInDegrees(m_angularUnitFactor);
    parameters.centralMeridian = m_centralMeridian * toDegrees;
    if (!m_hasCentralMeridian && m_hasLongitudeOfOrigin)
        parameters.centralMeridian = m_longitudeOfOrigin * toDegrees;
    parameters.latitudeOfOrigin = m_latitudeOfOrigin * toDegrees;
    // The registry's Albers names its origin by its centre.
    if (code == crs_code::kAlbers) {
        if (!m_hasCentralMeridian && !m_hasLongitudeOfOrigin && m_hasLongitudeOfCenter)
            parameters.centralMeridian = m_longitudeOfCenter * toDegrees;
        if (!m_hasLatitudeOfOrigin && m_hasLatitudeOfCenter)
            parameters.latitudeOfOrigin = m_latitudeOfCenter * toDegrees;
    }
    parameters.standardParallel1 = m_standardParallel1 * toDegrees;
    if (!m_hasStandardParallel1 && text::EqualsNoCase(m_projectionName, u"Behrmann"))
        parameters.standardParallel1 = 30.0;
    parameters.standardParallel2 = m_standardParallel2 * toDegrees;
    // A one-parallel conic names one standard parallel (with a scale factor).
    // The registry's one-parallel form gives the parallel as the latitude of origin.
    if (code == crs_code::kLambertConformalConic && !m_hasStandardParallel1 &&
        text::EqualsNoCase(m_projectionName, u"Lambert_Conformal_Conic_1SP"))
        parameters.standardParallel1 = parameters.latitudeOfOrigin;
    if (code == crs_code::kLambertConformalConic && !m_hasStandardParallel2)
        parameters.standardParallel2 = parameters.standardParallel1;
    parameters.azimuth = m_azimuth;
    cs->SetParameters(parameters);
    cs->SetPrimeMeridian(
        {GetCrsCodeFromName(m_primeMeridianName), m_primeMeridianLongitude, m_primeMeridianName});

    const CrsUnit angular{GetCrsCodeFromName(OwnName(m_angularUnitName)), m_angularUnitFactor,
                          m_angularUnitName};
    const auto* unknown = dynamic_cast<const CUnknownProjection*>(cs.get());
    if (code == crs_code::kGeographic || (unknown && unknown->m_geographic)) {
        cs->SetNames(m_geogcsName, m_geogcsName);
        cs->SetUnitsAsRead(angular, {angular.code, 1.0, m_angularUnitName});
    } else {
        cs->SetNames(m_geogcsName, m_projcsName);
        // A unit factor of 0 would divide by zero in every conversion.
        cs->SetUnitsAsRead(
            angular, {GetCrsCodeFromName(OwnName(m_linearUnitName)),
                      m_linearUnitFactor != 0.0 ? m_linearUnitFactor : 1.0, m_linearUnitName});
    }
    cs->Setup();
    return cs;
}

// ---- writing ----

namespace {

// The code's name, else the name the text gave.
WString CodeName(int32_t code, const WString& fromText) {
    const WChar* n = GetCrsCodeName(code);
    return n && code != -1 ? WString(n) : fromText;
}

struct Writer {
    WString out;
    bool xml;
    WString q() const { return xml ? WString(u"&quot;") : WString(u"\""); }
    void Named(const WChar* keyword, const WString& name) {
        out += keyword;
        out += u"[" + q() + (xml ? XmlEscaped(name) : name) + q();
    }
    void Number(double v) { out += u"," + text::Format(u"%.15g", v); }
    void Parameter(const WString& name, double v) {
        out += u",";
        Named(u"PARAMETER", name);
        Number(v);
        out += u"]";
    }
};

void WriteGeogcs(Writer& w, const CCoordSys& cs) {
    const DatumTransformation& datum = cs.GetDatum();
    const Ellipsoid spheroid = cs.GetEllipsoid();
    const PrimeMeridian& primeMeridian = cs.GetPrimeMeridian();
    const CrsUnit& unit = cs.GetGeographicUnit();
    w.Named(u"GEOGCS", cs.GetGeographicName());
    w.out += u",";
    w.Named(u"DATUM", datum.datumName);
    w.out += u",";
    w.Named(u"SPHEROID", datum.spheroidName);
    w.Number(spheroid.a);
    w.Number(spheroid.f == 0.0 ? 0.0 : 1.0 / spheroid.f);  // rf 0: a sphere
    w.out += u"]],";
    w.Named(u"PRIMEM", CodeName(primeMeridian.code, primeMeridian.name));
    w.Number(primeMeridian.longitude);
    w.out += u"],";
    w.Named(u"UNIT", CodeName(unit.code, unit.name));
    w.Number(unit.factor);
    w.out += u"]]";
}

// A parameter as written: angles in the geographic unit, as they were read.
double ParameterValue(const CCoordSys& cs, int32_t code) {
    const double perDegree = AngularUnitInDegrees(cs.GetGeographicUnit().factor);
    const ProjectionParameters p = cs.GetParameters();
    switch (code) {
        case 100001:
            return p.falseEasting;
        case 100002:
            return p.falseNorthing;
        case 100003:
            return p.scaleFactor;
        case 100010:
            return p.centralMeridian / perDegree;
        case 100021:
            return p.latitudeOfOrigin / perDegree;
        case 100025:
            return p.standardParallel1 / perDegree;
        case 100026:
            return p.standardParallel2 / perDegree;
        default:
            return 0.0;
    }
}

}  // namespace

WString FormatWkt(const CCoordSys& cs, bool escapeXml) {
    Writer w{WString(), escapeXml};
    const int32_t code = cs.GetProjectionCode();
    const auto* unknown = dynamic_cast<const CUnknownProjection*>(&cs);
    if (code == crs_code::kGeographic || (unknown && unknown->m_geographic)) {
        WriteGeogcs(w, cs);
        return w.out;
    }
    w.Named(u"PROJCS", cs.GetProjectedName());
    w.out += u",";
    WriteGeogcs(w, cs);
    w.out += u",";
    if (unknown && !unknown->m_projectionName.empty())
        w.Named(u"PROJECTION", unknown->m_projectionName);
    else
        w.Named(u"PROJECTION", CodeName(code, u"Unknown"));
    w.out += u"]";
    // The parameters written, in order, by projection.
    const WChar* const* names = nullptr;
    static const WChar* const kTm[] = {u"False_Easting", u"False_Northing",     u"Central_Meridian",
                                       u"Scale_Factor",  u"Latitude_Of_Origin", nullptr};
    static const WChar* const kConic[] = {u"False_Easting",
                                          u"False_Northing",
                                          u"Central_Meridian",
                                          u"Standard_Parallel_1",
                                          u"Standard_Parallel_2",
                                          u"Latitude_Of_Origin",
                                          nullptr};
    // A one-parallel conic also keeps its scale factor, which would otherwise be lost.
    static const WChar* const kScaledConic[] = {
        u"False_Easting",       u"False_Northing", u"Central_Meridian",   u"Standard_Parallel_1",
        u"Standard_Parallel_2", u"Scale_Factor",   u"Latitude_Of_Origin", nullptr};
    static const WChar* const kCea[] = {u"False_Easting", u"False_Northing", u"Central_Meridian",
                                        u"Standard_Parallel_1", nullptr};
    static const WChar* const kNzmg[] = {u"False_Easting", u"False_Northing", u"Central_Meridian",
                                         u"Latitude_Of_Origin", nullptr};
    switch (code) {
        case crs_code::kGaussKruger:
        case crs_code::kTransverseMercator:
        case crs_code::kStereographic:
        case crs_code::kDoubleStereographic:
            names = kTm;
            break;
        case crs_code::kAlbers:
            names = kConic;
            break;
        case crs_code::kLambertConformalConic: {
            const double scale = cs.GetParameters().scaleFactor;
            names = scale != 0.0 && scale != 1.0 ? kScaledConic : kConic;
            break;
        }
        case crs_code::kCylindricalEqArea:
            names = kCea;
            break;
        case crs_code::kNewZealandMapGrid:
            names = kNzmg;
            break;
        default:
            if (unknown)
                for (const auto& p : unknown->m_parameters) w.Parameter(p.name, p.value);
            break;
    }
    for (; names && *names; ++names)
        w.Parameter(*names, ParameterValue(cs, GetCrsCodeFromName(*names)));
    w.out += u",";
    const CrsUnit& unit = cs.GetProjectionUnit();
    w.Named(u"UNIT", CodeName(unit.code, unit.name));
    w.Number(unit.factor);
    w.out += u"]]";
    return w.out;
}

bool WritePrjFile(WStringView path, const CCoordSys& cs) {
    // One byte a character. A character past U+00FF becomes '?': its low byte
    // could be a quote, bracket, comma or zero and break the text (U+0122
    // would end the name early, U+0100 would end the whole text).
    const std::string bytes = text::ToLatin1(FormatWkt(cs, false));
    return fs::WriteWholeFile(path, bytes.data(), bytes.size());
}
