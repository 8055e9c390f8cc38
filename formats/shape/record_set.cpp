/*
 * Holds sets of record numbers as bit sets and serializes them. EBitSet keeps its size n_, its
 * member count count_ and a word vector that stays empty while count_ is 0 or n_, so empty and
 * full sets cost no words until a mixed change calls AllocateWords. While tracked_, touched_ lists
 * every word that went from zero to nonzero since the last clear, so ClearAll and GetMembers visit
 * only those words, and bulk operations that set bits drop the list. ERecordSet wraps one heap
 * EBitSet with a cursor for First, Next and Prev, and answers false, -1 or 0 when that allocation
 * failed.
 */
#include "formats/shape/record_set.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "platform/byte_order.h"

namespace {
using byte_order::LoadLe32;
// Appends v as four little-endian bytes; Store builds its whole image this way.
void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t bytes[4];
    byte_order::StoreLe32(bytes, v);
    out.insert(out.end(), bytes, bytes + 4);
}
}  // namespace

// Zeroes the bits of the last word beyond n_, so Recount and the word operations see no stray
// bits. For n_ = 70, 70 % 32 = 6 and 0xFFFFFFFF >> 26 keeps bits 0 to 5 of the third word.
void EBitSet::MaskLast() {
    if (words_.empty() || n_ % 32 == 0) return;
    words_.back() &= 0xFFFFFFFFu >> (32 - n_ % 32);
}

// Words start as all ones for a full set and all zeros otherwise; only the all-zero start is
// tracked, because a full start has nonzero words that were never listed.
void EBitSet::AllocateWords() {
    if (!words_.empty() || n_ == 0) return;
    words_.assign(static_cast<size_t>(Words()), AllSet() ? 0xFFFFFFFFu : 0u);
    MaskLast();
    touched_.clear();
    tracked_ = !AllSet();
}

// Called just before a zero word gains a bit, so while tracked_ the list covers every nonzero
// word. With 3200 words the list holds at most 3200 / 16 + 8 = 208 entries before tracking is
// dropped.
void EBitSet::Touch(size_t w) {
    if (!tracked_) return;
    // Past a sixteenth of the words a full pass costs no more than the list.
    if (touched_.size() >= words_.size() / 16 + 8) {
        Untrack();
        return;
    }
    touched_.push_back(static_cast<uint32_t>(w));
}

// With no words, count_ alone holds the uniform state, so it is left as it is.
void EBitSet::Recount() {
    if (words_.empty()) return;
    int c = 0;
    for (uint32_t w : words_) c += std::popcount(w);
    count_ = c;
}

bool EBitSet::Test(int i) const {
    if (i < 0 || i >= n_ || Empty()) return false;
    if (AllSet()) return true;
    if (words_.empty()) return false;
    return (words_[static_cast<size_t>(i) / 32] >> (i % 32)) & 1u;
}

// A full set is left alone; otherwise the words are allocated, all zero and tracked for an empty
// lazy set.
void EBitSet::Set(int i) {
    if (i < 0 || i >= n_ || AllSet()) return;
    AllocateWords();
    uint32_t& w = words_[static_cast<size_t>(i) / 32];
    if (!w) Touch(static_cast<size_t>(i) / 32);
    if (!(w & (1u << (i % 32)))) ++count_;
    w |= 1u << (i % 32);
}

// Numbers at or past the size are skipped, and a repeated number counts once because each bit is
// tested before it is set.
void EBitSet::SetMany(const int32_t* numbers, size_t n) {
    if (n == 0 || AllSet()) return;
    AllocateWords();
    uint32_t* words = words_.data();
    const uint32_t size = static_cast<uint32_t>(n_);
    int added = 0;
    for (size_t k = 0; k < n; ++k) {
        const uint32_t i = static_cast<uint32_t>(numbers[k]);  // negatives wrap past the size
        if (i >= size) continue;
        const uint32_t bit = 1u << (i % 32);
        uint32_t& w = words[i / 32];
        if (!w) Touch(i / 32);
        added += (w & bit) == 0;
        w |= bit;
    }
    count_ += added;
}

// Clearing never makes a word nonzero, so the touched list still covers every nonzero word and
// tracking can stay.
void EBitSet::Clear(int i) {
    if (i < 0 || i >= n_ || Empty()) return;
    AllocateWords();
    uint32_t& w = words_[static_cast<size_t>(i) / 32];
    if (w & (1u << (i % 32))) --count_;
    w &= ~(1u << (i % 32));
}

void EBitSet::SetAll() {
    if (!words_.empty()) {
        std::fill(words_.begin(), words_.end(), 0xFFFFFFFFu);
        MaskLast();
        Untrack();
    }
    count_ = n_;
}

// In tracked mode only listed words can hold bits, so zeroing them empties the set; after this
// every word is zero and tracking restarts with an empty list. A lazy full set has no words, so
// only count_ changes.
void EBitSet::ClearAll() {
    if (tracked_) {
        for (uint32_t w : touched_) words_[w] = 0;
    } else {
        std::fill(words_.begin(), words_.end(), 0u);
    }
    touched_.clear();
    tracked_ = true;
    count_ = 0;
}

// count is clipped at the end of the set, and a range over the whole set goes through SetAll or
// ClearAll to keep the uniform forms. Setting drops tracking because whole words are filled
// without Touch. Example: first 30, count 5 gives end 34; word 0 gets bits 30 to 31 and word 1
// bits 0 to 2.
void EBitSet::ApplyRange(int first, int count, bool set) {
    if (first < 0 || first >= n_ || count <= 0) return;
    if (count > n_ - first) count = n_ - first;
    if (first == 0 && count == n_) {
        set ? SetAll() : ClearAll();
        return;
    }
    if (set ? AllSet() : Empty()) return;
    AllocateWords();
    if (set) Untrack();
    const int end = first + count - 1;
    for (int w = first / 32; w <= end / 32; ++w) {
        const int lo = w == first / 32 ? first % 32 : 0;
        const int hi = w == end / 32 ? end % 32 : 31;
        const uint32_t mask = (0xFFFFFFFFu << lo) & (0xFFFFFFFFu >> (31 - hi));
        if (set)
            words_[static_cast<size_t>(w)] |= mask;
        else
            words_[static_cast<size_t>(w)] &= ~mask;
    }
    Recount();
}

void EBitSet::SetRange(int first, int count) {
    ApplyRange(first, count, true);
}

void EBitSet::ClearRange(int first, int count) {
    ApplyRange(first, count, false);
}

// Returns the first member strictly after i; any i of -1 or below starts at 0.
int EBitSet::FindNext(int i) const {
    int j = i < -1 ? 0 : i + 1;
    if (j >= n_ || Empty()) return -1;
    if (AllSet()) return j;
    if (words_.empty()) return -1;
    size_t w = static_cast<size_t>(j) / 32;
    uint32_t bits = words_[w] & (0xFFFFFFFFu << (j % 32));
    while (!bits) {
        if (++w >= words_.size()) return -1;
        bits = words_[w];
    }
    const int found = static_cast<int>(w * 32) + std::countr_zero(bits);
    return found < n_ ? found : -1;
}

// Appends to out without clearing it, members in ascending order.
void EBitSet::GetMembers(std::vector<int32_t>& out) const {
    if (Empty()) return;
    if (AllSet()) {
        for (int i = 0; i < n_; ++i) out.push_back(i);
        return;
    }
    if (words_.empty()) return;
    auto bits = [&](size_t w) {
        for (uint32_t b = words_[w]; b; b &= b - 1)
            out.push_back(static_cast<int32_t>(w * 32) + std::countr_zero(b));
    };
    if (!tracked_) {
        for (size_t w = 0; w < words_.size(); ++w) bits(w);
        return;
    }
    // A word cleared by Clear and set again is listed twice, so the copy is sorted and
    // deduplicated to give each member once, ascending.
    std::vector<uint32_t> order(touched_);
    std::sort(order.begin(), order.end());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    for (uint32_t w : order) bits(w);
}

// Returns the last member strictly before i, scanning bit by bit; i above n_ starts at n_ - 1, and
// i of 0 or below gives -1.
int EBitSet::FindPrev(int i) const {
    if (Empty() || i <= 0) return -1;
    int j = i > n_ ? n_ - 1 : i - 1;
    if (AllSet()) return j;
    if (words_.empty()) return -1;
    for (; j >= 0; --j)
        if ((words_[static_cast<size_t>(j) / 32] >> (j % 32)) & 1u) return j;
    return -1;
}

// Sets of different sizes are refused. AND only clears bits, so the touched list stays a cover and
// tracking is kept.
bool EBitSet::And(const EBitSet& o) {
    if (o.n_ != n_) return false;
    if (n_ == 0) {
        count_ = 0;
        return true;
    }
    if (Empty() || o.AllSet()) return true;
    if (o.Empty()) {
        ClearAll();
        return true;
    }
    AllocateWords();
    for (size_t w = 0; w < words_.size(); ++w) words_[w] &= o.words_[w];
    Recount();
    return true;
}

// OR can make unlisted words nonzero, so tracking is dropped before the loop.
bool EBitSet::Or(const EBitSet& o) {
    if (o.n_ != n_) return false;
    if (n_ == 0) {
        count_ = 0;
        return true;
    }
    if (AllSet() || o.Empty()) return true;
    if (o.AllSet()) {
        SetAll();
        return true;
    }
    AllocateWords();
    Untrack();
    for (size_t w = 0; w < words_.size(); ++w) words_[w] |= o.words_[w];
    MaskLast();
    Recount();
    return true;
}

// XOR with a full set is inversion, left to Invert so the uniform forms are kept.
bool EBitSet::Xor(const EBitSet& o) {
    if (o.n_ != n_) return false;
    if (n_ == 0) {
        count_ = 0;
        return true;
    }
    if (o.Empty()) return true;
    if (o.AllSet()) {
        Invert();
        return true;
    }
    AllocateWords();
    Untrack();
    for (size_t w = 0; w < words_.size(); ++w) words_[w] ^= o.words_[w];
    MaskLast();
    Recount();
    return true;
}

// A mixed set is flipped word by word; its zero words turn nonzero without Touch, so tracking is
// dropped. Example: n_ 70 with 10 members leaves 60.
void EBitSet::Invert() {
    if (n_ == 0) {
        count_ = 0;
        return;
    }
    if (Empty()) {
        SetAll();
        return;
    }
    if (AllSet()) {
        ClearAll();
        return;
    }
    for (uint32_t& w : words_) w = ~w;
    MaskLast();
    Untrack();
    count_ = n_ - count_;
}

// Equal sizes and counts settle uniform sets; otherwise words are compared, a missing vector
// reading as zeros.
bool EBitSet::operator==(const EBitSet& o) const {
    if (this == &o) return true;
    if (n_ != o.n_ || count_ != o.count_) return false;
    if (n_ == 0 || Empty() || AllSet()) return true;
    for (int w = 0; w < Words(); ++w) {
        const uint32_t a = words_.empty() ? 0 : words_[static_cast<size_t>(w)];
        const uint32_t b = o.words_.empty() ? 0 : o.words_[static_cast<size_t>(w)];
        if (a != b) return false;
    }
    return true;
}

// A lazy full set that grows gets its words first, so the added bits start clear instead of
// joining the full state.
void EBitSet::SetSize(int m) {
    if (m < 0) m = 0;
    if (words_.empty() && AllSet() && m > n_) AllocateWords();
    if (words_.empty()) {
        if (count_ > m) count_ = m;
        n_ = m;
        return;
    }
    if (m == n_) return;
    // Bits past the new end are cleared first so nothing survives beyond m when the vector
    // shrinks.
    if (m < n_) ClearRange(m, n_ - m);
    // Listed words past the new end would be out of range.
    if (m < n_) Untrack();
    n_ = m;
    words_.resize(static_cast<size_t>(Words()), 0u);  // new words start clear
    MaskLast();
    Recount();
    if (words_.empty()) count_ = 0;
}

// A uniform set that stays uniform only moves n_, and count_ when full, keeping its words
// unallocated; any other case resizes and sets the new tail by range.
void EBitSet::Grow(int k, bool set) {
    if (k <= 0) return;
    if (words_.empty() && set && AllSet()) {
        n_ += k;
        count_ = n_;
        return;
    }
    if (words_.empty() && !set && Empty()) {
        n_ += k;
        return;
    }
    const int old = n_;
    SetSize(n_ + k);
    if (set) SetRange(old, k);
}

// Layout: size, word count and member count, then each word, all little-endian; n_ 70 writes 12 +
// 3 * 4 = 24 bytes. Words are allocated first so a uniform set writes real words.
void EBitSet::Store(std::vector<uint8_t>& out) {
    AllocateWords();
    PutLe32(out, static_cast<uint32_t>(n_));
    PutLe32(out, static_cast<uint32_t>(Words()));
    PutLe32(out, static_cast<uint32_t>(count_));
    for (int w = 0; w < Words(); ++w) PutLe32(out, words_[static_cast<size_t>(w)]);
}

// The word count must equal (n + 31) / 32 and the buffer must hold every word; on failure this set
// is unchanged. used receives the bytes read, so a caller can read what follows.
bool EBitSet::Load(const uint8_t* data, size_t size, size_t* used) {
    if (!data || size < 12) return false;
    const int32_t n = static_cast<int32_t>(LoadLe32(data));
    const int32_t wc = static_cast<int32_t>(LoadLe32(data + 4));
    if (n < 0 || wc != (static_cast<int64_t>(n) + 31) / 32) return false;
    const size_t bytes = 12 + 4 * static_cast<size_t>(wc);
    if (bytes > size) return false;
    std::vector<uint32_t> words(static_cast<size_t>(wc));
    for (size_t w = 0; w < words.size(); ++w) words[w] = LoadLe32(data + 12 + 4 * w);
    EBitSet loaded(n);
    loaded.words_ = std::move(words);
    loaded.tracked_ = false;
    loaded.MaskLast();
    // The stored set count is not trusted: it decides the uniform states.
    loaded.Recount();
    if (loaded.words_.empty()) loaded.count_ = 0;
    *this = std::move(loaded);
    if (used) *used = bytes;
    return true;
}

// ---- record sets ----

ERecordSet::ERecordSet(int capacity) {
    // The set holds capacity + 1 bits, so record numbers 0 through capacity fit; the largest int
    // is refused because capacity + 1 would overflow. A failed allocation leaves bits_ null.
    if (capacity >= 0 && capacity < 0x7FFFFFFF)
        bits_.reset(new (std::nothrow) EBitSet(capacity + 1));
}

ERecordSet::ERecordSet(const ERecordSet& other) : cursor_(other.cursor_) {
    if (other.bits_) bits_.reset(new (std::nothrow) EBitSet(*other.bits_));
}

ERecordSet& ERecordSet::operator=(const ERecordSet& other) {
    if (this == &other) return *this;
    bits_.reset(other.bits_ ? new (std::nothrow) EBitSet(*other.bits_) : nullptr);
    cursor_ = other.cursor_;
    return *this;
}

bool ERecordSet::Add(int n) {
    if (!bits_ || n < 0 || n >= bits_->GetSize()) return false;
    bits_->Set(n);
    return true;
}

bool ERecordSet::AddRange(int first, int count) {
    // count is checked only against the size; a range running past the end is clipped by SetRange.
    if (!bits_ || first < 0 || first >= bits_->GetSize() || count < 0 || count > bits_->GetSize())
        return false;
    bits_->SetRange(first, count);
    return true;
}

void ERecordSet::AddMany(const int32_t* numbers, size_t count) {
    if (bits_) bits_->SetMany(numbers, count);
}

bool ERecordSet::Remove(int n) {
    if (!bits_ || !bits_->Test(n)) return false;
    bits_->Clear(n);
    return true;
}

void ERecordSet::RemoveAll() {
    if (bits_) bits_->ClearAll();
}

bool ERecordSet::Contains(int n) const {
    return bits_ && bits_->Test(n);
}

int ERecordSet::Count() const {
    return bits_ ? bits_->GetCount() : 0;
}

int ERecordSet::First() {
    cursor_ = bits_ ? bits_->FindNext(-1) : -1;
    return cursor_;
}

int ERecordSet::Next() {
    cursor_ = bits_ ? bits_->FindNext(cursor_) : -1;
    return cursor_;
}

int ERecordSet::Prev() {
    cursor_ = bits_ ? bits_->FindPrev(cursor_) : -1;
    return cursor_;
}

bool ERecordSet::AtEnd() const {
    return !bits_ || cursor_ < 0;
}

bool ERecordSet::Intersect(const ERecordSet& other) {
    return bits_ && other.bits_ && bits_->And(*other.bits_);
}

bool ERecordSet::Union(const ERecordSet& other) {
    return bits_ && other.bits_ && bits_->Or(*other.bits_);
}

bool ERecordSet::SymmetricDifference(const ERecordSet& other) {
    return bits_ && other.bits_ && bits_->Xor(*other.bits_);
}

int ERecordSet::FindNext(int n) const {
    return bits_ ? bits_->FindNext(n) : -1;
}

int ERecordSet::FindPrev(int n) const {
    return bits_ ? bits_->FindPrev(n) : -1;
}

void ERecordSet::GetMembers(std::vector<int32_t>& out) const {
    if (bits_) bits_->GetMembers(out);
}

// The words are materialised first, so a uniform set hands back real words; the pointer is into
// the set's vector and a later resize may invalidate it.
const uint32_t* ERecordSet::GetWords() {
    if (!bits_) return nullptr;
    bits_->AllocateWords();
    return bits_->GetWords();
}
