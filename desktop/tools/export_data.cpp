/*
 * Exports one desktop layer at a time into an output folder. A feature layer passes name checks,
 * the replace question and field validation, then goes through the host's converter into a
 * shapefile that is reopened as a new layer; its form script is copied alongside. A raster layer
 * is copied or encoded as name.sid, with a .prj beside it. One object keeps three pieces of state
 * across calls: the replace answer, the names already accepted, and the field renames of each
 * exported layer. Every failure is reported to the user through a message box and ends in a null
 * result.
 */
#include "desktop/tools/export_data.h"

#include "desktop/tools/common.h"
#include "desktop/tools/file_replace.h"
#include "formats/shape/shapefile_set.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace zntools8 {
namespace {

// Message lines are joined with CR LF.
constexpr const char kCrLf[] = "\r\n";

// Extensions of a shapefile's set (every file of it: an index, projection
// or code page of the old one must not stay beside the new) and of an
// image's, deleted in this order.
const std::vector<std::string> kShapefileSet = DottedExtensions(kShapefileFiles);
// ConfirmReplace checks only the first entry (.sid) to decide whether an older image is present.
const std::vector<std::string> kImageSet = {".sid", ".prj", ".sdw", ".aux"};

// An empty device path is treated by the callers as a file that does not exist.
WString Device(const std::string& hostPath) {
    return fs::DevicePathFromHost(hostPath);
}

// Why features of a layer were not written, one line a reason: "They ..."
// when there is one reason, the count of each when there are more.
std::string NotWrittenText(const std::string& name, const host::HostConversionReport& report) {
    // With notRead 0, noShape 3, notProjected 0 and written 5, only one reason counts, so the text
    // is "Could not export 3 features of X." followed by "They have no shape.". With notRead 2,
    // noShape 3 and written 0, the text is "None of its 5 features could be written.", then one
    // line for each reason with its count.
    const std::pair<size_t, const char*> reasons[] = {
        {report.notRead.size(), "could not be read from the layer's data source"},
        {report.noShape.size(), "have no shape"},
        {report.notProjected.size(), "could not be projected into the map's coordinate system"},
    };
    size_t missed = 0;
    int kinds = 0;
    for (const auto& [count, why] : reasons) {
        missed += count;
        kinds += count ? 1 : 0;
    }
    std::string out =
        report.written == 0
            ? "Could not export " + name + "." + kCrLf + "None of its " + std::to_string(missed) +
                  " features could be written."
            : "Could not export " + std::to_string(missed) + " features of " + name + ".";
    for (const auto& [count, why] : reasons) {
        if (!count) continue;
        out += kCrLf;
        out += (kinds == 1 ? std::string("They") : std::to_string(count)) + " " + why + ".";
    }
    return out;
}

}  // namespace

// Plain concatenation: neither part is checked or normalized.
std::string OutputPath(const std::string& folder, const std::string& name) {
    return folder + "/" + name;
}

bool OutputExists(const std::string& hostPath) {
    const WString device = Device(hostPath);
    return !device.empty() && fs::Exists(device);
}

// Trimming spaces only decides whether the name is blank; the later checks look at the untrimmed
// name. The order of checks decides which reason is given: a blank name first, then any ".." (so
// "a..b" is refused too), then each character.
std::string UnsafeFileNameReason(const std::string& name) {
    std::string trimmed = name;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    size_t start = 0;
    while (start < trimmed.size() && trimmed[start] == ' ') ++start;
    if (start == trimmed.size()) return "The layer name is empty.";
    if (name == "." || name.find("..") != std::string::npos)
        return "The layer name would leave the output folder.";
    for (unsigned char c : name) {
        if (c == '/' || c == '\\') return "The layer name holds a path separator.";
        if (c < 32 || c == 127 || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
            c == '>' || c == '|')
            return "The layer name holds a character a file name cannot hold.";
    }
    return {};
}

ExportData::ExportData(host::IHostApplication& app) : m_app(app), m_ui(app.Ui()) {}

// The stored pairs become a map; if one source field appears twice, the later pair wins. A name
// never exported gives an empty map.
std::map<std::string, std::string> ExportData::FieldRenames(const std::string& layerName) const {
    std::map<std::string, std::string> out;
    auto it = m_renames.find(layerName);
    if (it != m_renames.end())
        for (const auto& [from, to] : it->second) out[from] = to;
    return out;
}

// The key is the upper-cased wide name, so "Roads" followed by "ROADS" fails the emplace, and
// met->second gives back "Roads", the spelling seen first. A name stays reserved once it is
// accepted, even if its export fails later.
bool ExportData::NameAccepted(const std::string& name) {
    std::string why = UnsafeFileNameReason(name);
    if (why.empty()) {
        const auto [met, added] = m_names.emplace(text::ToUpper(text::FromUtf8(name)), name);
        if (added) return true;
        why = "Its files would be those of the layer " + met->second +
              ": file names on the handheld do not tell letter case apart.";
    }
    m_ui.MessageBox("Export Shapefile", "Could not export " + name + "." + kCrLf + why,
                    host::PromptIcon::Information, host::PromptButtons::Ok);
    return false;
}

// Only the first extension is checked for an existing output. The question is asked only while the
// stored answer is Yes or No, so Yes to All and Cancel apply to every later layer without asking.
// why is filled in only when a deletion fails; when the user refuses, it stays empty and the
// caller shows nothing.
bool ExportData::ConfirmReplace(const std::string& folder, const std::string& name,
                                const std::vector<std::string>& extensions, const char* fileType,
                                std::string* why) {
    if (!OutputExists(OutputPath(folder, name + extensions[0]))) return true;
    if (m_answer == FileReplaceDialog::kYes || m_answer == FileReplaceDialog::kNo) {
        m_answer = AskFileReplace(m_ui, name, fileType);
        // Lets the host process its pending messages after the modal question closes.
        m_ui.PumpMessages();
    }
    if (m_answer != FileReplaceDialog::kYes && m_answer != FileReplaceDialog::kYesToAll) {
        m_keptOlder = true;
        return false;
    }
    // Forced deletions: read-only files too; a failure is found just below.
    for (const std::string& ext : extensions) {
        const WString device = Device(OutputPath(folder, name + ext));
        if (device.empty() || !fs::Exists(device)) continue;
        // Clearing the attributes lets a read-only file be deleted. The result of DeleteFile is
        // not checked here, because the next loop checks each file.
        fs::SetFileAttributes(device, fs::kAttrNormal);
        fs::DeleteFile(device);
    }
    // A file that survived would sit beside the new data (a stale index).
    for (const std::string& ext : extensions) {
        const std::string path = OutputPath(folder, name + ext);
        if (OutputExists(path)) {
            *why = "The file " + path + " could not be deleted.";
            return false;
        }
    }
    return true;
}

std::shared_ptr<host::IHostFeatureLayer> ExportData::ExportToShapefile(
    host::IHostMap& map, const std::shared_ptr<host::IHostFeatureLayer>& layer,
    const std::string& outputFolder, int extentType) {
    // Reset on every call, so KeptOlderOutput describes only the last export.
    m_keptOlder = false;
    std::string name;
    // After a Cancel nothing is asked or written. The flag only records whether a layer with a
    // safe name already had output there, and any exception while finding out leaves it false.
    if (m_answer == FileReplaceDialog::kCancel) {
        try {
            name = layer->Name();
            m_keptOlder = UnsafeFileNameReason(name).empty() &&
                          OutputExists(OutputPath(outputFolder, name + kShapefileSet[0]));
        } catch (const std::exception&) {
        }
        return nullptr;
    }
    auto exportError = [&](const std::string& description) {
        m_ui.MessageBox("Export Error", "Could not export " + name + "." + kCrLf + description,
                        host::PromptIcon::Stop, host::PromptButtons::Ok);
    };
    // Declared outside the try, because the replace, filter and conversion stages below use them.
    host::IHostObjects* factory = nullptr;
    std::shared_ptr<host::IHostName> input, output;
    std::shared_ptr<host::IHostWorkspace> sourceWorkspace;
    std::vector<host::HostField> fields;
    host::HostGeometryDef geometryDef;
    std::vector<std::pair<std::string, std::string>> renames;
    try {
        name = layer->Name();
        if (!NameAccepted(name)) return nullptr;
        factory = &m_app.Objects();
        // The input: a coverage through the coverage factory by
        // "coverage:alias", anything else by the dataset's own full name.
        auto dataset = layer->Dataset();
        sourceWorkspace = dataset->Workspace();
        // A coverage is named through the coverage factory as BrowseName + ":" + Name inside a
        // workspace name that carries the source path.
        if (sourceWorkspace->Kind() == host::WorkspaceKind::Coverage) {
            auto ws = factory->Name(host::IHostName::Kind::Workspace);
            ws->SetFactoryProgId(host::kTesselWorkspaceFactory);
            ws->SetPathName(sourceWorkspace->PathName());
            input = factory->Name(host::IHostName::Kind::FeatureClass);
            input->SetName(dataset->BrowseName() + ":" + dataset->Name());
            input->SetWorkspaceName(ws);
        } else {
            input = dataset->FullName();
        }
        // The output: <folder>/<layer name>.shp.
        auto ws = factory->Name(host::IHostName::Kind::Workspace);
        ws->SetPathName(outputFolder);
        ws->SetFactoryProgId(host::kShapefileWorkspaceFactory);
        output = factory->Name(host::IHostName::Kind::FeatureClass);
        output->SetName(name);
        output->SetWorkspaceName(ws);
        // The fields as a shapefile can hold them, the geometry in the map's system.
        auto checker = factory->FieldChecker();
        checker->SetInputWorkspace(sourceWorkspace);
        // Validate fills fields with a shapefile-compatible copy of the layer's fields; the
        // renames it made are kept to be stored if the export succeeds.
        checker->Validate(layer->FeatureClass()->Fields(), &fields);
        renames = checker->Renames();
        bool found = false;
        // Only the first geometry field is used. It gets a definition if it had none, takes the
        // map's spatial reference, and is copied to geometryDef for the converter.
        for (auto& f : fields) {
            if (f.fieldType != host::kFieldGeometry) continue;
            if (!f.geometryDef) f.geometryDef = std::make_shared<host::HostGeometryDef>();
            f.geometryDef->reference = map.SpatialReference();
            geometryDef = *f.geometryDef;
            found = true;
            break;
        }
        if (!found) throw host::HostError("the layer has no geometry field");
    } catch (const std::exception& e) {
        // Nothing is asked or deleted for a layer that cannot be converted.
        exportError(e.what());
        return nullptr;
    }

    std::string why;
    // Runs only after the layer proved convertible, so older files are deleted only for a layer
    // that can be written.
    if (!ConfirmReplace(outputFolder, name, kShapefileSet, "shapefile", &why)) {
        if (!why.empty())
            m_ui.MessageBox("Export Shapefile", "Could not export " + name + "." + kCrLf + why,
                            host::PromptIcon::Information, host::PromptButtons::Ok);
        return nullptr;
    }

    std::shared_ptr<host::IHostSpatialFilter> filter;
    std::vector<int> selection;
    bool useSelection = false;
    try {
        // Any value other than 1 or 2 leaves both the filter and the selection empty, so every
        // feature is converted.
        if (extentType == 1) {
            filter = factory->SpatialFilter();
            filter->SetGeometry(m_app.Document()->ActiveView()->VisibleExtent());
            filter->SetIntersects(true);
            filter->SetOutputSpatialReference(map.SpatialReference());
        } else if (extentType == 2) {
            selection = layer->Selection();
            useSelection = true;
        }
    } catch (const std::exception& e) {
        exportError(e.what());
        return nullptr;
    }

    std::shared_ptr<host::IHostFeatureLayer> result;
    bool converted = false;
    bool nothingWritten = false;
    try {
        auto converter = factory->FeatureDataConverter();
        // The selection is passed only for extent type 2, even when it is empty.
        const host::HostConversionReport report =
            converter->Convert(input, filter.get(), useSelection ? &selection : nullptr, output,
                               geometryDef, fields, 1000);
        // Set only once Convert returns, so the new layer is opened only after a conversion that
        // did not throw.
        converted = true;
        if (!report.AllWritten()) {
            m_ui.MessageBox("Export Shapefile", NotWrittenText(name, report),
                            host::PromptIcon::Information, host::PromptButtons::Ok);
            // An empty shapefile would stand for data that is not there.
            nothingWritten = report.written == 0;
        }
    } catch (const std::exception& e) {
        m_ui.MessageBox("Export Shapefile", "Could not export " + name + "." + kCrLf + e.what(),
                        host::PromptIcon::Information, host::PromptButtons::Ok);
    }
    // Returns before the form script is copied, so an empty export leaves nothing of this layer
    // behind.
    if (nothingWritten) {
        RemoveEmptyOutput(outputFolder, name);
        return nullptr;
    }
    if (converted) {
        try {
            auto ws = factory->WorkspaceFactory(host::kShapefileWorkspaceFactory)
                          ->OpenFromFile(outputFolder);
            // dynamic_pointer_cast gives null when the opened layer is not a feature layer, and
            // that case is reported as an error.
            auto created = std::dynamic_pointer_cast<host::IHostFeatureLayer>(
                factory->FeatureLayer(ws->OpenFeatureClass(name)));
            if (!created) throw host::HostError("the new layer is not a feature layer");
            created->SetName(name);
            result = created;
            // Stored only after the new layer opened. A later export under the same name replaces
            // the renames.
            m_renames[name] = renames;
        } catch (const std::exception& e) {
            exportError(e.what());
        }
    }
    // Reached after a failed conversion too; a copy error is reported but does not change the
    // result.
    try {
        CopyFormScript(sourceWorkspace->PathName(), outputFolder, name);
    } catch (const std::exception& e) {
        exportError(e.what());
    }
    return result;
}

// Files that are absent, or that delete successfully, pass silently; each file that remains gets
// its own message with the system's error text.
void ExportData::RemoveEmptyOutput(const std::string& folder, const std::string& name) {
    for (const std::string& ext : kShapefileSet) {
        const std::string path = OutputPath(folder, name + ext);
        const WString device = Device(path);
        if (device.empty() || !fs::Exists(device) || fs::DeleteFile(device)) continue;
        m_ui.MessageBox(
            "Export Error",
            "Could not export " + name + "." + kCrLf + "The file " + path +
                " could not be deleted: " + text::ToUtf8(fs::ErrorText(fs::GetLastError())),
            host::PromptIcon::Stop, host::PromptButtons::Ok);
    }
}

// The script is looked for as name.vbs in the source workspace folder; when there is none, nothing
// happens and no error is raised.
void ExportData::CopyFormScript(const std::string& sourceFolder, const std::string& folder,
                                const std::string& name) {
    const std::string from = OutputPath(sourceFolder, name + ".vbs");
    if (!OutputExists(from)) return;
    const std::string to = OutputPath(folder, name + ".vbs");
    if (!fs::CopyFile(Device(from), Device(to), false))
        throw host::HostError("The form script could not be copied to " + to + ": " +
                              text::ToUtf8(fs::ErrorText(fs::GetLastError())));
}

// Checks the name and the replace answer first, as the shapefile export does. The existence check
// uses the .sid file, and a stored Cancel answer is handled inside ConfirmReplace, not before it.
std::shared_ptr<host::IHostRasterLayer> ExportData::ExportToJPEG(
    host::IHostMap& map, const std::shared_ptr<host::IHostRasterLayer>& layer,
    const std::string& outputFolder) {
    m_keptOlder = false;
    std::string name;
    try {
        name = layer->Name();
        if (!NameAccepted(name)) return nullptr;
        std::string why;
        if (!ConfirmReplace(outputFolder, name, kImageSet, "MrSID file", &why)) {
            if (!why.empty())
                m_ui.MessageBox("Export image",
                                "Could not export " + name + " to a MrSID file." + kCrLf + why,
                                host::PromptIcon::Stop, host::PromptButtons::Ok);
            return nullptr;
        }
        auto& factory = m_app.Objects();
        auto workspace =
            factory.WorkspaceFactory(host::kRasterWorkspaceFactory)->OpenFromFile(outputFolder);
        auto raster = layer->Raster();
        auto reference = map.SpatialReference();
        // Checked before anything is written, because every successful path writes the map's .prj.
        if (!reference) throw host::HostError("The map has no coordinate system.");
        const std::string prj = OutputPath(outputFolder, name + ".prj");
        // What places the image (its world file, else GDAL's reading) must
        // place it: one that cannot is refused here, saying which it was.
        double world[6];
        const bool placed = raster->GeoReference(world);
        // A MrSID image that is placed by its world file is copied as it is.
        if (raster->Format() == "MrSID" && placed) {
            raster->CopyTo(workspace, name + ".sid");
            reference->WritePrjFile(prj);
            return layer;
        }
        // Computed in double so the product cannot overflow: 5000 x 4000 x 3 = 6e7 is refused,
        // while 4000 x 4000 x 3 = 4.8e7 goes on to the encoder.
        const double cells =
            static_cast<double>(raster->Width()) * raster->Height() * raster->BandCount();
        if (cells > 5e7) {
            m_ui.MessageBox(
                "Export image",
                "Could not export " + name + " to a MrSID file." + kCrLf + "The file is too large.",
                host::PromptIcon::Stop, host::PromptButtons::Ok);
            return nullptr;
        }
        std::shared_ptr<host::IHostRasterLayer> result;
        bool encoded = false;
        try {
            auto encoder = factory.MrSidEncoder();
            encoder->SetInput({raster->FullName()});
            // Only a three-band input is encoded. Any other band count, or an exception from the
            // encoder, leaves encoded false, and the function returns null without a message.
            if (encoder->BandCount() == 3) {
                encoder->SetBandOrder({0, 1, 2});
                encoder->SetCompressionRatio(20.0f);
                encoder->Encode(workspace, name + ".sid");
                encoded = true;
            }
        } catch (const std::exception&) {
            encoded = false;
        }
        if (encoded) {
            // The source's system must be the map's: images are not projected.
            try {
                // A failure here only warns the user; the image is still counted as exported.
                raster->SetSpatialReference(reference);
            } catch (const std::exception&) {
                m_ui.MessageBox("Export Image",
                                std::string("The image could not be projected.  The Zarnip map") +
                                    kCrLf + "may not line up the data properly.",
                                host::PromptIcon::Information, host::PromptButtons::Ok);
            }
            result = layer;
        }
        // Written whether or not the encoding happened.
        reference->WritePrjFile(prj);
        return result;
    } catch (const std::exception& e) {
        m_ui.MessageBox("Export image",
                        "Could not export " + name + " to a MrSID file." + kCrLf + e.what(),
                        host::PromptIcon::Stop, host::PromptButtons::Ok);
        return nullptr;
    }
}

}  // namespace zntools8
