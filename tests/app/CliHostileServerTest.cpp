// tarnwick-cli against scripted servers that misbehave: replies and names holding terminal
// control sequences, replies that echo the password, downloads cut after 150, servers that
// go silent.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/Cli.h"
#include "tests/settings/TempFolder.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TestFiles.h"

namespace tarnwick::cli {
namespace {

using tarnwick::testing::ReadBytes;
using tarnwick::testing::ScriptedFtpServer;
using tarnwick::testing::TempFolder;
using tarnwick::testing::WriteBytes;

constexpr const char* kPassword = "s3cretpw";

// The login tarnwick-cli makes for ftp://kim:s3cretpw@127.0.0.1:PORT/..., up to its TYPE.
void ScriptLogin(ScriptedFtpServer& server, const std::string& type) {
    server.Reply("220 Ready")
        .Expect("USER kim")
        .Reply("331 Password please")
        .Expect(std::string("PASS ") + kPassword)
        .Reply("230 Logged in")
        .Expect("FEAT")
        .Reply("502 Not implemented")
        .Expect("CWD /")
        .Reply("250 OK")
        .Expect("TYPE " + type)
        .Reply("200 Type set");
}

void ScriptQuit(ScriptedFtpServer& server) {
    server.Expect("QUIT").Reply("221 Bye");
}

// Nothing the server sent may reach the terminal as a control character, nor the
// password in any form.
void ExpectTerminalSafe(const std::string& text) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte == '\n' || byte == '\t' || (byte >= 0x20 && byte != 0x7F))
            << "byte " << static_cast<int>(byte) << " in " << text;
    }
    EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
}

class CliHostileServer : public ::testing::Test {
  protected:
    int Run(std::vector<std::string> args) {
        out.str("");
        err.str("");
        return RunCli(args, out, err);
    }
    static std::string Url(const ScriptedFtpServer& server, const std::string& path) {
        return "ftp://kim:" + std::string(kPassword) + "@127.0.0.1:" + server.PortText() + "/" +
               path;
    }

    TempFolder local;
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(CliHostileServer, RepliesReachTheTerminalEscapedAndWithoutThePassword) {
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::function<void(ScriptedFtpServer&)> script;
        std::string expected;  // a line of stderr
    };
    const Case cases[] = {
        {"a 421 greeting that retitles and clears the terminal",
         {},
         [](ScriptedFtpServer& s) {
             s.Reply(
                  "421 \x1b]0;owned\x07\x1b[2J\x1b[H\x9b"
                  "1m closing")
                 .Close();
         },
         "421 \\x1B]0;owned\\x07\\x1B[2J\\x1B[H\\x9B1m closing\n"},
        {"a refused login that echoes the password",
         {},
         [](ScriptedFtpServer& s) {
             s.Reply("220 Ready").Expect("USER kim").Reply("331 Password please");
             s.Expect("PASS *").Reply(std::string("530 \x07") + kPassword + " is wrong\x7f");
             ScriptQuit(s);
         },
         "530 \\x07**** is wrong\\x7F\n"},
        {"the same dialogue shown with -v",
         {"-v"},
         [](ScriptedFtpServer& s) {
             s.Reply("220 \x1b[31mRed").Expect("USER kim").Reply("331 Password please");
             s.Expect("PASS *").Reply(std::string("530 \x07") + kPassword + " is wrong");
             ScriptQuit(s);
         },
         "< 220 \\x1B[31mRed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedFtpServer server;
        c.script(server);
        server.Start();
        std::vector<std::string> args = c.options;
        args.push_back("ls");
        args.push_back(Url(server, ""));
        EXPECT_EQ(Run(args), kExitFailed);
        ExpectTerminalSafe(err.str());
        EXPECT_NE(err.str().find(c.expected), std::string::npos) << err.str();
        EXPECT_EQ(out.str(), "");
    }
}

TEST_F(CliHostileServer, ListedNamesAreEscapedUnlessRaw) {
    const std::string prefix = "-rw-r--r--   1 owner    group           5 Jan  1  2020 ";
    struct Case {
        std::string name;     // as the server lists it
        const char* printed;  // the name field of the ls line
    };
    const Case cases[] = {
        {"tab\there", "tab\\x09here"},
        {"x\x1b[2J\x1b]0;owned\x07x", "x\\x1B[2J\\x1B]0;owned\\x07x"},
        {"back\\slash", "back\\x5Cslash"},
        {"del\x7f", "del\\x7F"},
        {"csi\xC2\x9B"
         "1m",
         "csi\\xC2\\x9B1m"},
        {"\xC3\xA9t\xC3\xA9.txt", "\xC3\xA9t\xC3\xA9.txt"},
    };
    std::string listing;
    for (const Case& c : cases) listing += prefix + c.name + "\r\n";
    for (const bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "--raw" : "parsed");
        ScriptedFtpServer server;
        ScriptLogin(server, "A");
        server.Expect("PASV").Reply(server.PasvReplyText()).AcceptData().Expect("LIST");
        server.Reply("150 Here").SendData(listing).CloseData().Reply("226 Done");
        ScriptQuit(server);
        server.Start();
        std::vector<std::string> args = {"ls", Url(server, "")};
        if (raw) args.push_back("--raw");
        ASSERT_EQ(Run(args), kExitOk) << err.str();
        if (raw) {
            std::string expected;
            for (const Case& c : cases) expected += prefix + c.name + "\n";
            EXPECT_EQ(out.str(), expected);
            continue;
        }
        ExpectTerminalSafe(out.str());
        std::istringstream lines(out.str());
        std::vector<std::string> names;
        for (std::string line; std::getline(lines, line);) {
            EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 5) << line;
            EXPECT_EQ(line.substr(0, 2), "1\t") << line;
            names.push_back(line.substr(2, line.find('\t', 2) - 2));
        }
        std::vector<std::string> expected;
        for (const Case& c : cases) expected.push_back(c.printed);
        EXPECT_EQ(names, expected);
    }
}

TEST_F(CliHostileServer, AFailedGetLeavesTheTargetAndKeepsThePartialBytes) {
    const std::string old = "the old file the user had";
    const std::string head = "first part of the file";
    struct Case {
        const char* what;
        bool targetExists;
        std::function<void(ScriptedFtpServer&)> transfer;  // from the 150 reply on
        bool bytesKept;
    };
    const Case cases[] = {
        {"data closed after 150, then 426", true,
         [&](ScriptedFtpServer& s) {
             s.Reply("150 Opening").SendData(head).CloseData();
             s.Reply("426 Connection closed; transfer aborted");
             ScriptQuit(s);
         },
         true},
        {"the same into a new file", false,
         [&](ScriptedFtpServer& s) {
             s.Reply("150 Opening").SendData(head).CloseData();
             s.Reply("426 Connection closed; transfer aborted");
             ScriptQuit(s);
         },
         true},
        {"data reset after 150, then 451", true,
         [&](ScriptedFtpServer& s) {
             s.Reply("150 Opening").SendData(head).Pause(100).ResetData();
             s.Reply("451 Local error");
             ScriptQuit(s);
         },
         true},
        {"the control connection drops after 150", true,
         [&](ScriptedFtpServer& s) {
             s.Reply("150 Opening").SendData(head).CloseData().Pause(100).Close();
         },
         true},
        {"refused with 550", true,
         [&](ScriptedFtpServer& s) {
             s.Reply("550 No such file").CloseData();
             ScriptQuit(s);
         },
         false},
    };
    const std::string target = local.file("f");
    const std::string part = target + ".part";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(target);
        if (c.targetExists) WriteBytes(target, old);
        ScriptedFtpServer server;
        ScriptLogin(server, "I");
        server.Expect("PASV").Reply(server.PasvReplyText()).AcceptData().Expect("RETR f");
        c.transfer(server);
        server.Start();
        EXPECT_EQ(Run({"get", Url(server, "f"), target}), kExitFailed);
        ExpectTerminalSafe(err.str());
        EXPECT_EQ(std::filesystem::exists(target), c.targetExists);
        if (c.targetExists) {
            EXPECT_EQ(ReadBytes(target), old);
        }
        EXPECT_EQ(std::filesystem::exists(part), c.bytesKept) << err.str();
        if (c.bytesKept) {
            EXPECT_EQ(ReadBytes(part), head);
            EXPECT_NE(err.str().find("kept in " + part + " (" + std::to_string(head.size()) +
                                     " bytes): get --resume URL " + part),
                      std::string::npos)
                << err.str();
        }
        std::filesystem::remove(part);
    }
}

TEST_F(CliHostileServer, ASuccessfulGetReplacesTheTargetAndLeavesNoPartFile) {
    const std::string target = local.file("f");
    WriteBytes(target, std::string(5000, 'o'));
    // A part file of an earlier attempt stays as it is: the download takes another name.
    WriteBytes(target + ".part", "earlier");
    ScriptedFtpServer server;
    ScriptLogin(server, "I");
    server.Expect("PASV").Reply(server.PasvReplyText()).AcceptData().Expect("RETR f");
    server.Reply("150 Opening").SendData("new bytes").CloseData().Reply("226 Done");
    ScriptQuit(server);
    server.Start();
    ASSERT_EQ(Run({"get", Url(server, "f"), target}), kExitOk) << err.str();
    EXPECT_EQ(ReadBytes(target), "new bytes");
    EXPECT_EQ(ReadBytes(target + ".part"), "earlier");
    EXPECT_FALSE(std::filesystem::exists(target + ".part2"));
}

TEST_F(CliHostileServer, TimeoutSetsTheIdleLimit) {
    struct Case {
        const char* timeout;
        int silenceMs;  // before the server answers the password
        const char* error;
    };
    const Case cases[] = {
        {"1", 2500, "426 Timeout\n"},
        {"0", 1500, "530 Late\n"},
        {"3", 1500, "530 Late\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeout);
        ScriptedFtpServer server;
        server.Reply("220 Ready").Expect("USER kim").Reply("331 Password please");
        server.Expect("PASS *").Pause(c.silenceMs).Reply("530 Late");
        ScriptQuit(server);
        server.Start();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Run({"--timeout", c.timeout, "ls", Url(server, "")}), kExitFailed);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(err.str(), c.error);
        EXPECT_LT(elapsed, std::chrono::seconds(10));
    }
}

TEST_F(CliHostileServer, UsageMessagesNeverShowThePassword) {
    const std::vector<std::vector<std::string>> cases = {
        {"ls", "ftp://kim:s3cretpw@h:99999/"},
        {"get", "http://kim:s3cretpw@h/f", "local"},
        {"put", "local", "ftp://kim:s3cretpw@h/%zz"},
        {"ls", "ftp://kim:s3cretpw/x@h/"},
        {"--proxy-type", "socks5", "--proxy", "u:s3cretpw@p:1080", "ls", "ftp://h/"},
        {"--proxy-pass=s3cretpw", "ls", "ftp://h/"},
    };
    for (const auto& args : cases) {
        EXPECT_EQ(Run(args), kExitUsage) << args[1];
        EXPECT_EQ(err.str().find("s3cret"), std::string::npos) << err.str();
        EXPECT_EQ(err.str().find("tarnwick-cli: "), 0u) << err.str();
    }
}

}  // namespace
}  // namespace tarnwick::cli
