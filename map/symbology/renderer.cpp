/*
 * Loads a layer's renderer from XML into an array of CSymbol classes and writes it back in the
 * same element shape. Class 0 holds either the single symbol of a simple renderer or the OTHER
 * symbol of a value map. Classes 1..n hold the EXACT and RANGE entries in document order, and an
 * exact-value map gives their indices for text lookups. Number lookups scan the array in order,
 * while text lookups try the map first and then the ranges. ReadXml rebuilds the array through
 * MakeClasses, so pointers from GetClass or FindClass do not survive a new read.
 */
#include "map/symbology/renderer.h"

#include "map/map_messages.h"
#include "map/symbology/font_attributes.h"
#include "map/symbology/label_renderer.h"
#include "platform/fs/fs.h"
#include "platform/win/winconst.h"
#include "resources/zres.h"

// The name is compared without regard to case; an empty or unknown name, "geographic" or "" alike,
// yields 2.
int RotationTypeFromName(WStringView name) {
    if (text::EqualsNoCase(name, u"arithmetic")) return 3;
    if (text::EqualsNoCase(name, u"counterclockwise")) return 1;
    return 2;
}

// The classes go in reverse order (delete[]).
CRenderer::~CRenderer() = default;

// The exact map is cleared first because its indices point into the array being replaced. The new
// classes are default-constructed and hold no brush until they are read or CreateBrush is called.
void CRenderer::MakeClasses(int count) {
    m_exactMap.clear();
    m_classes = std::make_unique<CSymbol[]>(count);
    m_classCount = count;
}

bool CRenderer::ReadXml(const CXmlNode* layer) {
    if (!layer) return false;
    const CXmlNode* symbology = layer->FindChild(u"SYMBOLOGY");
    if (!symbology) return false;
    bool result = false;
    const CXmlNode* element = symbology->FindChild(u"SIMPLERENDERER");
    if (element) {
        // A single class at index 0; clearing m_valueMap makes WriteXml emit SIMPLERENDERER again.
        MakeClasses(1);
        m_valueMap = false;
        m_classes[0].ReadXml(element, true);
        result = true;
    } else if ((element = symbology->FindChild(u"VALUEMAPRENDERER"))) {
        // n counts only EXACT and RANGE children, so the slot counter `next` stays within 1..n,
        // and one extra slot, index 0, is kept for OTHER. With no such children the earlier
        // classes stay in place and the result is false.
        int n = element->CountChildren(u"EXACT") + element->CountChildren(u"RANGE");
        if (n > 0) {
            m_lookupField = element->GetAttribute(u"lookupfield");
            MakeClasses(n + 1);
            m_valueMap = true;
            int next = 1;
            for (int i = 0; i < element->GetChildCount(); ++i) {
                const CXmlNode* c = element->GetChild(i);
                CSymbol& s = m_classes[next];
                if (c->GetName() == u"EXACT") {
                    // Values are upper-cased, so FindClassIndex finds an exact class only from
                    // upper-case text. A duplicate value overwrites the map entry: the later class
                    // wins text lookups.
                    s.SetClass(CSymbol::kClassExact, text::ToUpper(c->GetAttribute(u"value")),
                               WString(), c->GetAttribute(u"label"));
                    m_exactMap[s.GetValue()] = next;
                } else if (c->GetName() == u"RANGE") {
                    s.SetClass(CSymbol::kClassRange, text::ToUpper(c->GetAttribute(u"lower")),
                               text::ToUpper(c->GetAttribute(u"upper")), c->GetAttribute(u"label"));
                } else {
                    // Any other child, OTHER included, takes no slot.
                    continue;
                }
                // A class whose element holds no symbol child still keeps its slot and class
                // value, with no symbol read.
                s.ReadXml(c, true);
                ++next;
            }
            if (const CXmlNode* other = element->FindChild(u"OTHER"))
                m_classes[0].ReadXml(other, true);
            result = true;
        }
    }
    // Class 0 is never read when OTHER is absent. A default class with no brush kind then gets the
    // stock hollow brush from CreateBrush.
    if (result) m_classes[0].CreateBrush();
    // These attributes are read whenever the element exists, even for a value map that produced no
    // classes.
    if (element) {
        m_rotationField = element->GetAttribute(u"rotationfield");
        m_rotationType = RotationTypeFromName(element->GetAttribute(u"rotationtype"));
        WString refscale = element->GetAttribute(u"refscale");
        double scale = 0;
        // An empty refscale resets every class to 0, meaning no scaling; text that ReadScaleText
        // rejects leaves the earlier scales unchanged.
        if (refscale.empty())
            SetReferenceScale(0);
        else if (ReadScaleText(refscale, scale))
            SetReferenceScale(scale);
    }
    // The hyperlink field is read whether or not a renderer was found.
    if (const CXmlNode* link = layer->FindChild(u"HYPERLINK"))
        m_hyperlinkField = link->GetAttribute(u"field");
    return result;
}

bool CRenderer::ReadLayerFile(const WString& path) {
    fs::Resolved r;
    // A path that does not resolve to an existing file returns false with no message, unlike a
    // parse failure.
    if (!fs::ResolvePath(path, &r) || !r.exists) return false;
    CXmlDocument doc;
    if (!doc.LoadFile(path) || !doc.GetRoot()) {
        ShowMapMessage(IDP_ERROR_PARSING, MB_OK | MB_ICONERROR, kBeepError, {path});
        return false;
    }
    if (doc.GetRoot()->GetName() != u"Zarnip") {
        ShowMapMessage(IDP_ROOT_NOT_ZARNIP, MB_OK | MB_ICONERROR, kBeepError, {path});
        return false;
    }
    const CXmlNode* layer =
        doc.GetRoot()->GetName() == u"LAYER" ? doc.GetRoot() : doc.FindElement(u"LAYER", true);
    if (!layer) return false;
    return ReadXml(layer);
}

CSymbol* CRenderer::FindClass(double number) const {
    for (int i = 0; i < m_classCount; ++i) {
        if (m_classes[i].MatchesNumber(number)) return &m_classes[i];
    }
    return nullptr;
}

CSymbol* CRenderer::FindClass(WStringView t) const {
    int i = FindClassIndex(t);
    return i < 0 ? nullptr : &m_classes[i];
}

// The exact map is tried first, then each range class in order by case-insensitive text
// comparison; the result is -1 when neither matches.
int CRenderer::FindClassIndex(WStringView t) const {
    auto it = m_exactMap.find(WString(t));
    if (it != m_exactMap.end()) return it->second;
    for (int i = 0; i < m_classCount; ++i)
        if (m_classes[i].RangeHoldsText(t)) return i;
    return -1;
}

// Every class gets the same scale, which lets WriteRendererAttributes read it back from class 0
// alone.
void CRenderer::SetReferenceScale(double scale) {
    for (int i = 0; i < m_classCount; ++i) m_classes[i].SetReferenceScale(scale);
}

void CRenderer::ResetDrawCounts() {
    for (int i = 0; i < m_classCount; ++i) m_classes[i].ResetDrawCount();
}

namespace {

// refscale, rotationfield and rotationtype, so that what was read comes back.
void WriteRendererAttributes(CConfigXmlFile& out, const CRenderer& r) {
    // A zero scale writes no attribute, so it reads back as an empty refscale and resets the
    // scales to 0.
    double scale = r.GetClassCount() > 0 ? r.GetClass(0)->GetReferenceScale() : 0;
    if (scale != 0) out.WriteFormatted(u"refscale=\"1:%.15g\"", scale);
    if (!r.RotationField().empty()) out.WriteStringAttribute(u"rotationfield", r.RotationField());
    // Type 2 writes nothing because reading an absent rotationtype already yields 2.
    if (r.RotationType() == 1) out.WriteAttribute(u"rotationtype", u"counterclockwise");
    if (r.RotationType() == 3) out.WriteAttribute(u"rotationtype", u"arithmetic");
}

void WriteClass(CConfigXmlFile& out, const WChar* name, const CSymbol& s) {
    out.BeginElement(-1, name);
    if (s.GetClassKind() == CSymbol::kClassExact) out.WriteStringAttribute(u"value", s.GetValue());
    if (s.GetClassKind() == CSymbol::kClassRange) {
        out.WriteStringAttribute(u"lower", s.GetValue());
        out.WriteStringAttribute(u"upper", s.GetUpper());
    }
    if (!s.GetLabel().empty()) out.WriteStringAttribute(u"label", s.GetLabel());
    // A class with no symbol is written as an empty element that carries only its value and label.
    if (s.GetType() == CSymbol::kTypeNone) {
        out.EndStartTag(false);
        return;
    }
    out.EndStartTag(true);
    s.WriteXml(out);
    out.EndElement(-1, name);
}

}  // namespace

bool CRenderer::WriteXml(CConfigXmlFile& out, const bool* visible) const {
    // Without classes nothing is written and the result is false.
    if (m_classCount <= 0) return false;
    if (!m_valueMap) {
        out.BeginElement(-1, u"SIMPLERENDERER");
        if (visible) out.WriteBoolAttribute(u"visible", *visible);
        WriteRendererAttributes(out, *this);
        out.EndStartTag(true);
        m_classes[0].WriteXml(out);
        out.EndElement(-1, u"SIMPLERENDERER");
        return true;
    }
    out.BeginElement(-1, u"VALUEMAPRENDERER");
    out.WriteStringAttribute(u"lookupfield", m_lookupField);
    WriteRendererAttributes(out, *this);
    out.EndStartTag(true);
    // Classes 1 and up are written in order: a range kind as RANGE, any other kind as EXACT. OTHER
    // always comes last, even when it was never read.
    for (int i = 1; i < m_classCount; ++i)
        WriteClass(out, m_classes[i].GetClassKind() == CSymbol::kClassRange ? u"RANGE" : u"EXACT",
                   m_classes[i]);
    WriteClass(out, u"OTHER", m_classes[0]);
    out.EndElement(-1, u"VALUEMAPRENDERER");
    return true;
}
