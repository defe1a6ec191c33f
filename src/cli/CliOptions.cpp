// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "cli/CliOptions.h"

#include "app/lists/StartUp.h"
#include "cli/AccountsFile.h"
#include "platform/Cp1251.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace varnok {

namespace {

// At most 7 digits keeps std::stoi well inside int, so only the range check can fail. "-5", "1.5"
// and "" are refused as not digits. --timeout passes least 0 and --reply-time least 1.
int ParseSeconds(const std::string& option, const std::string& text, int least) {
    const bool digits =
        !text.empty() && text.size() <= 7 && text.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || std::stoi(text) < least || std::stoi(text) > TCliOptions::MaxTimeoutSeconds)
        throw std::invalid_argument("параметру " + option + " нужно число секунд от " +
                                    std::to_string(least) + " до " +
                                    std::to_string(TCliOptions::MaxTimeoutSeconds) + ": " + text);
    return std::stoi(text);
}

// A size in bytes, or in kilo-, mega- or gigabytes (of 1024) with K, M or G.
int64_t ParseMessageSize(const std::string& text) {
    // The last character picks the unit. For "512k" the k is removed and shift is 10, giving 512
    // << 10 = 524288. Without K, M or G the whole text must be digits.
    std::string digits = text;
    int shift = 0;
    if (!digits.empty()) {
        const char unit = static_cast<char>(std::toupper(static_cast<unsigned char>(digits.back())));
        shift = unit == 'K' ? 10 : unit == 'M' ? 20 : unit == 'G' ? 30 : 0;
        if (shift != 0)
            digits.pop_back();
    }
    const bool number =
        !digits.empty() && digits.size() <= 9 && digits.find_first_not_of("0123456789") == std::string::npos;
    // Nine digits keep the value below 10^9, so even with G the shift gives under 2^60, which fits
    // int64_t. Zero is refused in every unit, so "0K" fails too.
    if (!number || std::stoll(digits) == 0)
        throw std::invalid_argument("параметру --max-message-size нужен размер в байтах (или с K, M, G): " +
                                    text);
    return std::stoll(digits) << shift;
}

// A port the system can connect to: a number from 1 to 65535.
std::string ParsePort(const std::string& text) {
    // The value must be at most five digits and lie between 1 and 65535. The text is returned as
    // typed, so "0110" passes and stays "0110".
    const bool digits =
        !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || std::stoi(text) < 1 || std::stoi(text) > 65535)
        throw std::invalid_argument("параметру --port нужен номер порта от 1 до 65535: " + text);
    return text;
}

int ParseKeepDays(const std::string& text) {
    const bool digits =
        !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos;
    // No lower bound check is needed here, because digits only means the value is at least 0.
    if (!digits || std::stoi(text) > TCliOptions::MaxKeepDays)
        throw std::invalid_argument("параметру --keep-days нужно число дней от 0 до " +
                                    std::to_string(TCliOptions::MaxKeepDays) + ": " + text);
    return std::stoi(text);
}

TTlsOption ParseTls(const std::string& text) {
    // ParseTlsOption decides which words are accepted; an empty optional becomes the error listing
    // them.
    const auto option = ParseTlsOption(text);
    if (!option)
        throw std::invalid_argument("параметру --tls нужно одно из auto, implicit, starttls, none: " + text);
    return *option;
}

std::string ParseFingerprint(const std::string& text) {
    // The form returned by NormalizeFingerprint is what gets stored, not the text as typed.
    const auto fingerprint = NormalizeFingerprint(text);
    if (!fingerprint)
        throw std::invalid_argument("параметру --fingerprint нужен отпечаток SHA-256 (64 шестнадцатеричные "
                                    "цифры, можно через двоеточие): " +
                                    text);
    return *fingerprint;
}

// "oauth2" never reaches here, because the --auth setter handles it first. Matching is exact, so
// "Password" raises.
TIdAuthKind ParseAuth(const std::string& text) {
    if (text == "password")
        return TIdAuthKind::Password;
    if (text == "xoauth2")
        return TIdAuthKind::XOAuth2;
    if (text == "oauthbearer")
        return TIdAuthKind::OAuthBearer;
    throw std::invalid_argument("параметру --auth нужно одно из password, oauth2, xoauth2, oauthbearer: " +
                                text);
}

// An option that takes a value: its name, whether only fetch uses it, and
// how it sets the options, checking the value as it does.
struct TValueOption {
    // The name with its leading "--". It is matched against the command line and against the "--"
    // + key that the accounts file builds.
    std::string_view Name;
    // When true, naming the option makes ParseCliOptions refuse the list and login commands.
    bool FetchOnly;
    // A captureless lambda converted to a function pointer. It checks the value and raises
    // std::invalid_argument when the value is refused.
    void (*Set)(TCliOptions&, const std::string&);
};

// The single table of options that take values. SplitArgs uses it to accept a name, and
// SetCliOption uses it for the command line and the accounts file. The names are distinct, so the
// lookup order does not change which entry is found.
const TValueOption valueOptions[] = {
    {"--host", false, [](TCliOptions& o, const std::string& v) { o.Host = v; }},
    {"--port", false, [](TCliOptions& o, const std::string& v) { o.Port = ParsePort(v); }},
    {"--user", false, [](TCliOptions& o, const std::string& v) { o.User = v; }},
    {"--mail-dir", true, [](TCliOptions& o, const std::string& v) { o.MailDir = v; }},
    {"--delete", true, [](TCliOptions& o, const std::string& v) { o.DeleteList = v; }},
    {"--max-message-size", true,
     [](TCliOptions& o, const std::string& v) {
         // One value bounds both messages whose size the server named and those without one; here
         // both fields get the same number.
         o.MaxMessageSize = ParseMessageSize(v);
         o.UnsizedMessageSize = o.MaxMessageSize;
     }},
    {"--keep-days", true, [](TCliOptions& o, const std::string& v) { o.KeepDays = ParseKeepDays(v); }},
    {"--data-dir", false,
     [](TCliOptions& o, const std::string& v) {
         // An empty value, as from "--data-dir=", is refused here. --host, --user and --cafile
         // take an empty value without complaint.
         if (v.empty())
             throw std::invalid_argument("параметру --data-dir нужна папка");
         o.DataDir = v;
     }},
    {"--timeout", false,
     [](TCliOptions& o, const std::string& v) { o.TimeoutSeconds = ParseSeconds("--timeout", v, 0); }},
    {"--reply-time", false,
     [](TCliOptions& o, const std::string& v) { o.ReplyTimeSeconds = ParseSeconds("--reply-time", v, 1); }},
    {"--tls", false, [](TCliOptions& o, const std::string& v) { o.Tls = ParseTls(v); }},
    {"--cafile", false, [](TCliOptions& o, const std::string& v) { o.CaFile = v; }},
    {"--fingerprint", false,
     [](TCliOptions& o, const std::string& v) { o.Fingerprint = ParseFingerprint(v); }},
    {"--auth", false,
     [](TCliOptions& o, const std::string& v) {
         // "oauth2" sets the OAuth2 flag and leaves Auth at Password. Any other value clears
         // OAuth2, so a later --auth overrides an earlier one.
         o.OAuth2 = v == "oauth2";
         o.Auth = o.OAuth2 ? TIdAuthKind::Password : ParseAuth(v);
     }},
    {"--provider", false,
     [](TCliOptions& o, const std::string& v) {
         if (v.empty())
             throw std::invalid_argument("параметру --provider нужно имя провайдера");
         o.Provider = v;
     }},
    {"--token-file", false,
     [](TCliOptions& o, const std::string& v) {
         if (v.empty())
             throw std::invalid_argument("параметру --token-file нужен файл");
         o.TokenFile = v;
     }},
    {"--password-command", false,
     [](TCliOptions& o, const std::string& v) {
         if (v.empty())
             throw std::invalid_argument("параметру --password-command нужна команда");
         o.PasswordCommand = v;
     }},
    // Read before the others (ParseCliOptions): the account's settings come first.
    {"--account", false,
     [](TCliOptions& o, const std::string& v) {
         // The setter only checks and stores the name. ParseCliOptions calls it in its first pass
         // and loads the account itself.
         if (v.empty())
             throw std::invalid_argument("параметру --account нужно имя учетной записи");
         o.Account = v;
     }},
};

// Returns nullptr for an unknown name. SplitArgs refuses unknown names, so any name that passed it
// finds its entry here.
const TValueOption* FindValueOption(std::string_view name) {
    for (const TValueOption& option : valueOptions)
        if (option.Name == name)
            return &option;
    return nullptr;
}

// Only exact matches count. "--help=x" is not a flag, so SplitArgs then refuses it as an unknown
// parameter.
bool IsFlag(const std::string& arg) {
    return arg == "--help" || arg == "-h" || arg == "--version" || arg == "--verbose" || arg == "-v" ||
           arg == "--headers" || arg == "--original" || arg == "--utf8" || arg == "--device";
}

// One item of the command line: an option with its value, a flag (no
// value), or a word (no name).
struct TArg {
    // Empty for a word; otherwise the name of the option or flag.
    std::string Name;
    // The option's value or the word itself; empty for a flag.
    std::string Value;
};

// The command line cut into items, an option's value taken whole whatever it
// looks like ("--user --host" names the user "--host").
std::vector<TArg> SplitArgs(const std::vector<std::string>& args) {
    std::vector<TArg> items;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (IsFlag(arg)) {
            items.push_back({arg, {}});
            continue;
        }
        // Anything not starting with "--" is a word, "-x" and "-" included. ParseCliOptions
        // decides whether it is the command, the message list or an extra argument.
        if (arg.rfind("--", 0) != 0) {
            items.push_back({{}, arg});
            continue;
        }
        // --name value or --name=value
        const size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        // Checked before the unknown-name test, so a password gets the message explaining why
        // instead of "неизвестный параметр".
        if (name == "--password" || name == "--pass")
            throw std::invalid_argument("пароль не принимается в командной строке, ее видят другие "
                                        "пользователи: задайте VARNOK_PASSWORD или --password-command "
                                        "или введите его по запросу");
        if (FindValueOption(name) == nullptr)
            throw std::invalid_argument("неизвестный параметр: " + name);
        if (eq != std::string::npos) {
            // Everything after the first "=" is the value, later "=" signs included.
            // "--password-command=a=b" gives "a=b", and "--host=" gives an empty value.
            items.push_back({name, arg.substr(eq + 1)});
        } else {
            // The next argument is taken even when it starts with "--". When the option is the
            // last argument there is no value to take.
            if (i + 1 >= args.size())
                throw std::invalid_argument("параметру " + name + " нужно значение");
            items.push_back({name, args[++i]});
        }
    }
    return items;
}

} // namespace

// The command line and the accounts file's ApplyKey both come through here, so values are checked
// the same way and refused with the same messages.
void SetCliOption(TCliOptions& options, const std::string& name, const std::string& value) {
    const TValueOption* option = FindValueOption(name);
    if (option == nullptr)
        throw std::invalid_argument("неизвестный параметр: " + name);
    option->Set(options, value);
}

TCliOptions ParseCliOptions(const std::vector<std::string>& args,
                            const std::function<TAccount(const std::string& name)>& loadAccount) {
    // Splitting first means an unknown option or a missing value fails before any accounts file is
    // read.
    const std::vector<TArg> items = SplitArgs(args);
    TCliOptions options;
    bool hostGiven = false;
    bool userGiven = false;
    bool mailDirGiven = false;
    bool onlyHelp = false;
    std::string account;
    // In the first pass only --account is applied, and help and version are noted. That way --help
    // works even when the accounts file is missing or broken.
    for (const TArg& item : items) {
        onlyHelp = onlyHelp || item.Name == "--help" || item.Name == "-h" || item.Name == "--version";
        if (item.Name != "--account")
            continue;
        if (!account.empty())
            throw std::invalid_argument("параметр --account задан дважды");
        SetCliOption(options, item.Name, item.Value);
        account = options.Account;
    }
    // The account's settings first, then the command line's over them.
    if (!account.empty() && !onlyHelp) {
        const TAccount settings = loadAccount(account);
        // The account's options replace the defaults whole. The second pass then sets command-line
        // values over them, wherever --account stands on the line.
        options = settings.Options;
        options.Account = account;
        // Keys given by the file count as given, so the checks below accept host, user and
        // mail-dir from the account.
        hostGiven = settings.Gives("host");
        userGiven = settings.Gives("user");
        mailDirGiven = settings.Gives("mail-dir");
    }

    // Ensures fetch takes at most one message-list word; a second one falls to the extra-argument
    // error.
    bool fetchListGiven = false;
    std::string fetchOnlyOption;
    // The second pass goes in command-line order, so a later repeat of an option overwrites an
    // earlier one.
    for (const TArg& item : items) {
        if (item.Name.empty()) {
            // The first word must be the command. For fetch one more word is the message list, as
            // in "fetch new". Any further word is an error.
            if (options.Command.empty()) {
                if (item.Value != "list" && item.Value != "fetch" && item.Value != "login")
                    throw std::invalid_argument("неизвестная команда: " + item.Value);
                options.Command = item.Value;
            } else if (options.Command == "fetch" && !fetchListGiven) {
                options.FetchList = item.Value;
                fetchListGiven = true;
            } else {
                throw std::invalid_argument("лишний аргумент: " + item.Value);
            }
        } else if (item.Name == "--help" || item.Name == "-h") {
            options.Help = true;
        } else if (item.Name == "--version") {
            options.Version = true;
        } else if (item.Name == "--verbose" || item.Name == "-v") {
            options.Verbose = true;
        } else if (item.Name == "--headers") {
            options.SaveHeaders = true;
            // fetchOnlyOption keeps the last fetch-only option named on the command line, for the
            // error below. The accounts file's headers, original, utf8, mail-dir and keep-days
            // never set it, so an account written for fetch still works with list.
            fetchOnlyOption = item.Name;
        } else if (item.Name == "--original") {
            options.SaveOriginal = true;
            fetchOnlyOption = item.Name;
        } else if (item.Name == "--utf8") {
            options.SaveUtf8 = true;
            fetchOnlyOption = item.Name;
        } else if (item.Name == "--device") {
            options.Device = true;
        } else if (item.Name != "--account") {
            const TValueOption& option = *FindValueOption(item.Name);
            option.Set(options, item.Value);
            hostGiven = hostGiven || option.Name == "--host";
            userGiven = userGiven || option.Name == "--user";
            mailDirGiven = mailDirGiven || option.Name == "--mail-dir";
            if (option.FetchOnly)
                fetchOnlyOption = item.Name;
        }
    }
    // Help and version return before the other checks, so "--help" alone needs no command, host or
    // user.
    if (options.Help || options.Version)
        return options;
    if (options.Command.empty())
        throw std::invalid_argument("не задана команда (см. --help)");
    if (!hostGiven)
        throw std::invalid_argument("не задан --host");
    if (!userGiven)
        throw std::invalid_argument("не задан --user");
    if (options.Command != "fetch" && !fetchOnlyOption.empty())
        throw std::invalid_argument("параметр " + fetchOnlyOption + " - только для fetch");
    if (options.Device && options.Command != "login")
        throw std::invalid_argument("параметр --device - только для login");
    // mail-dir must be both given and non-empty. "--mail-dir=" counts as given but still fails
    // here.
    if (options.Command == "fetch" && (!mailDirGiven || options.MailDir.empty()))
        throw std::invalid_argument("не задан --mail-dir");
    return options;
}

TCliOptions ParseCliOptions(const std::vector<std::string>& args) {
    // Uses LoadAccount, which reads the user's accounts file. The other overload takes the loader
    // as a parameter, so accounts can come from elsewhere.
    return ParseCliOptions(args, LoadAccount);
}

std::string DefaultDataDir() {
    // A non-empty VARNOK_DATA_DIR wins; an empty one is ignored.
    if (const char* dir = std::getenv("VARNOK_DATA_DIR"); dir != nullptr && *dir != '\0')
        return dir;
    std::vector<char> path(4096);
    // One byte of the buffer is held back. If the link cannot be read, n <= 0 and the result is an
    // empty path.
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0)
        return {};
    std::string programDir(path.data(), static_cast<size_t>(n));
    const size_t slash = programDir.rfind('/');
    // Takes the program's folder: "/usr/bin/varnok-cli" gives "/usr/bin", and "/varnok-cli" gives
    // "/" rather than an empty string.
    programDir = slash == 0 ? "/" : programDir.substr(0, slash);
    // The folder is converted to CP1251 for WorkingFolder and JoinPath, and the joined path back
    // to UTF-8 for the result.
    return Cp1251ToUtf8(JoinPath(WorkingFolder(Utf8ToCp1251(programDir)), "Ini_Dir"));
}

TTlsSettings CliTlsSettings(const TCliOptions& options) {
    TTlsSettings settings;
    settings.Option = options.Tls;
    settings.CaFile = options.CaFile;
    settings.Fingerprint = options.Fingerprint;
    // The hint is held in CP1251, converted from the UTF-8 text here.
    settings.RefusalHint =
        Utf8ToCp1251("\nЕсли это сертификат вашего сервера, задайте его отпечаток: --fingerprint ОТПЕЧАТОК");
    return settings;
}

TLoginSettings CliLoginSettings(const TCliOptions& options) {
    TLoginSettings settings;
    settings.Auth = options.Auth;
    settings.RenewToken = options.RenewToken;
    // Cleartext login is allowed only with --tls none; auto, implicit and starttls leave it false.
    settings.CleartextAllowed = options.Tls == TTlsOption::None;
    // No CleartextFile: nobody is there to ask, and nothing is remembered.
    return settings;
}

void ApplyTimeLimits(const TCliOptions& options, TIdPOP3& connection) {
    // Seconds become milliseconds, e.g. 60 gives 60000; 0 stays 0.
    connection.ReadTimeout = options.TimeoutSeconds * 1000;
    connection.WriteTimeout = options.TimeoutSeconds * 1000;
    // When this is 0 the connection keeps its own reply limits. A value set by --reply-time is at
    // least 1, so it always overrides them.
    if (options.ReplyTimeSeconds > 0) {
        connection.ReplyTimeFloorMs = options.ReplyTimeSeconds * 1000;
        connection.UnsizedReplyTimeMs = options.ReplyTimeSeconds * 1000;
    }
}

// Returns the usage text whole, in UTF-8.
std::string CliHelpText() {
    return R"(Использование: varnok-cli list --host СЕРВЕР [--port ПОРТ] --user ИМЯ [--verbose]
                          [--timeout СЕКУНДЫ] [--reply-time СЕКУНДЫ] [--data-dir ПАПКА]
                          [ПАРАМЕТРЫ TLS]
                          [ПАРАМЕТРЫ ВХОДА]
               varnok-cli fetch --host СЕРВЕР [--port ПОРТ] --user ИМЯ --mail-dir ПАПКА
                          [--headers] [--original] [--utf8] [--delete СПИСОК]
                          [--keep-days ДНИ]
                          [--timeout СЕКУНДЫ] [--reply-time СЕКУНДЫ]
                          [--max-message-size РАЗМЕР]
                          [--data-dir ПАПКА] [ПАРАМЕТРЫ TLS] [ПАРАМЕТРЫ ВХОДА] [СПИСОК]
               varnok-cli login --host СЕРВЕР [--port ПОРТ] --user ИМЯ
                          [--provider ИМЯ] [--device] [--token-file ФАЙЛ]
               varnok-cli list|fetch|login --account ИМЯ [ПАРАМЕТРЫ...]
               varnok-cli --help | --version

list  Перечисляет письма в ящике POP3 так же, как окно почтового ящика:
      одна строка на письмо, поля разделены табуляцией:
        номер, От кого, Кому, Subject, Дата, Объем, Content-Type, new|stored.
      Отправитель, получатель и тема раскодированы, дата и Content-Type -
      как пришли от сервера, объем - в октетах (-1, если сервер его не назвал).
      Последнее поле - stored, если письмо уже было сохранено целиком
      (его идентификатор UIDL есть в списке полученных писем), иначе new.
      Вывод в UTF-8. Табуляции, переводы строк и другие управляющие символы
      внутри полей заменены пробелом, так что строка всегда одна.

fetch Сохраняет письма так же, как кнопка "Получить выбранные письма":
      каждое письмо - в свою папку внутри ПАПКИ (заголовки, текст,
      вложения), затем удаляет с сервера письма из --delete.
      СПИСОК - письма для сохранения: all (по умолчанию), new (письма,
      которых нет в списке полученных писем) или номера и диапазоны через
      запятую, например 1,3,7-9. Номер больше числа писем в ящике - ошибка
      в параметрах.
      Каждое письмо, сохраненное целиком, сразу вносится в список
      полученных писем этого сервера и пользователя, так что прерванный
      запуск ничего не теряет, а следующий fetch new не сохраняет его снова.
      Обычный запуск по расписанию: fetch new --keep-days 14.
      Письмо, которое просили и сохранить, и удалить, удаляется только
      если оно сохранено целиком; иначе оно остается на сервере.
      В стандартный вывод - строка на каждое письмо, поля через табуляцию:
        N stored ПАПКА ФАЙЛ...   письмо сохранено (имена как на диске);
        N not-stored ПРИЧИНА     письмо получено, но не записано целиком
                                 (папки его нет, оно осталось на сервере);
        N refused                сервер не выдал письмо;
        N failed ТЕКСТ           команда прервана на этом письме;
        N deleted                письмо помечено для удаления;
        N kept ПРИЧИНА           письмо не удалено: не сохранено целиком
                                 или не записано на диск.
      Сеанс закрывается командой QUIT, и сервер удаляет помеченные письма.

Параметры:
  --host СЕРВЕР   имя или адрес сервера POP3
  --port ПОРТ     порт сервера (по умолчанию 110)
  --user ИМЯ      имя пользователя
  --mail-dir ПАПКА  (fetch) папка для писем; создается, если ее нет
  --headers       (fetch) сохранять заголовки сообщений (Headers.txt)
  --original      (fetch) сохранять исходное письмо, как его выдал сервер
                  (message.eml)
  --utf8          (fetch) сохранять тексты (Body.txt, Text<n>.txt) и имена
                  папок и вложений в UTF-8, со всеми символами
  --delete СПИСОК (fetch) письма для удаления, как СПИСОК (кроме new)
  --keep-days ДНИ (fetch) после сохранения удалить с сервера письма,
                  сохраненные впервые больше ДНЕЙ назад (по списку
                  полученных писем; письма, которых в нем нет, не удаляются)
  --data-dir ПАПКА  папка списков полученных писем (ПАПКА/Seen/
                  СЕРВЕР_ПОРТ_ПОЛЬЗОВАТЕЛЬ.txt); по умолчанию
                  VARNOK_DATA_DIR, а если она не задана - Ini_Dir окна Varnok
                  (рядом с программой или $XDG_DATA_HOME/varnok/Ini_Dir)
  --max-message-size РАЗМЕР  (fetch) самое большое письмо, которое можно
                  получить, в байтах или с K, M, G (по умолчанию 2G); письмо,
                  которое по LIST больше него, пропускается; письмо намного
                  больше размера, который назвал сервер, прерывает получение.
                  Если сервер не назвал размер, письмо может быть не больше
                  64M или РАЗМЕРА, если он больше. С --original исходное
                  письмо и остальные временные файлы письма вместе
                  умещаются в эту границу
  --timeout СЕКУНДЫ  сколько ждать сервер, который молчит или не принимает
                  данные (по умолчанию 60; 0 - без ограничения); после этого
                  соединение закрывается, как при ошибке
  --reply-time СЕКУНДЫ  за сколько сервер должен передать весь ответ на TOP
                  или RETR, даже если строки идут без пауз (по умолчанию 60,
                  а для большого письма - по 16 КБ/с от размера из LIST; 600,
                  если размер неизвестен); после этого соединение закрывается
  --verbose, -v   строки состояния соединения - в стандартный поток ошибок,
                  и среди них - защищено ли соединение
  --help, -h      эта справка
  --version       название и версия программы

Параметры TLS:
  --tls РЕЖИМ     как защитить соединение:
                    auto      (по умолчанию) по серверу и порту: pop3s://СЕРВЕР
                              или порт 995 - TLS с первого байта (POP3S);
                              pop3://СЕРВЕР - без защиты; иначе STLS, если
                              сервер его предлагает, и без защиты, если нет;
                    implicit  TLS с первого байта (порт 110 заменяется на 995);
                    starttls  STLS; сервер без STLS - ошибка;
                    none      без защиты
                  Порт можно указать и в имени: pop3s://СЕРВЕР:ПОРТ.
  --cafile ФАЙЛ   доверять центрам сертификации из ФАЙЛА (PEM) вместо
                  системного хранилища сертификатов
  --fingerprint ОТПЕЧАТОК  принимать только сертификат сервера с этим
                  отпечатком SHA-256, даже не прошедший проверку (неизвестный
                  издатель, другое имя сервера, истекший срок); другой
                  сертификат отклоняется
Сертификат сервера проверяется всегда: издатель, имя сервера, срок
действия; TLS - не ниже версии 1.2. Если проверка не прошла, программа
ничего больше не отправляет (ни имени, ни пароля) и пишет причину и
отпечаток сертификата.
Значения можно писать и как --host=СЕРВЕР.

Параметры входа:
  --account ИМЯ   настройки из раздела [ИМЯ] файла учетных записей (ниже);
                  параметры командной строки заменяют их, где бы ни стояли
  --password-command КОМАНДА  пароль (или токен) - первая строка, которую
                  выводит КОМАНДА (выполняется через /bin/sh -c, ее поток
                  ошибок - в наш); ненулевой код возврата, сигнал, пустая
                  первая строка, пустой вывод или вывод больше 64 КиБ - ошибка
  --auth СПОСОБ   password (по умолчанию) - вход с паролем; xoauth2 или
                  oauthbearer - вход с токеном доступа OAuth2 (SASL XOAUTH2
                  или OAUTHBEARER), который берется вместо пароля, например
                  из программы, выдающей свежий токен:
                  --auth xoauth2 --password-command "ПРОГРАММА-ТОКЕНА";
                  oauth2 - вход через OAuth2 с токеном, сохраненным
                  командой login (механизм - тот, что у провайдера)
  --provider ИМЯ  раздел файла провайдеров OAuth2, если ни один не называет
                  сервер в hosts
  --token-file ФАЙЛ  хранить токены OAuth2 в ФАЙЛЕ (права 0600), а не в
                  службе секретов (Secret Service)

login  Вход через OAuth2 (Gmail, Microsoft 365): открывает страницу
      провайдера в браузере ($BROWSER или xdg-open; адрес выводится и в
      поток ошибок) и сохраняет токен обновления; --device - вход без
      браузера: код и адрес выводятся, код вводится на любом устройстве.
      Провайдеры и client-id - в ~/.config/varnok/oauth2.conf.
      list и fetch с --auth oauth2 сами обновляют токен доступа и браузер
      не открывают.

Пароль берется из --password-command, иначе из переменной окружения
VARNOK_PASSWORD. Если и она не задана, а стандартный ввод - терминал,
пароль запрашивается без отображения.
В командной строке пароль не принимается: ее видят другие пользователи.

Файл учетных записей: $XDG_CONFIG_HOME/varnok/accounts (обычно
~/.config/varnok/accounts). Разделы [ИМЯ], строки "ключ = значение",
комментарии - целые строки, начинающиеся с # или ;. Ключи host, port,
user, tls, auth, password-command, mail-dir, keep-days, provider,
token-file принимают то же,
что одноименные параметры; headers, original и utf8 - yes или no
(true/false, 1/0).
Например:
  [work]
  host = pop.example.org
  user = ivan
  password-command = pass show mail/work
Файл не читается, если его или одну из папок на пути к нему могут
изменять другие пользователи (кроме папок с битом sticky, как /tmp, выше
его собственной) или он не ваш: его password-command выполняется от
вашего имени.

Сообщения, которые окно показало бы на экране (например "Нет почты" или
ошибка чтения заголовка), выводятся в стандартный поток ошибок.

Если сервер не выдает идентификаторы писем (UIDL), все письма считаются
новыми. Пока список полученных писем занят другим запуском, программа
ждет до 10 секунд, потом останавливается с сообщением.

Код возврата fetch: 0 - все запрошенные письма сохранены и удалены;
1 - нет; 2 - ошибка в параметрах или в файле учетных записей, или нет пароля.
Если стандартный поток ошибок - терминал, в нем видна строка хода работы.

Код возврата list:
  0  список полный, или ящик пуст ("Нет почты", строк нет);
  1  список не полный: нет соединения, число писем неизвестно, ошибка при
     чтении заголовка или столбца; строки, прочитанные до ошибки, выведены,
     последняя - с пустыми полями, которые не удалось заполнить;
  2  ошибка в параметрах или в файле учетных записей, или нет пароля.

С --auth oauth2 list и fetch завершаются с кодом 3, если нужен новый вход
(токена нет или провайдер его отклонил: "Требуется повторный вход: ...");
выполните varnok-cli login. Код возврата login: 0 - вход выполнен, токен
сохранен; 1 - вход не удался; 2 - ошибка в параметрах или в файле провайдеров.
)";
}

} // namespace varnok
