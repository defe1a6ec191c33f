#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: MIT
# Times `varnok-cli list` side by side with two floor clients in C against a
# private Dovecot POP3 server on loopback holding N messages of about 3 KB,
# for each N given (default 1000, 10000 and 30000):
#   sequential floor  TOP n 0 and LIST n for each message, one at a time,
#                     parsing nothing but where the replies end
#                     (bench/floor/list_floor_sequential.c);
#   pipelined floor   the same commands, 64 on their way at a time (RFC 2449
#                     PIPELINING; bench/floor/list_floor_pipelined.c).
# Each round runs all three, in a rotating order; the table gives the median
# wall time with its spread (lowest to highest), the client's CPU time (user
# and system) per listed message, and varnok-cli's median over each floor's.
# Targets: at most 0.35 x the sequential floor, at most 1.3 x the pipelined one.
#
# Usage: bench/list_bench.sh [build-folder] [N...]
#   build-folder  holds src/cli/varnok-cli, best a Release build
#                 (-DCMAKE_BUILD_TYPE=Release -DVARNOK_BENCH=ON; default: build)
#   ROUNDS=5      timed rounds per N, after one untimed run of each client
#                 (Dovecot indexes the new messages on the first session)
#
# Dovecot runs with its own configuration, Maildir and user in a fresh folder
# under /tmp (tools/private-dovecot.sh, as for tools/demo-server.sh); nothing
# of the system's Dovecot is touched, and the folder is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000 30000)
rounds=${ROUNDS:-5}
cli=$build/src/cli/varnok-cli
[ -x "$cli" ] || { echo "no $cli: build the target varnok-cli first" >&2; exit 2; }
cc=${CC:-cc}

. tools/private-dovecot.sh
. bench/bench-mailbox.sh
bench_private_dovecot vlb

for floor in sequential pipelined; do
    "$cc" -O2 -Wall -Wextra -o "$dir/list_floor_$floor" "bench/floor/list_floor_$floor.c"
done

PRIVATE_DOVECOT_EXTRA="auth_failure_delay = 0"
private_dovecot_start || { echo "Dovecot did not start:" >&2; cat "$dir/dovecot.out" "$dir/dovecot.log" >&2; exit 1; }

run_client() { # name count
    case $1 in
    varnok-cli)
        VARNOK_PASSWORD=testpass "$cli" list --host 127.0.0.1 --port "$port" --user testuser </dev/null ;;
    *) "$dir/list_floor_${1% floor}" "$port" testuser testpass "$2" ;;
    esac
}

clients=("varnok-cli" "sequential floor" "pipelined floor")
results=$dir/results
: >"$results"
TIMEFORMAT='%R %U %S'
for n in "${sizes[@]}"; do
    bench_load_messages "$n"
    # Untimed: Dovecot indexes the new messages on the first session.
    lines=$(run_client varnok-cli "$n" | wc -l)
    [ "$lines" -eq "$n" ] || { echo "listed $lines of $n messages" >&2; cat "$dir/dovecot.log" >&2; exit 1; }
    for client in "${clients[@]:1}"; do
        run_client "$client" "$n" >/dev/null || { echo "$client failed" >&2; exit 1; }
    done
    for round in $(seq 0 $((rounds - 1))); do
        for k in 0 1 2; do
            client=${clients[$(((round + k) % 3))]}
            { time run_client "$client" "$n" >/dev/null 2>"$dir/err"; } 2>"$dir/time" ||
                { echo "$client failed: $(cat "$dir/err")" >&2; exit 1; }
            read -r real user sys <"$dir/time"
            echo "$n|$client|$real|$user|$sys" >>"$results"
        done
    done
done

python3 - "$results" <<'EOF'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    n, client, real, user, sys_ = line.strip().split("|")
    rows.setdefault((int(n), client), []).append((float(real), float(user) + float(sys_)))
print(f"{'messages':>8}  {'client':<17} {'median s':>9}  {'spread s':>15}  {'CPU us/msg':>10}  "
      f"{'x seq floor':>11}  {'x pipe floor':>12}")
for n in sorted({n for n, _ in rows}):
    median = {c: statistics.median(r for r, _ in rows[(n, c)]) for (m, c) in rows if m == n}
    for client in ("varnok-cli", "sequential floor", "pipelined floor"):
        runs = rows[(n, client)]
        walls = [r for r, _ in runs]
        cpu = statistics.median(c for _, c in runs) * 1e6 / n
        ratios = ""
        if client == "varnok-cli":
            seq = median[client] / median["sequential floor"]
            pipe = median[client] / median["pipelined floor"]
            ratios = (f"{seq:>10.3f}{'*' if seq > 0.35 else ' '}  "
                      f"{pipe:>11.3f}{'*' if pipe > 1.3 else ' '}")
        print(f"{n:>8}  {client:<17} {median[client]:>9.3f}  {min(walls):>7.3f}-{max(walls):<7.3f}  "
              f"{cpu:>10.1f}  {ratios}")
print("* above its target (0.35 x the sequential floor, 1.3 x the pipelined floor)")
EOF
