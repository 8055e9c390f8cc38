// Lines and packets cut from chunks of every size, with no device.
#include "gps/serial_assembly.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds the bytes in slices of `chunk` bytes, with a shorter last slice, and collects each unit
// the assembler hands to the callback. The callback's `length` excludes the zero byte checked past
// the end, so a unit can also be read as a C string.
std::vector<std::string> Cut(CSerialAssembler& a, const std::string& bytes, int chunk) {
    std::vector<std::string> units;
    for (size_t i = 0; i < bytes.size(); i += static_cast<size_t>(chunk)) {
        const std::string part = bytes.substr(i, static_cast<size_t>(chunk));
        a.Feed(reinterpret_cast<const uint8_t*>(part.data()), static_cast<int>(part.size()),
               [&](const uint8_t* data, int length) {
                   EXPECT_EQ(data[length], 0);  // always terminated
                   units.emplace_back(reinterpret_cast<const char*>(data),
                                      static_cast<size_t>(length));
               });
    }
    return units;
}

TEST(SerialAssembly, Lines) {
    // The expected units are the first 4095 bytes and then 903 bytes (5000 - 4097), so a line
    // longer than the buffer comes out cut in two and the 5000 input bytes give 4998 output bytes.
    const std::string longLine = std::string(5000, 'x') + "\n";
    // One line-assembly setup: `terminator` is the byte that ends a line, and `cr` and `lf` ask
    // for those bytes to be appended to each line. The expected lines show what the setup gives:
    // with terminator 10 a CR is kept and the LF dropped, while with terminator 0 a CR, an LF,
    // 0x01 and bytes above 240 each end a line.
    struct Case {
        const char* name;
        std::string bytes;
        uint8_t terminator;
        bool cr, lf;
        std::vector<std::string> lines;
    } cases[] = {
        {"CR LF", "$GPGGA,1\r\n$GPRMC,2\r\n", 10, false, false, {"$GPGGA,1\r", "$GPRMC,2\r"}},
        {"terminator 0: an extra empty line",
         "ab\r\ncd\r\n",
         0,
         false,
         false,
         {"ab", "", "cd", ""}},
        {"high bytes dropped", std::string("a\x7F\x80\xFF") + "b\n", 10, false, false, {"ab"}},
        {"terminator 0 ends on a byte above 240",
         std::string("ab\xF5") + "cd\x01",
         0,
         false,
         false,
         {"ab", "cd"}},
        {"appended CR and LF", "ab\ncd\n", 10, true, true, {"ab\r\n", "cd\r\n"}},
        {"a long line",
         longLine,
         10,
         false,
         false,
         {std::string(4095, 'x'), std::string(5000 - 4097, 'x')}},
    };
    // Each case is run with chunks of 1, 7 and 256 bytes, so any split inside a line must still
    // give the same lines. The 256-byte run covers the whole input in one feed, except for the
    // long line.
    for (const Case& c : cases)
        for (int chunk : {1, 7, 256}) {
            SCOPED_TRACE(testing::Message() << c.name << ", chunks of " << chunk);
            // A fresh assembler for every chunk size, so no partial line is carried over from the
            // previous run.
            CSerialAssembler a;
            a.SetTerminator(c.terminator);
            a.SetAppend(c.cr, c.lf);
            EXPECT_EQ(Cut(a, c.bytes, chunk), c.lines);
        }
}

// A framer for "<...>" packets.
bool AngleFramer(const uint8_t* next, int* unread, uint8_t* packet, int* count) {
    // Consumes input one byte at a time and decrements *unread for each. Each '<' resets *count,
    // so noise before a packet is discarded. If the input runs out mid-packet, it returns false
    // and keeps *count, so the next call continues the same packet.
    while (*unread > 0) {
        const uint8_t b = *next++;
        --*unread;
        if (b == '<') {
            *count = 0;
            continue;
        }
        // Returns right after '>', and the bytes after it stay counted in *unread for the next
        // call.
        if (b == '>') return true;
        packet[(*count)++] = b;
    }
    return false;
}

// A chunk of 3 splits "<one>" between '<' and '>'. Across the runs, the packet must come out whole
// whatever the split, and "noise" must never appear.
TEST(SerialAssembly, Packets) {
    for (int chunk : {1, 3, 7, 256}) {
        SCOPED_TRACE(chunk);
        CSerialAssembler a;
        a.SetFramer(AngleFramer);
        EXPECT_EQ(Cut(a, "<one><two>noise<three-split-over-chunks>", chunk),
                  (std::vector<std::string>{"one", "two", "three-split-over-chunks"}));
    }
}

// The framer ignores its input and returns bogus *unread and *count values. The assembler must
// still end the loop and bound the unit's length.
TEST(SerialAssembly, FramersThatLieAreContained) {
    struct Case {
        const char* name;
        int unreadOut;  // relative: -1 takes one byte; 99 claims more than there is
        int countOut;
    } cases[] = {{"count past the buffer", -1, CSerialAssembler::kBufferSize + 5},
                 {"negative count", -1, -3},
                 {"unread grows", 99, 1},
                 {"negative unread", -1000, 1},
                 {"no progress", 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSerialAssembler a;
        int calls = 0;
        // The 99 case grows *unread by 5, the -1000 case sets it to -1, and the others add
        // `unreadOut` to the current value.
        a.SetFramer([&](const uint8_t*, int* unread, uint8_t*, int* count) {
            ++calls;
            *unread = c.unreadOut == 99      ? *unread + 5
                      : c.unreadOut == -1000 ? -1
                                             : *unread + c.unreadOut;
            *count = c.countOut;
            return true;
        });
        // All 8 bytes are fed in a single call.
        const std::vector<std::string> units = Cut(a, "abcdefgh", 8);
        // No more than one framer call for each byte fed, even when the framer reports no progress
        // or more unread bytes than it was given.
        EXPECT_LE(calls, 8);
        // Neither a count past the buffer nor a negative count may yield a unit of more than one
        // byte.
        for (const std::string& u : units) EXPECT_LE(u.size(), 1u);
    }
}

}  // namespace
