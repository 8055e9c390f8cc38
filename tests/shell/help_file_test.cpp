// The help file as shipped: every link inside it leads to an anchor it
// has, the contents come first; and the address the opener is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "shell/app/help_file.h"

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
    for (auto it = std::sregex_iterator(page.begin(), page.end(), re); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1].str());
    return found;
}

TEST(HelpFile, EveryLinkLeadsToAnAnchorOfThePage) {
    const std::string page = HelpPage();
    ASSERT_FALSE(page.empty());
    const std::vector<std::string> ids = Matches(page, R"re((?:\bid|<a\s[^>]*\bname)\s*=\s*"([^"]*)")re");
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
    EXPECT_EQ(HelpFileUrl("/opt/zarnip/Zarnip.htm", "Main_Contents"), "file:///opt/zarnip/Zarnip.htm#Main_Contents");
    EXPECT_EQ(HelpFileUrl("/home/a b/#1/%/Zarnip.htm", ""), "file:///home/a%20b/%231/%25/Zarnip.htm");
    EXPECT_EQ(HelpFileUrl("/x/\xc3\xa9t\xc3\xa9.htm", "a/b"), "file:///x/%C3%A9t%C3%A9.htm#a%2Fb");
}

}  // namespace
