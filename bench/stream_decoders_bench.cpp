// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Throughput of the line decoders as reception drives them: one Decode call
// per received line. The base64 figures stand beside `base64 -d` of the same
// text into a file on the same disk. MB/s counts decoded bytes throughout.

#include "platform/FileUtils.h"
#include "platform/Streams.h"
#include "reception/Base64Decoder.h"
#include "reception/QuotedPrintableDecoder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace varnok;

namespace {

constexpr size_t kAttachmentBytes = 100 * 1000 * 1000;
constexpr size_t kTextBytes = 20 * 1000 * 1000;

// Encoded text as received: lines of 76 characters, each ended by CR LF, and
// the lines without their breaks as the decoder is handed them.
struct TEncoded {
    std::string text;
    std::vector<std::string_view> lines;
    size_t decodedSize = 0;
};

void SplitLines(TEncoded& e) {
    for (size_t pos = 0; pos < e.text.size();) {
        size_t eol = e.text.find("\r\n", pos);
        e.lines.emplace_back(e.text.data() + pos, eol - pos);
        pos = eol + 2;
    }
}

const TEncoded& Base64Attachment() {
    static const TEncoded encoded = [] {
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::mt19937_64 rng(42);
        TEncoded e;
        e.decodedSize = kAttachmentBytes;
        e.text.reserve(kAttachmentBytes / 57 * 78 + 80);
        std::string line;
        for (size_t done = 0; done < kAttachmentBytes; done += 3) {
            uint64_t v = rng() & 0xffffff;
            size_t n = std::min<size_t>(3, kAttachmentBytes - done);
            char quad[4] = {alphabet[v >> 18 & 63], alphabet[v >> 12 & 63], alphabet[v >> 6 & 63],
                            alphabet[v & 63]};
            if (n < 3)
                quad[3] = '=';
            if (n < 2)
                quad[2] = '=';
            line.append(quad, 4);
            if (line.size() == 76 || done + 3 >= kAttachmentBytes) {
                e.text += line;
                e.text += "\r\n";
                line.clear();
            }
        }
        SplitLines(e);
        return e;
    }();
    return encoded;
}

// Windows-1251 prose: every letter above 127 is escaped, lines of at most 76
// characters with soft breaks, a hard break every few lines.
const TEncoded& QuotedPrintableText() {
    static const TEncoded encoded = [] {
        static const char hex[] = "0123456789ABCDEF";
        std::mt19937 rng(7);
        TEncoded e;
        std::string line;
        size_t lineNo = 0;
        while (e.decodedSize < kTextBytes) {
            int r = static_cast<int>(rng() % 100);
            std::string piece;
            if (r < 12)
                piece = " ";
            else if (r < 70)
                piece = {'=', hex[0xE0 >> 4], hex[(rng() % 16)]}; // а..п
            else
                piece = std::string(1, static_cast<char>('a' + rng() % 26));
            if (line.size() + piece.size() > 75) {
                bool hard = ++lineNo % 4 == 0 && line.back() != ' ';
                e.text += line + (hard ? "\r\n" : "=\r\n");
                e.decodedSize += hard ? 2 : 0;
                line.clear();
            }
            line += piece;
            e.decodedSize += 1;
        }
        e.text += line + "\r\n";
        SplitLines(e);
        return e;
    }();
    return encoded;
}

std::string OutputPath(const char* name) {
    return "/tmp/varnok-bench-" + std::to_string(::getpid()) + name;
}

void BM_Base64LinesToFile(benchmark::State& state) {
    const TEncoded& e = Base64Attachment();
    const std::string path = OutputPath(".bin");
    for (auto _ : state) {
        TFileStream file(path, TFileMode::Create);
        TIdDecoderMIME decoder;
        for (std::string_view line : e.lines)
            decoder.Decode(line, file);
        file.Flush();
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * e.decodedSize));
}

void BM_Base64LinesToMemory(benchmark::State& state) {
    const TEncoded& e = Base64Attachment();
    for (auto _ : state) {
        TMemoryStream memory;
        TIdDecoderMIME decoder;
        for (std::string_view line : e.lines)
            decoder.Decode(line, memory);
        benchmark::DoNotOptimize(memory.DataString().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * e.decodedSize));
}

// The reference: coreutils decoding the same text (LF lines) from a file
// into a file. Timed in real time, as the work happens in the child process.
void BM_Base64DashD(benchmark::State& state) {
    const TEncoded& e = Base64Attachment();
    const std::string input = OutputPath(".b64");
    const std::string output = OutputPath(".out");
    // base64 takes LF line ends only.
    std::string lfText;
    lfText.reserve(e.text.size());
    for (std::string_view line : e.lines)
        lfText.append(line).push_back('\n');
    WriteWholeFile(input, lfText);
    lfText = std::string();
    const std::string command = "base64 -d '" + input + "' > '" + output + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("base64 -d failed");
            break;
        }
    }
    std::remove(input.c_str());
    std::remove(output.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * e.decodedSize));
}

void BM_QuotedPrintableLinesToMemory(benchmark::State& state) {
    const TEncoded& e = QuotedPrintableText();
    std::string withBreak;
    for (auto _ : state) {
        TMemoryStream memory;
        TIdDecoderQuotedPrintable decoder;
        // The part decoder hands each line over with CR LF appended.
        for (std::string_view line : e.lines) {
            withBreak.assign(line);
            withBreak += "\r\n";
            decoder.Decode(withBreak, memory);
        }
        benchmark::DoNotOptimize(memory.DataString().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * e.decodedSize));
}

} // namespace

BENCHMARK(BM_Base64LinesToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Base64DashD)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Base64LinesToMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_QuotedPrintableLinesToMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
