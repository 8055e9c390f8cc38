/*
 * Implements the test doubles and the shell fixture. SetUp creates a temporary device root holding
 * Docs and Program/System, points the environment at it, resets platform state and installs the
 * recording receiver; TearDown undoes this and deletes the tree. The helpers read, write and list
 * host files and query XML through xmllint. Each journal double appends one string per call to a
 * shared vector, so a test can compare the exact order of calls.
 */
#include "tests/shell/shell_doubles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/language_module.h"
#include "include/zarnip/znex.h"
#include "map/services/preferences.h"
#include "platform/fs/fs.h"
#include "platform/fs/special_folders.h"
#include "platform/sys/registry.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"
#include "shell/options/port_records.h"
#include "tests/support/run_command.h"

// Records the name, journals it only when a journal is set, then runs the hook; it always returns
// true.
bool CRecordingGps::SetDatum(WStringView name) {
    datums.emplace_back(name);
    if (journal) journal->push_back("SetDatum " + Narrow(name));
    if (onSetDatum) onSetDatum();
    return true;
}

std::string Narrow(WStringView text) {
    return text::ToUtf8(text);
}

namespace {
void RemoveTree(const std::string& path) {
    // The path goes to the shell inside single quotes; the fixture only passes mkdtemp-made paths.
    std::system(("rm -rf '" + path + "'").c_str());
}
}  // namespace

void ShellTest::SetUp() {
    // mkdtemp replaces the six X's in place, so tmpl then names the created folder; on failure
    // ASSERT ends SetUp with root_ still empty.
    char tmpl[] = "/tmp/zn-shell-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    ::mkdir(Host("Docs").c_str(), 0755);
    ::mkdir(Host("Program").c_str(), 0755);
    ::mkdir(Host("Program/System").c_str(), 0755);
    // The single instance's lock and socket, also of programs the test runs.
    // Beside the device root, so that listing the root does not see it.
    ::mkdir(RuntimeFolder().c_str(), 0700);
    // RuntimeFolder is root_ plus ".run", for example "/tmp/zn-shell-ab12Cd.run", a sibling of the
    // root.
    setenv("XDG_RUNTIME_DIR", RuntimeFolder().c_str(), 1);
    setenv("ZARNIP_ROOT", root_.c_str(), 1);
    setenv("ZARNIP_DOCUMENTS", Host("Docs").c_str(), 1);
    unsetenv("ZARNIP_MOUNTS");
    fs::ResetConfiguration();
    fs::test::Reset();
    fs::test::SetProgramFileName(u"\\Program\\zarnip");
    sys::SetRegistryFile("");
    win::ResetForTests();
    win::ClearMessageBoxLog();
    ResetPreferencesForTests();
    ResetPortRecordsForTests();
    SetGps(&gps_);
}

bool ShellTest::InstallSamplesAndConfiguration() const {
    const std::string source = ZN_SOURCE_DIR;
    // The steps are joined with &&, so the first failing mkdir or cp makes the whole command
    // return nonzero.
    const std::string command = "mkdir -p -m 700 '" + Host("Maps") + "' '" + Host("config") +
                                "' '" + Host("run") + "' && cp '" + source + "/data/Samples'/* '" +
                                Host("Maps") + "'/ && cp '" + source +
                                "/data/System/Zarnip.znx' '" + Host("Program/System") + "'/";
    if (std::system(command.c_str()) != 0) return false;
    // This replaces the runtime folder SetUp chose with one inside the root, so TearDown's removal
    // of root_ also removes it.
    setenv("XDG_RUNTIME_DIR", Host("run").c_str(), 1);
    setenv("XDG_CONFIG_HOME", Host("config").c_str(), 1);
    return true;
}

void ShellTest::TearDown() {
    SetGps(nullptr);
    ResetPreferencesForTests();
    ResetPortRecordsForTests();
    win::ResetForTests();
    fs::test::Reset();
    fs::test::SetProgramFileName(u"");
    sys::ResetRegistry();
    fs::ResetConfiguration();
    unsetenv("XDG_RUNTIME_DIR");
    // root_ stays empty when mkdtemp failed, and then nothing is removed.
    if (!root_.empty()) {
        RemoveTree(root_);
        RemoveTree(RuntimeFolder());
    }
}

void ShellTest::Put(const std::string& relative, const std::string& bytes) const {
    // The temporary stream is flushed and closed at the end of the statement; if the parent folder
    // is missing, nothing is written and no error is reported.
    std::ofstream(Host(relative), std::ios::binary) << bytes;
}

std::string ShellTest::Get(const std::string& relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    std::stringstream s;
    // A missing file leaves the stream empty, so the result is "".
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> ShellTest::HostList(const std::string& relative) const {
    std::vector<std::string> names;
    if (DIR* d = opendir(Host(relative).c_str())) {
        // This skips every name that starts with a dot: ".", ".." and hidden files.
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    // The names are sorted so the result does not depend on readdir's order.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ShellTest::XPath(const std::string& relative, const std::string& expr) const {
    // xmllint's errors are discarded, so a failed or empty query yields "".
    std::string command = "xmllint --xpath '" + expr + "' '" + Host(relative) + "' 2>/dev/null";
    std::string out = testsupport::RunCommand(command);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

bool ShellTest::XmlWellFormed(const std::string& relative) const {
    // A missing file also gives a nonzero status, so it reads as not well formed.
    return std::system(("xmllint --noout '" + Host(relative) + "' 2>/dev/null").c_str()) == 0;
}

namespace {
// The element's name and its "name" or "id" attribute, when it has one.
std::string Describe(const CXmlNode* e) {
    if (!e) return "null";
    std::string out = Narrow(e->GetName());
    // "name" is tried before "id": <FORM name="a" id="b"> becomes "FORM(a)".
    for (const WChar* key : {u"name", u"id"})
        if (e->HasAttribute(key)) return out + "(" + Narrow(e->GetAttribute(key)) + ")";
    return out;
}
}  // namespace

bool CJournalHost::StartEngine(const WChar* language) {
    // A null language is journaled as "default".
    journal_->push_back("StartEngine " + (language ? Narrow(language) : std::string("default")));
    started_ = true;
    return true;
}

bool CJournalHost::AddNamedItem(const WChar* name, IDispatch*, DWORD flags) {
    journal_->push_back("AddNamedItem " + Narrow(name) + " " + std::to_string(flags));
    return true;
}

bool CJournalHost::BindElementEvents(const CXmlNode* element, const WChar* itemName) {
    journal_->push_back("Bind " + Describe(element) + " to " + Narrow(itemName));
    return true;
}

int CJournalHost::RunScriptElements(const CXmlNode* element) {
    int count = 0;
    // Only direct children named SCRIPT are counted, not deeper ones, and element must not be
    // null.
    for (int i = 0; i < element->GetChildCount(); ++i)
        if (element->GetChild(i)->GetName() == u"SCRIPT") {
            journal_->push_back("RunScript " + Describe(element->GetChild(i)));
            ++count;
        }
    return count;
}

bool CJournalHost::SetScriptState(ScriptState state) {
    journal_->push_back("SetScriptState " + std::to_string(static_cast<int>(state)));
    return true;
}

std::unique_ptr<IScriptHost> CJournalScriptServices::CreateScriptHost() {
    journal.push_back("CreateScriptHost");
    // Each host writes into this object's journal, so the services must outlive every host.
    return std::make_unique<CJournalHost>(&journal);
}

void CJournalFrame::LoadToolbars(const CXmlNode* e, IScriptHost*) {
    // Only the pointer is kept, so the node must outlive the frame's use of it.
    toolbars = e;
    journal_->push_back("LoadToolbars");
}

void CJournalFrame::ApplyStatusBarConfig(const CXmlNode* e) {
    statusbar = e;
    journal_->push_back("ApplyStatusBarConfig");
}

void CJournalFrame::ReadForms(const CXmlNode* e, DWORD, IScriptHost*) {
    journal_->push_back("ReadForms " + Describe(e));
}
