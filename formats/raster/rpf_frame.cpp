/*
 * Reads one RPF frame stored inside a NITF file. Open steps over the NITF header to the RPFHDR
 * extension, takes the byte order from it, lists the frame's sections by id from the location
 * table, and from them reads where each subframe lies and the frame's ground coverage.
 * ReadColorTables fills the palette and a map from code values to palette entries. ReadCompression
 * then builds a 65536-byte code book already passed through that map, so the colour tables must be
 * read first for the map to take effect. ReadSubframe expands a compressed subframe through the
 * code book into pixel indices, while the coverage converts between pixels, ground positions and
 * subframe numbers; all reads share one stream and its byte order.
 */
#include "formats/raster/rpf_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "platform/fs/fs.h"

namespace {

// Series by the two letters after the dot in a frame's file name: code, short name, description.
// The last entry is the fallback for SeriesForFileName and the constructor; its empty code keeps
// it from ever matching.
const CRpfFrame::Series kSeries[] = {
    {"MM", "MM", "Maps and Charts"},
    {"I1", "CIB - 10M", "Controlled Image Base 10 meter resolution = 1:66666"},
    {"I2", "CIB - 5M", "Controlled Image Base 5 meter resolution = 1:33333"},
    {"I3", "CIB - 2M", "Controlled Image Base 2 meter resolution"},
    {"I4", "CIB - 1M", "Controlled Image Base 1 meter resolution"},
    {"CG", "CG", "City Graphics - Various scales"},
    {"OA", "OPAREA", "Naval Range Operating Area Chart - Various scales"},
    {"CO", "CO", "Coastal Charts - Various scales"},
    {"HA", "HA", "Harbor and Approach Charts - Various scales"},
    {"TL", "TLM 50", "Topographic Line Map 1:50,000"},
    {"TC", "TLM 100", "Topographic Line Map 1:100,000"},
    {"AT", "ATC", "Series 200 Air Target Chart 1:200,000"},
    {"TF", "TFC", "Transit Flying Chart (UK) 1:250,000"},
    {"JA", "JOG-A", "Joint Operations Graphic--Air 1:250,000"},
    {"JC", "JOG-C", "Joint Operations Graphic--Combined 1:250,000"},
    {"JG", "JOG-G", "Joint Operations Graphic--Ground 1:250,000"},
    {"JR", "JOG-R", "Joint Operations Graphic--RADAR 1:250,000"},
    {"LF", "LFC", "Low Flying Chart 1:500,000"},
    {"TP", "TPC", "Tactical Pilotage Chart 1:500,000"},
    {"ON", "ONC", "Operational Navigation Chart 1:1,000,000"},
    {"JN", "JNC", "Jet Navigation Chart 1:2,000,000"},
    {"GN", "GNC", "Global Navigation Chart 1:5,000,000"},
    {"", "UNKNOWN", "Unknown Code"},
};

// Ids of the sections listed in the location table, looked up by SeekToComponent; offsets read
// from the file are added to the start of these sections.
constexpr int kCoverage = 130;
constexpr int kCompression = 131;
constexpr int kLookup = 132;
constexpr int kColourHeader = 134;
constexpr int kColourMap = 135;
constexpr int kImageDescription = 136;
constexpr int kMask = 138;
constexpr int kConverter = 139;
constexpr int kSpatialData = 140;
// Marks an absent offset in the image description and in the mask table.
constexpr uint32_t kNone = 0xFFFFFFFF;
// ReadSubframe reads 64 bands of 32 three-byte pairs of codes: 64 × 32 × 3 = 6144.
constexpr int kBlockBytes = 6144;  // one compressed subframe

// Used when the file gives no coverage or an unusable one. Index 0 is the top latitude, 1 the left
// longitude, and 10 and 11 the latitude and longitude steps per pixel, so these defaults make
// longitude equal the column and latitude 1536 minus the row.
const double kDefaultCoverage[12] = {1536, 0, 0, 0, 1536, 1536, 0, 1536, 1, 1, 1, 1};

// A decimal text field; -1 when it is not all digits.
int64_t DecimalField(const char* p, size_t n) {
    // An empty field gives 0; any sign, space or letter gives -1, which callers treat as a
    // malformed header.
    int64_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

}  // namespace

// True only when the file opens and four bytes reading "NITF" come first; a shorter file gives
// false.
bool IsNitfFile(WStringView path) {
    fs::File f;
    if (!f.Open(path, fs::kGenericRead, fs::kShareRead | fs::kShareWrite, fs::kOpenExisting))
        return false;
    char head[4];
    size_t n = 0;
    return f.Read(head, 4, &n) && n == 4 && std::memcmp(head, "NITF", 4) == 0;
}

// Starts at the unknown series and the default coverage, with every subframe absent (-1) until
// Open reads a file.
CRpfFrame::CRpfFrame() : series_(&kSeries[std::size(kSeries) - 1]) {
    std::memcpy(coverage_, kDefaultCoverage, sizeof coverage_);
    std::fill(std::begin(offsets_), std::end(offsets_), -1);
    ResetColourMap();
}

CRpfFrame::~CRpfFrame() {
    Close();
}

const CRpfFrame::Series& CRpfFrame::SeriesForFileName(WStringView path) {
    const size_t slash = path.find_last_of(u"\\/");
    const WStringView name = slash == WStringView::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find(u'.');
    // Both tests require two characters after the first dot; for a name such as X.JN1 the
    // upper-cased letters J and N pick the Jet Navigation entry.
    if (dot != WStringView::npos && dot + 2 < name.size() + 1 && name.size() >= dot + 3) {
        const WChar a = text::ToUpperChar(name[dot + 1]), b = text::ToUpperChar(name[dot + 2]);
        for (const Series& s : kSeries)
            if (s.code[0] && a == static_cast<WChar>(s.code[0]) &&
                b == static_cast<WChar>(s.code[1]))
                return s;
    }
    return kSeries[std::size(kSeries) - 1];
}

// Releases the stream and the parsed tables but leaves offsets, coverage and palette as they are;
// Open resets those itself before reading.
void CRpfFrame::Close() {
    if (stream_.IsOpen()) stream_.Abort();
    open_ = false;
    components_.clear();
    codebook_.clear();
    codebook_.shrink_to_fit();
}

bool CRpfFrame::Open(WStringView path) {
    Close();
    // Resets everything read from a previous file, so a frame with no mask, coverage or palette
    // does not inherit them.
    std::memcpy(coverage_, kDefaultCoverage, sizeof coverage_);
    std::fill(std::begin(offsets_), std::end(offsets_), -1);
    hasMask_ = false;
    paletteCount_ = 0;
    darkest_ = 0;
    ResetColourMap();
    series_ = &SeriesForFileName(path);
    bool ok = false;
    try {
        ok = ReadHeaders(path);
    } catch (const std::exception&) {  // a table too large for memory
        ok = false;
    }
    // A failure part way through can leave the stream open, so Close runs again to release it.
    if (!ok) {
        Close();
        return false;
    }
    open_ = true;
    return true;
}

bool CRpfFrame::ReadHeaders(WStringView path) {
    if (!stream_.Open(path, CFileStream::modeRead | CFileStream::shareDenyWrite)) return false;
    length_ = stream_.GetLength();
    // The NITF header is read as text, so no swapping applies until the RPF byte-order flag is
    // known.
    stream_.SetByteSwap(false);
    if (!SkipNitfHeader()) return false;
    // The RPF header.
    uint8_t order = 0;
    if (!ReadU8(&order)) return false;
    stream_.SetByteSwap(order == 0);  // 0: big-endian
    uint16_t headerLength;
    char name[12], newFlag, standard[15], date[8], classification, country[2], release[2];
    uint32_t locationSection;
    if (!ReadU16(&headerLength) || !ReadBytes(name, 12) || !ReadBytes(&newFlag, 1) ||
        !ReadBytes(standard, 15) || !ReadBytes(date, 8) || !ReadBytes(&classification, 1) ||
        !ReadBytes(country, 2) || !ReadBytes(release, 2) || !ReadU32(&locationSection))
        return false;
    // Chosen from a leading RDTED or the characters at positions 9 and 10 of the standard field; a
    // field that matches none leaves standard_ unchanged.
    if (std::memcmp(standard, "RDTED", 5) == 0)
        standard_ = 3;
    else if (standard[9] == '3' && standard[10] == '8')
        standard_ = 0;
    else if (standard[9] == '4' && standard[10] == '1')
        standard_ = 1;
    else if (standard[9] == '4' && standard[10] == '4')
        standard_ = 2;
    // The location section and its component records.
    uint16_t sectionLength, count, recordLength;
    uint32_t tableOffset, aggregate;
    // The table of component records starts at tableOffset within the location section; each
    // record is an id, a length and an absolute location.
    if (!SeekTo(locationSection) || !ReadU16(&sectionLength) || !ReadU32(&tableOffset) ||
        !ReadU16(&count) || !ReadU16(&recordLength) || !ReadU32(&aggregate))
        return false;
    if (!SeekTo(static_cast<uint64_t>(locationSection) + tableOffset)) return false;
    // Each record takes 10 bytes, so a count the file cannot hold is refused before the loop reads
    // or allocates for it.
    if (static_cast<uint64_t>(count) * 10 > length_) return false;
    for (uint16_t i = 0; i < count; ++i) {
        Component c;
        if (!ReadU16(&c.id) || !ReadU32(&c.length) || !ReadU32(&c.location)) return false;
        components_.push_back(c);
    }
    if (!ReadImageDescription()) return false;
    ReadCoverage();
    return true;
}

// Steps over the NITF file header to the data of the RPFHDR extension in the
// user-defined header.
bool CRpfFrame::SkipNitfHeader() {
    // The first 360 bytes are read as one block; only the tag, the version at 4 and the field at
    // 280 are examined.
    char fixed[360];
    if (!ReadBytes(fixed, sizeof fixed) || std::memcmp(fixed, "NITF", 4) != 0) return false;
    // NITF 2.0 has 40 more bytes when the downgrade field says so.
    if (std::memcmp(fixed + 4, "02.00", 5) == 0 && std::memcmp(fixed + 280, "999998", 6) == 0) {
        char event[40];
        if (!ReadBytes(event, sizeof event)) return false;
    }
    // Six groups, each a three-digit count followed by that many entries of the given size in
    // bytes, are stepped over; a count of 002 in the first group skips 32 bytes.
    static const int kEntrySizes[6] = {16, 10, 7, 9, 13, 11};
    for (int size : kEntrySizes) {
        char digits[3];
        if (!ReadBytes(digits, 3)) return false;
        const int64_t n = DecimalField(digits, 3);
        if (n < 0 || !SeekTo(stream_.GetPosition() + static_cast<uint64_t>(n) * size)) return false;
    }
    char field[5];
    if (!ReadBytes(field, 5)) return false;
    const int64_t userLength = DecimalField(field, 5);
    // The user-defined header length includes the three-byte overflow field read next, hence the
    // minimum of 3 and the subtraction when its end is found.
    if (userLength < 3) return false;
    char overflow[3];
    if (!ReadBytes(overflow, 3)) return false;
    const uint64_t end = stream_.GetPosition() + static_cast<uint64_t>(userLength) - 3;
    if (end > length_) return false;
    // Extensions by tag and length, until the RPF header.
    while (stream_.GetPosition() + 11 <= end) {
        char tag[6], len[5];
        if (!ReadBytes(tag, 6) || !ReadBytes(len, 5)) return false;
        const int64_t n = DecimalField(len, 5);
        if (n < 0) return false;
        // The stream is left at the start of the RPF header's data, which must lie wholly within
        // the user-defined header.
        if (std::memcmp(tag, "RPFHDR", 6) == 0)
            return stream_.GetPosition() + static_cast<uint64_t>(n) <= end;
        if (!SeekTo(stream_.GetPosition() + static_cast<uint64_t>(n))) return false;
    }
    return false;
}

bool CRpfFrame::ReadImageDescription() {
    // Subframe offsets are relative to the spatial data section. Without a mask table they follow
    // one another in 6144-byte steps, so subframe 7 starts at 43008.
    if (!SeekToComponent(kImageDescription)) {
        // Without a description: 6 x 6 subframes one after the other.
        for (int i = 0; i < kSubframes * kSubframes; ++i)
            offsets_[i] = static_cast<int64_t>(i) * kBlockBytes;
        return true;
    }
    uint16_t counts[6];
    uint32_t columns, rows, maskOffset, transparencyOffset;
    for (uint16_t& c : counts)
        if (!ReadU16(&c)) return false;
    if (!ReadU32(&columns) || !ReadU32(&rows) || !ReadU32(&maskOffset) ||
        !ReadU32(&transparencyOffset))
        return false;
    // Every table and buffer is sized for this layout.
    if (counts[4] != kSubframes || counts[5] != kSubframes || columns != kSubframeSize ||
        rows != kSubframeSize)
        return false;
    if (maskOffset == kNone) {
        for (int i = 0; i < kSubframes * kSubframes; ++i)
            offsets_[i] = static_cast<int64_t>(i) * kBlockBytes;
        return true;
    }
    // The mask table holds one 32-bit offset per subframe in row order; kNone marks a subframe
    // with no data, which ReadSubframe fills with the darkest colour.
    if (!SeekToComponent(kMask, maskOffset)) return false;
    hasMask_ = true;
    for (int i = 0; i < kSubframes * kSubframes; ++i) {
        uint32_t v;
        if (!ReadU32(&v)) return false;
        offsets_[i] = v == kNone ? -1 : static_cast<int64_t>(v);
    }
    return true;
}

void CRpfFrame::ReadCoverage() {
    // Values go into a local array first, so a short or missing section leaves coverage_
    // untouched.
    if (!SeekToComponent(kCoverage)) return;
    double c[12];
    for (double& v : c)
        if (!ReadDouble(&v)) return;
    // A coverage that cannot be used leaves the defaults: the intervals
    // divide later.
    for (double v : c)
        if (!std::isfinite(v)) return;
    if (c[10] == 0 || c[11] == 0) return;
    std::memcpy(coverage_, c, sizeof coverage_);
}

// -1 both for an index outside the grid and for an absent subframe.
int64_t CRpfFrame::GetSubframeOffset(int index) const {
    return index >= 0 && index < kSubframes * kSubframes ? offsets_[index] : -1;
}

bool CRpfFrame::SeekTo(uint64_t position) {
    // Seeking to exactly the end is allowed; a read there then fails instead.
    if (position > length_) return false;
    return stream_.Seek(static_cast<int64_t>(position), CFileStream::begin) == position;
}

bool CRpfFrame::SeekToComponent(int id, uint64_t offset) {
    // Uses the first record with this id; false when the frame lists none.
    for (const Component& c : components_)
        if (c.id == id) return SeekTo(static_cast<uint64_t>(c.location) + offset);
    return false;
}

bool CRpfFrame::ReadBytes(void* buffer, size_t n) {
    return stream_.Read(buffer, n) == n;
}
bool CRpfFrame::ReadU8(uint8_t* v) {
    return ReadBytes(v, 1);
}
// The 2-, 4- and 8-byte reads follow the byte order set from the RPF header.
bool CRpfFrame::ReadU16(uint16_t* v) {
    return stream_.ReadValue(v, 2);
}
bool CRpfFrame::ReadU32(uint32_t* v) {
    return stream_.ReadValue(v, 4);
}
bool CRpfFrame::ReadDouble(double* v) {
    return stream_.ReadValue(v, 8);
}

void CRpfFrame::ResetColourMap() {
    for (int i = 0; i < kMaxColours; ++i) colourMap_[i] = static_cast<uint32_t>(i);
}

bool CRpfFrame::LoadPalette(uint32_t count, int bytesPerEntry) {
    // At most kMaxColours entries are read, whatever the count. One-byte entries become grey with
    // 0 in the fourth field, while four-byte entries are taken as stored. paletteCount_ changes
    // only when every entry was read.
    const int n = static_cast<int>(std::min<uint32_t>(count, kMaxColours));
    for (int i = 0; i < n; ++i) {
        uint8_t e[4] = {0, 0, 0, 0};
        if (!ReadBytes(e, static_cast<size_t>(bytesPerEntry))) return false;
        palette_[i] =
            bytesPerEntry == 1 ? Colour{e[0], e[0], e[0], 0} : Colour{e[0], e[1], e[2], e[3]};
    }
    paletteCount_ = n;
    return true;
}

// Picks the entry nearest black by distance in red, green and blue; the first of equal entries
// wins, and an empty palette gives 0.
void CRpfFrame::FindDarkest() {
    darkest_ = 0;
    double best = HUGE_VAL;
    for (int i = 0; i < paletteCount_; ++i) {
        const Colour& c = palette_[i];
        const double d =
            std::sqrt(double(c.red) * c.red + double(c.green) * c.green + double(c.blue) * c.blue);
        if (d < best) {
            best = d;
            darkest_ = i;
        }
    }
}

bool CRpfFrame::ReadColorTables(int tableIndex) {
    if (!open_ || tableIndex < 0) return false;
    try {
        uint8_t records, converters;
        if (!SeekToComponent(kColourHeader) || !ReadU8(&records) || !ReadU8(&converters))
            return false;
        uint32_t tableOffset;
        uint16_t recordLength;
        if (!SeekToComponent(kColourMap) || !ReadU32(&tableOffset) || !ReadU16(&recordLength))
            return false;
        struct Record {
            uint16_t id;
            uint32_t count;
            uint8_t elementLength;
            uint16_t histogramLength;
            uint32_t tableOffset, histogramOffset;
        };
        std::vector<Record> list(records);
        for (Record& r : list)
            if (!ReadU16(&r.id) || !ReadU32(&r.count) || !ReadU8(&r.elementLength) ||
                !ReadU16(&r.histogramLength) || !ReadU32(&r.tableOffset) ||
                !ReadU32(&r.histogramOffset))
                return false;
        for (size_t i = 0; i < list.size(); ++i) {
            const Record& r = list[i];
            if (!SeekToComponent(kColourMap, r.tableOffset)) return false;
            // With table 0 the first record is loaded as a four-byte palette, and any record with
            // id 3 is loaded as one-byte grey; a later match replaces an earlier one.
            if (r.id == 3 || (tableIndex == 0 && i == 0))
                if (!LoadPalette(r.count, r.id == 3 ? 1 : 4)) return false;
            // The map stays one to one unless a converter is chosen below.
            ResetColourMap();
        }
        if (tableIndex >= 1) {
            uint32_t converterTable;
            uint16_t offsetRecordLength, converterRecordLength;
            if (!SeekToComponent(kConverter) || !ReadU32(&converterTable) ||
                !ReadU16(&offsetRecordLength) || !ReadU16(&converterRecordLength))
                return false;
            struct Converter {
                uint16_t id;
                uint32_t count, tableOffset, sourceOffset, targetOffset;
            };
            std::vector<Converter> conv(converters);
            for (Converter& c : conv)
                if (!ReadU16(&c.id) || !ReadU32(&c.count) || !ReadU32(&c.tableOffset) ||
                    !ReadU32(&c.sourceOffset) || !ReadU32(&c.targetOffset))
                    return false;
            // tableIndex counts converters from 1, so 1 picks the first; an index past the list
            // fails.
            if (static_cast<size_t>(tableIndex) > conv.size()) return false;
            const Converter& want = conv[static_cast<size_t>(tableIndex) - 1];
            // The target colour table of the chosen converter.
            Record target{};
            if (!SeekToComponent(kColourMap, want.targetOffset) || !ReadU16(&target.id) ||
                !ReadU32(&target.count) || !ReadU8(&target.elementLength) ||
                !ReadU16(&target.histogramLength) || !ReadU32(&target.tableOffset) ||
                !ReadU32(&target.histogramOffset))
                return false;
            if (!SeekToComponent(kColourMap, target.tableOffset) || !LoadPalette(target.count, 4))
                return false;
            FindDarkest();
            // One 32-bit entry per code value replaces the map, read from the converter's table.
            if (!SeekToComponent(kConverter, want.tableOffset)) return false;
            for (uint32_t& m : colourMap_) {
                if (!ReadU32(&m)) return false;
                // An entry past the palette shows the darkest colour.
                if (m >= static_cast<uint32_t>(paletteCount_)) m = static_cast<uint32_t>(darkest_);
            }
        }
        // Run again so darkest_ matches the palette finally loaded, including when no converter
        // was used.
        FindDarkest();
        return true;
    } catch (const std::exception&) {  // a table too large for memory
        return false;
    }
}

bool CRpfFrame::ReadCompression() {
    if (!open_) return false;
    try {
        uint16_t algorithm, lookupCount, parameterCount, lookupRecordLength;
        uint32_t lookupTable;
        if (!SeekToComponent(kCompression) || !ReadU16(&algorithm) || !ReadU16(&lookupCount) ||
            !ReadU16(&parameterCount) || !ReadU32(&lookupTable) || !ReadU16(&lookupRecordLength))
            return false;
        uint32_t tableOffsets[4];
        for (uint32_t& offset : tableOffsets) {
            uint16_t id, values, bits;
            uint32_t records;
            if (!ReadU16(&id) || !ReadU32(&records) || !ReadU16(&values) || !ReadU16(&bits) ||
                !ReadU32(&offset))
                return false;
            // Each table must be 4096 records of four 8-bit values, 16384 bytes, so the four
            // together fill the 65536-byte code book exactly.
            if (records != 4096 || values != 4 || bits != 8) return false;
        }
        // Table t holds, for each 12-bit code, the four pixels of row t of a 4 × 4 block; row t of
        // code c is at t × 16384 + c × 4.
        std::vector<uint8_t> book(65536);
        for (int t = 0; t < 4; ++t) {
            if (!SeekToComponent(kLookup, tableOffsets[t]) ||
                !ReadBytes(book.data() + t * 16384, 16384))
                return false;
        }
        // Translated once, so that decoding is a plain copy. Codes past the
        // colour map show the darkest colour.
        for (uint8_t& b : book)
            b = static_cast<uint8_t>(b < kMaxColours ? colourMap_[b]
                                                     : static_cast<uint32_t>(darkest_));
        codebook_ = std::move(book);
        return true;
    } catch (const std::exception&) {  // no memory for the code book
        return false;
    }
}

namespace {

// Called at the start of every ReadSubframe when set; empty by default.
std::function<void()> g_subframeHook;

}  // namespace

void RpfSetSubframeHookForTests(std::function<void()> hook) {
    g_subframeHook = std::move(hook);
}

bool CRpfFrame::ReadSubframe(int index, uint8_t* buffer) {
    if (g_subframeHook) g_subframeHook();
    if (!open_ || !buffer || index < 0 || index >= kSubframes * kSubframes) return false;
    const int64_t offset = offsets_[index];
    if (offset < 0) {
        // An absent subframe is filled with the darkest palette index and succeeds even before
        // ReadCompression has built the code book.
        std::memset(buffer, darkest_, kSubframeBytes);
        return true;
    }
    // The code book has this size only after a successful ReadCompression.
    if (codebook_.size() != 65536) return false;
    uint8_t data[kBlockBytes];
    try {
        if (!SeekToComponent(kSpatialData, static_cast<uint64_t>(offset)) ||
            !ReadBytes(data, sizeof data))
            return false;
    } catch (const std::exception&) {  // the file failed under the read
        return false;
    }
    const uint8_t* p = data;
    for (int band = 0; band < 64; ++band) {
        for (int pair = 0; pair < 32; ++pair, p += 3) {
            // Three bytes hold two 12-bit codes: bytes 12 34 56 in hex give 0x123 and 0x456.
            const unsigned first = (p[0] << 4) | (p[1] >> 4);
            const unsigned second = ((p[1] & 0x0F) << 8) | p[2];
            for (int r = 0; r < 4; ++r) {
                // Each code fills a 4 × 4 block: the first at column pair × 8, the second four
                // pixels to its right, in rows band × 4 to band × 4 + 3. The 32 pairs cover 256
                // columns and the 64 bands cover 256 rows.
                uint8_t* dst = buffer + (band * 4 + r) * kSubframeSize + pair * 8;
                std::memcpy(dst, &codebook_[r * 16384 + first * 4], 4);
                std::memcpy(dst + 4, &codebook_[r * 16384 + second * 4], 4);
            }
        }
    }
    return true;
}

void CRpfFrame::PixelToGround(double column, double row, double* latitude,
                              double* longitude) const {
    // Linear in both directions, with latitude falling as the row grows. Either output may be
    // null.
    if (longitude) *longitude = coverage_[1] + coverage_[11] * column;
    if (latitude) *latitude = coverage_[0] - coverage_[10] * row;
}

int CRpfFrame::GroundToSubframe(double latitude, double longitude, int* column, int* row) const {
    auto cell = [](double v) {
        // Truncates toward zero and clamps before the integer cast, with NaN and infinities
        // becoming 0, so positions outside the frame land in the nearest edge subframe rather than
        // overflowing.
        const double t = std::trunc(v);
        const double c = std::isfinite(t) ? std::clamp(t, -1e9, 1e9) : 0;
        return std::clamp(static_cast<int>(static_cast<int64_t>(c) / kSubframeSize), 0,
                          kSubframes - 1);
    };
    const int c = cell((longitude - coverage_[1]) / coverage_[11]);
    const int r = cell((coverage_[0] - latitude) / coverage_[10]);
    if (column) *column = c;
    if (row) *row = r;
    // Row-major like offsets_, so the result is a subframe index for ReadSubframe.
    return c + kSubframes * r;
}

bool CRpfFrame::GetArcZone(double latitude, char* letter, int* number) {
    // Northern zones 1 to 9 end at these latitudes, the last being open-ended. Latitude 50 first
    // falls below 56, giving zone 3 and letter '3', and the equator counts as north.
    static const double kNorth[] = {32, 48, 56, 64, 68, 72, 76, 80};
    char l;
    int n;
    // NaN also fails this test.
    if (!(latitude >= -90 && latitude <= 90)) return false;
    if (latitude >= 0) {
        n = 9;
        for (int i = 0; i < 8; ++i)
            if (latitude < kNorth[i]) {
                n = i + 1;
                break;
            }
        l = static_cast<char>('0' + n);
    } else {
        // Zone J continues the southern numbering.
        n = -9;
        for (int i = 0; i < 8; ++i)
            if (latitude > -kNorth[i]) {
                n = -(i + 1);
                break;
            }
        // Southern zones mirror the northern bounds: -50 gives -3 and letter 'C'. Zones -1 to -8
        // become A to H, and -9 becomes J.
        l = n == -9 ? 'J' : static_cast<char>('A' - n - 1);
    }
    if (letter) *letter = l;
    if (number) *number = n;
    return true;
}
