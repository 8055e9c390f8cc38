/*
 * Parses images in the .res format into lists of resources, finds them by type, name and language,
 * and reads string tables. A registry maps handles to parsed modules. The program module is parsed
 * lazily from bytes given to SetProgramResources. The current handle (a language library) is where
 * lookups go when they are given no handle, and those lookups fall back to the program's resources
 * when it lacks an entry. FromBytes copies the data so the module owns it. FromLastingBytes points
 * into the caller's buffer, which must outlive the module.
 */
#include "platform/res/resource.h"

#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/fs/fs.h"

namespace res {

namespace {

// memcpy allows reads at unaligned offsets; the bytes are taken in the host's byte order.
WORD ReadU16(const uint8_t* p) {
    WORD v;
    std::memcpy(&v, p, 2);
    return v;
}
DWORD ReadU32(const uint8_t* p) {
    DWORD v;
    std::memcpy(&v, p, 4);
    return v;
}

// Reads an ordinal or a name inside [p, end); advances p. False if truncated.
bool ReadName(const uint8_t*& p, const uint8_t* end, ResName* out) {
    // A name field is either 0xFFFF followed by a 16-bit ordinal, or a zero-terminated UTF-16
    // string that must end before end.
    if (end - p < 2) return false;
    WORD first = ReadU16(p);
    if (first == 0xFFFF) {
        if (end - p < 4) return false;
        out->id = ReadU16(p + 2);
        p += 4;
        return true;
    }
    WString s;
    for (;;) {
        if (end - p < 2) return false;
        WORD c = ReadU16(p);
        p += 2;
        if (c == 0) break;
        s.push_back(static_cast<WChar>(c));
    }
    out->name = text::ToUpper(s);
    // A string that is only its terminator sets the id to zero.
    if (out->name.empty()) out->id = 0;
    return true;
}

}  // namespace

// Pointer values below 0x10000 are ordinals. A string "#" followed only by digits up to 0xFFFF
// also becomes an ordinal: "#123" gives 123, while "#12a" (used 2, not 3) and "#70000" stay names.
ResName ResName::FromPointer(const WChar* p) {
    uintptr_t v = reinterpret_cast<uintptr_t>(p);
    if ((v >> 16) == 0) return ResName(static_cast<WORD>(v));
    WStringView s(p);
    if (s.size() > 1 && s[0] == u'#') {
        size_t used = 0;
        uint32_t id = text::ParseULong(s.substr(1), &used);
        if (used == s.size() - 1 && id <= 0xFFFF) return ResName(static_cast<WORD>(id));
    }
    return ResName(s);
}

bool ResName::Matches(const ResName& other) const {
    // An ordinal never matches a name. Names compare without regard to case.
    if (IsOrdinal() != other.IsOrdinal()) return false;
    return IsOrdinal() ? id == other.id : text::EqualsNoCase(name, other.name);
}

std::shared_ptr<ResourceModule> ResourceModule::FromBytes(const uint8_t* data, size_t size,
                                                          std::string* error) {
    auto m = std::make_shared<ResourceModule>();
    // The copy is taken before base is read, so every Resource::data span points into the module's
    // own storage.
    m->bytes_.assign(data, data + size);
    const uint8_t* base = m->bytes_.data();
    return Parse(std::move(m), base, size, error);
}

std::shared_ptr<ResourceModule> ResourceModule::FromLastingBytes(const uint8_t* data, size_t size,
                                                                 std::string* error) {
    // No copy is made: the spans point into data, which must live as long as the module.
    return Parse(std::make_shared<ResourceModule>(), data, size, error);
}

std::shared_ptr<ResourceModule> ResourceModule::Parse(std::shared_ptr<ResourceModule> m,
                                                      const uint8_t* base, size_t size,
                                                      std::string* error) {
    // The message is written only when the caller passed an error pointer. On failure the whole
    // module is dropped.
    auto fail = [&](const std::string& why) -> std::shared_ptr<ResourceModule> {
        if (error) *error = why;
        return nullptr;
    };
    size_t pos = 0;
    // Each entry starts with DataSize and HeaderSize, so at least 8 bytes must remain.
    while (pos + 8 <= size) {
        const uint8_t* h = base + pos;
        DWORD dataSize = ReadU32(h);
        DWORD headerSize = ReadU32(h + 4);
        // HeaderSize is checked against the bytes left before it is subtracted in the next test,
        // so size - pos - headerSize cannot wrap.
        if (headerSize < 32 || headerSize > size - pos)
            return fail("bad resource header size at offset " + std::to_string(pos));
        if (dataSize > size - pos - headerSize)
            return fail("resource data runs past the end at offset " + std::to_string(pos));
        const uint8_t* p = h + 8;
        const uint8_t* hend = h + headerSize;
        Resource r;
        if (!ReadName(p, hend, &r.type) || !ReadName(p, hend, &r.name))
            return fail("truncated resource name at offset " + std::to_string(pos));
        size_t off = static_cast<size_t>(p - base);
        // The fixed fields start at the next 4-byte boundary of the image: an offset of 0x2A
        // becomes 0x2C.
        off = (off + 3) & ~size_t(3);
        // The 16 fixed bytes must lie inside the declared header.
        if (off + 16 > pos + headerSize)
            return fail("truncated resource header at offset " + std::to_string(pos));
        p = base + off;
        // DataVersion(4) MemoryFlags(2) LanguageId(2) Version(4) Characteristics(4)
        r.language = ReadU16(p + 6);
        r.version = ReadU32(p + 8);
        r.characteristics = ReadU32(p + 12);
        // A view into the image, valid only while those bytes live.
        r.data = std::span<const uint8_t>(h + headerSize, dataSize);
        // The leading empty entry marks a 32-bit .res file.
        if (!(r.type.IsOrdinal() && r.type.id == 0 && dataSize == 0)) m->resources_.push_back(r);
        // The next entry starts at the 4-byte boundary after the data: pos 0, header 32 and data 5
        // give 37, rounded to 40.
        size_t next = pos + headerSize + dataSize;
        pos = (next + 3) & ~size_t(3);
    }
    // The loop stops when fewer than 8 bytes remain. One to three leftover bytes are accepted as
    // padding, and four to seven are rejected.
    if (pos < size && size - pos >= 4) return fail("trailing bytes after the last resource");
    return m;
}

std::shared_ptr<ResourceModule> ResourceModule::FromFile(const std::string& hostPath,
                                                         std::string* error) {
    // A folder, a FIFO or a file that cannot be read gives no module.
    std::string bytes;
    // The file is read into a local string. FromBytes copies it, so the module does not depend on
    // that string.
    if (!fs::ReadWholeHostFile(hostPath, &bytes)) {
        if (error) *error = "cannot open " + hostPath;
        return nullptr;
    }
    return FromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), error);
}

// With a language given, an exact match returns at once; otherwise the first entry of that type
// and name is used, whatever its language. Without a language, the first match is returned.
const Resource* ResourceModule::Find(const ResName& type, const ResName& name,
                                     std::optional<WORD> language) const {
    const Resource* first = nullptr;
    for (const auto& r : resources_) {
        if (!r.type.Matches(type) || !r.name.Matches(name)) continue;
        if (!language || r.language == *language) return &r;
        if (!first) first = &r;
    }
    return first;
}

namespace {
// Entry `index` of a string block, or nullopt when the block is malformed.
std::optional<WString> BlockEntry(std::span<const uint8_t> d, unsigned index) {
    // A block holds 16 length-prefixed UTF-16 strings without terminators. The walk checks each
    // length up to index, and entries after index are never checked.
    size_t pos = 0;
    for (unsigned i = 0; i < 16; ++i) {
        if (pos + 2 > d.size()) return std::nullopt;
        WORD len = ReadU16(d.data() + pos);
        pos += 2;
        if (pos + size_t(len) * 2 > d.size()) return std::nullopt;
        if (i == index) {
            WString s(len, u'\0');
            std::memcpy(s.data(), d.data() + pos, size_t(len) * 2);
            return s;
        }
        pos += size_t(len) * 2;
    }
    return std::nullopt;
}
}  // namespace

// Entry id lives in block id / 16 + 1 at position id % 16: id 35 is in block 3, entry 3. Ids above
// 0xFFFF cannot name a block.
std::optional<WString> ResourceModule::LoadString(UINT id) const {
    if (id > 0xFFFF) return std::nullopt;
    const Resource* r = Find(RT_STRING, static_cast<WORD>(id / 16 + 1));
    if (!r) return std::nullopt;
    auto s = BlockEntry(r->data, id % 16);
    // An empty entry counts as absent.
    if (!s || s->empty()) return std::nullopt;
    return s;
}

std::vector<std::pair<UINT, WString>> ResourceModule::AllStrings() const {
    std::map<UINT, WString> out;
    for (const auto& r : resources_) {
        // Block name 0 is skipped because name - 1 would wrap.
        if (!r.type.IsOrdinal() || r.type.id != RT_STRING || !r.name.IsOrdinal() || r.name.id == 0)
            continue;
        for (unsigned i = 0; i < 16; ++i) {
            auto s = BlockEntry(r.data, i);
            // The map sorts by id, and emplace keeps the first text when two blocks give the same
            // id.
            if (s && !s->empty()) out.emplace((r.name.id - 1u) * 16 + i, *s);
        }
    }
    return {out.begin(), out.end()};
}

// ---------------------------------------------------------------- handles

namespace {

struct Registry {
    std::mutex m;
    std::mutex programInit;  // one thread parses the embedded image at a time
    std::map<uintptr_t, std::shared_ptr<ResourceModule>> modules;
    // Handles run 0x10000, 0x20000 and so on. next only grows, so a handle is never reused.
    uintptr_t next = 0x10000;
    HINSTANCE program = nullptr;
    HINSTANCE current = nullptr;
    const uint8_t* programData = nullptr;
    size_t programSize = 0;
};

Registry& R() {
    // Never deleted, so the registry stays usable while other statics are being destroyed.
    static Registry* r = new Registry;
    return *r;
}

}  // namespace

// A null module registers nothing and gives a null handle.
HINSTANCE RegisterModule(std::shared_ptr<ResourceModule> module) {
    if (!module) return nullptr;
    std::lock_guard<std::mutex> lock(R().m);
    uintptr_t h = R().next;
    R().next += 0x10000;
    R().modules[h] = std::move(module);
    return reinterpret_cast<HINSTANCE>(h);
}

void UnregisterModule(HINSTANCE handle) {
    std::lock_guard<std::mutex> lock(R().m);
    R().modules.erase(reinterpret_cast<uintptr_t>(handle));
    // Clearing these makes later lookups fall back, or parse the program bytes again, instead of
    // naming a module that is gone.
    if (R().current == handle) R().current = nullptr;
    if (R().program == handle) R().program = nullptr;
}

std::shared_ptr<ResourceModule> ModuleFromHandle(HINSTANCE handle) {
    // A null handle means the current resource handle, or else the program module.
    if (!handle) handle = GetResourceHandle();
    std::lock_guard<std::mutex> lock(R().m);
    auto it = R().modules.find(reinterpret_cast<uintptr_t>(handle));
    return it == R().modules.end() ? nullptr : it->second;
}

void SetProgramResources(const uint8_t* data, size_t size) {
    std::lock_guard<std::mutex> lock(R().m);
    R().programData = data;
    R().programSize = size;
    // Dropping the cached handle makes the next GetProgramModule parse the new bytes. A module
    // registered before stays registered.
    R().program = nullptr;
}

HINSTANCE GetProgramModule() {
    // Held across the parse so that threads arriving together register it once.
    std::lock_guard<std::mutex> init(R().programInit);
    const uint8_t* data;
    size_t size;
    {
        std::lock_guard<std::mutex> lock(R().m);
        // Returns the cached handle, or null when no embedded bytes were given.
        if (R().program || !R().programData) return R().program;
        data = R().programData;
        size = R().programSize;
    }
    // Parsed on first use; an embedded image that does not parse is a build fault.
    auto m = ResourceModule::FromLastingBytes(data, size);
    HINSTANCE h = RegisterModule(m);
    std::lock_guard<std::mutex> lock(R().m);
    if (!R().program) R().program = h;
    return R().program;
}

// The current handle first, else the program module, which may be parsed here.
HINSTANCE GetResourceHandle() {
    {
        std::lock_guard<std::mutex> lock(R().m);
        if (R().current) return R().current;
    }
    return GetProgramModule();
}

void SetResourceHandle(HINSTANCE handle) {
    std::lock_guard<std::mutex> lock(R().m);
    R().current = handle;
}

std::span<const uint8_t> FindResourceData(HINSTANCE handle, const ResName& type,
                                          const ResName& name) {
    auto m = ModuleFromHandle(handle);
    const Resource* r = m ? m->Find(type, name) : nullptr;
    // Without a handle the search goes on in the program's own resources
    // when a language library lacks the resource.
    if (!r && !handle && GetResourceHandle() != GetProgramModule()) {
        if (auto p = ModuleFromHandle(GetProgramModule())) r = p->Find(type, name);
    }
    return r ? r->data : std::span<const uint8_t>{};
}

WString LoadStringText(HINSTANCE handle, UINT id) {
    auto m = ModuleFromHandle(handle);
    WString s = m ? m->LoadString(id).value_or(WString()) : WString();
    // An empty string is treated like a missing one, so it also triggers the fallback to the
    // program's strings.
    if (s.empty() && !handle && GetResourceHandle() != GetProgramModule()) {
        if (auto p = ModuleFromHandle(GetProgramModule()))
            s = p->LoadString(id).value_or(WString());
    }
    return s;
}

int LoadString(HINSTANCE handle, UINT id, WChar* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    WString s = LoadStringText(handle, id);
    // Copies at most size - 1 units and always terminates. With size 4, "Hello" becomes "Hel" and
    // 3 is returned, and the truncation is silent.
    int n = std::min<int>(size - 1, static_cast<int>(s.size()));
    std::memcpy(buffer, s.data(), size_t(n) * 2);
    buffer[n] = 0;
    return n;
}

WString FormatMessageText(WStringView pattern, const std::vector<WString>& args) {
    WString out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        WChar c = pattern[i];
        // %1 to %9 take args[0] to args[8]. %0, %%, and a digit beyond args are copied literally:
        // with two args, "%3" stays "%3". Only one digit is read, so "%12" gives args[0] followed
        // by "2".
        if (c == u'%' && i + 1 < pattern.size()) {
            WChar d = pattern[i + 1];
            if (d >= u'1' && d <= u'9') {
                size_t k = static_cast<size_t>(d - u'1');
                if (k < args.size()) {
                    out += args[k];
                    ++i;
                    continue;
                }
            }
        }
        out.push_back(c);
    }
    return out;
}

// next is not reset, so handles keep growing across tests. programData is kept, so the program
// module is parsed again on next use.
void ResetForTests() {
    std::lock_guard<std::mutex> lock(R().m);
    R().modules.clear();
    R().program = nullptr;
    R().current = nullptr;
}

}  // namespace res
