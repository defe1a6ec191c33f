// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Address parsing and encoded-word decoding of long header values: the time
// must grow with the value's length, not with its square (a 200 KB value
// about twice as long as a 100 KB one). Each shape is one argument family;
// each benchmark reports its fitted complexity.

#include "message/EmailAddress.h"
#include "message/EncodedWords.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace varnok;

namespace {

std::string Repeat(std::string_view piece, size_t size) {
    std::string s;
    s.reserve(size + piece.size());
    while (s.size() < size)
        s += piece;
    s.resize(size);
    return s;
}

// Address list shapes.
enum TListShape { ManyAddresses, QuotedNames, Groups, OneLongComment, AngleRuns };

std::string ListValue(int shape, size_t size) {
    switch (shape) {
    case ManyAddresses:
        return Repeat("Ivan Petrov <ivan.petrov@mail.example.ru>, ", size);
    case QuotedNames:
        return Repeat("\"Petrov, Ivan \\\"the boss\\\"\" <ivan@mail.ru>, ", size);
    case Groups:
        return Repeat("team: a@b.c, (note, here) d@e.f; ", size);
    case OneLongComment:
        return "a@b.c (" + Repeat("(nested \\) comment) ", size) + ")";
    default: // one item: a name trimmed again at every "<"
        return Repeat("x <> ", size);
    }
}

void ParseAddressList(benchmark::State& state, int shape) {
    const std::string value = ListValue(shape, static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        TIdEMailAddressList list;
        ParseAddresses(list, value);
        benchmark::DoNotOptimize(list.Count());
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// One address item whose text is the whole value.
void ParseOneAddress(benchmark::State& state, int shape) {
    const std::string value = ListValue(shape, static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        TIdEMailAddressItem item;
        try {
            item.SetText(value);
        } catch (const EIdEmailParseError&) {
        }
        benchmark::DoNotOptimize(item.Address().size());
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Header value shapes for the decoder.
enum TWordShape { ManyWords, MixedCharsets, OneLongWord, UnclosedWords, DecodedLooksEncoded };

std::string WordsValue(int shape, size_t size) {
    switch (shape) {
    case ManyWords:
        return Repeat("=?windows-1251?Q?=CF=F0=E8=E2=E5=F2?= =?ISO-8859-5?B?v+DY0tXi?= ", size);
    case MixedCharsets:
        return Repeat("=?koi8-r?B?8NLJ18XU?= text =?WINDOWS-1251?Q?=C0_b?= =?utf-8?Q?x?= ", size);
    case OneLongWord:
        return "=?ISO-8859-1?B?" + Repeat("z/Do4uXy", size) + "?=";
    case UnclosedWords:
        return Repeat("=?ISO-8859-1?Q?x =?WINDOWS-1251?B?y ", size);
    default: // every word decodes to text that looks like another word
        return Repeat("=?ISO-8859-1?Q?=3D=3FWINDOWS-1251=3FQ=3Fx=3F=3D?= ", size);
    }
}

void DecodeWords(benchmark::State& state, int shape) {
    const std::string value = WordsValue(shape, static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeHeaderWords(value));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Cyrillic words with an ASCII word now and then, folded into many lines.
void EncodeWords(benchmark::State& state, char letter) {
    const std::string value =
        Repeat("\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0 hello ", static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeHeaderWords(value, "", letter, TTransfer::bit8, "windows-1251"));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

constexpr int64_t k100K = 100 * 1024;
constexpr int64_t k200K = 200 * 1024;

} // namespace

// Each shape is its own family, so the complexity fit compares one shape at
// 100 KB and 200 KB.
#define SIZES ->Arg(k100K)->Arg(k200K)->Complexity(benchmark::oN)

BENCHMARK_CAPTURE(ParseAddressList, many_addresses, ManyAddresses) SIZES;
BENCHMARK_CAPTURE(ParseAddressList, quoted_names, QuotedNames) SIZES;
BENCHMARK_CAPTURE(ParseAddressList, groups, Groups) SIZES;
BENCHMARK_CAPTURE(ParseAddressList, one_long_comment, OneLongComment) SIZES;
BENCHMARK_CAPTURE(ParseAddressList, angle_runs, AngleRuns) SIZES;
BENCHMARK_CAPTURE(ParseOneAddress, many_addresses, ManyAddresses) SIZES;
BENCHMARK_CAPTURE(ParseOneAddress, quoted_names, QuotedNames) SIZES;
BENCHMARK_CAPTURE(ParseOneAddress, one_long_comment, OneLongComment) SIZES;
BENCHMARK_CAPTURE(ParseOneAddress, angle_runs, AngleRuns) SIZES;
BENCHMARK_CAPTURE(DecodeWords, many_words, ManyWords) SIZES;
BENCHMARK_CAPTURE(DecodeWords, mixed_charsets, MixedCharsets) SIZES;
BENCHMARK_CAPTURE(DecodeWords, one_long_word, OneLongWord) SIZES;
BENCHMARK_CAPTURE(DecodeWords, unclosed_words, UnclosedWords) SIZES;
BENCHMARK_CAPTURE(DecodeWords, decoded_looks_encoded, DecodedLooksEncoded) SIZES;
BENCHMARK_CAPTURE(EncodeWords, q, 'Q') SIZES;
BENCHMARK_CAPTURE(EncodeWords, b, 'B') SIZES;

BENCHMARK_MAIN();
