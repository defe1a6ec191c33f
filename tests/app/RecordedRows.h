// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// A message row sink that keeps what the listing wrote (UTF-8), telling an
// empty cell from one never written.

#include "app/listing/MessageList.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace varnok {

struct TRecordedRow {
    std::array<std::optional<std::string>, MessageColumnCount> Cells;
    std::optional<int> Image;
};

class TRecordedRows : public TMessageRowSink {
  public:
    std::vector<TRecordedRow> Rows;
    int Clears = 0;

    void ClearMessageRows() override {
        ++Clears;
        Rows.clear();
    }
    int AppendMessageRow() override {
        Rows.emplace_back();
        return static_cast<int>(Rows.size()) - 1;
    }
    void SetMessageCell(int row, TMessageColumn column, const std::string& text) override {
        auto& cell = At(row).Cells[static_cast<size_t>(column)];
        EXPECT_FALSE(cell.has_value()) << "cell written twice";
        cell = text;
    }
    void SetMessageImage(int row, int imageIndex) override { At(row).Image = imageIndex; }

  private:
    TRecordedRow& At(int row) {
        EXPECT_GE(row, 0);
        EXPECT_LT(row, static_cast<int>(Rows.size()));
        return Rows.at(static_cast<size_t>(row));
    }
};

} // namespace varnok
