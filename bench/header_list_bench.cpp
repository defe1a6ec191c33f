// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Folding and unfolding of long header values: the time must grow with the
// value's length, not with its square (a 200 KB value about twice as long as
// a 100 KB one). Each benchmark reports its fitted complexity.

#include "message/HeaderList.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <malloc.h>
#include <string>

using namespace varnok;

namespace {

// Short words separated by blanks and now and then ", ", so folding finds a
// break point every few characters.
std::string Words(size_t size) {
    std::string s;
    s.reserve(size + 16);
    for (size_t i = 0; s.size() < size; ++i) {
        if (i)
            s += i % 5 ? " " : ", ";
        s.append(1 + i % 9, static_cast<char>('a' + i % 26));
    }
    s.resize(size);
    return s;
}

TIdHeaderList Block() {
    TIdHeaderList list;
    list.Add("Received: from a by b");
    list.Add("Subject: old");
    list.Add("To: a@b.c");
    return list;
}

void Fold(benchmark::State& state) {
    const std::string value = Words(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        TIdHeaderList list = Block();
        list.SetValueOf("Subject", value);
        benchmark::DoNotOptimize(list.Count());
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Replacing a folded header removes its old continuation entries and inserts
// the new ones in the middle of the list.
void Refold(benchmark::State& state) {
    const std::string value = Words(static_cast<size_t>(state.range(0)));
    TIdHeaderList list = Block();
    list.SetValueOf("Subject", value);
    for (auto _ : state) {
        list.SetValueOf("Subject", value);
        benchmark::DoNotOptimize(list.Count());
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void Unfold(benchmark::State& state) {
    TIdHeaderList list = Block();
    list.SetValueOf("Subject", Words(static_cast<size_t>(state.range(0))));
    list.SetValueOf("X-Last", "x"); // the lookup scans past the folded header
    for (auto _ : state) {
        std::string value = list.ValueOf("Subject");
        benchmark::DoNotOptimize(value.data());
        std::string last = list.ValueOf("x-last");
        benchmark::DoNotOptimize(last.data());
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// A value with no break point stays one entry; the scan still walks it once.
void FoldWithoutBreak(benchmark::State& state) {
    const std::string value(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        TIdHeaderList list = Block();
        list.SetValueOf("Subject", value);
        benchmark::DoNotOptimize(list.ValueOf("Subject").size());
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// 25, 50, 100, 200 and 400 KB.
void Sizes(benchmark::internal::Benchmark* b) {
    for (int kb = 25; kb <= 400; kb *= 2)
        b->Arg(kb << 10);
}

} // namespace

BENCHMARK(Fold)->Apply(Sizes)->Complexity(benchmark::oN);
BENCHMARK(Refold)->Apply(Sizes)->Complexity(benchmark::oN);
BENCHMARK(Unfold)->Apply(Sizes)->Complexity(benchmark::oN);
BENCHMARK(FoldWithoutBreak)->Apply(Sizes)->Complexity(benchmark::oN);

// glibc serves blocks above 128 KB from fresh mappings and hands freed memory
// back to the system, so a loop that builds and drops large values pays page
// faults for every byte above that size, a step that hides the algorithm's
// own growth. Keeping the memory makes the figures compare like with like;
// --default_malloc runs with the allocator's defaults.
int main(int argc, char** argv) {
    bool defaultMalloc = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--default_malloc") == 0) {
            defaultMalloc = true;
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    if (!defaultMalloc) {
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
