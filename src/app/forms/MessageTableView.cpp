// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/forms/MessageTableView.h"

#include <QHelpEvent>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace varnok {

TMessageTableView::TMessageTableView(QWidget* parent) : QTableView(parent) {
    setTextElideMode(Qt::ElideRight);
}

// Home and End go to the first or last row whatever the modifiers; every other action is left to
// QTableView.
QModelIndex TMessageTableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if ((action == MoveHome || action == MoveEnd) && model() != nullptr) {
        const int rows = model()->rowCount(rootIndex());
        // With no rows the answer is an invalid index, so no cell becomes current.
        if (rows == 0)
            return {};
        // The column is kept: with the current cell in column 2 of 10 rows, End gives row 9,
        // column 2; with no current cell, column 0 is used.
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        return model()->index(action == MoveHome ? 0 : rows - 1, column, rootIndex());
    }
    return QTableView::moveCursor(action, modifiers);
}

bool TMessageTableView::CellElided(const QModelIndex& index) const {
    if (!index.isValid() || itemDelegateForIndex(index) == nullptr)
        return false;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The option takes the view's defaults and the cell's own rectangle, so the delegate measures
    // the cell as it is drawn.
    option.rect = visualRect(index);
    // What the cell would need whole (text, icon, check box and margins)
    // against what its column gives it.
    return itemDelegateForIndex(index)->sizeHint(option, index).width() > columnWidth(index.column());
}

bool TMessageTableView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        if (CellElided(index))
            QToolTip::showText(help->globalPos(), index.data(Qt::ToolTipRole).toString(), viewport(),
                               visualRect(index));
        else
            QToolTip::hideText();
        // Every tooltip event stops here, so a cell that fits shows nothing, and a tooltip left
        // over from an earlier cell is hidden.
        return true;
    }
    return QTableView::viewportEvent(event);
}

} // namespace varnok
