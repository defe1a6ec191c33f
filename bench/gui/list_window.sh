#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: MIT
# The mailbox window listing N messages (default 100000) from a private
# Dovecot on loopback, beside `varnok-cli list` of the same mailbox: for each
# round, the CLI's wall time and the window's times to its first and last
# row (from the press), its longest event-loop gap and its peak memory; then
# the medians and the window's last row over the CLI's time.
# Targets: last row at most 1.2 x the CLI, gaps under 100 ms, below 150 MB.
#
# Usage: bench/gui/list_window.sh [build-folder] [N]
#   build-folder  holds src/cli/varnok-cli and bench/list_window_bench,
#                 best a Release build with -DVARNOK_BENCH=ON (default: build)
#   ROUNDS=5      timed rounds, after one untimed run of each (Dovecot
#                 indexes the new messages on the first session)
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build}
n=${2:-100000}
rounds=${ROUNDS:-5}
cli=$build/src/cli/varnok-cli
window=$build/bench/list_window_bench
for program in "$cli" "$window"; do
    [ -x "$program" ] || { echo "no $program: build it first" >&2; exit 2; }
done

. tools/private-dovecot.sh
. bench/bench-mailbox.sh
bench_private_dovecot vlw
PRIVATE_DOVECOT_EXTRA="auth_failure_delay = 0"
private_dovecot_start || { echo "Dovecot did not start:" >&2; cat "$dir/dovecot.out" "$dir/dovecot.log" >&2; exit 1; }
bench_load_messages "$n"

run_cli() {
    VARNOK_PASSWORD=testpass "$cli" list --host 127.0.0.1 --port "$port" --user testuser </dev/null
}
run_window() {
    QT_QPA_PLATFORM=offscreen "$window" 127.0.0.1 "$port" testuser testpass
}

lines=$(run_cli | wc -l)
[ "$lines" -eq "$n" ] || { echo "varnok-cli listed $lines of $n messages" >&2; exit 1; }
run_window >/dev/null

results=$dir/results
: >"$results"
TIMEFORMAT='%R'
for round in $(seq 1 "$rounds"); do
    { time run_cli >/dev/null; } 2>"$dir/time"
    cli_s=$(cat "$dir/time")
    figures=$(run_window)
    echo "$cli_s $figures" >>"$results"
    echo "round $round: varnok-cli ${cli_s}s; window $figures"
done

python3 - "$results" "$n" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
cli = [float(r[0]) * 1000 for r in rows]
def field(name):
    return [float(r[r.index(name) + 1]) for r in rows]
opened, first, last = field("window_ms"), field("first_row_ms"), field("last_row_ms")
gap, mb = field("max_gap_ms"), field("peak_mb")
m = statistics.median
print(f"{sys.argv[2]} messages, {len(rows)} rounds (medians; largest gap and memory over all rounds)")
print(f"  varnok-cli list      {m(cli):9.0f} ms")
print(f"  window: opened       {m(opened):9.0f} ms")
print(f"  window: first row    {m(first):9.0f} ms")
print(f"  window: last row     {m(last):9.0f} ms   {m(last) / m(cli):.2f} x varnok-cli (target <= 1.2)")
print(f"  longest loop gap     {max(gap):9.1f} ms   (target < 100)")
print(f"  peak resident        {max(mb):9.1f} MB   (target < 150)")
PY
