// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// How long the windows go without a turn of the event loop while the fetch
// button retrieves one message with a 100 MB base64 attachment from a private
// Dovecot on loopback (the windows offscreen). A timer of 1 ms marks every
// turn (they come tens of milliseconds apart); each run's longest gap between
// two marks, from the press to the end of the command, is its figure. Google Benchmark's repetitions give the
// median and the maximum over the runs:
//
//   fetch_gap_bench --benchmark_repetitions=5
//
// Argument 1: the windows serviced from the receives too (the program as it
// is); 0: only after read waits that found no data, for comparison.

#include "app/common/SharedValues.h"
#include "app/connect/NetworkWait.h"
#include "app/forms/ConnectionForm.h"
#include "app/forms/MailboxForm.h"
#include "platform/FileUtils.h"
#include "reception/PartDecoderRegistry.h"
#include "reception/ReceptionTestSupport.h"
#include "support/DovecotServer.h"

#include "QuietDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace varnok;

namespace {

using TClock = std::chrono::steady_clock;

constexpr size_t kAttachmentBytes = 100u * 1000 * 1000;

// Started on first use, stopped when the program ends.
struct TServer {
    TDovecotServer Dovecot;
    TServer() {
        Dovecot.Start();
        Dovecot.AddMessage(test::MimeMessage({{"big.bin", test::RandomBytes(kAttachmentBytes, 7)}}));
    }
};

TDovecotServer& Server() {
    static TServer server;
    return server.Dovecot;
}

// One press of the fetch button on the listed message; the longest gap
// between turns of the event loop meanwhile, in milliseconds.
double FetchOnce(bool serviceFromReceives, const std::string& mailDir, std::string& error) {
    TDovecotServer& server = Server();
    TQuietDialogs dialogs;
    TNetworkWait wait;
    TForm2 form2(dialogs, wait);
    TForm1 form1(wait);
    form2.SetMailboxWindow(&form1);
    Form2 = &form2;
    Form1 = &form1;
    if (!serviceFromReceives)
        form1.IdAntiFreeze1->DataIdleTimeOut = INT_MAX;
    MailDir = mailDir;

    std::vector<TClock::time_point> turns;
    bool fetching = false;
    QTimer marker;
    marker.setTimerType(Qt::PreciseTimer);
    marker.setInterval(1);
    QObject::connect(&marker, &QTimer::timeout, [&] {
        if (fetching)
            turns.push_back(TClock::now());
    });
    marker.start();

    // Once the mailbox window shows: tick the message and press the button.
    std::function<void()> fetchWhenShown = [&] {
        if (!form1.isVisible() || form1.Listing()) {
            QTimer::singleShot(10, &form1, fetchWhenShown);
            return;
        }
        form1.SetRowTicked(0, true);
        fetching = true;
        turns.push_back(TClock::now());
        form1.btnChecked->click();
        turns.push_back(TClock::now());
        fetching = false;
    };
    form2.ComboHost->setEditText("127.0.0.1");
    form2.edPort->setText(QString::number(server.Port()));
    form2.ComboUser->setEditText(QString::fromStdString(server.User()));
    form2.edPass->setText(QString::fromStdString(server.Password()));
    form2.show();
    QTimer::singleShot(0, &form1, fetchWhenShown);
    form2.Button1->click();
    marker.stop();
    form2.IdPOP31().CloseSession();
    Form2 = nullptr;
    Form1 = nullptr;

    if (!dialogs.Shown.empty())
        error = (turns.empty() ? "the listing showed: " : "the fetch showed: ") + dialogs.Shown.front();
    else if (form1.btnChecked->text() != QStringLiteral("ГОТОВО"))
        error = "the fetch did not run to its end";
    double longest = 0;
    for (size_t i = 1; i < turns.size(); ++i)
        longest =
            std::max(longest, std::chrono::duration<double, std::milli>(turns[i] - turns[i - 1]).count());
    return longest;
}

void BM_FetchEventLoopGap(benchmark::State& state) {
    RegisterMessageDecoders();
    // The server and its 137 MB message are made before the first run.
    Server();
    const std::filesystem::path savedCwd = std::filesystem::current_path();
    const std::string work = CreateUniqueTempFile("fetch-gap");
    DeleteFile(work);
    std::filesystem::create_directory(work);
    double longest = 0;
    for (auto _ : state) {
        const std::string mailDir = work + "/mail";
        std::filesystem::create_directory(mailDir);
        std::string error;
        longest = std::max(longest, FetchOnce(state.range(0) != 0, mailDir, error));
        std::filesystem::current_path(savedCwd);
        std::filesystem::remove_all(mailDir);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    std::filesystem::remove_all(work);
    state.counters["max_gap_ms"] = longest;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kAttachmentBytes));
}
BENCHMARK(BM_FetchEventLoopGap)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("max",
                        [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
    ->UseRealTime();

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
