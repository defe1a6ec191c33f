// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// varnok-cli's accounts file: its sections read from text, where it is, when
// it is safe to read (real files and folders with their modes), and how the
// command line overrides an account.

#include "cli/AccountsFile.h"
#include "cli/CliOptions.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace varnok {
namespace {

using TArgs = std::vector<std::string>;

// What the sections set, as parsed: "[name:line] key=value ...", the
// values read back from the options they set.
std::string Summary(const std::vector<TAccount>& accounts) {
    // Reads back the option a key sets, as text: enums as their numeric values, flags as yes or
    // no, and '?' for a key not mapped here, so an unmapped key shows up in the summary.
    const auto value = [](const TCliOptions& o, const std::string& key) -> std::string {
        if (key == "host")
            return o.Host;
        if (key == "port")
            return o.Port;
        if (key == "user")
            return o.User;
        if (key == "tls")
            return std::to_string(static_cast<int>(o.Tls));
        if (key == "auth")
            return std::to_string(static_cast<int>(o.Auth));
        if (key == "password-command")
            return o.PasswordCommand;
        if (key == "mail-dir")
            return o.MailDir;
        if (key == "keep-days")
            return std::to_string(o.KeepDays);
        if (key == "headers")
            return o.SaveHeaders ? "yes" : "no";
        if (key == "original")
            return o.SaveOriginal ? "yes" : "no";
        if (key == "utf8")
            return o.SaveUtf8 ? "yes" : "no";
        return "?";
    };
    // Sections are separated by one space; each starts with its name and the line of its header,
    // then only the keys that section set, in the order of account.Keys.
    std::string text;
    for (const TAccount& account : accounts) {
        text += (text.empty() ? "[" : " [") + account.Name + ":" + std::to_string(account.Line) + "]";
        for (const std::string& key : account.Keys)
            text += " " + key + "=" + value(account.Options, key);
    }
    return text;
}

// Each case is either accepted, with an empty error and its summary compared, or must throw
// invalid_argument with exactly the given message, prefixed with the source name and the line
// number.
TEST(AccountsFileTest, ReadsSectionsOrNamesTheLineAtFault) {
    // MaxAccountsLineLength minus the 7 bytes of "host = " makes the line exactly the longest
    // allowed; the next case adds one byte, and its message gives the limit as 4096 bytes.
    const std::string longValue(MaxAccountsLineLength - 7, 'x'); // "host = " + value: the longest line
    struct {
        const char* what;
        std::string text;
        std::string summary; // when read
        std::string error;   // else
    } cases[] = {
        {"every key, comments, blanks, CR LF",
         "# mail\r\n; more\r\n\r\n  [work]  \r\nhost=pop.example.org\r\n  port =  995 \r\n\tuser\t=\tиван\r\n"
         "tls = implicit\r\nauth = xoauth2\r\npassword-command = oauth-token work\r\nmail-dir = "
         "/home/ivan/mail\r\n"
         "keep-days = 14\r\nheaders = yes\r\noriginal = no\r\nutf8 = yes\r\n",
         "[work:4] host=pop.example.org port=995 user=иван tls=1 auth=1 password-command=oauth-token work "
         "mail-dir=/home/ivan/mail keep-days=14 headers=yes original=no utf8=yes",
         ""},
        {"a value keeps its '=' and '#', the last line needs no line end",
         "[a]\npassword-command = tool --account=me # work",
         "[a:1] password-command=tool --account=me # work", ""},
        {"two sections, the same key in each, one empty", "[a]\nhost = one\n[b]\nhost = two\n\n[empty]\n",
         "[a:1] host=one [b:3] host=two [empty:6]", ""},
        {"yes and no in their other spellings",
         "[a]\nheaders = TRUE\noriginal = 1\n[b]\nheaders = false\noriginal = 0\n",
         "[a:1] headers=yes original=yes [b:4] headers=no original=no", ""},
        {"nothing", "", "", ""},
        {"the longest line", "[a]\nhost = " + longValue + "\n", "[a:1] host=" + longValue, ""},
        {"a line too long", "[a]\n# comment\nhost = " + longValue + "x\n", "",
         "acc, строка 3: строка длиннее 4096 байт"},
        {"a key before any section", "# first\nhost = h\n[a]\n", "",
         "acc, строка 2: ключ host до первого раздела [ИМЯ]"},
        {"an unknown key", "[a]\nhots = h\n", "", "acc, строка 2: неизвестный ключ hots"},
        {"a password", "[a]\npassword = secret\n", "",
         "acc, строка 2: неизвестный ключ password: пароль в файле не хранится, задайте password-command"},
        {"words", "[a]\nhost h\n", "", "acc, строка 2: строка - не раздел [ИМЯ] и не ключ = значение"},
        {"no key", "[a]\n = h\n", "", "acc, строка 2: строка - не раздел [ИМЯ] и не ключ = значение"},
        {"an unclosed section", "[a\n", "", "acc, строка 1: нет \"]\" в конце строки раздела"},
        {"an empty section name", "[ ]\n", "", "acc, строка 1: пустое имя учетной записи"},
        {"a section twice", "[a]\n[b]\r\n# c\n[a]\n", "",
         "acc, строка 4: учетная запись [a] уже описана в строке 1"},
        {"a key twice", "[a]\nport = 1\nport = 2\n", "", "acc, строка 3: ключ port уже задан в строке 2"},
        {"an empty value", "[a]\nuser =  \n", "", "acc, строка 2: ключу user нужно значение"},
        {"a port out of range", "[a]\nport = 0\n", "",
         "acc, строка 2: параметру --port нужен номер порта от 1 до 65535: 0"},
        {"an unknown TLS mode", "[a]\ntls = ssl\n", "",
         "acc, строка 2: параметру --tls нужно одно из auto, implicit, starttls, none: ssl"},
        {"an unknown login", "[a]\nauth = token\n", "",
         "acc, строка 2: параметру --auth нужно одно из password, oauth2, xoauth2, oauthbearer: token"},
        {"days below zero", "[a]\nkeep-days = -1\n", "",
         "acc, строка 2: параметру --keep-days нужно число дней от 0 до 36500: -1"},
        {"neither yes nor no", "[a]\nheaders = maybe\n", "",
         "acc, строка 2: ключу headers нужно yes или no: maybe"},
    };
    // A parse that returns when an error was expected fails on the empty-error check, and a throw
    // when none was expected fails on the comparison with an empty string.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            // "acc" is the name that every error message starts with.
            const std::vector<TAccount> accounts = ParseAccounts(c.text, "acc");
            EXPECT_EQ(c.error, "") << "accepted";
            EXPECT_EQ(Summary(accounts), c.summary);
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

// Values from the command line win over the account's, whether they stand before or after
// --account; the account is supplied by load, not read from a file.
TEST(AccountsFileTest, CommandLineOverridesTheAccountWhereverItStands) {
    // Two sections: work sets every field checked below, bare sets only the port.
    const std::vector<TAccount> accounts = ParseAccounts("[work]\n"
                                                         "host = pop.work.example\n"
                                                         "port = 995\n"
                                                         "user = ivan\n"
                                                         "tls = implicit\n"
                                                         "password-command = pass show mail/work\n"
                                                         "mail-dir = /home/ivan/mail\n"
                                                         "headers = yes\n"
                                                         "keep-days = 14\n"
                                                         "[bare]\n"
                                                         "port = 1110\n",
                                                         "acc");
    // Returns the parsed section of that name; an unknown name throws, which the last refused case
    // expects as its message.
    const auto load = [&](const std::string& name) {
        for (const TAccount& account : accounts)
            if (account.Name == name)
                return account;
        throw std::invalid_argument("нет " + name);
    };
    struct {
        TArgs args;
        const char* host;
        const char* port;
        const char* user;
        TTlsOption tls;
        const char* passwordCommand;
        const char* mailDir;
        bool headers;
        int keepDays;
    } cases[] = {
        // Fetch's settings of an account are no error for list.
        {{"list", "--account", "work"},
         "pop.work.example",
         "995",
         "ivan",
         TTlsOption::Implicit,
         "pass show mail/work",
         "/home/ivan/mail",
         true,
         14},
        {{"fetch", "--account=work"},
         "pop.work.example",
         "995",
         "ivan",
         TTlsOption::Implicit,
         "pass show mail/work",
         "/home/ivan/mail",
         true,
         14},
        {{"list", "--port", "110", "--account", "work"},
         "pop.work.example",
         "110",
         "ivan",
         TTlsOption::Implicit,
         "pass show mail/work",
         "/home/ivan/mail",
         true,
         14},
        {{"list", "--account", "work", "--port=110"},
         "pop.work.example",
         "110",
         "ivan",
         TTlsOption::Implicit,
         "pass show mail/work",
         "/home/ivan/mail",
         true,
         14},
        {{"--host", "other", "fetch", "--tls", "none", "--account", "work", "--password-command", "cat token",
          "--user", "anna", "--mail-dir", "m", "--keep-days", "0"},
         "other",
         "995",
         "anna",
         TTlsOption::None,
         "cat token",
         "m",
         true,
         0},
        {{"list", "--account", "bare", "--host", "h", "--user", "u"},
         "h",
         "1110",
         "u",
         TTlsOption::Auto,
         "",
         "",
         false,
         -1},
    };
    // Fields neither the account nor the command line sets keep their defaults, as the bare case
    // shows: Auto, empty strings, no headers and KeepDays -1.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const TCliOptions o = ParseCliOptions(c.args, load);
        // Only the bare cases use the host "h", so the first letter tells which account each case
        // names.
        EXPECT_EQ(o.Account, c.host[0] == 'h' ? "bare" : "work");
        EXPECT_EQ(o.Host, c.host);
        EXPECT_EQ(o.Port, c.port);
        EXPECT_EQ(o.User, c.user);
        EXPECT_EQ(o.Tls, c.tls);
        EXPECT_EQ(o.PasswordCommand, c.passwordCommand);
        EXPECT_EQ(o.MailDir, c.mailDir);
        EXPECT_EQ(o.SaveHeaders, c.headers);
        EXPECT_EQ(o.KeepDays, c.keepDays);
    }

    // A bare account still needs a host, and for fetch a mail folder; --account may appear only
    // once, and an empty name and a missing value get different messages.
    struct {
        TArgs args;
        const char* message;
    } refused[] = {
        {{"list", "--account", "bare"}, "не задан --host"},
        {{"fetch", "--account", "bare", "--host", "h", "--user", "u"}, "не задан --mail-dir"},
        // Only the command line's fetch options are refused for list.
        {{"list", "--account", "work", "--headers"}, "параметр --headers - только для fetch"},
        {{"list", "--account", "work", "--account", "bare"}, "параметр --account задан дважды"},
        {{"list", "--account", "work", "--account=work"}, "параметр --account задан дважды"},
        {{"list", "--account="}, "параметру --account нужно имя учетной записи"},
        {{"list", "--account"}, "параметру --account нужно значение"},
        {{"list", "--account", "other"}, "нет other"},
    };
    // Each refusal must throw invalid_argument with exactly this message.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.message);
        try {
            ParseCliOptions(c.args, load);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }

    // Without --account, and for --help or --version, the file is not read.
    const auto unread = [](const std::string&) -> TAccount {
        // Fails the test if called; the empty account it returns is never used.
        ADD_FAILURE() << "the accounts file was read";
        return {};
    };
    EXPECT_EQ(ParseCliOptions({"list", "--host", "h", "--user", "u"}, unread).Host, "h");
    // --help and --version are honoured with --account before or after them, without reading the
    // file.
    EXPECT_TRUE(ParseCliOptions({"--help", "--account", "work"}, unread).Help);
    EXPECT_TRUE(ParseCliOptions({"--account", "work", "--version"}, unread).Version);
}

// Only an absolute XDG_CONFIG_HOME is used, with extra trailing slashes dropped; otherwise
// HOME/.config, and with HOME empty or unset the home folder of the effective user from the
// password database.
TEST(AccountsFileTest, LivesInTheUsersConfigurationFolder) {
    // The expected fallback home is looked up for the effective user id; the test ends here if
    // there is no entry.
    const passwd* entry = ::getpwuid(::geteuid());
    ASSERT_NE(entry, nullptr);
    const std::string userHome = entry->pw_dir;
    struct {
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        std::string path;
    } cases[] = {
        {"/x/conf", "/home/u", "/x/conf/varnok/accounts"},
        {"/x/conf//", "/home/u", "/x/conf/varnok/accounts"},
        {"", "/home/u", "/home/u/.config/varnok/accounts"},
        {std::nullopt, "/home/u", "/home/u/.config/varnok/accounts"},
        {"relative/conf", "/home/u", "/home/u/.config/varnok/accounts"},
        {std::nullopt, "", userHome + "/.config/varnok/accounts"},
        {std::nullopt, std::nullopt, userHome + "/.config/varnok/accounts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        TScopedEnvironment xdg("XDG_CONFIG_HOME", c.xdg);
        TScopedEnvironment home("HOME", c.home);
        EXPECT_EQ(AccountsFilePath(), c.path);
    }
}

// A configuration folder of the test's own: config/varnok/accounts.
class AccountsFolderTest : public testing::Test {
  protected:
    // Every test starts with a small valid file at 0600 in folders at 0700.
    void SetUp() override {
        ASSERT_TRUE(base_.Made());
        ASSERT_TRUE(std::filesystem::create_directories(dir_));
        // Written before Modes, so the chmod of the file finds it.
        Write(file_, "[work]\nhost = h\n");
        Modes(0600, 0700, 0700);
    }
    void TearDown() override {
        // Whatever a case left, the folder must go.
        std::filesystem::remove(file_);
        // Removing the file first means the chmod on it fails; only the two folders have to become
        // writable again for the temporary folder to go.
        Modes(0600, 0700, 0700);
    }

    // A temporary stream, closed at the end of the statement; a new file gets its mode bits from
    // the process umask.
    static void Write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // Results are not checked: TearDown calls this after the file has been removed.
    void Modes(mode_t file, mode_t dir, mode_t config) {
        ::chmod(file_.c_str(), file);
        ::chmod(dir_.c_str(), dir);
        ::chmod(config_.c_str(), config);
    }
    // The refusal for `path` and its reason.
    static std::string Refused(const std::string& path, const std::string& why) {
        // Every refusal ends with the same reason that the file has to be private: its
        // password-command runs under the user's name.
        return "файл учетных записей " + path + " не читается: " + why +
               ", а его password-command выполняется от вашего имени";
    }
    // ReadAccountsFile's text, or its error.
    static std::string Read(const std::string& path) {
        // Returns the file's text or the error text, so either can be compared with one EXPECT_EQ.
        try {
            return ReadAccountsFile(path);
        } catch (const std::invalid_argument& e) {
            return e.what();
        }
    }

    // base_ is declared before the paths built from it; members are initialised in declaration
    // order, so the paths see a made folder.
    TTempFolder base_;
    std::string config_ = base_.Path() + "/config";
    std::string dir_ = config_ + "/varnok";
    std::string file_ = dir_ + "/accounts";
};

// Write access for the group or others blocks reading, on the file, on its own folder even when
// sticky, or on the configuration folder unless that one is sticky; read bits for others are
// allowed.
TEST_F(AccountsFolderTest, ReadsOnlyWhatNoOtherUserCanHaveWritten) {
    const std::string text = "[work]\nhost = h\n";
    struct {
        const char* what;
        mode_t file, dir, config;
        std::string result;
    } cases[] = {
        {"the user's alone", 0600, 0700, 0700, text},
        {"readable by all", 0644, 0755, 0755, text},
        {"a file the group may write", 0620, 0700, 0700,
         Refused(file_, "его могут изменять другие пользователи (права 0620)")},
        {"a file all may write", 0602, 0700, 0700,
         Refused(file_, "его могут изменять другие пользователи (права 0602)")},
        {"its folder the group may write", 0600, 0770, 0700,
         Refused(file_, "папку " + dir_ + " могут изменять другие пользователи (права 0770)")},
        // Others may put files beside it and the file may be theirs to replace
        // as soon as it is gone: its own folder is no place to share.
        {"its own folder sticky and open to all", 0600, 01777, 0700,
         Refused(file_, "папку " + dir_ + " могут изменять другие пользователи (права 1777)")},
        {"the configuration folder open to all", 0600, 0700, 0777,
         Refused(file_, "папку " + config_ + " могут изменять другие пользователи (права 0777)")},
        // As /tmp: no one moves the user's folder out of it.
        {"the configuration folder sticky and open to all", 0600, 0700, 01777, text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All three levels are set for each case, so no case inherits the modes of the one before.
        Modes(c.file, c.dir, c.config);
        EXPECT_EQ(Read(file_), c.result);
    }
}

// A link is followed (a file kept with the user's other settings elsewhere),
// and the folders that count are those of the file it leads to.
TEST_F(AccountsFolderTest, ChecksTheFolderALinkLeadsTo) {
    // Two real files with the same content: safe sits in a folder at 0700, open in one at 0777, so
    // only the folder's mode decides.
    const std::string safe = base_.Path() + "/safe";
    const std::string open = base_.Path() + "/open";
    for (const std::string& folder : {safe, open}) {
        std::filesystem::create_directory(folder);
        Write(folder + "/accounts", "[linked]\n");
        ::chmod((folder + "/accounts").c_str(), 0600);
    }
    ::chmod(safe.c_str(), 0700);
    ::chmod(open.c_str(), 0777);

    // The links sit in the fixture's 0700 folder; the refusal for the open one names the link and,
    // in parentheses, the file it leads to.
    std::filesystem::create_symlink(safe + "/accounts", file_ + ".safe");
    std::filesystem::create_symlink(open + "/accounts", file_ + ".open");
    EXPECT_EQ(Read(file_ + ".safe"), "[linked]\n");
    EXPECT_EQ(Read(file_ + ".open"),
              "файл учетных записей " + file_ + ".open (" + open + "/accounts) не читается: папку " + open +
                  " могут изменять другие пользователи (права 0777), а его password-command выполняется от "
                  "вашего имени");
}

// A file or folder owned by another user is refused; changing the owner needs root, so the test is
// skipped otherwise.
TEST_F(AccountsFolderTest, RefusesWhatIsNotTheUsers) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    // Any uid other than root's would do; the refusal quotes it.
    const uid_t other = 65534;
    // A gid of -1 leaves the group unchanged, so only the owner changes.
    ASSERT_EQ(::chown(file_.c_str(), other, static_cast<gid_t>(-1)), 0);
    EXPECT_EQ(Read(file_), Refused(file_, "он принадлежит другому пользователю (uid 65534)"));
    // Given back to root, the user the test runs as, so in the next check only the folder's owner
    // differs.
    ASSERT_EQ(::chown(file_.c_str(), 0, static_cast<gid_t>(-1)), 0);

    ASSERT_EQ(::chown(dir_.c_str(), other, static_cast<gid_t>(-1)), 0);
    EXPECT_EQ(Read(file_), Refused(file_, "папка " + dir_ + " принадлежит другому пользователю (uid 65534)"));
    ::chown(dir_.c_str(), 0, static_cast<gid_t>(-1));
}

TEST_F(AccountsFolderTest, RefusesWhatIsNoSmallRegularFile) {
    // 100-byte comment lines fill the file, and resize cuts it to exactly MaxAccountsFileSize
    // bytes.
    const std::string comments = "#" + std::string(99, 'c') + "\n";
    std::string largest;
    while (largest.size() < MaxAccountsFileSize)
        largest += comments;
    largest.resize(MaxAccountsFileSize);
    Write(file_, largest);
    // Read returns the text itself, so its size equals the limit; one byte more is refused with
    // the limit given as 1024 KiB.
    EXPECT_EQ(Read(file_).size(), MaxAccountsFileSize);
    Write(file_, largest + "\n");
    EXPECT_EQ(Read(file_), "файл учетных записей " + file_ + " больше 1024 КиБ");

    // A FIFO would keep the run waiting for a writer.
    std::filesystem::remove(file_);
    ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
    // Read returns, without waiting for a writer, with the message that the path is not a regular
    // file.
    EXPECT_EQ(Read(file_), "файл учетных записей " + file_ + " - не обычный файл");
    std::filesystem::remove(file_);
    // With nothing at the path the message is the missing-file one.
    EXPECT_EQ(Read(file_), "нет файла учетных записей " + file_);
}

// The whole way: --account reads the file of XDG_CONFIG_HOME; without
// --account a missing file is no error.
TEST_F(AccountsFolderTest, AccountComesFromTheUsersFile) {
    // ParseCliOptions without a load function reads the file below this XDG_CONFIG_HOME,
    // config_/varnok/accounts.
    TScopedEnvironment xdg("XDG_CONFIG_HOME", config_);
    Write(file_, "[work]\nhost = pop.work.example\nuser = ivan\n[home]\nhost = h\n");
    EXPECT_EQ(ParseCliOptions({"list", "--account", "work"}).Host, "pop.work.example");
    const auto refusal = [](const TArgs& args) -> std::string {
        try {
            ParseCliOptions(args);
            return "accepted";
        } catch (const std::invalid_argument& e) {
            return e.what();
        }
    };
    // An unknown name is answered with the sections found, in file order.
    EXPECT_EQ(refusal({"list", "--account", "office"}),
              file_ + ": нет учетной записи [office] (есть: work, home)");
    ::chmod(file_.c_str(), 0666);
    // Writable by all after a read that worked, the file is now refused, so the mode is checked on
    // each read and not only the first.
    EXPECT_EQ(refusal({"list", "--account", "work"}),
              Refused(file_, "его могут изменять другие пользователи (права 0666)"));

    std::filesystem::remove(file_);
    // With --account a missing file is an error; the next line shows that without --account it is
    // none.
    EXPECT_EQ(refusal({"list", "--account", "work"}), "нет файла учетных записей " + file_);
    EXPECT_EQ(ParseCliOptions({"list", "--host", "h", "--user", "u"}).Host, "h");
}

} // namespace
} // namespace varnok
