// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Filling the mailbox window's list (offscreen) as the listing does: a row
// per message, appended and filled cell by cell. The time per row must not
// grow with the number of rows already there.

#include "app/connect/NetworkWait.h"
#include "app/forms/MailboxForm.h"

#include <QApplication>
#include <QTableView>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace varnok;

namespace {

struct TRowTexts {
    std::string From, To, Subject, Date, Size, ContentType;
};

std::vector<TRowTexts> MakeRows(int count) {
    std::vector<TRowTexts> rows;
    rows.reserve(static_cast<size_t>(count));
    for (int i = 1; i <= count; ++i)
        // The cells are UTF-8, as the listing writes them.
        rows.push_back({"Петр  <sender" + std::to_string(i) + "@example.org>", "Аня  <anna@example.org>",
                        "Письмо " + std::to_string(i) + " 🎉", "Tue, 01 Aug 2023 10:00:00 +0300",
                        std::to_string(1000 + i), "text/plain; charset=utf-8"});
    return rows;
}

void Fill(TForm1& form, const std::vector<TRowTexts>& rows) {
    form.ClearMessageRows();
    for (const TRowTexts& r : rows) {
        const int row = form.AppendMessageRow();
        form.SetMessageCell(row, TMessageColumn::From, r.From);
        form.SetMessageImage(row, ImageListed);
        form.SetMessageCell(row, TMessageColumn::To, r.To);
        form.SetMessageCell(row, TMessageColumn::Subject, r.Subject);
        form.SetMessageCell(row, TMessageColumn::Date, r.Date);
        form.SetMessageCell(row, TMessageColumn::Size, r.Size);
        form.SetMessageCell(row, TMessageColumn::ContentType, r.ContentType);
    }
}

// The listing fills the hidden window.
void BM_FillHiddenList(benchmark::State& state) {
    TNetworkWait wait;
    TForm1 form(wait);
    const auto rows = MakeRows(static_cast<int>(state.range(0)));
    for (auto _ : state)
        Fill(form, rows);
    if (form.viewZAgl->model()->rowCount() != state.range(0))
        state.SkipWithError("wrong row count");
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FillHiddenList)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Filling, then showing the window with its first paint, as the connect
// command does.
void BM_FillAndShow(benchmark::State& state) {
    TNetworkWait wait;
    TForm1 form(wait);
    const auto rows = MakeRows(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Fill(form, rows);
        form.show();
        QApplication::processEvents();
        form.viewZAgl->viewport()->repaint();
        form.hide();
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FillAndShow)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
