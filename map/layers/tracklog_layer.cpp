/*
 * Keeps the GPS track in a shapefile whose path comes from the preferences. OpenFile opens or
 * creates it, AppendPosition adds one point and one table row per fix and flushes both at once,
 * and Draw renders the stored points as a polyline from the newest backwards. GetRecordCount,
 * GetExtent and Draw borrow the file through CTemporaryOpen, which opens it only for the call when
 * it is closed and exists. The open handle, the field positions found in the table, the last
 * appended fix and the pending write-failure text are shared state, reset on each open or create.
 */
#include "map/layers/tracklog_layer.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>

#include "core/no_data.h"
#include "core/side_files.h"
#include "core/user_abort.h"
#include "crs/code_tables.h"
#include "crs/coord_sys.h"
#include "crs/datum_table.h"
#include "crs/wkt.h"
#include "formats/dbf/dbf_field.h"
#include "formats/shape/shape_builders.h"
#include "formats/shape/shapefile_set.h"
#include "map/layers/feature_writer.h"
#include "map/layers/shape_layer.h"
#include "map/map_messages.h"
#include "map/services/preferences.h"
#include "platform/fs/fs.h"
#include "resources/zres.h"

// One entry per Field value in the same order, so kFields[f] describes field f; CreateFile adds
// them in this order and FindFields looks each up by name, so a table lacking one leaves its index
// at -1.
const CTracklogLayer::FieldSpec CTracklogLayer::kFields[kFieldCount] = {
    {u"LATITUDE", 'N', 18, 10}, {u"LONGITUDE", 'N', 18, 10}, {u"ALTITUDE", 'N', 15, 3},
    {u"EASTING", 'N', 15, 3},   {u"NORTHING", 'N', 15, 3},   {u"UTCDATE", 'D', 8, 0},
    {u"UTCTIME", 'C', 6, 0},    {u"SOG", 'N', 6, 1},         {u"COG", 'N', 5, 1},
    {u"MAG_VAR", 'N', 5, 1},    {u"SATS_USED", 'N', 2, 0},   {u"HPE", 'N', 6, 1},
    {u"VPE", 'N', 6, 1},        {u"EPE", 'N', 6, 1},         {u"HDOP", 'N', 6, 1},
    {u"VDOP", 'N', 6, 1},       {u"PDOP", 'N', 6, 1},        {u"QUALITY", 'N', 2, 0},
    {u"DIFF_AGE", 'N', 5, 1},   {u"DIFF_ID", 'N', 4, 0},     {u"DEPTH", 'N', 7, 1},
    {u"DEPTH_OFF", 'N', 5, 1},  {u"WATERTEMP", 'N', 5, 1},
};

namespace {

// The shape type passed to ShpCreate; the header names the file a PointZ shapefile, so each record
// stores x, y, z and m.
constexpr int kPointZ = 11;
constexpr COLORREF kTrackColour = 0x0000FF;  // red
constexpr COLORREF kPointColour = 0x00FFFF;  // yellow

// Read afresh by each caller, so a path changed in the preferences takes effect at the next open,
// create or delete; an already open file keeps its path.
WString TracklogPath() {
    return GetPreferences()->Data().tracklog.name;
}

// The path with its extension replaced (".shp" -> ".dbf" ...).

bool HasData(double v) {
    // A value counts as data only when it is finite and not the no-data marker, so NaN, infinities
    // and the marker are all kept out of the table and the measure.
    return std::isfinite(v) && !IsNoData(v);
}

// Opens the layer's file for the length of a query when it was closed.
class CTemporaryOpen {
public:
    // The existence check comes first because OpenFile creates a missing tracklog, and a mere
    // query must not make one; m_opened is true only when this object did the opening.
    explicit CTemporaryOpen(CTracklogLayer& layer) : m_layer(layer) {
        m_opened = !layer.IsFileOpen() && CTracklogLayer::TracklogFileExists() && layer.OpenFile(0);
    }
    // Closes only what this object opened, so a file already open for recording stays open after
    // the query.
    ~CTemporaryOpen() {
        if (m_opened) m_layer.CloseFile();
    }

private:
    CTracklogLayer& m_layer;
    bool m_opened = false;
};

}  // namespace

// No fields are known until a file is opened, so every index starts at -1 and AppendPosition's put
// skips them; the layer starts hidden with an empty extent, and the pen is three units wide.
CTracklogLayer::CTracklogLayer() {
    SetDisplayClass(DisplayClass::Tracklog);
    SetName(LoadMapString(IDS_GPS_TRACKLOG));
    SetVisible(false);
    CDoubleRect empty;
    empty.SetEmpty();
    SetExtent(empty);
    for (int& i : m_fieldIndex) i = -1;
    ForgetLastFix();
    m_pen.reset(CreatePen(PS_SOLID, 3, kTrackColour));
}

CTracklogLayer::~CTracklogLayer() {
    CloseFile();
}

void CTracklogLayer::ForgetLastFix() {
    // The lowest double in all four slots, so the first fix after an open or create is not taken
    // for a repeat of the previous one.
    for (double& v : m_lastFix) v = std::numeric_limits<double>::lowest();
}

void CTracklogLayer::FindFields() {
    // Without a table every index becomes -1, and rows are then written with no fields.
    DbfHandle table = ShpGetTable(m_shp);
    for (int i = 0; i < kFieldCount; ++i)
        m_fieldIndex[i] = table ? DbfFindField(table, kFields[i].name) : -1;
}

bool CTracklogLayer::TracklogFileExists() {
    const WString path = TracklogPath();
    // An empty preference path counts as no file.
    return !path.empty() && fs::Exists(path);
}

bool CTracklogLayer::OpenExisting(bool forWriting) {
    // A write request that fails is retried read-only, so OpenFile(1) can succeed with a read-only
    // handle and the track can still be drawn.
    m_shp = ShpOpen(m_filePath.c_str(), forWriting ? kShpReadWrite : 0);
    if (!m_shp && !forWriting) return false;
    if (!m_shp) m_shp = ShpOpen(m_filePath.c_str(), 0);  // read-only media: still readable
    return m_shp != nullptr;
}

bool CTracklogLayer::OpenFile(int forWriting) {
    // An open file is kept as it is, even when it was opened read-only and forWriting now asks for
    // writing, and the path is not read again.
    if (m_shp) return true;
    m_filePath = TracklogPath();
    if (m_filePath.empty()) return false;
    // A tracklog that exists but does not open is never replaced: it holds
    // the recorded track.
    if (fs::Exists(m_filePath)) {
        if (!OpenExisting(forWriting != 0)) return false;
    } else if (!CreateFile()) {
        return false;
    }
    // The field positions, the duplicate check and the failure report all belong to the file just
    // opened, so each is reset here.
    FindFields();
    ForgetLastFix();
    m_writeFailure.clear();
    m_toldWriteFailure = false;
    return true;
}

bool CTracklogLayer::TakeWriteFailure(WString* reason) {
    // Reports a failure once: the flag is set on the first report and cleared only by a new open
    // or a successful append, so a run of failed appends yields one message.
    if (m_writeFailure.empty() || m_toldWriteFailure) return false;
    m_toldWriteFailure = true;
    if (reason) *reason = m_writeFailure;
    return true;
}

bool CTracklogLayer::CreateFile() {
    // Any open file is closed first; on every failure below m_shp stays null.
    CloseFile();
    m_filePath = TracklogPath();
    if (m_filePath.empty()) return false;
    ShpHandle h = ShpCreate(m_filePath.c_str(), kPointZ, kShpReadWrite);
    if (!h) return false;
    DbfHandle table = ShpGetTable(h);
    bool ok = table != nullptr;
    // Fields are added in kFields order, stopping at the first one refused with a negative index.
    for (int i = 0; ok && i < kFieldCount; ++i)
        ok = DbfAddField(table, kFields[i].name, kFields[i].type, kFields[i].width,
                         kFields[i].decimals) >= 0;
    // The flush writes the empty file with its table header before the .prj is made, so a failure
    // here also fails the create.
    ok = ok && CFeatureWriter(h).Flush();
    if (ok) {
        CWktCoordSys wkt;
        // The .prj is written from kDefaultCoordSysWkt; a WKT that does not parse or a projection
        // that cannot be made fails the whole create.
        auto cs = wkt.ParseWkt(kDefaultCoordSysWkt) ? wkt.CreateProjection() : nullptr;
        ok = cs && WritePrjFile(GetProjectionFilePath(m_filePath), *cs);
    }
    if (!ok) {
        (void)ShpClose(h);  // already failed
        return false;
    }
    m_shp = h;
    FindFields();
    ForgetLastFix();
    return true;
}

void CTracklogLayer::CloseFile() {
    // Each point was written and flushed as it came: the close adds nothing.
    if (m_shp) (void)ShpClose(m_shp);
    m_shp = nullptr;
}

// Deletion results are not checked: the outcome is that of CreateFile, and the new empty tracklog
// is closed again so the next append opens it afresh.
bool CTracklogLayer::DeleteFiles() {
    CloseFile();
    const WString path = TracklogPath();
    if (path.empty()) return false;
    // Every file of the old track goes: a code page file left behind would
    // decide how the new table's text is read.
    for (const WChar* ext : kShapefileFiles) {
        // Each side file is the tracklog path with an extension from kShapefileFiles.
        const WString file = SideFilePath(path, ext);
        if (fs::Exists(file)) fs::DeleteFile(file);
    }
    const bool ok = CreateFile();
    CloseFile();
    return ok;
}

int CTracklogLayer::GetRecordCount() {
    CTemporaryOpen open(*this);
    // 0 when there is no file or it could not be opened.
    return m_shp ? ShpGetRecordCount(m_shp) : 0;
}

// Only the first point of the record is read; both outputs are zeroed before any check, so every
// failed read leaves 0, 0.
bool CTracklogLayer::ReadPoint(int record, double* x, double* y) {
    *x = *y = 0;
    if (!m_shp || record < 0 || record >= ShpGetRecordCount(m_shp)) return false;
    ShapeRecord* r = ShpReadShape(m_shp, record);
    if (!r || ShpGetPointCount(r) < 1) return false;
    const DoublePoint p = ShapeLoadPoint(ShapeGetPoints(r), 0);
    *x = p.x;
    *y = p.y;
    return true;
}

double CTracklogLayer::TimeOf(const GpsPosition& position) {
    const uint16_t* t = position.utcTime;
    // A year below 1900 counts as no time and gives 0.
    if (t[0] < 1900) return 0;
    // Indices used: 0 year, 1 month (1 becomes tm_mon 0), 3 day, 4 hour, 5 minute, 6 second; index
    // 2 is not read. timegm reads the fields as UTC, so no local time zone shifts the result.
    struct tm tm {};
    tm.tm_year = t[0] - 1900;
    tm.tm_mon = t[1] - 1;
    tm.tm_mday = t[3];
    tm.tm_hour = t[4];
    tm.tm_min = t[5];
    tm.tm_sec = t[6];
    return static_cast<double>(timegm(&tm));
}

double CTracklogLayer::MeasureOf(int measure, const GpsPosition& p) {
    double v;
    // Choice 7 has no case and, like any unlisted value, falls to the default and returns the
    // time.
    switch (measure) {
        case 0:
            v = p.pdop;
            break;
        case 1:
            v = p.hdop;
            break;
        case 2:
            v = p.vdop;
            break;
        case 3:
            v = p.tdop;
            break;
        case 4:
            v = p.epe;
            break;
        case 5:
            v = p.hpe;
            break;
        case 6:
            v = p.vpe;
            break;
        case 8:
            v = p.depth;
            break;
        case 9:
            v = p.sog;
            break;
        case 10:
            // The fix quality is returned as it is, without the no-data check the other measures
            // get.
            return p.fixQuality;
        default:
            return TimeOf(p);
    }
    // Missing DOP, error, depth or speed values become kNoDataMeasure.
    return HasData(v) ? v : kNoDataMeasure;
}

bool CTracklogLayer::AppendPosition(CCoordSys*, const GpsFix& wgs84, const GpsFix& datum,
                                    const GpsFix& projected, const GpsPosition& position) {
    // A fix with a non-finite longitude or latitude is rejected before the file is opened, so no
    // file is created for it.
    if (!std::isfinite(wgs84.x) || !std::isfinite(wgs84.y)) return false;
    if (!OpenFile(1)) return false;
    const double fix[4] = {wgs84.x, wgs84.y, wgs84.z, wgs84.m};
    // A bitwise compare of x, y, z and m with the last written fix, skipping an identical one
    // while m_skipDuplicates holds; being bitwise, 0 and -0 differ while identical NaN bits match.
    if (m_skipDuplicates && std::memcmp(fix, m_lastFix, sizeof fix) == 0) return false;

    // The measure choice is read at each append, so changing it affects only later points.
    const double m = MeasureOf(GetPreferences()->Data().tracklog.measure, position);
    // The shape's z gets 0 for a missing height, while the ALTITUDE field is left blank for it.
    const double z = HasData(wgs84.z) ? wgs84.z : 0;
    CFeatureWriter writer(m_shp);
    // The geometry goes in before the row; a negative record number means it was refused and no
    // row is written.
    const int record = writer.AddPoint(wgs84.x, wgs84.y, z, m);
    if (record < 0) {
        m_writeFailure = ShapefileWriteFailureText(m_shp, writer);
        return false;
    }

    DbfHandle table = ShpGetTable(m_shp);
    // Starts from a blank row so every field not put below stays empty.
    DbfBlankRecord(table);
    // A value too wide for its field leaves the field blank (no value).
    auto put = [&](Field f, double v) {
        if (m_fieldIndex[f] >= 0 && HasData(v)) (void)DbfPutNumber(table, m_fieldIndex[f], v);
    };
    // Latitude, longitude and altitude come from the datum fix and easting and northing from the
    // projected fix, while the shape itself holds the WGS 1984 fix.
    put(kLongitude, datum.x);
    put(kLatitude, datum.y);
    put(kAltitude, datum.z);
    put(kEasting, projected.x);
    put(kNorthing, projected.y);
    const uint16_t* t = position.utcTime;
    // The date is written only when the year is nonzero.
    if (t[0] != 0 && m_fieldIndex[kUtcDate] >= 0) {
        DbfDateTime date{t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]};
        DbfPutDate(table, m_fieldIndex[kUtcDate], &date);
    }
    if (m_fieldIndex[kUtcTime] >= 0) {
        // The time is written even without a date: hour 7, minute 5, second 9 give "070509".
        const WString text = text::Format(u"%02d%02d%02d", t[4], t[5], t[6]);
        DbfPutText(table, m_fieldIndex[kUtcTime], text.c_str());
    }
    put(kSog, position.sog);
    put(kCog, position.cog);
    put(kMagVar, position.magneticVariation);
    // A satellite count of 0xFFFE is not written.
    if (position.satellitesUsed != 0xFFFE) put(kSatsUsed, position.satellitesUsed);
    put(kHpe, position.hpe);
    put(kVpe, position.vpe);
    put(kEpe, position.epe);
    put(kHdop, position.hdop);
    put(kVdop, position.vdop);
    put(kPdop, position.pdop);
    put(kQuality, position.fixQuality);
    // The differential age and station are written only for a fix quality of 2.
    if (position.fixQuality == 2) {
        put(kDiffAge, position.dgpsAge);
        put(kDiffId, position.dgpsStation);
    }
    put(kDepth, position.depth);
    put(kDepthOff, position.depthOffset);
    put(kWaterTemp, position.waterTemperature);

    // The row and the flush must both succeed for the point to count, so each fix is on disk
    // before the next one comes.
    const bool ok = writer.WriteRow(record) && writer.Flush();
    // A point that did not reach the file may be appended again.
    if (ok) {
        // Only now does this fix become the one repeats are compared against, and the earlier
        // failure is cleared so a later one is reported again.
        std::memcpy(m_lastFix, fix, sizeof fix);
        m_writeFailure.clear();
        m_toldWriteFailure = false;
    } else {
        m_writeFailure = ShapefileWriteFailureText(m_shp, writer);
    }
    return ok;
}

void CTracklogLayer::GetExtent(CDoubleRect& extent) {
    // The whole world is the answer when there is no file, no record or no readable bounds.
    extent = CDoubleRect(-180, -90, 180, 90);
    CTemporaryOpen open(*this);
    CDoubleRect bounds;
    if (m_shp && ShpGetRecordCount(m_shp) > 0 && ShpGetBounds(m_shp, &bounds)) extent = bounds;
}

bool CTracklogLayer::Draw(HDC dc, bool newestOnly, bool pollAbort) {
    CTemporaryOpen open(*this);
    // A missing device context or file, or an empty track, draws nothing and returns false;
    // otherwise the result is true, even after an abort.
    if (!m_shp || !dc) return false;
    const int count = ShpGetRecordCount(m_shp);
    if (count < 1) return false;

    CCoordSys* cs = GetMapCoordSys();
    // A geographic or unknown map system is drawn from degrees without projecting.
    const bool projected = cs && !cs->IsGeographic() && !cs->IsUnknown();
    // The draw extent as a longitude/latitude box on WGS 1984.
    const CDoubleRect& e = GetDrawExtent();
    double west = e.xmin, north = e.ymax, east = e.xmax, south = e.ymin;
    // Two opposite corners are unprojected to degrees, then moved from the map's datum with false
    // as the last argument; toDevice passes true for the reverse direction.
    if (cs) {
        if (projected) {
            cs->ProjectedToGeographic(e.xmin, e.ymax, &west, &north);
            cs->ProjectedToGeographic(e.xmax, e.ymin, &east, &south);
        }
        TransformDatum(cs->GetDatum(), west, north, 0, &west, &north, nullptr, false);
        TransformDatum(cs->GetDatum(), east, south, 0, &east, &south, nullptr, false);
    }
    // A corner outside the projection: no box to skip by.
    if (!std::isfinite(west) || !std::isfinite(north) || !std::isfinite(east) ||
        !std::isfinite(south)) {
        west = -180;
        east = 180;
        south = -90;
        north = 90;
    }

    // Moves a WGS 1984 point to the map's datum and projection, then to device pixels; false when
    // any step gives a non-finite value, so that point is neither joined nor marked.
    auto toDevice = [&](const DoublePoint& g, POINT* out) {
        double x = g.x, y = g.y;
        if (cs) {
            TransformDatum(cs->GetDatum(), x, y, 0, &x, &y, nullptr, true);
            if (projected) cs->GeographicToProjected(x, y, &x, &y);
        }
        if (!std::isfinite(x) || !std::isfinite(y)) return false;
        *out = MapToDevice(x, y);
        return true;
    };

    // The device context is saved so RestoreDC undoes the pen selection.
    const int saved = SaveDC(dc);
    SelectObject(dc, m_pen.get());
    double px, py;
    // Walks from the newest record back to record 0, each pass drawing the segment from p (newer)
    // to q (older).
    ReadPoint(count - 1, &px, &py);
    DoublePoint p{px, py};
    POINT pDevice{};
    bool pConverted = false, pValid = false;
    for (int i = count - 2; i >= 0; --i) {
        double qx, qy;
        ReadPoint(i, &qx, &qy);
        const DoublePoint q{qx, qy};
        // A segment is skipped when its bounding box misses the draw box: p (10, 50), q (12, 52)
        // against west 11, east 20, south 40, north 51 passes every test and is drawn. newestOnly
        // never skips.
        const bool skip =
            !newestOnly && !(west <= std::max(p.x, q.x) && east >= std::min(p.x, q.x) &&
                             south <= std::max(p.y, q.y) && north >= std::min(p.y, q.y));
        POINT qDevice{};
        bool qValid = false;
        if (!skip) {
            // p is converted at most once, and only when a segment using it is drawn.
            if (!pConverted) {
                pValid = toDevice(p, &pDevice);
                pConverted = true;
            }
            qValid = toDevice(q, &qDevice);
            if (pValid && qValid) {
                MoveToEx(dc, pDevice.x, pDevice.y, nullptr);
                LineTo(dc, qDevice.x, qDevice.y);
            }
            // Each drawn segment marks its newer end p with a pixel.
            if (pValid) SetPixel(dc, pDevice.x, pDevice.y, kPointColour);
            // With newestOnly the loop stops after the segment between the last two records.
            if (newestOnly) break;
        }
        // Q becomes P; a skipped Q is converted when a later pair needs it.
        p = q;
        pDevice = qDevice;
        pValid = qValid;
        // A skipped q was not converted, so pConverted is false and the next drawn pair converts
        // it.
        pConverted = !skip;
        // The abort is polled after each pair when asked, leaving the track partly drawn.
        if (pollAbort && IsAbortRequested()) break;
    }
    RestoreDC(dc, saved);
    return true;
}
