/*
 * Builds the system-information report as capped text lines and supplies the provider that gathers
 * the facts on a Linux host. BuildSystemInfoLines asks an ISystemInfoProvider for each section in
 * a fixed order and formats it through LineWriter, so a test can pass its own provider.
 * CRunningSystem answers from uname, sysinfo, sysconf, /proc and /sys files, name resolution, the
 * platform layer, and libraries already loaded into the process. VersionQuad turns any version
 * text into four dotted numbers for the library lines.
 */
#include "shell/app/system_info.h"

#include <dlfcn.h>
#include <link.h>
#include <netdb.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/file_version_info.h"
#include "core/shell_helpers.h"
#include "platform/fs/fs.h"
#include "platform/gdi/gdi.h"
#include "platform/res/locale.h"
#include "platform/sys/device.h"
#include "platform/win/dialog.h"

// ---------------------------------------------------------------- the report

namespace {

// Appends formatted lines to a caller's vector, cutting each one to kSystemInfoLineLength
// characters.
class LineWriter {
public:
    explicit LineWriter(std::vector<WString>& lines) : m_lines(lines) {}
    void Add(WString line) {
        if (line.size() > kSystemInfoLineLength) line.resize(kSystemInfoLineLength);
        m_lines.push_back(std::move(line));
    }
    template <class... Args>
    void Printf(const WChar* format, Args... args) {
        Add(text::Format(format, args...));
    }

private:
    std::vector<WString>& m_lines;
};

// Writes eleven lines for one locale; every number is formatted to text first and then inserted
// with %s. IDefaultCountry repeats the country code and IDefaultLanguage repeats the language id,
// which is shown as four lowercase hex digits, e.g. 0x1a gives "001a".
void AddLocale(LineWriter& out, const SystemLocaleFacts& l) {
    out.Printf(u"ICountry : %s", text::Format(u"%u", l.countryCode).c_str());
    out.Printf(u"SCountry : %s", l.country.c_str());
    out.Printf(u"SEngCountry : %s", l.englishCountry.c_str());
    out.Printf(u"SAbbrevCtryName : %s", l.countryAbbreviation.c_str());
    out.Printf(u"SNativeCtryName : %s", l.nativeCountry.c_str());
    out.Printf(u"IDefaultCountry : %s", text::Format(u"%u", l.countryCode).c_str());
    out.Printf(u"ILanguage : %s",
               text::Format(u"%04x", static_cast<unsigned>(l.languageId)).c_str());
    out.Printf(u"SLanguage : %s", l.language.c_str());
    out.Printf(u"IDefaultLanguage : %s",
               text::Format(u"%04x", static_cast<unsigned>(l.languageId)).c_str());
    out.Printf(u"IDefaultANSICodePage : %s", text::Format(u"%u", l.ansiCodePage).c_str());
    out.Printf(u"IDefaultCodePage : %s", text::Format(u"%u", l.oemCodePage).c_str());
}

// Widens to unsigned long long so the value matches %llX and %llu whatever type uint64_t is on the
// platform.
unsigned long long Full(uint64_t v) {
    return static_cast<unsigned long long>(v);
}

}  // namespace

std::vector<WString> BuildSystemInfoLines(ISystemInfoProvider& p) {
    std::vector<WString> lines;
    LineWriter out(lines);

    out.Add(u"--- Host Information ---");
    out.Printf(u"Hostname : %s", p.GetHostName().c_str());
    if (std::optional<uint32_t> ip = p.GetHostAddress())
        out.Printf(u"IP : %d.%d.%d.%d", int(*ip >> 24), int((*ip >> 16) & 0xFF),
                   int((*ip >> 8) & 0xFF), int(*ip & 0xFF));

    out.Add(u"--- OS Version ---");
    const ISystemInfoProvider::OsVersion os = p.GetOsVersion();
    out.Printf(u"OS Major : %u", os.major);
    out.Printf(u"OS Minor : %u", os.minor);
    // The build is printed as eight hex digits, e.g. build 12 gives 0000000C.
    out.Printf(u"OS Build : %08X", os.build);
    out.Printf(u"PlatformID : %u", os.platformId);
    out.Printf(u"CSD : %s", os.csd.c_str());
    out.Printf(u"Platform : %s", os.platform.c_str());
    out.Printf(u"OEM : %s", os.oem.c_str());

    out.Add(u"--- System Default Locale ---");
    AddLocale(out, p.GetLocale(ISystemInfoProvider::LocaleKind::System));
    out.Add(u"--- User Default Locale ---");
    AddLocale(out, p.GetLocale(ISystemInfoProvider::LocaleKind::User));
    out.Add(u"--- Neutral Locale ---");
    AddLocale(out, p.GetLocale(ISystemInfoProvider::LocaleKind::Neutral));

    // Sizes in full: a desktop's memory does not fit 32 bits.
    out.Add(u"--- Memory Info ---");
    const ISystemInfoProvider::Memory m = p.GetMemory();
    out.Printf(u"Load : %u%%", m.load);
    // %08llX pads to at least eight digits and widens past them, so 0x100000000 prints as
    // 100000000.
    out.Printf(u"Physical Avail : %08llX", Full(m.physicalAvail));
    out.Printf(u"Physical Total : %08llX", Full(m.physicalTotal));
    out.Printf(u"Virtual Avail : %08llX", Full(m.virtualAvail));
    out.Printf(u"Virtual Total : %08llX", Full(m.virtualTotal));
    out.Printf(u"PageFile Avail : %08llX", Full(m.pageFileAvail));
    out.Printf(u"PageFile Total : %08llX", Full(m.pageFileTotal));

    out.Add(u"--- Dialog ---");
    const LONG units = p.GetDialogBaseUnits();
    // The low word of the base units is the horizontal unit and the high word the vertical one.
    out.Printf(u"BaseUnitX : %d", int(LOWORD(units)));
    out.Printf(u"BaseUnitY : %d", int(HIWORD(units)));

    out.Add(u"--- Device Caps ---");
    const std::pair<const WChar*, int> caps[] = {
        {u"Horz Size : %d", HORZSIZE},      {u"Vert Size : %d", VERTSIZE},
        {u"Horz Res : %d", HORZRES},        {u"Vert Res : %d", VERTRES},
        {u"LogPixelsX : %d", LOGPIXELSX},   {u"LogPixelsY : %d", LOGPIXELSY},
        {u"AspectX : %d", ASPECTX},         {u"AspectY : %d", ASPECTY},
        {u"AspectXY : %d", ASPECTXY},       {u"SizePalette : %d", SIZEPALETTE},
        {u"NumReserved : %d", NUMRESERVED}, {u"ColorRes : %d", COLORRES},
        {u"Bits/Pixel : %d", BITSPIXEL},    {u"Planes : %d", PLANES},
        {u"NumBrushes : %d", NUMBRUSHES},   {u"NumPens : %d", NUMPENS},
        {u"NumFonts : %d", NUMFONTS},       {u"NumColors : %d", NUMCOLORS},
    };
    // One line per table entry, eighteen in all, each printing the screen's value for that index.
    for (const auto& [format, index] : caps) out.Printf(format, p.GetDeviceCaps(index));

    out.Add(u"--- Raster Caps ---");
    out.Add(u"Raster Caps");
    const int raster = p.GetDeviceCaps(RASTERCAPS);
    const std::pair<const WChar*, int> bits[] = {
        {u"Banding : %c", RC_BANDING},       {u"BitBlt : %c", RC_BITBLT},
        {u"Bitmap64 : %c", RC_BITMAP64},     {u"DI_Bitmap : %c", RC_DI_BITMAP},
        {u"DIBToDev : %c", RC_DIBTODEV},     {u"Palette : %c", RC_PALETTE},
        {u"Scaling : %c", RC_SCALING},       {u"StretchBlt : %c", RC_STRETCHBLT},
        {u"StretchDIB : %c", RC_STRETCHDIB},
    };
    // Each of the nine flags prints Y when its bit is set in the raster capabilities and N
    // otherwise.
    for (const auto& [format, bit] : bits) out.Printf(format, (raster & bit) ? 'Y' : 'N');

    out.Add(u"--- System Info ---");
    const ISystemInfoProvider::Processor s = p.GetProcessor();
    out.Printf(u"OemID : %08X", s.oemId);
    out.Printf(u"PageSize : %u", s.pageSize);
    out.Printf(u"AllocationGranularity : %u", s.allocationGranularity);
    out.Printf(u"ProcessorType : %u", s.type);
    out.Printf(u"ProcessorLevel : %u", s.level);
    out.Printf(u"ProcessorRevision : %04X", s.revision);
    out.Printf(u"NumberOfProcessors : %u", s.count);
    out.Printf(u"MinAppAddress : %08llX", Full(s.minAddress));
    out.Printf(u"MaxAppAddress : %08llX", Full(s.maxAddress));
    out.Printf(u"LED Count : %d", s.ledCount);

    out.Add(u"--- Shell Information ---");
    out.Printf(u"Personal Folder : %s", p.GetSpecialFolder(kFolderPersonal).c_str());
    out.Printf(u"Bit Bucket Folder : %s", p.GetSpecialFolder(kFolderRecycleBin).c_str());
    out.Printf(u"Templates Folder : %s", p.GetSpecialFolder(kFolderTemplates).c_str());

    out.Add(u"--- Store Information ---");
    out.Add(u"Internal Object Store");
    uint64_t size = 0, free = 0;
    p.GetObjectStore(&size, &free);
    out.Printf(u"  Size : %llu", Full(size));
    out.Printf(u"  Free : %llu", Full(free));
    // Each store gets a name line, shown with a leading backslash, and three byte counts.
    for (const SystemStoreFacts& store : p.GetStores()) {
        out.Printf(u"Store: \\%s", store.name.c_str());
        out.Printf(u"  %llu Free Bytes Available", Full(store.freeToCaller));
        out.Printf(u"  %llu Total Free Bytes", Full(store.totalFree));
        out.Printf(u"  %llu Total Bytes", Full(store.total));
    }

    out.Add(u"--- Libraries ---");
    // Only libraries already loaded into the process appear here.
    for (const SystemLibraryFacts& library : p.GetLibraries())
        out.Printf(u"%s : %s (%s)", library.path.c_str(), library.productVersion.c_str(),
                   library.fileVersion.c_str());
    return lines;
}

WString VersionQuad(std::string_view text) {
    unsigned parts[4] = {0, 0, 0, 0};
    int count = 0;
    size_t i = 0;
    // The first run of digits and dots.
    while (i < text.size() && (text[i] < '0' || text[i] > '9')) ++i;
    while (i < text.size() && count < 4) {
        if (text[i] < '0' || text[i] > '9') break;
        unsigned long long v = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            v = v * 10 + static_cast<unsigned>(text[i] - '0');
            if (v > 0xFFFF) v = 0xFFFF;
            ++i;
        }
        parts[count++] = static_cast<unsigned>(v);
        // A number not followed by a dot ends the run.
        if (i < text.size() && text[i] == '.')
            ++i;
        else
            break;
    }
    if (count == 0) return WString();
    return text::Format(u"%u.%u.%u.%u", parts[0], parts[1], parts[2], parts[3]);
}

// ---------------------------------------------------------------- the running system

namespace {

// Empty when the file cannot be opened or is empty.
std::string ReadFirstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    if (in) std::getline(in, line);
    return line;
}

// "key : value" of /proc/cpuinfo's first processor.
unsigned CpuInfoNumber(const char* key) {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        // The key must start the line, and the first match is taken, which belongs to the first
        // processor listed; 0 when no line matches. The "model\t" key keeps the "model name" line
        // from matching.
        if (line.rfind(key, 0) != 0) continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        return static_cast<unsigned>(std::strtoul(line.c_str() + colon + 1, nullptr, 10));
    }
    return 0;
}

// Returns the value after the key, in bytes (kilobytes times 1024), or 0 when the key is absent;
// strtoull skips the spaces before the number.
uint64_t ProcStatusKilobytes(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::strtoull(line.c_str() + std::strlen(key), nullptr, 10) * 1024;
    return 0;
}

// With no locale entry only the language id is set and every other field keeps its default; a
// missing abbreviation becomes an empty string.
SystemLocaleFacts LocaleFacts(DWORD id, const res::LocaleInfo* l) {
    SystemLocaleFacts f;
    f.languageId = id;
    if (!l) return f;
    f.countryCode = l->countryCode;
    f.country = l->englishCountry;
    f.englishCountry = l->englishCountry;
    f.countryAbbreviation = l->countryAbbreviation ? l->countryAbbreviation : u"";
    f.nativeCountry = l->nativeCountry;
    f.language = l->englishLanguage;
    f.ansiCodePage = l->ansiCodePage;
    f.oemCodePage = l->oemCodePage;
    return f;
}

// The loaded library whose file name starts with `stem`: its path and
// its handle (without loading it).
struct Loaded {
    std::string path;
    void* handle = nullptr;
};

Loaded FindLoaded(const char* soname) {
    Loaded found;
    // RTLD_NOLOAD gives a handle only for a library that is already loaded; a handle it gives must
    // still be passed to Release.
    found.handle = dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
    if (!found.handle) return found;
    link_map* map = nullptr;
    // The path stays empty when the link map cannot be read.
    if (dlinfo(found.handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
        found.path = map->l_name;
    return found;
}

// Clears the handle so a second Release does nothing.
void Release(Loaded& l) {
    if (l.handle) dlclose(l.handle);
    l.handle = nullptr;
}

// The version in a library's real file name: libjpeg.so.62.3.0 -> 62.3.0.
std::string FileNameVersion(const std::string& path) {
    char real[PATH_MAX];
    // Symbolic links are resolved first so the real file name carries the full version; when
    // resolving fails the path is used as it stands.
    std::string name = realpath(path.c_str(), real) ? real : path;
    const size_t so = name.rfind(".so.");
    return so == std::string::npos ? std::string() : name.substr(so + 4);
}

// Null when the symbol is absent, which every branch below checks before calling.
template <class F>
F Symbol(void* handle, const char* name) {
    return reinterpret_cast<F>(dlsym(handle, name));
}

std::string LibraryVersion(const char* which, const Loaded& l) {
    const std::string what = which;
    char buffer[64];
    if (what == "platform") {
        if (auto v = Symbol<long (*)()>(l.handle, "zn_duktape_version")) {
            const long n = v();
            // The number packs major, minor and patch in decimal: 20701 gives 2.7.1.
            std::snprintf(buffer, sizeof buffer, "%ld.%ld.%ld", n / 10000, n / 100 % 100, n % 100);
            return buffer;
        }
    } else if (what == "qt") {
        // The lookup uses the global scope rather than the library's own handle.
        if (auto v = Symbol<const char* (*)()>(RTLD_DEFAULT, "_Z8qVersionv")) return v();
    } else if (what == "freetype") {
        using Lib = void*;
        auto init = Symbol<int (*)(Lib*)>(l.handle, "FT_Init_FreeType");
        auto version = Symbol<void (*)(Lib, int*, int*, int*)>(l.handle, "FT_Library_Version");
        auto done = Symbol<int (*)(Lib)>(l.handle, "FT_Done_FreeType");
        Lib lib = nullptr;
        // A library instance is created only to read its version and is freed right after.
        if (init && version && done && init(&lib) == 0) {
            int a = 0, b = 0, c = 0;
            version(lib, &a, &b, &c);
            done(lib);
            std::snprintf(buffer, sizeof buffer, "%d.%d.%d", a, b, c);
            return buffer;
        }
    } else if (what == "fontconfig") {
        if (auto v = Symbol<int (*)()>(l.handle, "FcGetVersion")) {
            const int n = v();
            // Same decimal packing as above: 21305 gives 2.13.5.
            std::snprintf(buffer, sizeof buffer, "%d.%d.%d", n / 10000, n / 100 % 100, n % 100);
            return buffer;
        }
    } else if (what == "fribidi") {
        // The symbol is a variable holding a pointer to the version string, so it is dereferenced
        // rather than called.
        if (auto v = Symbol<const char* const*>(l.handle, "fribidi_version_info")) return *v;
    } else if (what == "harfbuzz") {
        if (auto v = Symbol<void (*)(unsigned*, unsigned*, unsigned*)>(l.handle, "hb_version")) {
            unsigned a = 0, b = 0, c = 0;
            v(&a, &b, &c);
            std::snprintf(buffer, sizeof buffer, "%u.%u.%u", a, b, c);
            return buffer;
        }
    } else if (what == "curl") {
        // Mirrors the leading fields of the structure the call returns; only the version string is
        // read.
        struct VersionInfo {
            int age;
            const char* version;
            unsigned versionNum;
        };
        if (auto v = Symbol<const VersionInfo* (*)(int)>(l.handle, "curl_version_info")) {
            if (const VersionInfo* info = v(0)) return info->version ? info->version : "";
        }
    }
    // Reached when the library has no readable version call; the version then comes from the file
    // name.
    return FileNameVersion(l.path);
}

class CRunningSystem : public ISystemInfoProvider {
public:
    WString GetHostName() override {
        char name[65] = {};
        // The buffer is zeroed and one byte short is passed, so the name stays terminated even
        // when truncated.
        if (gethostname(name, sizeof name - 1) != 0) return WString();
        return text::FromUtf8(name);
    }

    std::optional<uint32_t> GetHostAddress() override {
        char name[65] = {};
        if (gethostname(name, sizeof name - 1) != 0) return std::nullopt;
        addrinfo hints{};
        hints.ai_family = AF_INET;
        addrinfo* result = nullptr;
        // Resolves the host's own name, asking for IPv4 only.
        if (getaddrinfo(name, nullptr, &hints, &result) != 0 || !result) return std::nullopt;
        std::optional<uint32_t> address;
        for (addrinfo* a = result; a && !address; a = a->ai_next) {
            if (a->ai_family != AF_INET || !a->ai_addr) continue;
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
            // Converted to host order so the shifts in BuildSystemInfoLines read the first octet
            // from the top byte.
            address = ntohl(in->sin_addr.s_addr);
        }
        freeaddrinfo(result);
        return address;
    }

    OsVersion GetOsVersion() override {
        OsVersion v;
        utsname u{};
        // On failure every field stays at its default except the platform id and type.
        if (uname(&u) == 0) {
            const char* p = u.release;
            uint32_t* parts[3] = {&v.major, &v.minor, &v.build};
            // Reads "6.8.12-arch1" as major 6, minor 8 and build 12; parsing stops at the first
            // part not followed by a dot, and a part with no digits stays 0.
            for (uint32_t* part : parts) {
                char* end = nullptr;
                *part = static_cast<uint32_t>(std::strtoul(p, &end, 10));
                if (end == p) break;
                p = *end == '.' ? end + 1 : end;
                if (*end != '.') break;
            }
            v.csd = text::FromUtf8(u.version);
            const std::string product = ReadFirstLine("/sys/class/dmi/id/product_name");
            // The DMI product name is used when readable, otherwise the machine name from uname.
            v.oem = text::FromUtf8(product.empty() ? u.machine : product.c_str());
        }
        v.platformId = sys::GetPlatformId();
        v.platform = sys::GetPlatformType();
        return v;
    }

    SystemLocaleFacts GetLocale(LocaleKind kind) override {
        const DWORD user = res::GetUserDefaultLCID();
        // The System and User kinds both report the user default locale.
        if (kind != LocaleKind::Neutral) return LocaleFacts(user, res::FindLocale(user));
        const DWORD neutral = user & 0x3FF;  // the primary language alone
        return LocaleFacts(neutral, res::FindLocale(neutral));
    }

    Memory GetMemory() override {
        Memory m;
        struct sysinfo info {};
        if (::sysinfo(&info) == 0) {
            // A zero mem_unit is treated as 1 so the sizes are not all zero.
            const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
            m.physicalTotal = info.totalram * unit;
            m.physicalAvail = (info.freeram + info.bufferram) * unit;
            m.pageFileTotal = info.totalswap * unit;
            m.pageFileAvail = info.freeswap * unit;
            // Load is the used share in whole percent: a total of 8000 with 2000 available gives
            // 75. The min keeps the subtraction from wrapping when available exceeds total.
            if (m.physicalTotal > 0)
                m.load = static_cast<uint32_t>(
                    (m.physicalTotal - std::min(m.physicalAvail, m.physicalTotal)) * 100 /
                    m.physicalTotal);
        }
        const Processor p = GetProcessor();
        // The virtual total is the span of the application address range, and what is available is
        // that span minus the process's VmSize, never below 0.
        m.virtualTotal = p.maxAddress - p.minAddress + 1;
        const uint64_t used = ProcStatusKilobytes("VmSize:");
        m.virtualAvail = m.virtualTotal > used ? m.virtualTotal - used : 0;
        return m;
    }

    LONG GetDialogBaseUnits() override { return ::GetDialogBaseUnits(); }

    int GetDeviceCaps(int index) override {
        HDC screen = GetDC(nullptr);
        const int value = ::GetDeviceCaps(screen, index);
        // The screen DC is released only when one was obtained; with none, the value comes from a
        // null DC.
        if (screen) ReleaseDC(nullptr, screen);
        return value;
    }

    Processor GetProcessor() override {
        Processor p;
        const long page = sysconf(_SC_PAGESIZE);
        // A failed page-size query falls back to 4096, and the allocation granularity equals the
        // page size.
        p.pageSize = page > 0 ? static_cast<uint32_t>(page) : 4096;
        p.allocationGranularity = p.pageSize;
        utsname u{};
        const bool named = uname(&u) == 0;
        const std::string machine = named ? u.machine : "";
        // Only x86_64, a four-letter machine name starting with i, and aarch64 map to fixed codes;
        // any other machine gives 0.
        p.type = machine == "x86_64" ? 8664 : machine.size() == 4 && machine[0] == 'i' ? 586 : 0;
        p.oemId = machine == "x86_64" ? 9 : machine == "aarch64" ? 12 : 0;  // architecture codes
        p.level = CpuInfoNumber("cpu family");
        // The model goes in the high byte and the stepping in the low one: model 158, stepping 10
        // give 0x9E0A.
        p.revision = (CpuInfoNumber("model\t") & 0xFF) << 8 | (CpuInfoNumber("stepping") & 0xFF);
        const long processors = sysconf(_SC_NPROCESSORS_ONLN);
        p.count = processors > 0 ? static_cast<uint32_t>(processors) : 1;
        const std::string minimum = ReadFirstLine("/proc/sys/vm/mmap_min_addr");
        // The default minimum is used when the file cannot be read.
        p.minAddress = minimum.empty() ? 0x10000 : std::strtoull(minimum.c_str(), nullptr, 10);
        p.maxAddress = sizeof(void*) == 8 ? 0x00007FFFFFFFEFFFULL : 0xBFFFFFFFULL;
        p.ledCount = GetLedCount();
        return p;
    }

    WString GetSpecialFolder(int folderId) override {
        return GetSpecialFolderPath(nullptr, folderId);
    }

    void GetObjectStore(uint64_t* size, uint64_t* free) override {
        *size = *free = 0;
        fs::GetDiskFreeSpace(u"\\", nullptr, size, free);
    }

    std::vector<SystemStoreFacts> GetStores() override {
        std::vector<SystemStoreFacts> stores;
        fs::FindData data;
        fs::FindHandle* find = fs::FindFirstFile(u"\\*", &data);
        if (!find) return stores;
        do {
            const uint32_t both = fs::kAttrDirectory | fs::kAttrTemporary;
            // Only root entries that are both directories and temporary count as stores; the
            // continue jumps to the loop condition, so FindNextFile still advances.
            if ((data.attributes & both) != both) continue;
            SystemStoreFacts store;
            store.name = data.fileName;
            fs::GetDiskFreeSpace(u"\\" + data.fileName + u"\\", &store.freeToCaller, &store.total,
                                 &store.totalFree);
            stores.push_back(std::move(store));
        } while (fs::FindNextFile(find, &data));
        fs::FindClose(find);
        return stores;
    }

    std::vector<SystemLibraryFacts> GetLibraries() override {
        static const std::pair<const char*, const char*> kLibraries[] = {
            {"platform", "libznplatform.so"}, {"qt", "libQt6Gui.so.6"},
            {"freetype", "libfreetype.so.6"}, {"fontconfig", "libfontconfig.so.1"},
            {"fribidi", "libfribidi.so.0"},   {"harfbuzz", "libharfbuzz.so.0"},
            {"jpeg", "libjpeg.so.62"},        {"curl", "libcurl.so.4"},
        };
        std::vector<SystemLibraryFacts> out;
        for (const auto& [which, soname] : kLibraries) {
            // Each entry pairs the key LibraryVersion dispatches on with the file name to look
            // for.
            Loaded l = FindLoaded(soname);
            if (!l.handle) continue;
            SystemLibraryFacts f;
            f.path = text::FromUtf8(l.path.c_str());
            // The handle must stay open here because LibraryVersion looks up symbols through it.
            f.productVersion = VersionQuad(LibraryVersion(which, l));
            f.fileVersion = f.productVersion;
            // The platform library is the program's own, with the script
            // engine compiled in: the program's version, then the engine's.
            if (std::string_view(which) == "platform") {
                f.fileVersion = f.productVersion;
                f.productVersion = CFileVersionInfo().GetProductVersion();
            }
            // Released once per library, after its versions are read.
            Release(l);
            out.push_back(std::move(f));
        }
        return out;
    }
};

}  // namespace

// Each call returns a fresh provider that the caller owns.
std::unique_ptr<ISystemInfoProvider> CreateSystemInfoProvider() {
    return std::make_unique<CRunningSystem>();
}
