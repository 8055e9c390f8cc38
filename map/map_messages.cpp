/*
 * Loads map texts from the language library or the program's resources and shows them in message
 * boxes owned by the main window, after the caller's beep and with the program title as caption;
 * ShowConversionProblem chooses the message and inserts for each conversion problem.
 */
#include "map/map_messages.h"

#include "core/language_module.h"
#include "platform/res/resource.h"
#include "platform/win/msgbox.h"
#include "platform/win/winconst.h"
#include "resources/zres.h"

// Texts come from the language library when it has them, else from the
// program's own resources.
WString LoadMapString(UINT id) {
    CLanguageModule* language = GetLanguageModule();
    return language ? language->LoadString(id, true) : res::LoadStringText(nullptr, id);
}

int ShowMapMessageText(const WString& text, UINT type, MapBeep beep) {
    // The beep value is the icon constant itself, which selects the sound; kBeepNone plays none.
    if (beep != kBeepNone) MessageBeep(static_cast<UINT>(beep));
    return MessageBox(win::GetMainWindow(), text.c_str(), LoadMapString(IDS_APP_TITLE).c_str(),
                      type);
}

int ShowMapMessage(UINT id, UINT type, MapBeep beep, const std::vector<WString>& args,
                   WStringView extraLine) {
    // The inserts fill the %1-style places of the loaded text before the extra line is added.
    WString text = res::FormatMessageText(LoadMapString(id), args);
    if (!extraLine.empty()) {
        text += u"\n";
        text += extraLine;
    }
    return ShowMapMessageText(text, type, beep);
}

void ShowConversionProblem(ConversionProblem problem, WStringView what, const CCoordSys& from,
                           const CCoordSys& to) {
    const WString name(what);
    switch (problem) {
        case ConversionProblem::kNone:
            return;
        case ConversionProblem::kUnknownSystem:
            ShowMapMessage(IDP_CANNOT_CONVERT, MB_OK | MB_ICONERROR, kBeepError, {name});
            return;
        case ConversionProblem::kShiftNotSupported:
            ShowMapMessage(IDP_DATUM_SHIFT_NOT_SUPPORTED, MB_OK | MB_ICONERROR, kBeepError,
                           {name, from.GetDatum().datumName, to.GetDatum().datumName});
            return;
        case ConversionProblem::kUnknownDatum: {
            // The datum missing from the table is named: if from's datum is known, the unknown one
            // is to's.
            const bool fromKnown = FindDatumByName(from.GetDatum().datumName) != nullptr;
            ShowMapMessage(IDP_UNKNOWN_DATUM, MB_OK | MB_ICONEXCLAMATION, kBeepExclamation,
                           {name, fromKnown ? to.GetDatum().datumName : from.GetDatum().datumName});
            return;
        }
    }
}
