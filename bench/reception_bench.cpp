// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Reception without the network: a message read from memory through the
// header and body readers, its base64 attachment decoded into a temporary
// file, beside `base64 -d` of the same attachment text into a file in the
// same folder. Also many small parts, whose cost per part must stay flat.
//
//   reception_bench --benchmark_filter=Attachment   (100 MB; TMPDIR picks the folder)

#include "message/Message.h"
#include "platform/FileUtils.h"
#include "platform/Streams.h"
#include "reception/LineSource.h"
#include "reception/MessageClient.h"
#include "reception/PartDecoderRegistry.h"
#include "reception/ReceptionTestSupport.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>

extern char** environ;

using namespace varnok;

namespace {

constexpr size_t kAttachmentBytes = 100u * 1000 * 1000;

std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::string s(n, '\0');
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const uint64_t v = rng();
        for (int k = 0; k < 8; ++k)
            s[i + static_cast<size_t>(k)] = static_cast<char>(v >> (8 * k));
    }
    for (; i < n; ++i)
        s[i] = static_cast<char>(rng());
    return s;
}

const std::string kBoundary = "=_bench_b0undary";

std::string MessageHead() {
    return "From: sender@example.org\r\nTo: rcpt@example.org\r\nSubject: bench\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"" +
           kBoundary + "\"\r\n\r\npreamble\r\n";
}

std::string PartHead(const std::string& name) {
    return "--" + kBoundary + "\r\nContent-Type: application/octet-stream; name=\"" + name +
           "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" + name +
           "\"\r\n\r\n";
}

// The big message as a server sends it, and its attachment text alone.
struct TBigMessage {
    std::string attachmentText;
    TMemoryStream wire;

    TBigMessage() {
        attachmentText = test::Base64Lines(RandomBytes(kAttachmentBytes, 1));
        wire.Write(MessageHead() + PartHead("big.bin"));
        wire.Write(attachmentText);
        wire.Write("--" + kBoundary + "--\r\n.\r\n");
    }
};

TBigMessage& BigMessage() {
    static TBigMessage m;
    return m;
}

void Receive(TStream& wire, TIdMessage& msg) {
    wire.Seek(0, TSeekOrigin::Beginning);
    TIdStreamLineSource source(wire);
    TIdMessageClient client;
    client.SetLineInput(&source);
    if (client.ReceiveMsgHeader(msg, "").empty())
        client.ReceiveMsgBody(msg, ".");
}

void BM_AttachmentReception(benchmark::State& state) {
    RegisterMessageDecoders();
    TBigMessage& big = BigMessage();
    for (auto _ : state) {
        TIdMessage msg;
        Receive(big.wire, msg);
        if (msg.MessageParts().Count() != 1) {
            state.SkipWithError("expected one attachment");
            break;
        }
        state.PauseTiming();
        msg.Clear(); // deletes the temporary file
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kAttachmentBytes));
}
BENCHMARK(BM_AttachmentReception)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// `base64 -d` of the attachment text, into a file in the same folder.
void BM_AttachmentBase64Tool(benchmark::State& state) {
    TBigMessage& big = BigMessage();
    const std::string input = CreateUniqueTempFile("bench-in");
    const std::string output = CreateUniqueTempFile("bench-out");
    // The same text with the line ends of a Linux file; base64 -d takes no CR.
    std::string lfText;
    lfText.reserve(big.attachmentText.size());
    for (char c : big.attachmentText)
        if (c != '\r')
            lfText += c;
    WriteWholeFile(input, lfText);
    const std::string command = "base64 -d < '" + input + "' > '" + output + "'";
    for (auto _ : state) {
        pid_t pid = 0;
        const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
        if (posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            state.SkipWithError("cannot start base64");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("base64 -d failed");
            break;
        }
        state.PauseTiming();
        DeleteFile(output);
        state.ResumeTiming();
    }
    DeleteFile(input);
    DeleteFile(output);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kAttachmentBytes));
}
BENCHMARK(BM_AttachmentBase64Tool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Many small parts, alternating text parts and attachments of a few lines:
// the time per part must not grow with the number of parts.
void BM_ManySmallParts(benchmark::State& state) {
    RegisterMessageDecoders();
    const int parts = static_cast<int>(state.range(0));
    TMemoryStream wire;
    wire.Write(MessageHead());
    const std::string attachment = test::Base64Lines(RandomBytes(300, 2));
    for (int i = 0; i < parts; ++i) {
        std::string part = "--";
        part += kBoundary;
        if (i % 2 == 0) {
            part += "\r\nContent-Type: text/plain\r\n\r\nline one of part ";
            part += std::to_string(i);
            part += "\r\nline two\r\n";
        } else {
            std::string name = std::to_string(i);
            name += ".bin";
            part = PartHead(name) + attachment;
        }
        wire.Write(part);
    }
    wire.Write("--" + kBoundary + "--\r\n.\r\n");
    for (auto _ : state) {
        TIdMessage msg;
        Receive(wire, msg);
        if (msg.MessageParts().Count() != parts) {
            state.SkipWithError("wrong number of parts");
            break;
        }
        state.PauseTiming();
        msg.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * parts);
    state.SetComplexityN(parts);
}
BENCHMARK(BM_ManySmallParts)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
