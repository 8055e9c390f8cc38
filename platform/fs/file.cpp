// Open files with share modes, memory mappings and the fault hooks.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/fs/fs_internal.h"

namespace fs {

namespace {

// ---- share table ----

struct OpenEntry {
    // Access bits of one open, checked by Conflicts against later opens of the same file.
    uint32_t access;
    // Share bits of one open: which kinds of access this open lets other opens have at the same
    // time.
    uint32_t share;
};

std::mutex g_shareMutex;
// Keyed by device and inode, so opens of one file through different paths or links meet in one
// list; each open adds one entry.
std::map<std::pair<uint64_t, uint64_t>, std::vector<OpenEntry>> g_opens;
// Total entries across all lists, kept in step with g_opens under g_shareMutex so OpenFileCount
// needs no walk.
size_t g_openCount = 0;

// The check is symmetric: for example, an existing read open sharing only read blocks a new write
// open, since the existing share lacks kShareWrite.
bool Conflicts(const OpenEntry& have, uint32_t access, uint32_t share) {
    // Opens for queries only (no data access) neither block nor are blocked.
    if (access == 0 || have.access == 0) return false;
    if ((access & kGenericRead) && !(have.share & kShareRead)) return true;
    if ((access & kGenericWrite) && !(have.share & kShareWrite)) return true;
    if ((have.access & kGenericRead) && !(share & kShareRead)) return true;
    if ((have.access & kGenericWrite) && !(share & kShareWrite)) return true;
    return false;
}

// ---- fault hooks ----

struct Faults {
    // A countdown of 0 means no fault is armed; a positive n makes the nth matching call fail with
    // the paired error, then it stays at 0.
    int flushCountdown = 0;
    uint32_t flushError = 0;
    int readCountdown = 0;
    uint32_t readError = 0;
    int writeCountdown = 0;
    uint32_t writeError = 0;
    // Without budgetSet, budget is ignored and writes are unlimited.
    bool budgetSet = false;
    uint64_t budget = 0;
    // Host path to the error that Open returns for it.
    std::map<std::string, uint32_t> paths;
    // Host paths treated as read-only by Open and GetAttributes, whatever their mode bits.
    std::set<std::string> readOnly;
};

// Atomic so NoteStep and Flush can read the hooks without taking g_faultMutex.
std::atomic<void (*)()> g_stepHook{nullptr};
std::atomic<void (*)(const std::string&)> g_flushHook{nullptr};

std::mutex g_faultMutex;
Faults g_faults;

// Returns an empty string when the path does not resolve, which FailPath and SetReadOnly take as
// "do nothing".
std::string ResolveForHook(WStringView devicePath) {
    Resolved r;
    return ResolvePath(devicePath, &r) ? r.host : std::string();
}

bool IsWritableAccess(uint32_t access) {
    return (access & kGenericWrite) != 0;
}

}  // namespace

namespace detail {

// Checks the new open against every existing entry of the file before adding it, all under one
// lock, so two racing opens cannot both pass.
bool ShareTryAdd(uint64_t dev, uint64_t ino, uint32_t access, uint32_t share) {
    std::lock_guard<std::mutex> lock(g_shareMutex);
    auto& list = g_opens[{dev, ino}];
    for (const auto& e : list)
        if (Conflicts(e, access, share)) return false;
    list.push_back({access, share});
    ++g_openCount;
    return true;
}

// Removes one entry with equal access and share; equal entries are interchangeable, so which one
// goes does not matter.
void ShareRemove(uint64_t dev, uint64_t ino, uint32_t access, uint32_t share) {
    std::lock_guard<std::mutex> lock(g_shareMutex);
    auto it = g_opens.find({dev, ino});
    if (it == g_opens.end()) return;
    auto& list = it->second;
    for (auto e = list.begin(); e != list.end(); ++e)
        if (e->access == access && e->share == share) {
            list.erase(e);
            --g_openCount;
            break;
        }
    // Drops the key once its last open is gone, so the map only holds files that are open.
    if (list.empty()) g_opens.erase(it);
}

// A single open of the file that lacks kShareDelete is enough to block deletion.
bool ShareBlocksDelete(uint64_t dev, uint64_t ino) {
    std::lock_guard<std::mutex> lock(g_shareMutex);
    auto it = g_opens.find({dev, ino});
    if (it == g_opens.end()) return false;
    for (const auto& e : it->second)
        if (!(e.share & kShareDelete)) return true;
    return false;
}

bool FaultForPath(const std::string& hostPath, uint32_t* error) {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    auto it = g_faults.paths.find(hostPath);
    if (it == g_faults.paths.end()) return false;
    *error = it->second;
    return true;
}

bool FaultReadOnly(const std::string& hostPath) {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    return g_faults.readOnly.count(hostPath) != 0;
}

// Example: after FailNthRead(2, e), the first call moves the countdown to 1 and passes, the second
// reaches 0 and returns e.
bool FaultOnRead(uint32_t* error) {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    if (g_faults.readCountdown > 0 && --g_faults.readCountdown == 0) {
        *error = g_faults.readError;
        return true;
    }
    return false;
}

bool FaultOnFlush(uint32_t* error) {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    if (g_faults.flushCountdown > 0 && --g_faults.flushCountdown == 0) {
        *error = g_faults.flushError;
        return true;
    }
    return false;
}

// Returns false when nothing may be written; true with *allowed possibly below n when the budget
// cuts the write short, in which case *error is already kErrorDiskFull.
bool FaultOnWrite(size_t n, size_t* allowed, uint32_t* error) {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    *allowed = n;
    if (g_faults.writeCountdown > 0 && --g_faults.writeCountdown == 0) {
        *error = g_faults.writeError;
        *allowed = 0;
        return false;
    }
    // Example: budget 10 and n 16 give allowed 10 and true; once the budget is 0, the next write
    // gets allowed 0 and false.
    if (g_faults.budgetSet && g_faults.budget < n) {
        *allowed = static_cast<size_t>(g_faults.budget);
        *error = kErrorDiskFull;
        if (*allowed == 0) return false;
    }
    return true;
}

void ChargeWrite(size_t n) {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    // The min keeps the budget from wrapping below zero when more was written than charged.
    if (g_faults.budgetSet) g_faults.budget -= std::min<uint64_t>(g_faults.budget, n);
}

void NoteStep() {
    if (void (*hook)() = g_stepHook.load()) hook();
}

// Read-only means no write bit for owner, group or others.
bool IsReadOnlyMode(const struct stat& st) {
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace detail

namespace test {

// Clears every armed fault, budget, path error and read-only mark; the hooks and the share table
// are left as they are.
void Reset() {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    g_faults = Faults{};
}

void FailNthRead(int n, uint32_t error) {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    g_faults.readCountdown = n;
    g_faults.readError = error;
}

// Called after each write that stored at least one byte; null turns it off.
void OnStep(void (*hook)()) {
    g_stepHook.store(hook);
}

// Called with the host path at the start of each File::Flush, before any flush fault is checked.
void OnFlush(void (*hook)(const std::string& hostPath)) {
    g_flushHook.store(hook);
}

void FailNthFlush(int n, uint32_t error) {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    g_faults.flushCountdown = n;
    g_faults.flushError = error;
}

bool ReadFaultPending() {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    return g_faults.readCountdown > 0;
}

bool WriteFaultPending() {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    return g_faults.writeCountdown > 0;
}

void FailNthWrite(int n, uint32_t error) {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    g_faults.writeCountdown = n;
    g_faults.writeError = error;
}

void SetWriteBudget(uint64_t bytes) {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    g_faults.budgetSet = true;
    g_faults.budget = bytes;
}

// An error of 0 removes the path's fault instead of storing it.
void FailPath(WStringView devicePath, uint32_t error) {
    std::string host = ResolveForHook(devicePath);
    if (host.empty()) return;
    std::lock_guard<std::mutex> lock(g_faultMutex);
    if (error)
        g_faults.paths[host] = error;
    else
        g_faults.paths.erase(host);
}

void SetReadOnly(WStringView devicePath, bool readOnly) {
    std::string host = ResolveForHook(devicePath);
    if (host.empty()) return;
    std::lock_guard<std::mutex> lock(g_faultMutex);
    if (readOnly)
        g_faults.readOnly.insert(host);
    else
        g_faults.readOnly.erase(host);
}

// Counts open entries over all files, not distinct files.
size_t OpenFileCount() {
    std::lock_guard<std::mutex> lock(g_shareMutex);
    return g_openCount;
}

}  // namespace test

// ---- File ----

File::~File() {
    Close();
}

// Delegates to move assignment, which closes this object first and leaves other with no
// descriptor.
File::File(File&& other) noexcept {
    *this = std::move(other);
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        // Releases any file this object already holds, including its share entry and head mapping.
        Close();
        // Descriptor and head mapping are taken with exchange so the moved-from object's
        // destructor neither closes nor unmaps them; its other fields are harmless once fd_ is -1.
        fd_ = std::exchange(other.fd_, -1);
        access_ = other.access_;
        share_ = other.share_;
        readOnlyOnClose_ = other.readOnlyOnClose_;
        shareKey_[0] = other.shareKey_[0];
        shareKey_[1] = other.shareKey_[1];
        devicePath_ = std::move(other.devicePath_);
        hostPath_ = std::move(other.hostPath_);
        head_ = std::exchange(other.head_, nullptr);
        headMapped_ = std::exchange(other.headMapped_, 0);
        headBytes_ = std::exchange(other.headBytes_, 0);
    }
    return *this;
}

// Returns false with the last error set on any failure; on success sets last error to
// kErrorAlreadyExists or kErrorSuccess.
bool File::Open(WStringView devicePath, uint32_t access, uint32_t share, uint32_t disposition,
                uint32_t flagsAndAttributes) {
    // Reopening an object drops its earlier file before anything is checked.
    Close();
    // Only dispositions inside the range kCreateNew to kTruncateExisting are accepted.
    if (disposition < kCreateNew || disposition > kTruncateExisting)
        return detail::Fail(kErrorInvalidParameter);
    if (disposition == kTruncateExisting && !IsWritableAccess(access))
        return detail::Fail(kErrorInvalidParameter);
    Resolved r;
    if (!ResolvePath(devicePath, &r)) return false;
    // The root of a mount cannot be opened as a file.
    if (r.isMountRoot) return detail::Fail(kErrorAccessDenied);
    uint32_t fault;
    // An injected path fault wins over every real check below.
    if (detail::FaultForPath(r.host, &fault)) return detail::Fail(fault);

    struct stat st;
    bool exists = stat(r.host.c_str(), &st) == 0;
    // Only regular files hold data: a folder, a FIFO (whose open would wait
    // for a writer), a device or a socket is refused.
    if (exists && !S_ISREG(st.st_mode)) return detail::Fail(kErrorAccessDenied);
    if (disposition == kCreateNew && exists) return detail::Fail(kErrorFileExists);
    if ((disposition == kOpenExisting || disposition == kTruncateExisting) && !exists)
        return detail::Fail(kErrorFileNotFound);
    // Truncation happens only to an existing file and only for kCreateAlways or kTruncateExisting.
    bool truncate = exists && (disposition == kCreateAlways || disposition == kTruncateExisting);
    // Writing or truncating a read-only file is refused up front, whether its mode bits or the
    // test mark make it read-only.
    if (exists && (IsWritableAccess(access) || truncate) &&
        (detail::IsReadOnlyMode(st) || detail::FaultReadOnly(r.host)))
        return detail::Fail(kErrorAccessDenied);

    int flags = O_CLOEXEC;
    // Truncating needs a writable descriptor even when only read access was asked for.
    if (IsWritableAccess(access) || truncate)
        flags |= (access & kGenericRead) || truncate ? O_RDWR : O_WRONLY;
    else
        flags |= O_RDONLY;
    bool created = false;
    // O_EXCL makes the create fail if the name appeared after stat, which the EEXIST branch then
    // handles.
    if (!exists && disposition != kOpenExisting && disposition != kTruncateExisting) {
        flags |= O_CREAT | O_EXCL;
        created = true;
    }
    // Without waiting, should the name have become a FIFO since the test above.
    flags |= O_NONBLOCK;
    // Mode 0666 is further reduced by the process umask.
    int fd = ::open(r.host.c_str(), flags, 0666);
    if (fd < 0) {
        int err = errno;
        if (err == EEXIST && disposition != kCreateNew) {
            // Made by someone else between the test and the open: open it.
            fd = ::open(r.host.c_str(), flags & ~(O_CREAT | O_EXCL));
            created = false;
            err = errno;
        }
        // ENXIO is what a write-only nonblocking open of a FIFO without a reader gives; it is
        // reported as access denied like any other non-regular file.
        if (fd < 0) return detail::FailErrno(err == ENXIO ? EACCES : err);
    }
    struct stat fst;
    // Rechecks the opened object, since the name may have changed after stat, then clears
    // O_NONBLOCK so later reads and writes block normally.
    if (fstat(fd, &fst) != 0 || !S_ISREG(fst.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return detail::Fail(kErrorAccessDenied);
    }
    if (!detail::ShareTryAdd(fst.st_dev, fst.st_ino, access, share)) {
        ::close(fd);
        // A file this call created is removed again so a refused open leaves nothing behind.
        if (created) unlink(r.host.c_str());
        return detail::Fail(kErrorSharingViolation);
    }
    const uint64_t key[2] = {fst.st_dev, fst.st_ino};
    // Truncation goes through FileMapping::Cut so this process's views of the file are covered
    // before it shrinks; on failure the share entry is undone.
    if (const int err = truncate ? FileMapping::Cut(fd, key, 0) : 0) {
        detail::ShareRemove(fst.st_dev, fst.st_ino, access, share);
        ::close(fd);
        return detail::FailErrno(err);
    }
    fd_ = fd;
    access_ = access;
    share_ = share;
    // The read-only attribute is applied at Close, so this handle can still write the file it just
    // created.
    readOnlyOnClose_ = created && (flagsAndAttributes & kAttrReadOnly);
    shareKey_[0] = fst.st_dev;
    shareKey_[1] = fst.st_ino;
    devicePath_ = WString(devicePath);
    hostPath_ = r.host;
    SetLastError(exists && (disposition == kCreateAlways || disposition == kOpenAlways)
                     ? kErrorAlreadyExists
                     : kErrorSuccess);
    return true;
}

// Resets every field without closing the descriptor or touching the share table; Close does those
// first.
void File::Release() {
    if (head_) munmap(head_, headMapped_);
    head_ = nullptr;
    headMapped_ = 0;
    headBytes_ = 0;
    fd_ = -1;
    access_ = share_ = 0;
    readOnlyOnClose_ = false;
    shareKey_[0] = shareKey_[1] = 0;
    devicePath_.clear();
    hostPath_.clear();
}

// Closing an object with no descriptor succeeds and does nothing.
bool File::Close() {
    if (fd_ < 0) return true;
    detail::ShareRemove(shareKey_[0], shareKey_[1], access_, share_);
    // Clears all write bits through the descriptor just before it is closed.
    if (readOnlyOnClose_) {
        struct stat st;
        if (fstat(fd_, &st) == 0) fchmod(fd_, st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH));
    }
    int rc = ::close(fd_);
    int err = errno;
    Release();
    // An interrupted close is not reported; any other close error is, after the object has already
    // been reset.
    if (rc != 0 && err != EINTR) return detail::FailErrno(err);
    return true;
}

// Reads until n bytes or end of file; a short count with true means end of file was reached.
bool File::Read(void* buffer, size_t n, size_t* done) {
    if (done) *done = 0;
    if (fd_ < 0) return detail::Fail(kErrorInvalidHandle);
    if (!(access_ & kGenericRead)) return detail::Fail(kErrorAccessDenied);
    uint32_t fault;
    // An injected read fault fails the call before any byte is read.
    if (detail::FaultOnRead(&fault)) return detail::Fail(fault);
    size_t got = 0;
    auto* p = static_cast<char*>(buffer);
    while (got < n) {
        ssize_t k = ::read(fd_, p + got, n - got);
        if (k < 0) {
            if (errno == EINTR) continue;
            if (done) *done = got;
            return detail::Fail(errno == EIO ? kErrorReadFault : ErrorFromErrno(errno));
        }
        // Zero means end of file, so the loop stops with the bytes read so far.
        if (k == 0) break;
        got += static_cast<size_t>(k);
    }
    if (done) *done = got;
    return true;
}

// A negative offset writes at the current position; otherwise pwrite writes at offset plus the
// bytes already stored, leaving the position alone.
bool detail::WriteFd(int fd, const void* buffer, size_t n, size_t* done, int64_t offset) {
    if (done) *done = 0;
    size_t allowed;
    uint32_t fault = 0;
    // Nothing is written when the fault hook refuses the whole write.
    if (!FaultOnWrite(n, &allowed, &fault)) return Fail(fault);
    size_t put = 0;
    auto* p = static_cast<const char*>(buffer);
    while (put < allowed) {
        ssize_t k = offset < 0 ? ::write(fd, p + put, allowed - put)
                               : ::pwrite(fd, p + put, allowed - put,
                                          static_cast<off_t>(offset + static_cast<int64_t>(put)));
        if (k < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            // Bytes already stored are charged against the budget even when the write then fails.
            ChargeWrite(put);
            if (done) *done = put;
            return Fail(err == EIO ? kErrorWriteFault : ErrorFromErrno(err));
        }
        put += static_cast<size_t>(k);
    }
    ChargeWrite(put);
    if (done) *done = put;
    if (put > 0) NoteStep();
    // Example: with a budget of 10 and n 16, ten bytes are written, *done is 10 and the call fails
    // with kErrorDiskFull.
    if (put < n) return Fail(fault ? fault : kErrorDiskFull);
    return true;
}

// Writes at the current file position and advances it.
bool File::Write(const void* buffer, size_t n, size_t* done) {
    if (done) *done = 0;
    if (fd_ < 0) return detail::Fail(kErrorInvalidHandle);
    if (!(access_ & kGenericWrite)) return detail::Fail(kErrorAccessDenied);
    return detail::WriteFd(fd_, buffer, n, done);
}

namespace {
// Words at any address (headers put 8-byte fields at offsets 4 mod 8).
using Unaligned64 = uint64_t __attribute__((aligned(1)));
using Unaligned32 = uint32_t __attribute__((aligned(1)));

// Stores n bytes from the last 8 to the first, each piece with one
// instruction (volatile: neither merged nor reordered by the compiler).
void StoreFromTheEnd(char* dst, const char* src, size_t n) {
    // Example: n 13 stores bytes 5 to 12 as one 8-byte word, then 1 to 4 as one 4-byte word, then
    // byte 0.
    while (n >= 8) {
        n -= 8;
        uint64_t piece;
        memcpy(&piece, src + n, 8);
        *reinterpret_cast<volatile Unaligned64*>(dst + n) = piece;
    }
    if (n >= 4) {
        n -= 4;
        uint32_t piece;
        memcpy(&piece, src + n, 4);
        *reinterpret_cast<volatile Unaligned32*>(dst + n) = piece;
    }
    while (n > 0) {
        --n;
        *reinterpret_cast<volatile char*>(dst + n) = src[n];
    }
}
}  // namespace

// Does not move the file position, whichever path is taken.
bool File::WriteAt(uint64_t offset, const void* buffer, size_t n, size_t* done) {
    if (done) *done = 0;
    if (fd_ < 0) return detail::Fail(kErrorInvalidHandle);
    if (!(access_ & kGenericWrite)) return detail::Fail(kErrorAccessDenied);
    // Only a range lying wholly inside the mapped head goes through memory; example: with
    // headBytes_ 100, offset 96 and n 4 qualifies, n 5 goes through pwrite.
    if (head_ && offset <= headBytes_ && n <= headBytes_ - offset) {
        size_t allowed;
        uint32_t fault = 0;
        // Takes the same fault and budget steps as WriteFd so both paths behave the same to tests.
        if (!detail::FaultOnWrite(n, &allowed, &fault)) return detail::Fail(fault);
        StoreFromTheEnd(head_ + offset, static_cast<const char*>(buffer), allowed);
        detail::ChargeWrite(allowed);
        if (done) *done = allowed;
        if (allowed > 0) detail::NoteStep();
        if (allowed < n) return detail::Fail(fault ? fault : kErrorDiskFull);
        return true;
    }
    return detail::WriteFd(fd_, buffer, n, done, static_cast<int64_t>(offset));
}

// Maps the first page of the file for WriteAt; returns false without setting an error when it
// cannot.
bool File::MapHead() {
    if (head_) return true;
    // Requires write access and no write sharing, so the share table keeps every other open from
    // holding write access while the page is mapped.
    if (fd_ < 0 || !(access_ & kGenericWrite) || (share_ & kShareWrite)) return false;
    const uint64_t size = Size();
    // An empty file or a failed size query gets no head mapping.
    if (size == UINT64_MAX || size == 0) return false;
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* p = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) return false;
    head_ = static_cast<char*>(p);
    headMapped_ = page;
    // Example: with 4096-byte pages, a 100-byte file gets a full mapped page but headBytes_ 100,
    // so WriteAt never writes past the file's end through it.
    headBytes_ = std::min<uint64_t>(size, page);
    return true;
}

// Computes the target from an absolute base and seeks with SEEK_SET, so a negative result is
// caught before lseek.
bool File::Seek(int64_t offset, int origin, uint64_t* position) {
    if (fd_ < 0) return detail::Fail(kErrorInvalidHandle);
    int64_t base;
    switch (origin) {
        case kSeekBegin:
            base = 0;
            break;
        case kSeekCurrent:
            base = lseek(fd_, 0, SEEK_CUR);
            break;
        case kSeekEnd: {
            struct stat st;
            if (fstat(fd_, &st) != 0) return detail::FailErrno(errno);
            base = st.st_size;
            break;
        }
        default:
            return detail::Fail(kErrorInvalidParameter);
    }
    // Catches a failed lseek for kSeekCurrent.
    if (base < 0) return detail::FailErrno(errno);
    if ((offset < 0 && base + offset < 0)) return detail::Fail(kErrorNegativeSeek);
    off_t pos = lseek(fd_, static_cast<off_t>(base + offset), SEEK_SET);
    if (pos < 0) return detail::FailErrno(errno);
    if (position) *position = static_cast<uint64_t>(pos);
    return true;
}

// Gives 0 both on a closed file and on error, the same as position 0.
uint64_t File::Tell() const {
    if (fd_ < 0) return 0;
    off_t pos = lseek(fd_, 0, SEEK_CUR);
    return pos < 0 ? 0 : static_cast<uint64_t>(pos);
}

// UINT64_MAX signals failure, with the last error set.
uint64_t File::Size() const {
    struct stat st;
    if (fd_ < 0) {
        SetLastError(kErrorInvalidHandle);
        return UINT64_MAX;
    }
    if (fstat(fd_, &st) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return UINT64_MAX;
    }
    return static_cast<uint64_t>(st.st_size);
}

// Makes the current position the new end of file, growing or shrinking it.
bool File::SetEnd() {
    if (fd_ < 0) return detail::Fail(kErrorInvalidHandle);
    if (!(access_ & kGenericWrite)) return detail::Fail(kErrorAccessDenied);
    off_t pos = lseek(fd_, 0, SEEK_CUR);
    if (pos < 0) return detail::FailErrno(errno);
    // Bytes of the head page past the new end are no longer the file's.
    if (head_ && static_cast<uint64_t>(pos) < headBytes_) headBytes_ = static_cast<uint64_t>(pos);
    // Cut covers this process's views past the new end before truncating, so they never touch
    // pages beyond it.
    if (const int err = FileMapping::Cut(fd_, shareKey_, static_cast<uint64_t>(pos)))
        return detail::FailErrno(err);
    return true;
}

// Test hook first, then an injected flush fault, then the data sync.
bool File::Flush() {
    if (fd_ < 0) return detail::Fail(kErrorInvalidHandle);
    if (!(access_ & kGenericWrite)) return detail::Fail(kErrorAccessDenied);
    if (void (*hook)(const std::string&) = g_flushHook.load()) hook(hostPath_);
    if (uint32_t fault = 0; detail::FaultOnFlush(&fault)) return detail::Fail(fault);
    // EINVAL means the descriptor does not support syncing, which is treated as success.
    if (fdatasync(fd_) != 0 && errno != EINVAL) return detail::FailErrno(errno);
    return true;
}

// Returns kInvalidAttributes with the last error set on failure.
uint32_t File::GetAttributes() const {
    if (fd_ < 0) {
        SetLastError(kErrorInvalidHandle);
        return kInvalidAttributes;
    }
    struct stat st;
    if (fstat(fd_, &st) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return kInvalidAttributes;
    }
    uint32_t a = 0;
    if (detail::IsReadOnlyMode(st) || detail::FaultReadOnly(hostPath_)) a |= kAttrReadOnly;
    size_t slash = hostPath_.rfind('/');
    // A name whose last component starts with a dot counts as hidden; example: /a/.x is hidden,
    // /a/x is not.
    if (slash != std::string::npos && hostPath_.compare(slash + 1, 1, ".") == 0) a |= kAttrHidden;
    // kAttrNormal is returned only when no other attribute is set.
    return a ? a : kAttrNormal;
}

bool File::GetTimes(uint64_t* creation, uint64_t* lastAccess, uint64_t* lastWrite) const {
    if (fd_ < 0) return detail::Fail(kErrorInvalidHandle);
    struct statx sx;
    // An empty path with AT_EMPTY_PATH makes statx describe the descriptor itself.
    if (statx(fd_, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return detail::FailErrno(errno);
    auto ft = [](const statx_timestamp& t) { return FileTimeFromUnix(t.tv_sec, t.tv_nsec); };
    // Falls back to the modification time when the filesystem gives no birth time.
    if (creation) *creation = (sx.stx_mask & STATX_BTIME) ? ft(sx.stx_btime) : ft(sx.stx_mtime);
    if (lastAccess) *lastAccess = ft(sx.stx_atime);
    if (lastWrite) *lastWrite = ft(sx.stx_mtime);
    return true;
}

// Sets only the modification time; the access time is left alone.
bool File::SetLastWriteTime(uint64_t fileTime) {
    if (fd_ < 0) return detail::Fail(kErrorInvalidHandle);
    if (!(access_ & kGenericWrite)) return detail::Fail(kErrorAccessDenied);
    // Sub-second part in 100 ns ticks; example: a remainder of 123 gives 12300 ns.
    int64_t hundreds = static_cast<int64_t>(fileTime % 10000000);
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = UnixFromFileTime(fileTime);
    times[1].tv_nsec = static_cast<long>(hundreds * 100);
    if (futimens(fd_, times) != 0) return detail::FailErrno(errno);
    return true;
}

// ---- FileMapping ----

namespace {
// Every view of this process, so that a cut of its file can cover its pages
// past the new end. Held while a view is made or unmapped and while a file
// is cut: a view is never made at the old size of a file being cut, nor
// covered while it goes away.
std::mutex g_viewsMutex;
std::vector<FileMapping*> g_views;
}  // namespace

int FileMapping::Cut(int fd, const uint64_t key[2], uint64_t size) {
    // Example with 4096-byte pages: size 5000 gives cut 8192, and a view from 4096 spanning 8192
    // bytes ends at 12288, so 8192 to 12288 is covered.
    static const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    // Pages wholly past the new end would fault; the page holding the end
    // reads zeros past it.
    const uint64_t cut = (size + page - 1) / page * page;
    std::lock_guard<std::mutex> lock(g_viewsMutex);
    // Lays `flags` pages (of `from` the file, or anonymous) over every view's
    // part past the cut; the first error.
    auto cover = [&](int flags, int from) {
        int failed = 0;
        for (FileMapping* view : g_views) {
            if (view->key_[0] != key[0] || view->key_[1] != key[1]) continue;
            // View end rounded up to whole pages, in file offsets.
            const uint64_t end = view->start_ + (view->mapped_ + page - 1) / page * page;
            // Views wholly before the cut are skipped by the next check.
            const uint64_t at = std::max(view->start_, cut);
            if (at >= end) continue;
            const int protection = PROT_READ | (view->writable_ ? PROT_WRITE : 0);
            // The address base_ + (at - start_) is file offset at, so the shared remap at offset
            // at restores the same pages; anonymous ones take offset 0.
            if (mmap(static_cast<char*>(view->base_) + (at - view->start_),
                     static_cast<size_t>(end - at), protection, MAP_FIXED | flags, from,
                     from < 0 ? 0 : static_cast<off_t>(at)) == MAP_FAILED &&
                !failed)
                failed = errno;
        }
        return failed;
    };
    // Covering before ftruncate means no moment exists where a view reaches pages past the new
    // end.
    int err = cover(MAP_PRIVATE | MAP_ANONYMOUS, -1);
    if (!err && ftruncate(fd, static_cast<off_t>(size)) == 0) return 0;
    if (!err) err = errno;
    // The file kept its length: the views show it again where they were
    // covered, so that nothing written through them is lost.
    cover(MAP_SHARED, fd);
    // Returns 0 on success or an errno value, either from covering or from ftruncate.
    return err;
}

FileMapping::~FileMapping() {
    Unmap();
}

// A size of 0 maps the whole file; a larger size grows the file first, which needs a writable
// mapping.
bool FileMapping::Map(File& file, bool writable, uint64_t size) {
    Unmap();
    if (!file.IsOpen()) return detail::Fail(kErrorInvalidHandle);
    if (!(file.Access() & kGenericRead)) return detail::Fail(kErrorAccessDenied);
    if (writable && !(file.Access() & kGenericWrite)) return detail::Fail(kErrorAccessDenied);
    uint64_t current = file.Size();
    if (current == UINT64_MAX) return false;
    // An empty file with size 0 cannot be mapped.
    uint64_t want = size ? size : current;
    if (want == 0) return detail::Fail(kErrorFileInvalid);
    if (want > current) {
        if (!writable) return detail::Fail(kErrorAccessDenied);
        if (ftruncate(file.NativeHandle(), static_cast<off_t>(want)) != 0)
            return detail::FailErrno(errno);
    }
    return MapView(file, writable, 0, want);
}

// The view starts on a page boundary at or below offset; data_ points at offset itself.
bool FileMapping::MapView(File& file, bool writable, uint64_t offset, uint64_t length) {
    Unmap();
    if (!file.IsOpen()) return detail::Fail(kErrorInvalidHandle);
    if (!(file.Access() & kGenericRead)) return detail::Fail(kErrorAccessDenied);
    if (writable && !(file.Access() & kGenericWrite)) return detail::Fail(kErrorAccessDenied);
    struct stat st;
    // Device and inode identify the file for Cut, matching the share table keys.
    if (fstat(file.NativeHandle(), &st) != 0) return detail::FailErrno(errno);
    std::lock_guard<std::mutex> lock(g_viewsMutex);
    uint64_t fileSize = file.Size();
    if (fileSize == UINT64_MAX) return false;
    // Written as a subtraction so offset plus length cannot overflow.
    if (length == 0 || offset > fileSize || length > fileSize - offset)
        return detail::Fail(kErrorInvalidParameter);
    static const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    // Example with 4096-byte pages: offset 5000 gives start 4096 and span length plus 904.
    uint64_t start = offset - offset % page;
    uint64_t span = length + (offset - start);
    // The span must fit in size_t for mmap.
    if (span > SIZE_MAX) return detail::Fail(kErrorNotEnoughMemory);
    try {
        // Room is reserved before mapping, so the push_back after a successful mmap cannot throw
        // and leave an unregistered view.
        if (g_views.size() == g_views.capacity()) g_views.reserve(2 * g_views.size() + 16);
    } catch (const std::bad_alloc&) {
        return detail::Fail(kErrorNotEnoughMemory);
    }
    void* p = mmap(nullptr, static_cast<size_t>(span), PROT_READ | (writable ? PROT_WRITE : 0),
                   MAP_SHARED, file.NativeHandle(), static_cast<off_t>(start));
    if (p == MAP_FAILED) return detail::FailErrno(errno);
    base_ = p;
    mapped_ = static_cast<size_t>(span);
    data_ = static_cast<char*>(p) + (offset - start);
    size_ = length;
    writable_ = writable;
    key_[0] = st.st_dev;
    key_[1] = st.st_ino;
    start_ = start;
    g_views.push_back(this);
    return true;
}

bool FileMapping::Flush() {
    if (!data_) return detail::Fail(kErrorInvalidHandle);
    // Read-only views succeed without syncing or consuming a flush fault.
    if (uint32_t fault = 0; writable_ && detail::FaultOnFlush(&fault)) return detail::Fail(fault);
    // Syncs the whole mapped span from base_, including the part before data_.
    if (writable_ && msync(base_, mapped_, MS_SYNC) != 0) return detail::FailErrno(errno);
    return true;
}

void FileMapping::Unmap() {
    if (base_) {
        std::lock_guard<std::mutex> lock(g_viewsMutex);
        munmap(base_, mapped_);
        // Removes the view while still holding the lock, so Cut never sees a view that is gone.
        g_views.erase(std::find(g_views.begin(), g_views.end(), this));
    }
    base_ = nullptr;
    mapped_ = 0;
    data_ = nullptr;
    size_ = 0;
    writable_ = false;
}

// ---- times ----

namespace {
constexpr int64_t kEpochDifference = 11644473600LL;  // seconds from 1601 to 1970
}

// File time counts 100 ns ticks; times before its epoch clamp to 0.
uint64_t FileTimeFromUnix(int64_t seconds, uint32_t nanoseconds) {
    int64_t s = seconds + kEpochDifference;
    if (s < 0) return 0;
    return static_cast<uint64_t>(s) * 10000000ULL + nanoseconds / 100;
}

// Drops the sub-second part; seconds are counted from the Unix epoch.
int64_t UnixFromFileTime(uint64_t fileTime) {
    return static_cast<int64_t>(fileTime / 10000000ULL) - kEpochDifference;
}

}  // namespace fs
