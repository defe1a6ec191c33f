// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The help file shipped beside the program, and how a help file is found and read.

#include "app/common/HelpFile.h"
#include "platform/Cp1251.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

namespace fs = std::filesystem;

namespace varnok {
namespace {

// Three parent_path steps go from tests/app/help_file_test.cpp up to the source root, then down
// into src/app. The test therefore reads the help file in the source tree, wherever the build
// runs.
const std::string shippedHelp =
    (fs::path(__FILE__).parent_path().parent_path().parent_path() / "src/app/Varnok.hlp").string();

// Whether every byte sequence is well-formed UTF-8 (no overlong forms, no
// surrogates, nothing beyond U+10FFFF).
bool WellFormedUtf8(const std::string& text) {
    // The lead byte gives the length. Below 0x80 the length is 1; top bits 110 give 2, 1110 give 3
    // and 11110 give 4. Anything else, such as a continuation byte in lead position or 0xF8 and
    // above, gives 0 and fails.
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80           ? 1
                           : (lead >> 5) == 0x6  ? 2
                           : (lead >> 4) == 0xE  ? 3
                           : (lead >> 3) == 0x1E ? 4
                                                 : 0;
        // A sequence cut off by the end of the text fails, instead of reading past the end.
        if (length == 0 || i + length > text.size())
            return false;
        // The mask keeps the lead's payload bits: 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4. For
        // example, C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            // Every byte after the lead must have the form 10xxxxxx, or the sequence fails.
            if ((next & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        // The table holds the smallest code point each length may carry, so anything smaller is an
        // overlong form: C0 80 decodes to 0, which is below 0x80, and fails. Surrogates D800–DFFF
        // and values above 10FFFF fail too.
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<size_t>(length);
    }
    return true;
}

// Collects capture group 1 of each match. The pattern must therefore have a group, and the set
// drops duplicates and order.
std::set<std::string> Matches(const std::string& text, const std::string& pattern) {
    std::set<std::string> found;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        found.insert((*it)[1].str());
    return found;
}

// ASSERT stops the test when the file could not be read, so the checks below never run on an empty
// Html.
TEST(ShippedHelpTest, IsAUtf8HtmlDocumentWithBothTopicsAndWorkingLinks) {
    const THelpDocument help = ReadHelpFile(shippedHelp);
    ASSERT_EQ(help.Problem, "");
    EXPECT_TRUE(WellFormedUtf8(help.Html));
    EXPECT_NE(help.Html.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_TRUE(HasTopic(help.Html, IntroductionTopic));
    EXPECT_TRUE(HasTopic(help.Html, ContextTopic(1)));

    // Each anchor carries the same name for Qt's browser (name) and for
    // others (id); every link within the file leads to one of them.
    const std::set<std::string> names = Matches(help.Html, "<a name=\"([^\"]*)\"");
    // The second pattern only matches an anchor whose id follows its name directly, so an anchor
    // without id, or with a different one, makes the two sets differ.
    EXPECT_EQ(names, Matches(help.Html, "<a name=\"[^\"]*\" id=\"([^\"]*)\""));
    // Only links to fragments within the file are gathered here; links that leave the file are
    // caught by the last check.
    const std::set<std::string> links = Matches(help.Html, "href=\"#([^\"]*)\"");
    for (const std::string& link : links)
        EXPECT_TRUE(names.count(link)) << "a link to the missing topic " << link;
    // Every topic is reachable from the others.
    for (const std::string& name : names)
        EXPECT_TRUE(links.count(name)) << "nothing leads to " << name;
    // No link leaves the file.
    EXPECT_EQ(Matches(help.Html, "href=\"([^#][^\"]*)\""), std::set<std::string>{});
}

// Each text must appear byte for byte in the help, so a changed wording in the program or in the
// help fails here.
TEST(ShippedHelpTest, ExplainsEveryMessageTheProgramShows) {
    const std::string html = ReadHelpFile(shippedHelp).Html;
    const char* const messages[] = {
        "Не могу подключиться к серверу",
        "Сервер не поддерживает шифрование. Пароль будет передан открытым текстом.",
        "Нет почты",
        "Число писем неизвестно",
        "Вход отменён",
        "Ищу адрес сервера",
        "Открываю соединение",
        "Соединение установлено",
        "Закрываю соединение",
        "Соединение закрыто",
        "is not a valid integer value",
        "Ошибка чтения/декодир заголовка FROM",
        "Ошибка чтения/декодир заголовка TO",
        "Ошибка чтения/декодир заголовка Subject",
        "Ошибка чтения/декодир заголовка Date",
        "Ошибка чтения IdPOP31.RetrieveMsgSize(ii)",
        "Ошибка чтения заголовка Content-Type",
        "@ Outside address",
        "Закрыть сетевое соединение и форму?",
        "Отключился",
        "Создайте папку",
        "создаю hosts.txt",
        "Сервер не ответил за",
        "Сервер не принял данные за",
        "Сервер не закончил ответ за",
        "Не могу создать файл",
        "Не могу открыть файл",
        "Не могу записать файл",
        "Нужно выбрать !",
        "<td>Ошибка</td>",
        "Не могу сохранить файл",
        "Много писем с одинаковым адресом:",
        "Не могу создать папку DirNam=",
        "Создаю рабочую папку:",
        "НЕ записал файл",
        "Ошибка переименования прикрепленного файла",
        "Error saving attachment.",
        "Не удалены с сервера письма, которые не удалось сохранить целиком:",
        "Письма не удалены с сервера: не удалось записать файлы на диск",
        "Нет места на диске для письма",
        "Connection Closed Gracefully.",
        "Not Connected",
        "Заголовок письма длиннее 100000 строк.",
        "Ответ на TOP длиннее заголовка письма больше чем на 4096 байт.",
        "Письмо больше, чем сообщил сервер",
        "ГОТОВО",
        "Не могу открыть файл справки.",
        "не является файлом справки Varnok.",
        "В файле справки нет раздела",
    };
    // A plain substring search: a message may sit inside longer text, and "<td>Ошибка</td>" pins
    // the exact table cell.
    for (const char* message : messages)
        EXPECT_NE(html.find(message), std::string::npos) << message;
    // And the captions the user looks for.
    const char* const captions[] = {
        "Добавить строку",
        "Удалить строку",
        "Редактировать строку",
        "Добавить юзера",
        "Удалить юзера",
        "Править юзера",
        "~~~ *** ~~~",
        "Настройка",
        "Отсоединиться от сервера",
        "Выход",
        "Помощь",
        "Получить выбранные письма",
        "Сохранять заголовки сообщений",
        "Сохранять исходное письмо",
        "Сохранять тексты в UTF-8",
    };
    for (const char* caption : captions)
        EXPECT_NE(html.find(caption), std::string::npos) << caption;
}

// Three cases: a missing file, a folder, which cannot be read as a file, and a file whose first
// bytes are not those of a Varnok help file. Each gives a problem and no Html.
TEST(ReadHelpFileTest, SaysWhatKeepsAFileFromBeingShown) {
    TTempFolder folder;
    const std::string missing = folder.Path() + "/VARNOK.HLP";
    const std::string winHelp = folder.Path() + "/old.hlp";
    // The length argument is needed because the bytes hold NULs, which would end a plain C string
    // early.
    std::ofstream(winHelp, std::ios::binary) << std::string("?_\x03\0\x15\x01\0\0", 8) << "lp";
    struct {
        std::string path;
        std::string problemStart;
    } cases[] = {
        {missing, "Не могу открыть файл справки. Не могу открыть файл \"" + missing + "\". "},
        {folder.Path(), "Не могу открыть файл справки. Не могу прочитать файл \"" + folder.Path() + "\". "},
        {winHelp, "Файл \"" + winHelp + "\" не является файлом справки Varnok."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const THelpDocument document = ReadHelpFile(c.path);
        // Only the fixed start of the problem is compared; any text after it is left unchecked.
        EXPECT_EQ(document.Problem.substr(0, c.problemStart.size()), c.problemStart);
        EXPECT_EQ(document.Html, "");
    }
}

// Names are passed in Windows-1251 and the results are compared in UTF-8. An existing file is
// found whatever the letter case of the name. When none exists, the name is joined to the current
// folder with its "./" dropped, and an absolute name comes back unchanged, even one that does not
// exist.
TEST(ResolveHelpFileTest, RelativeNamesFromTheCurrentFolderLetterCaseAside) {
    TTempFolder folder;
    const fs::path savedCwd = fs::current_path();
    const std::string cyrillic = folder.Path() + "/Справка";
    fs::create_directory(cyrillic);
    std::ofstream(cyrillic + "/Varnok.hlp") << "<html>";
    fs::create_directory(folder.Path() + "/empty");
    struct {
        const char* cwd;
        std::string name; // UTF-8 here, Windows-1251 to the call
        std::string resolved;
    } cases[] = {
        {"/Справка", "./VARNOK.HLP", cyrillic + "/Varnok.hlp"},
        {"/Справка", "Varnok.hlp", cyrillic + "/Varnok.hlp"},
        {"/empty", "./VARNOK.HLP", folder.Path() + "/empty/VARNOK.HLP"},
        {"/empty", "../Справка/varnok.HLP", cyrillic + "/Varnok.hlp"},
        {"/empty", cyrillic + "/Varnok.hlp", cyrillic + "/Varnok.hlp"},
        {"/empty", "/nowhere/Varnok.hlp", "/nowhere/Varnok.hlp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case moves into its own folder, because relative names are resolved from the
        // current folder.
        fs::current_path(folder.Path() + c.cwd);
        EXPECT_EQ(ResolveHelpFile(Utf8ToCp1251(c.name)), c.resolved);
    }
    // The current folder is restored, so later tests do not run inside the temporary folder.
    fs::current_path(savedCwd);
}

// Only a name attribute or an id of exactly that text counts: a longer name, an href fragment or
// bare text does not.
TEST(HasTopicTest, AnAnchorOfExactlyThatName) {
    struct {
        const char* html;
        bool has;
    } cases[] = {
        {"<a name=\"Vvedenie\">x</a>", true},
        {"<h2 id=\"Vvedenie\">x</h2>", true},
        {"<a name=\"Vvedenie2\">x</a>", false},
        {"<a href=\"#Vvedenie\">x</a>", false},
        {"Vvedenie", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(HasTopic(c.html, "Vvedenie"), c.has);
    }
}

} // namespace
} // namespace varnok
