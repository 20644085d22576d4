// The man page documents every option the program accepts.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

std::string readManPage() {
    std::ifstream in(TESK_SOURCE_DIR "/packaging/tesk.1");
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
