#include "cli/CliOptions.h"

#include <stdexcept>

namespace varnok {

TCliOptions ParseCliOptions(const std::vector<std::string>& args) {
    TCliOptions options;
    bool hostGiven = false;
    bool userGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.Help = true;
            continue;
        }
        if (arg == "--verbose" || arg == "-v") {
            options.Verbose = true;
            continue;
        }
        if (arg.rfind("--", 0) != 0) {
            if (!options.Command.empty())
                throw std::invalid_argument("лишний аргумент: " + arg);
            if (arg != "list")
                throw std::invalid_argument("неизвестная команда: " + arg);
            options.Command = arg;
            continue;
        }
        // --name value or --name=value
        const size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        std::string* target = nullptr;
        if (name == "--host") {
            target = &options.Host;
            hostGiven = true;
        } else if (name == "--port") {
            target = &options.Port;
        } else if (name == "--user") {
            target = &options.User;
            userGiven = true;
        } else if (name == "--password" || name == "--pass") {
            throw std::invalid_argument("пароль не принимается в командной строке, ее видят другие "
                                        "пользователи: задайте VARNOK_PASSWORD или введите его по запросу");
        } else {
            throw std::invalid_argument("неизвестный параметр: " + name);
        }
        if (eq != std::string::npos) {
            *target = arg.substr(eq + 1);
        } else {
            if (i + 1 >= args.size())
                throw std::invalid_argument("параметру " + name + " нужно значение");
            *target = args[++i];
        }
    }
    if (options.Help)
        return options;
    if (options.Command.empty())
        throw std::invalid_argument("не задана команда (см. --help)");
    if (!hostGiven)
        throw std::invalid_argument("не задан --host");
    if (!userGiven)
        throw std::invalid_argument("не задан --user");
    return options;
}

std::string CliHelpText() {
    return R"(Использование: varnok-cli list --host СЕРВЕР [--port ПОРТ] --user ИМЯ [--verbose]
               varnok-cli --help

list  Перечисляет письма в ящике POP3 так же, как окно почтового ящика:
      одна строка на письмо, поля разделены табуляцией:
        номер, От кого, Кому, Subject, Дата, Объем, Content-Type.
      Отправитель, получатель и тема раскодированы, дата и Content-Type -
      как пришли от сервера, объем - в октетах (-1, если сервер его не назвал).
      Вывод в UTF-8. Табуляции, переводы строк и другие управляющие символы
      внутри полей заменены пробелом, так что строка всегда одна.

Параметры:
  --host СЕРВЕР   имя или адрес сервера POP3
  --port ПОРТ     порт сервера (по умолчанию 110)
  --user ИМЯ      имя пользователя
  --verbose, -v   строки состояния соединения - в стандартный поток ошибок
  --help, -h      эта справка
Значения можно писать и как --host=СЕРВЕР.

Пароль берется из переменной окружения VARNOK_PASSWORD. Если она не задана
и стандартный ввод - терминал, пароль запрашивается без отображения.
В командной строке пароль не принимается: ее видят другие пользователи.

Сообщения, которые окно показало бы на экране (например "Нет почты" или
ошибка чтения заголовка), выводятся в стандартный поток ошибок.

Код возврата:
  0  список полный, или ящик пуст ("Нет почты", строк нет);
  1  список не полный: нет соединения, число писем неизвестно, ошибка при
     чтении заголовка или столбца; строки, прочитанные до ошибки, выведены,
     последняя - с пустыми полями, которые не удалось заполнить;
  2  ошибка в параметрах или нет пароля.
)";
}

} // namespace varnok
