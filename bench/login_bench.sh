#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: MIT
# What each login costs: `varnok-cli list` of a mailbox of one message against
# a private Dovecot POP3 server on loopback (tools/private-dovecot.sh) that
# offers one SASL mechanism at a time, and with pop3:// (USER and PASS, no
# CAPA before the login). The rounds of the mechanisms alternate; the table
# gives each one's median wall time with its spread (lowest to highest) and
# its median over USER/PASS's.
#
# Usage: bench/login_bench.sh [build-folder]   (default: build-bench-rel)
#   ROUNDS=15   timed runs of each mechanism
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench-rel}
rounds=${ROUNDS:-15}
cli=$build/src/cli/varnok-cli
[ -x "$cli" ] || { echo "no $cli: build it first" >&2; exit 1; }
. tools/private-dovecot.sh
. bench/bench-mailbox.sh

dir=$(mktemp -d /tmp/vlb.XXXXXX)
chmod 0711 "$dir"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    [ -n "${KEEP:-}" ] || rm -rf "$dir"
}
trap cleanup EXIT

# One server a mechanism, each in a folder of its own.
declare -A ports
mechanisms=(userpass plain cram-md5 scram-sha-1 scram-sha-256)
for m in "${mechanisms[@]}"; do
    mkdir -p "$dir/$m"
    private_dovecot_init "$dir/$m" bench benchpass
    bench_load_messages 1
    private_dovecot_own_mail
    offered=$m
    [ "$m" = userpass ] && offered=plain
    PRIVATE_DOVECOT_EXTRA="auth_mechanisms = $offered" private_dovecot_start ||
        { cat "$dir/$m/dovecot.log" >&2; exit 1; }
    pids+=("$pid")
    ports[$m]=$port
done

run() { # mechanism
    local host=localhost
    [ "$1" = userpass ] && host=pop3://localhost
    VARNOK_PASSWORD=benchpass "$cli" list --host "$host" --port "${ports[$1]}" --user bench \
        --data-dir "$dir/data" --verbose 2>"$dir/err" >/dev/null || true
    grep -q "Вход: " "$dir/err" ||
        { echo "$1: no login" >&2; cat "$dir/err" >&2; exit 1; }
}

declare -A times
for _ in $(seq 1 "$rounds"); do
    for m in "${mechanisms[@]}"; do
        start=$(date +%s%N)
        run "$m"
        times[$m]+="$(( ($(date +%s%N) - start) / 1000 )) "
    done
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
lowest() { tr ' ' '\n' | grep . | sort -n | head -1; }
highest() { tr ' ' '\n' | grep . | sort -n | tail -1; }
base=$(echo "${times[userpass]}" | median)
printf '%-14s %10s %22s %8s\n' mechanism "median ms" "spread ms" "x USER"
for m in "${mechanisms[@]}"; do
    med=$(echo "${times[$m]}" | median)
    printf '%-14s %10.2f %10.2f-%-10.2f %8.2f\n' "$m" "$(bc -l <<<"$med/1000")" \
        "$(bc -l <<<"$(echo "${times[$m]}" | lowest)/1000")" \
        "$(bc -l <<<"$(echo "${times[$m]}" | highest)/1000")" "$(bc -l <<<"$med/$base")"
done
