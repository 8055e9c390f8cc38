// Hand-made MrSID files for tests: tile data in an 8-bit identity code and
// whole generation-2 files built from coefficient arrays.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/sid/sid_decode.h"

// Tile data in the identity code: symbols 0 to 254 are their own 8-bit
// codes, 255 is 111111110. Stuffs 0xFF, pads with 1 bits, ends with FF D9.
struct TileWriter {
    std::string bytes = "\xFF\xA3";
    uint32_t acc = 0;
    int bits = 0;
    void Put(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            acc = acc << 1 | ((v >> i) & 1);
            if (++bits == 8) Flush();
        }
    }
    void Flush() {
        bytes += static_cast<char>(acc);
        if ((acc & 0xFF) == 0xFF) bytes += '\0';
        acc = 0;
        bits = 0;
    }
    TileWriter& Symbol(int s, uint32_t extra = 0, int extraBits = 0) {
        if (s == 255)
            Put(0x1FE, 9);
        else
            Put(static_cast<uint32_t>(s), 8);
        Put(extra, extraBits);
        return *this;
    }
    // One coefficient (runs of zeros are written by Coefficients).
    TileWriter& Value(int32_t v) {
        if (v >= -73 && v <= 75 && v != 0) return Symbol(v + 180);
        const uint32_t m = static_cast<uint32_t>(v < 0 ? -v : v);
        if (m <= 255) return Symbol(v < 0 ? 102 : 101, m, 8);
        return Symbol(v < 0 ? 104 : 103, m, 16);
    }
    TileWriter& Coefficients(const std::vector<int32_t>& c) {
        size_t i = 0;
        while (i < c.size()) {
            if (c[i] != 0) {
                Value(c[i++]);
                continue;
            }
            size_t run = 0;
            while (i + run < c.size() && c[i + run] == 0 && run < 255) ++run;
            if (run <= 100)
                Symbol(static_cast<int>(run));
            else
                Symbol(105, static_cast<uint32_t>(run), 8);
            i += run;
        }
        return *this;
    }
    std::string End(bool marker = true) {
        while (bits) Put(1, 1);
        return bytes + (marker ? "\xFF\xD9" : "");
    }
};

// A whole file: every subband one block of one band set, cut into tiles.
// Subband sizes come from the tree; coefficients default to zero.
struct SidFileWriter {
    uint32_t bands = 1, levels = 0, width = 1, height = 1;
    uint32_t tileWidth = 64, tileHeight = 64;
    float quantisation = 1.0f;
    uint8_t phaseX = 0, phaseY = 0;
    // coefficients[band][subband], row-major over the subband.
    std::vector<std::vector<std::vector<int32_t>>> coefficients;
    // Replaces the data of every tile when set.
    std::string tileOverride;

    std::vector<SidTreeNode> Leaves() const {
        std::vector<SidTreeNode> leaves(3 * levels + 1);
        for (const SidTreeNode& n : SidBuildTree(width, height, static_cast<int>(levels)))
            if (n.subband >= 0) leaves[static_cast<size_t>(n.subband)] = n;
        return leaves;
    }
    std::vector<int32_t>& At(uint32_t band, int subband) {
        const auto leaves = Leaves();
        coefficients.resize(bands);
        for (auto& b : coefficients) {
            b.resize(leaves.size());
            for (size_t s = 0; s < leaves.size(); ++s)
                b[s].resize(size_t{leaves[s].width} * leaves[s].height);
        }
        return coefficients[band][static_cast<size_t>(subband)];
    }

    static void BE32(std::string& s, uint32_t v) {
        for (int i = 3; i >= 0; --i) s += static_cast<char>(v >> (8 * i));
    }
    static void SetBE32(std::string& s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * (3 - i)));
    }

    // A band's block header: its code table (the counts of codes by length,
    // then the 256 values in order), the quantisation step and the tile size.
    static void BandHeader(std::string& s, float quantisation, uint32_t tileWidth,
                           uint32_t tileHeight) {
        s += "\xFF\xAA";
        std::string counts(16, '\0');
        counts[7] = static_cast<char>(255);
        counts[8] = 1;
        s += counts;
        for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
        BE32(s, std::bit_cast<uint32_t>(quantisation));
        BE32(s, tileWidth);
        BE32(s, tileHeight);
    }

    std::string Write() {
        At(0, 0);  // sizes the arrays
        const auto leaves = Leaves();
        std::string s = "msid\x01\x00\x01";
        s.resize(7);
        s[5] = 0;
        for (uint32_t v : {bands, levels, width, height}) BE32(s, v);
        const size_t dir = s.size();
        s.resize(s.size() + 4 * leaves.size());
        for (size_t sb = 0; sb < leaves.size(); ++sb) {
            const uint32_t w = leaves[sb].width, h = leaves[sb].height;
            SetBE32(s, dir + 4 * sb, static_cast<uint32_t>(s.size()));
            const size_t record = s.size();
            s += "\xFF\xAC";
            s += static_cast<char>(phaseX);
            s += static_cast<char>(phaseY);
            const bool empty = w == 0 || h == 0;
            BE32(s, empty ? 0 : 1);
            if (empty) continue;
            const size_t entry = s.size();
            for (uint32_t b = 0; b < bands; ++b) BE32(s, 0);
            for (uint32_t v : {0u, 0u, w - 1, h - 1}) BE32(s, v);
            (void)record;
            for (uint32_t b = 0; b < bands; ++b) {
                SetBE32(s, entry + 4 * b, static_cast<uint32_t>(s.size()));
                BandHeader(s, quantisation, tileWidth, tileHeight);
                const uint32_t across = (w + tileWidth - 1) / tileWidth;
                const uint32_t down = (h + tileHeight - 1) / tileHeight;
                const size_t table = s.size();
                s.resize(s.size() + 4 * size_t{across} * down);
                const auto& c = coefficients[b][sb];
                for (uint32_t ty = 0; ty < down; ++ty)
                    for (uint32_t tx = 0; tx < across; ++tx) {
                        SetBE32(s, table + 4 * (size_t{ty} * across + tx),
                                static_cast<uint32_t>(s.size()));
                        if (!tileOverride.empty()) {
                            s += tileOverride;
                            continue;
                        }
                        std::vector<int32_t> tile;
                        for (uint32_t y = ty * tileHeight; y < std::min(h, (ty + 1) * tileHeight);
                             ++y)
                            for (uint32_t x = tx * tileWidth; x < std::min(w, (tx + 1) * tileWidth);
                                 ++x)
                                tile.push_back(c[size_t{y} * w + x]);
                        s += TileWriter{}.Coefficients(tile).End();
                    }
            }
        }
        return s;
    }
};

// A one-band file made from a three-band one: the band count becomes 1 and
// every subband record is written again at the end with only the first
// band's data offset; the directory points at the new records, and the band
// data stays where it was.
inline std::string SidOneBandCopy(const std::string& three) {
    auto be32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | uint8_t(three[at + i]);
        return v;
    };
    std::string s = three;
    SidFileWriter::SetBE32(s, 7, 1);
    const uint32_t levels = be32(11);
    for (uint32_t sb = 0; sb < 3 * levels + 1; ++sb) {
        const uint32_t record = be32(23 + 4 * sb);
        const uint32_t blocks = be32(record + 4);
        SidFileWriter::SetBE32(s, 23 + 4 * sb, static_cast<uint32_t>(s.size()));
        s += three.substr(record, 8);
        for (uint32_t b = 0; b < blocks; ++b) {
            const size_t entry = record + 8 + size_t{b} * 28;
            s += three.substr(entry, 4);        // band 0
            s += three.substr(entry + 12, 16);  // the rectangle
        }
    }
    return s;
}

// The data of a tile of `area` coefficients that codes every one of them:
// `values` coefficients alternating 5 and -3, then runs of 65,534 zeros up
// to the area (the last run shorter).
inline std::string SidCodedTile(uint64_t area, uint32_t values) {
    TileWriter t;
    for (uint32_t i = 0; i < values && i < area; ++i) t.Value(i % 2 ? -3 : 5);
    for (uint64_t at = values; at < area;) {
        const uint32_t run = static_cast<uint32_t>(std::min<uint64_t>(65534, area - at));
        t.Symbol(106, run, 16);
        at += run;
    }
    return t.End();
}

// A file of any declared size that holds almost nothing: every subband is
// one block of tiles of `tile` pixels on a side, at most `blockTiles` tiles
// across and down from its top-left corner (the rest of a larger subband
// has no block: zeros), and every tile of every band points at one shared
// tile, by default one that ends at once (all its coefficients zero). A few
// kilobytes, however many pixels it declares, unless it has many tiles.
// With `copies`, every tile entry points at a copy of that tile of its own
// instead (nothing shared, so a draw decodes each one it meets).
inline std::string SidEmptyFile(uint32_t bands, uint32_t levels, uint32_t width, uint32_t height,
                                uint32_t tile,
                                const std::string& shared = std::string("\xFF\xA3\xFF\xD9", 4),
                                uint32_t blockTiles = UINT32_MAX, bool copies = false) {
    std::vector<SidTreeNode> leaves(3 * levels + 1);
    for (const SidTreeNode& n : SidBuildTree(width, height, static_cast<int>(levels)))
        if (n.subband >= 0) leaves[static_cast<size_t>(n.subband)] = n;
    std::string s = std::string("msid\x01\x00\x01", 7);
    for (uint32_t v : {bands, levels, width, height}) SidFileWriter::BE32(s, v);
    const size_t dir = s.size();
    s.resize(s.size() + 4 * leaves.size());
    const size_t emptyTile = s.size();
    s += shared;
    for (size_t sb = 0; sb < leaves.size(); ++sb) {
        const uint64_t most = uint64_t{tile} * blockTiles;
        const uint32_t w = static_cast<uint32_t>(std::min<uint64_t>(leaves[sb].width, most));
        const uint32_t h = static_cast<uint32_t>(std::min<uint64_t>(leaves[sb].height, most));
        SidFileWriter::SetBE32(s, dir + 4 * sb, static_cast<uint32_t>(s.size()));
        s += "\xFF\xAC";
        s += std::string(2, '\0');
        const bool empty = w == 0 || h == 0;
        SidFileWriter::BE32(s, empty ? 0 : 1);
        if (empty) continue;
        const size_t entry = s.size();
        for (uint32_t b = 0; b < bands; ++b) SidFileWriter::BE32(s, 0);
        for (uint32_t v : {0u, 0u, w - 1, h - 1}) SidFileWriter::BE32(s, v);
        for (uint32_t b = 0; b < bands; ++b) {
            SidFileWriter::SetBE32(s, entry + 4 * b, static_cast<uint32_t>(s.size()));
            SidFileWriter::BandHeader(s, 1.0f, tile, tile);
            const uint64_t tiles =
                ((uint64_t{w} + tile - 1) / tile) * ((uint64_t{h} + tile - 1) / tile);
            const size_t table = s.size();
            for (uint64_t t = 0; t < tiles; ++t)
                SidFileWriter::BE32(s, static_cast<uint32_t>(emptyTile));
            for (uint64_t t = 0; t < tiles && copies; ++t) {
                SidFileWriter::SetBE32(s, table + 4 * t, static_cast<uint32_t>(s.size()));
                s += shared;
            }
        }
    }
    return s;
}

// A file that declares `side` x `side` pixels (2^30 by default) with empty
// tiles of the largest size there may be, 4096 x 4096, in a block of at
// most 64 x 64 of them at the top-left corner of each subband.
inline std::string SidDeclaredHugeFile(uint32_t bands, uint32_t levels, uint32_t side = 1u << 30) {
    return SidEmptyFile(bands, levels, side, side, 4096, std::string("\xFF\xA3\xFF\xD9", 4), 64);
}

// The crafted file of a slow view: `side` x `side` pixels at `levels`
// levels, every subband one block of at most `blockTiles` x `blockTiles`
// tiles of 4096 x 4096 (the largest there may be) from its top-left corner,
// each tile its own copy of one that codes every place (`values` values,
// then runs of zeros to its end). Every tile a view meets is decoded from
// its start up to the last place the view needs.
inline std::string SidCodedTilesFile(uint32_t bands, uint32_t levels, uint32_t side,
                                     uint32_t blockTiles, uint32_t values = 4096) {
    return SidEmptyFile(bands, levels, side, side, 4096, SidCodedTile(uint64_t{1} << 24, values),
                        blockTiles, true);
}
