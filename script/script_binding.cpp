/*
 * Connects XML elements to a script host. Attributes whose names map to an event id become
 * scriptlets bound to the named item, and SCRIPT children run in document order: either their own
 * text or a file named by src. The src path is resolved against the folder of the document's file,
 * or against the device root. Two lookups help callers choose a host: whether an element carries
 * event attributes under a prefix, and the language of the first SCRIPT element found beneath it.
 */
#include "script/script_binding.h"

#include "core/xml_node.h"
#include "platform/fs/fs.h"
#include "script/script_event.h"
#include "script/script_host.h"

// Scriptlets are added before the SCRIPT children run. A scriptlet the host refuses is skipped and
// the result is still true; the result is false only for a null element.
bool BindElementEvents(CScriptHost& host, const CXmlNode* element, const WChar* itemName) {
    if (!element) return false;
    // Document order: case-variant duplicates bind in the same order on
    // every machine.
    for (const auto& [name, value] : element->GetAttributes()) {
        const int id = EventIdFromName(name);
        // Names with no event id (0 or less) are ordinary attributes.
        if (id <= 0) continue;
        host.AddScriptlet(itemName, id, value.c_str());
    }
    RunScriptElements(host, element);
    return true;
}

namespace {

// The folder of the file that holds the element (no trailing "\"); false
// for a document that was not read from a file.
bool DocumentFolder(const CXmlNode* element, WString& folder) {
    const CXmlDocument* doc = element ? element->GetDocument() : nullptr;
    if (!doc || doc->GetFileName().empty()) return false;
    const WString& file = doc->GetFileName();
    // Either separator counts: "C:\maps/a.xml" gives "C:\maps". A bare "a.xml" gives an empty
    // folder and still returns true.
    size_t slash = file.find_last_of(u"\\/");
    folder = slash == WString::npos ? WString() : file.substr(0, slash);
    return true;
}

bool IsFile(const WString& path) {
    const uint32_t a = fs::GetFileAttributes(path);
    // Missing paths and folders both fail.
    return a != fs::kInvalidAttributes && !(a & fs::kAttrDirectory);
}

}  // namespace

WString ScriptSourcePath(const CXmlNode* script) {
    if (!script || !script->HasAttribute(u"src")) return {};
    WString src = script->GetAttribute(u"src");
    // Slashes become backslashes first, so "/lib/a.vbs" also counts as rooted below.
    for (WChar& c : src)
        if (c == u'/') c = u'\\';
    if (src.empty()) return {};
    // A rooted path is returned without checking that it exists; the caller's IsFile does that.
    if (src[0] == u'\\') return src;  // from the device root
    WString folder;
    // A relative src in a document not read from a file resolves to nothing, and the element is
    // skipped.
    if (!DocumentFolder(script, folder)) return {};
    // The device layer resolves ".." inside the root and finds each name
    // without regard to case.
    return fs::ExistingName(folder + u"\\" + src);
}

// Only direct children named exactly SCRIPT count. Each is counted even when its file is missing
// or the engine refuses its text.
int RunScriptElements(CScriptHost& host, const CXmlNode* element) {
    if (!element) return 0;
    int count = 0;
    for (int i = 0; i < element->GetChildCount(); ++i) {
        const CXmlNode* child = element->GetChild(i);
        if (child->GetName() != u"SCRIPT") continue;
        ++count;
        if (child->HasAttribute(u"src")) {
            WString path = ScriptSourcePath(child);
            if (!path.empty() && IsFile(path)) host.ExecuteFile(path);
        } else {
            host.ExecuteString(child->GetText().c_str());
        }
    }
    return count;
}

bool HasEventAttributes(const CXmlNode* element, const WChar* prefix) {
    if (!element) return false;
    // A null prefix gives an empty view, which every name starts with.
    const WStringView p = prefix ? WStringView(prefix) : WStringView();
    for (const auto& [name, value] : element->GetAttributes()) {
        // substr clamps to the name's length, so a name shorter than the prefix never matches.
        // With prefix "on", "onClick" passes on to the event lookup.
        if (WStringView(name).substr(0, p.size()) != p) continue;
        if (EventIdFromName(name) > 0) return true;
    }
    return false;
}

namespace {

// The element must not be null. Direct children are checked before any grandchild; deeper levels
// are then searched depth-first, child by child in order.
const CXmlNode* FindScript(const CXmlNode* element) {
    for (int i = 0; i < element->GetChildCount(); ++i)
        if (element->GetChild(i)->GetName() == u"SCRIPT") return element->GetChild(i);
    for (int i = 0; i < element->GetChildCount(); ++i)
        if (const CXmlNode* s = FindScript(element->GetChild(i))) return s;
    return nullptr;
}

}  // namespace

bool GetScriptLanguage(const CXmlNode* element, WString& language) {
    language.clear();
    if (!element) return false;
    // True only when a SCRIPT was found and its language attribute is not empty.
    if (const CXmlNode* script = FindScript(element)) language = script->GetAttribute(u"language");
    return !language.empty();
}
