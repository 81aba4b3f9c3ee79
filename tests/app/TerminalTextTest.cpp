// Server text as tarnwick-cli prints it, and the URL text of its messages.
#include "app/TerminalText.h"

#include <gtest/gtest.h>

#include "app/FtpUrl.h"

namespace tarnwick::cli {
namespace {

TEST(TerminalText, ControlCharactersShowAsHexEscapes) {
    struct Case {
        std::string text;
        const char* message;  // as a message shows it
        const char* field;    // as an ls field shows it
    };
    const Case cases[] = {
        {"plain name.txt", "plain name.txt", "plain name.txt"},
        {"\x1b]0;owned\x07\x1b[2J", "\\x1B]0;owned\\x07\\x1B[2J", "\\x1B]0;owned\\x07\\x1B[2J"},
        {std::string("nul\0cr\rlf\n", 10), "nul\\x00cr\\x0Dlf\\x0A", "nul\\x00cr\\x0Dlf\\x0A"},
        {"del\x7f", "del\\x7F", "del\\x7F"},
        // TAB separates the fields of an ls line; a backslash there would make an escape
        // ambiguous.
        {"a\tb", "a\tb", "a\\x09b"},
        {"C:\\dir\\x1B", "C:\\dir\\x1B", "C:\\x5Cdir\\x5Cx1B"},
        // UTF-8 and Latin-1 letters pass; the C1 controls do not, in either form.
        {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"caf\xE9", "caf\xE9", "caf\xE9"},
        {"csi\xC2\x9B"
         "2J",
         "csi\\xC2\\x9B2J", "csi\\xC2\\x9B2J"},
        {"csi\x9B"
         "2J",
         "csi\\x9B2J", "csi\\x9B2J"},
        {"\xC2\xA0nbsp", "\xC2\xA0nbsp", "\xC2\xA0nbsp"},
        // A sequence cut short or overlong is bytes, not a character.
        {"\xE2\x82", "\xE2\\x82", "\xE2\\x82"},
        {"\xC0\x9B", "\xC0\\x9B", "\xC0\\x9B"},
        {"\xE0\x82\x9B", "\xE0\\x82\\x9B", "\xE0\\x82\\x9B"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeForTerminal(c.text, EscapeStyle::kMessage), c.message) << c.message;
        EXPECT_EQ(EscapeForTerminal(c.text, EscapeStyle::kField), c.field) << c.field;
    }
}

TEST(TerminalText, MessagesHideEveryPasswordAndEscape) {
    MessageCleaner cleaner;
    cleaner.AddSecret("pw");
    cleaner.AddSecret("");
    cleaner.AddSecret("s3cret\x1b");
    EXPECT_EQ(cleaner.Clean("530 s3cret\x1b is wrong, pw too: pwpw"),
              "530 **** is wrong, **** too: ********");
    EXPECT_EQ(cleaner.Clean("421 \x1b[2Jbye"), "421 \\x1B[2Jbye");
}

TEST(FtpUrlMessages, NeverShowThePassword) {
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"ftp://kim:s3cret@h:99999/", "ftp://kim:****@h:99999/"},
        {"HTTP://kim:s3cret@h/", "HTTP://kim:****@h/"},
        {"kim:s3cret@h/x", "kim:****@h/x"},
        {"ftp://kim:s3c@ret@h/", "ftp://kim:****@h/"},
        {"ftp://kim:s3c/ret@h/", "ftp://kim:****@h/"},
        {"ftp://kim@h:99999/", "ftp://kim@h:99999/"},
        // Without escapes a password may hold "/", so an "@" in the path hides too much
        // rather than too little.
        {"ftp://h:99999/a@b", "ftp://h:****@b"},
        {"ftp://h/x", "ftp://h/x"},
    };
    for (const Case& c : cases) EXPECT_EQ(HidePasswordInUrl(c.text), c.shown) << c.text;

    // What ParseFtpUrl quotes from a password cut at an unescaped "/" is hidden as well.
    const char* urls[] = {"ftp://kim:s3cret@h:99999/", "ftp://kim:s3c/ret@h/",
                          "ftp://kim:s3cret@h/%zz", "http://kim:s3cret@h/"};
    for (const char* text : urls) {
        FtpUrl url;
        std::string reason;
        ASSERT_FALSE(ParseFtpUrl(text, url, reason)) << text;
        const std::string message = BadUrlMessage(text, reason);
        EXPECT_EQ(message.find("s3c"), std::string::npos) << message;
        EXPECT_NE(message.find("****"), std::string::npos) << message;
    }
    FtpUrl url;
    std::string reason;
    ASSERT_FALSE(ParseFtpUrl("ftp://kim:pw@h:99999/", url, reason));
    EXPECT_EQ(BadUrlMessage("ftp://kim:pw@h:99999/", reason),
              "bad URL \"ftp://kim:****@h:99999/\": bad port \"99999\"");
}

}  // namespace
}  // namespace tarnwick::cli
