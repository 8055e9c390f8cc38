/*
 * Drives a multi-pane export wizard as a model. Navigate moves m_pane, runs the step for that
 * move, then sets which of Back, Next and Finish are enabled and where focus goes, calling Changed
 * afterwards. Entering pane 1 fills the layer list from the map's layers and checks that the map
 * has a projection. Finish on the second-to-last pane runs RunExport, which exports the checked
 * layers, their symbology, the optional map file and a summary while advancing a progress count.
 * Act turns named actions into these calls and gates most of them by pane.
 */
#include "desktop/tools/wizard_model.h"

#include <sys/stat.h>

#include <set>

#include "desktop/tools/common.h"
#include "desktop/tools/export_data.h"
#include "desktop/tools/export_map.h"
#include "desktop/tools/export_summary.h"
#include "desktop/tools/export_symbology.h"
#include "platform/text/text.h"

namespace zntools8 {
namespace {

constexpr const char kCrLf[] = "\r\n";

// True only when stat succeeds and reports a directory, so a missing path gives false.
bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Drops every '&' accelerator marker, so "&Finish" compares equal to "Finish".
std::string Plain(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '&') out += c;
    return out;
}

}  // namespace

const char* const WizardModel::kIntroduction =
    "This wizard creates a Zarnip Map (.znm) using the layers in the current map. You can select "
    "the layers to export, as well as the map extent of the output Zarnip Map. All feature layers "
    "are exported as shapefiles, and all image layers are exported as MrSID files. The symbology "
    "of feature layers is exported into Zarnip Layer files (.znl) associated with the output "
    "shapefiles.";
const char* const WizardModel::kProjectionNote =
    "Note: All image layers need to be in the same coordinate system as the data frame. Image "
    "layers are not projected on export.";
// Each option's index is the extent type: RunExport treats 2, "Selected features", as keeping only
// feature layers that have a selection.
const char* const WizardModel::kExtentOptions[3] = {"Full layer extent", "Current map extent",
                                                    "Selected features"};

WizardModel::WizardModel(host::IHostApplication& app, std::shared_ptr<host::IHostMap> map,
                         std::vector<std::shared_ptr<host::IHostLayer>> layers)
    : m_app(app), m_ui(app.Ui()), m_map(std::move(map)), m_layers(std::move(layers)) {}

std::string WizardModel::ButtonText(int button) const {
    static const char* kTexts[] = {"< Back", "Next >", "&Finish", "Cancel"};
    // Once m_finishReadsOk is set, the Finish button reads "&OK", and Act then matches "OK"
    // instead of "Finish". The index must be 0 to 3.
    if (button == kFinish && m_finishReadsOk) return "&OK";
    return kTexts[button];
}

void WizardModel::SetChecked(size_t index, bool checked) {
    // An index past the last entry is ignored; a tick moves focus to the Next button.
    if (index >= m_entries.size()) return;
    m_entries[index].checked = checked;
    m_focus = "next";
}

void WizardModel::SetExportMap(bool on) {
    m_exportMap = on;
    if (on) m_focus = "mapname";
}

void WizardModel::Navigate(int button) {
    // Indices outside 0 to 3 and disabled buttons are ignored; Cancel closes without changing the
    // pane.
    if (button < 0 || button > 3 || !m_enabled[button]) return;
    if (button == kCancel) {
        Close();
        return;
    }
    // The pane moves before the step runs, so NextStep sees the pane just entered, and RunExport
    // decrements it back when validation fails so the user stays where they were.
    m_pane += (button == kNext || button == kFinish) ? 1 : -1;
    if (button == kBack) {
        m_cameForward = false;
    } else if (button == kNext) {
        m_cameForward = true;
        NextStep();
        // When the step ended the wizard (m_finished set), the button states are left untouched.
        if (m_finished) return;
    } else {
        // Finish pressed on the last pane, where it reads OK, moves past that pane and closes
        // instead of exporting again.
        if (m_pane == kPanes) {
            Close();
            return;
        }
        RunExport();
        if (m_finished) return;
    }
    auto set = [&](bool back, bool next, bool finish) {
        m_enabled[kBack] = back;
        m_enabled[kNext] = next;
        m_enabled[kFinish] = finish;
    };
    // On the last pane only Finish is enabled, and it reads OK when the pane was reached going
    // forward; going Back to the pane before it restores the Finish label.
    if (m_pane == kPanes - 1) {
        set(false, false, true);
        if (m_cameForward) m_finishReadsOk = true;
    } else if (m_pane == kPanes - 2) {
        set(true, false, true);
        if (!m_cameForward) m_finishReadsOk = false;
        m_focus = "folder";
    } else if (m_pane == 1) {
        set(false, true, false);
        m_focus = "next";
    } else if (m_pane == 0) {
        set(false, true, false);
    } else {
        set(true, true, false);
    }
    Changed();
}

void WizardModel::NextStep() {
    // Only entering pane 1 rebuilds the entries, each taking a layer's name and its visibility as
    // the initial tick, so earlier ticks are lost when the user goes back to pane 0 and returns.
    if (m_pane != 1) return;
    m_entries.clear();
    for (const auto& layer : m_layers) m_entries.push_back({layer->Name(), layer->Visible()});
    auto reference = m_map->SpatialReference();
    // A missing reference, or one named "Unknown", shows the projection error and closes the
    // wizard.
    if (!reference || reference->Name() == "Unknown") {
        m_ui.MessageBox("Error",
                        std::string("A projection has not been set in Pellum.") + kCrLf +
                            "Please set a projection before running the wizard." + kCrLf +
                            "(Right-click on data frame, and select the" + kCrLf +
                            "Coordinate System tab)",
                        host::PromptIcon::Stop, host::PromptButtons::Ok);
        Close();
    }
}

void WizardModel::BrowseFolder() {
    try {
        std::string path = zntools8::BrowseForFolder(m_ui, "");
        // A chosen path that does not exist yet and has printable characters is created. If mkdir
        // fails the path is dropped, and any exception from the dialog clears the folder text.
        if (!path.empty() && !IsFolder(path) && !FilterPrintable(path).empty()) {
            if (::mkdir(path.c_str(), 0777) != 0) path.clear();
        }
        m_folderText = path;
    } catch (const std::exception&) {
        m_folderText.clear();
    }
    Changed();
}

void WizardModel::Step(const char* caption) {
    // A null caption keeps the current caption; each call adds one to the progress value.
    if (caption) m_progressCaption = caption;
    ++m_progressValue;
    Changed();
}

void WizardModel::RunExport() {
    m_ui.SetWaitCursor(true);
    if (m_folderText.empty()) {
        // Undoes the increment Navigate made, so the wizard stays on the pane with the folder box.
        --m_pane;
        m_ui.MessageBox("Output Folder", "Please specify an output folder",
                        host::PromptIcon::Information, host::PromptButtons::Ok);
        m_focus = "folder";
        m_ui.SetWaitCursor(false);
        return;
    }
    if (m_exportMap && m_mapNameText.empty()) {
        --m_pane;
        m_ui.MessageBox("Export Map", "Please specify the name of the Zarnip Map file",
                        host::PromptIcon::Information, host::PromptButtons::Ok);
        m_focus = "mapname";
        m_ui.SetWaitCursor(false);
        return;
    }
    try {
        const std::string folder = m_folderText;
        const std::string mapName = CleanName(m_mapNameText, true);
        m_progressVisible = true;
        m_progressCaption = "Processing...";
        Changed();

        std::vector<std::shared_ptr<host::IHostLayer>> checked;
        // Entries and layers share indices, because NextStep builds one entry per layer; the loop
        // stops at the shorter list.
        for (size_t i = 0; i < m_entries.size() && i < m_layers.size(); ++i) {
            if (!m_entries[i].checked) continue;
            const auto& layer = m_layers[i];
            if (m_extentType == 2) {
                auto feature = std::dynamic_pointer_cast<host::IHostFeatureLayer>(layer);
                if (!feature || feature->SelectionCount() < 1) continue;
            }
            checked.push_back(layer);
        }
        m_progressValue = 0;
        // One step for each checked layer, plus the four Step calls that follow: symbology, map,
        // summary and the final one.
        m_progressMax = static_cast<int>(checked.size()) + 4;

        // The layers, through one exporter that keeps the replace answers.
        m_progressCaption = "Exporting shapefiles and images";
        Changed();
        ExportData data(m_app);
        std::vector<std::shared_ptr<host::IHostFeatureLayer>> features;
        std::vector<std::shared_ptr<host::IHostRasterLayer>> images;
        // The map file lists the layers written and those whose older
        // output the user kept. A layer that wrote nothing (refused, failed)
        // would name a file that is not there, which the handheld reports
        // when it opens the map; a dataset is named once.
        // Dataset names compare as the handheld's file names do, without
        // regard to letter case.
        std::vector<std::shared_ptr<host::IHostLayer>> listed;
        std::set<WString> datasets;
        auto list = [&](const std::shared_ptr<host::IHostLayer>& layer, const char* extension) {
            // The key is the upper-cased name with its extension, so layers "Roads" and "ROADS"
            // both map to "ROADS.SHP" and only the first is listed; a feature layer and an image
            // layer with the same name differ by extension.
            if (datasets.insert(text::ToUpper(text::FromUtf8(layer->Name() + extension))).second)
                listed.push_back(layer);
        };
        std::set<const host::IHostLayer*> exportedFeatures;
        for (const auto& layer : checked) {
            try {
                if (auto f = std::dynamic_pointer_cast<host::IHostFeatureLayer>(layer)) {
                    auto out = data.ExportToShapefile(*m_map, f, folder, m_extentType);
                    if (out) features.push_back(out);
                    // Only layers that wrote new output get symbology; a layer whose older output
                    // was kept is listed in the map, but its layer file is not rewritten.
                    if (out) exportedFeatures.insert(layer.get());
                    if (out || data.KeptOlderOutput()) list(layer, ".shp");
                } else if (auto r = std::dynamic_pointer_cast<host::IHostRasterLayer>(layer)) {
                    auto out = data.ExportToJPEG(*m_map, r, folder);
                    if (out) images.push_back(out);
                    if (out || data.KeptOlderOutput()) list(layer, ".sid");
                }
            } catch (const std::exception& e) {
                // One failing layer ends the layer exports; the run goes on.
                m_ui.MessageBox("Zarnip Map Wizard", e.what(), host::PromptIcon::Stop,
                                host::PromptButtons::Ok);
                break;
            }
            Step(nullptr);
        }

        // The symbology of the feature layers exported.
        Step("Exporting symbology");
        ExportSymbology symbology(m_ui);
        for (const auto& layer : checked) {
            if (!exportedFeatures.count(layer.get())) continue;
            const std::string name = layer->Name();
            try {
                // Each layer's field renames, looked up by its name, are set before its layer file
                // is written; a failure shows a message for that layer and the loop goes on.
                symbology.SetFieldRenames(data.FieldRenames(name));
                symbology.ExportLayer(*m_map, layer, folder);
            } catch (const std::exception&) {
                m_ui.MessageBox("Export Symbology",
                                "The symbology for " + name + " could not be exported.",
                                host::PromptIcon::Stop, host::PromptButtons::Ok);
            }
        }
        // Copied after all layers are done, so the symbol list already holds the default marker
        // font when no layer recorded one.
        const std::vector<std::string> symbolFonts = symbology.GetSymbolFonts();
        const std::vector<std::string> labelFonts = symbology.GetLabelFonts();

        Step("Exporting map");
        // The map file is written only when it was asked for and at least one layer wrote new
        // output; it then lists the kept older outputs as well.
        if (m_exportMap && (!features.empty() || !images.empty()))
            zntools8::ExportMap(m_app, *m_map, listed, OutputPath(folder, mapName));

        Step("Creating summary");
        SummaryInput in;
        in.outputFolder = folder;
        in.mapName = mapName;
        if (m_exportMap && features.empty() && images.empty())
            in.mapNotWritten = "no layer was exported";
        in.map = m_map;
        in.featureLayers = features;
        in.imageLayers = images;
        in.labelFonts = labelFonts;
        in.symbolFonts = symbolFonts;
        m_summary = BuildSummary(in);
        // A run that wrote nothing because the user kept every older output
        // leaves that output's summary as it was, with its layers and map.
        const bool keptEverything = features.empty() && images.empty() && !listed.empty();
        std::string error;
        // The summary file is written in m_codePage; a failure is reported but does not stop the
        // run.
        if (!keptEverything && !WriteSummaryFile(folder, m_summary, m_codePage, &error))
            m_ui.MessageBox("Error",
                            std::string("Could not write the summary to a file: ") + kCrLf + error,
                            host::PromptIcon::Stop, host::PromptButtons::Ok);
        Step(nullptr);
    } catch (const std::exception& e) {
        // Any other exception ends the wizard after the message.
        m_ui.MessageBox("Error",
                        std::string("An error occurred in the wizard: ") + kCrLf + e.what(),
                        host::PromptIcon::Stop, host::PromptButtons::Ok);
        m_ui.SetWaitCursor(false);
        Close();
        return;
    }
    m_ui.SetWaitCursor(false);
}

std::string WizardModel::Describe() const {
    return std::string("intro: ") + kIntroduction + "\nnote: " + kProjectionNote +
           "\nbuttons: < Back|Next >|&Finish|Cancel\n";
}

bool WizardModel::Act(const std::string& action, const std::string& argument) {
    // Returns true when the action was taken. A press matches a button label with or without its
    // '&', and a disabled button is refused.
    if (action == "press") {
        for (int b = 0; b < 4; ++b) {
            if (argument == ButtonText(b) || argument == Plain(ButtonText(b))) {
                if (!m_enabled[b]) return false;
                Navigate(b);
                return true;
            }
        }
        // The map export checkbox and the folder browse button are accepted only on pane 2.
        if (argument == "Export map file" && m_pane == 2) {
            SetExportMap(!m_exportMap);
            return true;
        }
        if (argument == "folder" && m_pane == 2) {
            BrowseFolder();
            return true;
        }
        return false;
    }
    if (action == "tick") {
        const std::string prefix = "lvwLayers=";
        if (m_pane != 1 || argument.compare(0, prefix.size(), prefix) != 0) return false;
        const std::string name = argument.substr(prefix.size());
        for (size_t i = 0; i < m_entries.size(); ++i) {
            // Names are matched exactly, and only the first entry with that name toggles.
            if (m_entries[i].name == name) {
                SetChecked(i, !m_entries[i].checked);
                return true;
            }
        }
        return false;
    }
    if (action == "choose") {
        if (m_pane != 1) return false;
        for (int i = 0; i < 3; ++i) {
            if (argument == kExtentOptions[i]) {
                SetExtentType(i);
                return true;
            }
        }
        return false;
    }
    if (action == "type") {
        const size_t eq = argument.find('=');
        // The argument is split at its first '=', so "txtMapName=a=b" types "a=b"; the map name
        // box takes text only while map export is on.
        if (m_pane != 2 || eq == std::string::npos) return false;
        const std::string box = argument.substr(0, eq), value = argument.substr(eq + 1);
        if (box == "txtFolderName") {
            SetFolderText(value);
            return true;
        }
        if (box == "txtMapName" && m_exportMap) {
            SetMapNameText(value);
            return true;
        }
        return false;
    }
    // Escape, or a close with no argument, goes to Cancel through Navigate and reports true even
    // when Navigate ignores a disabled Cancel.
    if ((action == "key" && argument == "Escape") || (action == "close" && argument.empty())) {
        Navigate(kCancel);
        return true;
    }
    return false;
}

}  // namespace zntools8
