// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The mailbox window's list as a table view: Home and End (with or without
// Ctrl) go to the first and last row rather than the row's first and last
// column, and a cell cut short with "…" shows its whole text as a tooltip
// (a cell that fits shows none).

#include <QTableView>

namespace varnok {

class TMessageTableView : public QTableView {
    Q_OBJECT

  public:
    explicit TMessageTableView(QWidget* parent = nullptr);

    // Whether the cell's text is cut short at its column's present width.
    [[nodiscard]] bool CellElided(const QModelIndex& index) const;

  protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    bool viewportEvent(QEvent* event) override;
};

} // namespace varnok
