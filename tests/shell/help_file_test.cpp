// The help file as shipped: every link inside it leads to an anchor it
// has, the contents come first; and the address the opener is given.
#include "shell/app/help_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/win/msgbox.h"

namespace {

std::string HelpPage() {
    std::ifstream in(std::string(ZN_SOURCE_DIR) + "/data/Zarnip.htm", std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> Matches(const std::string& page, const std::string& pattern) {
    std::vector<std::string> found;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(page.begin(), page.end(), re); it != std::sregex_iterator();
         ++it)
        found.push_back((*it)[1].str());
    return found;
}

TEST(HelpFile, EveryLinkLeadsToAnAnchorOfThePage) {
    const std::string page = HelpPage();
    ASSERT_FALSE(page.empty());
    const std::vector<std::string> ids =
        Matches(page, R"re((?:\bid|<a\s[^>]*\bname)\s*=\s*"([^"]*)")re");
    ASSERT_FALSE(ids.empty());
    // The program opens the page at its contents.
    EXPECT_EQ(ids.front(), "Main_Contents");
    const std::set<std::string> anchors(ids.begin(), ids.end());
    EXPECT_EQ(anchors.size(), ids.size()) << "an anchor is named twice";
    const std::vector<std::string> links = Matches(page, R"re(\bhref\s*=\s*"([^"]*)")re");
    EXPECT_GT(links.size(), 20u);
    for (const std::string& link : links) {
        // Only links inside the page: the file is read where it lies.
        ASSERT_FALSE(link.empty());
        EXPECT_EQ(link[0], '#') << link;
        EXPECT_TRUE(anchors.count(link.substr(1))) << link;
    }
    // Every section is reached from the contents.
    for (const std::string& id : ids) {
        if (id == "Main_Contents") continue;
        EXPECT_NE(std::find(links.begin(), links.end(), "#" + id), links.end()) << id;
    }
    // Pictures, if any, are files beside it; none is fetched from elsewhere.
    for (const std::string& src : Matches(page, R"re(\bsrc\s*=\s*"([^"]*)")re"))
        EXPECT_EQ(src.find(':'), std::string::npos) << src;
}

TEST(HelpFile, TheAddressEscapesWhatAFileAddressCannotHold) {
    EXPECT_EQ(HelpFileUrl("/opt/zarnip/Zarnip.htm", "Main_Contents"),
              "file:///opt/zarnip/Zarnip.htm#Main_Contents");
    EXPECT_EQ(HelpFileUrl("/home/a b/#1/%/Zarnip.htm", ""),
              "file:///home/a%20b/%231/%25/Zarnip.htm");
    EXPECT_EQ(HelpFileUrl("/x/\xc3\xa9t\xc3\xa9.htm", "a/b"), "file:///x/%C3%A9t%C3%A9.htm#a%2Fb");
}

// Help in a program folder whatever its name holds, with an opener that
// does not end until the test lets it: each call returns while its opener
// runs, and the opener is given the file's address. A directory or a FIFO
// named like the help file, or no file, is not found, and the message names
// the file as the system holds it; an opener that cannot be started is told.
TEST(HelpFile, TheOpenerIsStartedNotWaitedForWhateverTheFolderIsCalled) {
    namespace stdfs = std::filesystem;
    char pattern[] = "/tmp/zn_help_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string log = dir + "/opened", ended = dir + "/ended", release = dir + "/release",
                      opener = dir + "/opener.sh";
    {
        std::ofstream script(opener);
        script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >>'" << log << "'\n"
               << "while [ ! -e '" << release << "' ]; do sleep 0.05; done\n"
               << "echo >>'" << ended << "'\n";
    }
    ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
    setenv("ZARNIP_OPENER", opener.c_str(), 1);
    auto lines = [&] {
        std::ifstream in(log);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    };
    win::SetMessageBoxResponder([](const win::MessageBoxRecord&) { return IDOK; });

    const char* names[] = {"plain", "a \"quoted\" name", "tab\there", "line\nbreak", "back\\slash"};
    size_t started = 0;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string folder = dir + "/" + name;
        ASSERT_TRUE(stdfs::create_directory(folder));
        std::ofstream(folder + "/Zarnip.htm") << "<html></html>";
        win::ClearMessageBoxLog();
        EXPECT_TRUE(OpenHelpFile(nullptr, u"Zarnip.htm#Main_Contents", folder));
        EXPECT_TRUE(win::MessageBoxLog().empty());
        ++started;
        // The opener runs on: wait for it to have read its argument.
        while (lines().size() < started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(lines().back(), HelpFileUrl(folder + "/Zarnip.htm", "Main_Contents"));
    }
    EXPECT_FALSE(stdfs::exists(release));  // every opener is still running

    // Not a help file: nothing there, a directory, a FIFO.
    const std::string quoted = dir + "/" + names[1];
    const std::string directory = dir + "/" + names[3], fifo = dir + "/" + names[4];
    stdfs::remove(quoted + "/Zarnip.htm");
    stdfs::remove(directory + "/Zarnip.htm");
    stdfs::create_directory(directory + "/Zarnip.htm");
    stdfs::remove(fifo + "/Zarnip.htm");
    ASSERT_EQ(mkfifo((fifo + "/Zarnip.htm").c_str(), 0600), 0);
    for (const std::string& folder : {quoted, directory, fifo}) {
        SCOPED_TRACE(folder);
        win::ClearMessageBoxLog();
        EXPECT_FALSE(OpenHelpFile(nullptr, u"Zarnip.htm#Main_Contents", folder));
        ASSERT_EQ(win::MessageBoxLog().size(), 1u);
        EXPECT_EQ(text::ToUtf8(win::MessageBoxLog()[0].text),
                  "The help file '" + folder + "/Zarnip.htm' was not found.");
    }

    // An opener that cannot be started.
    setenv("ZARNIP_OPENER", (dir + "/no such opener").c_str(), 1);
    win::ClearMessageBoxLog();
    EXPECT_FALSE(OpenHelpFile(nullptr, u"Zarnip.htm", dir + "/plain"));
    ASSERT_EQ(win::MessageBoxLog().size(), 1u);
    EXPECT_EQ(win::MessageBoxLog()[0].text.rfind(u"Error opening the help file '", 0), 0u);

    unsetenv("ZARNIP_OPENER");
    win::SetMessageBoxResponder(nullptr);
    std::ofstream(release) << "";
    EXPECT_EQ(lines().size(), started);  // no opener for what was not found
    auto count = [](const std::string& file) {
        std::ifstream in(file);
        return static_cast<size_t>(std::count(std::istreambuf_iterator<char>(in), {}, '\n'));
    };
    while (count(ended) < started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::error_code ignored;
    stdfs::remove_all(dir, ignored);
}

// An opener that starts but then ends with an error status (xdg-open exits 3
// when nothing on the system shows web pages) is told once the message loop
// finds it ended; one that ends well is not. The call itself never waits.
TEST(HelpFile, AnOpenerThatEndsWithAnErrorIsTold) {
    namespace stdfs = std::filesystem;
    char pattern[] = "/tmp/zn_help_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string opener = dir + "/opener.sh";
    {
        // Ends with the status named by the folder of the page it is given,
        // after leaving a mark.
        std::ofstream script(opener);
        script << "#!/bin/sh\ncase \"$1\" in *exit3*) s=3 ;; *) s=0 ;; esac\n"
               << "echo >>'" << dir << "/ended'\nexit $s\n";
    }
    ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
    setenv("ZARNIP_OPENER", opener.c_str(), 1);
    win::SetMessageBoxResponder([](const win::MessageBoxRecord&) { return IDOK; });
    win::ClearMessageBoxLog();
    auto ended = [&] {
        std::ifstream in(dir + "/ended");
        return static_cast<size_t>(std::count(std::istreambuf_iterator<char>(in), {}, '\n'));
    };
    auto pump = [] {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    for (const char* name : {"exit0", "exit3"}) {
        ASSERT_TRUE(stdfs::create_directory(dir + "/" + name));
        std::ofstream(dir + "/" + name + "/Zarnip.htm") << "<html></html>";
    }

    EXPECT_TRUE(OpenHelpFile(nullptr, u"Zarnip.htm#Main_Contents", dir + "/exit0"));
    while (ended() < 1) pump();
    EXPECT_TRUE(OpenHelpFile(nullptr, u"Zarnip.htm#Main_Contents", dir + "/exit3"));
    EXPECT_TRUE(win::MessageBoxLog().empty());  // started: nothing to tell yet
    while (win::MessageBoxLog().empty()) pump();
    // Both have ended now; the one that ended well has nothing to tell.
    for (int i = 0; i < 10; ++i) pump();
    ASSERT_EQ(win::MessageBoxLog().size(), 1u);
    const std::string told = text::ToUtf8(win::MessageBoxLog()[0].text);
    EXPECT_EQ(told.rfind("Error opening the help file '", 0), 0u) << told;
    EXPECT_NE(told.find("exit3"), std::string::npos) << told;
    EXPECT_NE(told.find("You might not have a program for web pages installed"), std::string::npos);
    EXPECT_EQ(win::MessageBoxLog()[0].type & 0xF0u, static_cast<UINT>(MB_ICONHAND));

    // Once more, after another opener ended well: told again.
    win::ClearMessageBoxLog();
    EXPECT_TRUE(OpenHelpFile(nullptr, u"Zarnip.htm", dir + "/exit3"));
    while (win::MessageBoxLog().empty()) pump();
    EXPECT_EQ(win::MessageBoxLog().size(), 1u);

    unsetenv("ZARNIP_OPENER");
    win::SetMessageBoxResponder(nullptr);
    std::error_code ignored;
    stdfs::remove_all(dir, ignored);
}

}  // namespace
