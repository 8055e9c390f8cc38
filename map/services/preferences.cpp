/*
 * Builds the default preferences record and keeps the process-wide preferences object. The object
 * is the one SetPreferences installed, else a CPlainPreferences made on first use. At construction
 * the record takes its folder defaults from the personal special folder. The plain object creates
 * its label font handle on first request and releases it on destruction. A static initializer
 * registers a label font source that reads the font through GetPreferences, so each call follows
 * whichever object is installed at that moment.
 */
#include "map/services/preferences.h"

#include <cstring>

#include "core/shell_helpers.h"
#include "platform/res/locale.h"

LOGFONT PreferencesData::DefaultLabelFont() {
    LOGFONT label;
    label.lfHeight = -13;  // 10 points at 96 dots per inch
    label.lfWeight = 400;
    const WChar face[] = u"Tahoma";
    // sizeof counts the terminating zero, so the face name is copied with its end marker.
    std::memcpy(label.lfFaceName, face, sizeof(face));
    return label;
}

PreferencesData::PreferencesData() {
    SetFolderDefaults(GetSpecialFolderPath(nullptr, kFolderPersonal));
}

void PreferencesData::SetFolderDefaults(WStringView documentsFolder) {
    paths.data = WString(documentsFolder);
    tracklog.name = WString(documentsFolder) + u"\\TrackLog.shp";
    gps.logfile = WString(documentsFolder) + u"\\GPS.log";
}

UINT AnsiCodePageOfLocale(DWORD lcid) {
    // An lcid of 0 stands for the user's default locale. An unknown lcid falls back to that
    // default's code page, and 1252 is returned only when the default is unknown too.
    if (lcid == 0) lcid = res::GetUserDefaultLCID();
    if (const res::LocaleInfo* info = res::FindLocale(lcid)) return info->ansiCodePage;
    if (const res::LocaleInfo* info = res::FindLocale(res::GetUserDefaultLCID()))
        return info->ansiCodePage;
    return 1252;
}

CPlainPreferences::CPlainPreferences() = default;

CPlainPreferences::~CPlainPreferences() {
    m_labelFont.reset();
}

UINT CPlainPreferences::GetAnsiCodePage() {
    return AnsiCodePageOfLocale(m_data.locale.lcid);
}

HFONT CPlainPreferences::GetLabelFont() {
    // The handle is made once from the label LOGFONT as it is at the first call, so later edits to
    // m_data.fonts.label don't change the returned font.
    if (!m_labelFont.get()) m_labelFont.reset(CreateFontIndirect(&m_data.fonts.label));
    return m_labelFont.get();
}

namespace {
IPreferences* g_installed = nullptr;
CPlainPreferences* g_plain = nullptr;
// Text symbols start from the preferences' label font.
const bool g_labelFontSource =
    (SetLabelFontSource([]() -> const LOGFONT* { return &GetPreferences()->Data().fonts.label; }),
     true);
}  // namespace

IPreferences* GetPreferences() {
    // An installed object always wins. The plain object is kept after an installation, so
    // SetPreferences(nullptr) returns to the same record with its edits.
    if (g_installed) return g_installed;
    if (!g_plain) g_plain = new CPlainPreferences();
    return g_plain;
}

void SetPreferences(IPreferences* preferences) {
    g_installed = preferences;
}

void ResetPreferencesForTests() {
    g_installed = nullptr;
    // Pointers earlier returned by GetPreferences must not be used after this; the next call
    // builds a fresh record of defaults.
    delete g_plain;
    g_plain = nullptr;
}
