// The position record: its layout as C and C++ see it, reset and no data.
#include "gps/gps_position.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

// Defined in the C source; returns sizeof(GpsPosition) as a C compiler sees it.
extern "C" int ZnGpsPositionSizeFromC(void);

TEST(GpsPosition, LayoutAgreesBetweenCAndCxx) {
    // Both sizes must equal 4720, so any padding difference between the two compilers shows up.
    EXPECT_EQ(ZnGpsPositionSizeFromC(), 4720);
    EXPECT_EQ(sizeof(GpsPosition), 4720u);
    static_assert(std::is_same_v<decltype(GpsPosition::receiverName[0]), char16_t&>);
}

TEST(GpsPosition, ResetLeavesNoDataExceptTheZeroFields) {
    GpsPosition p;
    // Fills the record with 0xA5 bytes first, so any field that reset skips keeps a visible
    // pattern.
    std::memset(&p, 0xA5, sizeof p);
    ResetGpsPosition(&p);
    const double* doubles[] = {&p.longitude,
                               &p.latitude,
                               &p.height,
                               &p.fourth,
                               &p.gdop,
                               &p.pdop,
                               &p.hdop,
                               &p.vdop,
                               &p.tdop,
                               &p.hpe,
                               &p.reportedHpe,
                               &p.vpe,
                               &p.epe,
                               &p.extraError200,
                               &p.reserved208[0],
                               &p.reserved208[1],
                               &p.reserved208[2],
                               &p.extraError232,
                               &p.sog,
                               &p.cog,
                               &p.velocityEast,
                               &p.velocityNorth,
                               &p.velocityUp,
                               &p.reserved288,
                               &p.depth,
                               &p.depthOffset,
                               &p.waterTemperature};
    for (const double* d : doubles) {
        SCOPED_TRACE(reinterpret_cast<const char*>(d) - reinterpret_cast<const char*>(&p));
        EXPECT_TRUE(IsNoData(*d));
        uint64_t bits;
        std::memcpy(&bits, d, 8);
        // Each field must hold exactly the quiet NaN bit pattern, not merely some value that
        // IsNoData accepts.
        EXPECT_EQ(bits, 0x7FF8000000000000u);
    }
    // These fields reset to zero or to fixed values, not to no data.
    EXPECT_EQ(p.magneticVariation, 0.0);
    EXPECT_EQ(p.gpsWeek, 0.0);
    EXPECT_EQ(p.receiverTemperature, 0.0);
    EXPECT_EQ(p.satellitesUsed, 0xFFFE);
    EXPECT_EQ(p.modeBits, 1u);
    EXPECT_EQ(p.updateBits, 0u);
    EXPECT_EQ(p.errorText[0], 0);
}

TEST(GpsPosition, NoData) {
    EXPECT_TRUE(IsNoData(std::numeric_limits<double>::quiet_NaN()));
    // The most negative finite double and kGpsNoData also count as no data. The next value above
    // it, zero and minus infinity do not.
    EXPECT_TRUE(IsNoData(-1.7976931348623157e308));
    EXPECT_TRUE(IsNoData(kGpsNoData));
    EXPECT_FALSE(IsNoData(0.0));
    EXPECT_FALSE(IsNoData(-std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(IsNoData(std::nextafter(-1.7976931348623157e308, 0.0)));
}

TEST(GpsPosition, SatelliteSlotsAndTexts) {
    GpsPosition p;
    ResetGpsPosition(&p);
    // PRNs 1 to 32 map to slots 0 to 31; zero, negatives and anything above 32 give null.
    EXPECT_EQ(GpsSatelliteSlot(&p, 1), &p.satellites[0]);
    EXPECT_EQ(GpsSatelliteSlot(&p, 32), &p.satellites[31]);
    for (int prn : {0, -1, 33, 65, 96, 193}) EXPECT_EQ(GpsSatelliteSlot(&p, prn), nullptr) << prn;

    char narrow[8];
    std::memset(narrow, 'x', sizeof narrow);
    // Copies at most size minus one characters plus a terminator: 8 bytes hold "a text ", seven
    // characters.
    CopyGpsText(narrow, sizeof narrow, "a text longer than eight");
    EXPECT_STREQ(narrow, "a text ");
    char16_t wide[40];
    // Forty units hold 39 copies of 'y' and a closing zero.
    CopyGpsText(wide, 40, std::string(60, 'y').c_str());
    EXPECT_EQ(wide[39], 0);
    EXPECT_EQ(std::u16string(wide), std::u16string(39, u'y'));
}
