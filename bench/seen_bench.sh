#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: MIT
# What remembering the fetched messages (UIDL and the record under the data
# folder's Seen/) costs, against a private Dovecot POP3 server on loopback
# holding messages of about 3 KB (bench/bench-mailbox.sh):
#   fetch  a mailbox of FETCH_MESSAGES (30000) messages that were all fetched
#          before: `varnok-cli fetch new` (STAT, UIDL, QUIT; its record holds
#          every id) beside Debian's `mpop --only-new` (keep on, its UID list
#          holding every id), neither with anything to fetch;
#   list   a mailbox of LIST_MESSAGES (10000) messages, all in the record:
#          `varnok-cli list --data-dir` (UIDL read, every row marked stored)
#          beside the BEFORE build's `varnok-cli list`, which reads no UIDL.
# Setup, untimed: the list's messages are loaded and one `varnok-cli fetch
# new` stores them all (so its record holds every id); after the list's
# rounds the fetch's messages join them, a second `fetch new` stores those
# and mpop fetches the whole mailbox into a maildir, keeping its UID list.
# Each round runs both programs of a part, in an order rotating from round to
# round; the table gives the median wall time with its spread (lowest to
# highest), the median CPU time (user and system) of the client, and the
# median wall time over the other program's.
# Targets: fetch new at most 1.0 x mpop; list with UIDL at most 1.05 x the
# list before it.
#
# Usage: [BEFORE=build-folder] bench/seen_bench.sh [build-folder]
#   build-folder  holds src/cli/varnok-cli, best a Release build
#                 (-DCMAKE_BUILD_TYPE=Release -DVARNOK_BENCH=ON;
#                 default: build-bench-rel)
#   BEFORE        a build of varnok-cli from before UIDL was read (commit
#                 8b087f9, say) for the list's comparison; without it the list
#                 part is timed for the build alone (no ratio)
#   ROUNDS=5      timed rounds of each part
#   FETCH_MESSAGES=30000, LIST_MESSAGES=10000   the mailboxes' sizes (the
#                 fetch's mailbox holds the list's messages too, so it is at
#                 least as big)
#   HOLD=1        after the table, keeps the server, the record and mpop's
#                 files until the file hold in the bench's folder is removed,
#                 and says how to run each program there (under a profiler,
#                 say) without the minutes of setup again
#
# Needs Dovecot (dovecot-pop3d), mpop and python3 (tools/install-deps.sh
# test). Dovecot runs with its own configuration, Maildir and user in a fresh
# folder under /tmp (tools/private-dovecot.sh); the stored messages (about
# 100 MB for 30000) are written there too, and the folder goes at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-bench-rel}
rounds=${ROUNDS:-5}
fetch_n=${FETCH_MESSAGES:-30000}
list_n=${LIST_MESSAGES:-10000}
[ "$fetch_n" -ge "$list_n" ] || { echo "FETCH_MESSAGES is below LIST_MESSAGES" >&2; exit 2; }
cli=$build/src/cli/varnok-cli
[ -x "$cli" ] || { echo "no $cli: build the target varnok-cli first" >&2; exit 2; }
cli_before=
if [ -n "${BEFORE:-}" ]; then
    cli_before=$BEFORE/src/cli/varnok-cli
    [ -x "$cli_before" ] || { echo "no $cli_before: build varnok-cli there first" >&2; exit 2; }
fi
mpop_program=$(command -v mpop) || { echo "mpop is missing (package mpop)" >&2; exit 2; }

. tools/private-dovecot.sh
. bench/bench-mailbox.sh
bench_private_dovecot vsb
PRIVATE_DOVECOT_EXTRA="auth_failure_delay = 0"
# shellcheck disable=SC2119 # a port of its own choosing
private_dovecot_start || { echo "Dovecot did not start:" >&2; cat "$dir/dovecot.out" "$dir/dovecot.log" >&2; exit 1; }

data=$dir/data
record=$data/Seen/127.0.0.1_${port}_testuser.txt
maildir=$dir/mpop.maildir
mkdir -p "$maildir/cur" "$maildir/new" "$maildir/tmp"
# mpop reads no configuration that others may read.
(umask 077 && cat >"$dir/mpoprc") <<CONF
defaults
tls off
auth user
keep on
only_new on
received_header off
account bench
host 127.0.0.1
port $port
user testuser
password testpass
delivery maildir $maildir
uidls_file $dir/mpop.uidls
CONF

export VARNOK_PASSWORD=testpass
fetch_new() {
    "$cli" fetch new --host 127.0.0.1 --port "$port" --user testuser --tls none \
        --mail-dir "$dir/stored" --data-dir "$data" </dev/null
}
mpop_new() { "$mpop_program" --quiet -C "$dir/mpoprc" --only-new=on --keep=on bench; }
list_uidl() {
    "$cli" list --host 127.0.0.1 --port "$port" --user testuser --tls none --data-dir "$data" </dev/null
}
list_before() { "$cli_before" list --host 127.0.0.1 --port "$port" --user testuser --tls none </dev/null; }

fail() {
    echo "$*" >&2
    tail -n 20 "$dir/dovecot.log" >&2
    exit 1
}
# The record's ids, one a line.
recorded() { [ -f "$record" ] && grep -c . "$record" || echo 0; }
delivered() { find "$maildir/new" "$maildir/cur" -type f | wc -l; }

# Setup: stores messages up to $1 with one fetch new, checking that each was
# stored once and went into the record.
store_all() { # total
    local before stored
    before=$(recorded)
    fetch_new >"$dir/out" 2>"$dir/err" || fail "the setup's fetch new failed: $(tail -n 5 "$dir/err")"
    stored=$(grep -c $'\tstored\t' "$dir/out" || true)
    [ "$stored" -eq $(($1 - before)) ] || fail "the setup's fetch new stored $stored of $(($1 - before))"
    [ "$(recorded)" -eq "$1" ] || fail "the record holds $(recorded) ids of $1"
}

results=$dir/results
: >"$results"
TIMEFORMAT='%R %U %S'
# Times program $2 of part $1; the check $3 reads its output.
timed() { # part program check
    { time "$2" >"$dir/out" 2>"$dir/err"; } 2>"$dir/time" || fail "$2 failed: $(tail -n 5 "$dir/err")"
    "$3" || fail "$2: $(cat "$dir/why")"
    read -r real user sys <"$dir/time"
    echo "$1|$2|$real|$user|$sys" >>"$results"
    printf '%-5s %-11s wall %7.3f s  cpu %6.3f s\n' "$1" "$2" "$real" "$(echo "$user + $sys" | bc -l)"
}
# Nothing new: varnok-cli reports no message and keeps its record whole,
# mpop delivers nothing.
nothing_fetched() {
    [ ! -s "$dir/out" ] || { echo "fetch new reported: $(head -n 3 "$dir/out")" >"$dir/why"; return 1; }
    [ "$(recorded)" -eq "$fetch_n" ] || { echo "the record holds $(recorded) ids" >"$dir/why"; return 1; }
}
nothing_delivered() {
    [ "$(delivered)" -eq "$fetch_n" ] || { echo "the maildir holds $(delivered) messages" >"$dir/why"; return 1; }
}
# Every message listed; with UIDL every one marked stored.
listed_stored() {
    local rows
    rows=$(awk -F '\t' '$8 == "stored"' "$dir/out" | wc -l)
    [ "$rows" -eq "$list_n" ] || { echo "$rows of $list_n rows marked stored" >"$dir/why"; return 1; }
}
listed() {
    local rows
    rows=$(wc -l <"$dir/out")
    [ "$rows" -eq "$list_n" ] || { echo "listed $rows of $list_n messages" >"$dir/why"; return 1; }
}

rotate() { # round program... : runs them from the round's one on
    local round=$1 k
    shift
    local programs=("$@")
    for k in "${!programs[@]}"; do
        "${programs[$(((round + k) % ${#programs[@]}))]}"
    done
}

# The list: LIST_MESSAGES messages, all of them in the record.
bench_load_messages "$list_n"
echo "setup: fetch new of $list_n messages" >&2
store_all "$list_n"
list_contenders=(list_uidl)
[ -z "$cli_before" ] || list_contenders+=(list_before)
# Untimed: one run of each program.
for who in "${list_contenders[@]}"; do
    "$who" >"$dir/out" 2>"$dir/err" || fail "$who failed: $(tail -n 5 "$dir/err")"
done
time_list_uidl() { timed list list_uidl listed_stored; }
time_list_before() { timed list list_before listed; }
for round in $(seq 0 $((rounds - 1))); do
    rotate "$round" "${list_contenders[@]/#/time_}"
done

# The fetch: FETCH_MESSAGES messages, the list's and new ones, all stored
# by both programs before the rounds.
bench_load_messages "$fetch_n" $((list_n + 1))
echo "setup: fetch new of $((fetch_n - list_n)) more messages" >&2
store_all "$fetch_n"
echo "setup: mpop fetches $fetch_n messages" >&2
mpop_new >"$dir/out" 2>&1 || fail "the setup's mpop failed: $(tail -n 5 "$dir/out")"
[ "$(delivered)" -eq "$fetch_n" ] || fail "mpop delivered $(delivered) of $fetch_n messages"
time_fetch_new() { timed fetch fetch_new nothing_fetched; }
time_mpop_new() { timed fetch mpop_new nothing_delivered; }
for round in $(seq 0 $((rounds - 1))); do
    rotate "$round" time_fetch_new time_mpop_new
done

python3 - "$results" "$rounds" "$fetch_n" "$list_n" <<'EOF'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    part, program, real, user, sys_ = line.strip().split("|")
    rows.setdefault((part, program), []).append((float(real), float(user) + float(sys_)))
rounds, fetch_n, list_n = sys.argv[2:5]
parts = [
    ("fetch", fetch_n, {"fetch_new": "varnok-cli fetch new", "mpop_new": "mpop --only-new"},
     "fetch_new", "mpop_new", 1.0),
    ("list", list_n, {"list_uidl": "varnok-cli list (UIDL)", "list_before": "list before (no UIDL)"},
     "list_uidl", "list_before", 1.05),
]
print(f"\n{rounds} rounds; wall: median and spread (lowest-highest); cpu: the client's user + system")
print(f"{'part':<5} {'messages':>8}  {'program':<22} {'median s':>9}  {'spread s':>15}  {'cpu s':>7}  {'ratio':>7}")
for part, n, names, program, other, target in parts:
    median = {p: statistics.median(r for r, _ in rows[(part, p)]) for p in names if (part, p) in rows}
    for p, name in names.items():
        if p not in median:
            continue
        walls = [r for r, _ in rows[(part, p)]]
        cpu = statistics.median(c for _, c in rows[(part, p)])
        ratio = ""
        if p == program and other in median:
            x = median[p] / median[other]
            ratio = f"{x:>6.3f}{'*' if x > target else ' '}"
        print(f"{part:<5} {n:>8}  {name:<22} {median[p]:>9.3f}  {min(walls):>7.3f}-{max(walls):<7.3f}  "
              f"{cpu:>7.3f}  {ratio}")
print("ratio: median wall over the other program's; * above its target (fetch 1.0 x mpop, list 1.05 x before)")
EOF

if [ -n "${HOLD:-}" ]; then
    touch "$dir/hold"
    cat <<HELD
Holding Dovecot (port $port, pid $pid) with the fetch's $fetch_n messages, all stored:
  VARNOK_PASSWORD=testpass $cli fetch new --host 127.0.0.1 --port $port --user testuser --tls none --mail-dir $dir/stored --data-dir $data
  $mpop_program --quiet -C $dir/mpoprc --only-new=on --keep=on bench
Remove $dir/hold to end.
HELD
    while [ -e "$dir/hold" ]; do sleep 1; done
fi
