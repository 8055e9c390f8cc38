// Device root, mounts and the mapping of device paths to host paths.
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/fs/fs.h"
#include "platform/fs/fs_internal.h"

namespace fs {

namespace {

// Kept per thread so that a failure on one thread never overwrites the error another thread is
// about to read; GetLastError and SetLastError are its only readers and writers here.
thread_local uint32_t t_lastError = 0;

// A device folder mapped onto a host folder. The names are as SplitDevicePath leaves them, so a
// mount given as "\Data\." and one given as "\data" compare equal under the case-insensitive
// matching used below.
struct Mount {
    std::vector<WString> names;  // device folder components
    // Always passed through NormalizeHost: absolute, with no trailing '/'.
    std::string host;
};

// An immutable snapshot. Edits build a new Config and swap the pointer, so a caller still holding
// an older snapshot keeps a consistent view.
struct Config {
    std::string root = "/";
    std::vector<Mount> mounts;
};

std::mutex g_configMutex;
std::shared_ptr<const Config> g_config;
// Set only by SetDeviceRoot with a non-empty folder. When set, LoadConfig takes g_rootOverride in
// preference to the environment.
bool g_rootOverridden = false;
std::string g_rootOverride;

// Lexically normalised absolute host path without a trailing '/'.
std::string NormalizeHost(std::string_view path) {
    // A relative path is taken from the current folder, e.g. "a/../b/./c" with cwd "/home/x" gives
    // "/home/x/b/c". If getcwd fails, the path is taken from "/". No link is resolved; the path is
    // only treated as text.
    std::string abs;
    if (path.empty() || path[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd)) abs = cwd;
        abs += '/';
    }
    abs.append(path);
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < abs.size()) {
        size_t j = abs.find('/', i);
        if (j == std::string::npos) j = abs.size();
        std::string part = abs.substr(i, j - i);
        if (part == "..") {
            // A ".." above the top is dropped, so "/../etc" gives "/etc".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        i = j + 1;
    }
    std::string out;
    for (const auto& p : parts) out += "/" + p;
    // Every part removed (as with "/" or "/a/..") leaves the root itself.
    return out.empty() ? "/" : out;
}

// Avoids the double slash that "/" + "/" + name would give.
std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Control characters and : " < > | are always refused; * and ? only outside a wildcard name.
// Slashes are not checked here, since callers either split on them or test them separately.
bool IsBadNameChar(WChar c, bool allowWildcards) {
    if (c < 0x20) return true;
    switch (c) {
        case u':':
        case u'"':
        case u'<':
        case u'>':
        case u'|':
            return true;
        case u'*':
        case u'?':
            return !allowWildcards;
        default:
            return false;
    }
}

bool HasWildcard(WStringView s) {
    return s.find_first_of(u"*?") != WStringView::npos;
}

// Splits a device path into names: separators collapse, "." goes, ".."
// clamps at the root, trailing dots and blanks are dropped. The last name
// keeps its wildcards (and its trailing dots) when keepWildcards is set.
bool SplitDevicePath(WStringView path, bool keepWildcards, std::vector<WString>* out) {
    out->clear();
    // Any path whose second character is ':' (a drive form such as "C:\x") is refused as not
    // found.
    if (path.size() >= 2 && path[1] == u':') return detail::Fail(kErrorPathNotFound);
    size_t i = 0;
    // Loops while i <= size so that the last name is read even when empty: "\a\" yields "", "a",
    // "" and keeps only "a", and an empty path loops once and yields no names.
    while (i <= path.size()) {
        size_t j = i;
        while (j < path.size() && path[j] != u'\\' && path[j] != u'/') ++j;
        WString name(path.substr(i, j - i));
        bool last = j >= path.size();
        i = j + 1;
        // Trailing dots are not trimmed before this test, so "..." is no parent reference. It
        // reaches the trim below, becomes empty and is skipped.
        if (name.empty() || name == u".") continue;
        if (name == u"..") {
            if (!out->empty()) out->pop_back();
            continue;
        }
        // Only the last name may keep wildcards, and then also its trailing dots, so a pattern
        // such as "*." survives intact.
        bool wild = last && keepWildcards && HasWildcard(name);
        if (!wild) {
            while (!name.empty() && (name.back() == u'.' || name.back() == u' ')) name.pop_back();
            if (name.empty()) continue;
        }
        for (WChar c : name)
            if (IsBadNameChar(c, wild)) return detail::Fail(kErrorInvalidName);
        if (name.size() > kMaxPath) return detail::Fail(kErrorFilenameTooLong);
        out->push_back(std::move(name));
    }
    return true;
}

std::shared_ptr<const Config> LoadConfig() {
    auto cfg = std::make_shared<Config>();
#ifdef ZN_FS_NO_ENVIRONMENT
    // The desktop support library sees the host as it is: the program's
    // device root and mounts are not its business.
    const char* root = nullptr;
    const char* mounts = nullptr;
#else
    // The program's root and mount list come from these two variables, unless an override from
    // SetDeviceRoot is present.
    const char* root = std::getenv("ZARNIP_ROOT");
    const char* mounts = std::getenv("ZARNIP_MOUNTS");
#endif
    if (g_rootOverridden)
        cfg->root = NormalizeHost(g_rootOverride);
    else if (root && *root)
        cfg->root = NormalizeHost(root);
    if (mounts) {
        std::string all = mounts;
        size_t i = 0;
        while (i < all.size()) {
            // Items are separated by ';' or a newline, each "device=host", e.g.
            // "\data=/srv/d;\x\y=rel" gives [data] to /srv/d and [x, y] to "<cwd>/rel".
            size_t j = all.find_first_of(";\n", i);
            if (j == std::string::npos) j = all.size();
            std::string item = all.substr(i, j - i);
            i = j + 1;
            size_t eq = item.find('=');
            // Skips an item with no '=', an empty device part or an empty host part.
            if (eq == std::string::npos || eq == 0 || eq + 1 >= item.size()) continue;
            Mount m;
            // A device part that splits to no names, such as "\", names the root and cannot be a
            // mount. Duplicates are all kept here, but MatchMount uses only the first.
            if (!SplitDevicePath(text::FromUtf8(item.substr(0, eq)), false, &m.names) ||
                m.names.empty())
                continue;
            m.host = NormalizeHost(item.substr(eq + 1));
            cfg->mounts.push_back(std::move(m));
        }
    }
    return cfg;
}

std::shared_ptr<const Config> GetConfig() {
    std::lock_guard<std::mutex> lock(g_configMutex);
    // Loaded lazily on first use. Returning a shared_ptr copy lets the caller keep using its
    // snapshot after the lock is released, even if the config is replaced.
    if (!g_config) g_config = LoadConfig();
    return g_config;
}

template <typename F>
void EditConfig(F edit) {
    std::lock_guard<std::mutex> lock(g_configMutex);
    if (!g_config) g_config = LoadConfig();
    // The config is copied and then edited, so that no reader ever sees a half-edited config.
    auto copy = std::make_shared<Config>(*g_config);
    edit(*copy);
    g_config = std::move(copy);
}

// The longest mount whose names start `names` (only the first `count` names
// are considered); null when none.
const Mount* MatchMount(const Config& cfg, const std::vector<WString>& names, size_t count) {
    // Only mounts no longer than `count` are tried, so that names[k] is in range. A later mount of
    // equal length never replaces an earlier one, so among duplicates the first in the list wins.
    const Mount* best = nullptr;
    for (const auto& m : cfg.mounts) {
        if (m.names.size() > count) continue;
        if (best && best->names.size() >= m.names.size()) continue;
        bool same = true;
        for (size_t k = 0; k < m.names.size() && same; ++k)
            same = text::EqualsNoCase(m.names[k], names[k]);
        if (same) best = &m;
    }
    return best;
}

// What a scan of a host folder learnt: for each name folded to lower case,
// its first case-insensitive match in byte order. It is kept while the
// folder's status change time stays as it was (any entry made, renamed or
// removed changes it, and no program can set it back); a folder changed less
// than two seconds before the scan is not kept, as the file system's clock
// may be too coarse to show a change made just after.
std::atomic<int> g_settleSeconds{2};
// `changed` is the folder's status change time at the scan. `names` maps each folded device name
// to its host name.
struct Listing {
    timespec changed{};
    std::unordered_map<WString, std::string> names;
};
std::mutex g_listingMutex;
std::unordered_map<std::string, Listing> g_listings;
// The cache is bounded crudely: on reaching this many folders it is emptied entirely, not trimmed.
constexpr size_t kMaxListings = 64;

WString FoldedName(WStringView name) {
    WString folded(name);
    for (WChar& c : folded) c = text::ToLowerChar(c);
    return folded;
}

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// What lstat said of a found name, so that the checks after the lookup need
// not ask again; `known` is false when it could not be asked.
struct Found {
    bool known = false;
    struct stat st {};
};

// Finds `name` in a host folder: the exact host name first, then the first
// case-insensitive match in byte order. Empty when there is none.
std::string FindChild(const std::string& folder, const WString& name, Found* found) {
    // The exact spelling is tried first with lstat, so that a symbolic link is seen as a link and
    // not as its target.
    std::string exact = text::ToUtf8(name);
    found->known = lstat(Join(folder, exact).c_str(), &found->st) == 0;
    if (found->known) return exact;
    const WString key = FoldedName(name);
    struct stat folderStat;
    // Without the folder's own status, the cache can be neither checked nor filled.
    const bool dated = stat(folder.c_str(), &folderStat) == 0;
    if (dated) {
        bool listed = false;
        std::string best;
        {
            std::lock_guard<std::mutex> lock(g_listingMutex);
            auto it = g_listings.find(folder);
            // A cached listing counts only if the folder's change time is exactly the same, to the
            // nanosecond.
            if (it != g_listings.end() && SameTime(it->second.changed, folderStat.st_ctim)) {
                listed = true;
                auto hit = it->second.names.find(key);
                if (hit != it->second.names.end()) best = hit->second;
            }
        }
        // A valid listing that lacks the name answers "not there" without another scan.
        if (listed) {
            // The stat is refreshed for the cached host name, because the entry itself may have
            // changed without the folder's time changing.
            if (!best.empty()) found->known = lstat(Join(folder, best).c_str(), &found->st) == 0;
            return best;
        }
    }
    Listing listing;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            WString candidate;
            // Host names that the device could never address are left out, so they can never be
            // matched.
            if (!detail::DeviceNameFromHost(e->d_name, &candidate)) continue;
            auto [at, fresh] = listing.names.try_emplace(FoldedName(candidate), e->d_name);
            // Of names that fold alike, the smallest in byte order is kept. For "README" and
            // "Readme", 'E' (0x45) sorts before 'e' (0x65), so "README" is kept.
            if (!fresh && at->second > e->d_name) at->second = e->d_name;
        }
        closedir(dir);
    }
    auto hit = listing.names.find(key);
    std::string best = hit == listing.names.end() ? std::string() : hit->second;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The listing is stored only once the change time is more than the settle time old. With 2
    // seconds and a change time of 100, a scan at 103 is stored, but one at 102 is not.
    if (dated && folderStat.st_ctim.tv_sec + g_settleSeconds < now.tv_sec) {
        listing.changed = folderStat.st_ctim;
        std::lock_guard<std::mutex> lock(g_listingMutex);
        // Emptied before inserting, so the cache never holds more than kMaxListings folders.
        if (g_listings.size() >= kMaxListings) g_listings.clear();
        g_listings[folder] = std::move(listing);
    }
    if (!best.empty()) found->known = lstat(Join(folder, best).c_str(), &found->st) == 0;
    return best;
}

// A symbolic link on the way is followed only where it leads inside the root
// or a mount; one that leads elsewhere (or nowhere) would let a device path
// reach any host file, so it is refused.
bool Inside(const std::string& path, const std::string& base) {
    // A base of "/" contains everything. The prefix must end at a '/', so "/data2" is not inside
    // "/data".
    return base == "/" || path == base ||
           (path.size() > base.size() && path.compare(0, base.size(), base) == 0 &&
            path[base.size()] == '/');
}

bool LinkStaysInside(const Config& cfg, const std::string& host, const Found& found) {
    // Only an entry that lstat saw as a link is checked. A plain entry, or one that could not be
    // examined, passes.
    if (!found.known || !S_ISLNK(found.st.st_mode)) return true;
    char target[PATH_MAX];
    // realpath resolves every link on the path. A dangling link makes it fail, and the path is
    // refused.
    if (!realpath(host.c_str(), target)) return false;
    auto contains = [&](const std::string& base) {
        // Each base is resolved as well, so that a root or mount that is itself reached through a
        // link compares against the same real path.
        char real[PATH_MAX];
        return realpath(base.c_str(), real) && Inside(target, real);
    };
    if (contains(cfg.root)) return true;
    for (const auto& m : cfg.mounts)
        if (contains(m.host)) return true;
    return false;
}

bool IsFolder(const std::string& host) {
    struct stat st;
    // stat follows links, so a link to a folder counts as a folder.
    return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Resolves the first `count` names as folders that must exist.
bool ResolveFolders(const Config& cfg, const std::vector<WString>& names, size_t count,
                    std::string* host, bool* isRoot, bool* isMountRoot) {
    // The walk starts from the longest mount covering the first `count` names, or else from the
    // root.
    size_t k = 0;
    std::string cur = cfg.root;
    if (const Mount* m = MatchMount(cfg, names, count)) {
        cur = m->host;
        k = m->names.size();
    }
    *isRoot = count == 0;
    *isMountRoot = k > 0 && k == count;
    // A last name that lstat saw as a folder (not a link to one) is known
    // to be a folder; a root, a mount or a link is asked.
    bool knownFolder = false;
    // Each name is looked up case-insensitively in the host folder reached so far, and its link is
    // vetted before the walk goes deeper.
    for (; k < count; ++k) {
        Found found;
        std::string child = FindChild(cur, names[k], &found);
        if (child.empty()) return detail::Fail(kErrorPathNotFound);
        cur = Join(cur, child);
        if (!LinkStaysInside(cfg, cur, found)) return detail::Fail(kErrorAccessDenied);
        // Only the last step's result matters. A link reports S_ISLNK here, so it leaves this
        // false and IsFolder decides.
        knownFolder = found.known && S_ISDIR(found.st.st_mode);
    }
    // Also covers a walk that never ran: the root or mount folder itself is then checked with
    // stat.
    if (!knownFolder && !IsFolder(cur)) return detail::Fail(kErrorPathNotFound);
    *host = std::move(cur);
    return true;
}

}  // namespace

namespace detail {
void SetFolderSettleSecondsForTests(int seconds) {
    // The cache is cleared so that listings stored under the old settle time cannot outlive the
    // change.
    g_settleSeconds = seconds;
    std::lock_guard<std::mutex> lock(g_listingMutex);
    g_listings.clear();
}
}  // namespace detail

uint32_t GetLastError() {
    return t_lastError;
}
void SetLastError(uint32_t error) {
    t_lastError = error;
}

// An invalid name and a name that is too long share one message. Codes without text of their own
// show their number.
WString ErrorText(uint32_t error) {
    switch (error) {
        case kErrorSuccess:
            return {};
        case kErrorFileNotFound:
            return u"The file was not found.";
        case kErrorPathNotFound:
            return u"The folder was not found.";
        case kErrorAccessDenied:
            return u"Access is denied.";
        case kErrorWriteProtect:
            return u"The medium is write-protected.";
        case kErrorSharingViolation:
            return u"The file is in use by another program.";
        case kErrorDiskFull:
            return u"There is not enough space on the disk.";
        case kErrorInvalidName:
        case kErrorFilenameTooLong:
            return u"The file name is not valid.";
        case kErrorDirectory:
            return u"The name is a folder, not a file.";
        case kErrorNotEnoughMemory:
            return u"There is not enough memory.";
        case kErrorReadFault:
            return u"The file could not be read.";
        case kErrorWriteFault:
            return u"The file could not be written.";
        default:
            return text::Format(u"System error %u.", error);
    }
}

// ENOENT means file not found but ENOTDIR means folder not found, and EISDIR, EBUSY and ETXTBSY
// all count as access denied. Any errno not listed becomes a general failure.
uint32_t ErrorFromErrno(int err) {
    switch (err) {
        case 0:
            return kErrorSuccess;
        case ENOENT:
            return kErrorFileNotFound;
        case ENOTDIR:
            return kErrorPathNotFound;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EBUSY:
        case ETXTBSY:
            return kErrorAccessDenied;
        case EMFILE:
        case ENFILE:
            return kErrorTooManyOpenFiles;
        case EBADF:
            return kErrorInvalidHandle;
        case ENOMEM:
            return kErrorNotEnoughMemory;
        case EXDEV:
            return kErrorNotSameDevice;
        case EROFS:
            return kErrorWriteProtect;
        case EEXIST:
            return kErrorFileExists;
        case EINVAL:
            return kErrorInvalidParameter;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return kErrorDiskFull;
        case ENAMETOOLONG:
            return kErrorFilenameTooLong;
        case ENOTEMPTY:
            return kErrorDirNotEmpty;
        case EIO:
            return kErrorGenFailure;
        default:
            return kErrorGenFailure;
    }
}

std::string GetDeviceRoot() {
    return GetConfig()->root;
}

// An empty folder drops the override, so the environment or "/" applies again. Only the root is
// taken from the fresh load, so mounts added with AddMount survive.
void SetDeviceRoot(std::string_view hostFolder) {
    {
        std::lock_guard<std::mutex> lock(g_configMutex);
        g_rootOverridden = !hostFolder.empty();
        g_rootOverride = hostFolder;
    }
    auto fresh = LoadConfig();
    EditConfig([&](Config& c) { c.root = fresh->root; });
}

void AddMount(WStringView deviceFolder, std::string_view hostFolder) {
    Mount m;
    // A device folder that fails to split, or names the root (such as "\"), is ignored without any
    // error.
    if (!SplitDevicePath(deviceFolder, false, &m.names) || m.names.empty()) return;
    m.host = NormalizeHost(hostFolder);
    // An existing mount with the same names, compared case-insensitively, is removed before the
    // new one is appended. There is therefore at most one such mount, and its host is the latest
    // given.
    EditConfig([&](Config& c) {
        for (auto it = c.mounts.begin(); it != c.mounts.end(); ++it) {
            bool same = it->names.size() == m.names.size();
            for (size_t k = 0; same && k < m.names.size(); ++k)
                same = text::EqualsNoCase(it->names[k], m.names[k]);
            if (same) {
                c.mounts.erase(it);
                break;
            }
        }
        c.mounts.push_back(m);
    });
}

void ClearMounts() {
    EditConfig([](Config& c) { c.mounts.clear(); });
}

void ResetConfiguration() {
    {
        std::lock_guard<std::mutex> lock(g_configMutex);
        g_rootOverridden = false;
        g_rootOverride.clear();
        // Reloads from the environment alone, discarding the root override and every mount added
        // by AddMount.
        g_config = LoadConfig();
    }
    test::Reset();
}

// Maps a device path to its host path and reports whether it exists. On a split failure *out is
// left untouched.
bool ResolvePath(WStringView devicePath, Resolved* out) {
    auto cfg = GetConfig();
    std::vector<WString> names;
    if (!SplitDevicePath(devicePath, false, &names)) return false;
    *out = Resolved{};
    // A path naming a mount exactly maps to the mount's host folder, which may not exist.
    if (const Mount* m = MatchMount(*cfg, names, names.size());
        m && m->names.size() == names.size()) {
        out->host = m->host;
        out->isMountRoot = true;
        out->exists = IsFolder(m->host);
        return true;
    }
    if (names.empty()) {
        out->host = cfg->root;
        out->exists = IsFolder(cfg->root);
        return true;
    }
    std::string parent;
    bool isRoot = false, isMountRoot = false;
    // All folders above the last name must exist. Only the last name may be missing, so that a
    // caller can create it.
    if (!ResolveFolders(*cfg, names, names.size() - 1, &parent, &isRoot, &isMountRoot))
        return false;
    Found found;
    std::string child = FindChild(parent, names.back(), &found);
    out->exists = !child.empty();
    // A missing last name is kept as given, e.g. "\Docs\new.txt" with a host folder "docs" gives
    // "<root>/docs/new.txt" and exists false.
    out->host = Join(parent, child.empty() ? text::ToUtf8(names.back()) : child);
    if (out->exists && !LinkStaysInside(*cfg, out->host, found))
        return detail::Fail(kErrorAccessDenied);
    // Checks the whole host path against the platform limit, because each name was only checked
    // against kMaxPath.
    if (out->host.size() >= PATH_MAX) return detail::Fail(kErrorFilenameTooLong);
    return true;
}

std::string HostPath(WStringView devicePath) {
    Resolved r;
    if (!ResolvePath(devicePath, &r)) return {};
    // Unlike ResolvePath, a missing target is an error here and yields an empty string.
    if (!r.exists) {
        SetLastError(kErrorFileNotFound);
        return {};
    }
    return r.host;
}

WString DevicePathFromHost(std::string_view hostPath) {
    auto cfg = GetConfig();
    std::string host = NormalizeHost(hostPath);
    // Gives the part of the host path below `base`, without a leading '/'. It is empty when the
    // path is the base itself.
    auto under = [&](const std::string& base, std::string* rest) {
        if (base == "/") {
            *rest = host == "/" ? std::string() : host.substr(1);
            return true;
        }
        if (host == base) {
            rest->clear();
            return true;
        }
        if (host.size() > base.size() && host.compare(0, base.size(), base) == 0 &&
            host[base.size()] == '/') {
            *rest = host.substr(base.size() + 1);
            return true;
        }
        return false;
    };
    WString device;
    std::string rest;
    const Mount* best = nullptr;
    for (const auto& m : cfg->mounts) {
        std::string r;
        // The mount whose host folder is longest wins. Any matching mount is preferred over the
        // root, whatever the root's length.
        if (under(m.host, &r) && (!best || m.host.size() > best->host.size())) {
            best = &m;
            rest = r;
        }
    }
    if (best) {
        for (const auto& n : best->names) device += u"\\" + n;
    } else if (!under(cfg->root, &rest)) {
        return {};
    }
    size_t i = 0;
    while (i < rest.size()) {
        size_t j = rest.find('/', i);
        if (j == std::string::npos) j = rest.size();
        WString name;
        // A component the device cannot name makes the whole host path unmappable.
        if (!detail::DeviceNameFromHost(rest.substr(i, j - i), &name)) return {};
        device += u"\\" + name;
        i = j + 1;
    }
    // A host path equal to the root maps to "\".
    return device.empty() ? WString(u"\\") : device;
}

WString GetModuleFileName() {
    char buf[PATH_MAX];
    // readlink does not add a NUL, so the returned length delimits the name. One byte is kept
    // spare.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string host(buf, static_cast<size_t>(n));
    WString device = DevicePathFromHost(host);
    if (!device.empty()) return device;
    // An executable outside the root and the mounts is reported by its host path, with slashes
    // turned into backslashes.
    WString w = text::FromUtf8(host);
    std::replace(w.begin(), w.end(), u'/', u'\\');
    return w;
}

namespace detail {

bool DeviceNameFromHost(const std::string& hostName, WString* name) {
    // Also refuses the empty name, so the back() calls below always have a character.
    if (hostName.empty() || hostName == "." || hostName == "..") return false;
    *name = text::FromUtf8(hostName);
    // A UTF-8 round trip that changes the bytes means the host name was not valid UTF-8.
    if (text::ToUtf8(*name) != hostName) return false;  // not valid UTF-8
    if (name->size() > kMaxPath) return false;
    // The device drops trailing dots and blanks, so it could never open such a name.
    if (name->back() == u'.' || name->back() == u' ') return false;
    for (WChar c : *name)
        if (c == u'\\' || c == u'/' || c == u'*' || c == u'?' || IsBadNameChar(c, false))
            return false;
    return true;
}

bool ListFolder(const std::string& hostFolder, bool isDeviceRoot, std::vector<Entry>* out) {
    out->clear();
    DIR* dir = opendir(hostFolder.c_str());
    // A missing folder is reported as ENOTDIR, so that it maps to "folder not found" and not "file
    // not found".
    if (!dir) return FailErrno(errno == ENOENT ? ENOTDIR : errno);
    while (dirent* e = readdir(dir)) {
        Entry entry;
        if (!DeviceNameFromHost(e->d_name, &entry.name)) continue;
        entry.hostName = e->d_name;
        entry.hostPath = Join(hostFolder, entry.hostName);
        out->push_back(std::move(entry));
    }
    closedir(dir);
    if (isDeviceRoot) {
        auto cfg = GetConfig();
        for (const auto& m : cfg->mounts) {
            // Only single-name mounts appear in a root listing. Deeper mounts are reachable by
            // path but are not listed.
            if (m.names.size() != 1) continue;
            // A mount hides a host folder of the same name in the root.
            std::erase_if(*out,
                          [&](const Entry& e) { return text::EqualsNoCase(e.name, m.names[0]); });
            Entry entry;
            entry.name = m.names[0];
            // A mount's host name is its device name in UTF-8, so that it sorts among the real
            // entries below.
            entry.hostName = text::ToUtf8(m.names[0]);
            entry.hostPath = m.host;
            entry.isMount = true;
            out->push_back(std::move(entry));
        }
    }
    // Entries are sorted by host name in byte order, which gives the same order as FindChild's
    // choice among names that fold alike.
    std::sort(out->begin(), out->end(),
              [](const Entry& a, const Entry& b) { return a.hostName < b.hostName; });
    return true;
}

bool ResolveParent(WStringView devicePath, bool keepWildcards, Split* out) {
    auto cfg = GetConfig();
    std::vector<WString> names;
    if (!SplitDevicePath(devicePath, keepWildcards, &names)) return false;
    *out = Split{};
    bool isMountRoot = false;
    // An empty path resolves to the root with an empty lastName. Otherwise every folder above the
    // last name must exist, while the last name is neither looked up nor checked for existence.
    size_t count = names.empty() ? 0 : names.size() - 1;
    if (!ResolveFolders(*cfg, names, count, &out->parentHost, &out->parentIsRoot, &isMountRoot))
        return false;
    if (!names.empty()) out->lastName = names.back();
    return true;
}

}  // namespace detail

}  // namespace fs
