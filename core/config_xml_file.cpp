/*
 * Writes an XML file by building its whole text in memory and writing it in one go on Close. Begin
 * checks that the path could be written and resets the state; either Open then adds a declaration,
 * and the first can also start a root element and a named top element that Close(true) ends again.
 * Element writers track a nesting level that is used whenever a negative indent is passed, and
 * attribute writers append a space and name="value" after BeginElement, skipping values equal to a
 * given default. While nothing is open every writer does nothing. The file also reads extent
 * attributes and checks XML names.
 */
#include "core/config_xml_file.h"

#include <cstdarg>
#include <cstring>
#include <exception>

#include "core/file_stream.h"
#include "platform/fs/fs.h"

const WChar* BoolText(bool value) {
    return value ? u"true" : u"false";
}

bool ReadExtentAttributes(const CXmlNode* element, CDoubleRect& extent,
                          const CDoubleRect* defaults) {
    // The extent starts from the defaults, or from an empty rectangle, so a null element and each
    // missing attribute leave default values; only a null element returns false.
    extent = defaults ? *defaults : CDoubleRect();
    if (!element) return false;
    extent.xmin = element->GetAttributeDouble(u"minx", extent.xmin);
    extent.ymin = element->GetAttributeDouble(u"miny", extent.ymin);
    extent.xmax = element->GetAttributeDouble(u"maxx", extent.xmax);
    extent.ymax = element->GetAttributeDouble(u"maxy", extent.ymax);
    return true;
}

CConfigXmlFile::~CConfigXmlFile() {
    if (!m_open) return;
    // More uncaught exceptions than at Begin means this object is being destroyed by unwinding
    // that started after Begin.
    if (std::uncaught_exceptions() > m_uncaught) {
        Discard();  // a failed save keeps the old file
        return;
    }
    try {
        // Pending text is written without end tags; a write failure is swallowed, since a
        // destructor must not throw.
        Close(false);
    } catch (const CFileException&) {
    }
}

bool CConfigXmlFile::IsDebug() const {
    const CXmlNode* root = m_document.GetRoot();
    return root && root->GetAttributeBool(u"debug", false);
}

bool CConfigXmlFile::Begin(WStringView path) {
    // A file still open is finished, end tags included, before the new one starts; that write can
    // throw.
    if (m_open) Close(true);
    // Refuse now what could never be written: a missing folder, a folder or
    // read-only file in the way.
    fs::Resolved r;
    // A path that cannot be resolved, or that is a mount root, is refused.
    if (!fs::ResolvePath(path, &r) || r.isMountRoot) return false;
    if (r.exists) {
        uint32_t attrs = fs::GetFileAttributes(path);
        // An existing target must have readable attributes and be neither read-only nor a folder;
        // a missing file is accepted.
        if (attrs == fs::kInvalidAttributes || (attrs & (fs::kAttrReadOnly | fs::kAttrDirectory)))
            return false;
    }
    m_open = true;
    // Recorded for the destructor's unwinding check.
    m_uncaught = std::uncaught_exceptions();
    m_path = path;
    m_out.clear();
    m_level = 0;
    m_topName.clear();
    m_compact = false;
    return true;
}

bool CConfigXmlFile::Open(WStringView path, bool writeTop, const WChar* topName,
                          const WChar* nameValue) {
    if (!Begin(path)) return false;
    // Close(true) writes the end tag of the top element only when this name is non-empty; a null
    // name counts as empty.
    m_topName = topName ? topName : u"";
    m_out += "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n";
    if (writeTop) {
        // The root goes at indent 0 and the top element at indent 1, both left open, so the level
        // ends at 2.
        StartElement(0, kRootName, true);
        if (nameValue && *nameValue) {
            WString title = nameValue;
            XmlEscape(title);  // a title with '"' or '&' must not break the file
            StartElement(1, topName, true, u"name=\"%s\"", title.c_str());
        } else {
            StartElement(1, topName, true);
        }
    }
    return true;
}

bool CConfigXmlFile::Open(WStringView path, Layout layout, bool declaration) {
    if (!Begin(path)) return false;
    // Compact layout drops all indentation and line ends, including the one after the declaration.
    m_compact = layout == Layout::Compact;
    if (declaration)
        m_out += m_compact ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                           : "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n";
    return true;
}

void CConfigXmlFile::Close(bool writeEndTags) {
    if (!m_open) return;
    if (writeEndTags) {
        // An indent of -1 ends the top element one level above the current one.
        if (!m_topName.empty()) EndElement(-1, m_topName.c_str());
        EndElement(0, kRootName);
    }
    std::string bytes;
    // Swapping moves the text out so Discard can reset the object before the write; if the write
    // throws, the object is already closed and the destructor writes nothing more.
    bytes.swap(m_out);
    WString path = m_path;
    Discard();
    if (!fs::WriteWholeFile(path, bytes.data(), bytes.size())) {
        uint32_t e = fs::GetLastError();
        // The exception carries a cause derived from the error code, the code itself and the path.
        throw CFileException(CFileException::CauseFromError(e), e, path);
    }
}

void CConfigXmlFile::Discard() {
    m_open = false;
    m_out.clear();
    // clear alone keeps the buffer's memory; shrink_to_fit asks for it back.
    m_out.shrink_to_fit();
    m_level = 0;
    m_topName.clear();
    m_path.clear();
    m_compact = false;
}

void CConfigXmlFile::Put(WStringView text) {
    // Text goes out as UTF-8, the encoding the declaration names.
    if (m_open) m_out += text::ToUtf8(text);
}

void CConfigXmlFile::PutIndent(int level) {
    // Two spaces per level, so level 3 gives six spaces; level 0 or below, or compact layout,
    // gives none.
    if (m_open && !m_compact && level > 0) m_out.append(static_cast<size_t>(level) * 2, ' ');
}

void CConfigXmlFile::PutLineEnd() {
    if (m_open && !m_compact) m_out += "\r\n";
}

WString CConfigXmlFile::FormatArgs(const WChar* format, va_list ap) {
    // No length limit: a long comment or WKT text is written whole.
    return format ? text::FormatV(format, ap) : WString();
}

void CConfigXmlFile::StartElement(int indent, const WChar* name, bool open, const WChar* format,
                                  ...) {
    if (!m_open || !name) return;
    // Any negative indent writes at the current level.
    if (indent < 0) indent = m_level;
    va_list ap;
    va_start(ap, format);
    WString attrs = FormatArgs(format, ap);
    va_end(ap);
    PutIndent(indent);
    Put(u"<");
    Put(name);
    if (!attrs.empty()) {
        Put(u" ");
        Put(attrs);
    }
    Put(open ? u">" : u"/>");
    PutLineEnd();
    // An open element raises the level by one for its children; a self-closing one leaves it at
    // its own indent. StartElement(-1, name, true) at level 2 indents four spaces and moves to
    // level 3.
    m_level = open ? indent + 1 : indent;
}

void CConfigXmlFile::BeginElement(int indent, const WChar* name) {
    if (!m_open || !name) return;
    // The tag is left open for attribute writers, whose text starts with a space; EndStartTag
    // closes it, and the level stays as it was until then.
    PutIndent(indent < 0 ? m_level : indent);
    Put(u"<");
    Put(name);
}

void CConfigXmlFile::EndStartTag(bool open) {
    if (!m_open) return;
    Put(open ? u">" : u"/>");
    PutLineEnd();
    // The level rises from the current one, whatever indent BeginElement was given.
    if (open) ++m_level;
}

void CConfigXmlFile::EndElement(int indent, const WChar* name) {
    if (!m_open || !name) return;
    // A negative indent closes one level above the current one, never below 0.
    if (indent < 0) indent = m_level > 0 ? m_level - 1 : 0;
    PutIndent(indent);
    Put(u"</");
    Put(name);
    Put(u">");
    PutLineEnd();
    // The next sibling then writes at the closed element's indent.
    m_level = indent;
}

void CConfigXmlFile::WriteElementWithText(int indent, const WChar* name, const WChar* text,
                                          const WChar* format, ...) {
    if (!m_open || !name) return;
    va_list ap;
    va_start(ap, format);
    WString attrs = FormatArgs(format, ap);
    va_end(ap);
    PutIndent(indent < 0 ? m_level : indent);
    Put(u"<");
    Put(name);
    if (!attrs.empty()) {
        Put(u" ");
        Put(attrs);
    }
    // Null or empty text writes a self-closing element such as <name a="1"/>; this writer never
    // changes the level.
    if (text && *text) {
        Put(u">");
        Put(text);
        Put(u"</");
        Put(name);
    } else {
        Put(u"/");
    }
    Put(u">");
    PutLineEnd();
}

void CConfigXmlFile::WriteFormatted(const WChar* format, ...) {
    if (!m_open) return;
    va_list ap;
    va_start(ap, format);
    WString s = FormatArgs(format, ap);
    va_end(ap);
    // An empty result adds nothing, not even the leading space.
    if (s.empty()) return;
    Put(u" ");
    Put(s);
}

void CConfigXmlFile::WriteIndent(int level) {
    PutIndent(level < 0 ? m_level : level);
}

void CConfigXmlFile::NewLine() {
    PutLineEnd();
}

void CConfigXmlFile::WriteRaw(int indent, WStringView text, bool newLine) {
    if (!m_open) return;
    // Only -1 means the current level; other negative values write no indent at all.
    if (indent == -1) indent = m_level;
    if (indent >= 0) PutIndent(indent);
    Put(text);
    if (newLine) PutLineEnd();
}

// ---- attributes ----
// String defaults compare exactly: "Roads" against a default "roads" is
// written, so the letter case survives a save.

void CConfigXmlFile::WriteStringAttribute(const WChar* name, WStringView value, const WChar* def) {
    if (def && value == def) return;
    WString v(value);
    XmlEscape(v);
    WriteFormatted(u"%s=\"%s\"", name, v.c_str());
}

void CConfigXmlFile::WriteAttribute(const WChar* name, WStringView text, const WChar* def) {
    // Unlike WriteStringAttribute, the text is written without XmlEscape.
    if (def && text == def) return;
    WString v(text);
    WriteFormatted(u"%s=\"%s\"", name, v.c_str());
}

void CConfigXmlFile::WriteBoolAttribute(const WChar* name, bool value, std::optional<bool> def) {
    if (def && *def == value) return;
    WriteFormatted(u"%s=\"%s\"", name, BoolText(value));
}

void CConfigXmlFile::WriteDoubleAttribute(const WChar* name, double value,
                                          std::optional<double> def) {
    // Compared with ==, so 0.0 and -0.0 count as equal and a NaN never matches, so a NaN is always
    // written; %.15g writes 0.1 as "0.1".
    if (def && *def == value) return;
    WriteFormatted(u"%s=\"%.15g\"", name, value);
}

void CConfigXmlFile::WriteIntAttribute(const WChar* name, int value, std::optional<int> def) {
    if (def && *def == value) return;
    WriteFormatted(u"%s=\"%d\"", name, value);
}

void CConfigXmlFile::WriteColorAttribute(const WChar* name, COLORREF color,
                                         std::optional<COLORREF> def) {
    // The whole COLORREF is compared, marker included, but only the three colour bytes are
    // written: RGB(230,200,120) gives "230,200,120".
    if (def && *def == color) return;
    WriteFormatted(u"%s=\"%d,%d,%d\"", name, GetRValue(color), GetGValue(color), GetBValue(color));
}

void CConfigXmlFile::WriteCharAttribute(const WChar* name, char ch, std::optional<char> def) {
    if (def && *def == ch) return;
    // Going through unsigned char maps bytes 0x80 to 0xFF to U+0080 to U+00FF instead of
    // sign-extending them.
    WString v(1, static_cast<WChar>(static_cast<unsigned char>(ch)));
    XmlEscape(v);
    WriteFormatted(u"%s=\"%s\"", name, v.c_str());
}

void CConfigXmlFile::WriteExtentAttributes(const CDoubleRect& extent, const CDoubleRect* def) {
    // Comparing bytes, unlike ==, tells 0.0 from -0.0 and treats two NaNs with the same bits as
    // equal; all four values must match to skip the write.
    if (def && memcmp(&extent.xmin, &def->xmin, sizeof(double)) == 0 &&
        memcmp(&extent.ymin, &def->ymin, sizeof(double)) == 0 &&
        memcmp(&extent.xmax, &def->xmax, sizeof(double)) == 0 &&
        memcmp(&extent.ymax, &def->ymax, sizeof(double)) == 0)
        return;
    WriteFormatted(u"minx=\"%.15g\" miny=\"%.15g\" maxx=\"%.15g\" maxy=\"%.15g\"", extent.xmin,
                   extent.ymin, extent.xmax, extent.ymax);
}

namespace {

// NameStartChar, production [4]; UTF-16 surrogates stand for #x10000-#xEFFFF.
bool IsNameStartChar(WChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == u':' ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
           (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD);
}

// NameChar, production [4a].
bool IsNameChar(WChar c) {
    return IsNameStartChar(c) || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

}  // namespace

bool IsXmlName(WStringView name) {
    if (name.empty()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const WChar c = name[i];
        // A high surrogate up to 0xDB7F followed by a low surrogate encodes #x10000 to #xEFFFF;
        // 0xDB80 and above start #xF0000 or beyond and are refused.
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A pair from #x10000 to #xEFFFF is a name character anywhere.
            if (i + 1 >= name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF || c > 0xDB7F)
                return false;
            ++i;
            continue;
        }
        // A low surrogate with no high surrogate before it is refused.
        if (c >= 0xDC00 && c <= 0xDFFF) return false;
        // Only the first character must be a start character: "a-1" passes, while "-a" and "1a"
        // fail.
        if (i == 0 ? !IsNameStartChar(c) : !IsNameChar(c)) return false;
    }
    return true;
}
