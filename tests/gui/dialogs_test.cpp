// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The Qt message, confirmation, error and input boxes, answered by a timer
// that acts on the box once it is open.

#include "app/forms/QtTranslations.h"
#include "app/forms/QtUserDialogs.h"
#include "gui/QtTestApp.h"
#include "platform/Cp1251.h"

#include <QAbstractButton>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

namespace varnok {
namespace {

// Runs `act` on the modal box as soon as it is shown.
template <class TBox> void WhenOpen(std::function<void(TBox*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* box = qobject_cast<TBox*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(box);
        }
    });
    timer->start();
}

struct TSeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::StandardButtons buttons;
};

// Records the box and presses one of its buttons.
void Answer(TSeenBox& seen, QMessageBox::StandardButton press) {
    WhenOpen<QMessageBox>([&seen, press](QMessageBox* box) {
        seen = {box->windowTitle(), box->text(), box->icon(), box->textFormat(), box->standardButtons()};
        box->button(press)->click();
    });
}

TEST(QtUserDialogsTest, MessageErrorAndConfirmationBoxes) {
    TQtUserDialogs dialogs;
    TSeenBox seen;

    Answer(seen, QMessageBox::Ok);
    dialogs.ShowMessage(Utf8ToCp1251("Нет почты"));
    EXPECT_EQ(seen.text, "Нет почты");
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, QMessageBox::Ok);

    // Error texts may carry server replies: shown as they are, never as markup.
    Answer(seen, QMessageBox::Ok);
    dialogs.ShowError("<b>-ERR</b> 'abc' is not a valid integer value");
    EXPECT_EQ(seen.text, "<b>-ERR</b> 'abc' is not a valid integer value");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.format, Qt::PlainText);

    const struct {
        QMessageBox::StandardButton press;
        bool result;
    } answers[] = {{QMessageBox::Ok, true}, {QMessageBox::Cancel, false}};
    for (const auto& a : answers) {
        SCOPED_TRACE(a.result);
        Answer(seen, a.press);
        EXPECT_EQ(dialogs.Confirm(Utf8ToCp1251("Закрыть сетевое соединение и форму?")), a.result);
        EXPECT_EQ(seen.text, "Закрыть сетевое соединение и форму?");
        EXPECT_EQ(seen.icon, QMessageBox::Question);
        EXPECT_EQ(seen.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    }
}

// With Qt's translations the question box's buttons speak Russian, as the
// question does; without them Cancel said "Cancel".
TEST(QtUserDialogsTest, StandardButtonsInRussianOnceQtsTranslationsAreLoaded) {
    QTranslator* translator = InstallQtTranslations(*QCoreApplication::instance());
    ASSERT_NE(translator, nullptr) << "no qtbase_ru.qm in " << QtTranslationsFolder().toStdString()
                                   << " (Debian: qt6-translations-l10n)";
    TQtUserDialogs dialogs;
    QString cancel;
    WhenOpen<QMessageBox>([&](QMessageBox* box) {
        cancel = box->button(QMessageBox::Cancel)->text();
        box->button(QMessageBox::Cancel)->click();
    });

    EXPECT_FALSE(dialogs.Confirm(Utf8ToCp1251("Закрыть сетевое соединение и форму?")));

    // Qt's Russian keeps "OK" as it is.
    EXPECT_EQ(cancel.toStdString(), "Отмена");
    QCoreApplication::removeTranslator(translator);
    delete translator;
    // A folder without them leaves Qt's English texts, and the program runs.
    EXPECT_EQ(InstallQtTranslations(*QCoreApplication::instance(), QStringLiteral("/nonexistent")), nullptr);
}

TEST(QtUserDialogsTest, InputBoxGivesTheTextAfterOkAndTheDefaultAfterCancel) {
    TQtUserDialogs dialogs;
    QString seenTitle, seenLabel, seenDefault;
    auto answer = [&](bool ok) {
        WhenOpen<QInputDialog>([&, ok](QInputDialog* box) {
            seenTitle = box->windowTitle();
            seenLabel = box->labelText();
            seenDefault = box->textValue();
            box->setTextValue(QStringLiteral("pop.mail.ru"));
            ok ? box->accept() : box->reject();
        });
    };

    answer(true);
    EXPECT_EQ(dialogs.InputBox("~~~ *** ~~~", Utf8ToCp1251("Сервер"), "me@example.com"), "pop.mail.ru");
    EXPECT_EQ(seenTitle, "~~~ *** ~~~");
    EXPECT_EQ(seenLabel, "Сервер");
    EXPECT_EQ(seenDefault, "me@example.com");

    answer(false);
    EXPECT_EQ(dialogs.InputBox("~~~ *** ~~~", "x", Utf8ToCp1251("Юля")), Utf8ToCp1251("Юля"));
}

} // namespace
} // namespace varnok
