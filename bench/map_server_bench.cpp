// The map server client's own work, without the network: building the four
// requests, and decoding and parsing a large service information response
// and catalogue into their tables, beside libxml2 reading the same bytes:
// reading every attribute, and, for the service information, filling the
// same table as ours.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "crs/coord_sys.h"
#include "crs/wkt.h"
#include "map/layers/internet_layer.h"
#include "map/server/ombrix_connection.h"

namespace {

// A projected coordinate system in WKT, parsed once by BuildRequests; the projection made from it
// is turned back into WKT on every iteration, so that formatting is timed with the requests.
const WChar kProjected[] =
    u"PROJCS[\"WGS_1984_UTM_Zone_33N\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_"
    u"1984\","
    u"6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],"
    u"PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Easting\",500000.0],PARAMETER[\"False_"
    u"Northing\",0.0],"
    u"PARAMETER[\"Central_Meridian\",15.0],PARAMETER[\"Scale_Factor\",0.9996],PARAMETER[\"Latitude_"
    u"Of_Origin\",0.0],"
    u"UNIT[\"Meter\",1.0]]";

// Builds a service information response with one service envelope and `layers` LAYERINFO elements,
// each a polygon feature class with its own envelope. Each name holds a two-byte UTF-8 character,
// so decoding meets non-ASCII text, and the \r\n between elements gives both parsers whitespace
// text nodes to skip.
std::string ServiceInfo(int layers) {
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><OMBRXL version=\"1.1\"><RESPONSE><SERVICEINFO>"
        "<PROPERTIES><ENVELOPE minx=\"0\" miny=\"0\" maxx=\"240\" maxy=\"640\" /></PROPERTIES>\r\n";
    for (int i = 0; i < layers; ++i)
        s += "<LAYERINFO id=\"" + std::to_string(i) + "\" name=\"Layer \xC3\xA9 " +
             std::to_string(i) +
             "\" type=\"featureclass\" visible=\"true\" minscale=\"0\" maxscale=\"50000\"><FCLASS "
             "type=\"polygon\">"
             "<ENVELOPE minx=\"431000.5\" miny=\"5410000.25\" maxx=\"432000.75\" "
             "maxy=\"5411000.125\" />"
             "</FCLASS></LAYERINFO>\r\n";
    // With layers at 0 the result is still a complete document holding only the service envelope.
    return s + "</SERVICEINFO></RESPONSE></OMBRXL>";
}

// One SERVICE element per service, all of type ImageServer, so every row counts in ParseCatalogue.
std::string Catalogue(int services) {
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><OMBRXL "
        "version=\"1.1\"><RESPONSE><SERVICES>\r\n";
    for (int i = 0; i < services; ++i)
        s += "<SERVICE NAME=\"Service" + std::to_string(i) +
             "\" SERVICEGROUP=\"g\" ACCESS=\"PUBLIC\" TYPE=\"ImageServer\" DESC=\"Roads and "
             "rails\" GROUP=\"x\" "
             "STATUS=\"ENABLED\" />\r\n";
    return s + "</SERVICES></RESPONSE></OMBRXL>";
}

// Times only the building of the four request texts and the WKT formatting; the WKT parse and
// projection happen once, before the loop.
void BuildRequests(benchmark::State& state) {
    CWktCoordSys wkt;
    wkt.ParseWkt(kProjected);
    auto cs = wkt.CreateProjection();
    // The same envelope that every generated LAYERINFO carries.
    const CDoubleRect env(431000.5, 5410000.25, 432000.75, 5411000.125);
    for (auto _ : state) {
        const WString text = FormatWkt(*cs, false);
        benchmark::DoNotOptimize(COmbrixConnection::BuildClientServicesRequest());
        benchmark::DoNotOptimize(COmbrixConnection::BuildServiceInfoRequest());
        // DoNotOptimize keeps each returned request alive so building it cannot be dropped; the
        // arguments are fixed, so every iteration builds the same text.
        benchmark::DoNotOptimize(
            COmbrixConnection::BuildImageRequest(env, 240, 320, 0xFFFFFF, text.c_str(), nullptr));
        benchmark::DoNotOptimize(
            COmbrixConnection::BuildFeaturesRequest(u"3", env, nullptr, nullptr));
    }
}
BENCHMARK(BuildRequests);

// Times UTF-8 decoding, parsing into the node tree and ReadServiceInfo filling the table; response
// and info are made inside the loop, so their destruction is timed too, as xmlFreeDoc is on the
// libxml2 side.
void ParseServiceInfo(benchmark::State& state) {
    const std::string bytes = ServiceInfo(2000);
    for (auto _ : state) {
        CMapServerResponse response;
        response.Parse(text::FromUtf8(bytes));
        CInternetLayer::ServiceInfo info;
        WString message;
        CInternetLayer::ReadServiceInfo(response, info, message);
        benchmark::DoNotOptimize(info.subLayers.size());
    }
    // Throughput counts the UTF-8 input bytes, the same measure the libxml2 rows use on the same
    // input.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(ParseServiceInfo);

void ParseCatalogue(benchmark::State& state) {
    const std::string bytes = Catalogue(2000);
    for (auto _ : state) {
        CMapServerResponse response;
        response.Parse(text::FromUtf8(bytes));
        int rows = 0;
        // The generated catalogue always has RESPONSE and then SERVICES under the root, so the
        // chain reaches the service list.
        CXmlNode* services = response.GetRoot()->FindChild(u"RESPONSE")->FindChild(u"SERVICES");
        for (int i = 0; i < services->GetChildCount(); ++i) {
            const CXmlNode* s = services->GetChild(i);
            for (const WChar* name :
                 {u"NAME", u"SERVICEGROUP", u"ACCESS", u"DESC", u"GROUP", u"STATUS"})
                benchmark::DoNotOptimize(s->GetAttribute(name));
            // TYPE is lowered before comparing, so the match ignores case; with Catalogue(2000)
            // rows ends at 2000.
            rows += text::ToLower(s->GetAttribute(u"TYPE")) == u"imageserver";
        }
        benchmark::DoNotOptimize(rows);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(ParseCatalogue);

// libxml2 on the same bytes, reading the same attributes.
void Walk(xmlNode* node, int& count) {
    // Siblings are walked in the loop and children by recursion, so the depth of recursion follows
    // the element nesting, not the number of siblings.
    for (; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) {
            for (xmlAttr* a = node->properties; a; a = a->next) {
                // Each value is copied out and freed at once, so reading every attribute value is
                // part of the timed work.
                xmlChar* v = xmlNodeGetContent(a->children);
                ++count;
                xmlFree(v);
            }
        }
        Walk(node->children, count);
    }
}

// Each iteration parses, walks and frees the whole document.
void LibXml2(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        // XML_PARSE_NONET keeps libxml2 from fetching anything over the network while parsing.
        xmlDoc* doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                    XML_PARSE_NONET);
        int count = 0;
        Walk(xmlDocGetRootElement(doc), count);
        benchmark::DoNotOptimize(count);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
void LibXml2ServiceInfo(benchmark::State& state) {
    LibXml2(state, ServiceInfo(2000));
}
void LibXml2Catalogue(benchmark::State& state) {
    LibXml2(state, Catalogue(2000));
}
BENCHMARK(LibXml2ServiceInfo);
BENCHMARK(LibXml2Catalogue);

// libxml2 filling the table that ReadServiceInfo fills, as a client built on
// it would: the same elements and attributes, the numbers parsed, the texts
// kept as our strings.
const xmlNode* Child(const xmlNode* node, const char* name, bool recursive = false) {
    // Direct children are searched first; only when none matches and recursive is set does the
    // search go depth-first into each child in order, so a direct match wins over a deeper one. A
    // null node gives null.
    for (const xmlNode* c = node ? node->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE &&
            std::strcmp(reinterpret_cast<const char*>(c->name), name) == 0)
            return c;
    if (recursive)
        for (const xmlNode* c = node ? node->children : nullptr; c; c = c->next)
            if (const xmlNode* hit = Child(c, name, true)) return hit;
    return nullptr;
}

template <typename Use>
void WithProp(const xmlNode* node, const char* name, Use use) {
    // Hands use the attribute value, or null when the attribute is missing, then frees the copy.
    xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    use(v ? reinterpret_cast<const char*>(v) : nullptr);
    xmlFree(v);
}

// A missing attribute gives def; text strtod cannot read gives 0.
double PropDouble(const xmlNode* node, const char* name, double def) {
    double d = def;
    WithProp(node, name, [&](const char* v) { d = v ? std::strtod(v, nullptr) : def; });
    return d;
}

WString PropText(const xmlNode* node, const char* name) {
    WString w;
    WithProp(node, name, [&](const char* v) { w = v ? text::FromUtf8(v) : WString(); });
    return w;
}

// Compares without regard to case; a missing attribute is false.
bool PropIs(const xmlNode* node, const char* name, const char* value) {
    bool is = false;
    WithProp(node, name, [&](const char* v) { is = v && strcasecmp(v, value) == 0; });
    return is;
}

// A null element gives the default rectangle, and each missing coordinate becomes 0.
CDoubleRect Envelope(const xmlNode* e) {
    if (!e) return {};
    return CDoubleRect(PropDouble(e, "minx", 0), PropDouble(e, "miny", 0), PropDouble(e, "maxx", 0),
                       PropDouble(e, "maxy", 0));
}

void LibXml2ServiceInfoTable(benchmark::State& state) {
    const std::string bytes = ServiceInfo(2000);
    for (auto _ : state) {
        xmlDoc* doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                    XML_PARSE_NONET);
        const xmlNode* root = xmlDocGetRootElement(doc);
        CInternetLayer::ServiceInfo info;
        // PROPERTIES may lie anywhere below the root, but its ENVELOPE must be a direct child.
        const xmlNode* properties = Child(root, "PROPERTIES", true);
        info.extent = Envelope(Child(properties, "ENVELOPE"));
        const xmlNode* serviceInfo = Child(root, "SERVICEINFO", true);
        // Only direct LAYERINFO children are read; the whitespace text nodes fail the type test
        // and are skipped.
        for (const xmlNode* l = serviceInfo ? serviceInfo->children : nullptr; l; l = l->next) {
            if (l->type != XML_ELEMENT_NODE ||
                std::strcmp(reinterpret_cast<const char*>(l->name), "LAYERINFO") != 0)
                continue;
            InternetSubLayer sub;
            sub.id = PropText(l, "id");
            sub.name = PropText(l, "name");
            // A missing attribute counts as visible; otherwise only a value starting with 't'
            // does, so "false" is hidden.
            WithProp(l, "visible", [&](const char* v) { sub.visible = !v || v[0] == 't'; });
            sub.minScale = PropDouble(l, "minscale", 0);
            sub.maxScale = PropDouble(l, "maxscale", 0);
            // The recursive search is needed because the generated envelope sits inside FCLASS,
            // not directly under LAYERINFO.
            sub.envelope = Envelope(Child(l, "ENVELOPE", true));
            if (PropIs(l, "type", "featureclass")) {
                info.hasFeatureClass = true;
                const xmlNode* fclass = Child(l, "FCLASS");
                sub.type = !fclass                             ? -1
                           : PropIs(fclass, "type", "point")   ? 0
                           : PropIs(fclass, "type", "line")    ? 1
                           : PropIs(fclass, "type", "polygon") ? 2
                                                               : -1;
            } else if (PropIs(l, "type", "image")) {
                // Image layers get 4; layers of any other type keep the type InternetSubLayer
                // starts with.
                sub.type = 4;
            }
            info.subLayers.push_back(sub);
        }
        benchmark::DoNotOptimize(info.subLayers.size());
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(LibXml2ServiceInfoTable);

}  // namespace

int main(int argc, char** argv) {
    // Every benchmark runs on a heap that is neither given back to the system
    // nor mapped anew between iterations. Left to itself, the allocator moves
    // its thresholds after the first large block is freed, so one side's
    // figure would depend on what ran before it (libxml2's varied fivefold).
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // 256 << 20 is 256 MiB of free memory at the top of the heap before any is given back; 32 <<
    // 20 means only requests of 32 MiB or more get a mapping of their own.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    benchmark::Initialize(&argc, argv);
    // An argument the library does not know ends the program with 1 before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
