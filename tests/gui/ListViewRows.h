// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The mailbox window's list as the user sees it, row by row in the view's
// order: texts, ticks, icons; and ticks and highlights given as a click would.

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStringList>
#include <QTableView>

#include <string>
#include <vector>

namespace varnok::test {

// The index comes from the model the view shows, so row and column are that model's; a header
// section moved on screen does not change which cell they name.
inline QModelIndex ViewCell(const QTableView* list, int row, int column) {
    return list->model()->index(row, column);
}

// A cell that has no text, or a row or column outside the model, gives an empty string.
inline QString ViewText(const QTableView* list, int row, int column) {
    return ViewCell(list, row, column).data(Qt::DisplayRole).toString();
}

// Each row's cells joined by " | ".
inline std::vector<std::string> ViewTexts(const QTableView* list) {
    // One string per model row; for cells "1" and "one" the row reads "1 | one".
    std::vector<std::string> rows;
    for (int r = 0; r < list->model()->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < list->model()->columnCount(); ++c)
            cells << ViewText(list, r, c);
        rows.push_back(cells.join(QStringLiteral(" | ")).toStdString());
    }
    return rows;
}

inline QImage ViewIcon(const QTableView* list, int row) {
    // The first column's decoration drawn at 16 by 16; a row without an icon gives a null image.
    return qvariant_cast<QIcon>(ViewCell(list, row, 0).data(Qt::DecorationRole)).pixmap(16, 16).toImage();
}

inline bool ViewTicked(const QTableView* list, int row) {
    // Only Qt::Checked counts: a partly checked cell or one with no check state reads as unticked.
    return ViewCell(list, row, 0).data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
}

inline void ViewTick(QTableView* list, int row, bool ticked = true) {
    // The tick goes straight to the model's setData under the check role, so the model's own
    // handling of a tick runs without any mouse event.
    list->model()->setData(ViewCell(list, row, 0), ticked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

inline void ViewHighlight(QTableView* list, int row) {
    // Select with Rows highlights the whole row and adds it to any rows already highlighted.
    list->selectionModel()->select(ViewCell(list, row, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// A click on the column's heading, as the mouse gives it.
inline void ClickHeading(QTableView* list, int column) {
    QHeaderView* header = list->horizontalHeader();
    // The middle of the section, in the header viewport's coordinates, which the mouse events
    // below expect.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    const QPointF global = header->viewport()->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &press);
    // The header takes a click only once a release follows the press on the same section, so both
    // are sent.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &release);
}

inline void PressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &release);
}

} // namespace varnok::test
