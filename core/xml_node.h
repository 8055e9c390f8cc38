// The program's own XML tree and parser. Every configuration file, document
// and map server response is read through these classes; no platform XML
// library is involved.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/text/text.h"

class CXmlDocument;

// The attributes of an element in document order, each name once. A flat
// list: elements hold a handful, so a scan beats a table; past kIndexed
// names a table of positions by name keeps large elements from being
// searched from the start for every lookup.
class CXmlAttributes {
public:
    using value_type = std::pair<WString, WString>;
    using const_iterator = std::vector<value_type>::const_iterator;
    static constexpr size_t kIndexed = 16;

    CXmlAttributes() = default;
    CXmlAttributes(CXmlAttributes&&) noexcept = default;
    CXmlAttributes& operator=(CXmlAttributes&&) noexcept = default;
    ~CXmlAttributes();

    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }
    size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    const_iterator find(WStringView name) const;
    size_t count(WStringView name) const { return find(name) != end() ? 1 : 0; }
    // The value of `name`, null when absent.
    const WString* Find(WStringView name) const;

    // Replaces the value of `name`, keeping its place, or appends it; true
    // when it was appended.
    bool Set(WStringView name, WStringView value);
    bool Set(WStringView name, WString&& value);
    void Clear();
    // Takes `from`'s entries into storage of their exact size; `from` is left
    // empty with its storage kept for reuse.
    void TakeFrom(CXmlAttributes& from);

private:
    size_t IndexOf(WStringView name) const;
    void AddToIndex(size_t position);

    std::vector<value_type> m_items;
    std::unique_ptr<std::unordered_multimap<size_t, size_t>> m_index;
};

class CXmlNode {
public:
    using AttributeMap = CXmlAttributes;

    explicit CXmlNode(CXmlDocument* document = nullptr);
    // Deletes the children; does not detach this element from its parent.
    ~CXmlNode();
    CXmlNode(const CXmlNode&) = delete;
    CXmlNode& operator=(const CXmlNode&) = delete;

    const WString& GetName() const { return m_name; }
    void SetName(WStringView name) { m_name = name; }
    const WString& GetText() const { return m_text; }
    void SetText(WStringView value, bool unescape = false);
    CXmlNode* GetParent() const { return m_parent; }
    CXmlDocument* GetDocument() const { return m_document; }
    // In document order; a name set again keeps its first place.
    const AttributeMap& GetAttributes() const { return m_attributes; }

    void SetAttribute(WStringView name, WStringView value, bool unescape = false);
    bool HasAttribute(WStringView name) const;
    // The stored value, else `def` (empty when null). With `escape` the result
    // is in the form fit to be written back into XML.
    WString GetAttribute(WStringView name, const WChar* def = nullptr, bool escape = false) const;
    double GetAttributeDouble(WStringView name, double def) const;
    int GetAttributeInt(WStringView name, int def) const;
    int GetAttributeIntHex(WStringView name, int def, bool hex) const;
    bool GetAttributeBool(WStringView name, bool def) const;
    // "r,g,b" as red + green*256 + blue*65536 (a COLORREF).
    uint32_t GetAttributeColor(WStringView name, uint32_t def) const;
    // The low byte of the first unit.
    char GetAttributeChar(WStringView name, char def) const;

    CXmlNode* CreateChild(WStringView name, WStringView text = {});
    // Takes ownership; null is ignored and returns null.
    CXmlNode* AddChild(CXmlNode* child);
    // Unlinks without deleting; the caller owns the child afterwards.
    bool RemoveChild(CXmlNode* child);
    CXmlNode* GetChild(int index) const;
    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    // True once a child list exists (it may be empty).
    bool HasChildList() const { return m_hasChildList; }
    int CountChildren(WStringView name) const;
    // `names` ends with a null entry.
    int CountChildrenOf(const WChar* const* names) const;
    int IndexOfName(const WChar* const* names) const;

    // Direct children from `start` (inclusive; from the first child when
    // `start` is not a direct child), then, when recursive, each child's
    // subtree in the same order.
    CXmlNode* FindChild(WStringView name, bool recursive = false, CXmlNode* start = nullptr) const;
    CXmlNode* FindChild(WStringView name, CXmlNode* start, bool recursive) const {
        return FindChild(name, recursive, start);
    }
    // First direct child named `element` whose `attribute` equals `value`
    // without regard to case.
    CXmlNode* FindChildByAttribute(WStringView element, WStringView attribute,
                                   WStringView value) const;
    CXmlNode* GetTopmost();

    WString Serialize(int depth = 0) const;

    // Appends what Serialize returns.
    void SerializeTo(WString& out, int depth) const;

private:
    friend class CXmlParser;
    std::vector<CXmlNode*>& EnsureChildren();

    AttributeMap m_attributes;
    CXmlNode* m_parent = nullptr;
    std::vector<CXmlNode*> m_children;
    WString m_name;
    WString m_text;
    CXmlDocument* m_document;
    bool m_hasChildList = false;
};

class CXmlDocument {
public:
    // Elements nested deeper than this are refused by the parser.
    static constexpr int kMaxDepth = 256;
    // A document of more elements, or whose tree would take more than the
    // allowance plus four times the memory of its text, is refused: a 16 MiB
    // answer of empty elements must not take gigabytes.
    static constexpr size_t kMaxElements = 1000000;
    static constexpr size_t kMemoryAllowance = size_t{32} << 20;

    CXmlDocument() = default;
    CXmlDocument(WStringView rootName, WStringView rootText);
    ~CXmlDocument();
    CXmlDocument(const CXmlDocument&) = delete;
    CXmlDocument& operator=(const CXmlDocument&) = delete;

    CXmlNode* GetRoot() const { return m_root; }
    const WString& GetErrorText() const { return m_errorText; }
    int GetErrorCode() const { return m_errorCode; }
    const WString& GetFileName() const { return m_fileName; }

    CXmlNode* CreateRoot(WStringView name, WStringView text = {});
    // Replaces the tree. False, with no root, the error code -1 and an error
    // text, when the text is not a well-formed element.
    bool Parse(WStringView text);
    // Reads the whole file (byte-order mark decides, else UTF-8) and parses it.
    // False when the file cannot be read, without touching the error text.
    bool LoadFile(const WString& path, unsigned codePage = 0);
    WString SaveToString() const;
    CXmlNode* FindElement(WStringView name, bool recursive) const;

private:
    friend class CXmlParser;
    void DeleteTree();

    CXmlNode* m_root = nullptr;
    WString m_errorText;
    int m_errorCode = 0;
    WString m_fileName;
};

// The five entities and the character references of the tab and the line
// ends (an attribute keeps them only so), both ways: the one escaping of XML
// text in the program. Both return true when anything changed. Unescaping
// also decodes other numeric character references (&#233; &#xE9;).
bool XmlEscape(WString& text);
// The escaped copy of a text.
WString XmlEscaped(WStringView text);
bool XmlUnescape(WString& text);
bool XmlNeedsEscape(WStringView text);
