/*
 * Exposes the GPS receiver to scripts as the IGPS dispatch interface. Fix, state and record fields
 * are read from the CGps pointer at each call. The quality radius and auto-pan margin live on the
 * current map view's GPS cursor, reached through the global script map site. Open and Close both
 * call the view's OnGpsActive, each only when the receiver is not already in the wanted state.
 * Once Detach clears the receiver pointer, every member that reads the receiver answers E_FAIL.
 */
#include "script/map/script_gps.h"

#include <cmath>
#include <limits>

#include "gps/gps.h"
#include "map/services/preferences.h"
#include "map/view/map_view.h"
#include "script/event_table.h"
#include "script/map/script_map_site.h"
#include "script/member_ids.h"
#include "shell/extensions/extension.h"

namespace {

// Null when no site is installed or the site has no live view window; the view-backed members then
// return E_FAIL.
CMapView* View() {
    IScriptMapSite* site = GetScriptMapSite();
    return site ? site->View() : nullptr;
}

// A value of the record; NaN when it holds none.
double Reading(double v) {
    // Scripts see NaN instead of the record's no-data marker; NaN compares unequal to every
    // number, itself included.
    return IsNoData(v) ? std::numeric_limits<double>::quiet_NaN() : v;
}

// Chooses how get_Properties fills the VARIANT: Real as VT_R8 through the real reader, Integer as
// VT_I4 through the integer reader, Time from the record's UTC fields.
enum class Kind { Real, Integer, Time };

// In every row only the reader matching kind is set; the UTC row has neither.
struct PropertyRow {
    const char16_t* name;
    Kind kind;
    double (*real)(const GpsPosition&);
    int32_t (*integer)(const GpsPosition&);
};

// Searched by case-insensitive name, first match wins; a name not in the table makes
// get_Properties return E_INVALIDARG. Only Real rows go through the NaN conversion, while Integer
// rows return the field as stored.
const PropertyRow kProperties[] = {
    {u"PDOP", Kind::Real, [](const GpsPosition& p) { return p.pdop; }, nullptr},
    {u"HDOP", Kind::Real, [](const GpsPosition& p) { return p.hdop; }, nullptr},
    {u"VDOP", Kind::Real, [](const GpsPosition& p) { return p.vdop; }, nullptr},
    {u"TDOP", Kind::Real, [](const GpsPosition& p) { return p.tdop; }, nullptr},
    {u"EPE", Kind::Real, [](const GpsPosition& p) { return p.epe; }, nullptr},
    {u"HPE", Kind::Real, [](const GpsPosition& p) { return p.hpe; }, nullptr},
    {u"VPE", Kind::Real, [](const GpsPosition& p) { return p.vpe; }, nullptr},
    {u"UTC", Kind::Time, nullptr, nullptr},
    {u"SOG", Kind::Real, [](const GpsPosition& p) { return p.sog; }, nullptr},
    {u"COG", Kind::Real, [](const GpsPosition& p) { return p.cog; }, nullptr},
    {u"MAG_VAR", Kind::Real, [](const GpsPosition& p) { return p.magneticVariation; }, nullptr},
    {u"SATS_USED", Kind::Integer, nullptr,
     [](const GpsPosition& p) { return static_cast<int32_t>(p.satellitesUsed); }},
    {u"QUALITY", Kind::Integer, nullptr,
     [](const GpsPosition& p) { return static_cast<int32_t>(p.fixQuality); }},
    {u"DIFF_AGE", Kind::Integer, nullptr, [](const GpsPosition& p) { return p.dgpsAge; }},
    {u"DIFF_ID", Kind::Integer, nullptr, [](const GpsPosition& p) { return p.dgpsStation; }},
    {u"DEPTH", Kind::Real, [](const GpsPosition& p) { return p.depth; }, nullptr},
    {u"WATERTEMP", Kind::Real, [](const GpsPosition& p) { return p.waterTemperature; }, nullptr},
};

}  // namespace

// Built once on first call and shared. Properties holds the default dispatch id, so a script can
// call the object itself with a property name.
const InterfaceDesc& CScriptGPS::Desc() {
    using C = CScriptGPS;
    namespace p = dispid::prop;
    namespace m = dispid::method;
    static const InterfaceDesc d =
        InterfaceBuilder<C>(u"IGPS", ScriptLibGuid(kLibIGPS))
            .PropGet(u"Properties", dispid::kDefault, &C::get_Properties, {Param(u"Property")})
            .PropGet(u"IsOpen", p::IsOpen, &C::get_IsOpen, {}, VT_BOOL)
            .PropGet(u"Longitude", p::Longitude, &C::get_Longitude)
            .PropGet(u"Latitude", p::Latitude, &C::get_Latitude)
            .PropGet(u"Altitude", p::Altitude, &C::get_Altitude)
            .PropGet(u"x", p::x, &C::get_x)
            .PropGet(u"y", p::y, &C::get_y)
            .PropGet(u"Z", p::Z, &C::get_Z)
            .PropPut(u"QualityRadius", p::QualityRadius, &C::put_QualityRadius)
            .PropGet(u"QualityRadius", p::QualityRadius, &C::get_QualityRadius)
            .PropPut(u"AutoPanMargin", p::AutoPanMargin, &C::put_AutoPanMargin)
            .PropGet(u"AutoPanMargin", p::AutoPanMargin, &C::get_AutoPanMargin)
            .PropGet(u"IsValidFix", p::IsValidFix, &C::get_IsValidFix, {}, VT_BOOL)
            .PropGet(u"Protocol", p::Protocol, &C::get_Protocol)
            .PropGet(u"Sentence", p::Sentence, &C::get_Sentence)
            .Method(u"Open", m::Open, &C::Open, {}, VT_BOOL)
            .Method(u"Close", m::Close, &C::Close)
            .Method(u"Escape", m::Escape, &C::Escape,
                    {Param(u"p1").Optional(), Param(u"p2").Optional(), Param(u"p3").Optional()})
            .Build();
    return d;
}

const CoclassDesc& CScriptGPS::Class() {
    static const CoclassDesc c{ScriptLibGuid(kLibGPS), u"GPS", &Desc(),
                               ScriptEventInterface(kLibIGPSEvents)};
    return c;
}

// Returns with no reference taken, so the caller must AddRef. The receiver is not owned: it must
// outlive the object, or the object must be detached first.
CScriptGPS* CScriptGPS::Create(CGps* gps) {
    auto* o = new CScriptGPS;
    o->m_gps = gps;
    return o;
}

// Non-negative values and NaN pass through unchanged. Negative values are truncated toward zero
// and floored at -2: -1.7 gives -1, -2.4 gives -2, -9 gives -2, and -0.5 truncates to zero.
double CScriptGPS::QualityRadiusSetting(double value) {
    // Negative values name the receiver's estimates (-1 EPE, -2 HPE).
    if (value < 0) return std::max(-2.0, std::trunc(value));
    return value;
}

// Clamps to 0 through 1: 0.25 stays, 3 gives 1, -0.5 gives 0. Writing the test as !(value > 0)
// also sends NaN to 0.
double CScriptGPS::AutoPanMarginSetting(double value) {
    if (!(value > 0)) return 0;
    return value > 1 ? 1.0 : value;
}

// Reads the receiver's position record through a reference at call time, so values reflect the
// record as it stands now.
HRESULT CScriptGPS::get_Properties(BSTR property, VARIANT* out) {
    VariantInit(out);
    if (!m_gps) return E_FAIL;
    const WStringView name = BstrView(property);
    const GpsPosition& position = m_gps->Position();
    for (const PropertyRow& row : kProperties) {
        if (!text::EqualsNoCase(name, row.name)) continue;
        switch (row.kind) {
            case Kind::Real:
                out->vt = VT_R8;
                out->dblVal = Reading(row.real(position));
                break;
            case Kind::Integer:
                out->vt = VT_I4;
                out->lVal = row.integer(position);
                break;
            case Kind::Time: {
                // Empty until a fix has given the date.
                const uint16_t* t = position.utcTime;
                DATE date;
                // A zero in the first, second or fourth field, or parts DateFromParts rejects,
                // leaves out empty from VariantInit while the call still returns S_OK.
                if (t[0] == 0 || t[1] == 0 || t[3] == 0 ||
                    !DateFromParts(t[0], t[1], t[3], t[4], t[5], t[6], &date))
                    break;
                out->vt = VT_DATE;
                out->date = date;
                break;
            }
        }
        // A matched name always succeeds, even when the Time case left the VARIANT empty.
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT CScriptGPS::get_IsOpen(int16_t* out) {
    *out = VARIANT_FALSE;
    // The output was set to false first, so a detached object still hands back a defined value
    // along with E_FAIL.
    if (!m_gps) return E_FAIL;
    *out = m_gps->IsGpsActive() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Longitude, Latitude and Altitude are the x, y and z of the receiver's datum fix; get_x and get_y
// below read the projected fix instead.
HRESULT CScriptGPS::get_Longitude(double* out) {
    *out = 0;
    if (!m_gps) return E_FAIL;
    *out = m_gps->GetDatumFix().x;
    return S_OK;
}

HRESULT CScriptGPS::get_Latitude(double* out) {
    *out = 0;
    if (!m_gps) return E_FAIL;
    *out = m_gps->GetDatumFix().y;
    return S_OK;
}

HRESULT CScriptGPS::get_Altitude(double* out) {
    *out = 0;
    if (!m_gps) return E_FAIL;
    *out = m_gps->GetDatumFix().z;
    return S_OK;
}

HRESULT CScriptGPS::get_x(double* out) {
    *out = 0;
    if (!m_gps) return E_FAIL;
    *out = m_gps->GetProjectedFix().x;
    return S_OK;
}

HRESULT CScriptGPS::get_y(double* out) {
    *out = 0;
    if (!m_gps) return E_FAIL;
    *out = m_gps->GetProjectedFix().y;
    return S_OK;
}

// There is no projected z, so Z reports the datum altitude.
HRESULT CScriptGPS::get_Z(double* out) {
    return get_Altitude(out);
}

// Reads the view's GPS cursor, not the receiver, so it works on a detached object as long as a
// view is live.
HRESULT CScriptGPS::get_QualityRadius(double* out) {
    *out = 0;
    CMapView* view = View();
    if (!view) return E_FAIL;
    *out = view->GetGpsCursor().QualityRadius();
    return S_OK;
}

HRESULT CScriptGPS::put_QualityRadius(double value) {
    CMapView* view = View();
    if (!view) return E_FAIL;
    // Stores QualityRadiusSetting's result, so writing -1.5 stores -1.
    view->GetGpsCursor().SetQualityRadius(QualityRadiusSetting(value));
    return S_OK;
}

HRESULT CScriptGPS::get_AutoPanMargin(double* out) {
    *out = 0;
    CMapView* view = View();
    if (!view) return E_FAIL;
    *out = view->GetGpsCursor().AutoPanMargin();
    return S_OK;
}

HRESULT CScriptGPS::put_AutoPanMargin(double value) {
    CMapView* view = View();
    if (!view) return E_FAIL;
    // Stores AutoPanMarginSetting's result, so writing 2 stores 1.
    view->GetGpsCursor().SetAutoPanMargin(AutoPanMarginSetting(value));
    return S_OK;
}

// Needs both an active receiver and a nonzero fix quality in the record; the record of a closed
// receiver never counts.
HRESULT CScriptGPS::get_IsValidFix(int16_t* out) {
    *out = VARIANT_FALSE;
    if (!m_gps) return E_FAIL;
    *out = m_gps->IsGpsActive() && m_gps->Position().fixQuality != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Reads the protocol preference, not the open connection, so it needs no receiver and still
// answers after Detach. The text is parsed to a code and turned back into text by CodeToString.
HRESULT CScriptGPS::get_Protocol(BSTR* out) {
    const WString& name = GetPreferences()->Data().gps.protocol;
    *out = SysAllocString(WStringView(CodeToString(GpsProtocolFromText(name.c_str()))));
    return S_OK;
}

HRESULT CScriptGPS::get_Sentence(BSTR* out) {
    *out = nullptr;
    if (!m_gps) return E_FAIL;
    const GpsPosition& position = m_gps->Position();
    WString sentence;
    // Copies up to the first zero byte or the buffer's end, widening each byte as unsigned so that
    // bytes above 127 become U+0080 to U+00FF rather than sign-extended values.
    for (size_t i = 0; i < sizeof position.rawSentence && position.rawSentence[i]; ++i)
        sentence += static_cast<WChar>(static_cast<uint8_t>(position.rawSentence[i]));
    *out = SysAllocString(WStringView(sentence));
    return S_OK;
}

HRESULT CScriptGPS::Open(int16_t* success) {
    *success = VARIANT_FALSE;
    if (!m_gps) return E_FAIL;
    // OnGpsActive is called only while the receiver is inactive; success is then read back from
    // the receiver, so a refused open returns S_OK with false.
    if (!m_gps->IsGpsActive()) {
        CMapView* view = View();
        if (!view) return E_FAIL;
        view->OnGpsActive();
    }
    *success = m_gps && m_gps->IsGpsActive() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CScriptGPS::Close() {
    if (!m_gps) return E_FAIL;
    // Already closed counts as success. Closing needs a live view because the view's command is
    // the one that switches the receiver off.
    if (!m_gps->IsGpsActive()) return S_OK;
    CMapView* view = View();
    if (!view) return E_FAIL;
    view->OnGpsActive();
    return S_OK;
}

HRESULT CScriptGPS::Escape(VARIANT* p1, VARIANT* p2, VARIANT* p3, VARIANT* result) {
    VariantInit(result);
    if (!m_gps) return E_FAIL;
    // The extension serving the open connection, whatever the protocol
    // preference says now.
    IGpsProtocolExtension* extension = m_gps->CurrentExtension();
    const uint32_t handle = m_gps->ExtensionHandle();
    // Without an extension and a nonzero handle there is nothing to forward to; otherwise
    // arguments and result pass through to the extension untouched.
    if (!extension || handle == 0) return E_FAIL;
    return extension->Escape(handle, p1, p2, p3, result);
}
