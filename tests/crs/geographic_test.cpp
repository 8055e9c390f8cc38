/*
 * Checks that the geographic system reports its codes and only shifts coordinates by its false
 * origin both ways, that the unknown projection reports zero codes with a unit factor of 1, and
 * that InitNaN fills eight bytes at an unaligned address and leaves the bytes on either side
 * untouched.
 */
#include "crs/geographic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "reference_table.h"

using namespace crs_test;

namespace {

TEST(Geographic, PassesCoordinatesThroughWithItsFalseOrigin) {
    CGeographic g;
    EXPECT_EQ(g.GetProjectionCode(), 43000);
    EXPECT_EQ(g.GetProjectionUnit().code, 9102);
    EditParameters(g, [&](ProjectionParameters& p) {
        p.falseEasting = 10;
        p.falseNorthing = -5;
    });
    double x, y, lon, lat;
    g.GeographicToProjected(12.5, 47.25, &x, &y);
    // 12.5 + 10 = 22.5 and 47.25 - 5 = 42.25; these values are exact in binary, so exact equality
    // holds.
    EXPECT_EQ(x, 22.5);
    EXPECT_EQ(y, 42.25);
    g.ProjectedToGeographic(x, y, &lon, &lat);
    EXPECT_EQ(lon, 12.5);
    EXPECT_EQ(lat, 47.25);

    CUnknownProjection u;
    EXPECT_EQ(u.GetProjectionCode(), 0);
    EXPECT_EQ(u.GetProjectionUnit().code, 0);
    EXPECT_EQ(u.GetProjectionUnit().factor, 1.0);
}

TEST(Geographic, InitNaNWritesTheQuietNaNBytesAtAnyAddress) {
    alignas(8) unsigned char buffer[17];
    std::memset(buffer, 0xAB, sizeof buffer);
    // An odd address: InitNaN copies bytes, it never stores through a double.
    void* odd = buffer + 3;
    double* result = InitNaN(static_cast<double*>(odd));
    EXPECT_EQ(static_cast<void*>(result), odd);
    const unsigned char expected[8] = {0, 0, 0, 0, 0, 0, 0xF8, 0x7F};
    EXPECT_EQ(std::memcmp(buffer + 3, expected, 8), 0);
    // Bytes 2 and 11 sit just before and just after the eight written at offsets 3 to 10, so a
    // write past either end would show here.
    EXPECT_EQ(buffer[2], 0xAB);
    EXPECT_EQ(buffer[11], 0xAB);
    double d;
    std::memcpy(&d, buffer + 3, 8);
    EXPECT_TRUE(std::isnan(d));
}

}  // namespace
