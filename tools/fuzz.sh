#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: MIT
# Builds the fuzz targets of tests/fuzz with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for a while over its corpus, its
# seeds, the reception fixtures and the inputs that once broke it (with
# tests/fuzz/<name>.dict when there is one). A crash or a failed check fails
# the run and leaves the input in <build>/artifacts; once fixed, the input goes
# into tests/fuzz/crashes/<name>/, which the ordinary test run replays
# (fuzz_replay.<name>).
# Targets run side by side, one per processor.
# Usage: tools/fuzz.sh [seconds per target (60)] [build folder (build-fuzz)] [target names...]
#   FUZZ_CMAKE_ARGS="-DVARNOK_WERROR=ON ..." adds CMake arguments
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
dir=${2:-build-fuzz}
shift $(($# < 2 ? $# : 2))

bash tools/install-deps.sh test

# The same build gives the command-line program without the windows, so CI
# also sees that the code builds with clang and without Qt.
# shellcheck disable=SC2086
cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=None \
  -DVARNOK_FUZZ=ON -DVARNOK_GUI=OFF -DVARNOK_TESTS=OFF ${FUZZ_CMAKE_ARGS:-} >/dev/null
cmake --build "$dir" -j"$(nproc)"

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

# Runs one target; its exit status says whether it stayed clean.
fuzz_one() {
  local name=$1 corpus="$dir/corpus/$1" log="$dir/logs/$1.log"
  mkdir -p "$corpus"
  local seeds=(tests/reception/fixtures)
  [ -d "tests/fuzz/seeds/$name" ] && seeds+=("tests/fuzz/seeds/$name")
  [ -d "tests/fuzz/crashes/$name" ] && seeds+=("tests/fuzz/crashes/$name")
  local options=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1
    -artifact_prefix="$dir/artifacts/$name-")
  [ -f "tests/fuzz/$name.dict" ] && options+=(-dict="tests/fuzz/$name.dict")
  "$dir/tests/fuzz/fuzz_$name" "${options[@]}" "$corpus" "${seeds[@]}" >"$log" 2>&1
}

# One target per processor at a time.
declare -A running=()
failed=()
collect() { # waits for one target to end and reports it
  local pid status=0 name
  wait -n -p pid || status=$?
  name=${running[$pid]}
  unset "running[$pid]"
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$dir/logs/$name.log"
    echo "fuzz_$name failed; the input is in $dir/artifacts" >&2
    failed+=("$name")
    return
  fi
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/logs/$name.log")
  echo "fuzz_$name: ${runs:-?} runs in ${seconds} s, no failure"
}
for name in "${targets[@]}"; do
  [ ${#running[@]} -lt "$(nproc)" ] || collect
  fuzz_one "$name" &
  running[$!]=$name
done
while [ ${#running[@]} -gt 0 ]; do collect; done
[ ${#failed[@]} -eq 0 ] || exit 1
