// Handle table, surfaces, pens, brushes, bitmaps and device context state.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <new>

#include "platform/gdi/gdi_internal.h"
#include "platform/sys/device.h"

namespace gdi::detail {

namespace {

// Stock objects by number; the last slot is the memory DCs' default bitmap.
constexpr int kDefaultBitmap = 18;
// Tokens of the stock objects, indexed by the stock numbers that GetStockObject takes. A zero
// entry means nothing was made for that number, so it comes back as the null handle. EnsureStock
// uses a zero WHITE_BRUSH entry to tell that no stock object exists yet.
uint32_t stockTokens[19] = {};

// Function-local static, so the metrics exist before any caller first asks for them. Until
// SetScreenMetrics runs it holds default-constructed values; StockFontHeight then gets at least a
// one-pixel height.
ScreenMetrics& metrics() {
    static ScreenMetrics m;
    return m;
}

}  // namespace

// Reuses the most recently freed slot before growing the table. The slot's generation was already
// bumped when it was freed, so a token minted now differs from any stale token for the same index.
uint32_t AddObject(std::unique_ptr<Object> obj) {
    HandleTable& t = Handles();
    uint32_t index;
    if (!t.freeList.empty()) {
        index = t.freeList.back();
        t.freeList.pop_back();
    } else {
        // Stops the index plus one at 0xFFFFFE so it fits the token's low 24 bits. On this path
        // the object is never moved into a slot, so it is destroyed when the parameter goes, and
        // the caller gets 0.
        if (t.slots.size() >= 0xFFFFFE) return 0;
        index = static_cast<uint32_t>(t.slots.size());
        t.slots.emplace_back();
    }
    // The table takes ownership. The caller keeps a raw pointer only for as long as the slot
    // lives.
    t.slots[index].obj = std::move(obj);
    ++t.live;
    // Example: slot 4 at generation 3 gives 0x03000005. The generation is never 0 and the index
    // part is at least 1, so a valid token is never 0. That lets 0 mean failure.
    return (uint32_t(t.slots[index].gen) << 24) | (index + 1);
}

// Precondition: the handle must already have been checked by LookupAny or Lookup. The index is not
// range-checked here, so a token of 0 or out of range would index outside the table.
static void RemoveObject(const void* handle) {
    uint32_t token = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
    uint32_t index = (token & 0xFFFFFF) - 1;
    HandleTable& t = Handles();
    Slot& s = t.slots[index];
    s.obj.reset();
    // Generations run 1 to 255 and wrap back to 1, skipping 0. A handle from 255 reuses of one
    // slot earlier would pass the check again.
    s.gen = static_cast<uint8_t>(s.gen == 255 ? 1 : s.gen + 1);
    t.freeList.push_back(index);
    --t.live;
}

// ---- surfaces ----

namespace {

// One large page, 2 MiB. All the alignment and rounding below is done in these units.
constexpr size_t kLargePage = size_t(2) << 20;

// Rounds up to whole large pages. Example: 5 MiB becomes 6 MiB, and exactly 4 MiB stays 4 MiB.
size_t LargePageSpan(size_t bytes) {
    return (bytes + kLargePage - 1) & ~(kLargePage - 1);
}

// Zeroed memory for `bytes` on a 2 MiB boundary, in large pages where the
// system gives them (made at once when `populate`); null when it cannot be
// mapped. With `rounded` the mapping is LargePageSpan(bytes), all of it in
// large pages; else it ends with the picture and only its whole 2 MiB pages
// are large, the rest small pages, so that nothing is made beyond the
// picture. Freed by munmap of the length *mappedBytes.
uint8_t* MapLargePages(size_t bytes, bool rounded, bool populate, size_t* mappedBytes) {
    // Queried on every call rather than assumed, so the small-page rounding follows the system's
    // page size.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t span = rounded ? LargePageSpan(bytes) : (bytes + page - 1) & ~(page - 1);
    // Maps one large page more than needed, so a 2 MiB-aligned start surely falls inside. Example:
    // if mmap returns an address 0.5 MiB past a boundary, `at` lies 1.5 MiB further on. The 1.5
    // MiB head and the 0.5 MiB tail are unmapped, which leaves exactly `span` bytes.
    void* raw = mmap(nullptr, span + kLargePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    // Only the aligned span is kept.
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t at = (start + kLargePage - 1) & ~(kLargePage - 1);
    if (at > start) munmap(raw, at - start);
    // The tail left after the kept span is always (start + kLargePage) - at. It is zero only when
    // mmap already returned an aligned address, and then nothing is trimmed from the end.
    if (const size_t tail = start + kLargePage - at)
        munmap(reinterpret_cast<void*>(at + span), tail);
    void* p = reinterpret_cast<void*>(at);
    // Unrounded, only the whole 2 MiB pages are advised. Example: a 7 MiB picture gets huge-page
    // advice on its first 6 MiB, and its last 1 MiB stays in small pages.
    madvise(p, rounded ? span : bytes & ~(kLargePage - 1), MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    // With `populate`, the pages are made now rather than faulted in one by one when drawn.
    // Anonymous memory is zero either way.
    if (populate) madvise(p, span, MADV_POPULATE_WRITE);
#else
    (void)populate;
#endif
    *mappedBytes = span;
    return static_cast<uint8_t*>(p);
}

// Windows' surfaces, a few hundred KiB to a few MiB each and drawn whole as
// soon as they are made, share mappings in 2 MiB pages: each takes exactly
// its own pages from them, so that the rounding up to whole 2 MiB pages is
// paid once for all of them rather than once each (a frame's surface and
// its view's buffer would otherwise take two 2 MiB pages, zeroed whole, for
// what fits in about one). A surface's pages are made by one call when it
// is taken; pages that held a freed surface are cleared when taken again,
// fresh ones are zero already. A mapping goes back to the system when none
// of its surfaces is left.
class SharedSurfaceMappings {
public:
    // First fit across the existing mappings; a new mapping is made only when none has a free
    // block of `span` bytes. Example: the first 1 MiB surface makes a 4 MiB mapping, takes its
    // first 1 MiB and leaves one free block of 3 MiB.
    uint8_t* Take(size_t bytes) {
        const size_t span = PageSpan(bytes);
        std::lock_guard<std::mutex> lock(m_);
        for (Mapping& mapping : mappings_)
            if (uint8_t* p = TakeFrom(mapping, span)) return p;
        Mapping mapping;
        // At least kMappingSize, or more for a span that does not fit in it, rounded to whole
        // large pages. This way one surface of up to nearly 6 MiB still gets a mapping of its own.
        mapping.size = std::max(kMappingSize, LargePageSpan(span));
        // The same over-map-and-trim as MapLargePages, so that the mapping starts on a 2 MiB
        // boundary.
        void* raw = mmap(nullptr, mapping.size + kLargePage, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) return nullptr;
        const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
        mapping.at = (start + kLargePage - 1) & ~(kLargePage - 1);
        if (mapping.at > start) munmap(raw, mapping.at - start);
        if (const size_t tail = start + kLargePage - mapping.at)
            munmap(reinterpret_cast<void*>(mapping.at + mapping.size), tail);
        // The whole mapping is advised for large pages but not populated here. TakeFrom makes only
        // the pages that each surface takes.
        madvise(reinterpret_cast<void*>(mapping.at), mapping.size, MADV_HUGEPAGE);
        mapping.free.emplace(mapping.at, mapping.size);
        mappings_.push_back(std::move(mapping));
        return TakeFrom(mappings_.back(), span);
    }

    // `bytes` must be the size given to Take: it is rounded the same way to find the block's
    // length. A pointer outside every mapping is ignored.
    void Give(uint8_t* p, size_t bytes) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(p);
        std::lock_guard<std::mutex> lock(m_);
        for (auto it = mappings_.begin(); it != mappings_.end(); ++it) {
            if (at < it->at || at >= it->at + it->size) continue;
            auto& free = it->free;
            // The free map is keyed by address, so after the insert the neighbours are found by
            // std::next and std::prev. A freed block is merged with the block after it and the
            // block before it when they touch, which keeps the free list to maximal blocks.
            auto block = free.emplace(at, PageSpan(bytes)).first;
            if (auto next = std::next(block);
                next != free.end() && block->first + block->second == next->first) {
                block->second += next->second;
                free.erase(next);
            }
            // The forward merge runs first so that `block` already spans any following block.
            // After both merges at most one block covers the freed range.
            if (block != free.begin()) {
                auto before = std::prev(block);
                if (before->first + before->second == block->first) {
                    before->second += block->second;
                    free.erase(block);
                }
            }
            // A single free block as long as the mapping means no surface is left in it. The
            // mapping is then unmapped and dropped, and `it` is not used again.
            if (free.size() == 1 && free.begin()->second == it->size) {
                munmap(reinterpret_cast<void*>(it->at), it->size);
                mappings_.erase(it);
            }
            return;
        }
    }

private:
    // Two large pages, 4 MiB. Surfaces that fit share one mapping this size.
    static constexpr size_t kMappingSize = 2 * kLargePage;
    struct Mapping {
        uintptr_t at = 0;
        size_t size = 0;
        // A high-water mark. Bytes below it may hold a freed surface's pixels; bytes above it have
        // never been handed out and are still zero.
        size_t used = 0;                   // bytes from `at` ever taken
        std::map<uintptr_t, size_t> free;  // by address
    };

    // Shared surfaces are placed in whole small pages, so that each surface's pages are its own
    // and can be made by one call.
    static size_t PageSpan(size_t bytes) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        return (bytes + page - 1) & ~(page - 1);
    }

    // The first free block of the mapping that holds `span` bytes, zeroed
    // and its pages made; null when none does.
    static uint8_t* TakeFrom(Mapping& mapping, size_t span) {
        // First fit in address order. The block is split, and its remainder stays free at `at +
        // span`.
        for (auto it = mapping.free.begin(); it != mapping.free.end(); ++it) {
            if (it->second < span) continue;
            const uintptr_t at = it->first;
            const size_t rest = it->second - span;
            mapping.free.erase(it);
            if (rest) mapping.free.emplace(at + span, rest);
            auto* p = reinterpret_cast<uint8_t*>(at);
            const size_t offset = at - mapping.at;
            // Only the part below the high-water mark is cleared. Example: `used` 3 MiB, taking 2
            // MiB at offset 2 MiB clears just the first 1 MiB; the rest was never handed out and
            // is still zero.
            if (offset < mapping.used) std::memset(p, 0, std::min(span, mapping.used - offset));
            // Raised only when the block reaches past the old mark, so it never falls.
            mapping.used = std::max(mapping.used, offset + span);
#ifdef MADV_POPULATE_WRITE
            // Makes all the surface's pages at once, since a window's surface is drawn whole as
            // soon as it is made.
            madvise(p, span, MADV_POPULATE_WRITE);
#endif
            return p;
        }
        return nullptr;
    }

    std::mutex m_;
    std::vector<Mapping> mappings_;
};

SharedSurfaceMappings& SharedSurfaces() {
    // Allocated and never deleted, so Give can still run from a surface freed during static
    // destruction, after other statics are gone.
    static SharedSurfaceMappings* shared = new SharedSurfaceMappings;  // outlives every surface
    return *shared;
}

}  // namespace

// The deleter's fields record which of the three routes Allocate took: shared mapping, own
// mapping, or calloc. Each is freed the way it was obtained.
void SurfaceBytesFree::operator()(uint8_t* p) const {
    if (shared)
        SharedSurfaces().Give(p, mapped);
    else if (mapped)
        munmap(p, mapped);
    else
        std::free(p);
}

// Resets the layout and replaces any earlier pixels; the old storage is freed first. New pixels
// are always zero. Failure of every route throws std::bad_alloc rather than leaving `bits` null.
void Surface::Allocate(int w, int h, int bitsPerPixel, bool bottom, bool drawnWhole) {
    width = w;
    height = h;
    bpp = bitsPerPixel;
    // Row bytes come from DibStride for the given depth and width. storageSize is then stride
    // times height.
    stride = DibStride(bpp, w);
    bottomUp = bottom;
    storageSize = static_cast<size_t>(stride) * h;
    storage.reset();
    // Three large pages, 6 MiB. At this size and above, a picture gets its own mapping.
    constexpr size_t kLargePicture = 3 * kLargePage;
    // A window's own surface of 256 KiB and more takes its pages from the
    // mappings the windows' surfaces share (above).
    constexpr size_t kShared = size_t(256) << 10;
    // Only a window's own surface (`drawnWhole`) of 256 KiB up to just under 6 MiB goes to the
    // shared mappings. Example: 800 x 600 at 32 bits is 1,920,000 bytes, which qualifies. If Take
    // fails, storage stays empty and the calloc route below takes over.
    if (drawnWhole && storageSize >= kShared && storageSize < kLargePicture) {
        if (uint8_t* p = SharedSurfaces().Take(storageSize))
            storage = std::unique_ptr<uint8_t[], SurfaceBytesFree>(
                p, SurfaceBytesFree(storageSize, true));
    }
    // A larger one gets a mapping of its own in 2 MiB pages, rounded up to
    // whole ones and made at once; any other picture takes large pages only
    // from several 2 MiB pages up, and only for the whole 2 MiB pages it
    // fills: rounding a picture of a few hundred KiB up to 2 MiB would take
    // several times its size.
    if (!storage && storageSize >= kLargePicture) {
        size_t mapped = 0;
        // `drawnWhole` serves for both `rounded` and `populate`. A window's large surface is
        // rounded to whole large pages and made at once; any other large picture ends with its
        // last byte and is faulted in as it is drawn on.
        if (uint8_t* p = MapLargePages(storageSize, drawnWhole, drawnWhole, &mapped))
            storage = std::unique_ptr<uint8_t[], SurfaceBytesFree>(p, SurfaceBytesFree(mapped));
    }
    // The fallback for small pictures and for failed mappings. A size of zero still asks for one
    // byte, so a null result can only mean failure.
    if (!storage)
        storage = std::unique_ptr<uint8_t[], SurfaceBytesFree>(
            static_cast<uint8_t*>(std::calloc(storageSize ? storageSize : 1, 1)),
            SurfaceBytesFree(0));
    if (!storage) throw std::bad_alloc();
    bits = storage.get();
}

// Reads the stored value with no colour lookup; indexes are not checked. Any depth other than the
// five supported ones reads as 0.
uint32_t Surface::GetRaw(int x, int y) const {
    const uint8_t* row = Row(y);
    switch (bpp) {
        case 32:
            // The top byte of a 32-bit pixel is ignored, so pixels compare as 0x00RRGGBB.
            return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
        case 24:
            return row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
        case 8:
            return row[x];
        case 4:
            // At 4 bits, the even column is the high nibble. Example: x = 3 reads the low nibble
            // of byte 1.
            return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
        case 1:
            // At 1 bit, the leftmost pixel is the most significant bit. Example: x = 10 reads bit
            // 5 of byte 1.
            return (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
    return 0;
}

void Surface::SetRaw(int x, int y, uint32_t v) const {
    uint8_t* row = Row(y);
    switch (bpp) {
        case 32:
            reinterpret_cast<uint32_t*>(row)[x] = v & 0xFFFFFF;
            break;
        case 24:
            row[3 * x] = v & 0xFF;
            row[3 * x + 1] = (v >> 8) & 0xFF;
            row[3 * x + 2] = (v >> 16) & 0xFF;
            break;
        case 8:
            row[x] = static_cast<uint8_t>(v);
            break;
        case 4: {
            int sh = (x & 1) ? 0 : 4;
            // Only the addressed nibble is changed; the neighbouring pixel in the same byte keeps
            // its value.
            row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & ~(0xF << sh)) | ((v & 0xF) << sh));
            break;
        }
        case 1: {
            int sh = 7 - (x & 7);
            row[x >> 3] = static_cast<uint8_t>((row[x >> 3] & ~(1 << sh)) | ((v & 1) << sh));
            break;
        }
    }
}

uint32_t Surface::Get(int x, int y) const {
    uint32_t raw = GetRaw(x, y);
    if (bpp > 8) return raw;
    // An index past the end of the palette reads as black rather than outside the vector.
    return raw < palette.size() ? palette[raw] : 0;
}

// Direct-colour surfaces return the pixel itself. Indexed ones look in the two-entry cache before
// searching: slot 0 holds the latest match, slot 1 the one before it. A fill that alternates two
// colours therefore never searches.
uint32_t Surface::Nearest(uint32_t pixel) const {
    if (bpp > 8) return pixel & 0xFFFFFF;
    pixel &= 0xFFFFFF;
    if (nearKey[0] == pixel) return nearIndex[0];
    if (nearKey[1] == pixel) return nearIndex[1];
    uint32_t index = NearestSearch(pixel);
    // On a miss the older entry is pushed out, and the new match goes into slot 0.
    nearKey[1] = nearKey[0];
    nearIndex[1] = nearIndex[0];
    nearKey[0] = pixel;
    nearIndex[0] = index;
    return index;
}

// Squared distance over red, green and blue. An empty palette returns index 0.
uint32_t Surface::NearestSearch(uint32_t pixel) const {
    uint32_t best = 0;
    int bestD = 1 << 30;
    for (size_t i = 0; i < palette.size(); ++i) {
        uint32_t q = palette[i];
        int dr = int((q >> 16) & 0xFF) - int((pixel >> 16) & 0xFF);
        int dg = int((q >> 8) & 0xFF) - int((pixel >> 8) & 0xFF);
        int db = int(q & 0xFF) - int(pixel & 0xFF);
        int d = dr * dr + dg * dg + db * db;
        // The comparison is strict, so among equally near entries the lowest index wins. Example:
        // with palette {black, white, black}, pure black returns 0.
        if (d < bestD) {
            bestD = d;
            best = static_cast<uint32_t>(i);
            // An exact match cannot be beaten, so the search stops there.
            if (d == 0) break;
        }
    }
    return best;
}

void Surface::Set(int x, int y, uint32_t pixel) const {
    SetRaw(x, y, Nearest(pixel));
}

// ---- device contexts ----

Surface* DcSurface(Dc* dc) {
    // Null when the DC's bitmap handle no longer resolves. DcClip then gives an empty clip, so
    // nothing is drawn.
    Bitmap* b = GetBitmap(dc->st.bitmap);
    return b ? &b->s : nullptr;
}

// Returns the all-zero rectangle for an empty overlap, so callers can test emptiness by `right >
// left` alone.
static RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom) r = RECT{0, 0, 0, 0};
    return r;
}

const std::vector<RECT>& DcClip(Dc* dc) {
    // The clip is cached until a change marks it dirty. Each call that changes the bitmap, the
    // surface clip, the visible region, the mirroring or the restored state sets clipDirty.
    if (!dc->clipDirty) return dc->effClip;
    dc->clipDirty = false;
    dc->effClip.clear();
    dc->realClip.clear();
    Surface* s = DcSurface(dc);
    if (!s) return dc->effClip;
    RECT box{0, 0, s->width, s->height};
    // A surface DC may write only inside the rectangle it was made with, even when its bitmap is
    // larger.
    if (dc->surfaceDc) box = Intersect(box, dc->surfClip);
    if (box.right <= box.left) return dc->effClip;
    if (!dc->mirrored) {
        if (!dc->st.hasClip) {
            dc->effClip.push_back(box);
        } else {
            // Application clip rectangles are moved by the surface origin only. The viewport
            // origin does not enter here, so changing it does not mark the clip dirty.
            for (const RECT& r : dc->st.clip) {
                RECT q{r.left + dc->surfOrigin.x, r.top + dc->surfOrigin.y,
                       r.right + dc->surfOrigin.x, r.bottom + dc->surfOrigin.y};
                q = Intersect(q, box);
                if (q.right > q.left) dc->effClip.push_back(q);
            }
        }
        // The visible region, already in surface pixels, bounds whatever the application asked
        // for.
        if (dc->hasVis) dc->effClip = RegionCombine(dc->effClip, dc->vis, RGN_AND);
        return dc->effClip;
    }
    // Mirrored: what the surface allows, flipped into the unmirrored
    // coordinates the figures are worked out in, then the application's clip.
    std::vector<RECT> base{box};
    // Mirrored: the surface bounds and the visible region are in the surface's own pixels, so they
    // are cut together before the flip.
    if (dc->hasVis) base = RegionCombine(base, dc->vis, RGN_AND);
    // Example: surfOrigin.x 10 and mirrorWidth 100 give axis 119. Surface columns [10, 30) flip to
    // [90, 110).
    std::vector<RECT> flipped = MirrorRects(base, MirrorAxis(dc));
    // The application clip is already in the unmirrored coordinates that figures use, so it is
    // combined after the flip rather than before it.
    if (dc->st.hasClip) {
        std::vector<RECT> app;
        for (const RECT& r : dc->st.clip)
            app.push_back(RECT{r.left + dc->surfOrigin.x, r.top + dc->surfOrigin.y,
                               r.right + dc->surfOrigin.x, r.bottom + dc->surfOrigin.y});
        flipped = RegionCombine(flipped, app, RGN_AND);
    }
    dc->effClip = flipped;
    // Flipping back about the same axis gives the real clip, which text and images use. DcRealClip
    // returns it.
    dc->realClip = MirrorRects(flipped, MirrorAxis(dc));
    return dc->effClip;
}

const std::vector<RECT>& DcRealClip(Dc* dc) {
    const std::vector<RECT>& c = DcClip(dc);
    // Calling DcClip first rebuilds realClip too when the clip is dirty.
    return dc->mirrored ? dc->realClip : c;
}

// Flipping reverses the order of rectangles within a band. The combine puts them back in the band
// order that InClip relies on.
std::vector<RECT> MirrorRects(const std::vector<RECT>& rects, int axis) {
    std::vector<RECT> out;
    out.reserve(rects.size());
    for (const RECT& r : rects)
        out.push_back(RECT{axis + 1 - r.right, r.top, axis + 1 - r.left, r.bottom});
    // Back into bands: combining with nothing sorts and merges.
    return RegionCombine(out, {}, RGN_OR);
}

bool InClip(const std::vector<RECT>& clip, int x, int y) {
    for (const RECT& r : clip) {
        // Relies on the rectangles being sorted by top: once one starts below y, no later one can
        // contain it.
        if (r.top > y) break;
        if (y < r.bottom && x >= r.left && x < r.right) return true;
    }
    return false;
}

}  // namespace gdi::detail

using namespace gdi::detail;

namespace {

// Registers a new object of kind k and writes its token to `token`. Returns null, with a token of
// 0, when the table is full.
template <class T>
T* NewObject(Kind k, uint32_t* token) {
    auto obj = std::make_unique<T>();
    obj->kind = k;
    T* raw = obj.get();
    *token = AddObject(std::move(obj));
    return *token ? raw : nullptr;
}

uint32_t MakePen(int style, int width, COLORREF colour) {
    uint32_t tok;
    Pen* p = NewObject<Pen>(Kind::Pen, &tok);
    if (!p) return 0;
    // An unknown style draws solid.
    if (style < PS_SOLID || style > PS_INSIDEFRAME) style = PS_SOLID;
    p->style = style;
    // A width of 0 or less is stored as 1. GetObject reports 1 for a pen made with width 0.
    p->width = width < 1 ? 1 : width;
    p->colour = colour;
    return tok;
}

uint32_t MakeSolidBrush(COLORREF colour, UINT style = BS_SOLID) {
    uint32_t tok;
    Brush* b = NewObject<Brush>(Kind::Brush, &tok);
    if (!b) return 0;
    b->style = style;
    b->colour = colour;
    return tok;
}

// The stock faces keep their size on the screen: 12 pixels at 96 dots per
// inch, 24 at 192.
LONG StockFontHeight() {
    // Rounds to the nearest pixel. Example: 120 dpi gives (1440 + 48) / 96 = 15, so the height is
    // -15. The negative sign asks for character height in the LOGFONT sense, and the floor of 1
    // covers a dpi of 0.
    return -std::max(1, (12 * metrics().logPixelsY + 48) / 96);
}

void DefaultFont(LOGFONT* lf) {
    *lf = LOGFONT{};
    // Every other field stays zero from LOGFONT{}, so the face name is terminated after the
    // characters copied in.
    lf->lfHeight = StockFontHeight();
    lf->lfWeight = FW_NORMAL;
    for (int i = 0; kStockFace[i]; ++i) lf->lfFaceName[i] = static_cast<WChar>(kStockFace[i]);
}

int& stockFontsDpi() {
    static int dpi = 0;
    return dpi;
}

uint32_t& StockToken(int index) {
    return gdi::detail::stockTokens[index];
}

void EnsureStock() {
    // Runs once. The white brush is made first, so its token marks the whole set as made.
    if (StockToken(WHITE_BRUSH)) return;
    // Marks the object as stock: DeleteObject then leaves it, and SelectObject lets any number of
    // DCs hold it.
    auto stock = [](uint32_t tok) {
        LookupAny(Handle<void*>(tok))->stock = true;
        return tok;
    };
    StockToken(WHITE_BRUSH) = stock(MakeSolidBrush(0xFFFFFF));
    StockToken(LTGRAY_BRUSH) = stock(MakeSolidBrush(0xC0C0C0));
    StockToken(GRAY_BRUSH) = stock(MakeSolidBrush(0x808080));
    StockToken(DKGRAY_BRUSH) = stock(MakeSolidBrush(0x404040));
    StockToken(BLACK_BRUSH) = stock(MakeSolidBrush(0x000000));
    StockToken(NULL_BRUSH) = stock(MakeSolidBrush(0, BS_NULL));
    StockToken(WHITE_PEN) = stock(MakePen(PS_SOLID, 1, 0xFFFFFF));
    StockToken(BLACK_PEN) = stock(MakePen(PS_SOLID, 1, 0));
    StockToken(NULL_PEN) = stock(MakePen(PS_NULL, 1, 0));
    LOGFONT lf;
    DefaultFont(&lf);
    // Each call makes a separate font object from the current `lf`. Stock font numbers therefore
    // never share a handle, even with equal faces.
    auto font = [&] { return stock(gdi::detail::HandleToken(CreateFontIndirect(&lf))); };
    StockToken(SYSTEM_FONT) = font();
    StockToken(DEFAULT_GUI_FONT) = font();
    StockToken(12) = font();  // variable-pitch font
    StockToken(14) = font();  // device default font
    const char* fixedFace = "Courier New";
    // The whole face buffer is cleared before the second face is copied in, so no characters of
    // the first face remain after the shorter name.
    std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), WChar(0));
    for (int i = 0; fixedFace[i]; ++i) lf.lfFaceName[i] = static_cast<WChar>(fixedFace[i]);
    for (int fixed : {10, 11, 16}) StockToken(fixed) = font();
    // Records the resolution the stock fonts were made at. ScaleStockFonts compares against it.
    stockFontsDpi() = metrics().logPixelsY;
    // The default bitmap of memory DCs: 1 x 1 monochrome.
    HBITMAP mono = CreateBitmap(1, 1, 1, 1, nullptr);
    // Made last, after the stock tokens the DC code needs. NewDc selects this into every new DC.
    StockToken(kDefaultBitmap) = stock(gdi::detail::HandleToken(mono));
}

// A new screen resolution resizes the stock fonts made before it.
void ScaleStockFonts() {
    // Before EnsureStock there is nothing to resize: the fonts will be made at the current
    // resolution. An unchanged resolution leaves the fonts and their rendered faces alone.
    if (!StockToken(WHITE_BRUSH) || stockFontsDpi() == metrics().logPixelsY) return;
    stockFontsDpi() = metrics().logPixelsY;
    const LONG height = StockFontHeight();
    for (int index : {SYSTEM_FONT, DEFAULT_GUI_FONT, 12, 14, 10, 11, 16}) {
        if (auto* f = static_cast<Font*>(Lookup(Handle<void*>(StockToken(index)), Kind::Font))) {
            f->lf.lfHeight = height;
            // Dropping the implementation makes the next use rebuild it at the new height. Handles
            // already selected into DCs stay valid.
            f->impl.reset();
        }
    }
}

Dc* DcOf(HDC h) {
    return GetDc(h);
}

void Select(Object* o) {
    // A null object, such as a handle that no longer resolves, is skipped, so stale handles in a
    // state do not count.
    if (o) ++o->selected;
}
void Unselect(const void* h) {
    Object* o = LookupAny(h);
    // Never goes below zero. A handle whose object is gone is ignored.
    if (o && o->selected > 0) --o->selected;
}
// Counts each object a state holds. A saved state counts as a holder, so DeleteObject refuses an
// object that is only in a saved state.
void SelectState(const DcState& st) {
    Select(LookupAny(st.pen));
    Select(LookupAny(st.brush));
    Select(LookupAny(st.font));
    Select(LookupAny(st.bitmap));
}
void UnselectState(const DcState& st) {
    Unselect(st.pen);
    Unselect(st.brush);
    Unselect(st.font);
    Unselect(st.bitmap);
}

HDC NewDc(bool memory) {
    // Creates the stock objects first, since the tokens read below must already exist.
    EnsureStock();
    uint32_t tok;
    Dc* dc = NewObject<Dc>(Kind::Dc, &tok);
    if (!dc) return nullptr;
    dc->memory = memory;
    dc->st.pen = Handle<HPEN>(StockToken(BLACK_PEN));
    dc->st.brush = Handle<HBRUSH>(StockToken(WHITE_BRUSH));
    dc->st.font = Handle<HFONT>(StockToken(SYSTEM_FONT));
    // Every new DC, memory or not, starts on the stock 1 x 1 monochrome bitmap. CreateSurfaceDC
    // swaps a surface in for it.
    dc->st.bitmap = Handle<HBITMAP>(StockToken(kDefaultBitmap));
    SelectState(dc->st);
    return Handle<HDC>(tok);
}

}  // namespace

// ---- public interface ----

HDC CreateCompatibleDC(HDC) {
    return NewDc(true);
}

BOOL DeleteDC(HDC hdc) {
    Dc* dc = DcOf(hdc);
    if (!dc) return FALSE;
    // Releases the counts of the current state and of every saved state, so their objects can be
    // deleted afterwards.
    UnselectState(dc->st);
    for (const DcState& s : dc->saved) UnselectState(s);
    RemoveObject(hdc);
    return TRUE;
}

int SaveDC(HDC hdc) {
    Dc* dc = DcOf(hdc);
    if (!dc) return 0;
    // The copy shares the current handles, so each object gains a holder. The return value is the
    // new depth, 1 for the first save.
    dc->saved.push_back(dc->st);
    SelectState(dc->st);
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int savedDc) {
    Dc* dc = DcOf(hdc);
    if (!dc) return FALSE;
    int n = static_cast<int>(dc->saved.size());
    // A negative level counts back from the top. Example: with three saves, -1 gives level 3 and
    // -3 gives level 1; 0 or a level past the top fails.
    int level = savedDc < 0 ? n + 1 + savedDc : savedDc;
    if (level < 1 || level > n) return FALSE;
    // Copied before the vector is shrunk, since the shrink below destroys this entry.
    DcState st = dc->saved[level - 1];
    // A surface DC keeps its surface.
    if (dc->surfaceDc) st.bitmap = dc->st.bitmap;
    // Releases the current state and every saved level from the chosen one upward, then counts the
    // restored state once as current. Example: restoring level 2 of 3 drops saved levels 2 and 3.
    UnselectState(dc->st);
    for (int i = level - 1; i < n; ++i) UnselectState(dc->saved[i]);
    dc->saved.resize(level - 1);
    dc->st = st;
    SelectState(dc->st);
    // The restored state may carry a different clip, so the cached clip must be rebuilt.
    dc->clipDirty = true;
    return TRUE;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
    Dc* dc = DcOf(hdc);
    Object* o = LookupAny(obj);
    if (!dc || !o) return nullptr;
    void** slot = nullptr;
    switch (o->kind) {
        case Kind::Pen:
            slot = reinterpret_cast<void**>(&dc->st.pen);
            break;
        case Kind::Brush:
            slot = reinterpret_cast<void**>(&dc->st.brush);
            break;
        case Kind::Font:
            slot = reinterpret_cast<void**>(&dc->st.font);
            break;
        case Kind::Bitmap: {
            // Bitmaps go only into memory DCs. A surface DC keeps the surface it was made with.
            if (!dc->memory || dc->surfaceDc) return nullptr;
            // A bitmap lives in one memory DC at a time; the stock 1 x 1
            // bitmap every memory DC starts with is shared by all of them.
            if (o->selected > 0 && !o->stock && HandleToken(obj) != HandleToken(dc->st.bitmap))
                return nullptr;
            // Reselecting this DC's own bitmap takes this path too. The Unselect and Select below
            // balance, and the clip region is still dropped.
            slot = reinterpret_cast<void**>(&dc->st.bitmap);
            dc->clipDirty = true;
            // The clip region is dropped with a new bitmap.
            dc->st.hasClip = false;
            dc->st.clip.clear();
            break;
        }
        case Kind::Region: {
            // A region is not held by the DC: its result code from SelectClipRgn comes back cast
            // to a handle, not a previous object.
            int r = SelectClipRgn(hdc, reinterpret_cast<HRGN>(obj));
            return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(r));
        }
        default:
            return nullptr;
    }
    // The previous handle is returned, so the caller can put it back.
    void* prev = *slot;
    // The pen, brush or font already there: nothing changes (a bitmap is
    // taken again above, which drops the clip region).
    if (prev == reinterpret_cast<void*>(obj) && o->kind != Kind::Bitmap)
        return reinterpret_cast<HGDIOBJ>(prev);
    // The old object loses a holder before the new one gains it. A bitmap reselected into the same
    // DC thus keeps its count.
    Unselect(prev);
    *slot = reinterpret_cast<void*>(obj);
    Select(o);
    return reinterpret_cast<HGDIOBJ>(prev);
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    Dc* dc = DcOf(hdc);
    if (!dc) return nullptr;
    switch (type) {
        case OBJ_PEN:
            return reinterpret_cast<HGDIOBJ>(dc->st.pen);
        case OBJ_BRUSH:
            return reinterpret_cast<HGDIOBJ>(dc->st.brush);
        case OBJ_FONT:
            return reinterpret_cast<HGDIOBJ>(dc->st.font);
        case OBJ_BITMAP:
            return reinterpret_cast<HGDIOBJ>(dc->st.bitmap);
    }
    return nullptr;
}

HGDIOBJ GetStockObject(int index) {
    EnsureStock();
    // Indexes past DEFAULT_GUI_FONT give null, so the default bitmap kept in the last table slot
    // is not handed out here. A number with no object made for it has token 0 and gives the null
    // handle.
    if (index < 0 || index > DEFAULT_GUI_FONT) return nullptr;
    return Handle<HGDIOBJ>(StockToken(index));
}

BOOL DeleteObject(AnyGdiObject obj) {
    Object* o = LookupAny(obj);
    // DCs are removed only through DeleteDC, which also releases what they hold.
    if (!o || o->kind == Kind::Dc) return FALSE;
    // Deleting a stock object reports success but keeps it, since every DC may still use it.
    if (o->stock) return TRUE;
    // An object held by any DC or saved state stays alive; the call fails and changes nothing.
    if (o->selected > 0) return FALSE;
    RemoveObject(obj);
    return TRUE;
}

DWORD GetObjectType(AnyGdiObject obj) {
    Object* o = LookupAny(obj);
    if (!o) return 0;
    switch (o->kind) {
        case Kind::Pen:
            return OBJ_PEN;
        case Kind::Brush:
            return OBJ_BRUSH;
        case Kind::Font:
            return OBJ_FONT;
        case Kind::Bitmap:
            return OBJ_BITMAP;
        case Kind::Region:
            return OBJ_REGION;
        case Kind::Dc:
            // A memory DC and a surface DC report different types, since CreateSurfaceDC clears
            // `memory`.
            return static_cast<Dc*>(o)->memory ? OBJ_MEMDC : OBJ_DC;
        default:
            return 0;
    }
}

int GetObject(AnyGdiObject obj, int size, void* out) {
    Object* o = LookupAny(obj);
    if (!o) return 0;
    switch (o->kind) {
        case Kind::Pen: {
            auto* p = static_cast<Pen*>(o);
            LOGPEN lp;
            lp.lopnStyle = p->style;
            // Only the x part of the width is kept; y is always 0.
            lp.lopnWidth = {p->width, 0};
            lp.lopnColor = p->colour;
            // With no buffer, each case returns the size it would write. A buffer that is too
            // small gets nothing and a result of 0.
            if (!out) return sizeof lp;
            if (size < int(sizeof lp)) return 0;
            std::memcpy(out, &lp, sizeof lp);
            return sizeof lp;
        }
        case Kind::Brush: {
            auto* b = static_cast<Brush*>(o);
            LOGBRUSH lb;
            lb.lbStyle = b->style;
            lb.lbColor = b->colour;
            lb.lbHatch = b->style == BS_HATCHED ? b->hatch : 0;
            if (!out) return sizeof lb;
            if (size < int(sizeof lb)) return 0;
            std::memcpy(out, &lb, sizeof lb);
            return sizeof lb;
        }
        case Kind::Font: {
            auto* f = static_cast<Font*>(o);
            if (!out) return sizeof(LOGFONT);
            if (size < int(sizeof(LOGFONT))) return 0;
            std::memcpy(out, &f->lf, sizeof(LOGFONT));
            return sizeof(LOGFONT);
        }
        case Kind::Bitmap: {
            auto* b = static_cast<Bitmap*>(o);
            DIBSECTION ds;
            ds.dsBm.bmWidth = b->s.width;
            ds.dsBm.bmHeight = b->s.height;
            ds.dsBm.bmWidthBytes = b->s.stride;
            ds.dsBm.bmBitsPixel = static_cast<WORD>(b->s.bpp);
            // Only a DIB section exposes its pixel pointer; other bitmaps report null.
            ds.dsBm.bmBits = b->s.isDib ? b->s.bits : nullptr;
            ds.dsBmih.biWidth = b->s.width;
            // A DIB's header height is positive when its rows are bottom-up and negative when they
            // are top-down.
            ds.dsBmih.biHeight = b->s.bottomUp ? b->s.height : -b->s.height;
            ds.dsBmih.biBitCount = static_cast<WORD>(b->s.bpp);
            ds.dsBmih.biSizeImage = static_cast<DWORD>(b->s.stride) * b->s.height;
            ds.dsBmih.biClrUsed = static_cast<DWORD>(b->s.palette.size());
            // With no buffer, the size reported for a bitmap is always that of BITMAP, even for a
            // DIB section.
            if (!out) return sizeof(BITMAP);
            // A DIB section fills a DIBSECTION only when the buffer can hold one; otherwise it
            // falls back to the BITMAP part alone.
            if (b->s.isDib && size >= int(sizeof ds)) {
                std::memcpy(out, &ds, sizeof ds);
                return sizeof ds;
            }
            if (size < int(sizeof(BITMAP))) return 0;
            std::memcpy(out, &ds.dsBm, sizeof(BITMAP));
            return sizeof(BITMAP);
        }
        default:
            return 0;
    }
}

COLORREF SetTextColor(HDC hdc, COLORREF v) {
    Dc* dc = DcOf(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF prev = dc->st.text;
    dc->st.text = v;
    return prev;
}
COLORREF GetTextColor(HDC hdc) {
    Dc* dc = DcOf(hdc);
    return dc ? dc->st.text : CLR_INVALID;
}
COLORREF SetBkColor(HDC hdc, COLORREF v) {
    Dc* dc = DcOf(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF prev = dc->st.bk;
    dc->st.bk = v;
    return prev;
}
COLORREF GetBkColor(HDC hdc) {
    Dc* dc = DcOf(hdc);
    return dc ? dc->st.bk : CLR_INVALID;
}

int SetBkMode(HDC hdc, int mode) {
    Dc* dc = DcOf(hdc);
    // Only the two known modes are stored. Any other value fails with 0 and keeps the old mode.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int prev = dc->st.bkMode;
    dc->st.bkMode = mode;
    return prev;
}
int GetBkMode(HDC hdc) {
    Dc* dc = DcOf(hdc);
    return dc ? dc->st.bkMode : 0;
}
int SetROP2(HDC hdc, int mode) {
    Dc* dc = DcOf(hdc);
    // Only the binary raster codes from R2_BLACK to R2_WHITE are accepted, which are the ones Rop2
    // knows.
    if (!dc || mode < R2_BLACK || mode > R2_WHITE) return 0;
    int prev = dc->st.rop2;
    dc->st.rop2 = mode;
    return prev;
}
int GetROP2(HDC hdc) {
    Dc* dc = DcOf(hdc);
    return dc ? dc->st.rop2 : 0;
}
int SetPolyFillMode(HDC hdc, int mode) {
    Dc* dc = DcOf(hdc);
    if (!dc || (mode != ALTERNATE && mode != WINDING)) return 0;
    int prev = dc->st.fillMode;
    dc->st.fillMode = mode;
    return prev;
}
int GetPolyFillMode(HDC hdc) {
    Dc* dc = DcOf(hdc);
    return dc ? dc->st.fillMode : 0;
}
UINT SetTextAlign(HDC hdc, UINT align) {
    Dc* dc = DcOf(hdc);
    // Any alignment value is stored as given. 0xFFFFFFFF marks an unknown DC.
    if (!dc) return 0xFFFFFFFF;
    UINT prev = dc->st.textAlign;
    dc->st.textAlign = align;
    return prev;
}
UINT GetTextAlign(HDC hdc) {
    Dc* dc = DcOf(hdc);
    return dc ? dc->st.textAlign : 0xFFFFFFFF;
}

BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* previous) {
    Dc* dc = DcOf(hdc);
    if (!dc) return FALSE;
    // The brush origin is read when a brush is turned into paint for this DC, so it affects later
    // fills only.
    if (previous) *previous = dc->st.brushOrg;
    dc->st.brushOrg = {x, y};
    return TRUE;
}
BOOL GetBrushOrgEx(HDC hdc, POINT* out) {
    Dc* dc = DcOf(hdc);
    if (!dc || !out) return FALSE;
    *out = dc->st.brushOrg;
    return TRUE;
}
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* previous) {
    Dc* dc = DcOf(hdc);
    if (!dc) return FALSE;
    // The viewport origin moves figures through DcOffset. It is not part of the cached clip, so
    // the clip needs no rebuild.
    if (previous) *previous = dc->st.viewportOrg;
    dc->st.viewportOrg = {x, y};
    return TRUE;
}
BOOL GetViewportOrgEx(HDC hdc, POINT* out) {
    Dc* dc = DcOf(hdc);
    if (!dc || !out) return FALSE;
    *out = dc->st.viewportOrg;
    return TRUE;
}

// Every DC, memory DCs included, reports the display's capabilities.
int GetDeviceCaps(HDC, int index) {
    const gdi::ScreenMetrics& m = metrics();
    switch (index) {
        case HORZRES:
            return sys::GetScreenWidth();
        case VERTRES:
            return sys::GetScreenHeight();
        case BITSPIXEL:
            return m.bitsPerPixel;
        case PLANES:
            return 1;
        case NUMCOLORS:
            return -1;
        case RASTERCAPS:
            // Block transfers of any size, stretched or not; a display of 8
            // bits or fewer works through a palette. No banding, scaling or
            // device-independent bitmap transfers.
            return RC_BITBLT | RC_BITMAP64 | RC_STRETCHBLT | (m.bitsPerPixel <= 8 ? RC_PALETTE : 0);
        case HORZSIZE:
            // Millimetres, rounded to nearest: pixels * 25.4 / dpi. Example: 1920 pixels at 96 dpi
            // gives (487680 + 480) / 960 = 508.
            return m.logPixelsX > 0
                       ? (sys::GetScreenWidth() * 254 + m.logPixelsX * 5) / (m.logPixelsX * 10)
                       : 0;
        case VERTSIZE:
            return m.logPixelsY > 0
                       ? (sys::GetScreenHeight() * 254 + m.logPixelsY * 5) / (m.logPixelsY * 10)
                       : 0;
        case ASPECTX:
        case ASPECTY:
            return 36;  // square pixels
        case ASPECTXY:
            // The diagonal of a 36 by 36 pixel is about 50.9, rounded to 51.
            return 51;  // the diagonal of a 36 by 36 pixel
        case SIZEPALETTE:
            // Indexed displays report a palette of 2^bits entries, 256 at 8 bits. Others report
            // none.
            return m.bitsPerPixel <= 8 ? 1 << m.bitsPerPixel : 0;
        case NUMRESERVED:
            return m.bitsPerPixel <= 8 ? 20 : 0;
        case NUMBRUSHES:
        case NUMPENS:
            return m.bitsPerPixel <= 8 ? 1 << m.bitsPerPixel : -1;  // more than a table could list
        case NUMFONTS:
            return 0;  // no device fonts: all are drawn by the program
        case COLORRES:
            return m.bitsPerPixel <= 8 ? m.bitsPerPixel : 0;
        case LOGPIXELSX:
            return m.logPixelsX;
        case LOGPIXELSY:
            return m.logPixelsY;
    }
    return 0;
}

// ---- pens and brushes ----

HPEN CreatePen(int style, int width, COLORREF colour) {
    return Handle<HPEN>(MakePen(style, width, colour));
}
HPEN CreatePenIndirect(const LOGPEN* pen) {
    if (!pen) return nullptr;
    return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}
HBRUSH CreateSolidBrush(COLORREF colour) {
    return Handle<HBRUSH>(MakeSolidBrush(colour));
}

HBRUSH CreateHatchBrush(int style, COLORREF colour) {
    if (style < HS_HORIZONTAL || style > HS_DIAGCROSS) return nullptr;
    uint32_t tok;
    Brush* b = NewObject<Brush>(Kind::Brush, &tok);
    if (!b) return nullptr;
    b->style = BS_HATCHED;
    b->colour = colour;
    b->hatch = style;
    return Handle<HBRUSH>(tok);
}

// Pattern from a bitmap's pixels (copied: the brush stays valid when the
// bitmap is deleted).
static HBRUSH PatternFromSurface(const Surface& s, UINT style) {
    // A zero-sized bitmap makes no brush; null comes back.
    if (s.width <= 0 || s.height <= 0) return nullptr;
    uint32_t tok;
    Brush* b = NewObject<Brush>(Kind::Brush, &tok);
    if (!b) return nullptr;
    b->style = style;
    b->pw = s.width;
    b->ph = s.height;
    // Only a 1-bit bitmap given to CreatePatternBrush keeps raw bits. A 1-bit DIB pattern is read
    // through its palette as colour pixels.
    b->mono = s.bpp == 1 && style == BS_PATTERN;
    // Stored row-major, top row first, pw * ph entries. Row() handles bottom-up bitmaps, so the
    // order does not depend on the layout.
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            if (b->mono)
                b->monoBits.push_back(static_cast<uint8_t>(s.GetRaw(x, y)));
            else
                b->pixels.push_back(s.Get(x, y));
        }
    return Handle<HBRUSH>(tok);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    Bitmap* b = GetBitmap(bitmap);
    return b ? PatternFromSurface(b->s, BS_PATTERN) : nullptr;
}

HBRUSH CreateDIBPatternBrushPt(const void* packedDib, UINT) {
    if (!packedDib) return nullptr;
    const auto* info = static_cast<const BITMAPINFO*>(packedDib);
    const BITMAPINFOHEADER& h = info->bmiHeader;
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bm) return nullptr;
    // The colour table holds biClrUsed entries, or 2^bits when that is 0. Example: 8 bits with
    // biClrUsed 0 means 256 entries, so the pixels start biSize + 1024 bytes in.
    int colours = h.biBitCount <= 8 ? (h.biClrUsed ? int(h.biClrUsed) : 1 << h.biBitCount) : 0;
    // Each colour table entry is a 4-byte RGBQUAD, which is why the count is multiplied by 4.
    const uint8_t* src = reinterpret_cast<const uint8_t*>(packedDib) + h.biSize + 4 * colours;
    Bitmap* b = GetBitmap(bm);
    // The packed rows are copied in memory order into a bitmap of the same header's layout, so a
    // bottom-up DIB stays bottom-up until PatternFromSurface reads it.
    std::memcpy(b->s.bits, src, b->s.storageSize);
    HBRUSH br = PatternFromSurface(b->s, BS_DIBPATTERNPT);
    // The brush holds its own copy of the pixels, so the temporary bitmap can go at once.
    DeleteObject(bm);
    return br;
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
    if (!lb) return nullptr;
    switch (lb->lbStyle) {
        case BS_SOLID:
            return CreateSolidBrush(lb->lbColor);
        case BS_NULL:
            return reinterpret_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
        case BS_HATCHED:
            return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
        case BS_PATTERN:
            // For a pattern, lbHatch carries a bitmap handle's token.
            return CreatePatternBrush(Handle<HBITMAP>(uint32_t(lb->lbHatch)));
        case BS_DIBPATTERNPT:
            // For a DIB pattern, lbHatch carries a pointer to a packed DIB.
            return CreateDIBPatternBrushPt(reinterpret_cast<const void*>(lb->lbHatch),
                                           DIB_RGB_COLORS);
    }
    return nullptr;
}

// ---- bitmaps ----

static HBITMAP NewBitmap(int w, int h, int bpp, bool bottomUp, bool dib, Bitmap** out,
                         bool drawnWhole = false) {
    // Each side is limited to 1 to 65535 pixels. Checked before any handle slot is taken.
    if (w <= 0 || h <= 0 || w > 65535 || h > 65535) return nullptr;
    // Pixel bytes are capped at 1 GiB. Example: 20000 x 20000 at 32 bits needs 1.6e9 bytes and is
    // refused.
    if (int64_t(DibStride(bpp, w)) * h > (int64_t(1) << 30)) return nullptr;
    uint32_t tok;
    Bitmap* b = NewObject<Bitmap>(Kind::Bitmap, &tok);
    if (!b) return nullptr;
    // Allocate throws std::bad_alloc when memory runs out, and the new handle stays in the table.
    b->s.Allocate(w, h, bpp, bottomUp, drawnWhole);
    b->s.isDib = dib;
    if (out) *out = b;
    return Handle<HBITMAP>(tok);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bpp, const void* bits) {
    if (planes != 1) return nullptr;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return nullptr;
    Bitmap* b = nullptr;
    HBITMAP h = NewBitmap(width, height, static_cast<int>(bpp), false, false, &b);
    if (!h) return nullptr;
    // Monochrome bitmaps read 0 as black and 1 as white.
    if (bpp == 1) b->s.palette = {0x000000, 0xFFFFFF};
    if (bpp == 4 || bpp == 8) {
        // The standard 16-colour table.
        static const uint32_t vga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                         0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                         0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
        b->s.palette.assign(vga, vga + 16);
        // An 8-bit bitmap gets the 16 standard colours first; its other 240 entries are black.
        if (bpp == 8) b->s.palette.resize(256, 0);
    }
    if (bits) {
        // Device-dependent bitmaps take rows padded to 16 bits.
        int srcStride = ((width * static_cast<int>(bpp) + 15) / 16) * 2;
        // Each row copies the smaller of the two strides, so a source stride wider than the
        // bitmap's own never writes past a row.
        int copy = std::min(srcStride, b->s.stride);
        const auto* src = static_cast<const uint8_t*>(bits);
        for (int y = 0; y < height; ++y) std::memcpy(b->s.Row(y), src + y * srcStride, copy);
    }
    return h;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
    Dc* dc = DcOf(hdc);
    if (!dc) return nullptr;
    Surface* s = DcSurface(dc);
    // A memory DC still holding its default bitmap makes monochrome bitmaps.
    if (dc->memory && !dc->surfaceDc && s && s->bpp == 1)
        return CreateBitmap(width, height, 1, 1, nullptr);
    // Every other DC gets 32-bit bitmaps, whatever the display's depth.
    return CreateBitmap(width, height, 1, 32, nullptr);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, void*, DWORD) {
    if (bits) *bits = nullptr;
    if (!info) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return nullptr;
    if (h.biCompression != BI_RGB || h.biPlanes != 1) return nullptr;
    // Negating INT32_MIN would overflow, so that height is refused before it is turned positive.
    if (h.biHeight == INT32_MIN) return nullptr;
    int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    Bitmap* b = nullptr;
    // A positive header height means bottom-up rows.
    HBITMAP hb = NewBitmap(h.biWidth, height, bpp, h.biHeight > 0, true, &b);
    if (!hb) return nullptr;
    if (bpp <= 8) {
        // The colour count is biClrUsed capped at 2^bits, or 2^bits when it is 0.
        int n = h.biClrUsed ? static_cast<int>(std::min<DWORD>(h.biClrUsed, 1u << bpp)) : 1 << bpp;
        for (int i = 0; i < n; ++i) {
            const RGBQUAD& q = info->bmiColors[i];
            b->s.palette.push_back((uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) |
                                   q.rgbBlue);
        }
        // Missing entries are padded with black, so every index the depth allows has a colour.
        b->s.palette.resize(size_t(1) << bpp, 0);
    }
    if (bits) *bits = b->s.bits;
    return hb;
}

static Surface* SelectedDib(HDC hdc) {
    Dc* dc = DcOf(hdc);
    if (!dc) return nullptr;
    Surface* s = DcSurface(dc);
    // Only indexed DIB sections have a colour table these calls can reach.
    return (s && s->isDib && s->bpp <= 8) ? s : nullptr;
}

UINT SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD* colours) {
    Surface* s = SelectedDib(hdc);
    if (!s || !colours || start >= s->palette.size()) return 0;
    // The count is clamped to the entries left from `start`. Example: start 250 with count 10 on
    // 256 entries sets 6.
    UINT n = std::min<UINT>(count, static_cast<UINT>(s->palette.size()) - start);
    for (UINT i = 0; i < n; ++i)
        s->palette[start + i] = (uint32_t(colours[i].rgbRed) << 16) |
                                (uint32_t(colours[i].rgbGreen) << 8) | colours[i].rgbBlue;
    // Clears the nearest-colour cache, which would otherwise keep giving indexes matched against
    // the old colours.
    s->PaletteChanged();
    return n;
}

UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colours) {
    Surface* s = SelectedDib(hdc);
    if (!s || !colours || start >= s->palette.size()) return 0;
    UINT n = std::min<UINT>(count, static_cast<UINT>(s->palette.size()) - start);
    for (UINT i = 0; i < n; ++i) {
        uint32_t p = s->palette[start + i];
        // Converts back from 0x00RRGGBB into RGBQUAD's blue, green, red byte order.
        colours[i] = RGBQUAD{BYTE(p & 0xFF), BYTE((p >> 8) & 0xFF), BYTE((p >> 16) & 0xFF), 0};
    }
    return n;
}

// ---- rectangle helpers ----

BOOL SetRect(RECT* r, int left, int top, int right, int bottom) {
    if (!r) return FALSE;
    *r = RECT{left, top, right, bottom};
    return TRUE;
}
BOOL SetRectEmpty(RECT* r) {
    return SetRect(r, 0, 0, 0, 0);
}
BOOL IsRectEmpty(const RECT* r) {
    // A null rectangle counts as empty.
    return !r || r->left >= r->right || r->top >= r->bottom;
}
BOOL InflateRect(RECT* r, int dx, int dy) {
    if (!r) return FALSE;
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
    return TRUE;
}
BOOL OffsetRect(RECT* r, int dx, int dy) {
    if (!r) return FALSE;
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return TRUE;
}
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b) {
    if (!out || !a || !b) return FALSE;
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    // An empty overlap also clears the output.
    if (r.left >= r.right || r.top >= r.bottom) {
        *out = RECT{};
        return FALSE;
    }
    *out = r;
    return TRUE;
}
BOOL UnionRect(RECT* out, const RECT* a, const RECT* b) {
    if (!out || !a || !b) return FALSE;
    // Empty inputs take no part, so an empty rectangle at any position does not stretch the union.
    if (IsRectEmpty(a)) {
        *out = IsRectEmpty(b) ? RECT{} : *b;
    } else if (IsRectEmpty(b)) {
        *out = *a;
    } else {
        *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top),
                    std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
    }
    return !IsRectEmpty(out);
}
BOOL PtInRect(const RECT* r, POINT p) {
    // Right and bottom edges are outside, as with every rectangle here.
    return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL EqualRect(const RECT* a, const RECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
           a->bottom == b->bottom;
}

// ---- extras ----

namespace gdi {

HBITMAP CreateSurface(int width, int height) {
    // A window's surface: 32-bit, top-down, not a DIB, and allocated as drawn whole, so sizes from
    // 256 KiB to under 6 MiB come from the shared mappings.
    return NewBitmap(width, height, 32, false, false, nullptr, true);
}

HDC CreateSurfaceDC(HBITMAP surface, POINT origin, const RECT* clip) {
    Bitmap* b = GetBitmap(surface);
    if (!b) return nullptr;
    HDC h = NewDc(false);
    Dc* dc = DcOf(h);
    if (!dc) return nullptr;
    // Swaps the default bitmap for the surface. The holder counts stay balanced, and no check is
    // made for other holders, so several surface DCs can draw on one surface.
    Unselect(dc->st.bitmap);
    dc->st.bitmap = surface;
    Select(b);
    dc->surfaceDc = true;
    // Clearing `memory` makes SelectObject refuse bitmaps, so the surface stays in place.
    dc->memory = false;
    dc->surfOrigin = origin;
    // Without a rectangle the DC may write anywhere on the surface.
    dc->surfClip = clip ? *clip : RECT{0, 0, b->s.width, b->s.height};
    dc->clipDirty = true;
    return h;
}

BOOL SetSurfaceMirror(HDC hdc, int width) {
    Dc* dc = DcOf(hdc);
    if (!dc || !dc->surfaceDc) return FALSE;
    // A width of 0 or less turns mirroring off.
    dc->mirrored = width > 0;
    dc->mirrorWidth = std::max(0, width);
    dc->clipDirty = true;
    return TRUE;
}

BOOL IsSurfaceMirrored(HDC hdc) {
    Dc* dc = DcOf(hdc);
    return dc && dc->mirrored;
}

BOOL SetSurfaceVisibleRegion(HDC hdc, HRGN visible) {
    Dc* dc = DcOf(hdc);
    if (!dc || !dc->surfaceDc) return FALSE;
    if (!visible) {
        dc->hasVis = false;
        dc->vis.clear();
    } else {
        Region* r = GetRegion(visible);
        if (!r) return FALSE;
        dc->hasVis = true;
        // The rectangles are copied, so later changes to the region or its deletion leave this
        // DC's visible region unchanged.
        dc->vis = r->rects;
    }
    dc->clipDirty = true;
    return TRUE;
}

BOOL TakeSurfaceDirty(HDC hdc, RECT* out) {
    Dc* dc = DcOf(hdc);
    if (out) *out = RECT{};
    // An empty dirty rectangle gives FALSE with the output zeroed.
    if (!dc || !dc->surfaceDc || dc->dirty.left >= dc->dirty.right) return FALSE;
    if (out) *out = dc->dirty;
    // Reading clears it, so each pixel change is reported once to whoever asks.
    dc->dirty = RECT{};
    return TRUE;
}

uint32_t* SurfacePixels(HBITMAP bitmap, int* width, int* height, int* stride) {
    Bitmap* b = GetBitmap(bitmap);
    // Only 32-bit top-down bitmaps have rows laid out as this pointer promises; others give null.
    if (!b || b->s.bpp != 32 || b->s.bottomUp) return nullptr;
    if (width) *width = b->s.width;
    if (height) *height = b->s.height;
    if (stride) *stride = b->s.stride;
    return reinterpret_cast<uint32_t*>(b->s.bits);
}

void SetScreenMetrics(const ScreenMetrics& m) {
    metrics() = m;
    // The stock fonts follow the new resolution at once.
    ScaleStockFonts();
}
ScreenMetrics GetScreenMetrics() {
    return metrics();
}
int LiveObjectCount() {
    // Counts every object in the table, including stock objects and DCs.
    return Handles().live;
}

void ResetFontsForTests();  // text.cpp
// Puts back the default metrics and quick drawing. ScaleStockFonts resizes stock fonts already
// made to the default resolution.
void ResetForTests() {
    metrics() = ScreenMetrics{};
    ScaleStockFonts();
    detail::QuickDrawingOn() = true;
    ResetFontsForTests();
}

}  // namespace gdi
