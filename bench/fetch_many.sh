#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: MIT
# Fetching many small messages: `varnok-cli fetch all` of MESSAGES (20000)
# messages of about 3 KB (bench/bench-mailbox.sh) from a private Dovecot POP3
# server on loopback, each run into a fresh mail folder and a fresh data
# folder, so that every message is stored, recorded (UIDL and the record of
# fetched messages) and put into a folder of its own. With BEFORE, the
# varnok-cli of another build (one from before the record, commit 8b087f9,
# say) runs in the same rounds, the order rotating from round to round, so a
# slow spell of the machine does not fall on one of them. Every run must
# report each message stored.
# The table gives each program's median wall time with its spread (lowest to
# highest), the median CPU time (user and system) and the median wall time
# over BEFORE's. With PROFILE=1 one more run of this build goes under
# `perf record` (call graphs), and the report's top entries follow.
#
# Usage: [BEFORE=build-folder] [ROUNDS=5] [MESSAGES=20000] [PROFILE=1]
#        bench/fetch_many.sh [build-folder]     (default build-bench-rel)
#
# Needs a build of varnok-cli (best Release), Dovecot (dovecot-pop3d) and
# python3 (tools/install-deps.sh test); perf for PROFILE. Dovecot runs with
# its own configuration, Maildir and user in a fresh folder under /tmp
# (tools/private-dovecot.sh); the stored messages (about 70 MB a run for
# 20000) are written there too and removed after each run.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-bench-rel}
rounds=${ROUNDS:-5}
messages=${MESSAGES:-20000}
cli=$build/src/cli/varnok-cli
[ -x "$cli" ] || { echo "no $cli: build the target varnok-cli first" >&2; exit 2; }
cli_before=
if [ -n "${BEFORE:-}" ]; then
    cli_before=$BEFORE/src/cli/varnok-cli
    [ -x "$cli_before" ] || { echo "no $cli_before: build varnok-cli there first" >&2; exit 2; }
fi

. tools/private-dovecot.sh
. bench/bench-mailbox.sh
bench_private_dovecot vfm
PRIVATE_DOVECOT_EXTRA="auth_failure_delay = 0"
# shellcheck disable=SC2119 # a port of its own choosing
private_dovecot_start || { echo "Dovecot did not start:" >&2; cat "$dir/dovecot.out" "$dir/dovecot.log" >&2; exit 1; }

export VARNOK_PASSWORD=testpass
# Each run starts from nothing: no mail folder, no record.
fetch_with() { # program [option...]
    rm -rf "$dir/stored" "$dir/data"
    "$1" fetch all --host 127.0.0.1 --port "$port" --user testuser --tls none --mail-dir "$dir/stored" \
        "${@:2}" </dev/null
}
fetch_now() { fetch_with "$cli" --data-dir "$dir/data"; }
# A build from before the record knows no --data-dir.
fetch_before() { fetch_with "$cli_before"; }

fail() {
    echo "$*" >&2
    tail -n 20 "$dir/dovecot.log" >&2
    exit 1
}

results=$dir/results
: >"$results"
TIMEFORMAT='%R %U %S'
timed() { # program
    { time "$1" >"$dir/out" 2>"$dir/err"; } 2>"$dir/time" || fail "$1 failed: $(tail -n 5 "$dir/err")"
    local stored
    stored=$(grep -c $'\tstored\t' "$dir/out" || true)
    [ "$stored" -eq "$messages" ] || fail "$1 stored $stored of $messages messages"
    read -r real user sys <"$dir/time"
    echo "$1|$real|$user|$sys" >>"$results"
    printf '%-12s wall %7.3f s  cpu %6.3f s\n' "$1" "$real" "$(echo "$user + $sys" | bc -l)"
}

bench_load_messages "$messages"
contenders=(fetch_now)
[ -z "$cli_before" ] || contenders+=(fetch_before)
# Untimed: one run of each, so that Dovecot's index and the page cache are warm.
for who in "${contenders[@]}"; do
    "$who" >"$dir/out" 2>"$dir/err" || fail "$who failed: $(tail -n 5 "$dir/err")"
done
for round in $(seq 0 $((rounds - 1))); do
    for k in "${!contenders[@]}"; do
        timed "${contenders[$(((round + k) % ${#contenders[@]}))]}"
    done
done

python3 - "$results" "$rounds" "$messages" <<'EOF'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    program, real, user, sys_ = line.strip().split("|")
    rows.setdefault(program, []).append((float(real), float(user) + float(sys_)))
rounds, messages = sys.argv[2:4]
names = {"fetch_now": "varnok-cli fetch all", "fetch_before": "BEFORE's fetch all"}
median = {p: statistics.median(r for r, _ in rows[p]) for p in rows}
print(f"\n{rounds} rounds of {messages} messages; wall: median and spread; cpu: user + system")
print(f"{'program':<22} {'median s':>9}  {'spread s':>15}  {'cpu s':>7}  {'x before':>8}")
for p, name in names.items():
    if p not in rows:
        continue
    walls = [r for r, _ in rows[p]]
    cpu = statistics.median(c for _, c in rows[p])
    ratio = f"{median[p] / median['fetch_before']:>8.3f}" if "fetch_before" in median else ""
    print(f"{name:<22} {median[p]:>9.3f}  {min(walls):>7.3f}-{max(walls):<7.3f}  {cpu:>7.3f}  {ratio}")
EOF

if [ -n "${PROFILE:-}" ]; then
    perf_program=$(command -v perf) || fail "perf is missing (package linux-perf)"
    rm -rf "$dir/stored" "$dir/data"
    "$perf_program" record -q -F 999 --call-graph dwarf,16384 -o "$dir/perf.data" -- "$cli" fetch all --host 127.0.0.1 --port "$port" \
        --user testuser --tls none --mail-dir "$dir/stored" --data-dir "$dir/data" </dev/null >/dev/null
    echo "Where the time goes (self):"
    "$perf_program" report -i "$dir/perf.data" --no-children --percent-limit 1.5 --stdio 2>/dev/null |
        grep -E '^ +[0-9]' | head -n 20
    echo "The program's own functions, with what they call (children):"
    "$perf_program" report -i "$dir/perf.data" --children --percent-limit 2 --stdio -g none 2>/dev/null |
        grep -E '^ +[0-9].*varnok::' | head -n 40
fi
