// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The MIME part decoder on its own: a part read from an in-memory source into
// a sink that drops the bytes, so the figures show the decoder's per-line
// cost. Throughput should stay flat as the part grows (MB/s counts the
// received text), and a header folded over many lines should cost in
// proportion to its lines.

#include "platform/Streams.h"
#include "reception/LineSource.h"
#include "reception/MimePartDecoder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

using namespace varnok;

namespace {

class TNullStream : public TStream {
  public:
    void Write(const void*, size_t count) override { written += count; }
    size_t Read(void*, size_t) override { return 0; }
    int64_t Size() const override { return 0; }
    int64_t Position() const override { return 0; }
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
    using TStream::Write;

    size_t written = 0;
};

// Reads a text in place, so the timed loop copies nothing before the decoder.
class TTextStream : public TStream {
  public:
    explicit TTextStream(const std::string& text) : text_(text) {}
    void Write(const void*, size_t) override {}
    size_t Read(void* buffer, size_t count) override {
        const size_t n = std::min(count, text_.size() - position_);
        std::memcpy(buffer, text_.data() + position_, n);
        position_ += n;
        return n;
    }
    int64_t Size() const override { return static_cast<int64_t>(text_.size()); }
    int64_t Position() const override { return static_cast<int64_t>(position_); }
    int64_t Seek(int64_t, TSeekOrigin) override { return static_cast<int64_t>(position_); }
    using TStream::Write;

  private:
    const std::string& text_;
    size_t position_ = 0;
};

// A part of about `bytes` of received text: its header, `body` lines, and the
// closing boundary.
std::string PartText(const std::string& header, size_t bytes, bool base64) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 rng(7);
    std::string text = header + "\r\n";
    text.reserve(bytes + 200);
    while (text.size() < bytes) {
        for (int i = 0; i < 76; ++i)
            text += base64 ? alphabet[rng() & 63] : static_cast<char>('a' + rng() % 26);
        if (!base64)
            text += "=3D=";
        text += "\r\n";
    }
    text += "--B--\r\n";
    return text;
}

void ReadPart(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        TIdMessage message;
        message.BoundaryStack().PushBoundary("B");
        TTextStream input(text);
        TIdStreamLineSource source(input);
        TIdMessageDecoderMIME decoder(message);
        decoder.SetLineSource(source);
        decoder.ReadPartHeader();
        TNullStream sink;
        bool messageEnd = false;
        benchmark::DoNotOptimize(decoder.ReadPartBody(sink, messageEnd));
        benchmark::DoNotOptimize(sink.written);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_Base64Part(benchmark::State& state) {
    const std::string text = PartText("Content-Type: application/octet-stream\r\n"
                                      "Content-Transfer-Encoding: base64\r\n",
                                      static_cast<size_t>(state.range(0)) << 20, true);
    ReadPart(state, text);
}
BENCHMARK(BM_Base64Part)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_QuotedPrintablePart(benchmark::State& state) {
    const std::string text = PartText("Content-Type: text/plain\r\n"
                                      "Content-Transfer-Encoding: quoted-printable\r\n",
                                      static_cast<size_t>(state.range(0)) << 20, false);
    ReadPart(state, text);
}
BENCHMARK(BM_QuotedPrintablePart)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

// One header folded over `lines` continuation lines.
void BM_FoldedHeader(benchmark::State& state) {
    std::string text = "Content-Type: text/plain;\r\n";
    for (int64_t i = 0; i < state.range(0); ++i)
        text += "\tx-parameter-" + std::to_string(i) + "=value;\r\n";
    text += "\r\n--B--\r\n";
    ReadPart(state, text);
}
BENCHMARK(BM_FoldedHeader)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// An attachment's name as Thunderbird writes a long one: an encoded word in
// the Content-Type, the same name in RFC 2231 pieces in the disposition. The
// name is read once per part; beside a part's lines it should not show.
void BM_ClassifyNamedPart(benchmark::State& state) {
    const std::string word = "=?UTF-8?B?0JTQvtCz0L7QstC+0YAg0L/QvtGB0YLQsNCy0LrQuCDihJYgMTIucGRm?=";
    const std::string contentType = "application/pdf; name=\"" + word + "\"";
    const std::string disposition =
        "attachment; filename*0*=UTF-8''%D0%94%D0%BE%D0%B3%D0%BE%D0%B2%D0%BE%D1%80%20;"
        " filename*1*=%D0%BF%D0%BE%D1%81%D1%82%D0%B0%D0%B2%D0%BA%D0%B8%20;"
        " filename*2*=%E2%84%96%2012.pdf; size=37000";
    TIdMessage message;
    for (auto _ : state) {
        TIdMessageDecoderMIME decoder(message);
        decoder.ClassifyPart(contentType, disposition);
        benchmark::DoNotOptimize(decoder.PartFileName());
    }
}
BENCHMARK(BM_ClassifyNamedPart)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
