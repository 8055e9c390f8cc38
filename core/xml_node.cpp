/*
 * Holds an XML tree of nodes that own their children, reads it from text with a hand-written
 * character state machine, and writes it back with CR LF lines and space indentation. Parsing
 * recurses once per element, bounded by a depth limit and by an element-count and memory budget
 * charged as each element closes; any failure discards the whole tree and leaves an error text on
 * the document. Attribute lists search linearly until they grow past a threshold, then through a
 * hash index. Reading and writing share one entity table.
 */
#include "core/xml_node.h"

#include <algorithm>
#include <utility>

#include "core/file_stream.h"
#include "core/utf8.h"

namespace {

// One table, used both ways; escaping goes top-down ("&" first).
struct Entity {
    WChar ch;
    WStringView name;
};
// At each '&', unescaping tries the names in this order; the three character references match only
// as spelled here, and other spellings go through DecodeCharRef.
constexpr Entity kEntities[] = {
    {u'&', u"&amp;"}, {u'"', u"&quot;"}, {u'\'', u"&apos;"}, {u'>', u"&gt;"},
    {u'<', u"&lt;"},  {u'\n', u"&#xA;"}, {u'\r', u"&#xD;"},  {u'\t', u"&#x9;"},
};

const WChar* EntityFor(WChar c) {
    for (const Entity& e : kEntities)
        if (e.ch == c) return e.name.data();
    return nullptr;
}

// "&#233;" or "&#xE9;" at s[i]; returns the length used (0 when not one).
size_t DecodeCharRef(WStringView s, size_t i, char32_t& cp) {
    // Example: "&#xE9;" at i: p starts at i+3, the digits E and 9 give 233, the ';' follows, and 6
    // characters are used.
    size_t p = i + 2;  // past "&#"
    int base = 10;
    if (p < s.size() && (s[p] == u'x' || s[p] == u'X')) {
        base = 16;
        ++p;
    }
    uint32_t v = 0;
    size_t digits = 0;
    // At most eight digits are read; a ninth leaves p on a digit rather than ';', and the
    // reference is refused.
    for (; p < s.size() && digits < 8; ++p, ++digits) {
        const int d = text::HexDigit(s[p]);
        // HexDigit serves both bases; a digit at or above the base ends the number, so "&#1A;" is
        // not decoded.
        if (d < 0 || d >= base) break;
        v = v * base + static_cast<uint32_t>(d);
    }
    if (digits == 0 || p >= s.size() || s[p] != u';') return 0;
    // Zero, values beyond Unicode and surrogate values are left as plain text.
    if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    cp = v;
    return p + 1 - i;
}

}  // namespace

bool XmlNeedsEscape(WStringView text) {
    for (WChar c : text)
        if (EntityFor(c)) return true;
    return false;
}

bool XmlEscape(WString& text) {
    // Returns false and leaves the text alone when nothing needs escaping, so no copy is made.
    if (!XmlNeedsEscape(text)) return false;
    WString out;
    out.reserve(text.size() + 16);
    for (WChar c : text) {
        if (const WChar* e = EntityFor(c))
            out += e;
        else
            out += c;
    }
    text.swap(out);
    return true;
}

WString XmlEscaped(WStringView text) {
    WString out(text);
    XmlEscape(out);
    return out;
}

bool XmlUnescape(WString& text) {
    // Text without '&' is left untouched; otherwise the part before the first '&' is copied once
    // and scanning starts there.
    size_t amp = text.find(u'&');
    if (amp == WString::npos) return false;
    WStringView s = text;
    WString out(s.substr(0, amp));
    bool changed = false;
    for (size_t i = amp; i < s.size();) {
        if (s[i] != u'&') {
            out += s[i++];
            continue;
        }
        bool done = false;
        for (const Entity& e : kEntities) {
            if (s.substr(i, e.name.size()) == e.name) {
                out += e.ch;
                i += e.name.size();
                done = true;
                break;
            }
        }
        char32_t cp;
        size_t n;
        // Tried only when no table name matched, so "&#xA;" decodes through the table and "&#xa;"
        // or "&#10;" through DecodeCharRef.
        if (!done && i + 1 < s.size() && s[i + 1] == u'#' && (n = DecodeCharRef(s, i, cp)) != 0) {
            AppendCodePoint(out, cp);
            i += n;
            done = true;
        }
        if (done) {
            changed = true;
        } else {
            // An '&' that starts nothing known stays as a literal character.
            out += s[i++];
        }
    }
    // The text is replaced only when at least one entity was decoded, and the result says so.
    if (changed) text.swap(out);
    return changed;
}

// ---- CXmlAttributes ----

namespace {
constexpr size_t kNoAttribute = static_cast<size_t>(-1);
size_t NameHash(WStringView name) {
    return std::hash<WStringView>{}(name);
}
}  // namespace

CXmlAttributes::~CXmlAttributes() = default;

// With an index, candidates come from the name's hash and are confirmed by comparing names, since
// different names can share a hash; without one, a linear search.
size_t CXmlAttributes::IndexOf(WStringView name) const {
    if (m_index) {
        auto [first, last] = m_index->equal_range(NameHash(name));
        for (auto it = first; it != last; ++it)
            if (m_items[it->second].first == name) return it->second;
        return kNoAttribute;
    }
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].first == name) return i;
    return kNoAttribute;
}

CXmlAttributes::const_iterator CXmlAttributes::find(WStringView name) const {
    const size_t i = IndexOf(name);
    return i == kNoAttribute ? m_items.end() : m_items.begin() + static_cast<std::ptrdiff_t>(i);
}

const WString* CXmlAttributes::Find(WStringView name) const {
    const size_t i = IndexOf(name);
    return i == kNoAttribute ? nullptr : &m_items[i].second;
}

// The index is built in one go the first time the list passes kIndexed items, and from then on
// each new item is added to it; until then lookups stay linear.
void CXmlAttributes::AddToIndex(size_t position) {
    if (m_index) {
        m_index->emplace(NameHash(m_items[position].first), position);
    } else if (m_items.size() > kIndexed) {
        m_index = std::make_unique<std::unordered_multimap<size_t, size_t>>();
        m_index->reserve(2 * m_items.size());
        for (size_t i = 0; i < m_items.size(); ++i) m_index->emplace(NameHash(m_items[i].first), i);
    }
}

// Returns true when the name was new; an existing name keeps its position and only its value
// changes, so the index needs no update.
bool CXmlAttributes::Set(WStringView name, WString&& value) {
    const size_t i = IndexOf(name);
    if (i != kNoAttribute) {
        m_items[i].second = std::move(value);
        return false;
    }
    m_items.emplace_back(WString(name), std::move(value));
    AddToIndex(m_items.size() - 1);
    return true;
}

bool CXmlAttributes::Set(WStringView name, WStringView value) {
    const size_t i = IndexOf(name);
    if (i != kNoAttribute) {
        m_items[i].second.assign(value);
        return false;
    }
    m_items.emplace_back(WString(name), WString(value));
    AddToIndex(m_items.size() - 1);
    return true;
}

void CXmlAttributes::Clear() {
    m_items.clear();
    m_index.reset();
}

// The items move one by one into this list's storage, reserved to their count; the index moves
// along unchanged because positions keep their order, and from is left empty.
void CXmlAttributes::TakeFrom(CXmlAttributes& from) {
    Clear();
    if (from.m_items.empty()) return;
    m_items.reserve(from.m_items.size());
    for (value_type& item : from.m_items) m_items.push_back(std::move(item));
    m_index = std::move(from.m_index);
    from.Clear();
}

// ---- CXmlNode ----

CXmlNode::CXmlNode(CXmlDocument* document) : m_document(document) {}

// Each node's children are moved onto the pending list before the node is deleted, so every delete
// meets an empty child list and no destructor recurses.
CXmlNode::~CXmlNode() {
    // Iterative, so that a deep tree cannot exhaust the stack.
    std::vector<CXmlNode*> pending;
    pending.swap(m_children);
    while (!pending.empty()) {
        CXmlNode* n = pending.back();
        pending.pop_back();
        pending.insert(pending.end(), n->m_children.begin(), n->m_children.end());
        n->m_children.clear();
        delete n;
    }
}

void CXmlNode::SetText(WStringView value, bool unescape) {
    m_text = value;
    if (unescape) XmlUnescape(m_text);
}

void CXmlNode::SetAttribute(WStringView name, WStringView value, bool unescape) {
    WString v(value);
    if (unescape) XmlUnescape(v);
    m_attributes.Set(name, std::move(v));
}

bool CXmlNode::HasAttribute(WStringView name) const {
    return m_attributes.Find(name) != nullptr;
}

// With escape set the value comes back escaped, ready for markup; a missing attribute gives def,
// or empty text when def is null.
WString CXmlNode::GetAttribute(WStringView name, const WChar* def, bool escape) const {
    const WString* found = m_attributes.Find(name);
    WString v = found ? *found : WString(def ? def : u"");
    if (escape) XmlEscape(v);
    return v;
}

double CXmlNode::GetAttributeDouble(WStringView name, double def) const {
    const WString* v = m_attributes.Find(name);
    return v ? text::ParseDouble(WStringView(*v)) : def;
}

int CXmlNode::GetAttributeInt(WStringView name, int def) const {
    const WString* v = m_attributes.Find(name);
    return v ? text::ParseLong(WStringView(*v)) : def;
}

int CXmlNode::GetAttributeIntHex(WStringView name, int def, bool hex) const {
    const WString* v = m_attributes.Find(name);
    if (!v) return def;
    if (!hex) return text::ParseLong(WStringView(*v));
    // Hexadecimal values are read unsigned and then cast to int.
    return static_cast<int>(text::ParseULong(WStringView(*v), nullptr, 16));
}

bool CXmlNode::GetAttributeBool(WStringView name, bool def) const {
    const WString* v = m_attributes.Find(name);
    if (!v) return def;
    // Only a value starting with lowercase 't' is true; "True", "1" and an empty value are false.
    return !v->empty() && (*v)[0] == u't';
}

uint32_t CXmlNode::GetAttributeColor(WStringView name, uint32_t def) const {
    const WString* v = m_attributes.Find(name);
    if (!v || v->empty()) return def;
    WStringView s = *v;
    int32_t rgb[3];
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (s.empty() || s[0] != u',') return def;
            s.remove_prefix(1);
        }
        size_t used = 0;
        rgb[i] = text::ParseLong(s, &used);
        if (used == 0) return def;
        s.remove_prefix(used);
    }
    // The three numbers join as red + green*256 + blue*65536: "255,128,0" gives 255 + 32768 =
    // 33023. A missing comma or number gives def.
    return static_cast<uint32_t>(rgb[0]) + static_cast<uint32_t>(rgb[1]) * 256u +
           static_cast<uint32_t>(rgb[2]) * 65536u;
}

char CXmlNode::GetAttributeChar(WStringView name, char def) const {
    const WString* v = m_attributes.Find(name);
    if (!v || v->empty()) return def;
    return static_cast<char>((*v)[0] & 0xFF);
}

std::vector<CXmlNode*>& CXmlNode::EnsureChildren() {
    // Marks the element as one with child content, so it is written with start and end tags even
    // while it has no children.
    m_hasChildList = true;
    return m_children;
}

CXmlNode* CXmlNode::CreateChild(WStringView name, WStringView text) {
    auto* child = new CXmlNode(m_document);
    child->m_name = name;
    child->m_text = text;
    return AddChild(child);
}

// The node now holds the child, and its destructor deletes it.
CXmlNode* CXmlNode::AddChild(CXmlNode* child) {
    if (!child) return nullptr;
    child->m_parent = this;
    EnsureChildren().push_back(child);
    return child;
}

// The removed child is not deleted; the caller holds it from now on.
bool CXmlNode::RemoveChild(CXmlNode* child) {
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end()) return false;
    m_children.erase(it);
    child->m_parent = nullptr;
    return true;
}

CXmlNode* CXmlNode::GetChild(int index) const {
    if (index < 0 || index >= static_cast<int>(m_children.size())) return nullptr;
    return m_children[static_cast<size_t>(index)];
}

int CXmlNode::CountChildren(WStringView name) const {
    int n = 0;
    for (const CXmlNode* c : m_children)
        if (c->m_name == name) ++n;
    return n;
}

int CXmlNode::CountChildrenOf(const WChar* const* names) const {
    if (!names) return 0;
    int n = 0;
    for (; *names; ++names) n += CountChildren(*names);
    return n;
}

int CXmlNode::IndexOfName(const WChar* const* names) const {
    if (!names) return -1;
    for (int i = 0; names[i]; ++i)
        if (m_name == names[i]) return i;
    return -1;
}

// The search begins at start itself when start is a child, otherwise at the first child. Direct
// children are all checked before any is descended into, so a direct child wins over a grandchild
// of an earlier sibling.
CXmlNode* CXmlNode::FindChild(WStringView name, bool recursive, CXmlNode* start) const {
    if (m_children.empty()) return nullptr;
    auto first = m_children.begin();
    if (start) {
        auto it = std::find(m_children.begin(), m_children.end(), start);
        if (it != m_children.end()) first = it;
    }
    for (auto it = first; it != m_children.end(); ++it)
        if ((*it)->m_name == name) return *it;
    if (recursive) {
        for (auto it = first; it != m_children.end(); ++it)
            if (CXmlNode* hit = (*it)->FindChild(name, true, nullptr)) return hit;
    }
    return nullptr;
}

CXmlNode* CXmlNode::FindChildByAttribute(WStringView element, WStringView attribute,
                                         WStringView value) const {
    for (CXmlNode* c : m_children) {
        if (c->m_name != element) continue;
        const WString* v = c->m_attributes.Find(attribute);
        // Element names match exactly; the attribute value is compared without regard to case.
        if (v && text::EqualsNoCase(*v, value)) return c;
    }
    return nullptr;
}

CXmlNode* CXmlNode::GetTopmost() {
    CXmlNode* n = this;
    while (n->m_parent) n = n->m_parent;
    return n;
}

WString CXmlNode::Serialize(int depth) const {
    WString out;
    SerializeTo(out, depth);
    return out;
}

void CXmlNode::SerializeTo(WString& out, int depth) const {
    WString indent(static_cast<size_t>(std::max(depth, 0)), u' ');
    out += indent;
    out += u'<';
    out += m_name;
    out += u' ';
    // Every attribute is followed by a space, so an element without attributes reads "<name />" or
    // "<name >".
    for (const auto& [name, value] : m_attributes) {
        WString v = value;
        XmlEscape(v);
        out += name;
        out += u"=\"";
        out += v;
        out += u"\" ";
    }
    if (m_text.empty() && !m_hasChildList) {
        out += u"/>\r\n";
        return;
    }
    // Text follows the tag's line end; the reader drops blanks before an element's first text, so
    // that line end does not become part of it.
    out += u">\r\n";
    WString t = m_text;
    XmlEscape(t);
    out += t;
    for (const CXmlNode* c : m_children) c->SerializeTo(out, depth + 1);
    // The end tag of a text-only element is not indented: blanks there would
    // become part of the text when the file is read again.
    if (!m_children.empty()) out += indent;
    out += u"</";
    out += m_name;
    out += u">\r\n";
}

// ---- parser ----

// A recursive character state machine: one call parses one element.
class CXmlParser {
public:
    CXmlParser(CXmlDocument* doc, WStringView s) : m_doc(doc), m_s(s) {}
    CXmlNode* ParseElement(size_t& pos, int depth);

private:
    // Start is before the element's '<', Open just after it; Name, InTag, AttrName, AfterEquals
    // and AttrValue lie inside the start tag; Content is between tags; EndTag follows "</" or a
    // '/' closing the start tag; Decl runs from "<!" or "<?" to '>'.
    enum State {
        Start,
        Open,
        Content,
        EndTag,
        Name,
        InTag,
        AttrName,
        AfterEquals,
        AttrValue,
        Decl
    };

    bool At(size_t pos, WStringView what) const { return m_s.substr(pos, what.size()) == what; }
    // Moves pos onto the last character of `terminator` found from `from`,
    // counting lines; false (pos at the end) when it never comes.
    bool SkipPast(size_t& pos, size_t from, WStringView terminator);
    void CountLines(size_t from, size_t to) {
        for (size_t i = from; i < to && i < m_s.size(); ++i)
            if (m_s[i] == u'\n') ++m_line;
    }

    // Counts a finished element against the document's limits; false, with
    // the error text, past either.
    bool Charge(const CXmlNode& element);

    // The end of the run of characters from `pos` that a name (of an
    // element or attribute) takes without a state change.
    size_t NameRunEnd(size_t pos) const {
        for (; pos < m_s.size(); ++pos) {
            switch (m_s[pos]) {
                case u' ':
                case u'\t':
                case u'\r':
                case u'\n':
                case u'<':
                case u'>':
                case u'/':
                case u'=':
                    return pos;
                default:
                    break;
            }
        }
        return pos;
    }

    // What one level of elements collects while it is read, kept from one
    // element to the next so that their storage is reused.
    struct Scratch {
        WString buffer;  // collected characters
        WString cdata;   // text already final (CDATA sections and what preceded them)
        WString attrName;
    };
    Scratch& ScratchAt(int depth);

    CXmlDocument* m_doc;
    WStringView m_s;
    // Counts line ends seen so far, for error messages.
    int m_line = 1;
    size_t m_elements = 0;
    size_t m_bytes = 0;
    // Held through pointers so that adding a level for a deeper call does not move a Scratch an
    // outer call still refers to.
    std::vector<std::unique_ptr<Scratch>> m_scratch;
    // The attributes of the start tag being read; an element takes them, in
    // storage of their size, when its start tag ends.
    CXmlAttributes m_attributes;
};

CXmlParser::Scratch& CXmlParser::ScratchAt(int depth) {
    // Storage is reused, but the contents are cleared on every call, since a level is entered anew
    // for each element.
    const auto level = static_cast<size_t>(depth);
    while (m_scratch.size() <= level) m_scratch.push_back(std::make_unique<Scratch>());
    Scratch& s = *m_scratch[level];
    s.buffer.clear();
    s.cdata.clear();
    s.attrName.clear();
    return s;
}

bool CXmlParser::Charge(const CXmlNode& element) {
    // What an element costs in memory, near enough: the node, its place in
    // the parent's list, its texts and its attributes with their table.
    constexpr size_t kNode = sizeof(CXmlNode) + 64, kAttribute = 96;
    size_t bytes = kNode + 2 * (element.m_name.size() + element.m_text.size());
    for (const auto& [name, value] : element.m_attributes)
        bytes += kAttribute + 2 * (name.size() + value.size());
    m_bytes += bytes;
    // A document may take a fixed allowance plus a few times its own text.
    const size_t budget = CXmlDocument::kMemoryAllowance + 4 * sizeof(WChar) * m_s.size();
    // Checked as each element closes, so children are charged before their parents. Example:
    // 1,000,000 characters of two-byte text give a budget of the allowance plus 8,000,000 bytes.
    if (++m_elements > CXmlDocument::kMaxElements || m_bytes > budget) {
        m_doc->m_errorText = text::Format(
            u"XML parsing error. The document holds more elements than can be read at line %d",
            m_line);
        return false;
    }
    return true;
}

bool CXmlParser::SkipPast(size_t& pos, size_t from, WStringView terminator) {
    // Example: for "<!--x-->" at 0 with from 4, "-->" is found at 5 and pos ends on 7, the last
    // '>'; the caller's ++pos then moves past it.
    size_t hit = m_s.find(terminator, from);
    size_t stop = hit == WStringView::npos ? m_s.size() : hit + terminator.size() - 1;
    CountLines(pos + 1, stop + 1);
    pos = stop;
    // When the terminator never comes, pos is at the end and the caller fails without an error
    // text, which Parse turns into its general message.
    return hit != WStringView::npos;
}

namespace {
// The element's name from the collected characters, whose storage stays
// with the parser.
void TakeName(CXmlNode& element, WString& buffer) {
    element.SetName(buffer);
    buffer.clear();
}
}  // namespace

CXmlNode* CXmlParser::ParseElement(size_t& pos, int depth) {
    // Depth counts from 1 for the root, and the check comes before any input is consumed.
    if (depth > CXmlDocument::kMaxDepth) {
        m_doc->m_errorText =
            text::Format(u"XML parsing error. Elements nested deeper than %d levels at line %d",
                         CXmlDocument::kMaxDepth, m_line);
        return nullptr;
    }
    // Held here until the end tag matches, so every early return frees the partial element and the
    // children already added to it.
    std::unique_ptr<CXmlNode> element;
    State state = Start, back = Open;
    Scratch& scratch = ScratchAt(depth);
    WString& buffer = scratch.buffer;
    WString& cdata = scratch.cdata;
    WString& attrName = scratch.attrName;
    // Each pass handles one character, except for the fast paths below, which take a whole run and
    // leave pos on its last character so that ++pos lands on the character that ended it.
    for (; pos < m_s.size(); ++pos) {
        WChar c = m_s[pos];
        if (state == AttrValue && c != u'"' && c != u'<') {
            // A value's characters up to its quote (or a '<', which values
            // drop) are taken as one run.
            size_t end = pos + 1;
            while (end < m_s.size() && m_s[end] != u'"' && m_s[end] != u'<') ++end;
            CountLines(pos, end);
            buffer.append(m_s.substr(pos, end - pos));
            pos = end - 1;
            continue;
        }
        // Blanks before the first text are skipped; once text or a CDATA section has begun,
        // everything up to the next '<' is kept, trailing blanks included. Text around child
        // elements collects in the same buffer, so mixed content joins into one text.
        if (state == Content && c != u'<' &&
            (!buffer.empty() || !cdata.empty() ||
             (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n'))) {
            // Text keeps every character up to the next markup.
            size_t end = m_s.find(u'<', pos);
            if (end == WStringView::npos) end = m_s.size();
            CountLines(pos, end);
            buffer.append(m_s.substr(pos, end - pos));
            pos = end - 1;
            continue;
        }
        if (state == Name || state == AttrName) {
            // The rest of a name, up to a character that may end it.
            const size_t end = NameRunEnd(pos);
            // A name that ends at once falls through to the switch, which acts on the character
            // that ends it.
            if (end > pos) {
                buffer.append(m_s.substr(pos, end - pos));
                pos = end - 1;
                continue;
            }
        }
        if (c == u'\n') ++m_line;
        switch (c) {
            case u'<':
                // Anything before the first '<' is collected and then dropped here. A '<' while in
                // Open, after a declaration or comment before the root, is passed over, so the
                // root's name follows.
                if (state == Start) {
                    if (!element) element = std::make_unique<CXmlNode>(m_doc);
                    buffer.clear();
                    m_attributes.Clear();
                    state = Open;
                } else if (state == Content) {
                    if (At(pos + 1, u"/")) {
                        // The collected text is unescaped and stored when the end tag begins; what
                        // CDATA sections gave is already final and goes first.
                        XmlUnescape(buffer);
                        if (cdata.empty())
                            element->m_text.assign(buffer);
                        else
                            element->m_text = cdata + buffer;
                        buffer.clear();
                        state = EndTag;
                    } else if (At(pos + 1, u"!--")) {
                        // Comments and processing instructions inside content are skipped whole
                        // and add nothing to the text.
                        if (!SkipPast(pos, pos + 4, u"-->")) return nullptr;
                    } else if (At(pos + 1, u"?")) {
                        if (!SkipPast(pos, pos + 2, u"?>")) return nullptr;
                    } else if (At(pos + 1, u"![CDATA[")) {
                        // from is just past the nine characters of "<![CDATA[". Example:
                        // "<![CDATA[x]]>" at 0 leaves pos on 12, and the section's text is the 1
                        // character from 9 up to pos - 2.
                        size_t from = pos + 9;
                        if (!SkipPast(pos, from, u"]]>")) return nullptr;
                        // Text before the section is unescaped now, before joining cdata, because
                        // the section's own characters must stay as they are.
                        XmlUnescape(buffer);
                        cdata += buffer;
                        buffer.clear();
                        cdata += m_s.substr(from, pos - 2 - from);
                    } else {
                        // Set before the child is read, so an element with child markup is written
                        // with its end tag.
                        element->EnsureChildren();
                        // The child starts at this '<' in its own Start state and returns with pos
                        // on its last character.
                        CXmlNode* child = ParseElement(pos, depth + 1);
                        if (!child) return nullptr;  // an error text is set, or the input ended
                        element->AddChild(child);
                    }
                }
                break;
            case u' ':
            case u'\t':
            case u'\r':
            case u'\n':
                if (state == Content) {
                    if (!buffer.empty() || !cdata.empty()) buffer += c;
                } else if (state == AttrValue) {
                    buffer += c;
                } else if (state == Name) {
                    // A blank ends the element's name; attributes may follow.
                    TakeName(*element, buffer);
                    state = InTag;
                }
                break;
            case u'!':
            case u'?':
                if (state == Open) {
                    // Comments end at "-->", so a '>' inside one does not end it.
                    if (c == u'!' && At(pos + 1, u"--")) {
                        if (!SkipPast(pos, pos + 3, u"-->")) return nullptr;
                    } else {
                        // Other "<!" and "<?" forms, such as a declaration or a document type, are
                        // skipped up to the next '>'.
                        back = Open;
                        state = Decl;
                    }
                } else if (state != Decl) {
                    buffer += c;
                }
                break;
            case u'>':
                if (state == Name) {
                    TakeName(*element, buffer);
                    state = Content;
                } else if (state == InTag) {
                    buffer.clear();
                    // The start tag is complete: the collected attributes move to the element, and
                    // the shared list is left empty for the next start tag.
                    element->m_attributes.TakeFrom(m_attributes);
                    state = Content;
                } else if (state == EndTag) {
                    // An empty name is accepted, which is how "<a/>" and "<a x=\"1\"/>" close.
                    if (!buffer.empty() && buffer != element->m_name) {
                        m_doc->m_errorText = text::Format(
                            u"XML parsing error. Unmatched tag: Expecting '%s' but encountered "
                            u"'%s' "
                            u"at line %d",
                            element->m_name.c_str(), buffer.c_str(), m_line);
                        return nullptr;
                    }
                    // A line end right after the tag goes with it.
                    if (pos + 1 < m_s.size() && (m_s[pos + 1] == u'\r' || m_s[pos + 1] == u'\n')) {
                        // Only one character is taken: of a CR LF pair that is the CR, and the LF
                        // is left to the parent.
                        ++pos;
                        if (m_s[pos] == u'\n') ++m_line;
                    }
                    // Charged only once the whole element, with its children, has been read.
                    if (!Charge(*element)) return nullptr;
                    return element.release();
                } else if (state == Decl) {
                    state = back;
                } else if (state == Content || state == AttrValue) {
                    buffer += c;  // legal in text and values; keep it
                }
                break;
            case u'/':
                if (state == InTag) {
                    // A '/' after the attributes makes the element self-closing: the attributes
                    // are kept and the following '>' finishes it with no text.
                    element->m_attributes.TakeFrom(m_attributes);
                    state = EndTag;
                } else if (state == Name) {
                    TakeName(*element, buffer);
                    state = EndTag;
                } else if (state != EndTag && state != Decl) {
                    buffer += c;
                }
                break;
            case u'=':
                if (state == AttrName) {
                    attrName.swap(buffer);
                    buffer.clear();
                    state = AfterEquals;
                } else if (state != Decl) {
                    buffer += c;
                }
                break;
            case u'"':
                if (state == AfterEquals) {
                    state = AttrValue;
                } else if (state == AttrValue) {
                    XmlUnescape(buffer);
                    // A repeated attribute name keeps its first position and takes the last value.
                    m_attributes.Set(attrName, WStringView(buffer));
                    buffer.clear();
                    attrName.clear();
                    state = InTag;
                } else if (state != Decl) {
                    buffer += c;
                }
                break;
            default:
                // The first character after '<' starts the element name; one after a blank in the
                // tag starts an attribute name.
                if (state == Open) {
                    state = Name;
                    buffer += c;
                } else if (state == InTag) {
                    state = AttrName;
                    buffer += c;
                } else if (state != Decl) {
                    buffer += c;
                }
                break;
        }
    }
    // Reached when the input ends before this element's end tag; no error text is set, so Parse
    // reports its general message.
    return nullptr;  // the text ended inside the element
}

// ---- CXmlDocument ----

CXmlDocument::CXmlDocument(WStringView rootName, WStringView rootText) {
    CreateRoot(rootName, rootText);
}

CXmlDocument::~CXmlDocument() {
    DeleteTree();
}

void CXmlDocument::DeleteTree() {
    delete m_root;
    m_root = nullptr;
}

CXmlNode* CXmlDocument::CreateRoot(WStringView name, WStringView text) {
    // Any existing tree is deleted first; nodes taken from it are invalid afterwards.
    DeleteTree();
    m_root = new CXmlNode(this);
    m_root->SetName(name);
    m_root->SetText(text);
    return m_root;
}

bool CXmlDocument::Parse(WStringView text) {
    // Earlier error state is cleared first; on empty input the old tree is kept.
    m_errorText.clear();
    m_errorCode = 0;
    if (text.empty()) {
        m_errorCode = -1;
        m_errorText = u"XML Input Empty";
        return false;
    }
    // From here the old tree is gone, even when the new text then fails to parse.
    DeleteTree();
    CXmlParser parser(this, text);
    size_t pos = 0;
    // Only the first element is read; anything after its end tag is ignored.
    std::unique_ptr<CXmlNode> root(parser.ParseElement(pos, 1));
    if (!root || !m_errorText.empty()) {
        // A malformed element anywhere fails the whole parse: a tree with a
        // subtree silently missing is worse than none.
        m_errorCode = -1;
        if (m_errorText.empty()) m_errorText = u"XML parse error.";
        return false;
    }
    m_root = root.release();
    return true;
}

bool CXmlDocument::LoadFile(const WString& path, unsigned codePage) {
    CScriptTextFile file;
    WString text;
    if (!file.ReadAllToString(path, text, codePage)) return false;
    // The name is kept even when the text then fails to parse.
    m_fileName = path;
    return Parse(text);
}

WString CXmlDocument::SaveToString() const {
    if (!m_root) return {};
    // The declaration comes first, and the root is written unindented at depth 0.
    WString out = u"<?xml version=\"1.0\"?>\r\n";
    m_root->SerializeTo(out, 0);
    return out;
}

CXmlNode* CXmlDocument::FindElement(WStringView name, bool recursive) const {
    if (!m_root) return nullptr;
    if (m_root->GetName() == name) return m_root;
    return m_root->FindChild(name, recursive, nullptr);
}
