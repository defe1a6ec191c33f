// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/connect/LoginSettings.h"

#include "platform/Cp1251.h"
#include "platform/FileUtils.h"
#include "platform/StrUtils.h"
#include "platform/StringList.h"

#include <algorithm>

namespace varnok {

namespace {

bool IsControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes below 0x20 and DEL count as control characters. Bytes from 0x80 up, where Windows-1251
    // keeps Cyrillic, pass.
    return byte < 0x20 || byte == 0x7F;
}

} // namespace

TLoginSettings WindowLoginSettings(const std::string& iniDir) {
    TLoginSettings settings;
    settings.CleartextFile = Cp1251ToUtf8(iniDir) + "/" + TCleartextHosts::FileName;
    return settings;
}

TStringList TCleartextHosts::Read() const {
    TStringList hosts;
    // A file that cannot be read allows nothing: the question comes again.
    try {
        // A missing file gives an empty list without a read attempt. ReadFileHead stops at
        // MaxFileBytes, so hosts beyond that point are not seen.
        if (FileExists(path_))
            hosts.SetText(ReadFileHead(path_, MaxFileBytes));
    } catch (const std::exception&) {
    }
    return hosts;
}

bool TCleartextHosts::Allowed(const std::string& host) const {
    // The file is read again on every call, so hosts written after this object was made still
    // count.
    return Read().IndexOf(host) >= 0;
}

void TCleartextHosts::Allow(const std::string& host) const {
    if (host.empty() || std::any_of(host.begin(), host.end(), IsControl))
        return;
    TStringList hosts = Read();
    // A host already listed leaves the file untouched.
    if (hosts.IndexOf(host) >= 0)
        return;
    hosts.Add(host);
    // The whole list is written back; a failure to write passes to the caller.
    ReplaceWholeFile(path_, hosts.Text());
}

std::string CleartextQuestion() {
    return Utf8ToCp1251(
        "Сервер не поддерживает шифрование. Пароль будет передан открытым текстом. Продолжить?");
}

std::string CleartextRefusalText() {
    return Utf8ToCp1251("Сервер не поддерживает шифрование: пароль не передан открытым текстом "
                        "(--tls none разрешает это)");
}

std::string LoginFailureText(const std::string& serverReason) {
    std::string text = Utf8ToCp1251("Не могу подключиться к серверу");
    std::string_view reason = serverReason;
    // The reason is cut at its first line, then to 200 bytes, then converted. Example: "bad
    // password\r\nmore" gives "Не могу подключиться к серверу: bad password".
    reason = reason.substr(0, reason.find_first_of("\r\n"));
    reason = reason.substr(0, MaxReasonBytes);
    std::string shown = Trim(Utf8ToCp1251(reason));
    // Control characters left after trimming, such as a tab, are shown as "?".
    std::replace_if(shown.begin(), shown.end(), IsControl, '?');
    // An empty or all-space reason adds no colon.
    if (!shown.empty())
        text += ": " + shown;
    return text;
}

std::string LoginStatusLine(const TIdPOP3& pop3) {
    return Utf8ToCp1251("Вход: ") + pop3.LoginMechanism();
}

} // namespace varnok
