// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The OAuth2 providers file: what a good file gives, each kind of bad line
// with its line number, the user's file over the shipped one, the refusal
// of a user's file others may write, and the missing client id's message.

#include "oauth/OAuthErrors.h"
#include "oauth/OAuthProviders.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace varnok {
namespace {

// The file covers both comment markers, a CRLF line end, blanks around keys and values, hosts
// split by comma, blank and tab with one upper-case name, the mechanism in either case, and plain
// http to loopback addresses with a port.
const std::string kGood = "# providers\n"
                          "; and another comment\n"
                          "[google]\n"
                          "auth-url = https://accounts.example.com/auth?hl=ru\n"
                          "token-url=https://oauth2.example.com/token\r\n"
                          "  device-url =  https://oauth2.example.com/device  \n"
                          "scope = https://mail.example.com/ offline\n"
                          "hosts = pop.gmail.com, POP2.gmail.com\tpop3.gmail.com\n"
                          "mechanism = XOAUTH2\n"
                          "\n"
                          "[local]\n"
                          "auth-url = http://127.0.0.1:8080/auth\n"
                          "token-url = http://[::1]:9/token\n"
                          "scope = mail\n"
                          "client-id = local-app\n"
                          "client-secret = not-so-secret\n"
                          "mechanism = oauthbearer\n";

// Parses text as if read from "p.conf" and returns the first error message, or "(no error)" when
// parsing succeeds.
std::string ParseError(const std::string& text) {
    try {
        TOAuthProviders::Parse(text, "p.conf");
    } catch (const EOAuthConfigError& e) {
        return e.Message();
    }
    return "(no error)";
}

TEST(OAuthProvidersTest, GoodFileGivesEveryKey) {
    const TOAuthProviders providers = TOAuthProviders::Parse(kGood, "p.conf");
    ASSERT_EQ(providers.All().size(), 2u);
    // Find returns a pointer into the parsed set, or nullptr for a name it lacks.
    const TOAuthProvider* google = providers.Find("google");
    ASSERT_NE(google, nullptr);
    EXPECT_EQ(google->AuthUrl, "https://accounts.example.com/auth?hl=ru");
    EXPECT_EQ(google->TokenUrl, "https://oauth2.example.com/token");
    EXPECT_EQ(google->DeviceUrl, "https://oauth2.example.com/device");
    EXPECT_TRUE(google->HasDeviceGrant());
    EXPECT_EQ(google->Scope, "https://mail.example.com/ offline");
    // A key left out of a section reads as empty, not as an error at parse time.
    EXPECT_EQ(google->ClientId, "");
    // Host names are lower-cased when parsed, so "POP2" is stored as "pop2".
    EXPECT_EQ(google->Hosts, (std::vector<std::string>{"pop.gmail.com", "pop2.gmail.com", "pop3.gmail.com"}));
    EXPECT_EQ(google->Mechanism, TOAuthMechanism::XOAuth2);
    EXPECT_EQ(google->Where, "p.conf, строка 3");

    const TOAuthProvider* local = providers.Find("local");
    ASSERT_NE(local, nullptr);
    EXPECT_FALSE(local->HasDeviceGrant());
    EXPECT_EQ(local->ClientId, "local-app");
    EXPECT_EQ(local->ClientSecret, "not-so-secret");
    EXPECT_EQ(local->Mechanism, TOAuthMechanism::OAuthBearer);
    EXPECT_TRUE(local->Hosts.empty());

    // ForHost ignores case but needs the whole name to match, so a shorter name does not match.
    // Find, by contrast, is case-sensitive.
    EXPECT_EQ(providers.ForHost("Pop2.GMAIL.com"), google);
    EXPECT_EQ(providers.ForHost("pop.gmail.co"), nullptr);
    EXPECT_EQ(providers.Find("Google"), nullptr);
    EXPECT_NO_THROW(providers.CheckComplete());
}

TEST(OAuthProvidersTest, EachBadLineIsNamedWithItsNumber) {
    const std::string head = "[p]\n";
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"auth-url = https://a/\n", "p.conf, строка 1: ключ auth-url до первого раздела [ИМЯ]"},
        {"[p\n", "p.conf, строка 1: нет \"]\" в конце строки раздела"},
        {"[ ]\n", "p.conf, строка 1: пустое имя поставщика"},
        {head + "[q]\n[p]\n", "p.conf, строка 3: поставщик [p] уже описан в строке 1"},
        {head + "just words\n", "p.conf, строка 2: строка - не раздел [ИМЯ] и не ключ = значение"},
        {head + " = value\n", "p.conf, строка 2: строка - не раздел [ИМЯ] и не ключ = значение"},
        {head + "colour = red\n", "p.conf, строка 2: неизвестный ключ colour"},
        {head + "scope = a\n# x\nscope = b\n", "p.conf, строка 4: ключ scope уже задан в строке 2"},
        {head + "scope =\n", "p.conf, строка 2: ключу scope нужно значение"},
        {head + "hosts = , ,\n", "p.conf, строка 2: ключу hosts нужно хотя бы одно имя сервера"},
        {head + "mechanism = plain\n",
         "p.conf, строка 2: ключу mechanism нужно xoauth2 или oauthbearer: plain"},
        {head + "token-url = ftp://a/\n", "p.conf, строка 2: ключ token-url: адрес не начинается с https://"},
        {head + "auth-url = accounts.example.com\n",
         "p.conf, строка 2: ключ auth-url: адрес не начинается с https://"},
        {head + "auth-url = http://accounts.example.com/\n",
         "p.conf, строка 2: ключ auth-url: адрес http:// без шифрования допустим только для 127.0.0.1, ::1 "
         "и localhost; для accounts.example.com нужен https://"},
        {head + "token-url = http://127.0.0.1.example.com/\n",
         "p.conf, строка 2: ключ token-url: адрес http:// без шифрования допустим только для 127.0.0.1, ::1 "
         "и localhost; для 127.0.0.1.example.com нужен https://"},
        {head + "device-url = https://user:pw@a.example/\n",
         "p.conf, строка 2: ключ device-url: в адресе имя пользователя или пароль"},
        {head + "token-url = https://a.example:99999/\n",
         "p.conf, строка 2: ключ token-url: порт в адресе - не число от 1 до 65535"},
        {head + "token-url = https:///token\n",
         "p.conf, строка 2: ключ token-url: в адресе нет имени сервера"},
        {head + "token-url = https://a.exa\x01mple/\n",
         "p.conf, строка 2: ключ token-url: в адресе пробел или управляющий символ"},
        {head + "scope = " + std::string(MaxProvidersLineLength, 'x') + "\n",
         "p.conf, строка 2: строка длиннее 4096 байт"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseError(c.text), c.error) << c.text.substr(0, 80);
}

TEST(OAuthProvidersTest, LoopbackHttpAndTheLongestLineAreTaken) {
    // Any 127.x.x.x address, localhost in any case and [::1] may use http. An IPv6 literal with a
    // port is accepted over https.
    for (const std::string url : {"http://127.0.0.1/", "http://127.1.2.3:80/t", "http://localhost:8/",
                                  "http://LOCALHOST/", "http://[::1]/", "https://[2001:db8::1]:443/x"})
        EXPECT_EQ(ParseError("[p]\ntoken-url = " + url + "\n"), "(no error)") << url;
    const std::string prefix = "scope = ";
    // The line is exactly MaxProvidersLineLength bytes before its CRLF, so the limit does not
    // count the line end and a line of exactly that length is taken.
    EXPECT_EQ(
        ParseError("[p]\n" + prefix + std::string(MaxProvidersLineLength - prefix.size(), 'x') + "\r\n"),
        "(no error)");
}

TEST(OAuthProvidersTest, NeededKeysAreCheckedOverTheWholeSet) {
    // Parse accepts a section that lacks needed keys. Only CheckComplete demands them, and it
    // names the header's line, which is 2 because of the leading blank line.
    TOAuthProviders providers = TOAuthProviders::Parse("\n[p]\nauth-url = https://a/\nscope = s\n"
                                                       "token-url = https://a/t\n",
                                                       "p.conf");
    try {
        providers.CheckComplete();
        FAIL() << "no error";
    } catch (const EOAuthConfigError& e) {
        EXPECT_EQ(e.Message(), "p.conf, строка 2: поставщику [p] нужен ключ mechanism");
    }
    // The overlay supplies the missing mechanism for the same section, so completeness is judged
    // over the merged set, not over each file.
    providers.Overlay(TOAuthProviders::Parse("[p]\nmechanism = xoauth2\n", "u.conf"));
    EXPECT_NO_THROW(providers.CheckComplete());
}

// The shipped file and the user's, in a configuration folder of the test's.
class OAuthProvidersFilesTest : public ::testing::Test {
  protected:
    // Both folders are made 0700 so the permission checks in Load pass. Only the shipped file is
    // written here; the user's file exists only in tests that write it.
    void SetUp() override {
        ASSERT_TRUE(base_.Made());
        ::mkdir(config_.c_str(), 0700);
        ::mkdir(dir_.c_str(), 0700);
        Write(shipped_, kGood);
    }
    // Mode 0600 keeps a written user file acceptable to Load's check on who may write it.
    static void Write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
        ::chmod(path.c_str(), 0600);
    }
    // Loads the shipped file and the user's, and returns the error message or "(no error)".
    std::string LoadError() {
        try {
            TOAuthProviders::Load(shipped_, user_);
        } catch (const EOAuthConfigError& e) {
            return e.Message();
        }
        return "(no error)";
    }

    // Members are initialised in declaration order, so base_ has to come first for the later paths
    // to use its Path(), and config_ before dir_ before user_.
    TTempFolder base_;
    std::string shipped_ = base_.Path() + "/oauth2.conf";
    std::string config_ = base_.Path() + "/config";
    std::string dir_ = config_ + "/varnok";
    std::string user_ = dir_ + "/oauth2.conf";
};

TEST_F(OAuthProvidersFilesTest, UserSectionsReplaceKeysAndAddProviders) {
    // Without the user's file the shipped one stands as it is.
    TOAuthProviders plain = TOAuthProviders::Load(shipped_, user_);
    EXPECT_EQ(plain.Find("google")->ClientId, "");
    // UserFile reports the user path even though no file exists there, so messages can tell where
    // to write.
    EXPECT_EQ(plain.UserFile(), user_);

    // One section changes an existing provider's keys and the other adds a new provider.
    Write(user_, "[google]\nclient-id = mine.apps\nhosts = pop.example.org\n"
                 "[corp]\nauth-url = https://id.corp.example/a\ntoken-url = https://id.corp.example/t\n"
                 "scope = pop\nmechanism = oauthbearer\nclient-id = c\nhosts = pop.corp.example\n");
    const TOAuthProviders providers = TOAuthProviders::Load(shipped_, user_);
    const TOAuthProvider& google = providers.RequireClientId("google");
    EXPECT_EQ(google.ClientId, "mine.apps");
    EXPECT_EQ(google.AuthUrl, "https://accounts.example.com/auth?hl=ru") << "kept from the shipped file";
    EXPECT_EQ(google.DeviceUrl, "https://oauth2.example.com/device");
    // A key given in the user's section replaces the shipped value whole, so the shipped host
    // names no longer lead to this provider, as the next check shows.
    EXPECT_EQ(google.Hosts, std::vector<std::string>{"pop.example.org"}) << "replaced, not added to";
    // Where moves to the user file's header line once that file redefines the section.
    EXPECT_EQ(google.Where, user_ + ", строка 1");
    EXPECT_EQ(providers.ForHost("pop.gmail.com"), nullptr);
    EXPECT_EQ(providers.ForHost("POP.corp.example")->Name, "corp");
    // Three providers: the two shipped ones and the new one from the user's file.
    EXPECT_EQ(providers.All().size(), 3u);

    // A new section must stand on its own.
    Write(user_, "[corp]\nclient-id = c\n");
    // A section only the user's file describes must be complete by itself; it gets no keys from
    // anywhere else.
    EXPECT_EQ(LoadError(), user_ + ", строка 1: поставщику [corp] нужен ключ auth-url");
    // A bad line of the user's file names that file.
    Write(user_, "\n[google]\ntoken-url = http://example.com/\n");
    EXPECT_EQ(LoadError(), user_ +
                               ", строка 3: ключ token-url: адрес http:// без шифрования допустим только для "
                               "127.0.0.1, ::1 и localhost; для example.com нужен https://");
}

TEST_F(OAuthProvidersFilesTest, UserFileOthersMayWriteIsRefused) {
    Write(user_, "[google]\nclient-id = mine\n");
    ::chmod(user_.c_str(), 0620);
    EXPECT_EQ(LoadError(), "файл поставщиков OAuth2 " + user_ +
                               " не читается: его могут изменять другие пользователи (права 0620), а по его "
                               "адресам программа отправляет ваш вход");
    ::chmod(user_.c_str(), 0600);
    ::chmod(dir_.c_str(), 0777);
    EXPECT_EQ(LoadError(), "файл поставщиков OAuth2 " + user_ + " не читается: папку " + dir_ +
                               " могут изменять другие пользователи (права 0777), а по его адресам программа "
                               "отправляет ваш вход");
    ::chmod(dir_.c_str(), 0700);
    // With the file and the folder back to owner-only, the same file loads.
    EXPECT_EQ(LoadError(), "(no error)");
}

TEST_F(OAuthProvidersFilesTest, MissingClientIdNamesTheUserFileSectionAndKey) {
    // Only the shipped file is present, so its first section has no client-id.
    const TOAuthProviders providers = TOAuthProviders::Load(shipped_, user_);
    try {
        (void)providers.RequireClientId("google");
        FAIL() << "no error";
    } catch (const EOAuthConfigError& e) {
        // The message tells the user which file, section and key to fill in.
        EXPECT_EQ(e.Message(), "Для входа через google нужен client-id: впишите его в " + user_ +
                                   ", раздел [google], ключ client-id");
    }
    try {
        (void)providers.RequireClientId("yahoo");
        FAIL() << "no error";
    } catch (const EOAuthConfigError& e) {
        // An unknown provider's message lists the names that exist, in file order.
        EXPECT_EQ(e.Message(),
                  "Нет поставщика OAuth2 yahoo (есть: google, local); его можно описать в " + user_);
    }
    // A section with its own client-id comes back as it is.
    EXPECT_EQ(providers.RequireClientId("local").ClientId, "local-app");
}

TEST_F(OAuthProvidersFilesTest, ShippedFileIsCompleteAndCarriesNoClientId) {
    // Reads the repository's packaging file through VARNOK_SOURCE_DIR, so this test checks the
    // file as it is shipped.
    Write(shipped_, [] {
        std::ifstream in(VARNOK_SOURCE_DIR "/packaging/oauth2.conf", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }());
    const TOAuthProviders providers = TOAuthProviders::Load(shipped_, user_);
    // Every shipped provider must leave the client id and secret empty and must offer the device
    // grant.
    for (const TOAuthProvider& p : providers.All()) {
        EXPECT_EQ(p.ClientId, "") << p.Name;
        EXPECT_EQ(p.ClientSecret, "") << p.Name;
        EXPECT_TRUE(p.HasDeviceGrant()) << p.Name;
    }
    EXPECT_EQ(providers.ForHost("pop.gmail.com")->Scope, "https://mail.google.com/");
    EXPECT_EQ(providers.ForHost("outlook.office365.com")->Name, "microsoft");
    EXPECT_EQ(providers.ForHost("pop-mail.outlook.com")->Scope,
              "https://outlook.office.com/POP.AccessAsUser.All offline_access");
}

} // namespace
} // namespace varnok
