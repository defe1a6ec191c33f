#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: MIT
# A private POP3 server on loopback for trying Varnok: Dovecot, unprivileged,
# with its own configuration, Maildir and user in a fresh folder under /tmp,
# holding the messages of demo/messages. Nothing of the system's Dovecot is
# touched. Once it greets, the server's address and login go to standard
# output as name=value lines, then the line "ready". It serves until it gets
# SIGTERM, SIGINT or SIGHUP, until the process given with --watch ends, or
# until Dovecot ends; then it stops Dovecot and removes the folder.
#
# Usage: tools/demo-server.sh [--port PORT] [--watch PID] [--messages FOLDER]
#   --port      the port to listen on (default: a free one)
#   --watch     stop when this process is gone (tools/run.sh passes its own)
#   --messages  the folder of *.eml files (default: demo/messages)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

port=
watch=
messages=$root/demo/messages
while [ $# -gt 0 ]; do
    case "$1" in
    --port) port=$2; shift 2 ;;
    --watch) watch=$2; shift 2 ;;
    --messages) messages=$2; shift 2 ;;
    *) echo "usage: $0 [--port PORT] [--watch PID] [--messages FOLDER]" >&2; exit 2 ;;
    esac
done

user=demo
password=demo
. "$root/tools/private-dovecot.sh"
compgen -G "$messages/*.eml" >/dev/null || { echo "no messages in $messages" >&2; exit 1; }

dir=$(mktemp -d /tmp/varnok-demo-XXXXXX)
pid=
cleanup() {
    # A second signal (run.sh and the terminal may both send one) must not
    # cut the cleanup short.
    trap '' TERM INT HUP
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 0' TERM INT HUP

private_dovecot_init "$dir" "$user" "$password" || exit 1
# Delivered the Maildir way, in the order of their names.
n=0
for message in "$messages"/*.eml; do
    n=$((n + 1))
    name="$((1700000000 + n)).M${n}P$$.varnok-demo"
    cp "$message" "$mail/tmp/$name"
    mv "$mail/tmp/$name" "$mail/new/$name"
done
private_dovecot_own_mail

if ! private_dovecot_start "$port"; then
    echo "the demonstration server did not start:" >&2
    cat "$dir/dovecot.out" "$dir/dovecot.log" 2>/dev/null >&2 || true
    exit 1
fi
started=$port

echo "host=127.0.0.1"
echo "port=$started"
echo "user=$user"
echo "password=$password"
echo "messages=$n"
echo "ready"

# A process killed outright stays a zombie until its new parent reaps it.
alive() {
    kill -0 "$1" 2>/dev/null && ! grep -qs '^State:[[:space:]]*Z' "/proc/$1/status"
}
while alive "$pid"; do
    if [ -n "$watch" ] && ! alive "$watch"; then
        break
    fi
    sleep 1 &
    wait $! || true
done
