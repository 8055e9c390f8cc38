// The MrSID encoder beside JPEG 2000 (opj_compress -I, its 9/7 wavelet, and
// opj_decompress from libopenjp2-tools) at the same file size, by number of
// levels:
//
//   build/bench/sid_encode_table [--sizes 256,512,1024,2048,4096]
//       [--levels 1,2,3,4,5,6,7] [--ratio 20] picture...
//
// Each picture (a binary PPM, or one of our MrSID files decoded whole) is
// made square at every size: its centre cut out where it is large enough,
// else the picture mirrored into the square as often as needed. Each square
// is encoded at the ratio with every level count the size allows (and with
// the encoder's own choice, marked "*"), decoded again, and set beside JPEG
// 2000 at the same bytes (within 1 %): one row per size and level count
// with our bytes and PSNR, JPEG 2000's bytes and PSNR, and the difference.
// PSNR is over every sample of the three bands.
//
//   build/bench/sid_encode_table --encode picture out.sid [levels]
//
// encodes one picture at 20:1 into out.sid (levels: the encoder's choice
// when left out), for /usr/bin/time -v and for comparing files with cmp.
#include <stdlib.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "formats/sid/sid_decode.h"
#include "formats/sid/sid_encode.h"
#include "formats/sid/sid_file.h"
#include "formats/sid/sid_memory.h"
#include "platform/fs/fs.h"

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> px;  // three bands
    uint8_t At(int x, int y, int b) const { return px[(size_t(y) * width + x) * 3 + b]; }
};

std::string g_root;  // the device root: our files live here

bool WritePpm(const Picture& p, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << p.width << " " << p.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(p.px.data()), std::streamsize(p.px.size()));
    return bool(out);
}

// A binary PPM (P6, 8 bits), its pixels read straight into place.
bool ReadPpm(const std::string& path, Picture* p) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic;
    auto skip = [&] {
        while (in && (std::isspace(in.peek()) || in.peek() == '#'))
            if (in.get() == '#') in.ignore(1 << 20, '\n');
    };
    skip();
    in >> p->width;
    skip();
    in >> p->height;
    skip();
    in >> maxval;
    in.get();
    if (!in || magic != "P6" || maxval != 255 || p->width < 1 || p->height < 1) return false;
    p->px.resize(size_t(p->width) * p->height * 3);
    in.read(reinterpret_cast<char*>(p->px.data()), std::streamsize(p->px.size()));
    return bool(in);
}

// Level 0 of one of our files below the device root, three bands.
bool DecodeSid(const std::string& device, Picture* p) {
    int bands, levels;
    if (SidReadImageInfo(device.c_str(), &bands, &levels, &p->width, &p->height, nullptr) !=
            kSidOk ||
        bands != 3)
        return false;
    p->px.assign(size_t(p->width) * p->height * 3, 0);
    SidImage* image = nullptr;
    if (SidOpenImage(device.c_str(), &image, 0, 0, p->width - 1, 0, p->height - 1, p->width * 3) !=
        kSidOk)
        return false;
    if (SidDecodeRegion(device.c_str(), image, nullptr, p->px.data(), {}) != kSidOk) return false;
    SidCloseImage(image);
    return true;
}

bool ReadPicture(const std::string& path, Picture* p) {
    char magic[4] = {};
    std::ifstream(path, std::ios::binary).read(magic, 4);
    if (std::string(magic, 4) == "msid") {
        std::filesystem::copy_file(path, g_root + "/in.sid",
                                   std::filesystem::copy_options::overwrite_existing);
        return DecodeSid("\\in.sid", p);
    }
    return ReadPpm(path, p);
}

// Place k of a picture of n samples mirrored without end (abc becomes abccba...).
int Mirror(int k, int n) {
    k %= 2 * n;
    return k < n ? k : 2 * n - 1 - k;
}

// The square of side s: the centre, or the mirrored picture.
Picture Square(const Picture& p, int s) {
    Picture q;
    q.width = q.height = s;
    q.px.resize(size_t(s) * s * 3);
    const int x0 = p.width >= s ? (p.width - s) / 2 : 0,
              y0 = p.height >= s ? (p.height - s) / 2 : 0;
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x)
            for (int b = 0; b < 3; ++b)
                q.px[(size_t(y) * s + x) * 3 + b] =
                    p.At(Mirror(x0 + x, p.width), Mirror(y0 + y, p.height), b);
    return q;
}

double Psnr(const Picture& a, const Picture& b) {
    if (a.px.size() != b.px.size()) return -1;
    double se = 0;
    for (size_t i = 0; i < a.px.size(); ++i)
        se += (double(a.px[i]) - b.px[i]) * (double(a.px[i]) - b.px[i]);
    if (se == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 * double(a.px.size()) / se);
}

// Encodes with `levels` (0: the encoder's choice); the file's bytes, or 0.
uint64_t EncodeSid(const Picture& p, int levels, double ratio, const std::string& device) {
    SidEncodeSettings settings;
    settings.ratio = ratio;
    settings.levels = levels;
    SidEncodeStats stats;
    if (SidEncodeFile(device.c_str(), p.px.data(), uint32_t(p.width), uint32_t(p.height), 3,
                      size_t(p.width) * 3, settings, &stats) != kSidOk)
        return 0;
    return stats.bytes;
}

struct Point {
    uint64_t bytes = 0;
    double psnr = 0;
};

// JPEG 2000 of the square at ratio r (raw bytes over file bytes as asked of
// opj_compress).
Point Jpeg2000(const std::string& ppm, const Picture& square, double r) {
    const std::string j2k = g_root + "/t.j2k", back = g_root + "/t_back.ppm";
    char cmd[4096];
    std::snprintf(cmd, sizeof cmd, "opj_compress -i '%s' -o '%s' -I -r %.6f >/dev/null 2>&1",
                  ppm.c_str(), j2k.c_str(), r);
    Point pt;
    if (std::system(cmd) != 0) return pt;
    std::snprintf(cmd, sizeof cmd, "opj_decompress -i '%s' -o '%s' >/dev/null 2>&1", j2k.c_str(),
                  back.c_str());
    if (std::system(cmd) != 0) return pt;
    Picture d;
    if (!ReadPpm(back, &d)) return pt;
    pt.bytes = std::filesystem::file_size(j2k);
    pt.psnr = Psnr(square, d);
    return pt;
}

// JPEG 2000 within 1 % of `bytes` (at most), by the secant in log size.
Point Jpeg2000At(const std::string& ppm, const Picture& square, uint64_t bytes,
                 std::vector<Point>* seen) {
    for (const Point& p : *seen)
        if (p.bytes <= bytes && p.bytes >= 0.99 * double(bytes)) return p;
    const double raw = double(square.px.size());
    double r = raw / double(bytes) * 1.003;
    Point best;
    for (int i = 0; i < 8; ++i) {
        const Point p = Jpeg2000(ppm, square, r);
        if (!p.bytes) break;
        seen->push_back(p);
        if (p.bytes <= bytes && (!best.bytes || p.bytes > best.bytes)) best = p;
        if (p.bytes <= bytes && p.bytes >= 0.99 * double(bytes)) return p;
        r *= double(p.bytes) / (0.995 * double(bytes));
    }
    return best;
}

std::vector<int> List(const char* s) {
    std::vector<int> v;
    for (const char* p = s; *p;) {
        v.push_back(std::atoi(p));
        while (*p && *p != ',') ++p;
        if (*p == ',') ++p;
    }
    return v;
}

int Table(int argc, char** argv) {
    std::vector<int> sizes = {256, 512, 1024, 2048, 4096}, levels = {1, 2, 3, 4, 5, 6, 7};
    double ratio = 20;
    std::vector<std::string> pictures;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--sizes" && i + 1 < argc)
            sizes = List(argv[++i]);
        else if (a == "--levels" && i + 1 < argc)
            levels = List(argv[++i]);
        else if (a == "--ratio" && i + 1 < argc)
            ratio = std::atof(argv[++i]);
        else
            pictures.push_back(a);
    }
    if (pictures.empty()) {
        std::fprintf(
            stderr,
            "usage: sid_encode_table [--sizes a,b] [--levels a,b] [--ratio r] picture...\n");
        return 2;
    }
    std::printf(
        "| picture | size | levels | MrSID bytes | MrSID PSNR | JPEG 2000 bytes | JPEG 2000 PSNR | "
        "difference |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const std::string& path : pictures) {
        Picture source;
        if (!ReadPicture(path, &source)) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        const std::string name = std::filesystem::path(path).filename().string();
        for (int s : sizes) {
            const Picture square = Square(source, s);
            const std::string ppm = g_root + "/square.ppm";
            WritePpm(square, ppm);
            const int chosen = SidEncodeLevels(uint32_t(s), uint32_t(s));
            std::vector<int> counts;
            for (int l : levels)
                if (SidLevelSize(uint32_t(s), l - 1) > 1) counts.push_back(l);
            if (std::find(counts.begin(), counts.end(), chosen) == counts.end())
                counts.push_back(chosen);
            std::sort(counts.begin(), counts.end());
            std::vector<Point> seen;
            for (int l : counts) {
                const uint64_t bytes = EncodeSid(square, l, ratio, "\\t.sid");
                Picture back;
                if (!bytes || !DecodeSid("\\t.sid", &back)) {
                    std::fprintf(stderr, "encoding %s at %d with %d levels failed\n", name.c_str(),
                                 s, l);
                    return 1;
                }
                const double ours = Psnr(square, back);
                const Point j = Jpeg2000At(ppm, square, bytes, &seen);
                std::printf("| %s | %d | %d%s | %llu | %.2f | %llu | %.2f | %+.2f |\n",
                            name.c_str(), s, l, l == chosen ? " *" : "",
                            static_cast<unsigned long long>(bytes), ours,
                            static_cast<unsigned long long>(j.bytes), j.psnr, ours - j.psnr);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}

int EncodeOne(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: sid_encode_table --encode picture out.sid [levels]\n");
        return 2;
    }
    Picture p;
    if (!ReadPicture(argv[2], &p)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    SidEncodeSettings settings;
    settings.levels = argc > 4 ? std::atoi(argv[4]) : 0;
    SidEncodeStats stats;
    SidBytes file;
    SidResetMemoryForTests();
    if (SidEncodeImage(p.px.data(), uint32_t(p.width), uint32_t(p.height), 3, size_t(p.width) * 3,
                       settings, &file, &stats) != kSidOk) {
        std::fprintf(stderr, "the encoder failed\n");
        return 1;
    }
    std::ofstream out(argv[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    if (!out) return 1;
    std::fprintf(stderr, "%d x %d, %llu bytes, Q %.6g, %d trials, working memory peak %.1f MB\n",
                 p.width, p.height, static_cast<unsigned long long>(stats.bytes),
                 double(stats.quantisation), stats.trials, double(stats.peakBytes) / 1e6);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    char tmpl[] = "/tmp/zn-sid-table-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    g_root = tmpl;
    setenv("ZARNIP_ROOT", g_root.c_str(), 1);
    fs::ResetConfiguration();
    const int status = argc > 1 && std::strcmp(argv[1], "--encode") == 0 ? EncodeOne(argc, argv)
                                                                         : Table(argc, argv);
    std::filesystem::remove_all(g_root);
    return status;
}
