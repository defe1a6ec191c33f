// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// One press of "Подключиться" against a POP3 server, the windows as the
// program makes them (offscreen unless QT_QPA_PLATFORM names another), timed
// until the mailbox window shows its whole list:
//
//   list_window_bench HOST PORT USER PASSWORD
//
// prints, in milliseconds from the press: when the window opened, when it
// showed its first row, when the last row was in, the longest gap between two turns of the
// window's event loop meanwhile (a 1 ms timer marks every turn), when it
// began and the rows listed before and after it, and the
// process's peak resident memory in MB. bench/gui/list_window.sh runs it
// beside `varnok-cli list` of the same mailbox.

#include "app/connect/NetworkWait.h"
#include "app/forms/ConnectionForm.h"
#include "app/forms/MailboxForm.h"
#include "app/forms/MessageTableModel.h"

#include "QuietDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace varnok;

namespace {

using TClock = std::chrono::steady_clock;

double Ms(TClock::time_point from, TClock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s HOST PORT USER PASSWORD\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    TQuietDialogs dialogs;
    TNetworkWait wait;
    TForm2 form2(dialogs, wait);
    TForm1 form1(wait);
    form2.SetMailboxWindow(&form1);
    Form2 = &form2;
    Form1 = &form1;

    TClock::time_point pressed;
    TClock::time_point windowShown;
    TClock::time_point firstRow;
    TClock::time_point lastRow;
    std::vector<TClock::time_point> turns;
    std::vector<int> rowsAtTurn;
    bool running = false;
    QTimer marker;
    marker.setTimerType(Qt::PreciseTimer);
    marker.setInterval(1);
    QObject::connect(&marker, &QTimer::timeout, [&] {
        if (!running)
            return;
        const TClock::time_point now = TClock::now();
        turns.push_back(now);
        rowsAtTurn.push_back(form1.MessageRowCount());
        if (windowShown == TClock::time_point() && form1.isVisible())
            windowShown = now;
        if (firstRow == TClock::time_point() && form1.isVisible() && form1.MessageModel->rowCount() > 0)
            firstRow = now;
        if (form1.isVisible() && !form1.Listing()) {
            lastRow = now;
            running = false;
            form1.reject();
        }
    });
    marker.start();

    form2.ComboHost->setEditText(QString::fromLocal8Bit(argv[1]));
    form2.edPort->setText(QString::fromLocal8Bit(argv[2]));
    form2.ComboUser->setEditText(QString::fromLocal8Bit(argv[3]));
    form2.edPass->setText(QString::fromLocal8Bit(argv[4]));
    // The dialog on the screen, painted, before the press, as a user sees it.
    form2.show();
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    running = true;
    pressed = TClock::now();
    turns.push_back(pressed);
    rowsAtTurn.push_back(0);
    form2.Button1->click();
    marker.stop();
    form2.IdPOP31().CloseSession();
    Form2 = nullptr;
    Form1 = nullptr;

    if (!dialogs.Shown.empty() || lastRow == TClock::time_point()) {
        std::fprintf(stderr, "the listing did not end in the window%s%s\n", dialogs.Shown.empty() ? "" : ": ",
                     dialogs.Shown.empty() ? "" : dialogs.Shown.front().c_str());
        return 1;
    }
    double longest = 0;
    double longestAt = 0;
    int rowsBeforeGap = 0;
    int rowsAfterGap = 0;
    for (size_t i = 1; i < turns.size(); ++i)
        if (Ms(turns[i - 1], turns[i]) > longest) {
            longest = Ms(turns[i - 1], turns[i]);
            longestAt = Ms(pressed, turns[i - 1]);
            rowsBeforeGap = rowsAtTurn[i - 1];
            rowsAfterGap = rowsAtTurn[i];
        }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("rows %d window_ms %.1f first_row_ms %.1f last_row_ms %.1f max_gap_ms %.1f gap_at_ms %.1f "
                "gap_rows %d-%d peak_mb %.1f\n",
                form1.MessageRowCount(), Ms(pressed, windowShown), Ms(pressed, firstRow),
                Ms(pressed, lastRow), longest, longestAt, rowsBeforeGap, rowsAfterGap,
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
