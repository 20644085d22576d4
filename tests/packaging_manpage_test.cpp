// The man page documents every option the program accepts.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "frontend_binary.h"

namespace {

std::string readManPage(const char* page = TESK_SOURCE_DIR "/packaging/tesk.1") {
    std::ifstream in(page);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(ManPage, DescribesEveryOptionLetter) {
    const std::string page = readManPage();
    ASSERT_FALSE(page.empty()) << "packaging/tesk.1 not found";
    const std::string optionString = "i:j:r:o:p:n:f:m:t:e:d:D:l:v:w:JscVh?";
    for (char letter : optionString) {
        if (letter == ':') continue;
        // An option is described where an item of the OPTIONS list names it:
        // a line such as .BI \-m " dim" or .BR \-h ", " \-?
        std::string quoted = letter == '?' ? "\\?" : std::string(1, letter);
        std::regex item("(^|\\n)\\.(B|BI|BR) (.* )?\\\\-" + quoted + "( |\\n)");
        EXPECT_TRUE(std::regex_search(page, item)) << "no item for option -" << letter;
    }
}

// Every long option that tesk-scan --help lists has an item in its man page.
TEST(ManPage, ScanPageDescribesEveryLongOption) {
    const std::string page = readManPage(TESK_SOURCE_DIR "/packaging/tesk-scan.1");
    ASSERT_FALSE(page.empty()) << "packaging/tesk-scan.1 not found";
    const std::string help = frontend_test::Workspace().runProgram(TESK_SCAN_BINARY, {"--help"}).out;
    std::regex option("--([a-z][a-z-]*)");
    int seen = 0;
    for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it, ++seen) {
        std::string escaped = std::regex_replace((*it)[1].str(), std::regex("-"), "\\\\-");
        std::regex item("(^|\\n)\\.(B|BI|BR) (.* )?\\\\-\\\\-" + escaped + "( |\\n)");
        EXPECT_TRUE(std::regex_search(page, item)) << "no item for option --" << (*it)[1].str();
    }
    EXPECT_GT(seen, 20);
}
