#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: MIT
# End to end: `varnok-cli fetch` beside Debian's mpop, both retrieving every
# message of the same private loopback Dovecot, each run under /usr/bin/time -v
# (peak resident memory, CPU time; the wall clock is read around it to the
# millisecond). Two mailboxes:
#   small  200 messages of about 51 KB: a short text and a 37 KB base64 attachment
#   big    one message with a 100 MB base64 attachment
# varnok decodes and stores each message in a folder of its own (a fresh mail
# folder each run); mpop delivers the raw messages to a fresh maildir (keep on,
# only_new off), one file each, as a mail program it feeds would want them.
# After every varnok run each stored attachment is compared byte for byte with
# what the server was given, so a broken fetch fails the run instead of timing
# well. The programs take turns within each round, the order rotating from
# round to round, so a slow spell of the machine does not fall on one of them.
# The summary gives each program's median wall time with its spread (the
# fastest and slowest round), the median CPU time (user + system) and the CPU
# per megabyte fetched (the mailbox's size as the server counts it, 10^6
# bytes), and the median peak resident memory.
#
#   bench/fetch_e2e.sh [build-dir] [runs]      (default build-bench-rel, 5)
#   BEFORE=other-build-dir                     also times that build's
#                                              varnok-cli in the same rounds
#                                              (an earlier commit's, say)
#   MAILBOXES="small big"                      the mailboxes to run
#   UTF8=1                                     varnok stores its texts and
#                                              names in UTF-8 (--utf8; not
#                                              the BEFORE build)
#   TRANSPORT=tls                              both programs over implicit TLS
#                                              (POP3S) instead of the clear: a
#                                              certificate authority and the
#                                              server's certificate are made
#                                              for the run with openssl, and
#                                              both programs trust that
#                                              authority alone
#   TMPDIR                                     where varnok keeps attachments
#                                              while their message arrives
# The runs' folders and maildirs stay until the mailbox is done: with big, about
# 235 MB a round under $TMPDIR (335 MB with BEFORE).
#
# Needs a build with -DVARNOK_BENCH=ON (targets varnok-cli and
# reception_dovecot_bench), Dovecot (dovecot-pop3d), mpop and /usr/bin/time;
# with TRANSPORT=tls also openssl.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-bench-rel}
runs=${2:-5}
mailboxes=${MAILBOXES:-small big}
varnok_utf8=()
[ "${UTF8:-0}" = 1 ] && varnok_utf8=(--utf8)
transport=${TRANSPORT:-plain}
case $transport in
plain | tls) ;;
*) echo "TRANSPORT is plain or tls, not $transport" >&2; exit 2 ;;
esac
cli=$build/src/cli/varnok-cli
serve=$build/bench/reception_dovecot_bench
contenders=(varnok)
cli_before=
if [ -n "${BEFORE:-}" ]; then
    cli_before=$BEFORE/src/cli/varnok-cli
    contenders+=(before)
fi
contenders+=(mpop)
for program in "$cli" "$serve" ${cli_before:+"$cli_before"}; do
    [ -x "$program" ] || {
        echo "no $program: build varnok-cli and reception_dovecot_bench (cmake -DVARNOK_BENCH=ON)" >&2
        exit 2
    }
done
mpop_program=$(command -v mpop) || { echo "mpop is missing (package mpop)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (package time)" >&2; exit 2; }
if [ "$transport" = tls ]; then
    command -v openssl >/dev/null || { echo "openssl is missing (package openssl)" >&2; exit 2; }
fi

work=$(mktemp -d)
to_server=
server_pid=
stop_server() {
    if [ -n "$to_server" ]; then
        exec {to_server}>&-
        to_server=
    fi
    if [ -n "$server_pid" ]; then
        wait "$server_pid" 2>/dev/null || true
        server_pid=
    fi
}
trap 'stop_server; rm -rf "$work"' EXIT

# A private authority and the server's certificate for 127.0.0.1, made for
# this run only (EC P-256, as common servers have them).
make_certificates() {
    local pki=$work/pki
    mkdir -p "$pki"
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
        -subj "/CN=Varnok bench CA" -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign" -keyout "$pki/ca.key" -out "$pki/ca.pem" 2>/dev/null
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=127.0.0.1" \
        -keyout "$pki/server.key" -out "$pki/server.csr" 2>/dev/null
    printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n' >"$pki/ext"
    openssl x509 -req -in "$pki/server.csr" -CA "$pki/ca.pem" -CAkey "$pki/ca.key" -CAcreateserial \
        -days 2 -extfile "$pki/ext" -out "$pki/server.pem" 2>/dev/null
    # Dovecot's processes read them.
    chmod 755 "$pki"
    chmod 644 "$pki/server.pem" "$pki/ca.pem"
}

# Starts the server with mailbox $1; it writes the attachments it was given
# under $work/expect and runs until its standard input closes.
start_server() {
    rm -rf "$work/expect" "$work/in" "$work/server.out"
    mkfifo "$work/in"
    if [ "$transport" = tls ]; then
        "$serve" --serve-tls "$work/pki/server.pem" "$work/pki/server.key" "$1" "$work/expect" \
            <"$work/in" >"$work/server.out" &
    else
        "$serve" --serve "$1" "$work/expect" <"$work/in" >"$work/server.out" &
    fi
    server_pid=$!
    exec {to_server}>"$work/in"
    for _ in $(seq 1 1200); do
        [ -s "$work/server.out" ] && break
        kill -0 "$server_pid" 2>/dev/null || { echo "the server did not start" >&2; exit 1; }
        sleep 0.1
    done
    read -r port user pass tls_port <"$work/server.out"
    export VARNOK_PASSWORD=$pass
    mailbox_bytes=$(stat_octets "$port")
    mpop_tls="tls off"
    varnok_tls=(--tls none)
    if [ "$transport" = tls ]; then
        port=$tls_port
        mpop_tls=$(printf 'tls on\ntls_starttls off\ntls_trust_file %s' "$work/pki/ca.pem")
        varnok_tls=(--tls implicit --cafile "$work/pki/ca.pem")
    fi
    # mpop reads no configuration that others may read; Dovecot's own files
    # (made by the server above) must stay readable to its processes.
    (umask 077 && cat >"$work/mpoprc") <<CONF
defaults
$mpop_tls
auth user
keep on
only_new off
received_header off
account bench
host 127.0.0.1
port $port
user $user
password $pass
CONF
}

# The mailbox's size in bytes as the server counts it (STAT), asked in the
# clear on port $1, whatever the programs are timed over.
stat_octets() {
    local reply count octets
    exec {pop}<>"/dev/tcp/127.0.0.1/$1"
    read -r reply <&"$pop"
    printf 'USER %s\r\nPASS %s\r\nSTAT\r\nQUIT\r\n' "$user" "$pass" >&"$pop"
    read -r reply <&"$pop"
    read -r reply <&"$pop"
    read -r reply count octets <&"$pop"
    exec {pop}<&-
    [ "$reply" = +OK ] || { echo "STAT was refused: $reply $count $octets" >&2; exit 1; }
    echo "${octets%$'\r'}"
}

# The arguments, if any, go before the program (the timer). Every run writes
# into a folder or maildir of its own, removed only after the mailbox's last
# run: removing hundreds of folders and files between runs leaves the file
# system work to do (and inodes it will not reuse at once) that the next run
# would pay for.
# shellcheck disable=SC2120,SC2119 # measure passes the timer
varnok() {
    "$@" "$cli" fetch --host 127.0.0.1 --port "$port" --user "$user" "${varnok_tls[@]}" \
        "${varnok_utf8[@]}" --mail-dir "$mail" </dev/null
}
# shellcheck disable=SC2120,SC2119
before() {
    "$@" "$cli_before" fetch --host 127.0.0.1 --port "$port" --user "$user" "${varnok_tls[@]}" \
        --mail-dir "$mail" </dev/null
}
# shellcheck disable=SC2120,SC2119
mpop() {
    mkdir -p "$maildir/cur" "$maildir/new" "$maildir/tmp"
    "$@" "$mpop_program" --quiet -C "$work/mpoprc" --delivery="maildir,$maildir" \
        --uidls-file="$maildir.uidls" bench
}

# Runs varnok, before or mpop under /usr/bin/time -v with its output in
# $work/out; sets wall (seconds, measured around it to the millisecond), cpu
# (the program's user + system seconds, steadier than the wall clock on a
# busy machine) and rss (KB).
measure() {
    local start end
    start=$EPOCHREALTIME
    if ! "$1" /usr/bin/time -v >"$work/out" 2>"$work/time"; then
        echo "failed: $*" >&2
        tail -n 40 "$work/out" "$work/time" >&2
        exit 1
    fi
    end=$EPOCHREALTIME
    wall=$(echo "$end - $start" | bc -l)
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
    cpu=$(sed -n 's/.*User time (seconds): //p; s/.*System time (seconds): //p' "$work/time" |
        paste -sd+ | bc -l)
}

# Every message stored, every attachment equal to what the server was given.
check_stored() {
    local expected=$1 stored=0 compared=0 number state folder file
    while IFS=$'\t' read -r number state folder rest; do
        [ "$state" = stored ] || { echo "message $number: $state $folder $rest" >&2; exit 1; }
        stored=$((stored + 1))
        for file in "$work/expect/$number"/*; do
            cmp -s "$file" "$mail/$folder/$(basename "$file")" || {
                echo "message $number: $folder/$(basename "$file") differs from what was sent" >&2
                exit 1
            }
            compared=$((compared + 1))
        done
    done <"$work/out"
    if [ "$stored" -ne "$expected" ] || [ "$compared" -ne "$expected" ]; then
        echo "stored $stored messages and compared $compared attachments of $expected" >&2
        exit 1
    fi
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
lowest() { sort -g | head -n 1; }
highest() { sort -g | tail -n 1; }

summary=()
[ "$transport" = tls ] && make_certificates
for mailbox in $mailboxes; do
    start_server "$mailbox"
    count=$(find "$work/expect" -mindepth 1 -maxdepth 1 -type d | wc -l)
    megabytes=$(echo "$mailbox_bytes / 1000000" | bc -l)
    printf '== %s: %d message(s), %d bytes, server on port %s (%s)\n' "$mailbox" "$count" \
        "$mailbox_bytes" "$port" "$transport"
    # Untimed: Dovecot indexes the new mailbox on its first sessions, and
    # every program gets into the page cache.
    mkdir "$work/runs"
    for who in "${contenders[@]}"; do
        mail=$work/runs/$who.mail.0 maildir=$work/runs/$who.maildir.0
        "$who" >"$work/out"
        [ "$who" = mpop ] || check_stored "$count"
        for f in wall cpu rss; do : >"$work/$who.$f"; done
    done
    for run in $(seq 1 "$runs"); do
        # Each round starts with the next program.
        order=()
        for i in "${!contenders[@]}"; do
            order+=("${contenders[$(((i + run - 1) % ${#contenders[@]}))]}")
        done
        for who in "${order[@]}"; do
            mail=$work/runs/$who.mail.$run maildir=$work/runs/$who.maildir.$run
            measure "$who"
            if [ "$who" = mpop ]; then
                note="($(find "$maildir/new" -type f | wc -l) messages delivered)"
            else
                check_stored "$count"
                note="($count attachments equal)"
            fi
            printf 'run %d  %-6s  wall %7.3f s  cpu %6.2f s  peak RSS %7d KB  %s\n' \
                "$run" "$who" "$wall" "$cpu" "$rss" "$note"
            echo "$wall" >>"$work/$who.wall"
            echo "$cpu" >>"$work/$who.cpu"
            echo "$rss" >>"$work/$who.rss"
        done
    done
    mpop_wall=$(median <"$work/mpop.wall")
    for who in "${contenders[@]}"; do
        w=$(median <"$work/$who.wall")
        c=$(median <"$work/$who.cpu")
        summary+=("$(printf '%-7s %-6s %8.3f %8.3f %8.3f %6.2f %8.2f %9.3f %9.0f' "$mailbox" "$who" "$w" \
            "$(lowest <"$work/$who.wall")" "$(highest <"$work/$who.wall")" \
            "$(echo "$w / $mpop_wall" | bc -l)" "$c" "$(echo "$c / $megabytes" | bc -l)" \
            "$(median <"$work/$who.rss")")")
    done
    stop_server
    rm -rf "$work/runs"
done

echo
echo "$runs rounds over $transport; wall: median and the fastest and slowest round; ratio: median"
echo "wall / mpop's median wall (goal: varnok <= 0.6 small, <= 0.7 big; peak RSS < 30 MB)"
printf '%-7s %-6s %8s %8s %8s %6s %8s %9s %9s\n' mailbox program "wall s" "min s" "max s" ratio \
    "cpu s" "cpu s/MB" "RSS KB"
printf '%s\n' "${summary[@]}"
