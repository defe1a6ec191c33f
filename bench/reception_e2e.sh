#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: MIT
# End-to-end retrieval of a message with a 100 MB base64 attachment from a
# private loopback Dovecot: varnok's RETR (decoding into the attachment file)
# beside mpop's raw download of the same message, each timed with
# /usr/bin/time -v (wall clock and peak resident memory).
#
#   bench/reception_e2e.sh [build-dir] [runs]
set -euo pipefail

build=${1:-build-rx-rel}
runs=${2:-3}
bench="$build/bench/reception_dovecot_bench"
[ -x "$bench" ] || { echo "build $bench first (cmake -DVARNOK_BENCH=ON)" >&2; exit 1; }
command -v mpop >/dev/null || { echo "mpop is missing: apt-get install mpop" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing: apt-get install time" >&2; exit 1; }

work=$(mktemp -d)
trap 'exec {to_server}>&- 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT

# The server runs until its standard input closes.
mkfifo "$work/in"
"$bench" --serve <"$work/in" >"$work/server.out" &
exec {to_server}>"$work/in"
for _ in $(seq 1 600); do
    [ -s "$work/server.out" ] && break
    sleep 0.1
done
read -r port user pass <"$work/server.out"

umask 077
cat >"$work/mpoprc" <<CONF
defaults
tls off
auth user
keep on
only_new off
received_header off
account bench
host 127.0.0.1
port $port
user $user
password $pass
uidls_file $work/uidls
delivery mbox $work/mbox
CONF

measure() { # label, command...
    local label=$1
    shift
    /usr/bin/time -v "$@" >"$work/out" 2>"$work/time" || { cat "$work/out" "$work/time" >&2; exit 1; }
    local wall rss
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time")
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
    printf '%-6s wall %-8s peak RSS %6d KB  %s\n' "$label" "$wall" "$rss" "$(tr '\n' ' ' <"$work/out")"
}

for run in $(seq 1 "$runs"); do
    echo "run $run"
    measure varnok "$bench" --fetch 127.0.0.1 "$port" "$user" "$pass" 1
    rm -f "$work/mbox" "$work/uidls"
    measure mpop mpop --quiet -C "$work/mpoprc" bench
    echo "       mpop wrote $(stat -c %s "$work/mbox") bytes"
done
