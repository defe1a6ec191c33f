// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Qt's own texts (the standard buttons of the boxes, the context menus of the
// text boxes) in Russian, the language of the program's windows, whatever
// the user's locale.

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

namespace varnok {

// The folder the system's Qt keeps its translations in (Debian:
// qt6-translations-l10n puts qtbase_ru.qm there).
QString QtTranslationsFolder();

// Installs Qt's Russian translation from `folder` into the application,
// which owns it; null when it is not there (Qt's English texts stay).
QTranslator* InstallQtTranslations(QCoreApplication& app, const QString& folder = QtTranslationsFolder());

} // namespace varnok
