// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The mailbox window's rows as a table model: one compact record a message
// (its six texts, its tick, its icon, the keys it sorts by), no item object
// a cell. Two orders meet here: the listing's (row i is message i + 1, what
// the fetch and the menu address) and the view's, which the user sorts by
// clicking a heading. Rows the listing appends reach the view in batches
// (ShowAppended), so that a long listing costs the view one insertion a
// batch instead of one a row.

#include "app/listing/MessageRowSink.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace varnok {

class TMessageTableModel final : public QAbstractTableModel {
    Q_OBJECT

  public:
    explicit TMessageTableModel(QObject* parent = nullptr);

    // Row icons by index (ImageListed, ImageFetched).
    void SetIcons(QList<QIcon> icons) { icons_ = std::move(icons); }

    // Rows in the listing's order; a new row has no texts, no icon, no tick.
    void Clear();
    int Append();
    [[nodiscard]] int MessageRows() const { return static_cast<int>(rows_.size()); }
    void SetCell(int row, TMessageColumn column, const std::string& text);
    [[nodiscard]] const std::string& Cell(int row, TMessageColumn column) const;
    void SetImage(int row, int imageIndex);
    [[nodiscard]] int Image(int row) const;
    void SetTicked(int row, bool ticked);
    [[nodiscard]] bool Ticked(int row) const;
    // The size cell as a number; -1 when it holds none.
    [[nodiscard]] int64_t Size(int row) const;

    // Rows appended since the last call join the view (at its end while it is
    // sorted; SortAgain puts them in their places).
    void ShowAppended();
    [[nodiscard]] bool HasHiddenRows() const { return order_.size() < rows_.size(); }
    // The message row shown at a view row, and back; -1 for a row the view
    // does not show yet.
    [[nodiscard]] int MessageRowAt(int viewRow) const;
    [[nodiscard]] int ViewRowOf(int messageRow) const;
    // The order the user last chose again, over every shown row.
    void SortAgain();

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Dates by their time, sizes as numbers, texts as the user's language
    // orders them; equal keys keep the listing's order. A column of -1 is the
    // listing's order itself.
    void sort(int column, Qt::SortOrder order) override;

  private:
    struct TRow {
        std::array<std::string, MessageColumnCount> Cells;
        // The sort keys of the date and size cells.
        double Date = 0;
        int64_t Size = -1;
        int8_t Image = -1;
        bool Ticked = false;
    };

    // Reorders order_ and moves the view's persistent indexes (selection,
    // current row) with their rows.
    void Reorder(const std::vector<int>& order);
    void EmitRowChanged(int row, int firstColumn, int lastColumn);

    std::vector<TRow> rows_;
    // View row -> message row, for the rows the view shows.
    std::vector<int> order_;
    // Message row -> view row; -1 while not shown.
    std::vector<int> position_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    QList<QIcon> icons_;
};

} // namespace varnok
