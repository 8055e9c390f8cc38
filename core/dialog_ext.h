// The bases of every dialog, property page, property sheet and file dialog of
// the program. They give the window the language library's texts (caption
// under the template id, controls under their ids), right-to-left layout when
// the language needs it and the program's font. Dialogs add anchored resizing
// and the handheld's caption OK and close buttons.
#pragma once

#include <vector>

#include "platform/com/variant.h"  // SYSTEMTIME
#include "platform/gdi/owned.h"
#include "platform/win/ddx.h"
#include "platform/win/framework.h"
#include "platform/win/framework_sheet.h"
#include "platform/win/msgbox.h"

// The program font, set at start-up and when the preferences are applied;
// dialogs derive their fonts from it. Not owned.
void SetProgramFont(HFONT font);
HFONT GetProgramFont();
// A new font with every attribute of the program font but the height, which
// comes from the window's font (stock font 13 when it has none). None when
// no program font is set. The caller owns it.
HFONT CreateDialogFont(HWND window);
// Sets the font on the dialog and on each child, loads the caption under
// `stringId` and the texts of BUTTON, STATIC, TTBUTTON and TTSTATIC controls
// under their ids from the language library, and gives those controls the
// right-to-left styles when the language needs them. Other classes are left
// alone.
void LocalizeDialogControls(HWND dialog, UINT stringId, HFONT font);
void SetFontOnChildren(HWND window, HFONT font, bool redraw);
// Dialog units to pixels and back: the dialog's own mapping when the window
// exists, else the system's dialog base units.
void DialogUnitsToPixels(HWND dialog, RECT& rect);
void PixelsToDialogUnits(HWND dialog, RECT& rect);

// Anchor modes: how a control follows the dialog's right or bottom edge.
constexpr int kAnchorNone = 0;
constexpr int kAnchorMove = 1;
constexpr int kAnchorStretch = 2;

class CDialogExt : public win::Dialog {
public:
    static constexpr const char* kRuntimeClassName = "CDialogExt";

    explicit CDialogExt(UINT templateId, HWND parent = nullptr, HINSTANCE module = nullptr);
    // A named template; it has no caption string.
    CDialogExt(const WChar* templateName, HWND parent = nullptr, HINSTANCE module = nullptr);
    ~CDialogExt() override;

    bool OnInitDialog() override;
    void PreCreateDialog(DialogTemplate& tmpl) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Stored only when a mode is not none. The modes apply to what the user
    // sees: in a right-to-left dialog a control anchored to move follows the
    // edge it sits at, the left one.
    void AddAnchor(int id, int horizontal, int vertical);
    const std::vector<DWORD>& GetAnchors() const { return m_anchors; }
    void EnableOk(bool enable);
    // Replaces OK and Cancel by the caption OK and close buttons; with
    // `shrink` the dialog ends where the buttons began.
    void UseCaptionButtons(bool use, bool shrink);
    void SetLocalize(bool localize) { m_localize = localize; }
    HFONT GetDialogFont() const { return m_font.get(); }

    // The anchor modes as first designed: none and move exchanged for
    // right-to-left languages. Only the tests that show why it was dropped
    // switch it on.
    static inline bool s_swapRtlAnchorModes = false;

protected:
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnDestroy();

    UINT m_templateId;
    int m_prevWidth = 0;
    int m_prevHeight = 0;
    std::vector<DWORD> m_anchors;
    gdi::OwnedFont m_font;
    bool m_localize = true;
};

class CPropertyPageExt : public win::PropertyPage {
public:
    static constexpr const char* kRuntimeClassName = "CPropertyPageExt";

    CPropertyPageExt();
    CPropertyPageExt(UINT templateId, UINT captionId, HINSTANCE module = nullptr);
    CPropertyPageExt(const WChar* templateName, UINT captionId, HINSTANCE module = nullptr);
    ~CPropertyPageExt() override;

    bool OnInitDialog() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    UINT GetTemplateId() const { return m_templateId; }
    HFONT GetPageFont() const { return m_font.get(); }

protected:
    UINT m_templateId = 0;
    UINT m_captionId = 0;
    gdi::OwnedFont m_font;
};

class CPropertySheetExt : public win::PropertySheet {
public:
    static constexpr const char* kRuntimeClassName = "CPropertySheetExt";

    CPropertySheetExt();
    explicit CPropertySheetExt(UINT captionId, HWND parent = nullptr, UINT selectPage = 0);
    CPropertySheetExt(WString caption, HWND parent = nullptr, UINT selectPage = 0);
    ~CPropertySheetExt() override;

    bool OnInitDialog() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void SetPageImage(win::PropertyPage* page, int image);
    void SetPageTitle(win::PropertyPage* page, const WChar* text);
    // At most 256 characters.
    bool GetPageTitle(win::PropertyPage* page, WString& text);
    HFONT GetTabFont() const { return m_tabFont.get(); }

protected:
    gdi::OwnedFont m_tabFont;
};

class CFileDialogEx {
public:
    static constexpr const char* kRuntimeClassName = "CFileDialogEx";

    // `filter` uses '|' between descriptions and patterns.
    CFileDialogEx(bool open, const WChar* defaultExtension = nullptr,
                  const WChar* fileName = nullptr, DWORD flags = 0, const WChar* filter = nullptr,
                  HWND parent = nullptr);
    virtual ~CFileDialogEx() = default;

    // IDOK or IDCANCEL. The owner is disabled while the dialog runs and the
    // focus goes back where it was.
    int DoModal(bool clearName = false);
    WString GetPathName() const { return m_ofn.file; }

    OPENFILENAME m_ofn;

private:
    bool m_open;
    HWND m_parent;
};

// ---- data exchange for fields that may be left empty ----
// A picker refuses a stored date it cannot show: it then shows the no-date
// state (DTS_SHOWNONE) or the current time, and saving keeps the stored date
// unless the user changed the picker.
void DDX_DateTime(CDataExchange* dx, int id, SYSTEMTIME& time);
// The shapes' no-data measure (NaN or not above -1e39) shows as an empty
// text; an empty text stores the program's no-data value.
void DDX_DoubleNoData(CDataExchange* dx, int id, double& value);
void DDX_TextDefault(CDataExchange* dx, int id, WString& text, const WChar* defaultText,
                     bool caseSensitive);
void DDX_DoubleDefault(CDataExchange* dx, int id, double& value, double defaultValue);
void DDX_IntDefault(CDataExchange* dx, int id, int& value, int defaultValue);
