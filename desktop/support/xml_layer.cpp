/*
 * Keeps libxml2 documents and dBASE tables behind integer tokens in one table guarded by g_mutex,
 * so callers never see object addresses. g_nodeTokens gives each node a single token; HandleFor
 * raises its count on each hand-out and ReleaseLocked lowers it. Every entry of a document holds
 * the Document through a shared_ptr, so the tree lives while any of its tokens does.
 * AddReplaceNode copies a node under a parent in place of the first element with the same name. A
 * replaced subtree that still has tokens inside waits in the detached list until CollectDetached
 * frees it. Saving serializes to UTF-8 and writes a temporary file that is then renamed over the
 * target.
 */
#include "desktop/support/xml_layer.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "desktop/support/interface_text.h"
#include "desktop/support/xml_parse.h"
#include "formats/dbf/dbf_engine.h"

namespace zntools {
namespace {

// ------------------------------------------------------------ the handle table

// A document lives while its handle or a handle of one of its nodes lives.
// Nodes taken out of the tree by add-replace stay here until nothing refers
// into them any more, or until the document goes.
struct Document {
    xmlDocPtr doc = nullptr;
    // Decides whether Serialize writes an XML declaration, so a file loaded without one is saved
    // without one.
    bool hadDeclaration = false;
    // Subtrees unlinked from doc and owned here; they are freed before the document because they
    // belong to no tree that xmlFreeDoc would reach.
    std::vector<xmlNodePtr> detached;
    ~Document() {
        for (xmlNodePtr n : detached) xmlFreeNode(n);
        xmlFreeDoc(doc);
    }
};

// A node entry has node and document set; a table entry has only table set, and Find tells the two
// kinds apart by that field.
struct Entry {
    xmlNodePtr node = nullptr;  // null for a table
    std::shared_ptr<Document> document;
    DbfTable* table = nullptr;
    // Counts the hand-outs of this token; the first hand-out is the 1, and each later one adds 1.
    long refs = 1;
};

std::mutex g_mutex;
std::unordered_map<Token, Entry> g_entries;
// Reverse index, so that selecting the same node twice yields the same token rather than a second
// entry.
std::unordered_map<xmlNodePtr, Token> g_nodeTokens;
// Tokens are never reused; they start far from where heap addresses live.
Token g_nextToken = 0x2A5D0001;

Entry* Find(Token t, bool table) {
    auto it = g_entries.find(t);
    // A table token passed where a node token is expected, or the other way round, is treated as
    // unknown.
    if (it == g_entries.end() || (it->second.table != nullptr) != table) return nullptr;
    return &it->second;
}

Token HandleFor(xmlNodePtr node, const std::shared_ptr<Document>& document) {
    if (auto it = g_nodeTokens.find(node); it != g_nodeTokens.end()) {
        // Every hand-out, even a repeated one, needs its own release before the entry goes.
        ++g_entries[it->second].refs;
        return it->second;
    }
    const Token t = g_nextToken++;
    Entry e;
    e.node = node;
    e.document = document;
    g_entries.emplace(t, std::move(e));
    g_nodeTokens.emplace(node, t);
    return t;
}

xmlNodePtr TopOf(xmlNodePtr n) {
    while (n->parent) n = n->parent;
    return n;
}

bool IsInside(xmlNodePtr n, xmlNodePtr root) {
    for (; n; n = n->parent)
        if (n == root) return true;
    return false;
}

// True when a live handle refers to root or to a node below it.
bool HasHandleInside(xmlNodePtr root) {
    // Scans every live node token and walks up from each to the root, so the cost grows with the
    // number of handles and their depth.
    for (const auto& [node, token] : g_nodeTokens)
        if (IsInside(node, root)) return true;
    return false;
}

// Frees a detached subtree once no handle refers into it.
void CollectDetached(Document& d, xmlNodePtr top) {
    // Only a subtree listed as detached is freed; for a node still in the document tree, top is
    // the document node, which is never in the list.
    for (auto it = d.detached.begin(); it != d.detached.end(); ++it) {
        if (*it != top) continue;
        if (!HasHandleInside(top)) {
            d.detached.erase(it);
            xmlFreeNode(top);
        }
        return;
    }
}

void ReleaseLocked(Token t) {
    auto it = g_entries.find(t);
    if (it == g_entries.end() || --it->second.refs > 0) return;
    // Moved out before the erase so that the table or document can still be reached while it is
    // closed.
    Entry e = std::move(it->second);
    g_entries.erase(it);
    if (e.table) {
        (void)DbfClose(e.table);  // the library only reads tables
        return;
    }
    g_nodeTokens.erase(e.node);
    // Releasing the last handle inside a detached subtree frees that subtree.
    if (e.node->type != XML_DOCUMENT_NODE) CollectDetached(*e.document, TopOf(e.node));
    // The document itself goes with the last shared reference, here.
}

// ------------------------------------------------------------------- saving

std::optional<std::string> Serialize(const Document& d) {
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer) return std::nullopt;
    // XML_SAVE_NO_DECL drops the declaration that libxml2 would otherwise always write.
    const int options = d.hadDeclaration ? 0 : XML_SAVE_NO_DECL;
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", options);
    if (!save) {
        xmlBufferFree(buffer);
        return std::nullopt;
    }
    const long written = xmlSaveDoc(save, d.doc);
    const int closed = xmlSaveClose(save);
    std::optional<std::string> out;
    // Both must succeed: xmlSaveClose flushes what is still pending, so an error can surface only
    // there.
    if (written >= 0 && closed >= 0)
        out.emplace(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                    xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    return out;
}

mode_t NewFileMode() {
    // umask() can be read only by setting it, which would change it for a moment for other
    // threads; the status file reports it without changing it. With umask 022 the mode is 0644,
    // which is also the value used when the line is missing.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return 0666 & ~static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 0644;
}

bool WriteBesideAndRename(const std::string& named, const std::string& bytes) {
    // A symbolic link stays: its target gets the new content.
    std::string target = named;
    struct stat lst;
    if (::lstat(named.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        char* real = ::realpath(named.c_str(), nullptr);
        if (!real) return false;
        target = real;
        std::free(real);
    }
    // The rename would replace a file that may not be written (a read-only
    // one, whoever runs this), or something that is no file at all.
    struct stat st;
    // An existing target must be a regular file that has a write bit set and is writable by this
    // process.
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && (!S_ISREG(st.st_mode) || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
                   ::access(target.c_str(), W_OK) != 0))
        return false;
    std::string tmp = target + ".XXXXXX";
    const int fd = mkstemp(tmp.data());
    if (fd < 0) return false;
    // mkstemp creates the file with mode 0600. The renamed file therefore gets the old file's
    // permission bits, or 0666 minus the umask for a new file.
    const mode_t mode = exists ? (st.st_mode & 07777) : NewFileMode();
    bool ok = fchmod(fd, mode) == 0;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A write of 0 bytes counts as failure, so the loop cannot spin without making progress.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    // Data reaches the disk before the rename, so the target never names a half-written file.
    ok = ok && ::fsync(fd) == 0;
    // Close runs even after a failed write so that the descriptor is never leaked.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tmp.c_str(), target.c_str()) == 0;
    // On any failure the temporary file is removed, and the target stays as it was.
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

bool ReadFile(const std::string& path, std::string* out) {
    // Non-blocking, so that naming a FIFO or a device cannot hang the caller;
    // only regular files are read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // Once the file is known to be regular, blocking mode is restored for the reads.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    char buf[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        // A read of 0 bytes is end of file; a negative read ends the loop as a failure.
        if (n <= 0) break;
        out->append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return ok;
}

// ------------------------------------------------------------------ helpers

std::string Utf8(const xmlChar* s) {
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

std::string Content(xmlNodePtr n) {
    xmlChar* c = xmlNodeGetContent(n);
    std::string s = Utf8(c);
    xmlFree(c);
    return s;
}

std::string QualifiedName(xmlAttrPtr a) {
    std::string name = Utf8(a->name);
    // Matched against the name as written, prefix included, e.g. "xsi:type".
    if (a->ns && a->ns->prefix) name = Utf8(a->ns->prefix) + ":" + name;
    return name;
}

bool IsXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Rejects malformed UTF-8 and code points that XML 1.0 forbids, such as U+0001 or U+FFFE.
bool IsXmlText(const std::string& s) {
    const char* p = s.data();
    const char* e = p + s.size();
    while (p < e) {
        char32_t c = static_cast<unsigned char>(*p);
        if (c < 0x80) {
            // c already holds the ASCII byte.
            ++p;
        } else if (!text::DecodeUtf8(p, e, c)) {
            return false;
        }
        if (!IsXmlChar(c)) return false;
    }
    return true;
}

xmlNodePtr FirstChildElementNamed(xmlNodePtr parent, const xmlChar* name) {
    for (xmlNodePtr c = parent->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, name)) return c;
    return nullptr;
}

xmlNodePtr RootElement(xmlNodePtr docNode) {
    for (xmlNodePtr c = docNode->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) return c;
    return nullptr;
}

// Appends without merging adjacent text, as a DOM append does.
void AppendChild(xmlNodePtr parent, xmlNodePtr child) {
    // xmlAddChild would merge an appended text node into an adjacent one and free it, which would
    // leave the returned handle pointing at freed memory.
    child->parent = parent;
    child->next = nullptr;
    child->prev = parent->last;
    if (parent->last)
        parent->last->next = child;
    else
        parent->children = child;
    parent->last = child;
}

}  // namespace

// ------------------------------------------------------------------ the layer

Token LoadDocument(std::string_view bytes) {
    xmlDocPtr doc = ParseXml(bytes);
    if (!doc) return 0;
    auto d = std::make_shared<Document>();
    d->doc = doc;
    // Checked on the raw bytes, because the parsed tree does not record whether a declaration was
    // present.
    d->hadDeclaration = StartsWithDeclaration(bytes);
    std::lock_guard lock(g_mutex);
    // The document node gets a token of its own; its node type marks the token as a document
    // handle.
    return HandleFor(reinterpret_cast<xmlNodePtr>(doc), d);
}

Token LoadDocumentFile(const std::string& hostPath) {
    std::string bytes;
    if (!ReadFile(hostPath, &bytes)) return 0;
    return LoadDocument(bytes);
}

std::optional<std::string> SaveDocument(Token t) {
    std::lock_guard lock(g_mutex);
    Entry* e = Find(t, false);
    // Only a document token can be saved; a node token yields nothing.
    if (!e || e->node->type != XML_DOCUMENT_NODE) return std::nullopt;
    return Serialize(*e->document);
}

bool SaveDocumentFile(Token t, const std::string& hostPath) {
    // An empty path is refused before anything is serialized.
    if (hostPath.empty()) return false;
    std::optional<std::string> bytes = SaveDocument(t);
    return bytes && WriteBesideAndRename(hostPath, *bytes);
}

Token SelectNode(Token t, const std::string& xpath) {
    std::lock_guard lock(g_mutex);
    Entry* e = Find(t, false);
    if (!e || xpath.empty()) return 0;
    xmlNodePtr node = e->node;
    xmlXPathContextPtr ctx = xmlXPathNewContext(e->document->doc);
    if (!ctx) return 0;
    // Errors in the expression are silenced, so a bad XPath just yields 0.
    ctx->error = SilentStructured;
    ctx->node = node;
    // The prefixes declared in scope of the node (innermost first).
    xmlNodePtr scope = node->type == XML_ATTRIBUTE_NODE ? node->parent : node;
    if (scope && scope->type == XML_ELEMENT_NODE) {
        if (xmlNsPtr* list = xmlGetNsList(scope->doc, scope)) {
            for (xmlNsPtr* ns = list; *ns; ++ns)
                if ((*ns)->prefix) xmlXPathRegisterNs(ctx, (*ns)->prefix, (*ns)->href);
            xmlFree(list);
        }
    }
    Token found = 0;
    xmlXPathObjectPtr r =
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), ctx);
    if (r && r->type == XPATH_NODESET && r->nodesetval && r->nodesetval->nodeNr > 0) {
        // Only the first node of the set is returned.
        xmlNodePtr n = r->nodesetval->nodeTab[0];
        // Namespace nodes in an XPath result are xmlNs copies freed with that result, so they
        // cannot be given tokens.
        if (n && n->type != XML_NAMESPACE_DECL) found = HandleFor(n, e->document);
    }
    xmlXPathFreeObject(r);
    xmlXPathFreeContext(ctx);
    return found;
}

std::optional<std::string> NodeTag(Token t) {
    std::lock_guard lock(g_mutex);
    Entry* e = Find(t, false);
    if (!e) return std::nullopt;
    // Text, comment and document nodes have no tag and give an empty string; an unknown token
    // gives nothing.
    switch (e->node->type) {
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE:
        case XML_PI_NODE:
        case XML_ENTITY_REF_NODE:
            return Utf8(e->node->name);
        default:
            return std::string();
    }
}

std::optional<std::string> NodeText(Token t) {
    std::lock_guard lock(g_mutex);
    Entry* e = Find(t, false);
    if (!e) return std::nullopt;
    return Content(e->node);
}

std::optional<std::string> NodeAttribute(Token t, const std::string& name) {
    std::lock_guard lock(g_mutex);
    Entry* e = Find(t, false);
    if (!e) return std::nullopt;
    // A valid non-element token gives an empty string, not nothing, just like a missing attribute.
    if (e->node->type != XML_ELEMENT_NODE) return std::string();
    for (xmlAttrPtr a = e->node->properties; a; a = a->next)
        if (QualifiedName(a) == name) return Content(reinterpret_cast<xmlNodePtr>(a));
    return std::string();
}

void SetNodeAttribute(Token t, const std::string& name, const std::string& value) {
    std::lock_guard lock(g_mutex);
    Entry* e = Find(t, false);
    if (!e || e->node->type != XML_ELEMENT_NODE) return;
    const auto* n = reinterpret_cast<const xmlChar*>(name.c_str());
    // An invalid name or value is dropped silently; there is no error to report.
    if (name.empty() || xmlValidateName(n, 0) != 0 || !IsXmlText(value)) return;
    // A prefix must be bound where the attribute goes, or the saved file
    // would not read back.
    if (const size_t colon = name.find(':'); colon != std::string::npos) {
        const std::string prefix = name.substr(0, colon);
        // "xmlns:p" declares a prefix instead of using one, so it needs no binding.
        if (prefix != "xmlns" &&
            !xmlSearchNs(e->node->doc, e->node, reinterpret_cast<const xmlChar*>(prefix.c_str())))
            return;
    }
    xmlSetProp(e->node, n, reinterpret_cast<const xmlChar*>(value.c_str()));
}

Token AddReplaceNode(Token parentToken, Token nodeToken) {
    std::lock_guard lock(g_mutex);
    Entry* p = Find(parentToken, false);
    Entry* s = Find(nodeToken, false);
    if (!p || !s) return 0;
    xmlNodePtr parent = p->node;
    xmlNodePtr source = s->node;
    const bool parentIsDocument = parent->type == XML_DOCUMENT_NODE;
    if (parent->type != XML_ELEMENT_NODE && !parentIsDocument) return 0;
    switch (source->type) {
        case XML_ELEMENT_NODE:
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
            break;
        default:
            return 0;  // documents, attributes and the rest cannot be appended
    }
    // At document level, only elements, comments and processing instructions may be appended.
    if (parentIsDocument && source->type != XML_ELEMENT_NODE && source->type != XML_COMMENT_NODE &&
        source->type != XML_PI_NODE)
        return 0;
    // Text, CDATA and comment sources have no name, so they are always appended and never replace
    // anything.
    const xmlChar* base =
        source->type == XML_ELEMENT_NODE || source->type == XML_PI_NODE ? source->name : nullptr;
    xmlNodePtr old = base ? FirstChildElementNamed(parent, base) : nullptr;
    if (parentIsDocument && source->type == XML_ELEMENT_NODE) {
        xmlNodePtr root = RootElement(parent);
        // A document keeps one root: with root <a>, adding <b> fails and adding <a> replaces it.
        if (root && root != old) return 0;  // a second root element
    }
    xmlDocPtr targetDoc = p->document->doc;
    // A deep copy into the target document; the source node and its handle stay unchanged.
    xmlNodePtr copy = xmlDocCopyNode(source, targetDoc, 1);
    if (!copy) return 0;
    if (old) {
        xmlUnlinkNode(old);
        // The old subtree is kept while a handle refers into it, so that handle stays valid after
        // the replacement.
        if (HasHandleInside(old))
            p->document->detached.push_back(old);
        else
            xmlFreeNode(old);
    }
    AppendChild(parent, copy);
    // The caller gets a new token for the copy, to be released in its turn.
    return HandleFor(copy, p->document);
}

void ReleaseNode(Token t) {
    std::lock_guard lock(g_mutex);
    // Find rejects table tokens here, so a table can be closed only through CloseTable.
    if (Find(t, false)) ReleaseLocked(t);
}

Token RegisterTable(DbfTable* table) {
    if (!table) return 0;
    std::lock_guard lock(g_mutex);
    // Tables are not put in g_nodeTokens, so each registration yields a new token with one
    // reference.
    const Token t = g_nextToken++;
    Entry e;
    e.table = table;
    g_entries.emplace(t, std::move(e));
    return t;
}

bool IsValidTableRecord(Token t, int32_t record) {
    std::lock_guard lock(g_mutex);
    Entry* e = Find(t, true);
    // A failed seek counts as an invalid record, and only a result of exactly 1 counts as valid.
    if (!e || DbfSeek(e->table, record) < 0) return false;
    return DbfIsRecordValid(e->table) == 1;
}

void CloseTable(Token t) {
    std::lock_guard lock(g_mutex);
    if (Find(t, true)) ReleaseLocked(t);
}

}  // namespace zntools
