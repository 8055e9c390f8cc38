// JpegReducedDecoder: the entropy decoding of a baseline JPEG scan at one
// eighth or one quarter of its size, for a decode that libjpeg has set up
// and started. Codes short enough are looked up together with their extra
// bits. At one eighth the luminance needs only each block's first
// coefficient, and the rest of its coefficients are passed over with a table
// that takes a whole code and its extra bits at once; every block still goes
// through libjpeg's own inverse transform and colour conversion for its
// scale, so the rows are the ones libjpeg gives. Blocks wholly outside the
// output columns asked for are decoded but not transformed.
//
// It takes only what it can decode exactly: one interleaved (or
// single-component) Huffman scan of 8-bit samples, every component at the
// output's size without resampling, restart markers where they belong. Any
// other stream, and anything unexpected in the data (a bad code, a marker
// out of place, data that ends early), makes it give up; the libjpeg decode
// it was handed is untouched and decodes the file as usual.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct jpeg_decompress_struct;

class JpegReducedDecoder {
public:
    // `cinfo` started at scale 1/8 or 1/4 (no quantisation); `data` ..
    // `data + size` the bytes from its input position to the end of the
    // file; output columns `firstColumn` .. `endColumn` - 1 the ones wanted.
    // False when the decode is not one this decoder takes.
    bool Begin(jpeg_decompress_struct* cinfo, const uint8_t* data, size_t size, int firstColumn,
               int endColumn);
    // Decodes the next output row into `out` (output width times output
    // components bytes; only the wanted columns are meaningful); a null
    // `out` passes over the row. False when the data holds something this
    // decoder does not take, or past the last row.
    bool NextRow(uint8_t* out);
    int Scanline() const { return scanline_; }

private:
    struct Huffman {
        // Codes of up to 10 bits: length << 8 | symbol (0: a longer code).
        uint16_t fast[1 << 10];
        // Codes whose extra bits end within the first 10 bits: bits 0-4 the
        // bits of both, 5-8 the zeros before the coefficient, 9-10 the kind
        // (0 a coefficient, 1 sixteen zeros, 2 the end of the block), 16-31
        // the coefficient. 0: decoded the long way.
        int32_t value[1 << 10];
        // For a block whose coefficients after the first are passed over: up
        // to two codes of the next 12 bits, each with its extra bits. Bits
        // 0-4 the first's bits, 5-11 how far it moves along the block (64:
        // past its end), 12-16 the bits of both (0: no second within the 12
        // bits), 17-23 how far the second moves. 0: a code longer than 12
        // bits.
        uint32_t skip[1 << 12];
        int32_t maxCode[18];
        int32_t valueOffset[18];
        uint8_t values[256];
    };
    static bool Build(const void* table, bool dc, bool skip, Huffman* out);
    bool Fill();
    static bool DecodeLong(const Huffman& h, uint64_t bits, int* length, int* symbol);
    bool DecodeMcuRow();
    bool Restart();

    jpeg_decompress_struct* cinfo_ = nullptr;
    const uint8_t* pos_ = nullptr;
    const uint8_t* end_ = nullptr;
    uint64_t bits_ = 0;  // unread bits at the top
    int count_ = 0;      // how many
    int padding_ = 0;    // zero bits after a marker, counted in count_
    bool marker_ = false;
    int markerCode_ = 0;
    std::vector<Huffman> tables_;  // dc then ac per block kind
    // Per component in scan order: its index, blocks per MCU across and
    // down, its output rows and the row pointers into them.
    struct Component {
        int index;
        int h, v, scale;
        bool ac;  // its AC coefficients are used
        // A one-pixel block is its first coefficient times this, scaled and
        // limited as libjpeg does it (checked against libjpeg's own at start).
        bool inlineDc;
        int dcQuant;
        const Huffman* dc;
        const Huffman* acTable;
        int lastDc;
        std::vector<uint8_t> pixels;
        std::vector<uint8_t*> rows;
    };
    std::vector<Component> components_;
    std::vector<uint8_t*> byIndex_[4];
    int firstColumn_ = 0;  // the output columns whose blocks are transformed
    int endColumn_ = 0;
    int mcusPerRow_ = 0;
    int mcuRows_ = 0;
    int mcuRow_ = 0;
    int rowsPerMcuRow_ = 0;
    int rowInGroup_ = 0;  // next row of the decoded group to hand out
    int scanline_ = 0;
    int outputHeight_ = 0;
    unsigned restartInterval_ = 0;
    unsigned restartsToGo_ = 0;
    int nextRestart_ = 0;
};
