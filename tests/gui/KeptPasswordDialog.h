// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// For the tests of "Запомнить пароль" through the real connection dialog: a
// program folder whose lists name the scripted server's host and two users,
// the user's actions on the dialog (pick an entry, leave a field, type), the
// scripted server's sessions after a login, and a search of the files for a
// password.

#include "app/forms/ConnectionForm.h"
#include "platform/Cp1251.h"
#include "support/ScriptedPop3Server.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace varnok::test {

// The Host list holds 127.0.0.1 (the scripted server) and localhost, the
// User list "me" and "other": after start-up the dialog shows 127.0.0.1, port
// 110 and "me".
inline void WriteLists(const std::string& programDir) {
    const std::string iniDir = programDir + "/Ini_Dir";
    std::filesystem::create_directories(iniDir);
    std::ofstream(iniDir + "/Hosts.txt", std::ios::binary) << "127.0.0.1\r\nlocalhost\r\n";
    std::ofstream(iniDir + "/Logins.txt", std::ios::binary) << "me\r\nother\r\n";
}

// The user picks the entry from the box's drop-down list.
inline void Pick(QComboBox* box, const QString& entry) {
    const int index = box->findText(entry);
    ASSERT_GE(index, 0) << entry.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// The user types the text into the field (replacing it) and leaves it.
inline void TypeAndLeave(QLineEdit* field, const QString& text) {
    field->clear();
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
    emit field->editingFinished();
}

// How the scripted server's session goes on after the greeting.
enum class TServerSession {
    EmptyMailbox, // login, STAT 0: "Нет почты" and QUIT
    OneMessage,   // login, STAT 1 and its headers: the mailbox window shows
    WrongPassword // PASS refused
};

inline void Script(TScriptedPop3Server& server, TServerSession session, const std::string& user,
                   const std::string& password) {
    server.SendLine("+OK ready");
    switch (session) {
    case TServerSession::EmptyMailbox:
        server.Login(user, password).Reply("STAT", "+OK 0 0").Reply("QUIT", "+OK");
        break;
    case TServerSession::OneMessage:
        server.Login(user, password).Reply("STAT", "+OK 1 100");
        server.Expect("TOP 1 0").Send("+OK\r\nSubject: one\r\n.\r\n");
        server.Reply("LIST 1", "+OK 1 100").Reply("QUIT", "+OK");
        break;
    case TServerSession::WrongPassword:
        server.Reply("USER " + user, "+OK").Reply("PASS " + password, "-ERR wrong password");
        break;
    }
    server.Start();
}

// The files below `folder` whose bytes hold `text`.
inline std::vector<std::string> FilesHolding(const std::string& folder, const std::string& text) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        if (bytes.find(text) != std::string::npos)
            found.push_back(entry.path().string());
    }
    return found;
}

// The password's bytes as they could land in a file: UTF-8 and Windows-1251.
inline std::vector<std::string> PasswordForms(const std::string& utf8) {
    return {utf8, Utf8ToCp1251(utf8)};
}

} // namespace varnok::test
