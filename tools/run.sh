#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: MIT
# Installs what running needs, builds, and starts Varnok. Unless --no-demo is
# given, a private demonstration POP3 server (tools/demo-server.sh) runs on
# loopback while Varnok does, holding the sample messages of demo/messages;
# its address and login are printed first. The server stops and its folder
# goes when Varnok ends, or when this script is interrupted.
# Usage: tools/run.sh [--no-demo] [arguments for varnok...]
# The build folder is build, or the one VARNOK_BUILD_DIR names.
set -euo pipefail
cd "$(dirname "$0")/.."
demo=1
if [ "${1:-}" = "--no-demo" ]; then
    demo=0
    shift
fi

bash tools/install-deps.sh run
# A new build folder goes without the tests, whose packages running does not
# need; one that has them keeps them.
build=${VARNOK_BUILD_DIR:-build}
options=()
[ -f "$build/CMakeCache.txt" ] || options=(-DVARNOK_TESTS=OFF)
cmake -S . -B "$build" -G Ninja "${options[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target varnok varnok-cli

if [ "$demo" -eq 1 ]; then
    info=$(mktemp)
    bash tools/demo-server.sh --watch $$ >"$info" &
    server=$!
    stop_server() {
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
        rm -f "$info"
    }
    trap stop_server EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    while ! grep -qx ready "$info" && kill -0 "$server" 2>/dev/null; do
        sleep 0.1
    done
    if grep -qx ready "$info"; then
        value() { sed -n "s/^$1=//p" "$info"; }
        port=$(value port)
        echo
        echo "Demonstration POP3 server with $(value messages) sample messages, until Varnok ends:"
        echo "  Host      $(value host)"
        echo "  Port      $port"
        echo "  User      $(value user)"
        echo "  Password  $(value password)"
        echo "The same mailbox from a terminal:"
        echo "  VARNOK_PASSWORD=$(value password) $build/src/cli/varnok-cli list --host $(value host) --port $port --user $(value user)"
        echo
    else
        echo "The demonstration server did not start; Varnok starts without it." >&2
    fi
fi

status=0
"$build/src/app/varnok" "$@" || status=$?
exit "$status"
