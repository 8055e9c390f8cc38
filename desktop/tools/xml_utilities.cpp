/*
 * Writes a libxml2 document tree to a device file through CConfigXmlFile, and offers small helpers
 * for editing such trees. SaveXmlDocument fixes the order: first CheckTree walks the whole tree
 * and throws ExportError on the first name, value, comment, processing instruction or document
 * type that cannot be written. Only then is the file opened, WriteNodes emits the nodes, and Close
 * reports any write failure. The editing helpers find or add child elements, and set an attribute
 * only when it differs from a default. Their allocation failures throw instead of returning null.
 */
#include "desktop/tools/xml_utilities.h"

#include <libxml/xmlstring.h>

#include <cstring>

#include "core/config_xml_file.h"
#include "core/file_stream.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace zntools8 {
namespace {

// The pointer refers into s, so it is valid only while s lives and is not changed.
const xmlChar* X(const std::string& s) {
    return reinterpret_cast<const xmlChar*>(s.c_str());
}

// A null libxml string becomes an empty std::string.
std::string Str(const xmlChar* s) {
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

// libxml allocates the content, which is copied and then freed. For an attribute node this is its
// value.
std::string Content(const xmlNode* node) {
    xmlChar* c = xmlNodeGetContent(node);
    std::string s = Str(c);
    xmlFree(c);
    return s;
}

// Gives "prefix:name" when the node's namespace has a prefix; for example prefix "gml" with name
// "point" gives "gml:point". Otherwise it gives the bare name.
std::string QualifiedName(const xmlNode* node) {
    std::string name = Str(node->name);
    if (node->ns && node->ns->prefix) name = Str(node->ns->prefix) + ":" + name;
    return name;
}

// True when every character is a space, tab, CR or LF.
bool IsBlank(const std::string& s) {
    return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

// ---- checks made before anything is written ----

void CheckName(const std::string& name) {
    // The empty name is refused before libxml is asked. xmlValidateName returns 0 only for a valid
    // name.
    if (name.empty() || xmlValidateName(X(name), 0) != 0)
        throw ExportError("\"" + name + "\" is not a name XML can hold");
}

// Valid UTF-8 without characters XML cannot carry: control characters
// other than tab, LF and CR, and U+FFFE and U+FFFF.
void CheckValue(const std::string& value, const std::string& where) {
    // The text is walked one code point at a time. length goes in as the bytes left and comes back
    // as the bytes consumed. For example "é" stored as C3 A9 gives cp 0xE9 with length 2, and left
    // drops by 2.
    const auto* p = reinterpret_cast<const xmlChar*>(value.data());
    int left = static_cast<int>(value.size());
    while (left > 0) {
        int length = left;
        const int cp = xmlGetUTF8Char(p, &length);
        if (cp < 0 || length <= 0)
            throw ExportError("The value of " + where + " is not UTF-8 text");
        // Code points 0xD800 to 0xDFFF are refused as well, like the characters listed above.
        if ((cp < 0x20 && cp != 0x09 && cp != 0x0A && cp != 0x0D) || cp == 0xFFFE || cp == 0xFFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            throw ExportError(
                text::FormatA("The value of %s holds the character U+%04X, which "
                              "an XML file cannot carry",
                              where.c_str(), static_cast<unsigned>(cp)));
        p += length;
        left -= length;
    }
}

// A default namespace has no prefix, so only its URI is checked.
void CheckNamespaces(const xmlNode* node) {
    for (const xmlNs* ns = node->nsDef; ns; ns = ns->next) {
        if (ns->prefix) CheckName(Str(ns->prefix));
        CheckValue(Str(ns->href), "a namespace declaration");
    }
}

// Walks each sibling and recurses into element children. Any node type without a case here throws,
// so WriteNodes only ever sees the types it handles.
void CheckTree(const xmlNode* node) {
    for (; node; node = node->next) {
        switch (node->type) {
            case XML_ELEMENT_NODE: {
                const std::string name = QualifiedName(node);
                CheckName(name);
                CheckNamespaces(node);
                for (const xmlAttr* a = node->properties; a; a = a->next) {
                    const std::string an = QualifiedName(reinterpret_cast<const xmlNode*>(a));
                    CheckName(an);
                    // The error names the element and then the attribute, e.g. "gml:point
                    // srsName".
                    CheckValue(Content(reinterpret_cast<const xmlNode*>(a)), name + " " + an);
                }
                CheckTree(node->children);
                break;
            }
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
                CheckValue(Str(node->content), "a text");
                break;
            case XML_COMMENT_NODE: {
                const std::string c = Str(node->content);
                CheckValue(c, "a comment");
                // Written between "<!--" and "-->", a "--" inside, or a final '-', would end the
                // comment early or give "--->".
                if (c.find("--") != std::string::npos || (!c.empty() && c.back() == '-'))
                    throw ExportError("A comment holds \"--\"");
                break;
            }
            case XML_PI_NODE: {
                CheckName(Str(node->name));
                const std::string c = Str(node->content);
                CheckValue(c, "a processing instruction");
                // The handheld's reader ends a declaration at its first '>'.
                if (c.find('>') != std::string::npos)
                    throw ExportError("A processing instruction holds '>'");
                break;
            }
            case XML_DTD_NODE:
                // Only a bare document type survives: the handheld's reader
                // skips it up to its first '>'.
                if (node->children)
                    throw ExportError("A document type with declarations cannot be kept");
                CheckName(Str(node->name));
                break;
            default:
                throw ExportError("The document holds a node that cannot be written");
        }
    }
}

// ---- writing ----

void WriteText(CConfigXmlFile& out, const std::string& utf8) {
    // Runs of whitespace only are written as they are. Other text is escaped by XmlEscape before
    // it is written raw.
    if (IsBlank(utf8)) {
        // Kept layout: written exactly as it was.
        out.WriteRaw(-2, text::FromUtf8(utf8), false);
        return;
    }
    WString t = text::FromUtf8(utf8);
    XmlEscape(t);
    out.WriteRaw(-2, t, false);
}

// Namespace declarations are written as xmlns attributes before the element's own attributes. An
// element with children gets EndStartTag(true), its children and a matching EndElement. A
// childless one ends with EndStartTag(false).
void WriteNodes(CConfigXmlFile& out, const xmlNode* node) {
    for (; node; node = node->next) {
        switch (node->type) {
            case XML_ELEMENT_NODE: {
                const WString name = text::FromUtf8(QualifiedName(node));
                out.BeginElement(0, name.c_str());
                for (const xmlNs* ns = node->nsDef; ns; ns = ns->next) {
                    const std::string an = ns->prefix ? "xmlns:" + Str(ns->prefix) : "xmlns";
                    out.WriteStringAttribute(text::FromUtf8(an).c_str(),
                                             text::FromUtf8(Str(ns->href)));
                }
                for (const xmlAttr* a = node->properties; a; a = a->next) {
                    const auto* an = reinterpret_cast<const xmlNode*>(a);
                    out.WriteStringAttribute(text::FromUtf8(QualifiedName(an)).c_str(),
                                             text::FromUtf8(Content(an)));
                }
                if (node->children) {
                    out.EndStartTag(true);
                    WriteNodes(out, node->children);
                    out.EndElement(0, name.c_str());
                } else {
                    out.EndStartTag(false);
                }
                break;
            }
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE: {
                // Neighbouring texts (left beside each other by a removed
                // element, or a CDATA section) read back as one: written as
                // one, the next save of the file gives the same bytes.
                std::string run = Str(node->content);
                // node is advanced over the run, so the outer loop goes on after the last text
                // that was merged.
                while (node->next && (node->next->type == XML_TEXT_NODE ||
                                      node->next->type == XML_CDATA_SECTION_NODE)) {
                    node = node->next;
                    run += Str(node->content);
                }
                WriteText(out, run);
                break;
            }
            case XML_COMMENT_NODE:
                // The content is written unescaped; CheckTree has already refused "--" and a
                // trailing '-'.
                out.WriteRaw(-2, u"<!--" + text::FromUtf8(Str(node->content)) + u"-->", false);
                break;
            case XML_PI_NODE: {
                WString pi = u"<?" + text::FromUtf8(Str(node->name));
                const std::string c = Str(node->content);
                // The space is added only before content, giving "<?target?>" or "<?target
                // data?>".
                if (!c.empty()) pi += u" " + text::FromUtf8(c);
                out.WriteRaw(-2, pi + u"?>", false);
                break;
            }
            case XML_DTD_NODE:
                // Only the document type's name is written.
                out.WriteRaw(-2, u"<!DOCTYPE " + text::FromUtf8(Str(node->name)) + u">", false);
                break;
            default:
                break;
        }
    }
}

}  // namespace

std::string BoolToText(bool value) {
    return text::ToUtf8(BoolText(value));
}

// Matches on the local name only, whatever the namespace; the first matching element child wins.
// When none matches, a new child is appended.
xmlNodePtr GetOrCreateChild(xmlNodePtr parent, const std::string& name) {
    if (!parent) throw ExportError("no element to add \"" + name + "\" to");
    for (xmlNodePtr c = parent->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && Str(c->name) == name) return c;
    return AppendElement(parent, name);
}

// A value equal to def removes any existing attribute and returns false. true means the attribute
// was written. A null result from xmlSetProp is reported as running out of memory.
bool SetAttributeUnlessDefault(xmlNodePtr element, const std::string& name,
                               const std::string& value, const std::string& def) {
    if (!element) throw ExportError("no element for the attribute \"" + name + "\"");
    if (value == def) {
        RemoveAttributeQuietly(element, name);
        return false;
    }
    if (!xmlSetProp(element, X(name), X(value))) throw ExportError("out of memory");
    return true;
}

// A null def means there is no default, so the value is always written.
void SetBoolAttribute(xmlNodePtr element, const std::string& name, bool value, const bool* def) {
    if (def && *def == value) {
        RemoveAttributeQuietly(element, name);
        return;
    }
    if (!element) throw ExportError("no element for the attribute \"" + name + "\"");
    if (!xmlSetProp(element, X(name), X(BoolToText(value)))) throw ExportError("out of memory");
}

// Does nothing for a null node or one that is not an element, and never throws.
void RemoveAttributeQuietly(xmlNodePtr element, const std::string& name) noexcept {
    if (!element || element->type != XML_ELEMENT_NODE) return;
    if (xmlAttrPtr a = xmlHasProp(element, X(name))) xmlRemoveProp(a);
}

// The element belongs to the document but stays outside the tree until it is linked in.
xmlNodePtr NewElement(xmlDocPtr document, const std::string& name) {
    xmlNodePtr e = xmlNewDocNode(document, nullptr, X(name), nullptr);
    if (!e) throw ExportError("out of memory");
    return e;
}

// parent must not be null, since its doc is read. If linking fails, the new node is freed so it
// does not leak.
xmlNodePtr AppendElement(xmlNodePtr parent, const std::string& name) {
    xmlNodePtr e = NewElement(parent->doc, name);
    if (!xmlAddChild(parent, e)) {
        xmlFreeNode(e);
        throw ExportError("out of memory");
    }
    return e;
}

void SaveXmlDocument(xmlDocPtr document, const std::string& hostPath, bool declaration) {
    // A document without a root element is refused before anything is checked or opened.
    if (!document || !xmlDocGetRootElement(document))
        throw ExportError("There is no document to write to " + hostPath);
    CheckTree(document->children);
    const WString device = fs::DevicePathFromHost(hostPath);
    if (device.empty()) throw ExportError("The file " + hostPath + " cannot be written there");
    auto failed = [&](uint32_t error) {
        return ExportError("The file " + hostPath +
                           " could not be written: " + text::ToUtf8(fs::ErrorText(error)));
    };
    CConfigXmlFile out;
    // The last error is cleared first. Open failing without setting an error is then reported as
    // access denied, not with some older code.
    fs::SetLastError(fs::kErrorSuccess);
    if (!out.Open(device, CConfigXmlFile::Layout::Compact, declaration)) {
        uint32_t e = fs::GetLastError();
        throw failed(e == fs::kErrorSuccess ? fs::kErrorAccessDenied : e);
    }
    WriteNodes(out, document->children);
    try {
        // Failures while the written bytes are being finished come back as CFileException, which
        // carries the system error.
        out.Close(false);
    } catch (const CFileException& e) {
        throw failed(e.m_osError);
    }
}

}  // namespace zntools8
