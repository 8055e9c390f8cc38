/*
 * Keeps a registry of keys and values for three hives in one text file under the host's
 * configuration folder. All state lives in one in-memory store guarded by a mutex. The first call
 * of any kind loads and parses the file, and each change then serialises the whole store and
 * writes it back through Save. Keys and value names match without regard to case, while the
 * spelling first written is kept for display and for the file. The profile functions map sections
 * to subkeys of a settable profile key under the current user's hive.
 */
#include "platform/sys/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "platform/fs/fs.h"
#include "platform/fs/special_folders.h"

namespace sys {

namespace {

struct NamedValue {
    WString name;
    RegValue value;
};

// The map is keyed by lower-case name so lookups ignore case; std::map also gives Serialise a
// fixed order.
struct Key {
    WString path;                          // as first written, hive included
    std::map<WString, NamedValue> values;  // by lower-case name
};

struct Store {
    bool loaded = false;
    // The file exists but could not be read whole: it is never rewritten,
    // and the store lives in memory until the program ends.
    bool unreadable = false;
    bool unreadableReported = false;
    // Tells a path chosen by SetRegistryFile, which may be empty, from one still to be defaulted.
    // An empty file path means no file at all: nothing is read and Save succeeds without writing.
    bool fileSet = false;
    std::string file;
    // What the file held when it was last read or written whole, and which
    // file that was: a save that would write the same bytes to the same,
    // untouched file leaves it alone.
    std::string onDisk;
    struct stat onDiskStat {};
    bool onDiskKnown = false;
    // Ordered by lower-case path, so a key's descendants form one contiguous run starting at
    // lower_bound of its path plus a backslash.
    std::map<WString, Key> keys;  // by lower-case path
    WString profileKey = u"Software\\Zarnip\\Zarnip";
};

// Every public function below takes this lock; the helpers in this namespace, except ProfilePath,
// assume it is held.
std::mutex g_mutex;
Store g_store;

// Empty when no configuration folder is known, which leaves the store with no file.
std::string DefaultFile() {
    const std::string base = fs::HostConfigFolder();
    return base.empty() ? base : base + "/zarnip/registry.txt";
}

// Any hive other than ClassesRoot and LocalMachine is named as the current user's.
const char16_t* HiveName(Hive hive) {
    if (hive == Hive::ClassesRoot) return u"HKEY_CLASSES_ROOT";
    return hive == Hive::LocalMachine ? u"HKEY_LOCAL_MACHINE" : u"HKEY_CURRENT_USER";
}

// "HIVE\a\b" with collapsed separators; empty parts dropped.
WString FullPath(Hive hive, WStringView key) {
    WString out = HiveName(hive);
    size_t i = 0;
    while (i < key.size()) {
        size_t j = key.find_first_of(u"\\/", i);
        if (j == WStringView::npos) j = key.size();
        if (j > i) out += u"\\" + WString(key.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

// Only backslash, quote, CR and LF are escaped; every other UTF-8 byte passes through as is, which
// Unescape reverses.
std::string Escape(WStringView s) {
    std::string out = "\"";
    for (char c : text::ToUtf8(s)) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out + "\"";
}

// Reads a quoted text at s[*i]; false when malformed.
bool Unescape(const std::string& s, size_t* i, WString* out) {
    if (*i >= s.size() || s[*i] != '"') return false;
    std::string raw;
    for (size_t k = *i + 1; k < s.size(); ++k) {
        char c = s[k];
        if (c == '"') {
            *i = k + 1;
            *out = text::FromUtf8(raw);
            return true;
        }
        if (c == '\\') {
            if (++k >= s.size()) return false;
            char e = s[k];
            raw += e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        } else {
            raw += c;
        }
    }
    return false;
}

int HexDigit(char c) {
    return text::HexDigit(static_cast<unsigned char>(c));
}

// For example, "HKEY_CURRENT_USER\a\b" also creates "HKEY_CURRENT_USER" and "HKEY_CURRENT_USER\a".
// A key that exists already keeps its first spelling.
Key& MakeKey(Store& st, const WString& full) {
    // The keys above it exist too, so that they enumerate.
    for (size_t j = full.find(u'\\'); j != WString::npos; j = full.find(u'\\', j + 1)) {
        WString parent = full.substr(0, j);
        auto& k = st.keys[text::ToLower(parent)];
        if (k.path.empty()) k.path = parent;
    }
    auto& k = st.keys[text::ToLower(full)];
    if (k.path.empty()) k.path = full;
    return k;
}

// Reads LF or CRLF lines: "[path]" starts a key, "name"=value or @=value (the unnamed value) adds
// to it, and ";" starts a comment. Malformed lines and sections under an unknown hive are skipped
// rather than failing the load. A later value of the same name replaces the earlier one.
void Parse(Store& st, const std::string& data) {
    Key* cur = nullptr;
    size_t pos = 0;
    while (pos < data.size()) {
        size_t end = data.find('\n', pos);
        if (end == std::string::npos) end = data.size();
        std::string line = data.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            size_t close = line.rfind(']');
            cur = nullptr;
            // "[]" and lines without a closing bracket name no key; their values are skipped until
            // the next section.
            if (close == std::string::npos || close < 2) continue;
            WString path = text::FromUtf8(line.substr(1, close - 1));
            auto under = [&](WStringView hive) {
                // The hive name must be followed by the end of the path or a backslash, so
                // "HKEY_CURRENT_USERS" is not taken as the current user's hive.
                return path.rfind(hive, 0) == 0 &&
                       (path.size() == hive.size() || path[hive.size()] == u'\\');
            };
            // The substr counts are the hive names' lengths (17 or 18); the leading backslash left
            // behind is dropped by FullPath.
            if (under(u"HKEY_CURRENT_USER"))
                cur = &MakeKey(st, FullPath(Hive::CurrentUser, path.substr(17)));
            else if (under(u"HKEY_LOCAL_MACHINE"))
                cur = &MakeKey(st, FullPath(Hive::LocalMachine, path.substr(18)));
            else if (under(u"HKEY_CLASSES_ROOT"))
                cur = &MakeKey(st, FullPath(Hive::ClassesRoot, path.substr(17)));
            continue;
        }
        if (!cur) continue;
        size_t i = 0;
        WString name;
        if (line[0] == '@') {
            i = 1;
        } else if (!Unescape(line, &i, &name)) {
            continue;
        }
        if (i >= line.size() || line[i] != '=') continue;
        ++i;
        RegValue v;
        // One to eight hex digits and nothing after them; for example, "dword:0000002a" gives 42.
        if (line.compare(i, 6, "dword:") == 0) {
            std::string digits = line.substr(i + 6);
            if (digits.empty() || digits.size() > 8) continue;
            uint32_t n = 0;
            bool ok = true;
            for (char c : digits) {
                int d = HexDigit(c);
                ok = ok && d >= 0;
                n = n * 16 + static_cast<uint32_t>(d < 0 ? 0 : d);
            }
            if (!ok) continue;
            v.type = kRegDword;
            v.number = n;
        } else if (line.compare(i, 4, "hex:") == 0) {
            v.type = kRegBinary;
            bool ok = true;
            for (size_t k = i + 4; k < line.size() && ok;) {
                int hi = HexDigit(line[k]);
                int lo = k + 1 < line.size() ? HexDigit(line[k + 1]) : -1;
                ok = hi >= 0 && lo >= 0;
                if (ok) v.bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
                k += 2;
                if (k < line.size()) ok = ok && line[k++] == ',';
            }
            if (!ok) continue;
        } else {
            // The quoted text must end the line exactly.
            if (!Unescape(line, &i, &v.text) || i != line.size()) continue;
            v.type = kRegString;
        }
        cur->values[text::ToLower(name)] = NamedValue{name, std::move(v)};
    }
}

// The same store always serialises to the same bytes, which lets UnchangedOnDisk skip rewrites.
// Every parent that MakeKey created is written as its own section, even with no values.
std::string Serialise(const Store& st) {
    std::string out = "; Zarnip registry, UTF-8\r\n";
    for (const auto& [lower, key] : st.keys) {
        out += "\r\n[" + text::ToUtf8(key.path) + "]\r\n";
        for (const auto& [lname, nv] : key.values) {
            out += nv.name.empty() ? "@" : Escape(nv.name);
            out += "=";
            const RegValue& v = nv.value;
            if (v.type == kRegDword) {
                // Lower-case hex that Parse reads back as it is.
                out += text::FormatA("dword:%08x", v.number);
            } else if (v.type == kRegBinary) {
                out += "hex:";
                for (size_t k = 0; k < v.bytes.size(); ++k)
                    out += text::FormatA(k ? ",%02x" : "%02x", v.bytes[k]);
            } else {
                out += Escape(v.text);
            }
            out += "\r\n";
        }
    }
    return out;
}

// The identity of the file as it stands, for telling whether anything
// replaced or changed it since.
bool SameFile(const struct stat& a, const struct stat& b) {
    // Device, inode, size, and modification and change times must all match.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// If stat fails, onDiskKnown stays false and the next Save writes unconditionally.
void RememberOnDisk(Store& st, const std::string& data) {
    st.onDiskKnown = stat(st.file.c_str(), &st.onDiskStat) == 0;
    if (st.onDiskKnown) st.onDisk = data;
}

// Both the bytes and the file's identity must match; a file that was changed elsewhere is written
// again.
bool UnchangedOnDisk(const Store& st, const std::string& data) {
    if (!st.onDiskKnown || data != st.onDisk) return false;
    struct stat now {};
    return stat(st.file.c_str(), &now) == 0 && SameFile(now, st.onDiskStat);
}

void EnsureLoaded(Store& st) {
    if (st.loaded) return;
    // Set first, so later calls never retry, not even after a failed read.
    st.loaded = true;
    if (!st.fileSet) {
        st.file = DefaultFile();
        st.fileSet = true;
    }
    if (st.file.empty()) return;
    std::string data;
    if (!fs::ReadWholeHostFile(st.file, &data)) {
        // No file yet is an empty store; any other failure is not.
        const uint32_t error = fs::GetLastError();
        // A missing file or folder is an empty store; any other error marks the store unreadable,
        // and Save then refuses to write.
        st.unreadable = error != fs::kErrorFileNotFound && error != fs::kErrorPathNotFound;
    } else {
        RememberOnDisk(st, data);
    }
    // A store read in part keeps what it read, in memory only.
    Parse(st, data);
}

// Creates each folder on the path with mode 0700, skipping the last component (the file itself);
// for "/h/u/z/registry.txt" it makes "/h", "/h/u" and "/h/u/z". The search starts at 1 so a
// leading slash is not taken as an empty folder name.
bool MakeFolders(const std::string& path) {
    for (size_t j = path.find('/', 1); j != std::string::npos; j = path.find('/', j + 1)) {
        std::string dir = path.substr(0, j);
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Rewrites the file through a temporary file beside it, unless it already
// holds these very bytes (a value set again as it was).
bool Save(Store& st) {
    // With no file the store lives in memory only, and that counts as success.
    if (st.file.empty()) return true;
    if (st.unreadable) return false;
    const std::string data = Serialise(st);
    if (UnchangedOnDisk(st, data)) return true;
    // Cleared before writing, so a failed write cannot leave the next Save trusting a stale
    // snapshot.
    st.onDiskKnown = false;
    if (!MakeFolders(st.file)) return false;
    if (!fs::WriteWholeHostFile(st.file, data.data(), data.size())) return false;
    RememberOnDisk(st, data);
    return true;
}

// A value with the same name in any case is replaced, taking the new spelling. The change stays in
// memory even when Save fails; the result only reports the write.
bool SetValue(Hive hive, WStringView key, WStringView name, RegValue v) {
    // A key's path is one line of the file, unescaped: a line break in it
    // would start keys and values there that were never written.
    if (key.find_first_of(u"\r\n") != WStringView::npos) return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    EnsureLoaded(g_store);
    Key& k = MakeKey(g_store, FullPath(hive, key));
    k.values[text::ToLower(name)] = NamedValue{WString(name), std::move(v)};
    return Save(g_store);
}

// A path relative to a hive, "Software\company\program" plus the section, that the callers join to
// the current user's hive.
WString ProfilePath(WStringView section) {
    std::lock_guard<std::mutex> lock(g_mutex);
    WString path = g_store.profileKey;
    if (!section.empty()) path += u"\\" + WString(section);
    return path;
}

}  // namespace

bool FlushRegistry() {
    std::lock_guard<std::mutex> lock(g_mutex);
    EnsureLoaded(g_store);
    return Save(g_store);
}

// The value is copied out; a missing key or value leaves *value untouched.
bool RegQueryValue(Hive hive, WStringView key, WStringView name, RegValue* value) {
    std::lock_guard<std::mutex> lock(g_mutex);
    EnsureLoaded(g_store);
    auto k = g_store.keys.find(text::ToLower(FullPath(hive, key)));
    if (k == g_store.keys.end()) return false;
    auto v = k->second.values.find(text::ToLower(name));
    if (v == k->second.values.end()) return false;
    *value = v->second.value;
    return true;
}

bool RegSetString(Hive hive, WStringView key, WStringView name, WStringView value) {
    RegValue v;
    v.type = kRegString;
    v.text = value;
    return SetValue(hive, key, name, std::move(v));
}

bool RegSetDword(Hive hive, WStringView key, WStringView name, uint32_t value) {
    RegValue v;
    v.type = kRegDword;
    v.number = value;
    return SetValue(hive, key, name, std::move(v));
}

bool RegSetBinary(Hive hive, WStringView key, WStringView name, const void* data, size_t n) {
    RegValue v;
    v.type = kRegBinary;
    const auto* p = static_cast<const uint8_t*>(data);
    v.bytes.assign(p, p + n);
    return SetValue(hive, key, name, std::move(v));
}

bool RegDeleteValue(Hive hive, WStringView key, WStringView name) {
    std::lock_guard<std::mutex> lock(g_mutex);
    EnsureLoaded(g_store);
    auto k = g_store.keys.find(text::ToLower(FullPath(hive, key)));
    if (k == g_store.keys.end() || k->second.values.erase(text::ToLower(name)) == 0) return false;
    return Save(g_store);
}

// Removes the key and all keys under it. The trailing backslash in the prefix keeps a sibling such
// as "a\bc" when "a\b" is deleted. Parent keys remain.
bool RegDeleteKey(Hive hive, WStringView key) {
    std::lock_guard<std::mutex> lock(g_mutex);
    EnsureLoaded(g_store);
    WString lower = text::ToLower(FullPath(hive, key));
    if (lower.find(u'\\') == WString::npos) return false;  // never a whole hive
    auto it = g_store.keys.find(lower);
    if (it == g_store.keys.end()) return false;
    WString prefix = lower + u"\\";
    g_store.keys.erase(it);
    it = g_store.keys.lower_bound(prefix);
    while (it != g_store.keys.end() && it->first.compare(0, prefix.size(), prefix) == 0)
        it = g_store.keys.erase(it);
    return Save(g_store);
}

bool RegKeyExists(Hive hive, WStringView key) {
    std::lock_guard<std::mutex> lock(g_mutex);
    EnsureLoaded(g_store);
    return g_store.keys.count(text::ToLower(FullPath(hive, key))) != 0;
}

// Only direct children, by the spelling first written and in lower-case order; deeper descendants
// are skipped. A missing key gives an empty list.
std::vector<WString> RegEnumKeys(Hive hive, WStringView key) {
    std::lock_guard<std::mutex> lock(g_mutex);
    EnsureLoaded(g_store);
    WString prefix = text::ToLower(FullPath(hive, key)) + u"\\";
    std::vector<WString> out;
    for (auto it = g_store.keys.lower_bound(prefix);
         it != g_store.keys.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
        if (it->first.find(u'\\', prefix.size()) != WString::npos) continue;
        out.push_back(it->second.path.substr(prefix.size()));
    }
    return out;
}

// Names in their stored spelling, ordered by lower-case name; an empty string is the unnamed
// value.
std::vector<WString> RegEnumValues(Hive hive, WStringView key) {
    std::lock_guard<std::mutex> lock(g_mutex);
    EnsureLoaded(g_store);
    std::vector<WString> out;
    auto k = g_store.keys.find(text::ToLower(FullPath(hive, key)));
    if (k != g_store.keys.end())
        for (const auto& [lower, nv] : k->second.values) out.push_back(nv.name);
    return out;
}

void SetProfileKey(WStringView company, WStringView program) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_store.profileKey = u"Software\\" + WString(company) + u"\\" + WString(program);
}

WString GetProfileKey() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_store.profileKey;
}

WString GetProfileString(WStringView section, WStringView entry, WStringView defaultValue) {
    RegValue v;
    if (RegQueryValue(Hive::CurrentUser, ProfilePath(section), entry, &v) && v.type == kRegString)
        return v.text;
    return WString(defaultValue);
}

bool WriteProfileString(WStringView section, WStringView entry, const WChar* value) {
    // A null value deletes the entry and reports true whether or not it existed.
    if (!value) {
        RegDeleteValue(Hive::CurrentUser, ProfilePath(section), entry);
        return true;
    }
    return RegSetString(Hive::CurrentUser, ProfilePath(section), entry, value);
}

// A value of another type gives the default. The stored bits are read as signed, so 0xffffffff
// gives -1.
int32_t GetProfileInt(WStringView section, WStringView entry, int32_t defaultValue) {
    RegValue v;
    if (RegQueryValue(Hive::CurrentUser, ProfilePath(section), entry, &v) && v.type == kRegDword)
        return static_cast<int32_t>(v.number);
    return defaultValue;
}

bool WriteProfileInt(WStringView section, WStringView entry, int32_t value) {
    return RegSetDword(Hive::CurrentUser, ProfilePath(section), entry,
                       static_cast<uint32_t>(value));
}

bool GetProfileBinary(WStringView section, WStringView entry, std::vector<uint8_t>* bytes) {
    RegValue v;
    if (!RegQueryValue(Hive::CurrentUser, ProfilePath(section), entry, &v) || v.type != kRegBinary)
        return false;
    *bytes = std::move(v.bytes);
    return true;
}

bool WriteProfileBinary(WStringView section, WStringView entry, const void* data, size_t n) {
    return RegSetBinary(Hive::CurrentUser, ProfilePath(section), entry, data, n);
}

bool DeleteProfileSection(WStringView section) {
    // Refused because an empty section would delete the whole profile key.
    if (section.empty()) return false;
    return RegDeleteKey(Hive::CurrentUser, ProfilePath(section));
}

// Drops the whole in-memory store (each change was saved when it was made), so the next call loads
// from hostPath. Only the profile key survives. An empty hostPath gives a store with no file.
void SetRegistryFile(const std::string& hostPath) {
    std::lock_guard<std::mutex> lock(g_mutex);
    WString key = g_store.profileKey;
    g_store = Store{};
    g_store.fileSet = true;
    g_store.file = hostPath;
    g_store.profileKey = key;
}

// Also restores the default file and profile key; the next call loads again.
void ResetRegistry() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_store = Store{};
}

// True once for each unreadable store; SetRegistryFile and ResetRegistry replace the store, so it
// can report again after them.
bool RegistryReadFailed() {
    std::lock_guard<std::mutex> lock(g_mutex);
    EnsureLoaded(g_store);
    if (!g_store.unreadable || g_store.unreadableReported) return false;
    g_store.unreadableReported = true;
    return true;
}

std::string GetRegistryFile() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Gives the default path without loading the store.
    return g_store.fileSet ? g_store.file : DefaultFile();
}

}  // namespace sys
