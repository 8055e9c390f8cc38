/*
 * Puts a GpsPosition record into its empty state, finds a satellite's slot from its PRN and copies
 * text into the record's fixed-width character fields. The parsers use the slot and copy helpers
 * to fill the record.
 */
#include "gps/gps_position.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

// Zeroes the whole record, then sets every listed measurement to quiet NaN so that an unset value
// is never read as a real zero. Counters and flags left off the list stay zero, and the magnetic
// variation is set to zero rather than NaN.
void ResetGpsPosition(GpsPosition* p) {
    std::memset(p, 0, sizeof *p);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double* d : {&p->longitude,
                      &p->latitude,
                      &p->height,
                      &p->fourth,
                      &p->gdop,
                      &p->pdop,
                      &p->hdop,
                      &p->vdop,
                      &p->tdop,
                      &p->hpe,
                      &p->reportedHpe,
                      &p->vpe,
                      &p->epe,
                      &p->extraError200,
                      &p->reserved208[0],
                      &p->reserved208[1],
                      &p->reserved208[2],
                      &p->extraError232,
                      &p->sog,
                      &p->cog,
                      &p->velocityEast,
                      &p->velocityNorth,
                      &p->velocityUp,
                      &p->reserved288,
                      &p->depth,
                      &p->depthOffset,
                      &p->waterTemperature})
        *d = nan;
    p->magneticVariation = 0.0;
    p->satellitesUsed = 0xFFFE;
    // After the memset this leaves modeBits at 1. ParseGSA sets the same bit when the sentence's
    // fix mode is 3.
    p->modeBits |= 0x1;
}

// PRN 1 maps to slot 0 and ZN_GPS_SATELLITE_SLOTS to the last slot. PRN 0, which is what an empty
// field reads as, and any PRN past the table give null, and callers skip those satellites.
GpsSatellite* GpsSatelliteSlot(GpsPosition* p, int prn) {
    if (prn < 1 || prn > ZN_GPS_SATELLITE_SLOTS) return nullptr;
    return &p->satellites[prn - 1];
}

void ClearGpsSatellites(GpsPosition* p) {
    std::memset(p->satellites, 0, sizeof p->satellites);
}

// Copies at most width - 1 characters and zero-fills the rest, so any field of width 1 or more
// ends in a zero. For example, width 4 and "ABCDE" give "ABC" and one zero.
void CopyGpsText(char* field, size_t width, const char* text) {
    size_t n = 0;
    while (n + 1 < width && text[n]) {
        field[n] = text[n];
        ++n;
    }
    std::memset(field + n, 0, width - n);
}

// Each byte is widened as unsigned char, so bytes above 127 become the characters 128 to 255.
void CopyGpsText(char16_t* field, size_t width, const char* text) {
    size_t n = 0;
    while (n + 1 < width && text[n]) {
        field[n] = static_cast<unsigned char>(text[n]);
        ++n;
    }
    for (size_t i = n; i < width; ++i) field[i] = 0;
}

void CopyGpsText(char16_t* field, size_t width, const char16_t* text) {
    size_t n = 0;
    while (n + 1 < width && text[n]) {
        field[n] = text[n];
        ++n;
    }
    for (size_t i = n; i < width; ++i) field[i] = 0;
}
