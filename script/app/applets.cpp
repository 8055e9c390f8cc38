/*
 * Keeps the loaded applets in loading order and hands scripts a collection object over them.
 * LoadFolder gathers the folder's .zna names, sorts them and passes each through CApplet::Load,
 * then Add, which starts the applet and either keeps it in m_list or moves it to m_leftOut with a
 * message. Only m_list is visible to GetCount, GetAt, IndexOf and so to scripts. DeleteAll empties
 * both lists and lets go of the collection object, which GetScriptObject makes on first request.
 */
#include "script/app/applets.h"

#include <algorithm>

#include "core/language_module.h"
#include "platform/fs/fs.h"
#include "platform/win/msgbox.h"
#include "resources/zres.h"
#include "script/app/applet.h"
#include "script/app/script_applets.h"

CApplets::CApplets() = default;

CApplets::~CApplets() {
    DeleteAll();
}

void CApplets::LoadFolder(const WString& folder) {
    WString base = folder;
    // Makes sure a separator sits between folder and file name, so base + name is a full path.
    if (base.empty() || base.back() != u'\\') base += u'\\';
    std::vector<WString> names;
    fs::FindData data;
    if (fs::FindHandle* find = fs::FindFirstFile(base + u"*.*", &data)) {
        do {
            if (data.attributes & fs::kAttrDirectory) continue;
            const WString& name = data.fileName;
            // The length test needs at least one character before the extension, so a file named
            // just ".zna" is skipped, while "Map.ZNA" is taken.
            if (name.size() > 4 &&
                text::EqualsNoCase(WStringView(name).substr(name.size() - 4), u".zna"))
                names.push_back(name);
        } while (fs::FindNextFile(find, &data));
        fs::FindClose(find);
    }
    // The file system's order is arbitrary here; name order is the same on
    // every device.
    std::stable_sort(names.begin(), names.end(), [](const WString& a, const WString& b) {
        return text::CompareNoCase(a, b) < 0;
    });
    for (const WString& name : names)
        if (std::unique_ptr<CApplet> applet =
                CApplet::Load(m_globalHost, m_globalForms, base + name))
            Add(std::move(applet));
}

void CApplets::Add(std::unique_ptr<CApplet> applet) {
    m_list.push_back(std::move(applet));
    // In the list while it starts: its OnLoad may look itself up.
    if (m_list.back()->Start()) return;
    // Ownership moves to m_leftOut first, so the pop_back below removes only the emptied slot.
    m_leftOut.push_back(std::move(m_list.back()));
    m_list.pop_back();
    const CApplet& out = *m_leftOut.back();
    WString message;
    GetLanguageModule()->FormatString2(message, IDS_APPLET_LEFT_OUT,
                                       (u"\"" + out.GetName() + u"\"").c_str(),
                                       out.GetPath().c_str());
    MessageBox(win::GetMainWindow(), message.c_str(), u"Zarnip", MB_OK | MB_ICONEXCLAMATION);
}

void CApplets::DeleteAll() {
    m_list.clear();
    m_leftOut.clear();
    // The object is detached before this class drops its one reference, since scripts may still
    // hold it afterwards.
    if (m_object) {
        m_object->Detach();
        m_object->Release();
        m_object = nullptr;
    }
}

CApplet* CApplets::GetAt(int index) const {
    // A negative or too-large index gives null rather than failing; the script collection relies
    // on this to answer Nothing.
    return index >= 0 && index < GetCount() ? m_list[static_cast<size_t>(index)].get() : nullptr;
}

int CApplets::IndexOf(WStringView name) const {
    for (int i = 0; i < GetCount(); ++i)
        if (text::EqualsNoCase(m_list[static_cast<size_t>(i)]->GetName(), name)) return i;
    return -1;
}

IDispatch* CApplets::GetScriptObject() {
    if (!m_object) {
        m_object = CScriptApplets::Create(this);
        m_object->AddRef();
    }
    return m_object;
}
