#include "formats/sid/sid_decode.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "formats/sid/sid_file.h"
#include "formats/sid/sid_memory.h"
#include "platform/byte_order.h"

float SidLowWeight() {
    return std::bit_cast<float>(0x3F932639u);
}  // 1.149604
float SidHighWeight() {
    return std::bit_cast<float>(0x3F5EAF75u);
}  // 0.8698648

namespace {

void Split(std::vector<SidTreeNode>& nodes, int at, int levels) {
    if (nodes[at].depth >= levels) return;
    for (int i = 0; i < 4; ++i) {
        const SidTreeNode& parent = nodes[at];
        const bool xHigh = i >= 2, yHigh = i & 1;
        SidTreeNode c;
        c.width = xHigh ? parent.width / 2 : parent.width - parent.width / 2;
        c.height = yHigh ? parent.height / 2 : parent.height - parent.height / 2;
        c.weight = parent.weight * (xHigh ? SidHighWeight() : SidLowWeight());
        c.weight = c.weight * (yHigh ? SidHighWeight() : SidLowWeight());
        c.depth = parent.depth + 1;
        nodes.push_back(c);
        nodes[at].child[i] = static_cast<int>(nodes.size()) - 1;
    }
    Split(nodes, nodes[at].child[0], levels);
}

void Number(std::vector<SidTreeNode>& nodes, int at, int* next) {
    SidTreeNode& n = nodes[at];
    if (n.child[0] < 0) {
        n.subband = (*next)++;
        return;
    }
    for (int i : {0, 2, 1, 3}) Number(nodes, nodes[at].child[i], next);
}

int CeilDiv2(int64_t v) {
    return static_cast<int>(v >= 0 ? (v + 1) / 2 : -((-v) / 2));
}

}  // namespace

std::vector<SidTreeNode> SidBuildTree(uint32_t width, uint32_t height, int levels) {
    std::vector<SidTreeNode> nodes;
    if (levels < 0 || levels > 31) return nodes;
    nodes.reserve(4 * static_cast<size_t>(levels) + 1);
    SidTreeNode root;
    root.width = width;
    root.height = height;
    nodes.push_back(root);
    Split(nodes, 0, levels);
    int next = 0;
    Number(nodes, 0, &next);
    return nodes;
}

void SidChildWindow(int parentMin, int parentMax, bool highPass, uint32_t childSize, int* min,
                    int* max) {
    int64_t lo = CeilDiv2(int64_t{parentMin} - (highPass ? 5 : 3));
    // trunc((max + 3) / 2): toward zero, also for windows left of the image.
    const int64_t top = int64_t{parentMax} + 3;
    int64_t hi = top >= 0 ? top / 2 : -((-top) / 2);
    if (lo < 0) lo = 0;
    if (hi > int64_t{childSize} - 1) hi = int64_t{childSize} - 1;
    if (lo > hi) {
        *min = 0;
        *max = -1;
        return;
    }
    *min = static_cast<int>(lo);
    *max = static_cast<int>(hi);
}

int SidHuffman::SymbolCount(const uint8_t counts[16]) {
    int n = 0;
    for (int i = 0; i < 16; ++i) n += counts[i];
    return n;
}

bool SidAssignCodes(const uint8_t counts[16], uint16_t* codes, uint8_t* lengths) {
    // Canonical codes (ISO/IEC 10918-1, Annex C), shortest first; a length
    // with more codes than the room the shorter ones leave is over-subscribed.
    int32_t code = 0;
    int index = 0;
    for (int len = 1; len <= 16; ++len) {
        const int n = counts[len - 1];
        if (int64_t{code} + n > (int64_t{1} << len)) return false;
        for (int k = 0; k < n; ++k, ++index) {
            if (codes) codes[index] = static_cast<uint16_t>(code + k);
            if (lengths) lengths[index] = static_cast<uint8_t>(len);
        }
        code = (code + n) << 1;
    }
    return true;
}

bool SidHuffman::Build(const uint8_t counts[16], const uint8_t* symbols) {
    const int total = SymbolCount(counts);
    if (total > 256) return false;
    uint16_t codes[256];
    if (!SidAssignCodes(counts, codes, nullptr)) return false;
    int index = 0;
    for (int len = 1; len <= 16; ++len) {
        const int n = counts[len - 1];
        count_[len] = n;
        valueIndex_[len] = index;
        minCode_[len] = n ? codes[index] : 0;
        maxCode_[len] = n ? codes[index + n - 1] : -1;
        index += n;
    }
    std::memset(symbols_, 0, sizeof symbols_);
    if (total) std::memcpy(symbols_, symbols, static_cast<size_t>(total));
    return true;
}

float SidDequantise(int32_t q, float t) {
    if (t == 0.0f || q == 0) return 0.0f;
    const float offset = std::bit_cast<float>(0x3EE147AEu);  // 0.44
    const float v = static_cast<float>(q);
    return q > 0 ? (v - offset) * t + 0.5f * t : (v + offset) * t - 0.5f * t;
}

namespace {

// Where place k of a run of `length` (at least 2) samples comes from under
// whole-sample symmetric extension about its first and last samples.
int MirrorIndex(int k, int length) {
    const int period = 2 * (length - 1);
    int i = k % period;
    if (i < 0) i += period;
    return i >= length ? period - i : i;
}

// The four lifting steps of the 9/7 wavelet without its scaling step.
const float kDelta = std::bit_cast<float>(0x3EE31359u);  // 0.4435070
const float kGamma = std::bit_cast<float>(0x3F620675u);  // 0.8829110
const float kBeta = std::bit_cast<float>(0x3D59018Eu);   // 0.05298
const float kAlpha = std::bit_cast<float>(0x3FCB0670u);  // 1.586134

// The lifting steps over `total` lines of n samples, line j at
// lines + j x stride; line `firstLow` and every second one after it are
// low-pass. Synthesis runs the steps in one order, analysis undoes them in
// the other. Each sample sees the same operations whichever way the samples
// are grouped into lines. With `live`, a line whose flag is 0 is all zeros
// and its memory is not read: a step leaves a line alone when both its
// neighbours are such lines (it would add zero), and a line that takes
// something from a neighbour is cleared and flagged first; `zero` is a line
// of n zeros. The number of lines a step changed is returned.
uint64_t Lift(float* lines, int total, size_t stride, int n, int firstLow, bool analysis,
              uint8_t* live = nullptr, const float* zero = nullptr) {
    const int firstHigh = 1 - firstLow;
    uint64_t changed = 0;
    auto step = [&](int first, float k, bool add) {
        for (int j = first + 2; j < total - 1; j += 2) {
            const float* a = lines + static_cast<size_t>(j - 1) * stride;
            float* b = lines + static_cast<size_t>(j) * stride;
            const float* c = lines + static_cast<size_t>(j + 1) * stride;
            if (live) {
                if (!live[j - 1] && !live[j + 1]) continue;
                if (!live[j - 1]) a = zero;
                if (!live[j + 1]) c = zero;
                if (!live[j]) {
                    std::memset(b, 0, sizeof(float) * static_cast<size_t>(n));
                    live[j] = 1;
                }
            }
            ++changed;
            if (add)
                for (int i = 0; i < n; ++i) b[i] += k * (a[i] + c[i]);
            else
                for (int i = 0; i < n; ++i) b[i] -= k * (a[i] + c[i]);
        }
    };
    if (analysis) {
        step(firstHigh, kAlpha, false);
        step(firstLow, kBeta, false);
        step(firstHigh, kGamma, true);
        step(firstLow, kDelta, true);
        return changed;
    }
    step(firstLow, kDelta, false);
    step(firstHigh, kGamma, false);
    step(firstLow, kBeta, true);
    step(firstHigh, kAlpha, true);
    return changed;
}

// One run in place, extended symmetrically about its first and last
// samples; every output inside the run sees only real or mirrored samples.
void LiftRun(float* x, int origin, int length, float* work, bool analysis) {
    if (length <= 0) return;
    if (length == 1) {
        // A lone sample at an odd place is a high-pass one (JPEG 2000 rule).
        if (origin & 1) x[0] = analysis ? x[0] * 2.0f : x[0] / 2.0f;
        return;
    }
    constexpr int m = kSidSynthesisMargin;
    for (int k = -m; k < 0; ++k) work[k + m] = x[MirrorIndex(k, length)];
    std::memcpy(work + m, x, sizeof(float) * static_cast<size_t>(length));
    for (int k = length; k < length + m; ++k) work[k + m] = x[MirrorIndex(k, length)];
    // Index j of work is place origin - m + j: low-pass where that is even.
    Lift(work, length + 2 * m, 1, 1, ((origin - m) & 1) ? 1 : 0, analysis);
    std::memcpy(x, work + m, sizeof(float) * static_cast<size_t>(length));
}

// Lines `stride` floats apart (see SidSynthesizeLines), with the live flags of
// Lift when `live` is set (one per line, margins included); the number of
// line updates made.
uint64_t LiftLines(float* lines, int origin, int length, size_t stride, int n, bool analysis,
                   uint8_t* live = nullptr, const float* zero = nullptr) {
    if (length <= 0) return 0;
    constexpr int m = kSidSynthesisMargin;
    if (length == 1) {
        float* line = lines + static_cast<size_t>(m) * stride;
        if ((origin & 1) && (!live || live[m]))
            for (int i = 0; i < n; ++i) line[i] = analysis ? line[i] * 2.0f : line[i] / 2.0f;
        return 1;
    }
    auto mirror = [&](int k) {
        const int from = MirrorIndex(k, length) + m;
        if (live) {
            live[k + m] = live[from];
            if (!live[from]) return;
        }
        std::memcpy(lines + static_cast<size_t>(k + m) * stride,
                    lines + static_cast<size_t>(from) * stride, sizeof(float) * n);
    };
    for (int k = -m; k < 0; ++k) mirror(k);
    for (int k = length; k < length + m; ++k) mirror(k);
    return Lift(lines, length + 2 * m, stride, n, ((origin - m) & 1) ? 1 : 0, analysis, live, zero);
}

}  // namespace

void SidSynthesize1D(float* x, int origin, int length, float* work) {
    LiftRun(x, origin, length, work, false);
}

void SidSynthesizeLines(float* lines, int origin, int length, size_t stride, int n) {
    LiftLines(lines, origin, length, stride, n, false);
}

void SidAnalyze1D(float* x, int origin, int length, float* work) {
    LiftRun(x, origin, length, work, true);
}

void SidAnalyzeLines(float* lines, int origin, int length, size_t stride, int n) {
    LiftLines(lines, origin, length, stride, n, true);
}

void SidYiqToRgb(float y, float i, float q, float* r, float* g, float* b) {
    const auto& m = kSidYiqToRgb;
    *r = y + m[0][1] * i + m[0][2] * q;
    *g = y + m[1][1] * i + m[1][2] * q;
    *b = y + m[2][1] * i + m[2][2] * q;
}

void SidRgbToYiq(float r, float g, float b, float* y, float* i, float* q) {
    const auto& m = kSidRgbToYiq;
    *y = m[0][0] * r + m[0][1] * g + m[0][2] * b;
    *i = m[1][0] * r + m[1][1] * g + m[1][2] * b;
    *q = m[2][0] * r + m[2][1] * g + m[2][2] * b;
}

namespace {

// Bits of tile data, most significant first, with the 0xFF stuffing undone.
class BitReader {
public:
    explicit BitReader(SidFile* file) : file_(file) {}
    // 0 or 1, or -1 at the end of the tile or the file.
    int Bit() {
        if (bits_ == 0) {
            if (ended_) return -1;
            int b = SidReadByte(file_);
            if (b < 0) return End();
            if (b == 0xFF) {
                const int next = SidReadByte(file_);
                if (next != 0) return End();
            }
            byte_ = b;
            bits_ = 8;
        }
        --bits_;
        return (byte_ >> bits_) & 1;
    }
    // n bits (n <= 16), or -1.
    int32_t Bits(int n) {
        int32_t v = 0;
        for (int i = 0; i < n; ++i) {
            const int b = Bit();
            if (b < 0) return -1;
            v = v << 1 | b;
        }
        return v;
    }

    // Where the reader is between two symbols, and back there.
    void Save(uint64_t* pos, int* byte, int* bits) const {
        *pos = SidTell(file_);
        *byte = byte_;
        *bits = bits_;
    }
    bool Restore(uint64_t pos, int byte, int bits) {
        byte_ = byte;
        bits_ = bits;
        ended_ = false;
        return !SidSeek(file_, static_cast<int64_t>(pos), 0);
    }

private:
    int End() {
        ended_ = true;
        return -1;
    }
    SidFile* file_;
    int byte_ = 0;
    int bits_ = 0;
    bool ended_ = false;
};

}  // namespace

namespace {

// The places of one axis of a tile that a decode keeps: runs of places
// [first, last] of the tile, stored one after the other from `at` on.
struct Pick {
    int first, last, at;
};

// Where place x is stored, or -1 when it is not kept.
int PickIndex(const Pick* picks, int n, int64_t x) {
    if (n <= 8) {
        for (int i = 0; i < n; ++i)
            if (x <= picks[i].last)
                return x >= picks[i].first ? static_cast<int>(picks[i].at + (x - picks[i].first))
                                           : -1;
        return -1;
    }
    const Pick* p =
        std::lower_bound(picks, picks + n, x, [](const Pick& a, int64_t v) { return a.last < v; });
    if (p == picks + n || x < p->first) return -1;
    return static_cast<int>(p->at + (x - p->first));
}

int PickCount(const Pick* picks, int n) {
    return n ? picks[n - 1].at + picks[n - 1].last - picks[n - 1].first + 1 : 0;
}

// How many symbols a tile decodes between two questions whether to go on.
constexpr int kSymbolsPerAsk = 1 << 14;
// The work of one symbol: read bit by bit down the code, it costs about as
// much as four samples dequantised or lifted (besides its byte read).
constexpr uint64_t kWorkPerSymbol = 4;

// A place of a tile's data between two symbols where a later decode can
// start instead of at the tile's beginning: the place reached, and the
// reader's file position and bits in hand. A decode leaves one about every
// kPlacesPerMark places (at whole rows), so a draw whose pieces need rows
// further down a large tile decodes from just before them, not from the
// tile's start each time.
struct TileMark {
    int64_t at = 0;
    uint64_t pos = 0;
    int byte = 0, bits = 0;
};
constexpr int64_t kPlacesPerMark = 1 << 16;

// The non-zero coefficients of a tile from its start, in raster order
// (place, value), as far as one decode went.
struct TileValues {
    std::vector<std::pair<int32_t, int32_t>> values;
    int64_t upTo = 0;  // the places before this one are all known
};

// Where the coefficients a decode keeps go: the picked rows and columns of
// a tile, row-major at `out` (rows `stride` apart). With `live`, a row is
// written only once it gets a non-zero value (its other places are cleared
// then, and live[row] set); without, every kept place is cleared first.
struct TileOut {
    int32_t* out = nullptr;
    int stride = 0;
    uint8_t* live = nullptr;
    TileValues* record = nullptr;  // every non-zero coefficient, when set
    // Marks of the tile so far (in order), added to as the decode goes past
    // the last one, when set; and the mark to start from instead of the
    // tile's beginning.
    std::vector<TileMark>* marks = nullptr;
    const TileMark* from = nullptr;
};

// Decodes a tile's coefficients up to and including place `last` (raster
// order), keeping those on the picked rows and columns. `ask` is asked
// every few thousand symbols; false stops the decode. *empty tells a tile
// that ends at once (nothing coded, `out` left alone).
template <typename Ask>
int DecodeTile(SidFile* file, const SidHuffman& code, int width, int height, const Pick* cols,
               int ncols, const Pick* rows, int nrows, int64_t last, const TileOut& to, bool* empty,
               Ask&& ask) {
    *empty = false;
    if (width < 1 || height < 1) return kSidFailed;
    if (!to.from) {
        if (SidReadByte(file) != 0xFF || SidReadByte(file) != 0xA3) return kSidFailed;
        // A tile that ends at once: nothing coded.
        const uint64_t start = SidTell(file);
        const int first = SidReadByte(file);
        const int second = SidReadByte(file);
        if (first == 0xFF && second > 0) {
            SidSeek(file, static_cast<int64_t>(start), 0);
            *empty = true;
            return kSidOk;
        }
        if (SidSeek(file, static_cast<int64_t>(start), 0)) return kSidFailed;
    }
    // Zeros are not stored one by one: runs of them only move on.
    const int keptColumns = PickCount(cols, ncols), keptRows = PickCount(rows, nrows);
    if (!to.live)
        for (int r = 0; r < keptRows; ++r)
            std::memset(to.out + static_cast<int64_t>(r) * to.stride, 0,
                        sizeof(int32_t) * static_cast<size_t>(keptColumns));
    const int64_t total = int64_t{width} * height;
    const int64_t end = last < total ? last + 1 : total;
    BitReader bits(file);
    int64_t at = 0;
    if (to.from) {
        if (!bits.Restore(to.from->pos, to.from->byte, to.from->bits)) return kSidFailed;
        at = to.from->at;
    }
    // Marks go at whole rows, about kPlacesPerMark places apart.
    const int64_t markEvery = std::max<int64_t>(1, kPlacesPerMark / width) * width;
    int64_t nextMark = INT64_MAX;
    if (to.marks)
        nextMark =
            to.marks->empty() ? markEvery : (to.marks->back().at / markEvery + 1) * markEvery;
    int64_t row = -1;
    int rowAt = -1;
    auto store = [&](int32_t v) {
        if (to.record && v != 0) to.record->values.push_back({static_cast<int32_t>(at), v});
        const int64_t r = at / width;
        if (r != row) {
            row = r;
            rowAt = PickIndex(rows, nrows, r);
        }
        if (rowAt >= 0 && v != 0) {
            const int c = PickIndex(cols, ncols, at - r * width);
            if (c >= 0) {
                int32_t* line = to.out + static_cast<int64_t>(rowAt) * to.stride;
                if (to.live && !to.live[rowAt]) {
                    std::memset(line, 0, sizeof(int32_t) * static_cast<size_t>(keptColumns));
                    to.live[rowAt] = 1;
                }
                line[c] = v;
            }
        }
        ++at;
    };
    int symbols = 0;
    while (at < end) {
        if (at >= nextMark) {
            TileMark m;
            m.at = at;
            bits.Save(&m.pos, &m.byte, &m.bits);
            to.marks->push_back(m);
            nextMark = (at / markEvery + 1) * markEvery;
        }
        if (++symbols == kSymbolsPerAsk) {
            SidAddWork(static_cast<uint64_t>(symbols) * kWorkPerSymbol);
            symbols = 0;
            if (!ask()) return kSidStopped;
        }
        const int symbol = code.Decode([&] { return bits.Bit(); });
        if (symbol < 0) return kSidFailed;
        int64_t zeros = 0;
        if (symbol <= 100) {
            zeros = symbol;
        } else if (symbol == 105 || symbol == 106) {
            zeros = bits.Bits(symbol == 105 ? 8 : 16);
            if (zeros < 0) return kSidFailed;
        } else if (symbol >= 101 && symbol <= 104) {
            const int32_t v = bits.Bits(symbol <= 102 ? 8 : 16);
            if (v < 0) return kSidFailed;
            store(symbol & 1 ? v : -v);
            continue;
        } else {
            store(symbol - 180);
            continue;
        }
        if (zeros > total - at) return kSidFailed;
        at += zeros;
    }
    if (to.record) to.record->upTo = std::min(at, total);
    SidAddWork(static_cast<uint64_t>(symbols) * kWorkPerSymbol);
    return kSidOk;
}

}  // namespace

int SidDecodeTileCoefficients(SidFile* file, const SidHuffman& code, int width, int height, int c0,
                              int c1, int r0, int r1, int32_t* out, int outStride) {
    const Pick cols{c0, c1, 0}, rows{r0, r1, 0};
    const bool any = c0 <= c1 && r0 <= r1;
    TileOut to;
    to.out = out;
    to.stride = outStride;
    bool empty;
    return DecodeTile(file, code, width, height, &cols, any ? 1 : 0, &rows, any ? 1 : 0, INT64_MAX,
                      to, &empty, [] { return true; });
}

int SidReadSubbandRecord(SidFile* file, uint32_t bands, int subband, SidSubbandRecord* record) {
    *record = SidSubbandRecord{};
    uint32_t at;
    if (subband < 0 || SidSeek(file, 23 + 4 * int64_t{subband}, 0) || SidReadBE32(file, &at))
        return kSidFailed;
    if (at >= SidFileSize(file) || SidSeek(file, at, 0)) return kSidFailed;
    if (SidReadByte(file) != 0xFF || SidReadByte(file) != 0xAC) return kSidFailed;
    const int px = SidReadByte(file), py = SidReadByte(file);
    uint32_t blocks;
    if (px < 0 || py < 0 || SidReadBE32(file, &blocks)) return kSidFailed;
    const uint64_t entry = (uint64_t{bands} + 4) * 4;
    if (blocks > (SidFileSize(file) - SidTell(file)) / entry) return kSidFailed;
    record->offset = at;
    record->phaseX = static_cast<uint8_t>(px);
    record->phaseY = static_cast<uint8_t>(py);
    record->blocks = blocks;
    return kSidOk;
}

int SidReadBlockEntry(SidFile* file, uint32_t bands, const SidSubbandRecord& record, uint32_t i,
                      uint32_t width, uint32_t height, SidBlockEntry* block) {
    *block = SidBlockEntry{};
    if (i >= record.blocks || bands > 3) return kSidFailed;
    const uint64_t at = record.offset + 8 + uint64_t{i} * (uint64_t{bands} + 4) * 4;
    if (SidSeek(file, static_cast<int64_t>(at), 0)) return kSidFailed;
    for (uint32_t b = 0; b < bands; ++b) {
        if (SidReadBE32(file, &block->bandOffset[b])) return kSidFailed;
        if (block->bandOffset[b] >= SidFileSize(file)) return kSidFailed;
    }
    if (SidReadBE32(file, &block->firstColumn) || SidReadBE32(file, &block->firstRow) ||
        SidReadBE32(file, &block->lastColumn) || SidReadBE32(file, &block->lastRow))
        return kSidFailed;
    if (block->firstColumn > block->lastColumn || block->lastColumn >= width ||
        block->firstRow > block->lastRow || block->lastRow >= height)
        return kSidFailed;
    return kSidOk;
}

int SidReadBandData(SidFile* file, uint64_t offset, const SidBlockEntry& block, SidBandData* data) {
    if (offset == 0 || offset >= SidFileSize(file) ||
        SidSeek(file, static_cast<int64_t>(offset), 0))
        return kSidFailed;
    if (SidReadByte(file) != 0xFF || SidReadByte(file) != 0xAA) return kSidFailed;
    uint8_t counts[16];
    uint8_t symbols[256];
    if (SidRead(counts, 1, 16, file) != 16) return kSidFailed;
    const int n = SidHuffman::SymbolCount(counts);
    if (n > 256 ||
        (n && SidRead(symbols, 1, static_cast<size_t>(n), file) != static_cast<size_t>(n)))
        return kSidFailed;
    if (!data->code.Build(counts, symbols)) return kSidFailed;
    uint8_t quant[4];
    if (SidRead(quant, 1, 4, file) != 4 || SidReadBE32(file, &data->tileWidth) ||
        SidReadBE32(file, &data->tileHeight))
        return kSidFailed;
    data->quantisation = byte_order::LoadBeFloat(quant);
    if (!std::isfinite(data->quantisation)) return kSidFailed;
    if (data->tileWidth < 1 || data->tileHeight < 1 ||
        uint64_t{data->tileWidth} * data->tileHeight > kSidMaxTileCoefficients)
        return kSidFailed;
    const uint64_t bw = uint64_t{block.lastColumn} - block.firstColumn + 1;
    const uint64_t bh = uint64_t{block.lastRow} - block.firstRow + 1;
    const uint64_t across = (bw + data->tileWidth - 1) / data->tileWidth;
    const uint64_t down = (bh + data->tileHeight - 1) / data->tileHeight;
    data->tileTable = SidTell(file);
    const uint64_t room = (SidFileSize(file) - data->tileTable) / 4;
    if (across > room || down > room / across) return kSidFailed;
    data->tilesAcross = static_cast<uint32_t>(across);
    data->tilesDown = static_cast<uint32_t>(down);
    return kSidOk;
}

int SidReadTileOffset(SidFile* file, const SidBandData& data, uint32_t i, uint64_t* offset) {
    if (uint64_t{i} >= uint64_t{data.tilesAcross} * data.tilesDown) return kSidFailed;
    uint32_t at;
    if (SidSeek(file, static_cast<int64_t>(data.tileTable + 4ull * i), 0) || SidReadBE32(file, &at))
        return kSidFailed;
    if (at >= SidFileSize(file)) return kSidFailed;
    *offset = at;
    return kSidOk;
}

// ---- decoding a view ----

float SidDither(uint32_t x, uint32_t y) {
    // The encoder's noise table is 128 x 128; only these first values are
    // known, and the rest count as zero (they leave the quantisation noise
    // as it is instead of adding a guess of our own).
    static const float row0[10] = {-0.164586f, 0.124951f, -0.201814f, 0.185233f, 0.038652f,
                                   0.1429f,    0.096097f, -0.065617f, 0.186952f, 0.122548f};
    static const float row1[4] = {0.178876f, 0.144467f, 0.039238f, -0.200255f};
    x %= 128;
    y %= 128;
    if (y == 0 && x < 10) return row0[x];
    if (y == 1 && x < 4) return row1[x];
    return 0.0f;
}

namespace {

// The places of one axis that a node needs: sorted runs [first, last] that
// neither overlap nor touch, stored one after the other (`at` is where a
// run's first place goes). A whole window is one run; a reduced view needs
// its sampled places and, down the tree, the filter margins around them.
// Runs at most kJoinGap places apart are joined: the places between cost
// less than the margins each run is rebuilt with (measured on the sample
// chart's reduced views: larger gaps cost more when joined).
constexpr int kJoinGap = 2;

struct Span {
    int first, last, at;
    bool operator==(const Span&) const = default;
};

class Axis {
public:
    void Clear() {
        spans_.clear();
        count_ = 0;
    }
    // Adds [first, last]; runs come in the order of their first places.
    void Add(int first, int last) {
        if (!spans_.empty() && int64_t{first} <= int64_t{spans_.back().last} + 1 + kJoinGap) {
            if (last > spans_.back().last) {
                count_ += last - spans_.back().last;
                spans_.back().last = last;
            }
            return;
        }
        spans_.push_back({first, last, count_});
        count_ += last - first + 1;
    }
    int Count() const { return count_; }
    bool Empty() const { return count_ == 0; }
    const std::vector<Span>& Spans() const { return spans_; }
    // Where place x is stored, or -1 when it is not needed.
    int Index(int64_t x) const {
        const auto s = std::lower_bound(spans_.begin(), spans_.end(), x,
                                        [](const Span& a, int64_t v) { return a.last < v; });
        if (s == spans_.end() || x < s->first) return -1;
        return static_cast<int>(s->at + (x - s->first));
    }
    // True when some needed place lies in [first, last].
    bool Meets(int64_t first, int64_t last) const {
        const auto s = std::lower_bound(spans_.begin(), spans_.end(), first,
                                        [](const Span& a, int64_t v) { return a.last < v; });
        return s != spans_.end() && s->first <= last;
    }
    bool operator==(const Axis& o) const { return count_ == o.count_ && spans_ == o.spans_; }

private:
    std::vector<Span> spans_;
    int count_ = 0;
};

// The places a child needs of a parent's, with the synthesis margins,
// clipped to the child's size.
void DeriveAxis(const Axis& parent, bool highPass, uint32_t childSize, Axis* child) {
    child->Clear();
    for (const Span& s : parent.Spans()) {
        int lo, hi;
        SidChildWindow(s.first, s.last, highPass, childSize, &lo, &hi);
        if (lo <= hi) child->Add(lo, hi);
    }
}

// A float array from the decode heap.
float* Floats(int64_t n) {
    if (n <= 0) n = 1;
    return static_cast<float*>(SidAlloc(static_cast<size_t>(n) * sizeof(float)));
}

// The file of one decode, closed on every way out.
struct FileCloser {
    SidFile* f = nullptr;
    ~FileCloser() { SidCloseFile(f); }
};

// How one run of a parent's places is rebuilt: the interleaved run of
// child samples (its first place and length) and where the low- and
// high-pass samples it takes begin in their children (first place and where
// it is stored; -1 for none).
struct RunPlan {
    int first = 0, length = 0;
    int low0 = 0, lowAt = -1;
    int high0 = 0, highAt = -1;
};

// Tiles by where they are and how they are read.
struct TileKey {
    uint64_t offset;
    uint32_t bandAt;
    int width, height;
    bool operator<(const TileKey& o) const {
        return std::tie(offset, bandAt, width, height) <
               std::tie(o.offset, o.bandAt, o.width, o.height);
    }
};

// The values of them all kept at most.
constexpr size_t kTileValuesKept = size_t{1} << 20;

}  // namespace

// The marks of a tile, and whether its values are too many to keep.
struct TileMarks {
    std::vector<TileMark> marks;
    bool unkept = false;
};

// The marks of them all kept at most.
constexpr size_t kTileMarksKept = size_t{1} << 18;

struct SidTileMemoScope::Memo {
    std::map<TileKey, TileValues> tiles;
    size_t kept = 0;
    std::map<TileKey, TileMarks> marks;
    size_t marksKept = 0;
    std::string path;  // of the file the tiles are from, with its size
    uint64_t size = 0;
};

namespace {

thread_local SidTileMemoScope::Memo* t_memo = nullptr;

// The scope's tiles when they are of this file (else they are dropped for
// this file's), or none.
SidTileMemoScope::Memo* ScopeMemo(const char* path, uint64_t size) {
    SidTileMemoScope::Memo* m = t_memo;
    if (!m) return nullptr;
    if (m->path != path || m->size != size) {
        m->tiles.clear();
        m->kept = 0;
        m->marks.clear();
        m->marksKept = 0;
        m->path = path;
        m->size = size;
    }
    return m;
}

class RegionDecoder {
public:
    RegionDecoder(SidFile* file, const SidHeader& header, int level, const SidProgress& progress,
                  SidTileMemoScope::Memo* memo, uint64_t budget)
        : file_(file),
          header_(header),
          level_(level),
          progress_(progress),
          memo_(memo ? memo : &ownTiles_),
          tiles_(memo_->tiles),
          tileValuesKept_(memo_->kept),
          workStart_(SidWorkDone()),
          budget_(budget) {
        const float levelGain = static_cast<float>(std::pow(1.5133294761940657, level));
        levelScale_ = 1.0f / levelGain;
    }

    bool BuildTree() {
        tree_ = SidBuildTree(header_.width, header_.height, static_cast<int>(header_.levels));
        if (tree_.empty()) return false;
        root_ = 0;
        for (int i = 0; i < level_; ++i) {
            root_ = tree_[root_].child[0];
            if (root_ < 0) return false;
        }
        cols_.assign(tree_.size(), Axis{});
        rows_.assign(tree_.size(), Axis{});
        samples_.assign(tree_.size(), nullptr);
        live_.assign(tree_.size(), {});
        return true;
    }

    // Decodes one band at the needed places of the level (inside it); the
    // samples, row by row over the needed rows and columns, come out in *out.
    int DecodeBand(int band, const Axis& cols, const Axis& rows, float** out) {
        band_ = band;
        cols_[root_] = cols;
        rows_[root_] = rows;
        SetAxes(root_);
        const int status = DecodeNode(root_);
        if (status != kSidOk) return status;
        // The rows that stayed zero are written out for the caller.
        const std::vector<uint8_t>& live = live_[root_];
        for (size_t r = 0; r < live.size(); ++r)
            if (!live[r])
                std::memset(samples_[root_] + r * static_cast<size_t>(cols.Count()), 0,
                            sizeof(float) * static_cast<size_t>(cols.Count()));
        *out = samples_[root_];
        samples_[root_] = nullptr;
        return kSidOk;
    }

    // False when the caller asks to stop or the work passed the budget.
    bool Ask(int done, int total) {
        if (SidWorkDone() - workStart_ > budget_) {
            tooCostly_ = true;
            return false;
        }
        return !progress_ || progress_(done, total) == 0;
    }
    // A stop that came from the budget.
    int StopStatus() const { return tooCostly_ ? kSidTooCostly : kSidStopped; }

private:
    void SetAxes(int node) {
        const SidTreeNode& n = tree_[node];
        if (n.child[0] < 0) return;
        for (int i = 0; i < 4; ++i) {
            const int c = n.child[i];
            DeriveAxis(cols_[node], i >= 2, tree_[c].width, &cols_[c]);
            DeriveAxis(rows_[node], (i & 1) != 0, tree_[c].height, &rows_[c]);
            SetAxes(c);
        }
    }

    bool Needed(int node) const { return !cols_[node].Empty() && !rows_[node].Empty(); }

    int DecodeNode(int node) {
        if (!Needed(node)) return kSidOk;
        const SidTreeNode& n = tree_[node];
        if (n.child[0] < 0) return DecodeLeaf(node);
        for (int i = 0; i < 4; ++i) {
            const int status = DecodeNode(n.child[i]);
            if (status != kSidOk) return status;
        }
        return Rebuild(node);
    }

    int DecodeLeaf(int node) {
        const SidTreeNode& n = tree_[node];
        const Axis& cols = cols_[node];
        const Axis& rows = rows_[node];
        // Rows are written when some value of theirs is not zero; the others
        // are never read (their flag in live_ says they are zero).
        float* out = Floats(int64_t{cols.Count()} * rows.Count());
        if (!out) return kSidFailed;
        samples_[node] = out;
        live_[node].assign(static_cast<size_t>(rows.Count()), 0);
        SidSubbandRecord record;
        if (SidReadSubbandRecord(file_, header_.bands, n.subband, &record) != kSidOk)
            return kSidFailed;
        for (uint32_t i = 0; i < record.blocks; ++i) {
            if ((i & 4095) == 4095 &&
                !Ask(static_cast<int>(i >> 12), static_cast<int>(record.blocks >> 12)))
                return kSidStopped;
            SidBlockEntry block;
            if (SidReadBlockEntry(file_, header_.bands, record, i, n.width, n.height, &block) !=
                kSidOk)
                return kSidFailed;
            if (!cols.Meets(block.firstColumn, block.lastColumn) ||
                !rows.Meets(block.firstRow, block.lastRow))
                continue;
            const uint32_t at = block.bandOffset[band_];
            if (at == 0) continue;
            const int status = DecodeBlock(node, record, block, at, out);
            if (status != kSidOk) return status;
        }
        return kSidOk;
    }

    // The tiles of one axis of a block (from `origin`, `size` places each,
    // up to `last`) that hold needed places, in order.
    static void NeededTiles(const Axis& axis, int64_t origin, int64_t last, int64_t size,
                            std::vector<uint32_t>* tiles) {
        tiles->clear();
        for (const Span& s : axis.Spans()) {
            const int64_t a = std::max<int64_t>(s.first, origin),
                          b = std::min<int64_t>(s.last, last);
            if (a > b) continue;
            for (int64_t t = (a - origin) / size; t <= (b - origin) / size; ++t)
                if (tiles->empty() || tiles->back() < t) tiles->push_back(static_cast<uint32_t>(t));
        }
    }

    // The needed places of an axis inside [first, last] as picks relative to
    // `first`, stored from 0; *stored is where the first of them is stored in
    // the axis (they follow one another there).
    static void TilePicks(const Axis& axis, int64_t first, int64_t last, std::vector<Pick>* picks,
                          int* stored) {
        picks->clear();
        *stored = -1;
        int at = 0;
        for (const Span& s : axis.Spans()) {
            const int64_t a = std::max<int64_t>(s.first, first),
                          b = std::min<int64_t>(s.last, last);
            if (a > b) continue;
            if (*stored < 0) *stored = static_cast<int>(s.at + (a - s.first));
            picks->push_back({static_cast<int>(a - first), static_cast<int>(b - first), at});
            at += static_cast<int>(b - a + 1);
        }
    }

    int DecodeBlock(int node, const SidSubbandRecord& record, const SidBlockEntry& block,
                    uint32_t at, float* out) {
        const SidTreeNode& n = tree_[node];
        const Axis& cols = cols_[node];
        const Axis& rows = rows_[node];
        SidBandData data;
        if (SidReadBandData(file_, at, block, &data) != kSidOk) return kSidFailed;
        const float step = levelScale_ / n.weight * data.quantisation;
        // The tiles that hold needed places.
        const int64_t bc0 = block.firstColumn, br0 = block.firstRow;
        const int64_t tw = data.tileWidth, th = data.tileHeight;
        NeededTiles(cols, bc0, block.lastColumn, tw, &tileColumns_);
        NeededTiles(rows, br0, block.lastRow, th, &tileRows_);
        const int ncols = cols.Count();
        for (uint32_t ty : tileRows_) {
            for (uint32_t tx : tileColumns_) {
                const int64_t tc0 = bc0 + tx * tw, tr0 = br0 + ty * th;
                const int64_t tc1 = std::min<int64_t>(tc0 + tw - 1, block.lastColumn);
                const int64_t tr1 = std::min<int64_t>(tr0 + th - 1, block.lastRow);
                int colAt, rowAt;
                TilePicks(cols, tc0, tc1, &colPicks_, &colAt);
                TilePicks(rows, tr0, tr1, &rowPicks_, &rowAt);
                const int kc = PickCount(colPicks_.data(), static_cast<int>(colPicks_.size()));
                const int kr = PickCount(rowPicks_.data(), static_cast<int>(rowPicks_.size()));
                if (kc == 0 || kr == 0) continue;
                uint64_t offset;
                if (SidReadTileOffset(file_, data,
                                      static_cast<uint32_t>(uint64_t{ty} * data.tilesAcross + tx),
                                      &offset) != kSidOk)
                    return kSidFailed;
                auto* q =
                    static_cast<int32_t*>(SidAlloc(static_cast<size_t>(kc) * kr * sizeof(int32_t)));
                if (!q) return kSidFailed;
                tileLive_.assign(static_cast<size_t>(kr), 0);
                const int status =
                    TileCoefficients(data, at, offset, static_cast<int>(tc1 - tc0 + 1),
                                     static_cast<int>(tr1 - tr0 + 1), q, kc);
                if (status != kSidOk) return status;
                // Rows whose coefficients are all zero give zeros, which a row
                // not yet written holds already; the dither of the first band
                // does not, and a step that is not finite turns zeros into NaN.
                const bool finite = std::isfinite(step);
                std::vector<uint8_t>& leafLive = live_[node];
                for (const Pick& rp : rowPicks_) {
                    for (int r = rp.first; r <= rp.last; ++r) {
                        const int local = rp.at + (r - rp.first);
                        if (!Ask(local, kr)) return kSidStopped;
                        const uint32_t y = static_cast<uint32_t>(tr0 + r);
                        const size_t leafRow = static_cast<size_t>(rowAt + local);
                        const bool coded = tileLive_[static_cast<size_t>(local)] != 0;
                        const bool dither = band_ == 0 && (y + record.phaseY) % 128 <= 1;
                        if (!coded && !dither && finite && !leafLive[leafRow]) continue;
                        if (!leafLive[leafRow]) {
                            std::memset(out + leafRow * static_cast<size_t>(ncols), 0,
                                        sizeof(float) * static_cast<size_t>(ncols));
                            leafLive[leafRow] = 1;
                        }
                        float* dst = out + static_cast<int64_t>(leafRow) * ncols + colAt;
                        const int32_t* src = q + static_cast<int64_t>(local) * kc;
                        for (const Pick& cp : colPicks_) {
                            for (int c = cp.first; c <= cp.last; ++c) {
                                const int k = cp.at + (c - cp.first);
                                float v = SidDequantise(coded ? src[k] : 0, step);
                                // The first band was coded with dither added.
                                if (band_ == 0)
                                    v = v - step * SidDither(static_cast<uint32_t>(tc0 + c) +
                                                                 record.phaseX,
                                                             y + record.phaseY);
                                dst[k] = v;
                            }
                        }
                        SidAddWork(static_cast<uint64_t>(kc));
                    }
                }
                SidFree(q);
            }
        }
        return kSidOk;
    }

    // The picked coefficients of the tile at `offset` (of the band data at
    // `bandAt`) into q (rows kc apart, written where tileLive_ says a row
    // has a value that is not zero). A tile is decoded up to the last place
    // the view needs; a tile that many entries share (a file may point every
    // entry at one tile) is decoded once and its values looked up after.
    int TileCoefficients(const SidBandData& data, uint32_t bandAt, uint64_t offset, int width,
                         int height, int32_t* q, int kc) {
        const int64_t last = int64_t{rowPicks_.back().last} * width + colPicks_.back().last;
        const TileKey key{offset, bandAt, width, height};
        const auto known = tiles_.find(key);
        auto marked = memo_->marks.find(key);
        if (known != tiles_.end() && known->second.upTo > last) {
            // Each picked row's values from the list, by place: a row without
            // any costs one look, a picked run of columns one more and one
            // for each value in it.
            const auto& values = known->second.values;
            const auto from = [&](int64_t place) {
                return std::lower_bound(
                    values.begin(), values.end(), place,
                    [](const std::pair<int32_t, int32_t>& e, int64_t p) { return e.first < p; });
            };
            uint64_t looked = 0;
            for (const Pick& rp : rowPicks_)
                for (int r = rp.first; r <= rp.last; ++r) {
                    const int local = rp.at + (r - rp.first);
                    const int64_t rowStart = int64_t{r} * width;
                    ++looked;
                    const auto any = from(rowStart + colPicks_.front().first);
                    if (any == values.end() || any->first > rowStart + colPicks_.back().last)
                        continue;
                    int32_t* line = q + static_cast<int64_t>(local) * kc;
                    for (const Pick& cp : colPicks_) {
                        ++looked;
                        for (auto v = from(rowStart + cp.first);
                             v != values.end() && v->first <= rowStart + cp.last; ++v) {
                            ++looked;
                            if (!tileLive_[static_cast<size_t>(local)]) {
                                std::memset(line, 0, sizeof(int32_t) * static_cast<size_t>(kc));
                                tileLive_[static_cast<size_t>(local)] = 1;
                            }
                            line[cp.at + (v->first - rowStart - cp.first)] = v->second;
                        }
                    }
                }
            SidAddWork(looked);
            return kSidOk;
        }
        if (SidSeek(file_, static_cast<int64_t>(offset), 0)) return kSidFailed;
        TileOut to;
        to.out = q;
        to.stride = kc;
        to.live = tileLive_.data();
        // The tile's marks, kept for the decodes after this one.
        std::vector<TileMark> newMarks;
        const bool marking = memo_->marksKept < kTileMarksKept;
        if (marking) to.marks = marked != memo_->marks.end() ? &marked->second.marks : &newMarks;
        const size_t marksBefore = to.marks ? to.marks->size() : 0;
        const auto keepMarks = [&] {
            if (!to.marks) return;
            memo_->marksKept += to.marks->size() - marksBefore;
            if (to.marks == &newMarks && !newMarks.empty())
                marked = memo_->marks.emplace(key, TileMarks{std::move(newMarks), false}).first;
        };
        const int64_t firstNeeded =
            int64_t{rowPicks_.front().first} * width + colPicks_.front().first;
        // Values that cannot be kept: the decode starts at the last mark
        // before the first place needed.
        const auto fromMark = [&](TileOut* t) {
            t->from = nullptr;
            if (marked == memo_->marks.end()) return;
            const std::vector<TileMark>& m = marked->second.marks;
            auto after = std::upper_bound(m.begin(), m.end(), firstNeeded,
                                          [](int64_t v, const TileMark& k) { return v < k.at; });
            if (after != m.begin()) t->from = &*(after - 1);
        };
        const bool unkept = marked != memo_->marks.end() && marked->second.unkept;
        if (unkept || tileValuesKept_ >= kTileValuesKept) {
            fromMark(&to);
            // The marks may grow while one of them is in use: copied first.
            const TileMark start = to.from ? *to.from : TileMark{};
            if (to.from) to.from = &start;
            bool empty;
            const int status = DecodeTile(file_, data.code, width, height, colPicks_.data(),
                                          static_cast<int>(colPicks_.size()), rowPicks_.data(),
                                          static_cast<int>(rowPicks_.size()), last, to, &empty,
                                          [&] { return Ask(0, 0); });
            keepMarks();
            return status;
        }
        TileValues record;
        to.record = &record;
        // A tile met again further on than it was decoded is decoded to its
        // end this time, so that it is decoded at most twice.
        const int64_t upTo = known != tiles_.end() ? INT64_MAX : last;
        bool empty, full = false;
        const int status = DecodeTile(file_, data.code, width, height, colPicks_.data(),
                                      static_cast<int>(colPicks_.size()), rowPicks_.data(),
                                      static_cast<int>(rowPicks_.size()), upTo, to, &empty, [&] {
                                          if (!Ask(0, 0)) return false;
                                          full = record.values.size() > kTileValuesKept;
                                          return !full;
                                      });
        keepMarks();
        if (status == kSidStopped && full) {
            // Too many values to keep: decoded again without them, from the
            // last mark before the places needed, and so from then on.
            tileLive_.assign(tileLive_.size(), 0);
            if (SidSeek(file_, static_cast<int64_t>(offset), 0)) return kSidFailed;
            to.record = nullptr;
            if (marked == memo_->marks.end()) marked = memo_->marks.emplace(key, TileMarks{}).first;
            marked->second.unkept = true;
            to.marks = memo_->marksKept < kTileMarksKept ? &marked->second.marks : nullptr;
            fromMark(&to);
            const TileMark start = to.from ? *to.from : TileMark{};
            if (to.from) to.from = &start;
            const size_t before = to.marks ? to.marks->size() : 0;
            const int again = DecodeTile(file_, data.code, width, height, colPicks_.data(),
                                         static_cast<int>(colPicks_.size()), rowPicks_.data(),
                                         static_cast<int>(rowPicks_.size()), last, to, &empty,
                                         [&] { return Ask(0, 0); });
            if (to.marks) memo_->marksKept += to.marks->size() - before;
            return again;
        }
        if (status != kSidOk) return status;
        if (empty) record.upTo = int64_t{width} * height;
        // A tile counts for a few values more than it holds: its entry.
        tileValuesKept_ += record.values.size() + 16;
        if (known != tiles_.end()) tileValuesKept_ -= known->second.values.size() + 16;
        tiles_[key] = std::move(record);
        return kSidOk;
    }

    // One interleaved run: `low` samples at even places, `high` at odd
    // ones, from their windows [lo0, lo1] and [hi0, hi1] (either may be
    // empty). The run's first place and length, or false when the two do not
    // make one unbroken run covering [want0, want1].
    static bool Run(int lo0, int lo1, int hi0, int hi1, int want0, int want1, int* first,
                    int* length) {
        const bool hasLow = lo0 <= lo1, hasHigh = hi0 <= hi1;
        if (!hasLow && !hasHigh) return false;
        int64_t s = INT64_MAX, e = INT64_MIN;
        if (hasLow)
            s = std::min<int64_t>(s, 2 * int64_t{lo0}), e = std::max<int64_t>(e, 2 * int64_t{lo1});
        if (hasHigh)
            s = std::min<int64_t>(s, 2 * int64_t{hi0} + 1),
            e = std::max<int64_t>(e, 2 * int64_t{hi1} + 1);
        // Every even place of the run from `low`, every odd one from `high`.
        const int64_t evenFirst = (s + 1) / 2, evenLast = e / 2;
        const int64_t oddFirst = s / 2, oddLast = (e - 1) >> 1;  // k of place 2k + 1
        if (evenFirst <= evenLast && (!hasLow || evenFirst != lo0 || evenLast != lo1)) return false;
        if (oddFirst <= oddLast && (!hasHigh || oddFirst != hi0 || oddLast != hi1)) return false;
        if (want0 < s || want1 > e) return false;
        *first = static_cast<int>(s);
        *length = static_cast<int>(e - s + 1);
        return true;
    }

    // The plan of a parent's run of places from its low- and high-pass
    // children on that axis; false when their samples cannot rebuild it.
    static bool Plan(const Span& want, const Axis& low, uint32_t lowSize, const Axis& high,
                     uint32_t highSize, RunPlan* p) {
        int l0, l1, h0, h1;
        SidChildWindow(want.first, want.last, false, lowSize, &l0, &l1);
        SidChildWindow(want.first, want.last, true, highSize, &h0, &h1);
        if (!Run(l0, l1, h0, h1, want.first, want.last, &p->first, &p->length)) return false;
        p->low0 = l0;
        p->high0 = h0;
        p->lowAt = l0 <= l1 ? low.Index(l0) : -1;
        p->highAt = h0 <= h1 ? high.Index(h0) : -1;
        // The children hold every sample of the run, one after the other.
        if (l0 <= l1 && (p->lowAt < 0 || low.Index(l1) != p->lowAt + (l1 - l0))) return false;
        if (h0 <= h1 && (p->highAt < 0 || high.Index(h1) != p->highAt + (h1 - h0))) return false;
        return true;
    }

    int Rebuild(int node) {
        const SidTreeNode& n = tree_[node];
        const Axis& cols = cols_[node];
        const Axis& rows = rows_[node];
        const int* child = n.child;
        // Children 0 and 1 share their columns, 2 and 3 theirs.
        if (!(cols_[child[0]] == cols_[child[1]]) || !(cols_[child[2]] == cols_[child[3]]))
            return kSidFailed;
        constexpr int m = kSidSynthesisMargin;
        const int nr = rows.Count(), nc = cols.Count();

        // Columns: the x-low and the x-high children, each synthesised down
        // its columns a whole row of samples at a time, over the node's rows.
        // Rows of zeros (live_ 0) are neither read nor written: a lifting
        // step over zeros adds nothing.
        const float* columns[2] = {nullptr, nullptr};
        int width[2] = {0, 0};
        for (int g = 0; g < 2; ++g) {
            const int lo = child[2 * g], hi = child[2 * g + 1];
            const int ncol = cols_[lo].Count();
            width[g] = ncol;
            columnLive_[g].assign(static_cast<size_t>(nr), 0);
            if (ncol == 0) continue;
            const size_t line = static_cast<size_t>(ncol);
            plans_.clear();
            int longest = 0;
            for (const Span& s : rows.Spans()) {
                RunPlan p;
                if (!Plan(s, rows_[lo], tree_[lo].height, rows_[hi], tree_[hi].height, &p))
                    return kSidFailed;
                plans_.push_back(p);
                longest = std::max(longest, p.length);
            }
            float* lines = Floats((int64_t{longest} + 2 * m) * ncol);
            float* zero = static_cast<float*>(SidCalloc(line, sizeof(float)));
            if (!lines || !zero) return kSidFailed;
            lineLive_.resize(static_cast<size_t>(longest) + 2 * m);
            // The node's rows of these columns. With one run of rows the
            // lines themselves hold them; otherwise each run is copied out.
            const bool one = plans_.size() == 1;
            float* kept = one ? nullptr : Floats(int64_t{nr} * ncol);
            if (!one && !kept) return kSidFailed;
            for (size_t i = 0; i < plans_.size(); ++i) {
                if (!Ask(g, 2)) return kSidStopped;
                const RunPlan& p = plans_[i];
                const Span& s = rows.Spans()[i];
                bool any = false;
                for (int k = 0; k < p.length; ++k) {
                    const int place = p.first + k;
                    const int c = (place & 1) ? hi : lo;
                    const int64_t row = (place & 1) ? int64_t{p.highAt} + (place - 1) / 2 - p.high0
                                                    : int64_t{p.lowAt} + place / 2 - p.low0;
                    const uint8_t on = live_[c][static_cast<size_t>(row)];
                    lineLive_[static_cast<size_t>(k + m)] = on;
                    if (!on) continue;
                    any = true;
                    std::memcpy(lines + (k + m) * line, samples_[c] + row * ncol,
                                sizeof(float) * line);
                }
                uint8_t* live = lineLive_.data();
                if (any)
                    SidAddWork(LiftLines(lines, p.first, p.length, line, ncol, false, live, zero) *
                               line);
                else
                    std::fill(lineLive_.begin(), lineLive_.end(), uint8_t{0});
                const int64_t from = s.first - p.first + m;
                const int count = s.last - s.first + 1;
                for (int r = 0; r < count; ++r)
                    columnLive_[g][static_cast<size_t>(s.at + r)] = live[from + r];
                if (one) {
                    kept = lines + from * static_cast<int64_t>(line);
                } else {
                    for (int r = 0; r < count; ++r)
                        if (live[from + r])
                            std::memcpy(kept + (int64_t{s.at} + r) * ncol,
                                        lines + (from + r) * line, sizeof(float) * line);
                }
            }
            SidFree(zero);
            if (one) {
                columnBlocks_[g] = lines;
            } else {
                SidFree(lines);
                columnBlocks_[g] = kept;
            }
            columns[g] = kept;
        }
        for (int i = 0; i < 4; ++i) {
            SidFree(samples_[child[i]]);
            samples_[child[i]] = nullptr;
            live_[child[i]] = {};
        }

        // Rows: x-low columns at even places, x-high at odd ones.
        plans_.clear();
        int longest = 0;
        for (const Span& s : cols.Spans()) {
            RunPlan p;
            if (!Plan(s, cols_[child[0]], tree_[child[0]].width, cols_[child[2]],
                      tree_[child[2]].width, &p))
                return kSidFailed;
            plans_.push_back(p);
            longest = std::max(longest, p.length);
        }
        float* out = Floats(int64_t{nr} * nc);
        float* run = Floats(longest);
        float* work = Floats(longest + 2 * kSidSynthesisMargin);
        if (!out || !run || !work) return kSidFailed;
        samples_[node] = out;
        std::vector<uint8_t>& live = live_[node];
        live.assign(static_cast<size_t>(nr), 0);
        for (int y = 0; y < nr; ++y) {
            if (!Ask(y, nr)) return kSidStopped;
            const bool lowOn = columns[0] && columnLive_[0][static_cast<size_t>(y)];
            const bool highOn = columns[1] && columnLive_[1][static_cast<size_t>(y)];
            if (!lowOn && !highOn) continue;
            live[static_cast<size_t>(y)] = 1;
            const float* low = lowOn ? columns[0] + int64_t{y} * width[0] : nullptr;
            const float* high = highOn ? columns[1] + int64_t{y} * width[1] : nullptr;
            uint64_t done = 0;
            for (size_t i = 0; i < plans_.size(); ++i) {
                const RunPlan& p = plans_[i];
                const Span& s = cols.Spans()[i];
                for (int k = 0; k < p.length; ++k) {
                    const int place = p.first + k;
                    if (place & 1)
                        run[k] = high ? high[p.highAt + (place - 1) / 2 - p.high0] : 0.0f;
                    else
                        run[k] = low ? low[p.lowAt + place / 2 - p.low0] : 0.0f;
                }
                SidSynthesize1D(run, p.first, p.length, work);
                std::memcpy(out + int64_t{y} * nc + s.at, run + (s.first - p.first),
                            sizeof(float) * static_cast<size_t>(s.last - s.first + 1));
                done += static_cast<uint64_t>(p.length);
            }
            SidAddWork(done);
        }
        SidFree(columnBlocks_[0]);
        SidFree(columnBlocks_[1]);
        columnBlocks_[0] = columnBlocks_[1] = nullptr;
        SidFree(run);
        SidFree(work);
        return kSidOk;
    }

    SidFile* file_;
    SidHeader header_;
    int level_;
    const SidProgress& progress_;
    float levelScale_ = 1.0f;
    int band_ = 0;
    std::vector<SidTreeNode> tree_;
    int root_ = 0;
    std::vector<Axis> cols_, rows_;
    std::vector<float*> samples_;
    // Working lists, kept from one use to the next.
    std::vector<uint32_t> tileColumns_, tileRows_;
    std::vector<Pick> colPicks_, rowPicks_;
    std::vector<RunPlan> plans_;
    float* columnBlocks_[2] = {nullptr, nullptr};
    // Which rows of each node's samples hold values (0: all zero, not
    // written), and of the tile being decoded.
    std::vector<std::vector<uint8_t>> live_;
    std::vector<uint8_t> tileLive_;
    std::vector<uint8_t> columnLive_[2];
    std::vector<uint8_t> lineLive_;
    // The tiles decoded so far: this decode's own, or those of the scope
    // around it.
    SidTileMemoScope::Memo ownTiles_;
    SidTileMemoScope::Memo* memo_ = &ownTiles_;
    std::map<TileKey, TileValues>& tiles_;
    size_t& tileValuesKept_;
    uint64_t workStart_;
    uint64_t budget_;
    bool tooCostly_ = false;
};

// The sampled places of one axis of a view: place first + k x factor for k
// from 0 to count - 1, those inside [0, size - 1]. *skipped is the k of the
// first one kept, and stored[i] where the (skipped + i)-th is stored.
void SampleAxis(int first, int count, int factor, int size, Axis* axis, int* skipped,
                std::vector<int>* stored) {
    axis->Clear();
    stored->clear();
    const int64_t k0 = first >= 0 ? 0 : (-int64_t{first} + factor - 1) / factor;
    const int64_t k1 = std::min<int64_t>(count - 1, (int64_t{size} - 1 - first) / factor);
    *skipped = static_cast<int>(k0);
    if (k0 > k1 || int64_t{size} - 1 - first < 0) return;
    if (factor == 1) {
        axis->Add(static_cast<int>(first + k0), static_cast<int>(first + k1));
    } else {
        for (int64_t k = k0; k <= k1; ++k) {
            const int x = static_cast<int>(first + k * factor);
            axis->Add(x, x);
        }
    }
    for (int64_t k = k0; k <= k1; ++k) stored->push_back(axis->Index(first + k * factor));
}

int Decode(const char* path, SidImage* image, const uint8_t* lookup, uint8_t* buffer,
           const SidProgress& progress, uint64_t budget) {
    FileCloser file{SidOpenFile(path)};
    if (!file.f) return kSidFailed;
    SidHeader h;
    if (SidReadHeader(file.f, &h) != kSidOk) return kSidFailed;
    // The file must still be the one the view was opened on.
    if (image->levels != static_cast<int>(h.levels) || image->width != static_cast<int>(h.width) ||
        image->height != static_cast<int>(h.height) || image->level < 0 ||
        image->level > image->levels)
        return kSidFailed;
    const int factor = image->factor;
    if (factor < 1) return kSidFailed;
    const int64_t vw = int64_t{image->lastColumn} - image->firstColumn + 1;
    const int64_t vh = int64_t{image->lastRow} - image->firstRow + 1;
    if (vw <= 0 || vh <= 0) return kSidOk;
    // What is written: the window reduced by the factor.
    const int ow = static_cast<int>((vw - 1) / factor + 1),
              oh = static_cast<int>((vh - 1) / factor + 1);
    const int64_t stride = image->stride;
    if (stride < int64_t{ow} * h.bands ||
        oh > static_cast<int64_t>(kSidMaxViewBytes) / (int64_t{ow} * h.bands))
        return kSidFailed;
    const int lw = static_cast<int>(SidLevelSize(h.width, image->level));
    const int lh = static_cast<int>(SidLevelSize(h.height, image->level));
    Axis cols, rows;
    int k0, j0;
    std::vector<int> colAt, rowAt;
    SampleAxis(image->firstColumn, ow, factor, lw, &cols, &k0, &colAt);
    SampleAxis(image->firstRow, oh, factor, lh, &rows, &j0, &rowAt);
    if (static_cast<int>(colAt.size()) != ow || static_cast<int>(rowAt.size()) != oh)
        std::memset(buffer, 0, static_cast<size_t>(oh * stride));
    if (cols.Empty() || rows.Empty()) return kSidOk;

    RegionDecoder decoder(file.f, h, image->level, progress, ScopeMemo(path, SidFileSize(file.f)),
                          budget);
    if (!decoder.BuildTree()) return kSidFailed;
    const int bands = static_cast<int>(h.bands);
    auto** planes = static_cast<float**>(SidCalloc(static_cast<size_t>(bands), sizeof(float*)));
    if (!planes) return kSidFailed;
    for (int b = 0; b < bands; ++b) {
        const int status = decoder.DecodeBand(b, cols, rows, &planes[b]);
        if (status == kSidStopped) return decoder.StopStatus();
        if (status != kSidOk) return status;
    }
    const int nrows = rows.Count(), ncols = cols.Count();
    const int64_t n = int64_t{ncols} * nrows;
    if (bands == 3) {
        for (int64_t i = 0; i < n; ++i)
            SidYiqToRgb(planes[0][i], planes[1][i], planes[2][i], &planes[0][i], &planes[1][i],
                        &planes[2][i]);
    }
    const int outRows = static_cast<int>(rowAt.size()), outCols = static_cast<int>(colAt.size());
    for (int b = 0; b < bands; ++b) {
        for (int r = 0; r < outRows; ++r) {
            const float* src = planes[b] + int64_t{rowAt[static_cast<size_t>(r)]} * ncols;
            uint8_t* dst = buffer + (int64_t{j0} + r) * stride + int64_t{k0} * bands + b;
            for (int c = 0; c < outCols; ++c) {
                const float v = src[colAt[static_cast<size_t>(c)]];
                // Truncated toward zero and clamped; NaN counts as 0.
                const int s = v > 0.0f ? (v < 255.0f ? static_cast<int>(v) : 255) : 0;
                dst[int64_t{c} * bands] = lookup ? lookup[s] : static_cast<uint8_t>(s);
            }
            SidAddWork(static_cast<uint64_t>(outCols));
            if (!decoder.Ask(b * outRows + r + 1, bands * outRows)) return decoder.StopStatus();
        }
    }
    return kSidOk;
}

}  // namespace

SidTileMemoScope::SidTileMemoScope() : memo_(new Memo), outer_(t_memo) {
    t_memo = memo_;
}

SidTileMemoScope::~SidTileMemoScope() {
    t_memo = outer_;
    delete memo_;
}

uint64_t SidViewWorkBudget(uint64_t pixels) {
    return pixels > (UINT64_MAX - kSidWorkFloor) / kSidWorkPerPixel
               ? UINT64_MAX
               : kSidWorkFloor + pixels * kSidWorkPerPixel;
}

int SidDecodeRegion(const char* path, SidImage* image, const uint8_t* lookup, uint8_t* buffer,
                    const SidProgress& progress, uint64_t budget) {
    if (!image) return kSidFailed;
    int status;
    {
        // Whatever the decode leaves is freed when its heap goes.
        SidDecodeHeap heap;
        status = buffer ? Decode(path, image, lookup, buffer, progress, budget) : kSidFailed;
    }
    // After a failure or a stop the caller holds no view.
    if (status != kSidOk) SidCloseImage(image);
    return status;
}
