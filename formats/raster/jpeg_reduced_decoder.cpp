/*
 * Decodes the entropy-coded data of a single-scan Huffman JPEG straight from a memory buffer, for
 * outputs of one or two pixels per block edge, using the tables, inverse transforms and colour
 * converter of a started libjpeg decompressor. Begin checks that the decompressor's state fits
 * this path, builds per-component lookup tables through Build and sets up sample buffers for one
 * MCU row; it must succeed before NextRow yields anything. NextRow decodes a fresh MCU row through
 * DecodeMcuRow whenever the buffered rows are used up, then colour-converts one row. DecodeMcuRow
 * pulls bits through Fill and checks restart markers with Restart. Any failure clears the stored
 * decompressor, so every later NextRow fails too.
 */
#include "formats/raster/jpeg_reduced_decoder.h"

#include <cstdio>
#include <cstring>

// clang-format off
#include <jpeglib.h>
#include <jpegint.h>
// clang-format on

namespace {

// The element of the library's dequantisation tables for its integer
// transforms (checked by results at start).
#ifdef WITH_SIMD
using DctMultiplier = short;
#else
using DctMultiplier = int;
#endif

// The fast tables are indexed by the next 10 bits of the stream. The skip table is indexed by 12,
// so a pair of short codes can be read in one lookup.
constexpr int kLookBits = 10;
constexpr int kSkipBits = 12;

// Zigzag position to natural position; positions past the end (a corrupt
// run) land on the last coefficient, as libjpeg places them.
constexpr int kNaturalOrder[64 + 16] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33,
    40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36,
    29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54,
    47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

// libjpeg's one-pixel inverse transform: the dequantised first coefficient
// divided by eight, rounded, through the sample range limit.
inline JSAMPLE DcPixel(const JSAMPLE* rangeLimit, int dc, int quant) {
    // The cast through JCOEF keeps the coefficient as a block would hold it. Example: dc 10 with
    // quant 16 gives 160, and (160 + 4) >> 3 = 20, read 20 entries past the centre of the range
    // table.
    const int value = static_cast<int>(static_cast<JCOEF>(dc)) * quant;
    // The mask wraps out-of-range sums the way the library's transforms index the same table.
    return rangeLimit[((value + 4) >> 3) & (MAXJSAMPLE * 4 + 3)];
}

// JPEG's sign rule for an s-bit magnitude: values below 2^(s-1) are negative. For s = 3, value 2
// gives 2 - 7 = -5 and value 5 stays 5. Callers pass a size of 1 to 15.
inline int Extend(int value, int size) {
    return value < (1 << (size - 1)) ? value + (-(1 << size) + 1) : value;
}

}  // namespace

// Turns a library Huffman table into canonical codes and fills four lookups: maxCode and
// valueOffset for codes longer than 10 bits, a 10-bit fast table, prepared coefficients for AC
// codes, and a 12-bit skip table when skip is set. It fails on a null table, on more than 256
// symbols, on an overfull code set and on a DC category above 15.
bool JpegReducedDecoder::Build(const void* source, bool dc, bool skip, Huffman* out) {
    const auto* table = static_cast<const JHUFF_TBL*>(source);
    if (!table) return false;
    int sizes[257];
    int codes[257];
    int count = 0;
    // Each symbol's code length in table order. Example: bits[2] = 1 and bits[3] = 2 give sizes 2,
    // 3, 3.
    for (int l = 1; l <= 16; ++l) {
        for (int i = 0; i < table->bits[l]; ++i) {
            if (count >= 256) return false;
            sizes[count++] = l;
        }
    }
    sizes[count] = 0;
    // This is the standard canonical assignment: codes count up within a length and double on each
    // longer length. For sizes 2, 3, 3 the codes are 00, 010 and 011. With no symbols, sizes[0] is
    // 0 and the loop never runs.
    int code = 0, size = count ? sizes[0] : 0, p = 0;
    while (sizes[p]) {
        while (sizes[p] == size) codes[p++] = code++;
        // More codes of a length than that many bits can hold means an overfull table, which is
        // refused.
        if (code >= (1 << size)) return false;
        code <<= 1;
        ++size;
    }
    p = 0;
    for (int l = 1; l <= 16; ++l) {
        if (table->bits[l]) {
            // Adding valueOffset to a code gives its index into values. maxCode is the last code
            // of each length, and -1 for a length with no codes, so every code of that length
            // exceeds it.
            out->valueOffset[l] = p - codes[p];
            p += table->bits[l];
            out->maxCode[l] = codes[p - 1];
        } else {
            out->maxCode[l] = -1;
        }
    }
    out->maxCode[17] = 0x7FFFFFFF;
    std::memset(out->fast, 0, sizeof out->fast);
    std::memset(out->value, 0, sizeof out->value);
    p = 0;
    // Each code of up to 10 bits fills every index that begins with it, 2^(10 - l) entries. A
    // 3-bit code 010 fills 0b0100000000 to 0b0101111111. An entry is length << 8 | symbol, so 0
    // marks a longer code.
    for (int l = 1; l <= kLookBits; ++l) {
        for (int i = 0; i < table->bits[l]; ++i, ++p) {
            const int first = codes[p] << (kLookBits - l);
            const int symbol = table->huffval[p];
            const int r = symbol >> 4, s = symbol & 15;
            for (int k = 0; k < (1 << (kLookBits - l)); ++k) {
                out->fast[first + k] = static_cast<uint16_t>(l << 8 | symbol);
                // AC entries are built only where the code and its extra bits fit in the 10
                // looked-up bits. They pack the total length in bits 0-4, the run in bits 5-8, and
                // the kind in bits 9-10 (0 coefficient, 1 sixteen zeros, 2 end of block). The
                // signed coefficient sits from bit 16, recovered by an arithmetic shift.
                if (dc || l + s > kLookBits) continue;
                const int kind = s ? 0 : r == 15 ? 1 : 2;
                int coefficient = 0;
                if (s) {
                    // The extra bits are the s bits right after the code, i.e. the top s of k's 10
                    // - l bits. For l = 3 and s = 2 that is (k >> 5) & 3.
                    const int extra = (k >> (kLookBits - l - s)) & ((1 << s) - 1);
                    coefficient = Extend(extra, s);
                }
                out->value[first + k] =
                    static_cast<int32_t>(static_cast<uint32_t>(l + s) | r << 5 | kind << 9 |
                                         static_cast<uint32_t>(coefficient) << 16);
            }
        }
    }
    // The skip table is for components whose other coefficients are thrown away. Each entry holds
    // the bits used in bits 0-4 and the positions moved in bits 5-11: r + 1 for a coefficient, 16
    // for a zero run, 64 for end of block, which carries k past the end.
    if (skip) {
        // Codes of up to 12 bits by their first 12 bits: bits with the extra
        // bits, and the move along the block; 0 for a longer code.
        uint16_t first[1 << kSkipBits] = {};
        p = 0;
        for (int l = 1; l <= kSkipBits; ++l) {
            for (int i = 0; i < table->bits[l]; ++i, ++p) {
                const int symbol = table->huffval[p];
                const int r = symbol >> 4, s = symbol & 15;
                const int advance = s ? r + 1 : r == 15 ? 16 : 64;
                const int at = codes[p] << (kSkipBits - l);
                for (int k = 0; k < (1 << (kSkipBits - l)); ++k)
                    first[at + k] = static_cast<uint16_t>((l + s) | advance << 5);
            }
        }
        constexpr unsigned kMask = (1u << kSkipBits) - 1;
        // A non-final entry that leaves room in 12 bits is paired with the code after it: the used
        // bits are shifted off and the next entry looked up. The pair's total bits go in 12-16 and
        // the second move from 17. Example: 4 bits used and 5 more for the next code give both =
        // 9.
        for (unsigned look = 0; look <= kMask; ++look) {
            uint32_t entry = first[look];
            const int used = static_cast<int>(entry & 31);
            if (entry && (entry >> 5) != 64 && used < kSkipBits) {
                const uint32_t next = first[(look << used) & kMask];
                const int both = used + static_cast<int>(next & 31);
                if (next && both <= kSkipBits)
                    entry |= static_cast<uint32_t>(both) << 12 | (next >> 5) << 17;
            }
            out->skip[look] = entry;
        }
    }
    // Symbols are copied by code order so valueOffset indexes them.
    for (int i = 0; i < count; ++i) {
        out->values[i] = table->huffval[i];
        // First coefficients of more than 15 bits are refused by libjpeg.
        if (dc && table->huffval[i] > 15) return false;
    }
    return true;
}

// Fails unless the stream is sequential Huffman 8-bit data in one interleaved scan holding every
// component, no bits of the scan have been consumed, and the output is one or two pixels per block
// edge without quantisation.
bool JpegReducedDecoder::Begin(jpeg_decompress_struct* cinfo, const uint8_t* data, size_t size,
                               int firstColumn, int endColumn) {
    // Cleared first so a refused Begin leaves NextRow failing.
    cinfo_ = nullptr;
    const jpeg_decompress_struct& c = *cinfo;
    if (c.progressive_mode || c.arith_code || c.data_precision != 8 || c.quantize_colors ||
        !c.cconvert || !c.idct || (c.min_DCT_scaled_size != 1 && c.min_DCT_scaled_size != 2) ||
        !c.do_fancy_upsampling || c.CCIR601_sampling || c.unread_marker != 0 ||
        c.output_scanline != 0 || c.comps_in_scan != c.num_components || c.num_components < 1 ||
        c.num_components > 4 || c.MCUs_per_row == 0 || c.MCU_rows_in_scan == 0)
        return false;
    // Sized once before any pointer into it is taken; comp.dc and comp.acTable point here, so a
    // later resize would leave them dangling. DC sits at 2i and AC at 2i + 1.
    tables_.assign(static_cast<size_t>(2 * c.comps_in_scan), Huffman{});
    components_.clear();
    for (int i = 0; i < c.comps_in_scan; ++i) {
        jpeg_component_info* info = c.cur_comp_info[i];
        const int scale = info->DCT_scaled_size;
        // Each component at the output's size: no resampling after the
        // inverse transform.
        if (!info->component_needed || scale < 1 || scale > 4 ||
            info->h_samp_factor * scale != c.max_h_samp_factor * c.min_DCT_scaled_size ||
            info->v_samp_factor * scale != c.max_v_samp_factor * c.min_DCT_scaled_size)
            return false;
        if (info->dc_tbl_no < 0 || info->dc_tbl_no >= NUM_HUFF_TBLS || info->ac_tbl_no < 0 ||
            info->ac_tbl_no >= NUM_HUFF_TBLS)
            return false;
        // Only components at one pixel per block drop their AC coefficients, so only they get a
        // skip table.
        if (!Build(c.dc_huff_tbl_ptrs[info->dc_tbl_no], true, false, &tables_[2 * i]) ||
            !Build(c.ac_huff_tbl_ptrs[info->ac_tbl_no], false, scale == 1, &tables_[2 * i + 1]))
            return false;
        Component comp{};
        comp.index = info->component_index;
        // One block per MCU in a scan of one component.
        comp.h = c.comps_in_scan == 1 ? 1 : info->h_samp_factor;
        comp.v = c.comps_in_scan == 1 ? 1 : info->v_samp_factor;
        comp.scale = scale;
        // Blocks of more than one pixel need every coefficient for the library's reduced
        // transform; at one pixel only the first one counts.
        comp.ac = scale > 1;
        comp.dc = &tables_[2 * i];
        comp.acTable = &tables_[2 * i + 1];
        // Checked before the index picks a slot in byIndex_, which has four.
        if (comp.index < 0 || comp.index >= 4) return false;
        components_.push_back(std::move(comp));
    }
    if (c.comps_in_scan == 1 && (c.max_v_samp_factor != 1 || c.max_h_samp_factor != 1))
        return false;
    mcusPerRow_ = static_cast<int>(c.MCUs_per_row);
    mcuRows_ = static_cast<int>(c.MCU_rows_in_scan);
    // Output rows per MCU row. For example, a vertical factor of 2 at one pixel per block gives 2
    // rows.
    rowsPerMcuRow_ = c.max_v_samp_factor * c.min_DCT_scaled_size;
    const size_t slack = 64;  // the library's vector code may read past a row
    for (Component& comp : components_) {
        // Each component's buffer covers a whole MCU row of its blocks, plus slack. Every
        // component must have exactly rowsPerMcuRow_ rows, so NextRow can read row rowInGroup_ of
        // each.
        const size_t width = static_cast<size_t>(mcusPerRow_) * comp.h * comp.scale + slack;
        const int rows = comp.v * comp.scale;
        if (rows != rowsPerMcuRow_) return false;
        comp.pixels.assign(width * rows, 0);
        comp.rows.resize(static_cast<size_t>(rows));
        // The row pointers aim into pixels, which is not resized again after this loop.
        for (int r = 0; r < rows; ++r) comp.rows[r] = comp.pixels.data() + width * r;
        comp.lastDc = 0;
    }
    // One-pixel blocks are worked out here when the library's transform gives
    // the same for a spread of values.
    const JSAMPLE* rangeLimit = c.sample_range_limit + CENTERJSAMPLE;
    // For one-pixel blocks, the library's transform is run on single-coefficient blocks across the
    // whole coefficient range. The inline arithmetic is used only if every result matches.
    for (Component& comp : components_) {
        comp.inlineDc = false;
        jpeg_component_info* info = &cinfo->comp_info[comp.index];
        if (comp.scale != 1 || !info->dct_table || !c.sample_range_limit) continue;
        // The first entry of the library's multiplier table is the DC dequantiser that DcPixel
        // applies.
        comp.dcQuant = *static_cast<const DctMultiplier*>(info->dct_table);
        bool same = true;
        for (int dc : {-32768, -4096, -1025, -1024, -513, -100, -9,   -5,   -4,   -3,   -1,   0,
                       1,      3,     4,     5,     100,  511,  1023, 1024, 2047, 4096, 32767}) {
            JCOEF block[64] = {};
            block[0] = static_cast<JCOEF>(dc);
            JSAMPLE out[8] = {};
            JSAMPROW row = out;
            (*cinfo->idct->inverse_DCT[comp.index])(cinfo, info, block, &row, 0);
            if (out[0] != DcPixel(rangeLimit, dc, comp.dcQuant)) same = false;
        }
        comp.inlineDc = same;
    }
    // The colour converter takes its input by component index, so each component's rows are copied
    // to its index; a missing component refuses the decode.
    for (auto& v : byIndex_) v.clear();
    for (Component& comp : components_) byIndex_[comp.index] = comp.rows;
    for (int ci = 0; ci < c.num_components; ++ci)
        if (byIndex_[ci].empty()) return false;
    cinfo_ = cinfo;
    firstColumn_ = firstColumn;
    endColumn_ = endColumn;
    pos_ = data;
    end_ = data + size;
    bits_ = 0;
    count_ = 0;
    padding_ = 0;
    marker_ = false;
    markerCode_ = 0;
    mcuRow_ = 0;
    // Set to a full group so that the first NextRow decodes MCU row 0.
    rowInGroup_ = rowsPerMcuRow_;
    scanline_ = 0;
    outputHeight_ = static_cast<int>(c.output_height);
    // restartsToGo_ counts MCUs until the next restart marker. nextRestart_ is the RSTn number, 0
    // to 7, that marker must carry.
    restartInterval_ = c.restart_interval;
    restartsToGo_ = restartInterval_;
    nextRestart_ = 0;
    return true;
}

// Tops the bit buffer up to at least 57 bits; after a marker, with zeros
// (counted in padding_). False when the data ends without a marker.
bool JpegReducedDecoder::Fill() {
    // bits_ holds valid bits from the top down. Once a marker has been reached, zero bits are
    // supplied and counted so that their use can be detected.
    while (count_ <= 56) {
        if (marker_) {
            count_ += 8;
            padding_ += 8;
            continue;
        }
        if (end_ - pos_ >= 8) {
            uint64_t word;
            std::memcpy(&word, pos_, 8);
            // No 0xFF byte among them: as many whole bytes as fit at once.
            const uint64_t inverted = ~word;
            // A byte of ~word is zero only where word holds 0xFF, and this test finds any zero
            // byte. With none, no stuffing or marker is near, and whole bytes are copied at once.
            // Example: count_ 20 takes 5 bytes, reaching 60 bits.
            if (((inverted - 0x0101010101010101ULL) & ~inverted & 0x8080808080808080ULL) == 0) {
                word = __builtin_bswap64(word);
                const int take = (64 - count_) >> 3;
                const int filled = count_ + take * 8;
                const uint64_t keep = filled >= 64 ? ~uint64_t{0} : ~(~uint64_t{0} >> filled);
                bits_ |= (word >> count_) & keep;
                pos_ += take;
                count_ = filled;
                continue;
            }
        }
        if (pos_ >= end_) return false;
        const uint8_t b = *pos_;
        // 0xFF 00 is a stuffed data byte 0xFF, and both bytes are consumed. 0xFF followed by
        // anything else but 0xFF is a marker; pos_ stays on it for Restart.
        if (b == 0xFF) {
            if (end_ - pos_ < 2) return false;
            const uint8_t next = pos_[1];
            if (next == 0xFF) return false;  // fill bytes inside the data: libjpeg's to judge
            if (next != 0) {
                marker_ = true;
                markerCode_ = next;
                continue;
            }
            pos_ += 2;
        } else {
            ++pos_;
        }
        // The byte goes just below the bits already held.
        bits_ |= static_cast<uint64_t>(b) << (56 - count_);
        count_ += 8;
    }
    return true;
}

// A code longer than the lookup's bits; false for one that is no code.
bool JpegReducedDecoder::DecodeLong(const Huffman& h, uint64_t bits, int* length, int* symbol) {
    // Canonical codes grow with their length, so the search lengthens a code from 11 bits until it
    // is no more than that length's maxCode. It fails past 16 bits or for an index outside the 256
    // symbols.
    int l = kLookBits + 1;
    auto code = static_cast<int32_t>(bits >> (64 - l));
    while (code > h.maxCode[l]) {
        if (++l > 16) return false;
        code = static_cast<int32_t>(bits >> (64 - l));
    }
    const int at = code + h.valueOffset[l];
    if (at < 0 || at > 255) return false;
    *length = l;
    *symbol = h.values[at];
    return true;
}

bool JpegReducedDecoder::Restart() {
    // Fill stops at the marker, so it must be pending now.
    if (!Fill()) return false;
    // Only the last byte's padding may stand before the marker, and it must
    // be the next one in turn.
    if (!marker_ || count_ - padding_ >= 8 || markerCode_ != JPEG_RST0 + nextRestart_) return false;
    // Skips the two marker bytes. The bit buffer and each DC prediction start afresh, as the
    // standard resets them at a restart.
    pos_ += 2;
    bits_ = 0;
    count_ = 0;
    padding_ = 0;
    marker_ = false;
    for (Component& comp : components_) comp.lastDc = 0;
    restartsToGo_ = restartInterval_;
    nextRestart_ = (nextRestart_ + 1) & 7;
    return true;
}

bool JpegReducedDecoder::DecodeMcuRow() {
    // Past the last MCU row there is nothing left to decode.
    if (mcuRow_ >= mcuRows_) return false;
    // Blocks start as zeros; what a block wrote is cleared after its
    // transform.
    alignas(16) JCOEF block[64] = {};
    // Positions set in the current block, so that only they need clearing after the transform.
    int written[64];
    const JSAMPLE* rangeLimit = cinfo_->sample_range_limit + CENTERJSAMPLE;
    // The bit buffer lives in registers through a block.
    uint64_t bits = bits_;
    int count = count_;
    // The same whole-word path as Fill, working on the local copies. Anything else hands the state
    // back to Fill and reloads it.
    auto refill = [&]() -> bool {
        if (!marker_ && end_ - pos_ >= 8) {
            uint64_t word;
            std::memcpy(&word, pos_, 8);
            const uint64_t inverted = ~word;
            if (((inverted - 0x0101010101010101ULL) & ~inverted & 0x8080808080808080ULL) == 0) {
                word = __builtin_bswap64(word);
                const int take = (64 - count) >> 3;
                const int filled = count + take * 8;
                const uint64_t keep = filled >= 64 ? ~uint64_t{0} : ~(~uint64_t{0} >> filled);
                bits |= (word >> count) & keep;
                pos_ += take;
                count = filled;
                return true;
            }
        }
        bits_ = bits;
        count_ = count;
        const bool ok = Fill();
        bits = bits_;
        count = count_;
        return ok;
    };
    auto take = [&](int n) {
        bits <<= n;
        count -= n;
    };
    for (int mx = 0; mx < mcusPerRow_; ++mx) {
        if (restartInterval_) {
            if (restartsToGo_ == 0) {
                bits_ = bits;
                count_ = count;
                if (!Restart()) return false;
                bits = bits_;
                count = count_;
            }
            --restartsToGo_;
        }
        for (Component& comp : components_) {
            jpeg_component_info* info = &cinfo_->comp_info[comp.index];
            const inverse_DCT_method_ptr idct = cinfo_->idct->inverse_DCT[comp.index];
            const Huffman& dcTable = *comp.dc;
            const Huffman& acTable = *comp.acTable;
            for (int by = 0; by < comp.v; ++by) {
                for (int bx = 0; bx < comp.h; ++bx) {
                    // A code is at most 16 bits and its extra bits at most 15, so 32 buffered bits
                    // are enough for one of each.
                    if (count < 32 && !refill()) return false;
                    int length, s;
                    unsigned entry = dcTable.fast[bits >> (64 - kLookBits)];
                    if (entry) {
                        length = static_cast<int>(entry >> 8);
                        s = static_cast<int>(entry & 0xFF);
                    } else if (!DecodeLong(dcTable, bits, &length, &s)) {
                        return false;
                    }
                    take(length);
                    int diff = 0;
                    if (s) {
                        diff = Extend(static_cast<int>(bits >> (64 - s)), s);
                        take(s);
                    }
                    const int64_t dc = static_cast<int64_t>(comp.lastDc) + diff;
                    // Keeps the running DC sum of a corrupt stream from overflowing int.
                    if (dc > (1 << 30) || dc < -(1 << 30)) return false;
                    comp.lastDc = static_cast<int>(dc);
                    // The block's first output column in this component. Example: mx 3, h 2, bx 1
                    // at scale 1 gives column 7.
                    const auto column = static_cast<JDIMENSION>((mx * comp.h + bx) * comp.scale);
                    int writtenCount = 0;
                    if (comp.ac) {
                        block[0] = static_cast<JCOEF>(comp.lastDc);
                        for (int k = 1; k < 64; ++k) {
                            if (count < 32 && !refill()) return false;
                            // A nonzero entry gives code, extra bits, run and value in one lookup;
                            // 0 means the code and its extra bits take more than 10 bits.
                            const int32_t known = acTable.value[bits >> (64 - kLookBits)];
                            if (known) {
                                take(known & 31);
                                const int kind = (known >> 9) & 3;
                                if (kind == 2) break;
                                // After a run of sixteen zeros (kind 1), the loop's ++k adds the
                                // sixteenth position.
                                k += (known >> 5) & 15;
                                if (kind == 0) {
                                    // A run past position 63 in corrupt data still indexes within
                                    // the 80-entry table.
                                    const int at = kNaturalOrder[k];
                                    block[at] = static_cast<JCOEF>(known >> 16);
                                    written[writtenCount++ & 63] = at;
                                }
                                continue;
                            }
                            int rs;
                            entry = acTable.fast[bits >> (64 - kLookBits)];
                            if (entry) {
                                length = static_cast<int>(entry >> 8);
                                rs = static_cast<int>(entry & 0xFF);
                            } else if (!DecodeLong(acTable, bits, &length, &rs)) {
                                return false;
                            }
                            take(length);
                            const int r = rs >> 4;
                            s = rs & 15;
                            if (s) {
                                k += r;
                                const int at = kNaturalOrder[k];
                                block[at] = static_cast<JCOEF>(
                                    Extend(static_cast<int>(bits >> (64 - s)), s));
                                written[writtenCount++ & 63] = at;
                                take(s);
                            } else {
                                if (r != 15) break;
                                k += 15;
                            }
                        }
                    } else {
                        // Only the first coefficient is used at this scale: the
                        // rest are passed over, each code with its extra bits.
                        for (int k = 1; k < 64;) {
                            if (count < 32 && !refill()) return false;
                            const uint32_t pair = acTable.skip[bits >> (64 - kSkipBits)];
                            if (pair) {
                                // The end of the block moves past its last coefficient.
                                k += static_cast<int>((pair >> 5) & 127);
                                const int both = static_cast<int>((pair >> 12) & 31);
                                // The second code is taken only if the first left the block open.
                                // A coefficient at position 63 brings k to 64, so the following
                                // bits belong to the next block and are left.
                                const bool second = both && k < 64;
                                take(second ? both : static_cast<int>(pair & 31));
                                k += second ? static_cast<int>(pair >> 17) : 0;
                                continue;
                            }
                            int rs;
                            if (!DecodeLong(acTable, bits, &length, &rs)) return false;
                            take(length);
                            const int r = rs >> 4;
                            s = rs & 15;
                            if (s) {
                                // This loop has no ++k of its own, so the move includes the
                                // coefficient's own position.
                                k += r + 1;
                                take(s);
                            } else {
                                if (r != 15) break;
                                k += 16;
                            }
                        }
                    }
                    // Blocks outside the column window are still decoded, so the bit position
                    // stays right, but they are not transformed. Example: window 10 to 20 at scale
                    // 2 drops column 8 and keeps column 10.
                    const bool wanted =
                        static_cast<int>(column)<endColumn_&& static_cast<int>(column) + comp.scale>
                            firstColumn_;
                    // At one pixel per block, row by is the block's only output row.
                    if (comp.inlineDc) {
                        if (wanted)
                            comp.rows[static_cast<size_t>(by)][column] =
                                DcPixel(rangeLimit, comp.lastDc, comp.dcQuant);
                    } else {
                        if (wanted) {
                            block[0] = static_cast<JCOEF>(comp.lastDc);
                            (*idct)(cinfo_, info, block, comp.rows.data() + by * comp.scale,
                                    column);
                        }
                        // Clearing just the written positions leaves the block all zeros for the
                        // next block, whether or not this one was transformed.
                        for (int w = 0; w < writtenCount && w < 64; ++w) block[written[w]] = 0;
                        if (writtenCount > 64) std::memset(block, 0, sizeof block);
                    }
                }
            }
        }
        // Zeros past a marker stand in for data: libjpeg's to judge.
        if (count < padding_) return false;
    }
    // The bit state is stored back only after a whole MCU row, and the row count advances.
    bits_ = bits;
    count_ = count;
    ++mcuRow_;
    return true;
}

bool JpegReducedDecoder::NextRow(uint8_t* out) {
    // Fails before a successful Begin, after the last output row, and after any decode failure.
    if (!cinfo_ || scanline_ >= outputHeight_) return false;
    // A new MCU row is decoded only once every row of the previous one has been handed out. A null
    // out still decodes, which lets callers pass over rows.
    if (rowInGroup_ >= rowsPerMcuRow_) {
        if (!DecodeMcuRow()) {
            cinfo_ = nullptr;
            return false;
        }
        rowInGroup_ = 0;
    }
    if (out) {
        JSAMPARRAY input[4] = {};
        for (int ci = 0; ci < cinfo_->num_components; ++ci) input[ci] = byIndex_[ci].data();
        JSAMPROW row = out;
        (*cinfo_->cconvert->color_convert)(cinfo_, input, static_cast<JDIMENSION>(rowInGroup_),
                                           &row, 1);
    }
    ++rowInGroup_;
    ++scanline_;
    return true;
}
