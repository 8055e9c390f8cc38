/*
 * Builds the handheld's map document as an XML tree and saves it as mapName + ".znm". The tree
 * holds a MAP element with the map's title, a PROPERTIES element with the active view's visible
 * extent and the map's coordinate system text, and one LAYER per non-null layer giving its
 * visibility and dataset file name. The tree is held by a unique_ptr whose DocFree deleter frees
 * it on every exit: normal return, the early return when the user declines to overwrite, and any
 * exception from the host or the save.
 */
#include "desktop/tools/export_map.h"

#include <libxml/tree.h>

#include "desktop/tools/xml_utilities.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace zntools8 {
namespace {

struct DocFree {
    void operator()(xmlDocPtr d) const { xmlFreeDoc(d); }
};

// Converts through the platform's double-to-text routine, then to the UTF-8 that libxml2
// attributes take.
std::string Number(double v) {
    return text::ToUtf8(text::DoubleToText(v));
}

// Strips spaces only, not tabs or line breaks; a string of spaces alone gives "". Example: "  ab c
// " gives "ab c".
std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The dataset file the wizard writes for the layer.
std::string DatasetName(const host::IHostLayer& layer) {
    // Feature is tested before raster. Example: a feature layer "roads" gives "roads.shp", a
    // raster layer "ortho" gives "ortho.sid", and any other layer gives its bare name.
    const std::string name = layer.Name();
    if (layer.Is(host::LayerRole::Feature)) return name + ".shp";
    if (layer.Is(host::LayerRole::Raster)) return name + ".sid";
    return name;
}

}  // namespace

void ExportMap(host::IHostApplication& app, host::IHostMap& map,
               const std::vector<std::shared_ptr<host::IHostLayer>>& layers,
               const std::string& mapName) {
    std::unique_ptr<xmlDoc, DocFree> doc(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    if (!doc) throw ExportError("out of memory");
    xmlNodePtr root = NewElement(doc.get(), "Zarnip");
    xmlDocSetRootElement(doc.get(), root);
    xmlNodePtr mapElement = GetOrCreateChild(root, "MAP");
    // The handheld shows the title in its caption: the map's name, not
    // where the desktop keeps the file.
    const size_t folderEnd = mapName.find_last_of("/\\");
    // Example: "C:\maps\city" and "/home/maps/city" both give "city"; a name with no separator is
    // used whole.
    SetAttributeUnlessDefault(
        mapElement, "name",
        folderEnd == std::string::npos ? mapName : mapName.substr(folderEnd + 1));

    xmlNodePtr properties = GetOrCreateChild(mapElement, "PROPERTIES");
    xmlNodePtr envelope = GetOrCreateChild(properties, "ENVELOPE");
    const host::HostEnvelope extent = app.Document()->ActiveView()->VisibleExtent();
    SetAttributeUnlessDefault(envelope, "minx", Number(extent.LowerLeft().x));
    SetAttributeUnlessDefault(envelope, "miny", Number(extent.LowerLeft().y));
    SetAttributeUnlessDefault(envelope, "maxx", Number(extent.UpperRight().x));
    SetAttributeUnlessDefault(envelope, "maxy", Number(extent.UpperRight().y));
    // The save escapes it with the handheld's entities, as its own map
    // documents carry the text.
    std::string wkt;
    if (auto reference = map.SpatialReference()) wkt = Trim(reference->Text());
    xmlNodePtr coordSys = GetOrCreateChild(properties, "COORDSYS");
    SetAttributeUnlessDefault(coordSys, "string", wkt);

    for (const auto& layer : layers) {
        // Null entries are skipped, so the document can hold fewer LAYER elements than
        // layers.size().
        if (!layer) continue;
        xmlNodePtr layerElement = AppendElement(mapElement, "LAYER");
        SetBoolAttribute(layerElement, "visible", layer->Visible());
        xmlNodePtr dataset = AppendElement(layerElement, "DATASET");
        SetAttributeUnlessDefault(dataset, "name", DatasetName(*layer));
    }

    const std::string path = mapName + ".znm";
    const WString device = fs::DevicePathFromHost(path);
    // The prompt appears only when the host path has a device form and that file exists; a path
    // with no device form goes straight to the save.
    if (!device.empty() && fs::Exists(device)) {
        const host::PromptAnswer answer =
            app.Ui().MessageBox("File Exists", path + " Exists.\r\nOverwrite?",
                                host::PromptIcon::Question, host::PromptButtons::YesNo);
        if (answer != host::PromptAnswer::Yes) return;
    }
    SaveXmlDocument(doc.get(), path, false);
}

}  // namespace zntools8
