// The NMEA parser's reading of a receiver log against gpsd's reports of
// the same log (its .chk file): positions, heights, speeds and courses per
// second of UTC time, the DOPs of each GSA and the satellites of each
// complete GSV group.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "gps/gps_position.h"
#include "gps/nmea_parser.h"

namespace nmea_oracle {

// The tolerance is absolute and inclusive. A NaN on either side compares false, so it is never
// near anything.
inline bool Near(double a, double b, double tolerance) {
    return std::fabs(a - b) <= tolerance;
}

// The file is read in binary mode, so each line keeps any CR it had. Empty lines and '#' comment
// lines are dropped. A missing file gives an empty vector.
inline std::vector<std::string> LogLines(const std::string& name) {
    std::ifstream in(std::string(ZN_TEST_DATA) + "/gps/" + name, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        lines.push_back(line);
    }
    return lines;
}

inline bool Number(const std::string& json, const char* key, double* value) {
    // The key is searched for with its quotes and colon, so "hdop" cannot match inside "pdop".
    // Only the first occurrence is read. When the key is absent, false is returned and *value is
    // left as it was.
    const std::string k = std::string("\"") + key + "\":";
    const size_t at = json.find(k);
    if (at == std::string::npos) return false;
    *value = std::strtod(json.c_str() + at + k.size(), nullptr);
    return true;
}

// Key leaves out `used`, for logs whose reports are compared without it. operator< includes it, so
// sorting gives one order.
struct Sat {
    int prn, el, az;
    double ss;
    bool used;
    auto Key() const { return std::tie(prn, el, az, ss); }
    bool operator<(const Sat& o) const {
        return std::tie(prn, el, az, ss, used) < std::tie(o.prn, o.el, o.az, o.ss, o.used);
    }
    bool operator==(const Sat& o) const = default;
};

struct Sky {
    // The DOPs default to NaN, so a report that lacks one never matches a parsed value through
    // Near.
    double pdop = NAN, hdop = NAN, vdop = NAN;
    // Satellites are kept in ascending PRN order after ReadChk sorts them.
    std::vector<Sat> sats;  // PRN 1 to 32
    // This is true when the report has a satellites array at all, even an empty one.
    bool hasSatellites = false;
};

struct Snapshot {
    int second;  // of the day, -1 without time
    // Heights are in metres and sog is in km/h, as the comparisons with gpsd's metres and metres
    // per second show.
    double lat, lon, height, sog, cog;
};

struct Replay {
    // Collect adds one snapshot per parsed line, whether or not the line changed anything.
    std::vector<Snapshot> snapshots;
    // There is one (pdop, hdop, vdop) triple for each GSA line that set the DOP bit.
    std::vector<std::tuple<double, double, double>> gsaDops;
    // There is one satellite list, in PRN order, for each GSV line that set the satellite bit.
    std::vector<std::vector<Sat>> gsvGroups;
    std::set<int> qualities;
};

// Notes what the record holds after `line` was parsed into it and clears its
// update bits, as the map view does after each position.
inline void Collect(Replay& r, const std::string& line, GpsPosition& p) {
    // The bits are cleared after reading, so each line's flags belong to that line alone.
    const uint32_t bits = p.updateBits;
    p.updateBits = 0;
    // Hour, minute and second all zero counts as no time, so a fix at exactly midnight is treated
    // as timeless. 09:38:02 gives 9*3600 + 38*60 + 2 = 34682.
    const bool hasTime = p.utcTime[4] || p.utcTime[5] || p.utcTime[6];
    r.snapshots.push_back({hasTime ? p.utcTime[4] * 3600 + p.utcTime[5] * 60 + p.utcTime[6] : -1,
                           p.latitude, p.longitude, p.height, p.sog, p.cog});
    // When bit 0x2 is set, the fix quality is recorded.
    if (bits & 0x2) r.qualities.insert(p.fixQuality);
    // "$GPGSA" is the text before the first comma. It has 6 characters, and substr(3) gives "GSA",
    // so any talker matches. Addresses of other lengths never count as GSA or GSV.
    const std::string address = line.substr(0, line.find(','));
    if (address.size() == 6 && address.substr(3) == "GSA" && (bits & ZN_GPS_UPDATE_DOP))
        r.gsaDops.emplace_back(p.pdop, p.hdop, p.vdop);
    if (address.size() == 6 && address.substr(3) == "GSV" && (bits & ZN_GPS_UPDATE_SATELLITES)) {
        std::vector<Sat> group;
        // Slot k holds PRN k+1, so the group comes out in PRN order, the same order ReadChk sorts
        // gpsd's satellites into.
        for (int k = 0; k < 32; ++k)
            if (p.satellites[k].flags & ZN_GPS_SAT_IN_VIEW)
                group.push_back({k + 1, p.satellites[k].elevation, p.satellites[k].azimuth,
                                 p.satellites[k].snr,
                                 (p.satellites[k].flags & ZN_GPS_SAT_USED) != 0});
        r.gsvGroups.push_back(group);
    }
}

inline Replay ReplayLog(const std::vector<std::string>& lines) {
    Replay r;
    CNmeaParser parser;
    GpsPosition p;
    ResetGpsPosition(&p);
    for (const std::string& line : lines) {
        // A refused sentence is accepted only when the parser reports errorCode 0. The CR mimics a
        // line read from the port.
        EXPECT_TRUE(parser.ParseSentence((line + "\r").c_str(), &p) || p.errorCode == 0) << line;
        // Collect runs after every line, refused ones included, so that no update bits carry over.
        Collect(r, line, p);
    }
    return r;
}

struct Tpv {
    int second;  // -1 without time
    std::string json;
};

inline void ReadChk(const std::string& name, std::vector<Tpv>* tpvs, std::vector<Sky>* skies) {
    // The .chk file holds gpsd's JSON reports. TPV lines give positions and time; SKY lines give
    // DOPs and satellites.
    std::ifstream in(std::string(ZN_TEST_DATA) + "/gps/" + name + ".chk");
    std::string line;
    static const std::regex timeOfDay(R"("time":"[0-9-]+T(\d\d):(\d\d):(\d\d))");
    // The lazy [^}]*? keeps each match inside one satellite object. The ss group is optional, and
    // a missing ss becomes 0.0. Note that az is captured before el.
    static const std::regex sat(
        R"(\{"PRN":(\d+),[^}]*?"az":([-0-9.]+),"el":([-0-9.]+)(?:,"ss":([0-9.]+))?,"used":(true|false))");
    while (std::getline(in, line)) {
        if (line.find("\"class\":\"TPV\"") != std::string::npos) {
            std::smatch m;
            int second = -1;
            if (std::regex_search(line, m, timeOfDay))
                second = std::stoi(m[1]) * 3600 + std::stoi(m[2]) * 60 + std::stoi(m[3]);
            tpvs->push_back({second, line});
        } else if (line.find("\"class\":\"SKY\"") != std::string::npos) {
            Sky sky;
            Number(line, "pdop", &sky.pdop);
            Number(line, "hdop", &sky.hdop);
            Number(line, "vdop", &sky.vdop);
            sky.hasSatellites = line.find("\"satellites\"") != std::string::npos;
            for (std::sregex_iterator it(line.begin(), line.end(), sat), end; it != end; ++it) {
                const int prn = std::stoi((*it)[1]);
                // Only PRNs 1 to 32 are kept, matching the parser's 32 slots.
                if (prn < 1 || prn > 32) continue;
                // Sat is ordered prn, el, az, so the elevation comes from group 3 and the azimuth
                // from group 2. Both are truncated to int.
                sky.sats.push_back({prn, static_cast<int>(std::stod((*it)[3])),
                                    static_cast<int>(std::stod((*it)[2])),
                                    (*it)[4].matched ? std::stod((*it)[4]) : 0.0,
                                    (*it)[5] == "true"});
            }
            // Sorting puts the satellites in PRN order to match Collect's groups.
            std::sort(sky.sats.begin(), sky.sats.end());
            skies->push_back(sky);
        }
    }
}

// Lines as they came from the port (each may still carry its CR).
inline void ExpectReplayAgreesWithGpsd(const std::string& name, const Replay& r);

// Each line is parsed fresh, and the replay is compared with the log's .chk reports.
inline void ExpectAgreesWithGpsd(const std::string& name, const std::vector<std::string>& lines) {
    ExpectReplayAgreesWithGpsd(name, ReplayLog(lines));
}

inline void ExpectReplayAgreesWithGpsd(const std::string& name, const Replay& r) {
    std::vector<Tpv> tpvs;
    std::vector<Sky> skies;
    ReadChk(name, &tpvs, &skies);
    // Height, speed and course are compared only for these logs. For the others, only the position
    // is checked.
    const bool fullHeight =
        name == "garmin17n.log" || name == "ublox-lea-4h.log" || name == "neo-m8n.log";

    int positions = 0;
    // Timeless reports are matched going forward: each one must be found after the snapshot that
    // matched the previous one.
    size_t next = 0;  // logs without time are matched in order
    for (const Tpv& t : tpvs) {
        double lat, lon;
        if (!Number(t.json, "lat", &lat) || !Number(t.json, "lon", &lon)) continue;
        ++positions;
        auto samePlace = [&](const Snapshot& s) {
            return Near(s.lat, lat, 1e-9) && Near(s.lon, lon, 1e-9);
        };
        bool found = false;
        if (t.second < 0) {
            // The for-loop's increment runs once more after a match, so next ends just past the
            // matched snapshot.
            for (; next < r.snapshots.size() && !found; ++next)
                found = samePlace(r.snapshots[next]);
        } else {
            // A report with a time matches any snapshot of the same second at the same place
            // within 1e-9 degrees.
            for (const Snapshot& s : r.snapshots)
                found = found || (s.second == t.second && samePlace(s));
        }
        EXPECT_TRUE(found) << t.json;
        if (!fullHeight || t.second < 0) continue;
        double alt, speed, track;
        // This tells whether any snapshot of the report's second satisfies the predicate. Several
        // sentences share a second, and any one may carry the value.
        auto some = [&](auto pred) {
            for (const Snapshot& s : r.snapshots)
                if (s.second == t.second && pred(s)) return true;
            return false;
        };
        if (Number(t.json, "altHAE", &alt))
            EXPECT_TRUE(some([&](const Snapshot& s) { return Near(s.height, alt, 1e-4); }))
                << t.json;
        // gpsd's speed is in m/s and the parser's is in km/h: 5 m/s times 3.6 is 18 km/h, to
        // within 0.002.
        if (Number(t.json, "speed", &speed))
            EXPECT_TRUE(some([&](const Snapshot& s) { return Near(s.sog, speed * 3.6, 0.002); }))
                << t.json;
        if (Number(t.json, "track", &track))
            EXPECT_TRUE(some([&](const Snapshot& s) { return Near(s.cog, track, 1e-4); }))
                << t.json;
    }
    EXPECT_GT(positions, 0);

    // The DOPs of these two logs are not compared. For the others, every GSA triple must match
    // some SKY report within 0.005.
    if (name != "nmea-fuzzy-cases.log" && name != "rst39.log") {
        EXPECT_FALSE(r.gsaDops.empty());
        for (const auto& [pdop, hdop, vdop] : r.gsaDops) {
            bool found = false;
            for (const Sky& s : skies)
                found = found || (Near(s.pdop, pdop, 0.005) && Near(s.hdop, hdop, 0.005) &&
                                  Near(s.vdop, vdop, 0.005));
            EXPECT_TRUE(found) << pdop << " " << hdop << " " << vdop;
        }
    }
    // Satellite groups are compared only for these logs. neo-m8n.log is compared without the used
    // flag.
    if (name == "ublox-lea-4h.log" || name == "GPSmap-76S.log" || name == "neo-m8n.log") {
        const bool withUsed = name != "neo-m8n.log";
        EXPECT_FALSE(r.gsvGroups.empty());
        for (const std::vector<Sat>& group : r.gsvGroups) {
            bool found = false;
            for (const Sky& s : skies) {
                // A group matches a report only with the same size and the same satellites in the
                // same order, field by field.
                if (!s.hasSatellites || s.sats.size() != group.size()) continue;
                bool same = true;
                for (size_t i = 0; i < group.size() && same; ++i)
                    same = group[i].Key() == s.sats[i].Key() &&
                           (!withUsed || group[i].used == s.sats[i].used);
                found = found || same;
            }
            std::ostringstream text;
            for (const Sat& s : group)
                text << s.prn << "/" << s.el << "/" << s.az << "/" << s.ss << (s.used ? "u " : " ");
            EXPECT_TRUE(found) << text.str();
        }
    }
    // At least one fix quality of 8 must have been parsed from this log.
    if (name == "GPSmap-76S.log") EXPECT_TRUE(r.qualities.count(8));
}

// Satellites in view after each GSV that gpsd answered with a sky report,
// against the report's count. gpsd counts the satellites it was sent, so a
// cycle the log begins in the middle of is left out.
inline int ExpectSatellitesInViewAsGpsd(const std::string& name) {
    // The .chk file interleaves the sentences ('$' lines) with gpsd's JSON replies. The sentences
    // are fed to the parser, and the reply right after a GSV is compared.
    std::ifstream in(std::string(ZN_TEST_DATA) + "/gps/" + name + ".chk");
    CNmeaParser parser;
    GpsPosition p;
    ResetGpsPosition(&p);
    // The map is keyed by the two talker characters after '$', such as "GP".
    std::map<std::string, int> nextMessage;  // per talker; 0: not seen whole
    bool afterGsv = false, whole = false;
    int compared = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '$') {
            parser.ParseSentence(line.c_str(), &p);
            // A sentence that is not a GSV ends the chance to compare. Only a reply that directly
            // follows a GSV is checked.
            afterGsv = line.size() > 6 && line.compare(3, 3, "GSV") == 0;
            if (!afterGsv) continue;
            int total = 0, number = 0;
            // Offset 7 is just past "$GPGSV,", where the message count and this message's number
            // are read.
            std::sscanf(line.c_str() + 7, "%d,%d", &total, &number);
            int& next = nextMessage[line.substr(1, 2)];
            // Message 1 sets next to 2, and message 2 while next is 2 sets it to 3. A cycle first
            // seen at message 2 finds next 0 and stays 0, and any message out of order drops back
            // to 0.
            next = (number == 1 || (next && number == next)) ? number + 1 : 0;
            // This is true only when every talker seen so far has been followed from its message 1
            // without a gap.
            whole = std::all_of(nextMessage.begin(), nextMessage.end(),
                                [](const auto& t) { return t.second > 0; });
            continue;
        }
        double count = 0;
        if (afterGsv && whole && line.find("\"satellites\"") != std::string::npos &&
            Number(line, "nSat", &count)) {
            EXPECT_EQ(p.satellitesInView, count) << line.substr(0, 80);
            ++compared;
        }
        // Any other line, compared or not, ends the chance, so each GSV is compared with at most
        // one reply.
        afterGsv = false;
    }
    // The count is returned so the caller can require that something was compared.
    return compared;
}

}  // namespace nmea_oracle
