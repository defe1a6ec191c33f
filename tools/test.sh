#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and runs every test: unit, GUI (offscreen)
# and the integration tests against a private Dovecot POP3 server on loopback.
# Usage: tools/test.sh [build-folder] [extra CMake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh test
dir=${1:-build}
shift || true
# A folder tools/run.sh set up has the tests off.
bash tools/build.sh "$dir" -DVARNOK_TESTS=ON "$@"
# Each test runs in a process of its own, two at a time unless
# CTEST_PARALLEL_LEVEL says otherwise; `ctest -L unit` needs no Dovecot.
QT_QPA_PLATFORM=offscreen ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"${CTEST_PARALLEL_LEVEL:-2}"
