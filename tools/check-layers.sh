#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: MIT
# Checks that every #include "folder/File.h" in src/ runs down the layer
# order, never up. Layers, lowest first:
#   platform < decode < message < reception < pop3 | oauth < app < forms | cli
# and inside app, a folder a concern:
#   app/common < app/seen < app/listing < app/connect | app/fetch | app/lists < app/menu
# A file may include its own layer and the ones below it; layers shown side
# by side ("|") stand on the same floor and include none of each other: the
# OAuth2 sign-in (oauth) stands beside the POP3 client and includes platform
# only, the one library its CMakeLists links. The
# windows (src/app/forms, with the window program's src/app/main.cpp) and the
# command-line program (src/cli) both sit on top of app. Every other source
# of app lives in one of its folders. An include must name its folder
# ("platform/Foo.h", "app/fetch/Bar.h"), so that its layer shows.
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
      rank["pop3"] = 5; rank["oauth"] = 5
      rank["app/common"] = 6; rank["app/seen"] = 7; rank["app/listing"] = 8
      rank["app/connect"] = 9; rank["app/fetch"] = 9; rank["app/lists"] = 9; rank["app/menu"] = 10
      rank["forms"] = 11; rank["cli"] = 11
      order = "platform < decode < message < reception < pop3 | oauth < app/common < app/seen < app/listing" \
              " < app/connect | app/fetch | app/lists < app/menu < forms | cli"
      bad = 0
    }
    # The layer of a path below src/ ("app/forms/X.h", "app/fetch/Y.h",
    # "pop3/Z.cpp"); "app" for a path of app outside its folders, "" for a
    # folder outside the order.
    function layer(path, parts) {
      if (path ~ /^app\/forms\// || path == "app/main.cpp") return "forms"
      split(path, parts, "/")
      if (parts[1] == "app") return (("app/" parts[2]) in rank && parts[3] != "") ? "app/" parts[2] : "app"
      return (parts[1] in rank) ? parts[1] : ""
    }
    FNR == 1 {
      own = substr(FILENAME, 5)
      mine = layer(own)
      if (mine == "app") {
        printf "%s: every source of app belongs in one of its folders (%s)\n", FILENAME, order
        bad = 1
        mine = ""
      }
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
      if (theirs == "app") {
        printf "%s:%d: #include \"%s\" names no folder of app (%s)\n", FILENAME, FNR, target, order
        bad = 1
        next
      }
      if (mine == "oauth" && theirs != "oauth" && theirs != "platform") {
        printf "%s:%d: oauth may not include %s (it uses platform only)\n", FILENAME, FNR, target
        bad = 1
      } else if (rank[theirs] > rank[mine]) {
        printf "%s:%d: %s may not include %s (%s is above it: %s)\n", FILENAME, FNR, mine, target, theirs, order
        bad = 1
      } else if (rank[theirs] == rank[mine] && theirs != mine) {
        printf "%s:%d: %s may not include %s (%s and %s sit side by side)\n", FILENAME, FNR, mine, target, mine, theirs
        bad = 1
      }
    }
    END { exit bad }
  ' || { echo "an #include runs up the layer order (see tools/check-layers.sh)" >&2; exit 1; }
