/*
 * Keeps a bounded, most-recent-first list of texts in memory and mirrors it to one profile
 * section, one value per entry, named by formatting the entry's number. Add, Clear and Load change
 * only the vector, so changes persist only when Save runs. Save compares the registry section with
 * the vector and rewrites it only on a difference.
 */
#include "core/mru_list.h"

#include <algorithm>

#include "platform/sys/registry.h"
#include "platform/win/controls.h"
#include "platform/win/window.h"

CMruList::CMruList(WStringView section, WStringView entryFormat, int maximum)
    : m_section(section), m_entryFormat(entryFormat), m_maximum(std::max(maximum, 0)) {}

WString CMruList::EntryName(int number) const {
    return text::Format(m_entryFormat.c_str(), number);
}

void CMruList::Add(WStringView text) {
    if (text.empty()) return;
    // Erasing an equal entry before the insert keeps entries unique: adding B to [A, B, C] gives
    // [B, A, C].
    auto same = std::find(m_entries.begin(), m_entries.end(), text);
    if (same != m_entries.end()) m_entries.erase(same);
    m_entries.insert(m_entries.begin(), WString(text));
    // Truncating after the insert drops the oldest: with maximum 3, adding D to [A, B, C] gives
    // [D, A, B].
    if (static_cast<int>(m_entries.size()) > m_maximum) m_entries.resize(m_maximum);
}

void CMruList::Load() {
    m_entries.clear();
    for (int i = 1; i <= m_maximum; ++i) {
        WString value = sys::GetProfileString(m_section, EntryName(i));
        // Skipped values close up the gap: with only values 1 and 3 present, they become entries 0
        // and 1, and the next Save writes them as 1 and 2.
        if (!value.empty()) m_entries.push_back(std::move(value));
    }
}

bool CMruList::IsStored() const {
    const WString key = sys::GetProfileKey() + u"\\" + m_section;
    // Any subkey under the section, or a value count unequal to the entry count, counts as a
    // difference.
    if (!sys::RegEnumKeys(sys::Hive::CurrentUser, key).empty()) return false;
    const std::vector<WString> names = sys::RegEnumValues(sys::Hive::CurrentUser, key);
    if (names.size() != m_entries.size()) return false;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const WString name = EntryName(static_cast<int>(i) + 1);
        sys::RegValue v;
        // Each entry needs a value of its own number that is a string with exactly the entry's
        // text.
        if (std::find(names.begin(), names.end(), name) == names.end() ||
            !sys::RegQueryValue(sys::Hive::CurrentUser, key, name, &v) ||
            v.type != sys::kRegString || v.text != m_entries[i])
            return false;
    }
    return true;
}

void CMruList::Save() const {
    // Each change is a save of the whole store: a section that already
    // holds the list is left alone, but still reaches the file when an
    // earlier save of it failed.
    if (IsStored()) {
        sys::FlushRegistry();
        return;
    }
    sys::DeleteProfileSection(m_section);
    for (size_t i = 0; i < m_entries.size(); ++i)
        sys::WriteProfileString(m_section, EntryName(static_cast<int>(i) + 1),
                                m_entries[i].c_str());
}

void CMruList::FillComboBox(HWND combo) const {
    WString edit = GetWindowTextString(combo);
    SendMessage(combo, CB_RESETCONTENT, 0, 0);
    for (const auto& entry : m_entries)
        SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    SetWindowText(combo, edit.c_str());
}
