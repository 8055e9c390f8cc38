// A feature layer's label settings: the labelling field, whether labels are
// shown, the map scale range in which they show, a reference scale for the
// text size, a rotation field and the text symbol.
#pragma once

#include "map/symbology/text_symbol.h"

class CLabelRenderer {
public:
    CLabelRenderer() = default;
    virtual ~CLabelRenderer() = default;
    CLabelRenderer(const CLabelRenderer&) = delete;
    CLabelRenderer& operator=(const CLabelRenderer&) = delete;

    bool ReadXml(const CXmlNode* element);
    // The SIMPLELABELRENDERER of the layer element's SYMBOLOGY.
    bool ReadFromLayer(const CXmlNode* layer);
    // `field`: the labelling field's name as the layer has it now (null:
    // the one read).
    void WriteXml(CConfigXmlFile& out, const WString* field = nullptr) const;

    // Null when labels are not drawn at this scale (too small).
    HFONT SelectFont(HDC dc, double scale);
    HFONT SelectFontRotated(HDC dc, double scale, int angle);
    // Whether labels show at the map scale (both limits inclusive).
    bool IsInScaleRange(double scale) const;
    // Shown, and at this scale.
    bool IsShownAt(double scale) const { return m_visible && IsInScaleRange(scale); }

    // The labelling and rotation fields by name (empty: none).
    const WString& GetField() const { return m_field; }
    void SetField(const WString& field) { m_field = field; }
    const WString& GetRotationField() const { return m_rotationField; }
    void SetRotationField(const WString& field) { m_rotationField = field; }
    bool IsVisible() const { return m_visible; }
    void Show(bool on) { m_visible = on; }
    // The scale range (0: no limit) and the scale at which the text has its
    // own size (0: always its own size).
    double GetMinScale() const { return m_minScale; }
    double GetMaxScale() const { return m_maxScale; }
    double GetReferenceScale() const { return m_referenceScale; }
    void SetScales(double minScale, double maxScale, double referenceScale) {
        m_minScale = minScale;
        m_maxScale = maxScale;
        m_referenceScale = referenceScale;
    }
    const CTextSymbol& GetTextSymbol() const { return m_textSymbol; }
    CTextSymbol& TextSymbol() { return m_textSymbol; }

private:
    WString m_field;
    double m_minScale = 0;
    double m_maxScale = 0;
    double m_referenceScale = 0;
    bool m_visible = false;
    CTextSymbol m_textSymbol;
    WString m_rotationField;
};

// A scale written "1:n": the number after the first two characters when the
// second is ':' (a decimal comma accepted); false and unchanged otherwise.
bool ReadScaleText(WStringView text, double& scale);
