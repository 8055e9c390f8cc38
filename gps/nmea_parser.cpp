/*
 * Parses NMEA sentences into a GpsPosition through a field cursor over a private copy of each
 * sentence. ParseSentence keeps the raw text, checks the leading '$' and, when required, the
 * checksum. It then sends the sentence to one handler by proprietary name, or by sentence type for
 * any two-letter talker. Handlers read their fields strictly in order through ReadField and its
 * typed wrappers, and set updateBits to show which parts of the record changed. m_seen records
 * which sentence types have arrived, so GLL, RMC and GSV can give way to GGA or GSA. m_time
 * gathers time and date from different sentences until CopyTime writes it into the record.
 */
#include "gps/nmea_parser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gps/gps_position.h"

namespace {

// Only upper-case hex is read. For example, "*4a" reads as 4 * 16 + 0 = 64.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;  // lower case and anything else count as zero
}

bool IsDigits(const char* s, int n) {
    for (int i = 0; i < n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

int TwoDigits(const char* s) {
    return (s[0] - '0') * 10 + (s[1] - '0');
}

}  // namespace

// XORs every byte after an optional leading '$', up to the '*' or the end. A sentence with no '*'
// sums everything.
uint8_t NmeaChecksum(const char* sentence) {
    const char* s = sentence;
    if (*s == '$') ++s;
    uint8_t sum = 0;
    for (; *s && *s != '*'; ++s) sum ^= static_cast<uint8_t>(*s);
    return sum;
}

bool NmeaCheckChecksum(const char* sentence) {
    const char* star = std::strchr(sentence, '*');
    // Fails when there is no '*' or fewer than two characters follow it. Anything after those two
    // characters is ignored.
    if (!star || !star[1] || !star[2]) return false;
    const int given = HexDigit(star[1]) * 16 + HexDigit(star[2]);
    return given == NmeaChecksum(sentence);
}

// Copies the next field, up to ',', '*' or the end, into m_field, and cuts a field that is too
// long. The cursor moves past a comma. At '*' or at the end it becomes null, so every later read
// returns false with an empty field. An empty field still returns true. For example, in "a,b*5C"
// the reads give "a", then "b", then false.
bool CNmeaParser::ReadField() {
    if (!m_cursor) {
        m_field[0] = 0;
        return false;
    }
    size_t n = 0;
    const char* p = m_cursor;
    while (*p && *p != ',' && *p != '*') {
        if (n + 1 < sizeof m_field) m_field[n++] = *p;  // a long field is cut
        ++p;
    }
    m_field[n] = 0;
    // Reading ends at the checksum: what follows '*' is not a field.
    m_cursor = (*p == ',') ? p + 1 : nullptr;
    return true;
}

// Reads only leading digits: "12.7" gives 12, and "-5", an empty field or a missing field give 0.
int CNmeaParser::ReadInt() {
    if (!ReadField()) return 0;
    long v = 0;
    for (const char* p = m_field; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > 1000000000) break;
    }
    return static_cast<int>(v);
}

double CNmeaParser::ReadDouble(bool noData) {
    if (!ReadField()) return 0.0;
    // A missing field always gives 0. An empty field gives kGpsNoData only when the caller asks
    // for it.
    if (!m_field[0]) return noData ? kGpsNoData : 0.0;
    return text::ParseDoubleA(m_field);
}

char CNmeaParser::ReadChar() {
    if (!ReadField()) return 0;
    return m_field[0];
}

// Turns ddmm.mmm into degrees. For example, 4807.038 gives d = 48 and m = 7.038, so the result is
// 48 + 7/60 + 0.038/60, about 48.1173. An empty field gives 0.
double CNmeaParser::ReadDegMin() {
    const double v = ReadDouble(false);
    const double d = std::floor(v / 100.0);
    const double m = v - 100.0 * d;
    return d + std::floor(m) / 60.0 + (v - std::floor(v)) / 60.0;
}

// Reads hhmmss and ignores any fractional seconds. A bad field leaves m_time as it was. Callers
// ignore the result, so the previous time stays.
bool CNmeaParser::ReadTime() {
    if (!ReadField()) return false;
    if (std::strlen(m_field) < 6 || !IsDigits(m_field, 6)) return false;
    const int h = TwoDigits(m_field), m = TwoDigits(m_field + 2), s = TwoDigits(m_field + 4);
    if (h > 23 || m > 59 || s > 59) return false;
    m_time[4] = static_cast<uint16_t>(h);
    m_time[5] = static_cast<uint16_t>(m);
    m_time[6] = static_cast<uint16_t>(s);
    return true;
}

// Reads ddmmyy into indexes 3, 1 and 0, and index 2 is left as it was. The year is always 2000 +
// yy, so "150399" gives 15 March 2099. The day is checked only against 1 to 31, not against the
// month.
bool CNmeaParser::ReadDate() {
    if (!ReadField()) return false;
    if (std::strlen(m_field) < 6 || !IsDigits(m_field, 6)) return false;
    const int d = TwoDigits(m_field), mo = TwoDigits(m_field + 2), y = TwoDigits(m_field + 4);
    if (d < 1 || d > 31 || mo < 1 || mo > 12) return false;
    m_time[3] = static_cast<uint16_t>(d);
    m_time[1] = static_cast<uint16_t>(mo);
    m_time[0] = static_cast<uint16_t>(2000 + y);
    return true;
}

// Copies the whole of m_time, including parts this sentence did not set.
void CNmeaParser::CopyTime() {
    std::memcpy(m_position->utcTime, m_time, sizeof m_time);
}

bool CNmeaParser::ParseSentence(const char* sentence, GpsPosition* position) {
    m_position = position;
    size_t length = std::strlen(sentence);
    while (length > 0 && (sentence[length - 1] == '\r' || sentence[length - 1] == '\n')) --length;
    std::memset(position->rawSentence, 0, sizeof position->rawSentence);
    // The raw copy is made before any check, so even a rejected sentence is shown. It is cut to
    // the field's size minus one.
    std::memcpy(position->rawSentence, sentence,
                length < sizeof position->rawSentence ? length : sizeof position->rawSentence - 1);
    // A sentence too long for m_sentence is rejected without setting errorCode.
    if (length > static_cast<size_t>(kMaxSentence)) return false;
    std::memcpy(m_sentence, sentence, length);
    m_sentence[length] = 0;
    m_cursor = m_sentence;

    if (m_sentence[0] != '$') {
        position->errorCode = 2;
        return false;
    }
    if (m_checksumRequired && !NmeaCheckChecksum(m_sentence)) {
        position->errorCode = 1;
        return false;
    }
    if (!ReadField()) return false;
    // The address is the first field without its '$'.
    const char* address = m_field + 1;
    CopyGpsText(position->packetName, sizeof position->packetName, address);

    struct Handler {
        const char* name;
        bool (CNmeaParser::*parse)();
    };
    // Proprietary names are matched after the 'P'. An unknown one is accepted without changing the
    // record.
    if (address[0] == 'P') {
        static const Handler proprietary[] = {
            {"GRME", &CNmeaParser::ParsePGRME},     {"GRMT", &CNmeaParser::ParsePGRMT},
            {"GRMV", &CNmeaParser::ParsePGRMV},     {"ASHR", &CNmeaParser::ParsePASHR},
            {"MGNVER", &CNmeaParser::ParsePMGNVER}, {"RWIRID", &CNmeaParser::ParsePRWIRID},
            {"RWIZCH", &CNmeaParser::ParsePRWIZCH},
        };
        for (const Handler& h : proprietary)
            if (std::strcmp(address + 1, h.name) == 0) return (this->*h.parse)();
        return true;
    }
    // An address shorter than two characters is ignored. The talker is kept for GSV's per-talker
    // counts. The type is compared after the talker, so "GPGGA" and "GNGGA" both reach ParseGGA.
    // Unknown types return true.
    if (std::strlen(address) < 2) return true;
    std::memcpy(m_talker, address, 2);
    static const Handler talker[] = {
        {"RMC", &CNmeaParser::ParseRMC},
        {"GSV", &CNmeaParser::ParseGSV},
        {"GGA", &CNmeaParser::ParseGGA},
        {"GLL", &CNmeaParser::ParseGLL},
        {"GSA", &CNmeaParser::ParseGSA},
        {"HDG", &CNmeaParser::ParseHDG},
        {"VTG", &CNmeaParser::ParseVTG},
        {"ZDA", &CNmeaParser::ParseZDA},
        {"RRE", nullptr},
        {"DPT", &CNmeaParser::ParseDPT},
        {"MTW", &CNmeaParser::ParseMTW},
    };
    for (const Handler& h : talker)
        if (std::strcmp(address + 2, h.name) == 0) {
            // RRE has no handler and is only marked as seen.
            if (!h.parse) {
                m_seen[kRRE] = 1;
                return true;
            }
            return (this->*h.parse)();
        }
    return true;
}

// Fix quality, satellites used, HDOP and the DGPS fields are written even when there is no fix.
// Position, time and their update bits are written only when the quality is not zero.
bool CNmeaParser::ParseGGA() {
    m_seen[kGGA] = 1;
    GpsPosition* p = m_position;
    ReadTime();
    double lat = ReadDegMin();
    if (ReadChar() == 'S') lat = -lat;
    double lon = ReadDegMin();
    if (ReadChar() == 'W') lon = -lon;
    p->fixQuality = static_cast<uint16_t>(ReadInt());
    p->satellitesUsed = static_cast<uint16_t>(ReadInt());
    p->hdop = ReadDouble(true);
    const double altitude = ReadDouble(false);
    SkipField();
    const double separation = ReadDouble(false);
    SkipField();
    p->dgpsAge = ReadInt();
    p->dgpsStation = ReadInt();
    p->updateBits |= ZN_GPS_UPDATE_FIX;
    if (p->fixQuality == 0) return true;
    p->longitude = lon;
    p->latitude = lat;
    // The geoid separation is added to the altitude. For example, 545.4 and 46.9 give 592.3.
    p->height = altitude + separation;
    CopyTime();
    p->updateBits |= ZN_GPS_UPDATE_POSITION | ZN_GPS_UPDATE_DOP | ZN_GPS_UPDATE_TIME;
    return true;
}

bool CNmeaParser::ParseGLL() {
    // GLL is ignored once GGA or RMC has been seen, because those carry the same position.
    if (m_seen[kGGA] || m_seen[kRMC]) return false;
    m_seen[kGLL] = 1;
    GpsPosition* p = m_position;
    double lat = ReadDegMin();
    if (ReadChar() == 'S') lat = -lat;
    double lon = ReadDegMin();
    if (ReadChar() == 'W') lon = -lon;
    ReadTime();
    // Only status 'A' counts as a fix. Any other status clears fixQuality.
    if (ReadChar() == 'A') {
        p->longitude = lon;
        p->latitude = lat;
        CopyTime();
        p->fixQuality = 1;
        p->updateBits |= ZN_GPS_UPDATE_POSITION | ZN_GPS_UPDATE_FIX | ZN_GPS_UPDATE_TIME;
    } else {
        p->fixQuality = 0;
        p->updateBits |= ZN_GPS_UPDATE_FIX;
    }
    return true;
}

bool CNmeaParser::ParseHDG() {
    m_seen[kHDG] = 1;
    for (int i = 0; i < 5; ++i) SkipField();
    return true;
}

bool CNmeaParser::ParseRMC() {
    m_seen[kRMC] = 1;
    GpsPosition* p = m_position;
    ReadTime();
    // Without status 'A' only the lost fix is recorded, and the speed, course and date fields are
    // not read.
    if (ReadChar() != 'A') {
        p->fixQuality = 0;
        p->updateBits |= ZN_GPS_UPDATE_FIX;
        return true;
    }
    // When GGA has been seen its position, which has a height, is kept, and RMC's four position
    // fields are skipped.
    if (m_seen[kGGA]) {
        for (int i = 0; i < 4; ++i) SkipField();
    } else {
        double lat = ReadDegMin();
        if (ReadChar() == 'S') lat = -lat;
        double lon = ReadDegMin();
        if (ReadChar() == 'W') lon = -lon;
        p->longitude = lon;
        p->latitude = lat;
        p->updateBits |= ZN_GPS_UPDATE_POSITION;
    }
    const double knots = ReadDouble(true);
    // Knots are stored as km/h. For example, 10 knots give 18.52.
    p->sog = IsNoData(knots) ? kGpsNoData : knots * 1.852;
    p->cog = ReadDouble(true);
    ReadDate();
    double variation = ReadDouble(false);
    // A westerly variation is stored as negative.
    if (ReadChar() == 'W') variation = -variation;
    p->magneticVariation = variation;
    CopyTime();
    p->updateBits |= ZN_GPS_UPDATE_TIME | ZN_GPS_UPDATE_DATE | ZN_GPS_UPDATE_SPEED;
    return true;
}

// Each GSA marks the satellites of its own solution only: a receiver that
// sends one GSA per satellite system ends up with the used flags of the last.
bool CNmeaParser::ParseGSA() {
    m_seen[kGSA] = 1;
    GpsPosition* p = m_position;
    // Every satellite slot is cleared first, including those set by GSV.
    ClearGpsSatellites(p);
    if (ReadChar() == 'M')
        p->modeBits |= 0x2;
    else
        p->modeBits &= ~0x2u;
    if (ReadInt() == 3)
        p->modeBits |= 0x1;
    else
        p->modeBits &= ~0x1u;
    // Twelve PRN fields are read. Empty ones read as 0 and are skipped.
    for (int i = 0; i < 12; ++i)
        if (GpsSatellite* slot = GpsSatelliteSlot(p, ReadInt())) slot->flags |= ZN_GPS_SAT_USED;
    const double pdop = ReadDouble(true), hdop = ReadDouble(true), vdop = ReadDouble(true);
    p->pdop = pdop;
    p->hdop = hdop;
    p->vdop = vdop;
    // DOP is flagged as updated when at least one of the three values is present.
    if (!(IsNoData(pdop) && IsNoData(hdop) && IsNoData(vdop))) p->updateBits |= ZN_GPS_UPDATE_DOP;
    return true;
}

// Talkers are found by a linear search on their two letters. A new talker starts with zero counts.
CNmeaParser::TalkerView& CNmeaParser::ViewOf(const char* talker) {
    for (int i = 0; i < m_viewCount; ++i)
        if (std::memcmp(m_views[i].talker, talker, 2) == 0) return m_views[i];
    // Past the last place a talker takes the last one's (no receiver has
    // that many systems; a stream of made-up talkers must not grow the table).
    TalkerView& v = m_views[m_viewCount < kMaxTalkers ? m_viewCount++ : kMaxTalkers - 1];
    std::memcpy(v.talker, talker, 2);
    v.inView = 0;
    v.marked = 0;
    return v;
}

bool CNmeaParser::ParseGSV() {
    GpsPosition* p = m_position;
    // The fields are the number of messages in the cycle, this message's number, and the talker's
    // satellites in view.
    const int total = ReadInt();
    const int number = ReadInt();
    TalkerView& view = ViewOf(m_talker);
    if (number == 1) {
        // A new cycle of this talker: until a GSA clears the table each
        // fix, its cycle before is cleared here (not the other talkers').
        if (!m_seen[kGSA])
            for (int slot = 0; slot < ZN_GPS_SATELLITE_SLOTS; ++slot)
                if (view.marked & (1u << slot)) p->satellites[slot] = GpsSatellite{};
        view.marked = 0;
    }
    m_seen[kGSV] = 1;
    // The in-view count is kept per talker and summed over all talkers. For example, GP with 8 and
    // GL with 6 give 14.
    view.inView = static_cast<uint16_t>(std::min(ReadInt(), 0xFFFF));
    int inView = 0;
    for (int i = 0; i < m_viewCount; ++i) inView += m_views[i].inView;
    p->satellitesInView = static_cast<uint16_t>(std::min(inView, 0xFFFF));
    // Only complete groups of four fields describe a satellite.
    while (m_cursor) {
        int prn = 0, elevation = 0, azimuth = 0;
        double snr = 0.0;
        prn = ReadInt();
        if (!m_cursor) break;
        elevation = ReadInt();
        if (!m_cursor) break;
        azimuth = ReadInt();
        if (!m_cursor) break;
        snr = ReadDouble(false);
        GpsSatellite* slot = GpsSatelliteSlot(p, prn);
        if (!slot) continue;
        // Marks the satellite's bit for this talker, so the talker's next cycle can clear only its
        // own satellites.
        view.marked |= 1u << (prn - 1);
        slot->flags |= ZN_GPS_SAT_IN_VIEW;
        slot->elevation = static_cast<int16_t>(elevation);
        slot->azimuth = static_cast<int16_t>(azimuth);
        slot->snr = snr;
        // A positive SNR sets the signal flag and clears the two other flags. An empty SNR reads
        // as 0 and changes no flags.
        if (snr > 0.0) {
            slot->flags &= ~(ZN_GPS_SAT_FLAG4 | ZN_GPS_SAT_FLAG8);
            slot->flags |= ZN_GPS_SAT_SIGNAL;
        }
    }
    // Satellites are flagged as updated only by the last message of a cycle.
    if (number == total) p->updateBits |= ZN_GPS_UPDATE_SATELLITES;
    return true;
}

bool CNmeaParser::ParseVTG() {
    m_seen[kVTG] = 1;
    GpsPosition* p = m_position;
    // Fields in order: true course, 'T', magnetic course, 'M', knots, 'N', km/h, 'K'. Speed is
    // taken from km/h, the same unit RMC stores.
    p->cog = ReadDouble(true);
    SkipField();
    SkipField();
    SkipField();
    SkipField();
    SkipField();
    p->sog = ReadDouble(true);
    SkipField();
    p->updateBits |= ZN_GPS_UPDATE_SPEED;
    return true;
}

bool CNmeaParser::ParseZDA() {
    m_seen[kZDA] = 1;
    ReadTime();
    // Day and month must be present. The year must be exactly four digits.
    const bool haveDay = ReadField() && m_field[0];
    const int day = atoi(m_field);
    const bool haveMonth = ReadField() && m_field[0];
    const int month = atoi(m_field);
    const bool haveYear = ReadField() && std::strlen(m_field) == 4 && IsDigits(m_field, 4);
    const int year = haveYear ? atoi(m_field) : 0;
    if (haveDay && haveMonth && haveYear && day >= 1 && day <= 31 && month >= 1 && month <= 12) {
        m_time[3] = static_cast<uint16_t>(day);
        m_time[1] = static_cast<uint16_t>(month);
        m_time[0] = static_cast<uint16_t>(year);
    }
    // Time is copied, and both update bits are set, even when the date fields were rejected.
    CopyTime();
    m_position->updateBits |= ZN_GPS_UPDATE_TIME | ZN_GPS_UPDATE_DATE;
    return true;
}

// DPT and MTW share one update bit.
bool CNmeaParser::ParseDPT() {
    m_seen[kDPT] = 1;
    m_position->depth = ReadDouble(true);
    m_position->depthOffset = ReadDouble(true);
    m_position->updateBits |= ZN_GPS_UPDATE_DEPTH;
    return true;
}

bool CNmeaParser::ParseMTW() {
    m_seen[kMTW] = 1;
    m_position->waterTemperature = ReadDouble(true);
    m_position->updateBits |= ZN_GPS_UPDATE_DEPTH;
    return true;
}

bool CNmeaParser::ParsePGRME() {
    m_seen[kPGRME] = 1;
    GpsPosition* p = m_position;
    // Fields in order: horizontal error, unit, vertical error, unit, overall error, unit. The
    // horizontal error goes into both hpe and reportedHpe.
    const double hpe = ReadDouble(true);
    p->reportedHpe = hpe;
    p->hpe = hpe;
    SkipField();
    p->vpe = ReadDouble(true);
    SkipField();
    p->epe = ReadDouble(true);
    SkipField();
    p->updateBits |= ZN_GPS_UPDATE_ERROR;
    return true;
}

bool CNmeaParser::ParsePGRMT() {
    m_seen[kPGRMT] = 1;
    GpsPosition* p = m_position;
    // The first field is the receiver name, cut to 40 characters. The temperature comes after six
    // skipped fields.
    if (!ReadField()) return false;
    CopyGpsText(p->receiverName, 40, m_field);
    for (int i = 0; i < 6; ++i) SkipField();
    p->receiverTemperature = ReadInt();
    p->receiverKind = 4;
    p->updateBits |= ZN_GPS_UPDATE_IDENTITY;
    return true;
}

bool CNmeaParser::ParsePGRMV() {
    m_seen[kPGRMV] = 1;
    GpsPosition* p = m_position;
    // Empty fields give 0 here, not kGpsNoData.
    p->velocityEast = ReadDouble(false);
    p->velocityNorth = ReadDouble(false);
    p->velocityUp = ReadDouble(false);
    p->updateBits |= ZN_GPS_UPDATE_VELOCITY;
    return true;
}

bool CNmeaParser::ParsePASHR() {
    GpsPosition* p = m_position;
    // receiverKind is set before the subtype is known, so unknown subtypes set it too.
    p->receiverKind = 2;
    if (!ReadField()) return false;
    if (std::strcmp(m_field, "POS") == 0) {
        m_seen[kPashrPos] = 1;
        // Position type: empty is no fix, 0 autonomous, 1 and above differential.
        const bool haveType = ReadField() && m_field[0];
        const int type = haveType ? atoi(m_field) : 0;
        const int used = ReadInt();
        ReadTime();
        double lat = ReadDegMin();
        if (ReadChar() == 'S') lat = -lat;
        double lon = ReadDegMin();
        if (ReadChar() == 'W') lon = -lon;
        const double altitude = ReadDouble(false);
        SkipField();
        const double course = ReadDouble(true);
        const double speed = ReadDouble(true);
        const double climb = ReadDouble(true);
        const double pdop = ReadDouble(true), hdop = ReadDouble(true), vdop = ReadDouble(true),
                     tdop = ReadDouble(true);
        // All the fields are read first. With no position type, only the lost fix is recorded.
        if (!haveType) {
            p->fixQuality = 0;
            p->updateBits |= ZN_GPS_UPDATE_FIX;
            return true;
        }
        p->fixQuality = type == 0 ? 1 : 2;
        p->satellitesUsed = static_cast<uint16_t>(used);
        p->cog = course;
        p->sog = speed;
        p->velocityUp = climb;
        p->pdop = pdop;
        p->hdop = hdop;
        p->vdop = vdop;
        p->tdop = tdop;
        p->longitude = lon;
        p->latitude = lat;
        p->height = altitude;
        CopyTime();
        p->updateBits |= ZN_GPS_UPDATE_POSITION | ZN_GPS_UPDATE_FIX | ZN_GPS_UPDATE_DOP |
                         ZN_GPS_UPDATE_TIME | ZN_GPS_UPDATE_SPEED;
        return true;
    }
    if (std::strcmp(m_field, "SAT") == 0) {
        m_seen[kPashrSat] = 1;
        ClearGpsSatellites(p);
        // The count serves as both used and in view. Each satellite takes five fields: PRN,
        // azimuth, elevation, SNR and usage, where 'U' means used. Reading stops when the fields
        // run out.
        const int count = ReadInt();
        p->satellitesUsed = static_cast<uint16_t>(count);
        p->satellitesInView = static_cast<uint16_t>(count);
        for (int i = 0; i < count && m_cursor; ++i) {
            const int prn = ReadInt();
            const int azimuth = ReadInt();
            const int elevation = ReadInt();
            const int snr = ReadInt();
            const char usage = ReadChar();
            if (GpsSatellite* slot = GpsSatelliteSlot(p, prn)) {
                slot->elevation = static_cast<int16_t>(elevation);
                slot->azimuth = static_cast<int16_t>(azimuth);
                slot->snr = snr;
                slot->flags |= ZN_GPS_SAT_IN_VIEW;
                if (usage == 'U') slot->flags |= ZN_GPS_SAT_USED;
            }
        }
        p->updateBits |= ZN_GPS_UPDATE_SATELLITES;
        return true;
    }
    // Unknown PASHR subtypes return false.
    return false;
}

bool CNmeaParser::ParsePMGNVER() {
    m_seen[kPMGNVER] = 1;
    GpsPosition* p = m_position;
    // The identity is read only once, while receiverKind is not yet 3.
    if (p->receiverKind == 3) return true;
    p->productNumber = ReadInt();
    ReadField();
    CopyGpsText(p->receiverInfo, 40, m_field);
    ReadField();
    CopyGpsText(p->receiverName, 40, m_field);
    p->receiverKind = 3;
    p->updateBits |= ZN_GPS_UPDATE_IDENTITY;
    return true;
}

bool CNmeaParser::ParsePRWIRID() {
    m_seen[kPRWIRID] = 1;
    GpsPosition* p = m_position;
    // The identity is read only once, while receiverKind is not yet 5. The receiver information is
    // the third and fourth fields joined by a space.
    if (p->receiverKind == 5) return true;
    SkipField();
    ReadField();
    char info[160];
    std::strcpy(info, m_field);
    std::strcat(info, " ");
    if (ReadField()) std::strcat(info, m_field);
    CopyGpsText(p->receiverInfo, 40, info);
    CopyGpsText(p->receiverName, 40, u"Rockwell");
    p->receiverKind = 5;
    p->updateBits |= ZN_GPS_UPDATE_IDENTITY;
    return true;
}

bool CNmeaParser::ParsePRWIZCH() {
    m_seen[kPRWIZCH] = 1;
    // The 24 fields are skipped and only the satellites update bit is set.
    for (int i = 0; i < 24; ++i) SkipField();
    m_position->updateBits |= ZN_GPS_UPDATE_SATELLITES;
    return true;
}
