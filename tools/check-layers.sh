#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: MIT
# Checks that every #include "folder/File.h" in src/ runs down the layer
# order, never up. Layers, lowest first:
#   platform < decode < message < reception < pop3 < app < forms | cli
# A file may include its own layer and the ones below it. The windows
# (src/app/forms, with the window program's src/app/main.cpp) and the
# command-line program (src/cli) both sit on app, side by side: neither
# includes the other. An include must name its folder ("platform/Foo.h"),
# so that its layer shows.
# Prints each offending file:line with the rule it breaks; exits 1 then.
# Usage: tools/check-layers.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# Tracked files and new ones not yet added, so a file is checked before its
# first commit.
# shellcheck disable=SC2016 # the $ in the program are awk's
git ls-files --cached --others --exclude-standard -z -- 'src/*.cpp' 'src/*.h' |
  xargs -0 -r awk '
    BEGIN {
      rank["platform"] = 1; rank["decode"] = 2; rank["message"] = 3; rank["reception"] = 4
      rank["pop3"] = 5; rank["app"] = 6; rank["forms"] = 7; rank["cli"] = 7
      order = "platform < decode < message < reception < pop3 < app < forms | cli"
      bad = 0
    }
    # The layer of a path below src/ ("app/forms/X.h", "pop3/Y.cpp"); "" for
    # a folder outside the order.
    function layer(path, parts) {
      if (path ~ /^app\/forms\// || path == "app/main.cpp") return "forms"
      split(path, parts, "/")
      return (parts[1] in rank) ? parts[1] : ""
    }
    FNR == 1 {
      own = substr(FILENAME, 5)
      mine = layer(own)
    }
    /^[ \t]*#[ \t]*include[ \t]*"/ {
      target = $0
      sub(/^[ \t]*#[ \t]*include[ \t]*"/, "", target)
      sub(/".*/, "", target)
      if (mine == "") next
      if (target !~ /\//) {
        printf "%s:%d: #include \"%s\" names no folder; write it as \"<layer>/%s\"\n", FILENAME, FNR, target, target
        bad = 1
        next
      }
      theirs = layer(target)
      if (theirs == "") next
      if (rank[theirs] > rank[mine]) {
        printf "%s:%d: %s may not include %s (%s is above it: %s)\n", FILENAME, FNR, mine, target, theirs, order
        bad = 1
      } else if (rank[theirs] == rank[mine] && theirs != mine) {
        printf "%s:%d: %s may not include %s (%s and %s sit side by side on app)\n", FILENAME, FNR, mine, target, mine, theirs
        bad = 1
      }
    }
    END { exit bad }
  ' || { echo "an #include runs up the layer order (see tools/check-layers.sh)" >&2; exit 1; }
