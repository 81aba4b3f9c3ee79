// ftp:// URLs as tarnwick-cli reads them.
#include "app/FtpUrl.h"

#include <gtest/gtest.h>

namespace tarnwick::cli {
namespace {

struct GoodUrl {
    const char* text;
    const char* user;
    const char* password;
    const char* host;
    const char* port;
    const char* path;
};

TEST(FtpUrl, ReadsEveryPart) {
    const GoodUrl cases[] = {
        {"ftp://host", "anonymous", kAnonymousPassword, "host", "21", ""},
        {"ftp://host/", "anonymous", kAnonymousPassword, "host", "21", "/"},
        {"FTP://Host:2121/pub/a.txt", "anonymous", kAnonymousPassword, "Host", "2121",
         "/pub/a.txt"},
        {"ftp://kim@h/x", "kim", "", "h", "21", "/x"},
        {"ftp://kim:pw@h:021/x", "kim", "pw", "h", "21", "/x"},
        {"ftp://anonymous@h/", "anonymous", kAnonymousPassword, "h", "21", "/"},
        {"ftp://anonymous:me%40home@h/", "anonymous", "me@home", "h", "21", "/"},
        // Escapes are decoded in user, password and path; the host follows the last '@'.
        {"ftp://a%3Ab:p%2fq@127.0.0.1/my%20dir/%C3%A9t%C3%A9.txt", "a:b", "p/q", "127.0.0.1", "21",
         "/my dir/\xC3\xA9t\xC3\xA9.txt"},
        {"ftp://u:p@ss@h/", "u", "p@ss", "h", "21", "/"},
        {"ftp://u:@h/", "u", "", "h", "21", "/"},
        {"ftp://h/100%25", "anonymous", kAnonymousPassword, "h", "21", "/100%"},
        // IPv6 addresses stand in brackets, which are not part of the host.
        {"ftp://[::1]:2121/path", "anonymous", kAnonymousPassword, "::1", "2121", "/path"},
        {"ftp://u:p@[::1]/", "u", "p", "::1", "21", "/"},
        {"ftp://[::ffff:127.0.0.1]", "anonymous", kAnonymousPassword, "::ffff:127.0.0.1", "21", ""},
    };
    for (const GoodUrl& c : cases) {
        FtpUrl url;
        std::string error;
        ASSERT_TRUE(ParseFtpUrl(c.text, url, error)) << c.text << ": " << error;
        EXPECT_EQ(url.User, c.user) << c.text;
        EXPECT_EQ(url.Password, c.password) << c.text;
        EXPECT_EQ(url.Host, c.host) << c.text;
        EXPECT_EQ(url.Port, c.port) << c.text;
        EXPECT_EQ(url.Path, c.path) << c.text;
    }
}

TEST(FtpUrl, SchemesChooseTheEncryption) {
    struct Case {
        const char* text;
        ftp::TFtpEncryption encryption;
        const char* port;
        bool portGiven;
    };
    const Case cases[] = {
        {"ftp://h/", ftp::TFtpEncryption::Plain, "21", false},
        {"ftpes://h/", ftp::TFtpEncryption::ExplicitRequired, "21", false},
        {"FTPES://h:2121/", ftp::TFtpEncryption::ExplicitRequired, "2121", true},
        {"ftps://h/", ftp::TFtpEncryption::Implicit, "990", false},
        {"ftps://h:21/", ftp::TFtpEncryption::Implicit, "21", true},
    };
    for (const Case& c : cases) {
        FtpUrl url;
        std::string error;
        ASSERT_TRUE(ParseFtpUrl(c.text, url, error)) << c.text << ": " << error;
        EXPECT_EQ(url.Encryption, c.encryption) << c.text;
        EXPECT_EQ(url.Port, c.port) << c.text;
        EXPECT_EQ(url.PortGiven, c.portGiven) << c.text;
    }
}

TEST(FtpUrl, RefusesWhatCannotBeSentOrReached) {
    const char* cases[] = {
        "http://h/",
        "ftp:/h/",
        "sftp://h/",
        "ftpe://h/",
        "h/x",
        "ftp://",
        "ftp:///x",
        "ftp://u@/x",
        "ftp://[::1/x",
        "ftp://[::1]2121/x",
        "ftp://[]/x",
        "ftp://[host]/x",
        "ftp://[::1]:99999/x",
        "ftp://::1/x",
        "ftp://h:/x",
        "ftp://h:0/",
        "ftp://h:65536/",
        "ftp://h:21a/",
        "ftp://h/%zz",
        "ftp://h/%4",
        "ftp://h/a%0D%0ADELE%20b",
        "ftp://u%0A:p@h/",
        "ftp://u:p%00@h/",
        "ftp://h%41/",
        "ftp://h h/",
    };
    for (const char* text : cases) {
        FtpUrl url;
        std::string error;
        EXPECT_FALSE(ParseFtpUrl(text, url, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(FtpUrl, SplitsThePathIntoFolderAndName) {
    const struct {
        const char* path;
        const char* directory;
        const char* name;
    } cases[] = {
        {"", "", ""},
        {"/", "/", ""},
        {"/a.txt", "/", "a.txt"},
        {"/pub/a.txt", "/pub", "a.txt"},
        {"/pub/in/", "/pub/in", ""},
    };
    for (const auto& c : cases) {
        FtpUrl url;
        url.Path = c.path;
        EXPECT_EQ(url.Directory(), c.directory) << c.path;
        EXPECT_EQ(url.FileName(), c.name) << c.path;
    }
}

}  // namespace
}  // namespace tarnwick::cli
