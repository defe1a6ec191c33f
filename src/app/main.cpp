// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Varnok: the connection dialog first (the main window), then the mailbox
// window, hidden; the event loop runs until the dialog closes.

#include "app/common/SharedValues.h"
#include "app/forms/ConnectionForm.h"
#include "app/forms/MailboxForm.h"
#include "app/forms/QtPasswordStore.h"
#include "app/forms/QtTranslations.h"
#include "app/forms/QtUserDialogs.h"
#include "platform/Cp1251.h"
#include "platform/FileUtils.h"
#include "reception/PartDecoderRegistry.h"

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char* argv[]) {
    using namespace varnok;
    // Answered before Qt starts, so it needs no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("varnok " VARNOK_VERSION);
            return 0;
        }
    }
    // MIME before UUE: the order decides who claims a line.
    RegisterMessageDecoders();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnok"));
    // The standard buttons ("Отмена") and Qt's other texts in Russian,
    // as the rest of the windows; in English when the system lacks them.
    InstallQtTranslations(app);
    // Ties the windows to the installed desktop entry (its icon and name in
    // the task bar, Wayland's application id).
    QGuiApplication::setDesktopFileName(QStringLiteral(VARNOK_APP_ID));

    TQtUserDialogs dialogs;
    TNetworkWait networkWait;

    auto form2 = std::make_unique<TForm2>(dialogs, networkWait);
    Form2 = form2.get();
    form2->FormCreate(Utf8ToCp1251(ExecutableDir()));
    // TLS as the Host text and port say; certificates the user chose to
    // trust are kept in the settings folder.
    form2->Commands().SetTlsSettings(WindowTlsSettings(IniDir));
    form2->Commands().SetSeenFolder(IniDir);
    form2->Commands().SetLoginSettings(WindowLoginSettings(IniDir));
    // "Запомнить пароль" keeps passwords in the desktop's secret store.
    form2->SetPasswordStore(std::make_unique<TQtPasswordStore>());

    auto form1 = std::make_unique<TForm1>(networkWait);
    Form1 = form1.get();
    form1->LoadSettings(IniDir);
    form2->SetMailboxWindow(form1.get());

    QObject::connect(form2.get(), &QDialog::finished, &app, &QCoreApplication::quit);
    form2->show();
    // A working folder could not be made: end as soon as the loop runs.
    if (form2->TerminateRequested())
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    int result = app.exec();

    // The dialog's connection may still report its closing to the mailbox window.
    form2.reset();
    Form2 = nullptr;
    form1.reset();
    Form1 = nullptr;
    return result;
}
