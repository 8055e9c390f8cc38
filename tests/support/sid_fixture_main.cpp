// Writes a crafted MrSID file and its world file for trying the program by
// hand and for benchmarks: every tile of 4096 x 4096 coded in full, each a
// copy of its own (see SidCodedTilesFile in tests/formats/sid_test_writer.h).
//   zn_sid_fixture OUT.sid [--side N] [--levels N] [--bands 1|3]
//                  [--tiles N] [--values N]
// --tiles is the most tiles of a subband's block across and down. The world
// file (OUT.sdw) puts the image at pixel size 1 with its top-left corner at
// (0, side).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "formats/sid/sid_file.h"
#include "tests/formats/sid_test_writer.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(
            stderr,
            "usage: %s OUT.sid [--side N] [--levels N] [--bands 1|3] [--tiles N] [--values N]\n",
            argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    uint32_t side = 1u << 16, levels = 1, bands = 3, tiles = 4, values = 4096;
    for (int i = 2; i + 1 < argc; i += 2) {
        const uint32_t v = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
        if (!std::strcmp(argv[i], "--side"))
            side = v;
        else if (!std::strcmp(argv[i], "--levels"))
            levels = v;
        else if (!std::strcmp(argv[i], "--bands"))
            bands = v;
        else if (!std::strcmp(argv[i], "--tiles"))
            tiles = v;
        else if (!std::strcmp(argv[i], "--values"))
            values = v;
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (side < 1 || side > kSidMaxSize || levels > kSidMaxLevels || (bands != 1 && bands != 3) ||
        tiles < 1) {
        std::fprintf(stderr, "bad size, levels, bands or tiles\n");
        return 2;
    }
    const std::string bytes = SidCodedTilesFile(bands, levels, side, tiles, values);
    if (bytes.size() > UINT32_MAX) {
        std::fprintf(stderr, "the file would pass 4 GiB\n");
        return 1;
    }
    std::ofstream(out, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const std::string world = out.substr(0, out.rfind('.')) + ".sdw";
    std::ofstream(world) << "1\n0\n0\n-1\n0\n" << side << "\n";
    std::printf("%s: %zu bytes, %u x %u pixels, %u levels, %u bands\n", out.c_str(), bytes.size(),
                side, side, levels, bands);
    return 0;
}
