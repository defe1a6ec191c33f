#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for a while over its corpus, its
# seeds and the reception fixtures (with tests/fuzz/<name>.dict when there is
# one). A crash or a failed check fails the run and leaves the input in
# <build>/artifacts.
# Usage: tools/fuzz.sh [seconds per target (60)] [build folder (build-fuzz)] [target names...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
dir=${2:-build-fuzz}
shift $(($# < 2 ? $# : 2))

bash tools/install-deps.sh test

cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=None \
  -DVARNOK_FUZZ=ON -DVARNOK_GUI=OFF -DVARNOK_TESTS=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" --target varnok_fuzzers

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in tests/fuzz/*_fuzz.cpp; do
    name=$(basename "$src" _fuzz.cpp)
    targets+=("$name")
  done
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$dir/artifacts" "$dir/logs"
for name in "${targets[@]}"; do
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus"
  seeds=(tests/reception/fixtures)
  [ -d "tests/fuzz/seeds/$name" ] && seeds+=("tests/fuzz/seeds/$name")
  options=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1
    -artifact_prefix="$dir/artifacts/$name-")
  [ -f "tests/fuzz/$name.dict" ] && options+=(-dict="tests/fuzz/$name.dict")
  log="$dir/logs/$name.log"
  if ! "$dir/tests/fuzz/fuzz_$name" "${options[@]}" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz_$name failed; the input is in $dir/artifacts" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "fuzz_$name: ${runs:-?} runs in ${seconds} s, no failure"
done
