// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Throughput of line reading over loopback: a message of many lines, as a
// retrieval brings them, read with ReadLine.

#include "platform/TcpLineConnection.h"
#include "support/ScriptedPop3Server.h"

#include <benchmark/benchmark.h>

using namespace varnok;

static void BM_ReadLineLoopback(benchmark::State& state) {
    const size_t lineLength = static_cast<size_t>(state.range(0));
    const size_t totalBytes = 32u << 20;
    const std::string line = std::string(lineLength, 'q') + "\r\n";
    std::string data;
    // Appending whole lines overshoots 32 MiB by less than one line; with 76 characters a line is
    // 78 bytes, and 430186 lines make 33554508 bytes.
    data.reserve(totalBytes + line.size());
    while (data.size() < totalBytes)
        data += line;
    // Exact, as data holds only whole lines, so the loop reads every line the server sends.
    const size_t lines = data.size() / line.size();
    for (auto _ : state) {
        // Server start, connect and close stay outside the timing, so only the reads are measured.
        state.PauseTiming();
        TScriptedPop3Server server;
        server.Send(data).Close();
        server.Start();
        TIdTCPClient client;
        client.Host = "127.0.0.1";
        client.Port = server.Port();
        client.OpenTcp(-1);
        state.ResumeTiming();
        size_t bytes = 0;
        for (size_t i = 0; i < lines; ++i)
            bytes += client.ReadLine().size();
        benchmark::DoNotOptimize(bytes);
        state.PauseTiming();
        client.CloseTcp();
        state.ResumeTiming();
    }
    // Counted from data, line ends included, not from the summed sizes of the lines read.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_ReadLineLoopback)->Arg(76)->Arg(998)->Arg(16000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
