// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/forms/QtUserDialogs.h"

#include "app/forms/QtText.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace varnok {

namespace {

const QString boxTitle = QStringLiteral("Varnok");

// Each box is modal over the active window, titled with the program's name, and returns the button
// exec() reports.
int RunBox(QMessageBox::Icon icon, const std::string& text, QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, boxTitle, ToQString(text), buttons, QApplication::activeWindow());
    // Server replies end up in error texts; never read them as markup.
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}

} // namespace

void TQtUserDialogs::ShowMessage(const std::string& text) {
    RunBox(QMessageBox::NoIcon, text, QMessageBox::Ok);
}

bool TQtUserDialogs::Confirm(const std::string& text) {
    // Only Ok counts as consent; Cancel, Escape and the close box all give false.
    return RunBox(QMessageBox::Question, text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void TQtUserDialogs::ShowError(const std::string& text) {
    RunBox(QMessageBox::Critical, text, QMessageBox::Ok);
}

std::string TQtUserDialogs::InputBox(const std::string& caption, const std::string& prompt,
                                     const std::string& defaultText) {
    bool ok = false;
    QString value = QInputDialog::getText(QApplication::activeWindow(), ToQString(caption), ToQString(prompt),
                                          QLineEdit::Normal, ToQString(defaultText), &ok);
    // A cancelled box returns defaultText unchanged, so the caller sees a cancel the same way as
    // an accepted default that was not edited.
    return ok ? FromQString(value) : defaultText;
}

} // namespace varnok
