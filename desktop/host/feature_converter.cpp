/*
 * Copies the features of a shapefile or OGR class into a new shapefile. Convert opens the source
 * through OpenNamedFeatureClass, settles the output geometry definition and builds a Projector
 * between the two spatial references. It then maps each output attribute to a source field and
 * streams features from a recycling search cursor into a buffered insert cursor on a temporary
 * class. Features that cannot be read, have no shape or fail projection are listed by object id in
 * the report. Once every handle on the temporary files is closed, they are renamed over the
 * target's names in one RenameSet; any error removes the temporary files and leaves a HostError.
 */
#include "desktop/host/feature_converter.h"

#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "crs/coord_sys.h"
#include "crs/datum_table.h"
#include "desktop/host/feature_cursor.h"
#include "desktop/host/host_faults.h"
#include "desktop/host/host_log.h"
#include "desktop/host/host_objects.h"
#include "desktop/host/ogr_workspace.h"
#include "desktop/host/shapefile_workspace.h"
#include "desktop/host/spatial_filter.h"
#include "formats/shape/shapefile_set.h"
#include "platform/fs/fs.h"

namespace host {

// Dispatches on the factory ProgID of the name. A coverage factory, or any factory not listed,
// throws HostError rather than returning, so callers get an exception instead of an empty result
// for those cases.
std::shared_ptr<IHostFeatureClass> OpenNamedFeatureClass(const IHostName& name) {
    const std::string factory = name.FactoryProgId();
    if (factory == kTesselWorkspaceFactory) throw HostError("coverage data not supported");
    if (factory == kShapefileWorkspaceFactory)
        return OpenShapefileClass(name.PathName(), name.Name());
    if (factory == kOgrWorkspaceFactory) return OpenOgrClass(name.PathName(), name.Name());
    throw HostError("an unknown workspace factory: " + factory);
}

namespace {

// The datum table the handheld ships, found as the program finds it: in
// the System folder beside the executable. A host that set another keeps it.
void EnsureDatumTable() {
    // A table that is already set, by the host or by an earlier call, is kept; only an empty
    // setting starts the search.
    if (!GetDatumTableFile().empty()) return;
    WString folder = fs::GetModuleFileName();
    // The module path is cut at its last slash of either kind. A path with no slash leaves an
    // empty folder, so the table is then looked for at \System\znDatums.dbf.
    const size_t slash = folder.find_last_of(u"\\/");
    folder = slash == WString::npos ? WString() : folder.substr(0, slash);
    const WString table = folder + u"\\System\\znDatums.dbf";
    // When the file is missing, nothing is set and the datum table stays empty.
    if (fs::Exists(table)) SetDatumTableFile(table);
}

// Moves vertices from the source's system into the target's.
class Projector {
public:
    // Settles one of three modes. With no usable systems, both m_from and m_transform are empty
    // and Project changes nothing. With m_from and m_to set, the CCoordSys conversion is used.
    // With m_transform set, OSR/PROJ is used.
    Projector(const std::shared_ptr<IHostSpatialReference>& from,
              const std::shared_ptr<IHostSpatialReference>& to) {
        // Without a system on either side the source is taken as already in
        // the target's.
        if (!from || !to) return;
        m_from = CoordSysOf(*from);
        m_to = CoordSysOf(*to);
        if (m_from && m_to) {
            // Equal systems need no work: resetting m_from makes Project skip the vertices,
            // because m_transform is still null.
            if (m_from->IsEqual(m_to.get())) {
                m_from.reset();
                return;
            }
            // kNone and kUnknownDatum keep both CCoordSys objects for Project, kShiftNotSupported
            // throws, and only kUnknownSystem falls through to OSR.
            switch (FindConversionProblem(*m_from, *m_to)) {
                case ConversionProblem::kNone:
                    return;
                case ConversionProblem::kShiftNotSupported:
                    throw HostError("the datum shift from " + from->Name() + " to " + to->Name() +
                                    " needs grid files, which are not supported");
                case ConversionProblem::kUnknownDatum:
                    HostLog("a datum of " + from->Name() + " or " + to->Name() +
                            " is not in the datum table: WGS 1984's numbers stand in");
                    return;
                case ConversionProblem::kUnknownSystem:
                    break;
            }
        }
        // A system our reader cannot use: OSR and PROJ project.
        m_from.reset();
        m_to.reset();
        m_src = NewOsr(from->Text());
        m_dst = NewOsr(to->Text());
        // A null transformation throws here, so Project never runs the OSR branch without one.
        m_transform = OCTNewCoordinateTransformation(m_src, m_dst);
        if (!m_transform)
            throw HostError("no transformation from " + from->Name() + " to " + to->Name());
    }
    // Each OSR/OCT handle is destroyed only if it was created. The CCoordSys objects go with their
    // shared pointers.
    ~Projector() {
        if (m_transform) OCTDestroyCoordinateTransformation(m_transform);
        if (m_src) OSRDestroySpatialReference(m_src);
        if (m_dst) OSRDestroySpatialReference(m_dst);
    }
    // Copying is refused because two copies would destroy the same raw OSR handles.
    Projector(const Projector&) = delete;
    Projector& operator=(const Projector&) = delete;

    // False when a vertex falls outside the target's range.
    bool Project(HostGeometry& g) {
        // This path converts one vertex at a time and stops at the first NaN. Vertices before that
        // one are already rewritten, so after a false return the geometry is partly projected and
        // must not be used; Convert drops it.
        if (m_from) {
            for (HostPoint& p : g.points) {
                double x, y;
                m_from->ConvertTo(p.x, p.y, m_to.get(), &x, &y);
                if (std::isnan(x) || std::isnan(y)) return false;
                p = {x, y};
            }
        } else if (m_transform && !g.points.empty()) {
            // The coordinate buffers are members reused across calls, so one allocation serves
            // many features. For a three-vertex shape, m_x, m_y and m_ok each hold three entries.
            m_x.resize(g.points.size());
            m_y.resize(g.points.size());
            for (size_t i = 0; i < g.points.size(); ++i) {
                m_x[i] = g.points[i].x;
                m_y[i] = g.points[i].y;
            }
            m_ok.assign(g.points.size(), 0);
            // Z is passed as null, so only x and y are transformed; the geometry's z and m values
            // are left untouched. A zero success flag, or a non-finite result for any vertex,
            // fails the whole geometry.
            OCTTransformEx(m_transform, static_cast<int>(g.points.size()), m_x.data(), m_y.data(),
                           nullptr, m_ok.data());
            for (size_t i = 0; i < g.points.size(); ++i) {
                if (!m_ok[i] || !std::isfinite(m_x[i]) || !std::isfinite(m_y[i])) return false;
                g.points[i] = {m_x[i], m_y[i]};
            }
        }
        return true;
    }

private:
    // Accepts any text that OSRSetFromUserInput understands. On failure the handle is destroyed
    // before the throw, and the message quotes at most the first 80 characters of the text.
    static OGRSpatialReferenceH NewOsr(const std::string& text) {
        EnsureGdal();
        OGRSpatialReferenceH s = OSRNewSpatialReference(nullptr);
        if (OSRSetFromUserInput(s, text.c_str()) != OGRERR_NONE) {
            OSRDestroySpatialReference(s);
            throw HostError("a coordinate system that cannot be read: " + text.substr(0, 80));
        }
        // Traditional GIS order keeps x as easting or longitude, matching the x,y of shapefile
        // points whatever axis order the system's definition declares.
        OSRSetAxisMappingStrategy(s, OAMS_TRADITIONAL_GIS_ORDER);
        return s;
    }

    std::shared_ptr<CCoordSys> m_from, m_to;
    OGRSpatialReferenceH m_src = nullptr, m_dst = nullptr;
    OGRCoordinateTransformationH m_transform = nullptr;
    std::vector<double> m_x, m_y;
    std::vector<int> m_ok;
};

// Compares field names ASCII-wise, ignoring case, and rejects unequal lengths first: "NAME" and
// "name" match, "Name" and "Names" do not.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Attribute fields are the ones that carry row values. Object-id and geometry fields are excluded
// by fieldType, and also by the raw type letters 'G' and 'I', so a field marked either way is kept
// out of the feed.
bool IsAttribute(const HostField& f) {
    return f.fieldType != kFieldOID && f.fieldType != kFieldGeometry && f.type != 'G' &&
           f.type != 'I';
}

// Called right after a failed file step, while the system error is still current. An empty system
// message is replaced by a fixed sentence, so the thrown text is never blank.
std::string LastErrorText() {
    const WString t = fs::ErrorText(fs::GetLastError());
    return t.empty() ? std::string("a file could not be moved") : text::ToUtf8(t);
}

}  // namespace

HostConversionReport FeatureDataConverter::Convert(
    std::shared_ptr<IHostName> input, const IHostSpatialFilter* filter,
    const std::vector<int>* selection, std::shared_ptr<IHostName> output,
    const HostGeometryDef& geometryDef, const std::vector<HostField>& fields, int flushInterval) {
    HostFaults::Check("IHostFeatureDataConverter::Convert");
    if (!input || !output) throw HostError("no input or output name");
    // Only the output factory is restricted; the input may come from any factory
    // OpenNamedFeatureClass accepts.
    if (output->FactoryProgId() != kShapefileWorkspaceFactory)
        throw HostError("output goes to shapefiles only");
    const std::string folder = output->PathName();
    const std::string name = output->Name();
    if (name.empty()) throw HostError("no output name");
    // A file that survived the export's deletion must never be mixed with new data.
    if (fs::Exists(ShapefileDevicePath(folder, name, ".shp"))) throw HostError("output exists");

    // The datum table is settled before the Projector below looks up either system.
    EnsureDatumTable();
    auto source = OpenNamedFeatureClass(*input);
    const HostGeometryDef sourceDef = source->GeometryDef();
    HostGeometryDef def = geometryDef;
    // A shape type of 0 means "as the source". Z and M always follow the final shape type,
    // whatever the caller set: asking for type 0 from a PolylineZ source yields hasZ true.
    if (def.shapeType == 0) def.shapeType = sourceDef.shapeType;
    def.hasZ = ShapeTypeHasZ(def.shapeType);
    def.hasM = ShapeTypeHasM(def.shapeType);
    // Code-page details are inherited only when the caller gave neither a driver id nor a
    // code-page file, so a value given alone is kept.
    if (def.languageDriverId == 0 && def.codePageFile.empty()) {
        def.languageDriverId = sourceDef.languageDriverId;
        def.codePageFile = sourceDef.codePageFile;
    }
    // Built before any file is touched, so an unsupported datum shift or an unreadable system
    // throws while there is nothing to clean up.
    Projector projector(sourceDef.reference, def.reference);
    const ShapeTest test(filter);

    // The output's fields, each fed by its source field: by position when
    // the lists match (a checked copy), else by name.
    std::vector<HostField> outFields;
    // A geometry field keeps the caller's name and gets the final definition; with several, the
    // last one's name is used. If the caller listed none, one named "Shape" is appended, so the
    // output always has a geometry field.
    std::string shapeField = "Shape";
    bool haveShape = false;
    for (const HostField& f : fields) {
        HostField g = f;
        if (!IsAttribute(f) && (f.fieldType == kFieldGeometry || f.type == 'G')) {
            g.geometryDef = std::make_shared<HostGeometryDef>(def);
            shapeField = f.name;
            haveShape = true;
        }
        outFields.push_back(std::move(g));
    }
    if (!haveShape) {
        HostField g;
        g.name = shapeField;
        g.type = 'G';
        g.fieldType = kFieldGeometry;
        g.geometryDef = std::make_shared<HostGeometryDef>(def);
        outFields.push_back(std::move(g));
    }
    const std::vector<HostField> sourceFields = source->Fields();
    std::vector<int> sourceAttrs, outAttrs;
    for (size_t i = 0; i < sourceFields.size(); ++i)
        if (IsAttribute(sourceFields[i])) sourceAttrs.push_back(static_cast<int>(i));
    for (size_t i = 0; i < outFields.size(); ++i)
        if (IsAttribute(outFields[i])) outAttrs.push_back(static_cast<int>(i));
    std::vector<int> feed(outFields.size(), -1);
    // Equal attribute counts are enough for a positional mapping, even when the names differ:
    // output attribute k takes source attribute k. Otherwise each output attribute takes the
    // source field of the same name, ignoring case, with the last match winning. An output
    // attribute with no match stays -1 and is written empty.
    const bool positional = sourceAttrs.size() == outAttrs.size();
    for (size_t k = 0; k < outAttrs.size(); ++k) {
        if (positional) {
            feed[static_cast<size_t>(outAttrs[k])] = sourceAttrs[k];
            continue;
        }
        for (int s : sourceAttrs)
            if (SameName(sourceFields[static_cast<size_t>(s)].name,
                         outFields[static_cast<size_t>(outAttrs[k])].name))
                feed[static_cast<size_t>(outAttrs[k])] = s;
    }

    // Selection is by object id. A non-null empty vector selects nothing, while a null pointer
    // selects every feature.
    std::unordered_set<int> selected;
    if (selection) selected.insert(selection->begin(), selection->end());

    // The temporary class lives in the target's folder, so the final renames stay within one
    // directory.
    const std::string temp = name + "~new";
    auto removeTemp = [&] {
        for (const WChar* ext : kShapefileFiles)
            fs::DeleteFile(ShapefileDevicePath(folder, temp, ext));
    };
    removeTemp();  // leftovers of a run that ended half-way
    HostConversionReport report;
    try {
        {
            // Insert(true) gives a buffered cursor, so rows are pushed out only at each Flush.
            // That happens every flushInterval features, or every 1000 when flushInterval is not
            // positive.
            auto target =
                OpenShapefileWorkspace(folder)->CreateFeatureClass(temp, outFields, shapeField);
            auto inserter = target->Insert(true);
            HostFeature out = target->CreateFeatureBuffer();
            auto cursor = source->Search(nullptr, true);
            std::vector<uint8_t> storage;
            const int every = flushInterval > 0 ? flushInterval : 1000;
            int pending = 0;
            // The recycling cursor reuses one feature object, so f is valid only until the next
            // NextFeature call; its shape is moved into out rather than copied.
            while (HostFeature* f = cursor->NextFeature()) {
                // The selection test comes first, so an unselected feature is never reported, even
                // when it is unreadable.
                if (selection && !selected.count(f->oid)) continue;
                if (f->unreadable) {
                    report.notRead.push_back(f->oid);
                    continue;
                }
                if (f->shape.shapeType == 0) {
                    report.noShape.push_back(f->oid);
                    continue;
                }
                if (!projector.Project(f->shape)) {
                    report.notProjected.push_back(f->oid);
                    continue;
                }
                if (!test.Any() && !test.Passes(RecordOfGeometry(f->shape, storage))) continue;
                out.shape = std::move(f->shape);
                // The points are kept but the record is relabelled with the output type.
                out.shape.shapeType = def.shapeType;
                // Every output slot is refilled for each feature. A slot with no feed, or with a
                // source index past the row, gets an empty value; this includes the geometry
                // field's slot.
                for (size_t i = 0; i < feed.size(); ++i)
                    out.values[i] = feed[i] >= 0 && static_cast<size_t>(feed[i]) < f->values.size()
                                        ? f->values[static_cast<size_t>(feed[i])]
                                        : HostValue();
                inserter->InsertFeature(out);
                ++report.written;
                if (++pending >= every) {
                    inserter->Flush();
                    pending = 0;
                }
            }
            // A last Flush pushes the final partial batch. The cursor, the inserter and the class
            // are then closed in that order.
            inserter->Flush();
            cursor.reset();
            inserter.reset();
            CloseShapefileClass(target);
        }  // every handle on the temporary files is closed here

        // The complete files take their names together; what an earlier
        // export left beside the target (a code page, an index) goes with
        // the same step, so it can never describe the new table.
        fs::RenameSet swap;
        for (const WChar* ext : kShapefileFiles) {
            const WString from = ShapefileDevicePath(folder, temp, ext);
            const WString to = ShapefileDevicePath(folder, name, ext);
            // A failing step throws before Commit, so the catch below removes the temporary files.
            const bool ok = fs::Exists(from) ? swap.Replace(from, to) : swap.SetAside(to);
            if (!ok)
                throw HostError("the output could not be moved into place: " + LastErrorText());
        }
        // The files are in place once committed; a file set aside that
        // cannot be deleted stays beside them under its "~old" name.
        if (!swap.Commit())
            HostLog("an old file beside " + name + " could not be deleted: " + LastErrorText());
    } catch (const HostError&) {
        // A HostError passes through unchanged. Any other standard exception is rethrown as a
        // HostError carrying its message. Both go through the same cleanup.
        removeTemp();
        throw;
    } catch (const std::exception& e) {
        removeTemp();
        throw HostError(e.what());
    }
    return report;
}

}  // namespace host
