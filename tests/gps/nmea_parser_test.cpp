// NMEA sentences into the position record: hand-made sentences per handler,
// then real receiver logs against gpsd's reading of them.
#include "gps/nmea_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "gps/gps_position.h"
#include "tests/gps/nmea_oracle.h"

namespace {

// "$body*CS" with the checksum computed here, independently of the parser.
std::string S(const std::string& body) {
    // The body's bytes are XORed and written as two uppercase hex digits. An empty body gives
    // "$*00".
    unsigned sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "$" + body + tail;
}

// Each case gets a new parser and a reset record, so no state carries over from earlier sentences.
struct Fresh {
    CNmeaParser parser;
    GpsPosition p;
    Fresh() { ResetGpsPosition(&p); }
    bool Parse(const std::string& s) { return parser.ParseSentence(s.c_str(), &p); }
};

// This turns a char16_t text field into a u16string so EXPECT_EQ can compare it and print it.
std::u16string Wide(const char16_t* s) {
    return std::u16string(s);
}

}  // namespace

TEST(NmeaParser, Checksum) {
    EXPECT_TRUE(
        NmeaCheckChecksum("$GPGGA,093802,5213.1439,N,02100.6511,E,2,10,0.9,137.2,M,36.2,M,,*43"));
    EXPECT_FALSE(
        NmeaCheckChecksum("$GPGGA,093802,5213.1439,N,02100.6511,E,2,10,0.9,137.2,M,36.2,M,,*44"));
    // NmeaChecksum of the text without a '*' gives the same 0x06, so the leading '$' is not part
    // of the sum.
    EXPECT_TRUE(NmeaCheckChecksum("$PGRMM,WGS 84*06"));
    EXPECT_FALSE(NmeaCheckChecksum("$PGRMM,WGS 84"));
    EXPECT_EQ(NmeaChecksum("$PGRMM,WGS 84"), 0x06);

    // Lower-case digits are not read as hexadecimal.
    const std::string upper = S("GPVTG,226,T,222,M,000.0,N,0000.0,K,D");
    // This sentence ends in a lower-case "7f". It is refused with errorCode 1 while checksums are
    // required, and accepted once they are not.
    const std::string lower =
        "$GPGGA,125106,3854.5087,N,07726.4523,W,8,10,2.0,268.8,M,-33.9,M,,*7f";
    Fresh f;
    EXPECT_TRUE(f.Parse(upper));
    EXPECT_FALSE(f.Parse(lower));
    EXPECT_EQ(f.p.errorCode, 1);
    f.parser.SetChecksumRequired(false);
    EXPECT_TRUE(f.Parse(lower));

    // Without '*' while checksums are required: a checksum error.
    Fresh g;
    // A missing '*' is refused with errorCode 1, and no update bits are set.
    EXPECT_FALSE(g.Parse("$GPGGA,093802,5213.1439,N,02100.6511,E,2,10,0.9,137.2,M,36.2,M,,"));
    EXPECT_EQ(g.p.errorCode, 1);
    EXPECT_EQ(g.p.updateBits, 0u);
    // Text without a leading '$' is refused with errorCode 2, even though it carries a checksum.
    EXPECT_FALSE(g.Parse("GPGGA,1*00"));
    EXPECT_EQ(g.p.errorCode, 2);
}

// Each case parses its setup sentences, clears the update bits, and then parses the last sentence
// with CR. It then checks the result, the bits of that last sentence alone, and the fields.
TEST(NmeaParser, Handlers) {
    struct Case {
        const char* name;
        std::vector<std::string> sentences;  // all but the last are setup
        bool result;
        uint32_t bits;  // of the last sentence
        std::function<void(const GpsPosition&)> check;
    } cases[] = {
        {"GGA with a fix",
         {S("GPGGA,093802,5213.1439,N,02100.6511,W,2,10,0.9,137.2,M,36.2,M,3,0138")},
         true,
         0x1 | 0x2 | 0x4 | 0x20,
         [](const GpsPosition& p) {
             // "5213.1439" is degrees and minutes: 52 + 13.1439/60. A W longitude is negative. The
             // height 173.4 is the altitude 137.2 plus the geoid separation 36.2, and the station
             // text "0138" becomes 138.
             EXPECT_NEAR(p.latitude, 52.0 + 13.1439 / 60, 1e-12);
             EXPECT_NEAR(p.longitude, -(21.0 + 0.6511 / 60), 1e-12);
             EXPECT_NEAR(p.height, 173.4, 1e-9);
             EXPECT_EQ(p.fixQuality, 2);
             EXPECT_EQ(p.satellitesUsed, 10);
             EXPECT_EQ(p.hdop, 0.9);
             EXPECT_EQ(p.dgpsAge, 3);
             EXPECT_EQ(p.dgpsStation, 138);
             EXPECT_EQ(p.utcTime[4], 9);
             EXPECT_EQ(p.utcTime[5], 38);
             EXPECT_EQ(p.utcTime[6], 2);
             EXPECT_STREQ(p.packetName, "GPGGA");
         }},
        {"GGA without a fix: no position, no time",
         {S("GPGGA,093802,5213.1439,S,02100.6511,E,0,03,,,M,,M,,")},
         true,
         0x2,
         [](const GpsPosition& p) {
             // With fix quality 0, no position and no time are taken, but the satellite count
             // still is. An empty HDOP becomes kGpsNoData.
             EXPECT_TRUE(std::isnan(p.latitude));
             EXPECT_EQ(p.utcTime[4], 0);
             EXPECT_EQ(p.fixQuality, 0);
             EXPECT_EQ(p.satellitesUsed, 3);
             EXPECT_EQ(p.hdop, kGpsNoData);
         }},
        {"GNGGA like GPGGA",
         {S("GNGGA,132827.20,4134.49941239,S,09345.03495785,E,4,10,0.9,280.340,M,-31.442,M,13.2,"
            "0133")},
         true,
         0x1 | 0x2 | 0x4 | 0x20,
         [](const GpsPosition& p) {
             // An S latitude is negative. The height is 280.340 plus the negative separation
             // -31.442.
             EXPECT_NEAR(p.latitude, -(41.0 + 34.49941239 / 60), 1e-12);
             EXPECT_NEAR(p.height, 280.340 - 31.442, 1e-9);
             EXPECT_EQ(p.fixQuality, 4);
             EXPECT_EQ(p.dgpsAge, 13);
         }},
        {"simulation quality stays a number",
         {S("GPGGA,125106,3854.5087,N,07726.4523,W,8,10,2.0,268.8,M,-33.9,M,,")},
         true,
         0x1 | 0x2 | 0x4 | 0x20,
         [](const GpsPosition& p) { EXPECT_EQ(p.fixQuality, 8); }},
        {"RMC alone",
         {S("GPRMC,093802,A,5213.1439,N,02100.6511,E,010.0,226.0,010203,004.2,W,D")},
         true,
         0x1 | 0x20 | 0x40 | 0x80,
         [](const GpsPosition& p) {
             EXPECT_NEAR(p.latitude, 52.0 + 13.1439 / 60, 1e-12);
             // The speed of 10.0 knots times 1.852 gives 18.52 km/h. A W variation of 4.2 becomes
             // -4.2, and the date 010203 is day 1, month 2, year 2003.
             EXPECT_NEAR(p.sog, 18.52, 1e-12);
             EXPECT_EQ(p.cog, 226.0);
             EXPECT_EQ(p.magneticVariation, -4.2);
             EXPECT_EQ(p.utcTime[0], 2003);
             EXPECT_EQ(p.utcTime[1], 2);
             EXPECT_EQ(p.utcTime[3], 1);
             EXPECT_EQ(p.fixQuality, 0);  // not RMC's business
         }},
        {"RMC year 99 is 2099, empty speed is no data",
         {S("GPRMC,093802,A,5213.1439,N,02100.6511,E,,,311299,,,A")},
         true,
         0x1 | 0x20 | 0x40 | 0x80,
         [](const GpsPosition& p) {
             // A two-digit year is added to 2000, so 99 gives 2099. An empty speed or course
             // becomes kGpsNoData, and an empty variation becomes 0.0.
             EXPECT_EQ(p.utcTime[0], 2099);
             EXPECT_EQ(p.sog, kGpsNoData);
             EXPECT_EQ(p.cog, kGpsNoData);
             EXPECT_EQ(p.magneticVariation, 0.0);
         }},
        {"RMC after GGA keeps GGA's position",
         {S("GPGGA,093802,1000.0000,N,02000.0000,E,1,10,0.9,10.0,M,0.0,M,,"),
          S("GPRMC,093803,A,5213.1439,N,02100.6511,E,001.0,090.0,160305,,,A")},
         true,
         0x20 | 0x40 | 0x80,
         [](const GpsPosition& p) {
             // After a GGA, RMC leaves the position alone (1000.0000 N is 10 degrees) but still
             // sets the course, the time and the date.
             EXPECT_EQ(p.latitude, 10.0);
             EXPECT_EQ(p.longitude, 20.0);
             EXPECT_EQ(p.cog, 90.0);
             EXPECT_EQ(p.utcTime[6], 3);
             EXPECT_EQ(p.utcTime[0], 2005);
         }},
        {"RMC V",
         {S("GPRMC,093802,V,5213.1439,N,02100.6511,E,000.0,226.0,160305,004.2,E,N")},
         true,
         0x2,
         [](const GpsPosition& p) {
             // With status V, the position, speed and date are left unset, and only bit 0x2 is
             // raised.
             EXPECT_TRUE(std::isnan(p.latitude));
             EXPECT_TRUE(std::isnan(p.sog));
             EXPECT_EQ(p.utcTime[0], 0);
         }},
        {"GLL alone",
         {S("GPGLL,5213.1439,N,02100.6511,W,093802,A,D")},
         true,
         0x1 | 0x2 | 0x20,
         [](const GpsPosition& p) {
             // A valid GLL sets the fix quality to 1.
             EXPECT_NEAR(p.longitude, -(21.0 + 0.6511 / 60), 1e-12);
             EXPECT_EQ(p.fixQuality, 1);
         }},
        {"GLL void",
         {S("GPGLL,5213.1439,N,02100.6511,W,093802,V,N")},
         true,
         0x2,
         [](const GpsPosition& p) { EXPECT_TRUE(std::isnan(p.latitude)); }},
        {"GLL after RMC is ignored",
         {S("GPRMC,093802,V,,,,,,,160305,,,N"), S("GPGLL,5213.1439,N,02100.6511,W,093802,A,D")},
         false,
         0,
         [](const GpsPosition& p) { EXPECT_TRUE(std::isnan(p.latitude)); }},
        {"GSA",
         {S("GPGSA,M,3,03,06,15,,33,,,,,,,32,1.6,0.9,1.3")},
         true,
         0x4,
         [](const GpsPosition& p) {
             // PRNs 3, 6 and 32 are marked used in slots 2, 5 and 31. PRN 33 has no slot and marks
             // nothing.
             EXPECT_EQ(p.modeBits, 0x3u);
             EXPECT_EQ(p.satellites[2].flags, ZN_GPS_SAT_USED);
             EXPECT_EQ(p.satellites[5].flags, ZN_GPS_SAT_USED);
             EXPECT_EQ(p.satellites[31].flags, ZN_GPS_SAT_USED);
             EXPECT_EQ(p.satellites[0].flags, 0);
             EXPECT_EQ(p.pdop, 1.6);
             EXPECT_EQ(p.vdop, 1.3);
         }},
        {"GSA without DOPs, 2-D",
         {S("GNGSA,A,2,,,,,,,,,,,,,,,,1")},
         true,
         0,
         [](const GpsPosition& p) {
             EXPECT_EQ(p.modeBits, 0u);
             EXPECT_EQ(p.pdop, kGpsNoData);
         }},
        {"GSV: the checksum is no satellite",
         {S("GPGSV,3,3,12,26,14,065,48,27,08,336,38,29,14,048,44,22,30,169,49")},
         true,
         0x10,
         [](const GpsPosition& p) {
             // The in-view count comes from the sentence's total of 12, though only this message's
             // 4 satellites get slots. PRN 22 lands in slot 21.
             EXPECT_EQ(p.satellitesInView, 12);
             EXPECT_EQ(p.satellites[21].flags, ZN_GPS_SAT_IN_VIEW | ZN_GPS_SAT_SIGNAL);
             EXPECT_EQ(p.satellites[21].elevation, 30);
             EXPECT_EQ(p.satellites[21].azimuth, 169);
             EXPECT_EQ(p.satellites[21].snr, 49.0);
             int inView = 0;
             for (const GpsSatellite& s : p.satellites) inView += s.flags & ZN_GPS_SAT_IN_VIEW;
             EXPECT_EQ(inView, 4);
         }},
        {"GSV: no signal, empty SNR before the checksum, PRNs of other systems",
         {S("GPGSV,4,4,13,65,05,018,20,30,05,018,")},
         true,
         0x10,
         [](const GpsPosition& p) {
             // PRN 65 is outside 1 to 32 and is dropped. PRN 30 has an empty SNR, so it is in view
             // without the signal flag.
             EXPECT_EQ(p.satellitesInView, 13);
             EXPECT_EQ(p.satellites[29].flags, ZN_GPS_SAT_IN_VIEW);
             EXPECT_EQ(p.satellites[29].azimuth, 18);
             EXPECT_EQ(p.satellites[5].flags, 0);  // not "*6E" read as PRN 6
         }},
        {"GSV: a signal id is no satellite",
         {S("GPGSV,1,1,01,12,40,200,35,1")},
         true,
         0x10,
         [](const GpsPosition& p) {
             // The trailing "1" after a full satellite block is not read as PRN 1.
             EXPECT_EQ(p.satellites[11].flags, ZN_GPS_SAT_IN_VIEW | ZN_GPS_SAT_SIGNAL);
             EXPECT_EQ(p.satellites[0].flags, 0);
         }},
        {"GSV clears before the first GSA only",
         {S("GPGSV,1,1,01,05,40,200,35"), S("GPGSV,1,1,01,06,41,201,36")},
         true,
         0x10,
         [](const GpsPosition& p) {
             // Before any GSA, a new single-message cycle clears the previous one, so PRN 5 is
             // gone.
             EXPECT_EQ(p.satellites[4].flags, 0);
             EXPECT_NE(p.satellites[5].flags, 0);
         }},
        // Receivers of several systems send one cycle per talker; the
        // satellites in view are all of them, each talker's latest cycle.
        {"GSV of several talkers: in view together",
         {S("GPGSV,2,1,05,05,40,200,35,06,41,201,36,07,10,100,,08,11,101,"),
          S("GPGSV,2,2,05,09,12,102,"), S("GLGSV,1,1,03,65,20,300,30,66,21,301,,67,22,302,"),
          S("GAGSV,1,1,02,01,30,40,33,02,31,41,34")},
         true,
         0x10,
         [](const GpsPosition& p) {
             // The count is 5 + 3 + 2 = 10, the sum of each talker's total.
             EXPECT_EQ(p.satellitesInView, 10);
             EXPECT_NE(p.satellites[4].flags, 0);
             EXPECT_NE(p.satellites[8].flags, 0);
         }},
        {"GSV: a talker's new cycle replaces its own satellites only",
         {S("GPGSV,1,1,02,05,40,200,35,06,41,201,36"),
          S("GLGSV,1,1,03,65,20,300,30,66,21,301,,67,22,302,"), S("GPGSV,1,1,01,07,41,201,36"),
          S("GLGSV,1,1,01,68,20,300,30")},
         true,
         0x10,
         [](const GpsPosition& p) {
             // Each talker's latest cycle reports one satellite, giving 1 + 1 = 2. PRNs 5 and 6
             // from GP's earlier cycle are cleared.
             EXPECT_EQ(p.satellitesInView, 2);
             EXPECT_EQ(p.satellites[4].flags, 0);
             EXPECT_EQ(p.satellites[5].flags, 0);
             EXPECT_NE(p.satellites[6].flags, 0);
         }},
        {"GSV after a GSA keeps the slots",
         {S("GPGSA,A,3,05,,,,,,,,,,,,2.0,1.0,1.7"), S("GPGSV,1,1,01,06,41,201,36"),
          S("GPGSV,1,1,01,07,41,201,36")},
         true,
         0x10,
         [](const GpsPosition& p) {
             // Once a GSA has been seen, GSV no longer clears slots: PRN 5 keeps only its used
             // flag, and PRNs 6 and 7 are both kept.
             EXPECT_EQ(p.satellites[4].flags, ZN_GPS_SAT_USED);
             EXPECT_NE(p.satellites[5].flags, 0);
             EXPECT_NE(p.satellites[6].flags, 0);
         }},
        {"VTG",
         {S("GPVTG,226,T,222,M,010.0,N,0018.5,K,D")},
         true,
         0x80,
         [](const GpsPosition& p) {
             // The speed is taken from the km/h field, 18.5, not from the 10.0 knots.
             EXPECT_EQ(p.cog, 226.0);
             EXPECT_EQ(p.sog, 18.5);
         }},
        {"ZDA",
         {S("GPZDA,201530.00,04,07,2002,00,00")},
         true,
         0x20 | 0x40,
         [](const GpsPosition& p) {
             // The day, month and year are read as separate fields, giving 4 July 2002. The hour
             // is 20.
             EXPECT_EQ(p.utcTime[0], 2002);
             EXPECT_EQ(p.utcTime[1], 7);
             EXPECT_EQ(p.utcTime[3], 4);
             EXPECT_EQ(p.utcTime[4], 20);
         }},
        {"HDG and RRE set nothing",
         {S("HCHDG,98.3,0.0,E,12.6,W"), S("GPRRE,0")},
         true,
         0,
         [](const GpsPosition&) {}},
        {"DPT",
         {S("SDDPT,12.5,-0.5")},
         true,
         0x100,
         [](const GpsPosition& p) {
             // The depth and the transducer offset are stored as given, with no sum.
             EXPECT_EQ(p.depth, 12.5);
             EXPECT_EQ(p.depthOffset, -0.5);
         }},
        {"MTW",
         {S("YXMTW,17.9,C")},
         true,
         0x100,
         [](const GpsPosition& p) { EXPECT_EQ(p.waterTemperature, 17.9); }},
        {"PGRME",
         {S("PGRME,1.7,M,2.4,M,3.0,M")},
         true,
         0x8,
         [](const GpsPosition& p) {
             // The horizontal error is stored in both hpe and reportedHpe.
             EXPECT_EQ(p.hpe, 1.7);
             EXPECT_EQ(p.reportedHpe, 1.7);
             EXPECT_EQ(p.vpe, 2.4);
             EXPECT_EQ(p.epe, 3.0);
         }},
        {"PGRMT, product text cut to its field",
         {S("PGRMT,GPS 17N VER 2.05 AND A PRODUCT TEXT OF MORE THAN FORTY,P,P,R,R,P,C,32,R")},
         true,
         0x40000000,
         [](const GpsPosition& p) {
             // The product text is cut to 39 characters, so it ends at "OF ".
             EXPECT_EQ(Wide(p.receiverName), u"GPS 17N VER 2.05 AND A PRODUCT TEXT OF ");
             EXPECT_EQ(p.receiverTemperature, 32.0);
             EXPECT_EQ(p.receiverKind, 4);
         }},
        {"PGRMV",
         {S("PGRMV,1.5,-2.25,")},
         true,
         0x800,
         [](const GpsPosition& p) {
             EXPECT_EQ(p.velocityEast, 1.5);
             EXPECT_EQ(p.velocityNorth, -2.25);
             EXPECT_EQ(p.velocityUp, 0.0);
         }},
        {"PMGNVER",
         {S("PMGNVER,12,2.01,MERIDIAN XL")},
         true,
         0x40000000,
         [](const GpsPosition& p) {
             // The version becomes receiverInfo and the third field becomes the name.
             EXPECT_EQ(p.productNumber, 12);
             EXPECT_EQ(Wide(p.receiverInfo), u"2.01");
             EXPECT_EQ(Wide(p.receiverName), u"MERIDIAN XL");
             EXPECT_EQ(p.receiverKind, 3);
         }},
        {"PMGNVER answered once",
         {S("PMGNVER,12,2.01,A"), S("PMGNVER,13,3.00,B")},
         true,
         0,
         [](const GpsPosition& p) { EXPECT_EQ(p.productNumber, 12); }},
        {"PRWIRID",
         {S("PRWIRID,12,05.00,06/30/97,0003,FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF")},
         true,
         0x40000000,
         [](const GpsPosition& p) {
             // The name is a fixed text. The info joins the version and the date with one blank.
             EXPECT_EQ(Wide(p.receiverName), u"Rockwell");
             EXPECT_EQ(Wide(p.receiverInfo), u"05.00 06/30/97");
             EXPECT_EQ(p.receiverKind, 5);
         }},
        {"PRWIRID with overlong texts",
         {S("PRWIRID,12," + std::string(30, 'v') + "," + std::string(30, 'd'))},
         true,
         0x40000000,
         [](const GpsPosition& p) {
             // Each part is cut: 30 v's, a blank and 8 d's make 39 characters.
             EXPECT_EQ(Wide(p.receiverInfo),
                       std::u16string(30, u'v') + u" " + std::u16string(8, u'd'));
         }},
        {"PRWIZCH",
         {S("PRWIZCH,01,7,02,7,03,7,04,7,05,7,06,7,07,7,08,7,09,7,10,7,11,7,12,7")},
         true,
         0x10,
         [](const GpsPosition&) {}},
        {"PASHR SAT",
         {S("PASHR,SAT,04,03,103,56,50,U,23,225,61,52,U,33,200,40,45,U,16,045,10,30,-")},
         true,
         0x10,
         [](const GpsPosition& p) {
             // PRN 3 is flagged used ('U') in slot 2, while PRN 16, marked '-', is only in view.
             EXPECT_EQ(p.satellitesInView, 4);
             EXPECT_EQ(p.satellitesUsed, 4);
             EXPECT_EQ(p.satellites[2].flags, ZN_GPS_SAT_IN_VIEW | ZN_GPS_SAT_USED);
             EXPECT_EQ(p.satellites[2].azimuth, 103);
             EXPECT_EQ(p.satellites[2].elevation, 56);
             EXPECT_EQ(p.satellites[15].flags, ZN_GPS_SAT_IN_VIEW);
         }},
        {"PASHR of another kind",
         {S("PASHR,204132.000,010.51,T,+00.39,-00.79,-00.84,0.151,0.075,0.555,1,0")},
         false,
         0,
         [](const GpsPosition& p) { EXPECT_EQ(p.receiverKind, 2); }},
        {"unknown sentence",
         {S("GPBOD,,T,,M,,")},
         true,
         0,
         [](const GpsPosition& p) { EXPECT_STREQ(p.packetName, "GPBOD"); }},
    };
    // SCOPED_TRACE adds the case name to every failure inside the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh f;
        // The setup sentences are parsed without CR, and their results are ignored.
        for (size_t i = 0; i + 1 < c.sentences.size(); ++i) f.Parse(c.sentences[i]);
        // Clearing the bits ensures only the last sentence's bits are compared.
        f.p.updateBits = 0;
        EXPECT_EQ(f.Parse(c.sentences.back() + "\r"), c.result);
        EXPECT_EQ(f.p.updateBits, c.bits);
        c.check(f.p);
    }
}

TEST(NmeaParser, PashrPositionType) {
    struct Case {
        const char* type;
        uint16_t quality;
        uint32_t bits;
    } cases[] = {{"", 0, 0x2}, {"0", 1, 0xA7}, {"1", 2, 0xA7}, {"2", 2, 0xA7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Fresh f;
        ASSERT_TRUE(f.Parse(S(std::string("PASHR,POS,") + c.type +
                              ",06,214510.00,3722.36223,N,12159.82741,W,+00101.16,,033.2,000.3,"
                              "+000.0,02.7,01.5,02.2,01.8,GC01")));
        EXPECT_EQ(f.p.fixQuality, c.quality);
        EXPECT_EQ(f.p.updateBits, c.bits);
        if (c.quality == 0) {
            EXPECT_TRUE(std::isnan(f.p.latitude));
            EXPECT_EQ(f.p.utcTime[4], 0);
        } else {
            EXPECT_NEAR(f.p.latitude, 37.0 + 22.36223 / 60, 1e-12);
            EXPECT_NEAR(f.p.longitude, -(121.0 + 59.82741 / 60), 1e-12);
            EXPECT_EQ(f.p.height, 101.16);
            EXPECT_EQ(f.p.cog, 33.2);
            EXPECT_EQ(f.p.sog, 0.3);
            EXPECT_EQ(f.p.tdop, 1.8);
            EXPECT_EQ(f.p.satellitesUsed, 6);
            EXPECT_EQ(f.p.utcTime[4], 21);
        }
    }
}

TEST(NmeaParser, LongAndShortInput) {
    Fresh f;
    // Over 255 characters: refused, the raw copy cut within its field.
    const std::string longSentence = S(
        "GPGGA,093802,5213.1439,N,02100.6511,E,2,10,0.9,137.2,M,36.2,M,," + std::string(250, '0'));
    // A sentence over 255 characters is refused with no bits set, and rawSentence keeps only its
    // first 255.
    EXPECT_FALSE(f.Parse(longSentence));
    EXPECT_EQ(f.p.updateBits, 0u);
    EXPECT_EQ(std::string(f.p.rawSentence), longSentence.substr(0, 255));

    // A field of more than 63 characters is cut, not copied past its buffer.
    EXPECT_TRUE(f.Parse(S("PMGNVER,12," + std::string(200, 'i') + ",NAME")));
    // The overlong field is cut to 39 characters in receiverInfo, and the following field is still
    // read correctly.
    EXPECT_EQ(Wide(f.p.receiverInfo), std::u16string(39, u'i'));
    EXPECT_EQ(Wide(f.p.receiverName), u"NAME");

    // A short or bad time leaves the working time alone.
    EXPECT_TRUE(f.Parse(S("GPGGA,123456,5213.1439,N,02100.6511,E,1,10,0.9,1.0,M,0.0,M,,")));
    // The baseline is 12:34:56. These times are too short, not all digits, hour 25, minute 61 or
    // empty, and none of them changes it.
    for (const char* t : {"1234", "12345x", "250000", "126100", ""}) {
        SCOPED_TRACE(t);
        EXPECT_TRUE(f.Parse(
            S(std::string("GPGGA,") + t + ",5213.1439,N,02100.6511,E,1,10,0.9,1.0,M,0.0,M,,")));
        EXPECT_EQ(f.p.utcTime[4], 12);
        EXPECT_EQ(f.p.utcTime[5], 34);
        EXPECT_EQ(f.p.utcTime[6], 56);
    }
    // These dates are too short, day 0 or month 13. The year stays 0 because no valid date has
    // been seen on this record.
    for (const char* d : {"0102", "000199", "011399"}) {
        SCOPED_TRACE(d);
        EXPECT_TRUE(f.Parse(S(std::string("GPRMC,123456,A,,,,,,,") + d + ",,")));
        EXPECT_EQ(f.p.utcTime[0], 0);
    }
}

// ---- real logs, against gpsd's reports ----

class NmeaReplay : public testing::TestWithParam<const char*> {};

TEST_P(NmeaReplay, AgreesWithGpsd) {
    // Each parameter names a log that is both replayed and compared with its .chk file.
    nmea_oracle::ExpectAgreesWithGpsd(GetParam(), nmea_oracle::LogLines(GetParam()));
}

// The satellites in view are gpsd's count of the same log: those of every
// talker's latest cycle (the u-blox log has 13 GPS and 10 GLONASS).
TEST(NmeaParser, SatellitesInViewAreGpsdsCount) {
    // Each of these logs must yield at least one compared reply.
    for (const char* name : {"neo-m8n.log", "ublox-lea-4h.log", "GPSmap-76S.log"}) {
        SCOPED_TRACE(name);
        EXPECT_GT(nmea_oracle::ExpectSatellitesInViewAsGpsd(name), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Logs, NmeaReplay,
                         testing::Values("ublox-lea-4h.log", "garmin17n.log", "GPSmap-76S.log",
                                         "neo-m8n.log", "nmea-fuzzy-cases.log", "rst39.log"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // gtest parameter names may hold only letters, digits and '_', so
                             // "neo-m8n.log" becomes "neo_m8n_log".
                             std::string n = info.param;
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });
