// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/forms/MessageTableModel.h"

#include "app/listing/ListSortKeys.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>

#include <algorithm>
#include <numeric>

namespace varnok {

namespace {

// Header captions by column index; headerData returns one for each section from 0 to
// MessageColumnCount - 1.
constexpr const char* columnCaptions[MessageColumnCount] = {
    "От кого:", "Кому:", "Subject:", "Дата:", "Объем:", "Content-Type",
};

QString Utf8Text(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A static empty string, so Cell can hand out a reference for an out-of-range row that never
// dangles.
const std::string noText;

} // namespace

TMessageTableModel::TMessageTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// Drops every row along with both index maps inside a model reset, so views hold no index into the
// old rows.
void TMessageTableModel::Clear() {
    beginResetModel();
    rows_.clear();
    order_.clear();
    position_.clear();
    endResetModel();
}

// A new row gets position -1 and stays out of the view (rowCount counts only order_) until
// ShowAppended. Rows can therefore be filled without a view update for each one.
int TMessageTableModel::Append() {
    rows_.emplace_back();
    position_.push_back(-1);
    return static_cast<int>(rows_.size()) - 1;
}

// Appends the waiting rows at the end of the view in listing order, without sorting them. For
// example, with 3 rows shown and 5 stored, view rows 3 and 4 are inserted for message rows 3 and
// 4. Because the view holds `first` rows before the loop, each row lands at a view position equal
// to its own index.
void TMessageTableModel::ShowAppended() {
    if (!HasHiddenRows())
        return;
    const int first = static_cast<int>(order_.size());
    const int last = static_cast<int>(rows_.size()) - 1;
    beginInsertRows(QModelIndex(), first, last);
    for (int row = first; row <= last; ++row) {
        order_.push_back(row);
        position_[static_cast<size_t>(row)] = row;
    }
    endInsertRows();
}

// order_ maps view row to message row, and position_ maps back the other way. Both give -1 out of
// range, and position_ also gives -1 for a row not shown yet.
int TMessageTableModel::MessageRowAt(int viewRow) const {
    return viewRow >= 0 && viewRow < static_cast<int>(order_.size()) ? order_[static_cast<size_t>(viewRow)]
                                                                     : -1;
}

int TMessageTableModel::ViewRowOf(int messageRow) const {
    return messageRow >= 0 && messageRow < MessageRows() ? position_[static_cast<size_t>(messageRow)] : -1;
}

// Rows not in view yet send no change; the view learns of them when they are inserted.
void TMessageTableModel::EmitRowChanged(int row, int firstColumn, int lastColumn) {
    const int viewRow = ViewRowOf(row);
    if (viewRow >= 0)
        emit dataChanged(index(viewRow, firstColumn), index(viewRow, lastColumn));
}

// The Date and Size columns also store a numeric key, so sorting never parses text again.
void TMessageTableModel::SetCell(int row, TMessageColumn column, const std::string& text) {
    if (row < 0 || row >= MessageRows())
        return;
    TRow& r = rows_[static_cast<size_t>(row)];
    r.Cells[static_cast<size_t>(column)] = text;
    if (column == TMessageColumn::Date)
        r.Date = DateSortKey(text);
    else if (column == TMessageColumn::Size)
        r.Size = SizeSortKey(text);
    EmitRowChanged(row, static_cast<int>(column), static_cast<int>(column));
}

const std::string& TMessageTableModel::Cell(int row, TMessageColumn column) const {
    if (row < 0 || row >= MessageRows())
        return noText;
    return rows_[static_cast<size_t>(row)].Cells[static_cast<size_t>(column)];
}

// Indexes outside 0..127 would not fit the int8_t field, so they are stored as -1, meaning no
// icon. data also checks the index against icons_.
void TMessageTableModel::SetImage(int row, int imageIndex) {
    if (row < 0 || row >= MessageRows())
        return;
    rows_[static_cast<size_t>(row)].Image =
        static_cast<int8_t>(imageIndex >= 0 && imageIndex < 128 ? imageIndex : -1);
    EmitRowChanged(row, 0, 0);
}

int TMessageTableModel::Image(int row) const {
    return row >= 0 && row < MessageRows() ? rows_[static_cast<size_t>(row)].Image : -1;
}

// An unchanged tick emits nothing.
void TMessageTableModel::SetTicked(int row, bool ticked) {
    if (row < 0 || row >= MessageRows() || rows_[static_cast<size_t>(row)].Ticked == ticked)
        return;
    rows_[static_cast<size_t>(row)].Ticked = ticked;
    EmitRowChanged(row, 0, 0);
}

bool TMessageTableModel::Ticked(int row) const {
    return row >= 0 && row < MessageRows() && rows_[static_cast<size_t>(row)].Ticked;
}

int64_t TMessageTableModel::Size(int row) const {
    return row >= 0 && row < MessageRows() ? rows_[static_cast<size_t>(row)].Size : -1;
}

int TMessageTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(order_.size());
}

int TMessageTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : MessageColumnCount;
}

QVariant TMessageTableModel::data(const QModelIndex& index, int role) const {
    const int row = MessageRowAt(index.row());
    if (row < 0 || index.column() < 0 || index.column() >= MessageColumnCount)
        return {};
    const TRow& r = rows_[static_cast<size_t>(row)];
    switch (role) {
    // Both roles give the full cell text, so a clipped cell can be read in its tooltip.
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return Utf8Text(r.Cells[static_cast<size_t>(index.column())]);
    case Qt::CheckStateRole:
        if (index.column() == 0)
            return r.Ticked ? Qt::Checked : Qt::Unchecked;
        break;
    case Qt::DecorationRole:
        if (index.column() == 0 && r.Image >= 0 && r.Image < icons_.size())
            return icons_[r.Image];
        break;
    default:
        break;
    }
    return {};
}

// Only the tick in column 0 can be edited. The call returns true even when the tick was already in
// that state.
bool TMessageTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || index.column() != 0)
        return false;
    const int row = MessageRowAt(index.row());
    if (row < 0)
        return false;
    SetTicked(row, value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

Qt::ItemFlags TMessageTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant TMessageTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < MessageColumnCount)
        return QString::fromUtf8(columnCaptions[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// An out-of-range column gives -1, which SortAgain treats as listing order.
void TMessageTableModel::sort(int column, Qt::SortOrder order) {
    sortColumn_ = column >= 0 && column < MessageColumnCount ? column : -1;
    sortOrder_ = order;
    SortAgain();
}

// Only the shown rows (order_) are sorted, so rows that are still hidden stay hidden.
void TMessageTableModel::SortAgain() {
    std::vector<int> sorted = order_;
    const bool descending = sortOrder_ == Qt::DescendingOrder;
    // Equal keys keep the listing's order whichever way the column sorts.
    auto sortBy = [&sorted, descending](const auto& key) {
        // Ties fall back to the message index. For example, sizes [10, 5, 10] sorted descending
        // give [0, 2, 1].
        std::stable_sort(sorted.begin(), sorted.end(), [&key, descending](int a, int b) {
            const auto& ka = key(a);
            const auto& kb = key(b);
            if (descending ? kb < ka : ka < kb)
                return true;
            if (descending ? ka < kb : kb < ka)
                return false;
            return a < b;
        });
    };
    const auto column = static_cast<TMessageColumn>(sortColumn_);
    // No sort column: sorting the message indices restores the listing's own order.
    if (sortColumn_ < 0) {
        std::sort(sorted.begin(), sorted.end());
    } else if (column == TMessageColumn::Date) {
        sortBy([this](int row) -> const double& { return rows_[static_cast<size_t>(row)].Date; });
    } else if (column == TMessageColumn::Size) {
        sortBy([this](int row) -> const int64_t& { return rows_[static_cast<size_t>(row)].Size; });
    } else {
        // Texts by the user's language, case aside (folded first: the C
        // locale's collation knows no case); one key a row, made once.
        QCollator collator{QLocale()};
        // The keys are indexed by message row over all of rows_, so keys[a] lines up with the
        // numbers held in sorted.
        std::vector<QCollatorSortKey> keys;
        keys.reserve(rows_.size());
        for (const TRow& r : rows_)
            keys.push_back(
                collator.sortKey(Utf8Text(r.Cells[static_cast<size_t>(sortColumn_)]).toCaseFolded()));
        std::stable_sort(sorted.begin(), sorted.end(), [&keys, descending](int a, int b) {
            const int c = keys[static_cast<size_t>(a)].compare(keys[static_cast<size_t>(b)]);
            if (c != 0)
                return descending ? c > 0 : c < 0;
            return a < b;
        });
    }
    Reorder(sorted);
}

// An identical order emits nothing, so re-sorting an order that is already in place leaves
// selections and scroll untouched.
void TMessageTableModel::Reorder(const std::vector<int>& order) {
    if (order == order_)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes (the selection, the current row) are read as message rows before order_
    // changes. After the change they are mapped to those rows' new view positions, so a selection
    // follows its message. An index whose row maps to -1 becomes an invalid index.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> messageRows;
    messageRows.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& index : before)
        messageRows.push_back(MessageRowAt(index.row()));
    order_ = order;
    // Every shown row's position is rewritten; `order` is a permutation of the old order_, so no
    // row drops out.
    for (size_t viewRow = 0; viewRow < order_.size(); ++viewRow)
        position_[static_cast<size_t>(order_[viewRow])] = static_cast<int>(viewRow);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after.push_back(index(ViewRowOf(messageRows[static_cast<size_t>(i)]), before[i].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace varnok
