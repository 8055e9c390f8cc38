/*
 * Builds and runs the modal property sheet for a map layer. The sheet's constructor picks its
 * pages from the layer's display class and kind. Every page derives from CLayerPage, which keeps
 * the colour, scale and bitmap buttons that SetupControls adds and routes their commands and
 * drawing. RunModal moves the data in a fixed order: CopyIn loads layer values into page fields,
 * DDX exchanges those fields with the controls, and only on OK does CopyOut write them back to the
 * layer and preferences. The symbology and sub-layer pages write their own results in OnApply.
 * Each page reads the sheet's map scale through a pointer that Add hands out.
 */
#include "map/dialogs/layer_property_sheet.h"

#include <cmath>

#include "map/dialogs/font_dlg.h"
#include "map/layers/feature_layer.h"
#include "map/layers/internet_layer.h"
#include "map/layers/layer.h"
#include "map/layers/shape_layer.h"
#include "map/services/preferences.h"
#include "map/symbology/font_attributes.h"
#include "map/view/dialog_seams.h"
#include "platform/win/commctrl.h"
#include "platform/win/controls.h"
#include "platform/win/theme.h"
#include "platform/win/winconst.h"
#include "resources/zres.h"

namespace {

// Passed with each image list this file loads, together with its bitmap.
const COLORREF kMagenta = RGB(255, 0, 255);

// The tab images of bitmap 325.
constexpr int kImageAttributes = 1;
constexpr int kImageSymbology = 2;
constexpr int kImageGeography = 3;
constexpr int kImageHyperlink = 4;
constexpr int kImageInformation = 5;
constexpr int kImageScale = 6;
constexpr int kImagePointStyle = 7;
constexpr int kImageLineStyle = 8;
constexpr int kImagePolygonStyle = 9;
constexpr int kImageOmbrix = 13;
constexpr int kImageLabels = 22;

// Adds the names in field order, so combo index i is meant to be field index i; CLabelsPage uses
// one index for both, and the hyperlink page shifts it by one for its leading entry.
void FillFieldCombo(HWND combo, CFeatureLayer* layer) {
    for (int i = 0; i < layer->GetFieldCount(); ++i) {
        const WString name = layer->GetFieldName(i);
        SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
}

// The pen width as a whole number; CSymbolStylePage records it at CopyIn and compares against it
// in CopyOut to tell whether the user changed the width.
int PenWidthInt(const CSymbol& symbol) {
    return static_cast<int>(symbol.GetStyle().pen.lopnWidth.x);
}

}  // namespace

// ---------------------------------------------------------------- base page

CLayerPage::CLayerPage(UINT templateId) : CPropertyPageExt(templateId, templateId) {}

// SetupControls runs before the base handler, so the colour buttons, combos and spin ranges exist
// when the base's own initialization runs.
bool CLayerPage::OnInitDialog() {
    SetupControls();
    return CPropertyPageExt::OnInitDialog();
}

// The button keeps a pointer to the page's own field and shows that field's value now, so the
// field must already hold the layer's value; RunModal's CopyIn before DoModal ensures this.
void CLayerPage::AddColor(int id, COLORREF* colour) {
    Color c{id, colour, std::make_unique<CColorButton>()};
    c.button->SubclassDlgItem(id, GetSafeHwnd());
    c.button->SetColor(*colour);
    m_colors.push_back(std::move(c));
}

// Records the pairing of a button with the edit it fills, which OnCommand searches on each click.
void CLayerPage::AddScaleButton(int id, int edit) {
    m_scaleButtons.emplace_back(id, edit);
    auto button = std::make_unique<win::BitmapButton>();
    button->AutoLoad(GetSafeHwnd(), id, IDB_SCALE_UP, IDB_SCALE_DOWN, IDB_SCALE_FOCUS,
                     IDB_SCALE_DISABLED);
    m_bitmaps.push_back(std::move(button));
}

void CLayerPage::AddFontButton(int id) {
    auto button = std::make_unique<win::BitmapButton>();
    button->AutoLoad(GetSafeHwnd(), id, IDB_FONT_UP, IDB_FONT_DOWN, IDB_FONT_FOCUS,
                     IDB_FONT_DISABLED);
    m_bitmaps.push_back(std::move(button));
}

// Saving copies each button's colour into its field; loading pushes the field back to the button.
void CLayerPage::ExchangeColors(CDataExchange* dx) {
    for (Color& c : m_colors) {
        if (dx->m_bSaveAndValidate)
            *c.value = c.button->GetColor();
        else
            c.button->SetColor(*c.value);
    }
}

// UDM_SETRANGE32 takes the lower bound in wParam and the upper bound in lParam.
void CLayerPage::SetSpinRange(int spin, int low, int high) {
    SendDlgItemMessage(GetSafeHwnd(), spin, UDM_SETRANGE32, static_cast<WPARAM>(low), high);
}

// The colour buttons get the first chance at a command; one that claims it ends the handling.
bool CLayerPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    for (Color& c : m_colors)
        if (c.button->OnParentCommand(wParam, lParam)) return true;
    if (HIWORD(wParam) == BN_CLICKED) {
        for (const auto& [button, edit] : m_scaleButtons) {
            if (LOWORD(wParam) != button) continue;
            // For example, a map scale of 25000 writes "25000" into the paired edit, and a page
            // with no scale pointer writes 0. The field itself changes only at the next DDX save.
            SetDlgItemText(GetSafeHwnd(), edit,
                           text::Format(u"%.15g", m_mapScale ? *m_mapScale : 0.0).c_str());
            return true;
        }
    }
    return CPropertyPageExt::OnCommand(wParam, lParam);
}

// Owner-drawn colour buttons paint themselves here; returning 1 reports the item as drawn.
LRESULT CLayerPage::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_DRAWITEM) {
        for (Color& c : m_colors)
            if (c.button->OnParentDrawItem(lParam)) return 1;
    }
    // The bitmap buttons are refreshed on enable and focus changes so that their image follows the
    // page's state.
    if (msg == WM_ENABLE || msg == WM_SETFOCUS || msg == WM_KILLFOCUS)
        for (auto& b : m_bitmaps) b->Refresh();
    return CPropertyPageExt::WindowProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------- pages

CLayerInfoPage::CLayerInfoPage(CLayer* layer) : CLayerPage(IDD_PAGE_INFORMATION), m_layer(layer) {}

// With no dialog of its own on the layer, the Advanced button is both hidden and disabled, so the
// keyboard cannot reach it either.
void CLayerInfoPage::SetupControls() {
    const bool advanced = m_layer->HasPropertiesDialog();
    ShowWindow(GetDlgItem(IDC_INFO_ADVANCED), advanced ? SW_SHOW : SW_HIDE);
    EnableWindow(GetDlgItem(IDC_INFO_ADVANCED), advanced);
}

void CLayerInfoPage::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, IDC_INFO_NAME, m_name);
    // Name and comments are each limited to 254 characters when saving.
    DDV_MaxChars(dx, m_name, 254);
    DDX_Text(dx, IDC_INFO_COMMENTS, m_comments);
    DDV_MaxChars(dx, m_comments, 254);
}

bool CLayerInfoPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == IDC_INFO_ADVANCED && HIWORD(wParam) == BN_CLICKED) {
        // Only a result of 1 from the layer's dialog marks the page as modified; the click is
        // handled either way.
        if (m_layer->ShowPropertiesDialog(GetSafeHwnd()) == 1) SetModified(true);
        return true;
    }
    return CLayerPage::OnCommand(wParam, lParam);
}

CLayerGeographyPage::CLayerGeographyPage() : CLayerPage(IDD_PAGE_GEOGRAPHY) {}

void CLayerGeographyPage::DoDataExchange(CDataExchange* dx) {
    // Display only: the text is written to the control on load and nothing is read back.
    if (!dx->m_bSaveAndValidate) DDX_Text(dx, IDC_GEOGRAPHY_TEXT, m_text);
}

namespace {
// Kind::Polygon and any other value fall to the polygon template.
UINT StyleTemplate(CSymbolStylePage::Kind kind) {
    switch (kind) {
        case CSymbolStylePage::Kind::Point:
            return IDD_PAGE_POINT_STYLE;
        case CSymbolStylePage::Kind::Line:
            return IDD_PAGE_LINE_STYLE;
        default:
            return IDD_PAGE_POLYGON_STYLE;
    }
}
}  // namespace

CSymbolStylePage::CSymbolStylePage(Kind kind) : CLayerPage(StyleTemplate(kind)), m_kind(kind) {}

// The spin ranges match the DDV limits in DoDataExchange: 0 to 72 for point size and 0 to 10 for
// line width.
void CSymbolStylePage::SetupControls() {
    switch (m_kind) {
        case Kind::Point:
            AddColor(IDC_POINT_OUTLINE, &m_outline);
            AddColor(IDC_POINT_FILL_COLOR, &m_fill);
            SetSpinRange(IDC_POINT_SIZE_SPIN, 0, 72);
            break;
        case Kind::Line:
            FillLineStyleCombo(GetSafeHwnd(), IDC_STYLE_LIST);
            AddColor(IDC_LINE_COLOR, &m_outline);
            SetSpinRange(IDC_STYLE_WIDTH_SPIN, 0, 10);
            break;
        case Kind::Polygon:
            FillLineStyleCombo(GetSafeHwnd(), IDC_STYLE_LIST);
            AddColor(IDC_POLYGON_OUTLINE, &m_outline);
            AddColor(IDC_POLYGON_FILL_COLOR, &m_fill);
            SetSpinRange(IDC_STYLE_WIDTH_SPIN, 0, 10);
            break;
    }
}

void CSymbolStylePage::DoDataExchange(CDataExchange* dx) {
    ExchangeColors(dx);
    // The point template has a size instead of a style list and width, so it returns before those
    // exchanges.
    if (m_kind == Kind::Point) {
        DDX_Check(dx, IDC_POINT_FILL, m_filled);
        DDX_Text(dx, IDC_POINT_SIZE, m_size);
        DDV_MinMaxInt(dx, m_size, 0, 72);
        DDX_Check(dx, IDC_POINT_DEFAULT, m_saveDefault);
        return;
    }
    DDX_CBIndex(dx, IDC_STYLE_LIST, m_style);
    DDX_Text(dx, IDC_STYLE_WIDTH, m_width);
    DDV_MinMaxInt(dx, m_width, 0, 10);
    if (m_kind == Kind::Polygon) DDX_Check(dx, IDC_POLYGON_FILL, m_filled);
    // Each template has its own "save as default" box, chosen by kind.
    DDX_Check(dx, m_kind == Kind::Line ? IDC_LINE_DEFAULT : IDC_POLYGON_DEFAULT, m_saveDefault);
}

void CSymbolStylePage::CopyIn(const CSymbol& symbol) {
    const SymbolStyle& style = symbol.GetStyle();
    m_outline = style.pen.lopnColor;
    m_fill = style.fillColor;
    // Any brush other than none counts as filled, hatches included.
    m_filled = style.brushKind != CSymbol::kBrushNone ? 1 : 0;
    m_size = style.size;
    // Styles other than solid and dash show no selection.
    m_style = style.pen.lopnStyle <= 1 ? static_cast<int>(style.pen.lopnStyle) : -1;
    m_width = PenWidthInt(symbol);
    // A snapshot of the loaded values, so that CopyOut writes only what the user changed.
    m_start = {m_filled, m_size, m_style, m_width};
}

void CSymbolStylePage::CopyOut(CSymbol& symbol) const {
    SymbolStyle style = symbol.GetStyle();
    style.pen.lopnColor = m_outline;
    // A line symbol keeps its fill colour untouched.
    if (m_kind != Kind::Line) style.fillColor = m_fill;
    // A fill the user did not switch keeps its kind (a hatch stays a hatch).
    if (m_kind != Kind::Line && m_filled != m_start.filled)
        style.brushKind = m_filled ? CSymbol::kBrushSolid : CSymbol::kBrushNone;
    if (m_kind == Kind::Point) {
        // The size is written only if it differs from the loaded one.
        if (m_size != m_start.size) style.size = m_size;
        symbol.SetStyle(style);
        return;
    }
    // No selection keeps the pen's style (none, dot...) rather than a style
    // the next save would write as solid.
    if (m_style >= 0 && m_style != m_start.style) style.pen.lopnStyle = static_cast<UINT>(m_style);
    symbol.SetStyle(style);
    // The page shows whole pixels: a width of 2.7 stays unless changed.
    if (m_width != m_start.width) symbol.SetLineWidth(m_width);
}

CLabelsPage::CLabelsPage(CFeatureLayer* layer) : CLayerPage(IDD_PAGE_LABELS), m_layer(layer) {}

void CLabelsPage::CopyIn() {
    const CLabelRenderer& labels = m_layer->LabelRenderer();
    const CTextSymbol& text = labels.GetTextSymbol();
    // The text symbol holds the size in tenths, so 120 shows as 12. CopyOut multiplies by 10 only
    // on a change, so 125 stays 125 instead of becoming 120.
    m_size = m_startSize = text.m_size / 10;
    m_color = text.m_textColor;
    m_blockout = text.m_blockoutColor;
    m_opaque = text.m_blockout ? 1 : 0;
    m_on = labels.IsVisible() ? 1 : 0;
    // The field stays -1 if no name matches; if several names match case-insensitively, the last
    // one wins.
    m_field = -1;
    for (int i = 0; i < m_layer->GetFieldCount(); ++i)
        if (text::EqualsNoCase(m_layer->GetFieldName(i), labels.GetField())) m_field = i;
    m_minScale = labels.GetMinScale();
    m_maxScale = labels.GetMaxScale();
    m_referenceScale = labels.GetReferenceScale();
    // Radio index 0 ("same") is chosen when both scales are 0, and index 1 otherwise.
    m_range = m_minScale == 0 && m_maxScale == 0 ? 0 : 1;
}

void CLabelsPage::CopyOut() {
    CLabelRenderer& labels = m_layer->LabelRenderer();
    CTextSymbol& text = labels.TextSymbol();
    if (m_size != m_startSize) text.m_size = m_size * 10;
    text.m_textColor = m_color;
    text.m_blockoutColor = m_blockout;
    text.m_blockout = m_opaque != 0;
    labels.Show(m_on != 0);
    // The scales are written as they are; the "same" radio has already set both to 0 in OnCommand.
    labels.SetScales(m_minScale, m_maxScale, m_referenceScale);
    // A font picked in the font dialog replaces the record; otherwise CreateFont is called on the
    // symbol's current settings, including any new size.
    if (m_fontChosen)
        text.SetFontRecord(m_font);
    else
        text.CreateFont();
    // A field of -1, or one past the layer's count, leaves the label field unchanged.
    if (m_field >= 0 && m_field < m_layer->GetFieldCount()) {
        labels.SetField(m_layer->GetFieldName(m_field));
        m_layer->SetLabelField(m_field);
    }
}

void CLabelsPage::SetupControls() {
    FillFieldCombo(GetDlgItem(IDC_LABELS_FIELD), m_layer);
    AddColor(IDC_LABELS_COLOR, &m_color);
    AddColor(IDC_LABELS_BLOCKOUT, &m_blockout);
    SetSpinRange(IDC_LABELS_SIZE_SPIN, 1, 72);
    AddFontButton(IDC_LABELS_FONT);
    // Each scale button fills the edit it is paired with: reference, minimum and maximum.
    AddScaleButton(IDC_LABELS_REF_S, IDC_LABELS_REF);
    AddScaleButton(IDC_LABELS_IN_S, IDC_LABELS_MIN);
    AddScaleButton(IDC_LABELS_OUT_S, IDC_LABELS_MAX);
}

void CLabelsPage::DoDataExchange(CDataExchange* dx) {
    ExchangeColors(dx);
    DDX_Check(dx, IDC_LABELS_ON, m_on);
    DDX_CBIndex(dx, IDC_LABELS_FIELD, m_field);
    DDX_Text(dx, IDC_LABELS_SIZE, m_size);
    DDV_MinMaxInt(dx, m_size, 1, 72);
    DDX_DoubleDefault(dx, IDC_LABELS_REF, m_referenceScale, 0);
    DDX_Check(dx, IDC_LABELS_OPAQUE, m_opaque);
    DDX_Radio(dx, IDC_LABELS_SAME, m_range);
    DDX_DoubleDefault(dx, IDC_LABELS_MIN, m_minScale, 0);
    DDX_DoubleDefault(dx, IDC_LABELS_MAX, m_maxScale, 0);
    // After loading, the enabling is set to match the checkboxes just filled.
    if (!dx->m_bSaveAndValidate) UpdateEnabling();
}

void CLabelsPage::UpdateEnabling() {
    // Reads the live checkbox states rather than the fields, so clicks not yet saved by DDX count.
    const bool on = IsDlgButtonChecked(GetSafeHwnd(), IDC_LABELS_ON) != 0;
    const bool range = IsDlgButtonChecked(GetSafeHwnd(), IDC_LABELS_RANGE) != 0;
    for (int id : {IDC_LABELS_FIELD_LABEL, IDC_LABELS_FIELD, IDC_LABELS_FONT, IDC_LABELS_SIZE_LABEL,
                   IDC_LABELS_SIZE, IDC_LABELS_SIZE_SPIN, IDC_LABELS_REF_LABEL, IDC_LABELS_REF,
                   IDC_LABELS_REF_S, IDC_LABELS_COLOR_LABEL, IDC_LABELS_COLOR, IDC_LABELS_OPAQUE,
                   IDC_LABELS_BLOCKOUT, IDC_LABELS_SAME, IDC_LABELS_RANGE, IDC_LABELS_IN_LABEL,
                   IDC_LABELS_OUT_LABEL})
        EnableWindow(GetDlgItem(id), on);
    // The minimum and maximum controls need both labels on and the range radio chosen.
    for (int id : {IDC_LABELS_MIN, IDC_LABELS_MAX, IDC_LABELS_IN_S, IDC_LABELS_OUT_S})
        EnableWindow(GetDlgItem(id), on && range);
}

bool CLabelsPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED) {
        if (id == IDC_LABELS_FONT) {
            OnFont();
            return true;
        }
        // There is no return here: the click falls into the next block so that the enabling is
        // updated too.
        if (id == IDC_LABELS_SAME) {
            SetDlgItemText(GetSafeHwnd(), IDC_LABELS_MIN, u"");
            SetDlgItemText(GetSafeHwnd(), IDC_LABELS_MAX, u"");
            m_minScale = m_maxScale = 0;
        }
        if (id == IDC_LABELS_ON || id == IDC_LABELS_SAME || id == IDC_LABELS_RANGE) {
            // The base handles the click first, then the enabling is updated from the new states.
            const bool r = CLayerPage::OnCommand(wParam, lParam);
            UpdateEnabling();
            return r;
        }
    }
    return CLayerPage::OnCommand(wParam, lParam);
}

void CLabelsPage::OnFont() {
    // Starts from a font already picked on this page, else from the layer's current font record.
    LOGFONT font = m_fontChosen ? m_font : m_layer->LabelRenderer().GetTextSymbol().m_fontRecord;
    BOOL ok = 0;
    // If the edit does not parse, the size from the last exchange is used; an edit reading "14"
    // gives 14 points for the dialog's starting height.
    const int points = static_cast<int>(GetDlgItemInt(GetSafeHwnd(), IDC_LABELS_SIZE, &ok, false));
    font.lfHeight = FontPointsToHeight(ok ? points : m_size);
    if (!ChooseFontDlg(GetSafeHwnd(), font)) return;
    // Held by the page: the layer takes it with the sheet's OK.
    m_font = font;
    m_fontChosen = true;
    // The edit is updated with the size converted back from the chosen height, so DDX saves it
    // with the font.
    SetDlgItemInt(GetSafeHwnd(), IDC_LABELS_SIZE,
                  static_cast<UINT>(FontHeightToPoints(font.lfHeight)), false);
}

CSymbologyPage::CSymbologyPage(CLayer* layer) : CLayerPage(IDD_PAGE_SYMBOLOGY), m_layer(layer) {}

void CSymbologyPage::SetupControls() {
    m_list.SubclassDlgItem(IDC_SYMBOLOGY_LIST, GetSafeHwnd());
    m_list.Initialize();
    // A shape layer fills the list from its renderer and a legend source from its own legend;
    // other layers leave it empty.
    if (auto* shape = dynamic_cast<CShapeLayer*>(m_layer))
        m_list.FillFromRenderer(&shape->Renderer());
    else if (auto* legend = dynamic_cast<ILegendSource*>(m_layer))
        m_list.FillFromExtensionLayer(legend);
}

void CSymbologyPage::DoDataExchange(CDataExchange* dx) {
    DDX_Check(dx, IDC_SYMBOLOGY_USE, m_use);
}

bool CSymbologyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (m_list.HandleNotify(reinterpret_cast<NMHDR*>(lParam), result)) return true;
    return CLayerPage::OnNotify(wParam, lParam, result);
}

bool CSymbologyPage::OnApply() {
    // The list's checks are applied before the base's apply handling.
    m_list.ApplyChecks();
    return CLayerPage::OnApply();
}

CHyperlinkPage::CHyperlinkPage(CFeatureLayer* layer)
    : CLayerPage(IDD_PAGE_HYPERLINK), m_layer(layer) {}

void CHyperlinkPage::SetupControls() {
    HWND combo = GetDlgItem(IDC_HYPERLINK_FIELD);
    // "<None>" takes index 0, so field i sits at index i + 1, which the sheet's hyperlink index
    // relies on.
    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"<None>"));
    FillFieldCombo(combo, m_layer);
}

void CHyperlinkPage::DoDataExchange(CDataExchange* dx) {
    DDX_CBIndex(dx, IDC_HYPERLINK_FIELD, m_index);
}

CAttributesPage::CAttributesPage(CFeatureLayer* layer)
    : CLayerPage(IDD_PAGE_ATTRIBUTES), m_layer(layer) {}

void CAttributesPage::SetupControls() {
    m_list.Setup(GetSafeHwnd(), IDC_ATTRIBUTES_LIST);
    m_list.ShowLayer(m_layer);
}

bool CAttributesPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The list handles its own custom draw and gets the first chance at each notification.
    if (m_list.HandleCustomDraw(reinterpret_cast<NMHDR*>(lParam), result)) return true;
    return CLayerPage::OnNotify(wParam, lParam, result);
}

CScalePage::CScalePage() : CLayerPage(IDD_PAGE_SCALE) {}

void CScalePage::SetupControls() {
    AddScaleButton(IDC_SCALE_IN_S, IDC_SCALE_MIN);
    AddScaleButton(IDC_SCALE_OUT_S, IDC_SCALE_MAX);
}

void CScalePage::DoDataExchange(CDataExchange* dx) {
    DDX_Radio(dx, IDC_SCALE_ALL, m_range);
    DDX_DoubleDefault(dx, IDC_SCALE_MIN, m_minScale, 0);
    DDX_DoubleDefault(dx, IDC_SCALE_MAX, m_maxScale, 0);
    if (!dx->m_bSaveAndValidate) UpdateEnabling();
}

void CScalePage::UpdateEnabling() {
    const bool range = IsDlgButtonChecked(GetSafeHwnd(), IDC_SCALE_RANGE) != 0;
    for (int id : {IDC_SCALE_MIN, IDC_SCALE_MAX, IDC_SCALE_IN_S, IDC_SCALE_OUT_S})
        EnableWindow(GetDlgItem(id), range);
}

bool CScalePage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    // Only the two radio clicks are handled here; other clicks, including the scale buttons, go to
    // the base.
    if (HIWORD(wParam) == BN_CLICKED && (id == IDC_SCALE_ALL || id == IDC_SCALE_RANGE)) {
        if (id == IDC_SCALE_ALL) {
            SetDlgItemText(GetSafeHwnd(), IDC_SCALE_MIN, u"");
            SetDlgItemText(GetSafeHwnd(), IDC_SCALE_MAX, u"");
            m_minScale = m_maxScale = 0;
        }
        const bool r = CLayerPage::OnCommand(wParam, lParam);
        UpdateEnabling();
        return r;
    }
    return CLayerPage::OnCommand(wParam, lParam);
}

COmbrixPage::COmbrixPage(CInternetLayer* layer) : CLayerPage(IDD_PAGE_OMBRIX), m_layer(layer) {}

void COmbrixPage::CopyIn() {
    // One identify flag per sub-layer, in the layer's order; type 4 sub-layers, which IsImageRow
    // reports, always start unticked.
    m_autoRefresh = m_layer->GetAutoRefresh() ? 1 : 0;
    m_identify.clear();
    for (const InternetSubLayer& sub : m_layer->SubLayers())
        m_identify.push_back(sub.identify && sub.type != 4);
}

void COmbrixPage::SetupControls() {
    // If the list cannot be subclassed, the page stays empty and m_identify keeps its loaded
    // values.
    if (!m_list.SubclassDlgItem(IDC_OMBRIX_LIST, GetSafeHwnd())) return;
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES | LVS_EX_SUBITEMIMAGES);
    m_list.SetImageList(IDB_LAYER_ROWS, ListImages::Small, 16, kMagenta);
    m_list.InsertColumn(kColumnName, u"Name", LVCFMT_LEFT, win::theme::Scale(200));
    m_list.InsertColumn(kColumnVisible, u"", LVCFMT_LEFT, win::theme::Scale(26));
    m_list.InsertColumn(kColumnMin, u"Minimum", LVCFMT_LEFT, win::theme::Scale(80));
    m_list.InsertColumn(kColumnMax, u"Maximum", LVCFMT_LEFT, win::theme::Scale(80));
    m_list.InsertColumn(kColumnMinX, u"Min X", LVCFMT_LEFT, win::theme::Scale(80));
    m_list.InsertColumn(kColumnMinY, u"Min Y", LVCFMT_LEFT, win::theme::Scale(80));
    m_list.InsertColumn(kColumnMaxX, u"Max X", LVCFMT_LEFT, win::theme::Scale(80));
    m_list.InsertColumn(kColumnMaxY, u"Max Y", LVCFMT_LEFT, win::theme::Scale(80));
    if (m_header.Attach(m_list.GetHeader())) {
        m_header.SetImageList(IDB_LAYER_HEADER, 16, kMagenta);
        m_header.SetItemImage(kColumnVisible, 0);
    }
    // m_filling mutes the LVN_ITEMCHANGED handling while rows are inserted and ticked, so SetCheck
    // during the fill cannot rewrite m_identify.
    m_filling = true;
    const std::vector<InternetSubLayer>& subs = m_layer->SubLayers();
    for (size_t i = 0; i < subs.size(); ++i) {
        const InternetSubLayer& sub = subs[i];
        // Types without a case keep icon 0.
        int icon = 0;
        switch (sub.type) {
            case 0:
                icon = 6;
                break;
            case 1:
                icon = 7;
                break;
            case 2:
                icon = 8;
                break;
            case 4:
                icon = 9;
                break;
            default:
                break;
        }
        const int row = m_list.InsertItem(static_cast<int>(i), sub.name.c_str(), icon);
        if (row < 0) continue;
        // The item data keeps the sub-layer index, so notifications find the right m_identify
        // entry even if the row number differs.
        m_list.SetItemData(row, static_cast<LPARAM>(i));
        m_list.SetItemImage(row, kColumnVisible, sub.visible ? 2 : 1);
        m_list.SetItemNumber(row, kColumnMin, sub.minScale, true);
        m_list.SetItemNumber(row, kColumnMax, sub.maxScale, true);
        m_list.SetItemNumber(row, kColumnMinX, sub.envelope.xmin, false);
        m_list.SetItemNumber(row, kColumnMinY, sub.envelope.ymin, false);
        m_list.SetItemNumber(row, kColumnMaxX, sub.envelope.xmax, false);
        m_list.SetItemNumber(row, kColumnMaxY, sub.envelope.ymax, false);
        // A row with no m_identify entry is left unticked.
        m_list.SetCheck(row, i < m_identify.size() && m_identify[i]);
    }
    m_filling = false;
}

bool COmbrixPage::IsImageRow(int row) const {
    // Item data outside the sub-layer list is not treated as an image row.
    const auto i = static_cast<size_t>(m_list.GetItemData(row));
    return i < m_layer->SubLayers().size() && m_layer->SubLayers()[i].type == 4;
}

void COmbrixPage::DoDataExchange(CDataExchange* dx) {
    DDX_Check(dx, IDC_OMBRIX_REFRESH, m_autoRefresh);
}

bool COmbrixPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    if (nm->idFrom == IDC_OMBRIX_LIST && nm->code == LVN_ITEMCHANGED && !m_filling) {
        auto* lv = reinterpret_cast<NMLISTVIEW*>(lParam);
        // Only a change of the state image, that is the tick box, on a real item is handled.
        if ((lv->uChanged & LVIF_STATE) &&
            ((lv->uNewState ^ lv->uOldState) & LVIS_STATEIMAGEMASK) && lv->iItem >= 0) {
            const bool checked = m_list.GetCheck(lv->iItem);
            if (checked && IsImageRow(lv->iItem)) {
                // An image is never asked for features: the tick is taken back.
                m_list.SetCheck(lv->iItem, false);
            } else {
                const auto i = static_cast<size_t>(m_list.GetItemData(lv->iItem));
                if (i < m_identify.size()) m_identify[i] = checked;
            }
        }
    }
    return CLayerPage::OnNotify(wParam, lParam, result);
}

bool COmbrixPage::OnApply() {
    // The auto-refresh setting and the identify flags reach the layer only here.
    m_layer->SetAutoRefresh(m_autoRefresh != 0);
    std::vector<InternetSubLayer>& subs = m_layer->SubLayers();
    // Image sub-layers keep their flag: no box of theirs can say otherwise.
    for (size_t i = 0; i < subs.size() && i < m_identify.size(); ++i)
        if (subs[i].type != 4) subs[i].identify = m_identify[i];
    return CLayerPage::OnApply();
}

// ---------------------------------------------------------------- sheet

CLayerPropertySheet::CLayerPropertySheet(CLayer* layer, UINT captionId, HWND parent, UINT startPage)
    : CPropertySheetExt(captionId, parent, startPage), m_layer(layer) {
    // The sheet has no Apply button, so the pages' OnApply handlers run with the sheet's OK.
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
    const DisplayClass cls = layer->GetDisplayClass();
    IPreferences* prefs = GetPreferences();
    // Grid and tracklog layers get only the page that preferences supplies, with no tab image
    // (-1), and none of the pages below.
    if (cls == DisplayClass::Grid) {
        m_gridPage = prefs->CreateGridStylePage();
        if (m_gridPage) Add(m_gridPage.get(), -1);
        return;
    }
    if (cls == DisplayClass::Tracklog) {
        m_tracklogPage = prefs->CreateTracklogPage();
        if (m_tracklogPage) Add(m_tracklogPage.get(), -1);
        return;
    }
    // feature is null for layers that are not feature layers; each page that needs one checks it.
    auto* feature = dynamic_cast<CFeatureLayer*>(layer);
    m_info = std::make_unique<CLayerInfoPage>(layer);
    Add(m_info.get(), kImageInformation);
    if (feature &&
        (cls == DisplayClass::Point || cls == DisplayClass::Line || cls == DisplayClass::Polygon)) {
        m_labels = std::make_unique<CLabelsPage>(feature);
        Add(m_labels.get(), kImageLabels);
        const auto kind = cls == DisplayClass::Point  ? CSymbolStylePage::Kind::Point
                          : cls == DisplayClass::Line ? CSymbolStylePage::Kind::Line
                                                      : CSymbolStylePage::Kind::Polygon;
        m_style = std::make_unique<CSymbolStylePage>(kind);
        Add(m_style.get(), kind == CSymbolStylePage::Kind::Point  ? kImagePointStyle
                           : kind == CSymbolStylePage::Kind::Line ? kImageLineStyle
                                                                  : kImagePolygonStyle);
    }
    if (layer->HasLegendClasses()) {
        m_symbology = std::make_unique<CSymbologyPage>(layer);
        Add(m_symbology.get(), kImageSymbology);
    }
    // Internet layers get neither the hyperlink nor the attributes page, even when they have
    // attributes.
    if (feature && layer->HasAttributes() && layer->GetKind() != LayerKind::Internet) {
        m_hyperlink = std::make_unique<CHyperlinkPage>(feature);
        Add(m_hyperlink.get(), kImageHyperlink);
        m_attributes = std::make_unique<CAttributesPage>(feature);
        Add(m_attributes.get(), kImageAttributes);
    }
    if (layer->GetKind() != LayerKind::System) {
        m_scale = std::make_unique<CScalePage>();
        Add(m_scale.get(), kImageScale);
    }
    // Every layer that is neither grid nor tracklog gets the geography page.
    m_geographyPage = std::make_unique<CLayerGeographyPage>();
    Add(m_geographyPage.get(), kImageGeography);
    // The sub-layer page needs both the cast to succeed and the Internet kind.
    if (auto* internet = dynamic_cast<CInternetLayer*>(layer);
        internet && layer->GetKind() == LayerKind::Internet) {
        m_ombrix = std::make_unique<COmbrixPage>(internet);
        Add(m_ombrix.get(), kImageOmbrix);
    }
}

CLayerPropertySheet::~CLayerPropertySheet() {
    // The sheet owns the tab image list and destroys it here.
    if (GetSafeHwnd()) ::DestroyWindow(GetSafeHwnd());
    if (m_tabImages) ImageList_Destroy(m_tabImages);
}

void CLayerPropertySheet::Add(win::PropertyPage* page, int image) {
    // Each layer page gets a pointer to the sheet's scale rather than a copy, so a scale set after
    // construction still reaches the scale buttons.
    if (auto* layerPage = dynamic_cast<CLayerPage*>(page)) layerPage->SetMapScale(&m_mapScale);
    AddPage(page);
    m_order.push_back(page);
    // Pages added with -1 stay out of m_images and show no tab image.
    if (image >= 0) m_images.emplace_back(page, image);
}

bool CLayerPropertySheet::OnInitDialog() {
    CPropertySheetExt::OnInitDialog();
    HWND tabs = GetTabControl();
    if (tabs && !m_images.empty()) {
        // The tab image list is loaded once and kept for later calls.
        if (!m_tabImages)
            m_tabImages = win::LoadScaledImageList(nullptr, MAKEINTRESOURCE(IDB_OPTION_TABS), 16, 1,
                                                   kMagenta);
        if (m_tabImages)
            SendMessage(tabs, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(m_tabImages));
        for (const auto& [page, image] : m_images) SetPageImage(page, image);
    }
    return true;
}

// Must run before DoModal, because the pages read these fields when their controls are first
// exchanged.
void CLayerPropertySheet::CopyIn() {
    CLayer* layer = m_layer;
    auto* feature = dynamic_cast<CFeatureLayer*>(layer);
    if (m_info) {
        m_info->m_name = layer->GetName();
        m_info->m_comments = layer->GetComments();
    }
    if (m_geographyPage) m_geographyPage->m_text = m_geography;
    if (m_ombrix) m_ombrix->CopyIn();
    // The style page edits the feature layer's default symbol.
    if (m_style && feature) m_style->CopyIn(feature->DefaultSymbol());
    if (m_labels) m_labels->CopyIn();
    if (m_symbology) m_symbology->m_use = layer->UsesRenderer() ? 1 : 0;
    // A hyperlink field of -1 (none) becomes index 0, the "<None>" entry.
    if (m_hyperlink) m_hyperlink->m_index = layer->GetHyperlinkField() + 1;
    if (m_scale) {
        m_scale->m_minScale = layer->GetMinScale();
        m_scale->m_maxScale = layer->GetMaxScale();
        m_scale->m_range = m_scale->m_minScale == 0 && m_scale->m_maxScale == 0 ? 0 : 1;
    }
}

void CLayerPropertySheet::CopyOut() {
    CLayer* layer = m_layer;
    auto* feature = dynamic_cast<CFeatureLayer*>(layer);
    IPreferences* prefs = GetPreferences();
    if (m_info) {
        layer->SetName(m_info->m_name);
        layer->SetComments(m_info->m_comments);
    }
    bool writePreferences = false;
    if (m_style && feature) {
        m_style->CopyOut(feature->DefaultSymbol());
        // The edited values are also copied into the preferences default symbol of the same kind.
        if (m_style->m_saveDefault) {
            PreferencesData::DefaultSymbols& defaults = prefs->Data().defaultsymbols;
            CSymbol& target = m_style->m_kind == CSymbolStylePage::Kind::Point  ? defaults.point
                              : m_style->m_kind == CSymbolStylePage::Kind::Line ? defaults.line
                                                                                : defaults.polygon;
            const CSymbol& source = feature->DefaultSymbol();
            // The default becomes the simple type of its kind before the page's fields are copied
            // over.
            target.SetType(
                m_style->m_kind == CSymbolStylePage::Kind::Point  ? CSymbol::kTypeSimpleMarker
                : m_style->m_kind == CSymbolStylePage::Kind::Line ? CSymbol::kTypeSimpleLine
                                                                  : CSymbol::kTypeSimplePolygon);
            // The page's fields; the default keeps its hatch, pattern and glyph.
            SymbolStyle style = target.GetStyle();
            const SymbolStyle& from = source.GetStyle();
            style.pen = from.pen;
            style.lineWidth = from.lineWidth;
            style.fillColor = from.fillColor;
            style.brushKind = from.brushKind;
            style.size = from.size;
            target.SetStyle(style);
            writePreferences = true;
        }
    }
    if (m_labels) m_labels->CopyOut();
    if (m_symbology) layer->SetUsesRenderer(m_symbology->m_use != 0);
    if (m_hyperlink) layer->SetHyperlinkField(m_hyperlink->m_index - 1);
    if (m_scale) {
        // The "all scales" radio writes 0 for both limits, whatever the edits held.
        layer->SetMinScale(m_scale->m_range ? m_scale->m_minScale : 0);
        layer->SetMaxScale(m_scale->m_range ? m_scale->m_maxScale : 0);
    }
    // The grid page edits the preferences data; its brush and font are rebuilt from that data
    // before it is written.
    if (m_gridPage) {
        PreferencesData::MapGrid& grid = prefs->Data().mapgrid;
        grid.line.CreateBrush();
        grid.text.CreateFont();
        writePreferences = true;
    }
    if (m_tracklogPage) writePreferences = true;
    // The preferences are written once, even when several pages asked for it.
    if (writePreferences) (void)prefs->WritePreferences();  // a failure is told there
}

bool CLayerPropertySheet::RunModal() {
    CopyIn();
    // Any result other than IDOK leaves the layer and preferences untouched.
    if (DoModal() != IDOK) return false;
    CopyOut();
    return true;
}

bool RunLayerPropertySheet(CLayer* layer, const WString& geography, HWND parent, double mapScale) {
    if (!layer) return false;
    CLayerPropertySheet sheet(layer, IDS_LAYER_PROPERTIES, parent);
    // A sheet with no pages, such as a grid layer whose preferences supply no page, returns false
    // without being shown.
    if (sheet.GetPageCount() == 0) return false;
    sheet.m_geography = geography;
    // The map scale is set before RunModal so that the scale buttons can fill their edits with it.
    sheet.SetMapScale(mapScale);
    return sheet.RunModal();
}
