#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: MIT
# Checks that need no test run: the sources are formatted as .clang-format
# says, Qt is included only by the windows (src/app/forms) and the program's
# main, every #include of src/ runs down the layer order
# (tools/check-layers.sh), and clang-tidy finds nothing (.clang-tidy) in the
# sources of src/.
# Usage: tools/lint.sh BUILD-FOLDER   (a configured build with compile_commands.json)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: tools/lint.sh BUILD-FOLDER}
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json: configure the build first" >&2; exit 2; }

mapfile -t sources < <(git ls-files '*.cpp' '*.h' '*.c')
echo "clang-format: ${#sources[@]} files"
clang-format --dry-run -Werror "${sources[@]}"

echo "Qt includes outside the windows"
if grep -rlE '^\s*#\s*include\s*[<"](Q[A-Za-z]+|qt[A-Za-z/]*)' src \
    | grep -vE '^src/app/forms/|^src/app/main\.cpp$'; then
  echo "Qt is included above; only src/app/forms and src/app/main.cpp may include it" >&2
  exit 1
fi

echo "layer order of the includes"
bash tools/check-layers.sh

echo "clang-tidy"
# Only the program's own translation units (not Qt's generated ones).
run-clang-tidy -quiet -p "$build" -j "$(nproc)" "^$(pwd)/src/.*\.cpp$" >"$build/clang-tidy.log" 2>&1 ||
  { sed "s/\x1b\[[0-9;]*m//g" "$build/clang-tidy.log" | grep -E "warning:|error:" -A3 | head -n 200; echo "clang-tidy found the above" >&2; exit 1; }
echo "lint: clean"
