/*
 * Opens a raster on the host and reads its format, size and band count once. A ".sid" path goes
 * through the handheld's MrSID reader and any other path through GDAL, which also supplies a
 * geotransform and projection text when the image has them. GeoReference prefers the world file
 * beside the image and falls back to the GDAL transform, converted to world-file order. The
 * spatial reference comes from a .prj beside the image before GDAL's own. Copying handles MrSID
 * only: it stages the .sid, .sdw and .clr under temporary names and then renames them into place
 * as one set.
 */
#include "desktop/host/raster_dataset.h"

#include <gdal.h>
#include <ogr_srs_api.h>

#include <charconv>
#include <cmath>
#include <cstring>

#include "core/side_files.h"
#include "crs/coord_sys.h"
#include "desktop/host/host_faults.h"
#include "desktop/host/host_names.h"
#include "desktop/host/host_objects.h"
#include "desktop/host/ogr_workspace.h"
#include "desktop/host/raster_workspace.h"
#include "formats/sid/sid_file.h"
#include "formats/sid/sid_reader.h"
#include "platform/fs/fs.h"

namespace host {
namespace {

// Case-insensitive suffix test. Only s is lowered, so tail must be given in lower case, as ".sid"
// is.
bool EndsWithNoCase(const std::string& s, const std::string& tail) {
    if (s.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i])
            return false;
    return true;
}

// Text of the last OS error, or a generic sentence when the OS gives none. Callers take it before
// any cleanup so that the deletes cannot replace the error being reported.
std::string LastErrorText() {
    const WString t = fs::ErrorText(fs::GetLastError());
    return t.empty() ? std::string("the file could not be written") : text::ToUtf8(t);
}

// Six numbers, one a line, as world files hold them.
bool ReadWorldFile(const WString& device, double (&out)[6]) {
    std::string bytes;
    if (!fs::ReadWholeFile(device, &bytes)) return false;
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    // Whitespace and a leading '+' are skipped by hand because std::from_chars accepts neither.
    // Anything after the sixth number is ignored. A short or non-numeric file returns false with
    // out partly written.
    for (double& v : out) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
        if (p < end && *p == '+') ++p;
        auto res = std::from_chars(p, end, v);
        if (res.ec != std::errc()) return false;
        p = res.ptr;
    }
    return true;
}

}  // namespace

// Wording of the PlacesImage rule, appended to the errors that GeoReference throws.
const char kPlacesImageRule[] = "six finite numbers with pixel sizes other than 0 are needed";

// Example: {2, 0, 0, -2, 500001, 3999999} passes. A NaN anywhere, or a 0 in slot 0 or slot 3,
// fails. The rotations in slots 1 and 2 may be 0.
bool PlacesImage(const double (&world)[6]) {
    for (double v : world)
        if (!std::isfinite(v)) return false;
    // The handheld divides by both pixel sizes.
    return world[0] != 0 && world[3] != 0;
}

namespace {

// Reads all metadata in the constructor and serves it from fields. Each accessor first calls
// HostFaults::Check with its interface name.
class RasterDatasetObj : public IHostRasterDataset {
public:
    // Throws HostError when the path has no device form, does not exist, or cannot be opened by
    // the reader or GDAL, so a constructed object always has its format and sizes.
    explicit RasterDatasetObj(std::string path) : m_path(std::move(path)) {
        m_device = fs::DevicePathFromHost(m_path);
        if (m_device.empty() || !fs::Exists(m_device))
            throw HostError("data source not found: " + m_path);
        // The choice of reader rests on the extension alone. The level count and version are read
        // but not kept.
        if (EndsWithNoCase(m_path, ".sid")) {
            int levels = 0;
            uint8_t version[3] = {};
            if (CSidReader::ReadInfo(m_device, &m_bands, &levels, &m_width, &m_height, version) !=
                kSidOk)
                throw HostError("not a MrSID image: " + m_path);
            m_format = "MrSID";
        } else {
            EnsureGdal();
            GDALDatasetH ds = GDALOpen(m_path.c_str(), GA_ReadOnly);
            if (!ds) throw HostError("the raster cannot be read: " + m_path);
            GDALDriverH d = GDALGetDatasetDriver(ds);
            m_format = d ? GDALGetDriverShortName(d) : "";
            m_width = GDALGetRasterXSize(ds);
            m_height = GDALGetRasterYSize(ds);
            m_bands = GDALGetRasterCount(ds);
            double gt[6];
            // GDAL's order (corner x, pixel width, row rotation, corner y, column rotation, pixel
            // height) is rearranged into world-file order, and the origin moves from the image
            // corner to the centre of the first pixel. Example: {500000, 2, 0, 4000000, 0, -2}
            // becomes {2, 0, 0, -2, 500001, 3999999}.
            if (GDALGetGeoTransform(ds, gt) == CE_None) {
                m_hasGdalTransform = true;
                m_gdal[0] = gt[1];
                m_gdal[1] = gt[4];
                m_gdal[2] = gt[2];
                m_gdal[3] = gt[5];
                m_gdal[4] = gt[0] + gt[1] / 2 + gt[2] / 2;
                m_gdal[5] = gt[3] + gt[4] / 2 + gt[5] / 2;
            }
            // GDAL's projection is kept as .prj text and is used below only when no .prj file is
            // found.
            if (OGRSpatialReferenceH srs = GDALGetSpatialRef(ds)) m_gdalPrj = PrjTextOfOsr(srs);
            GDALClose(ds);
        }
        // A .prj beside the image wins over GDAL's projection. With neither, m_reference stays
        // null and SpatialReference returns null.
        std::string prj;
        const WString device = fs::DevicePathFromHost(m_path);
        const WString prjDevice = device.empty() ? WString() : GetProjectionFilePath(device);
        if (!prjDevice.empty() && fs::ReadWholeFile(prjDevice, &prj))
            m_reference = SpatialReferenceFromPrj(prj);
        else if (!m_gdalPrj.empty())
            m_reference = SpatialReferenceFromPrj(m_gdalPrj);
    }

    std::string Format() const override {
        HostFaults::Check("IHostRasterDataset::Format");
        return m_format;
    }
    std::string FilePath() const override {
        HostFaults::Check("IHostRasterDataset::FilePath");
        return m_path;
    }
    int BandCount() const override {
        HostFaults::Check("IHostRasterDataset::BandCount");
        return m_bands;
    }
    int Width() const override {
        HostFaults::Check("IHostRasterDataset::Width");
        return m_width;
    }
    int Height() const override {
        HostFaults::Check("IHostRasterDataset::Height");
        return m_height;
    }
    std::string CompleteName() const override {
        HostFaults::Check("IHostRasterDataset::CompleteName");
        return m_path;
    }
    // Splits at the last '/'. "maps/a.sid" gives workspace "maps" and raster "a.sid"; a path
    // without a slash gives workspace "." and the whole path as the name.
    std::shared_ptr<IHostName> FullName() const override {
        HostFaults::Check("IHostRasterDataset::FullName");
        const size_t slash = m_path.find_last_of('/');
        auto ws = NewHostName(IHostName::Kind::Workspace);
        ws->SetPathName(slash == std::string::npos ? "." : m_path.substr(0, slash));
        ws->SetFactoryProgId(kRasterWorkspaceFactory);
        auto n = NewHostName(IHostName::Kind::Raster);
        n->SetName(slash == std::string::npos ? m_path : m_path.substr(slash + 1));
        n->SetWorkspaceName(ws);
        return n;
    }
    std::shared_ptr<IHostSpatialReference> SpatialReference() const override {
        HostFaults::Check("IHostRasterDataset::SpatialReference");
        return m_reference;
    }
    // Never changes the reference. It returns when either side is null or both describe the same
    // system, and throws otherwise. Systems are compared as coordinate systems when both parse,
    // and by text otherwise.
    void SetSpatialReference(std::shared_ptr<IHostSpatialReference> reference) override {
        HostFaults::Check("IHostRasterDataset::SetSpatialReference");
        if (!m_reference || !reference) return;
        auto mine = CoordSysOf(*m_reference);
        auto theirs = CoordSysOf(*reference);
        if (mine && theirs ? mine->IsEqual(theirs.get()) : m_reference->Text() == reference->Text())
            return;
        throw HostError("the raster is in " + m_reference->Name() + ", not in " +
                        reference->Name());
    }
    bool GeoReference(double (&out)[6]) const override {
        HostFaults::Check("IHostRasterDataset::GeoReference");
        // Resolution finds the world file whatever the letter case of its name.
        const WString world = GetWorldFilePath(m_device);
        // A world file that exists takes priority over GDAL's transform. It must pass
        // ParseWorldFile, or the call throws instead of falling back.
        if (fs::Exists(world)) {
            // Accepted as the handheld reads it; the rotations, which it
            // ignores, only when the numbers have decimal points.
            std::string bytes;
            WorldFile placed;
            if (!fs::ReadWholeFile(world, &bytes) || !ParseWorldFile(bytes, placed))
                throw HostError("the world file " + fs::HostPath(world) +
                                " does not place the image: " + kPlacesImageRule);
            // When the six raw numbers cannot be read or do not place the image, the parsed fields
            // are used instead. Both rotations are set to 0 and pixelHeight is negated into the y
            // step.
            if (!ReadWorldFile(world, out) || !PlacesImage(out)) {
                const double fromLines[6] = {placed.pixelWidth, 0,          0, -placed.pixelHeight,
                                             placed.leftX,      placed.topY};
                std::memcpy(out, fromLines, sizeof fromLines);
            }
            return true;
        }
        // With no world file and no GDAL transform there is no georeference. A GDAL transform that
        // fails PlacesImage throws rather than returning false.
        if (!m_hasGdalTransform) return false;
        std::memcpy(out, m_gdal, sizeof m_gdal);
        if (!PlacesImage(out))
            throw HostError("the georeference GDAL reads for " + m_path +
                            " does not place the image: " + kPlacesImageRule);
        return true;
    }
    // OpenFolder can throw before any copying starts.
    void Copy(const std::string& folder, const std::string& name) override {
        CopyTo(OpenFolder(folder), name);
    }
    void CopyTo(std::shared_ptr<IHostWorkspace> workspace, const std::string& name) override {
        HostFaults::Check("IHostRasterDataset::CopyTo");
        if (m_format != "MrSID") throw HostError("only MrSID datasets are copied");
        if (!workspace) throw HostError("no workspace");
        // "B.SID" and "B" both give the base folder/B, from which the .sid, .sdw and .clr targets
        // are named.
        std::string stem = name;
        if (EndsWithNoCase(stem, ".sid")) stem.resize(stem.size() - 4);
        const std::string base = workspace->PathName() + "/" + stem;
        const WString sid = fs::DevicePathFromHost(base + ".sid");
        if (sid.empty()) throw HostError("a name the handheld cannot hold: " + base + ".sid");
        // Only the .sid target is tested for existence. The side files are replaced by the renames
        // below.
        if (fs::Exists(sid)) throw HostError("already exists");
        // The handheld shows a .sid only with its .sdw, and reads its .clr.
        std::vector<std::pair<WString, WString>> files = {{m_device, sid}};
        const WString world = GetWorldFilePath(m_device);
        if (fs::Exists(world)) files.emplace_back(world, fs::DevicePathFromHost(base + ".sdw"));
        // Only MrSID reaches this point, so the last three characters are the extension; they are
        // swapped for clr to find the colour file.
        WString clr = m_device;
        clr.replace(clr.size() - 3, 3, u"clr");
        if (fs::Exists(clr)) files.emplace_back(clr, fs::DevicePathFromHost(base + ".clr"));
        std::vector<WString> temps;
        auto cleanup = [&] {
            for (const WString& t : temps) fs::DeleteFile(t);
        };
        // Each file is copied to a ~new name first, so no final name is touched until every copy
        // succeeds. A failed copy deletes the temporaries made so far.
        for (const auto& [from, to] : files) {
            temps.push_back(to + u"~new");
            if (!fs::CopyFile(from, temps.back(), false)) {
                const std::string why = LastErrorText();
                cleanup();
                throw HostError("the raster could not be copied: " + why);
            }
        }
        // All renames go through one RenameSet. A failed Replace rolls back the renames already
        // done and deletes the temporaries. Commit runs only after every rename succeeds.
        fs::RenameSet set;
        for (size_t i = 0; i < files.size(); ++i) {
            if (!set.Replace(temps[i], files[i].second)) {
                const std::string why = LastErrorText();
                set.Rollback();
                cleanup();
                throw HostError("the raster could not be copied: " + why);
            }
        }
        set.Commit();
    }

private:
    static std::shared_ptr<IHostWorkspace> OpenFolder(const std::string& folder) {
        return OpenRasterWorkspace(folder);
    }

    std::string m_path;
    WString m_device;
    std::string m_format;
    int m_width = 0, m_height = 0, m_bands = 0;
    bool m_hasGdalTransform = false;
    double m_gdal[6] = {};
    std::string m_gdalPrj;
    std::shared_ptr<IHostSpatialReference> m_reference;
};

}  // namespace

// Any open failure reaches the caller as the constructor's HostError.
std::shared_ptr<IHostRasterDataset> OpenRasterDataset(const std::string& hostPath) {
    return std::make_shared<RasterDatasetObj>(hostPath);
}

}  // namespace host
