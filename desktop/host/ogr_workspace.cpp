/*
 * Presents the first layer of a vector data source that GDAL's OGR library opens as a read-only
 * host feature class, in the host's shapefile-like model. OgrSource opens the dataset and holds
 * its layer. OgrFeatureClass reads the layer's field definitions, shape type and spatial reference
 * into the host's schema. Each Search makes an OgrCursor that shares the same source and converts
 * OGR features one at a time into HostFeature records. All cursors of one class read through the
 * one layer handle, whose read position each new cursor resets. Every write operation throws
 * HostError.
 */
#include "desktop/host/ogr_workspace.h"

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <deque>
#include <mutex>

#include "desktop/host/feature_class_base.h"
#include "desktop/host/feature_cursor.h"
#include "desktop/host/host_faults.h"
#include "desktop/host/host_names.h"
#include "desktop/host/host_objects.h"
#include "desktop/host/spatial_filter.h"
#include "formats/shape/shape_geometry.h"

namespace host {

// Registers GDAL's drivers once per process; call_once makes concurrent first calls wait for the
// single registration.
void EnsureGdal() {
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

// Gives the ESRI-flavoured WKT of a spatial reference, as a .prj file holds it. The reference is
// cloned first because morphing to ESRI changes the object in place, and the layer's own reference
// must stay as it is. Null input, or a failed morph or export, gives empty text.
std::string PrjTextOfOsr(void* osr) {
    if (!osr) return {};
    OGRSpatialReferenceH clone = OSRClone(static_cast<OGRSpatialReferenceH>(osr));
    std::string out;
    if (OSRMorphToESRI(clone) == OGRERR_NONE) {
        char* wkt = nullptr;
        if (OSRExportToWkt(clone, &wkt) == OGRERR_NONE && wkt) out = wkt;
        CPLFree(wkt);
    }
    OSRDestroySpatialReference(clone);
    return out;
}

namespace {

// Deleter for DatasetPtr; unique_ptr calls it only for a non-null handle, so a failed open is
// never closed.
struct DatasetCloser {
    void operator()(void* ds) const { GDALClose(ds); }
};
using DatasetPtr = std::unique_ptr<void, DatasetCloser>;

// Maps an OGR field definition to a dBASE-style type letter, length and host field type. Strings
// of unset width (0) get 254. Integers with the boolean subtype become logical 'L' of length 1.
// 64-bit integers are 'N' of 19 digits with no decimals set here, and reals get 19 digits with 11
// decimals. Date-times, times, lists and other types fall to the default and are read as strings.
HostField FieldOfDefn(OGRFieldDefnH d) {
    HostField f;
    f.name = OGR_Fld_GetNameRef(d);
    const int width = OGR_Fld_GetWidth(d);
    switch (OGR_Fld_GetType(d)) {
        case OFTString:
            f.type = 'C';
            f.length = width > 0 ? width : 254;
            f.fieldType = kFieldString;
            break;
        case OFTInteger:
            if (OGR_Fld_GetSubType(d) == OFSTBoolean) {
                f.type = 'L';
                f.length = 1;
                f.fieldType = kFieldSmallInteger;
            } else {
                f.type = 'N';
                f.length = 10;
                f.fieldType = kFieldInteger;
            }
            break;
        case OFTInteger64:
            f.type = 'N';
            f.length = 19;
            f.fieldType = kFieldDouble;
            break;
        case OFTReal:
            f.type = 'N';
            f.length = 19;
            f.decimals = 11;
            f.fieldType = kFieldDouble;
            break;
        case OFTDate:
            f.type = 'D';
            f.length = 8;
            f.fieldType = kFieldDate;
            break;
        default:
            f.type = 'C';
            f.length = 254;
            f.fieldType = kFieldString;
            break;
    }
    return f;
}

// Turns an OGR geometry type into the shapefile type code: 1 point, 3 polyline, 5 polygon, 8
// multipoint, plus 10 with Z, or plus 20 with M only. Z wins over M, so a point with Z and M gives
// 11 and a polygon with M only gives 25. Any other type, such as a geometry collection, gives 0.
int ShapeTypeOf(OGRwkbGeometryType t) {
    const OGRwkbGeometryType flat = wkbFlatten(t);
    int base = 0;
    switch (flat) {
        case wkbPoint:
            base = 1;
            break;
        case wkbLineString:
        case wkbMultiLineString:
            base = 3;
            break;
        case wkbPolygon:
        case wkbMultiPolygon:
            base = 5;
            break;
        case wkbMultiPoint:
            base = 8;
            break;
        default:
            return 0;
    }
    if (wkbHasZ(t)) return base + 10;
    if (wkbHasM(t)) return base + 20;
    return base;
}

// Appends the vertices of one simple geometry. Z and M go into their own arrays in step with the
// points, and only when asked, so the arrays stay aligned by index.
void AddPoints(OGRGeometryH g, HostGeometry& out, bool z, bool m) {
    const int n = OGR_G_GetPointCount(g);
    for (int i = 0; i < n; ++i) {
        out.points.push_back({OGR_G_GetX(g, i), OGR_G_GetY(g, i)});
        if (z) out.z.push_back(OGR_G_GetZ(g, i));
        if (m) out.m.push_back(OGR_G_GetM(g, i));
    }
}

// Shapefile rings: the outer one clockwise, holes counter-clockwise.
void AddRing(OGRGeometryH ring, HostGeometry& out, bool outer, bool z, bool m) {
    // The ring's first vertex index opens a new part; the signed area below covers only this
    // ring's vertices.
    const size_t start = out.points.size();
    out.parts.push_back(static_cast<int>(start));
    AddPoints(ring, out, z, m);
    const size_t n = out.points.size() - start;
    const double area =
        RingSignedArea(reinterpret_cast<const uint8_t*>(&out.points[start]), static_cast<int>(n));
    // Reverses the ring in place when the sign of its area is wrong for its role. Z and M are
    // reversed over the same span, so each value stays with its vertex. A ring of zero area is
    // left as it is.
    if ((outer && area < 0) || (!outer && area > 0)) {
        std::reverse(out.points.begin() + static_cast<long>(start), out.points.end());
        if (z) std::reverse(out.z.begin() + static_cast<long>(start), out.z.end());
        if (m) std::reverse(out.m.begin() + static_cast<long>(start), out.m.end());
    }
}

// Builds a shapefile-style geometry: all vertices in one array, with parts holding the start index
// of each line or ring. The feature's own geometry type picks the conversion, while shapeType, Z
// and M follow the class's type. A multipolygon's rings all join one part list, and the first ring
// of each polygon is taken as outer.
HostGeometry GeometryOfOgr(OGRGeometryH g, int shapeType) {
    HostGeometry out;
    // Null or empty geometry returns a default HostGeometry with no shape type set here; an
    // unconvertible type further down clears shapeType to 0.
    if (!g || OGR_G_IsEmpty(g)) return out;
    out.shapeType = shapeType;
    const bool z = ShapeTypeHasZ(shapeType), m = shapeType > 20;
    const OGRwkbGeometryType flat = wkbFlatten(OGR_G_GetGeometryType(g));
    switch (flat) {
        case wkbPoint:
        case wkbMultiPoint:
            if (flat == wkbPoint) {
                AddPoints(g, out, z, m);
            } else {
                // Points and multipoints get no parts; each member of a multipoint adds its
                // vertices.
                for (int i = 0; i < OGR_G_GetGeometryCount(g); ++i)
                    AddPoints(OGR_G_GetGeometryRef(g, i), out, z, m);
            }
            break;
        case wkbLineString:
            out.parts.push_back(0);
            AddPoints(g, out, z, m);
            break;
        case wkbMultiLineString:
            for (int i = 0; i < OGR_G_GetGeometryCount(g); ++i) {
                out.parts.push_back(static_cast<int>(out.points.size()));
                AddPoints(OGR_G_GetGeometryRef(g, i), out, z, m);
            }
            break;
        case wkbPolygon:
            for (int i = 0; i < OGR_G_GetGeometryCount(g); ++i)
                AddRing(OGR_G_GetGeometryRef(g, i), out, i == 0, z, m);
            break;
        case wkbMultiPolygon:
            for (int k = 0; k < OGR_G_GetGeometryCount(g); ++k) {
                OGRGeometryH poly = OGR_G_GetGeometryRef(g, k);
                for (int i = 0; i < OGR_G_GetGeometryCount(poly); ++i)
                    AddRing(OGR_G_GetGeometryRef(poly, i), out, i == 0, z, m);
            }
            break;
        default:
            out.shapeType = 0;
            break;
    }
    return out;
}

// Reads field i as the value type its letter promises; unset or null fields give the empty
// monostate. An 'N' field with 0 decimals is read as a 64-bit integer, so both integer kinds keep
// their full value. A date keeps year, month and day and drops any time, and a failed date read
// gives empty.
HostValue ValueOf(OGRFeatureH f, int i, const HostField& field) {
    if (!OGR_F_IsFieldSetAndNotNull(f, i)) return std::monostate();
    switch (field.type) {
        case 'L':
            return OGR_F_GetFieldAsInteger(f, i) != 0;
        case 'N':
            if (field.decimals == 0) return static_cast<int64_t>(OGR_F_GetFieldAsInteger64(f, i));
            return OGR_F_GetFieldAsDouble(f, i);
        case 'D': {
            int y, mo, d, h, mi, tz;
            float s;
            if (!OGR_F_GetFieldAsDateTimeEx(f, i, &y, &mo, &d, &h, &mi, &s, &tz))
                return std::monostate();
            return HostDate{y, mo, d};
        }
        default:
            return std::string(OGR_F_GetFieldAsString(f, i));
    }
}

class OgrSource {
public:
    // Opens folder/name read-only as vector data and keeps only the first layer. A path that will
    // not open, or a source with no layer, throws HostError, so every OgrSource has a layer.
    OgrSource(std::string folder, std::string name)
        : m_folder(std::move(folder)), m_name(std::move(name)) {
        EnsureGdal();
        const std::string path = m_folder + "/" + m_name;
        m_ds.reset(
            GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
        if (!m_ds) throw HostError("the data source cannot be opened: " + path);
        if (GDALDatasetGetLayerCount(m_ds.get()) < 1) throw HostError("no layer in " + path);
        m_layer = GDALDatasetGetLayer(m_ds.get(), 0);
    }
    OGRLayerH Layer() const { return m_layer; }
    std::string Driver() const {
        GDALDriverH d = GDALGetDatasetDriver(m_ds.get());
        // The driver's long name is used for the dataset category, with OGR when the driver gives
        // none.
        const char* l = d ? GDALGetMetadataItem(d, GDAL_DMD_LONGNAME, nullptr) : nullptr;
        return l ? l : "OGR";
    }
    std::mutex& Lock() { return m_lock; }
    const std::string& Folder() const { return m_folder; }
    const std::string& Name() const { return m_name; }

private:
    std::string m_folder, m_name;
    DatasetPtr m_ds;
    OGRLayerH m_layer = nullptr;
    std::mutex m_lock;
};

class OgrCursor : public IHostFeatureCursor {
public:
    OgrCursor(std::shared_ptr<OgrSource> src, const IHostSpatialFilter* filter, bool recycling,
              std::vector<HostField> fields, int shapeType)
        : m_src(std::move(src)),
          m_test(filter),
          m_recycling(recycling),
          m_fields(std::move(fields)),
          m_shapeType(shapeType) {
        // The layer is shared by every cursor and by the class's shape-type scan, so reading
        // restarts here. Creating a cursor therefore moves the read position of any other cursor
        // on the same source.
        OGR_L_ResetReading(m_src->Layer());
    }
    HostFeature* NextFeature() override {
        HostFaults::Check("IHostFeatureCursor::NextFeature");
        for (;;) {
            OGRFeatureH f = OGR_L_GetNextFeature(m_src->Layer());
            if (!f) return nullptr;
            // Sequence numbers count every feature read, including ones the filter drops, so oid
            // is the 0-based position in the layer's reading order, not OGR's feature id.
            const int seq = m_next++;
            HostGeometry g = GeometryOfOgr(OGR_F_GetGeometryRef(f), m_shapeType);
            // When the test's Any() is false, the geometry is encoded into m_storage as a shape
            // record and tested; rejected features are freed before the next one is read.
            if (!m_test.Any()) {
                const ShapeRecord* r = RecordOfGeometry(g, m_storage);
                if (!m_test.Passes(r)) {
                    OGR_F_Destroy(f);
                    continue;
                }
            }
            HostFeature* out;
            // With recycling, the one m_feature is overwritten on each call, so a returned pointer
            // holds only until the next call. Otherwise each feature is appended to a deque, whose
            // pushes at the back leave earlier elements in place, so every handed-out pointer
            // stays valid for the cursor's life.
            if (m_recycling) {
                out = &m_feature;
            } else {
                m_handed.emplace_back();
                out = &m_handed.back();
            }
            out->oid = seq;
            out->shape = std::move(g);
            // Values are sized to the class schema: OGR fields beyond it are ignored, and missing
            // ones stay empty.
            out->values.assign(m_fields.size(), std::monostate());
            const int n = OGR_F_GetFieldCount(f);
            for (int i = 0; i < n && static_cast<size_t>(i) < m_fields.size(); ++i)
                out->values[static_cast<size_t>(i)] =
                    ValueOf(f, i, m_fields[static_cast<size_t>(i)]);
            OGR_F_Destroy(f);
            return out;
        }
    }

private:
    std::shared_ptr<OgrSource> m_src;
    ShapeTest m_test;
    bool m_recycling;
    std::vector<HostField> m_fields;
    int m_shapeType;
    int m_next = 0;
    std::vector<uint8_t> m_storage;
    HostFeature m_feature;
    std::deque<HostFeature> m_handed;
};

class OgrDataset : public IHostDataset {
public:
    OgrDataset(std::string folder, std::string name, std::string category)
        : m_folder(std::move(folder)), m_name(std::move(name)), m_category(std::move(category)) {}
    std::string Name() const override {
        HostFaults::Check("IHostDataset::Name");
        return m_name;
    }
    std::string BrowseName() const override {
        HostFaults::Check("IHostDataset::BrowseName");
        return m_name;
    }
    std::string Category() const override {
        HostFaults::Check("IHostDataset::Category");
        return m_category;
    }
    std::shared_ptr<IHostWorkspace> Workspace() const override {
        HostFaults::Check("IHostDataset::Workspace");
        // Each call makes a new workspace object for the folder.
        return OpenOgrWorkspace(m_folder);
    }
    std::shared_ptr<IHostName> FullName() const override {
        HostFaults::Check("IHostDataset::FullName");
        return FeatureClassName(m_folder, kOgrWorkspaceFactory, m_name);
    }

private:
    std::string m_folder, m_name, m_category;
};

class OgrFeatureClass : public HostFeatureClassBase {
public:
    explicit OgrFeatureClass(std::shared_ptr<OgrSource> src) : m_src(std::move(src)) {
        // The field list is built once here; every cursor gets a copy of it and of the shape type.
        OGRFeatureDefnH defn = OGR_L_GetLayerDefn(m_src->Layer());
        for (int i = 0; i < OGR_FD_GetFieldCount(defn); ++i)
            m_fields.push_back(FieldOfDefn(OGR_FD_GetFieldDefn(defn, i)));
        m_def = std::make_shared<HostGeometryDef>();
        m_def->shapeType = ShapeTypeOf(OGR_L_GetGeomType(m_src->Layer()));
        // Type 0 means the layer's declared type has no shapefile code, so the features themselves
        // are read to find one.
        if (m_def->shapeType == 0) {
            // A layer of mixed types (GeoJSON): the first shape decides.
            OGR_L_ResetReading(m_src->Layer());
            // Features whose geometry is null, or also has no code, are skipped; if no feature has
            // one, the class keeps type 0.
            while (m_def->shapeType == 0) {
                OGRFeatureH f = OGR_L_GetNextFeature(m_src->Layer());
                if (!f) break;
                if (OGRGeometryH g = OGR_F_GetGeometryRef(f))
                    m_def->shapeType = ShapeTypeOf(OGR_G_GetGeometryType(g));
                OGR_F_Destroy(f);
            }
        }
        m_def->hasZ = ShapeTypeHasZ(m_def->shapeType);
        // Codes above 20 are the M-only types, the same rule GeometryOfOgr applies.
        m_def->hasM = m_def->shapeType > 20;
        const std::string prj = PrjTextOfOsr(OGR_L_GetSpatialRef(m_src->Layer()));
        // Empty .prj text, from no reference or a failed conversion, leaves the reference unset.
        if (!prj.empty()) m_def->reference = SpatialReferenceFromPrj(prj);
        // OGR hands out text as UTF-8.
        m_def->codePageFile = "UTF-8";
        AddIdAndShapeFields("OBJECTID");
    }
    int FeatureCount() const override {
        HostFaults::Check("IHostFeatureClass::FeatureCount");
        // TRUE lets OGR count by reading every feature when the driver has no fast count; the
        // 64-bit count is narrowed to int.
        return static_cast<int>(OGR_L_GetFeatureCount(m_src->Layer(), TRUE));
    }
    std::unique_ptr<IHostFeatureCursor> Search(const IHostSpatialFilter* filter,
                                               bool recycling) override {
        HostFaults::Check("IHostFeatureClass::Search");
        return std::make_unique<OgrCursor>(m_src, filter, recycling, m_fields, m_def->shapeType);
    }
    std::unique_ptr<IHostInsertCursor> Insert(bool) override {
        HostFaults::Check("IHostFeatureClass::Insert");
        throw HostError("read-only data source");
    }
    HostFeature CreateFeatureBuffer() const override {
        HostFaults::Check("IHostFeatureClass::CreateFeatureBuffer");
        throw HostError("read-only data source");
    }
    void AddIndex(const std::string&, const std::vector<std::string>&) override {
        HostFaults::Check("IHostFeatureClass::AddIndex");
        throw HostError("read-only data source");
    }
    std::shared_ptr<IHostDataset> Dataset() const override {
        HostFaults::Check("IHostFeatureClass::Dataset");
        // The category is the driver's long name followed by " Feature Class".
        return std::make_shared<OgrDataset>(m_src->Folder(), m_src->Name(),
                                            m_src->Driver() + " Feature Class");
    }

private:
    std::shared_ptr<OgrSource> m_src;
};

class OgrWorkspace : public IHostWorkspace {
public:
    explicit OgrWorkspace(std::string folder) : m_folder(std::move(folder)) {}
    std::string PathName() const override {
        HostFaults::Check("IHostWorkspace::PathName");
        return m_folder;
    }
    WorkspaceKind Kind() const override {
        HostFaults::Check("IHostWorkspace::Kind");
        return WorkspaceKind::Ogr;
    }
    std::shared_ptr<IHostFeatureClass> OpenFeatureClass(const std::string& name) override {
        HostFaults::Check("IHostWorkspace::OpenFeatureClass");
        // Each open creates a fresh OgrSource, so two classes of the same name hold separate
        // dataset handles and read positions.
        return OpenOgrClass(m_folder, name);
    }
    std::shared_ptr<IHostFeatureClass> CreateFeatureClass(const std::string&,
                                                          const std::vector<HostField>&,
                                                          const std::string&) override {
        HostFaults::Check("IHostWorkspace::CreateFeatureClass");
        throw HostError("read-only data source");
    }

private:
    std::string m_folder;
};

}  // namespace

std::shared_ptr<IHostWorkspace> OpenOgrWorkspace(const std::string& folder) {
    return std::make_shared<OgrWorkspace>(folder);
}

std::shared_ptr<IHostFeatureClass> OpenOgrClass(const std::string& folder,
                                                const std::string& name) {
    // Throws HostError from OgrSource when the source cannot be opened or has no layer.
    return std::make_shared<OgrFeatureClass>(std::make_shared<OgrSource>(folder, name));
}

}  // namespace host
