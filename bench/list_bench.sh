#!/usr/bin/env bash
# Times `varnok-cli list` against a private Dovecot POP3 server on loopback
# holding N messages, for each N given (default 1000 and 10000), and prints the
# time per message, which must stay flat as N grows.
#
# Usage: bench/list_bench.sh [build-folder] [N...]
#   build-folder  holds src/cli/varnok-cli (default: build)
#   RUNS=3        timed runs per N (after one untimed run that lets Dovecot
#                 index the new messages); the best run counts.
#
# Dovecot runs with its own configuration, Maildir and user in a fresh folder
# under /tmp, as the integration tests run it; nothing of the system's Dovecot
# is touched, and the folder is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000)
runs=${RUNS:-3}
cli=$build/src/cli/varnok-cli
[ -x "$cli" ] || { echo "no $cli: build the target varnok-cli first" >&2; exit 2; }
dovecot=$(PATH=$PATH:/usr/sbin:/usr/local/sbin command -v dovecot) ||
    { echo "Dovecot is not installed (package dovecot-pop3d)" >&2; exit 2; }

dir=$(mktemp -d /tmp/vlbXXXXXX)
chmod 0711 "$dir"
pid=
cleanup() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap cleanup EXIT

# Dovecot refuses root as the mail owner; nobody owns the mailbox then.
if [ "$(id -u)" -eq 0 ]; then uid=65534 gid=65534; else uid=$(id -u) gid=$(id -g); fi
mail=$dir/mail/testuser
mkdir -p "$dir/run" "$dir/state" "$dir/home/testuser" "$mail/new" "$mail/cur" "$mail/tmp"
echo "testuser:{PLAIN}testpass:$uid:$gid::$dir/home/testuser::" >"$dir/passwd"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
{
    echo "protocols = pop3"
    echo "listen = 127.0.0.1"
    echo "base_dir = $dir/run"
    echo "state_dir = $dir/state"
    echo "log_path = $dir/dovecot.log"
    echo "disable_plaintext_auth = no"
    echo "auth_mechanisms = plain login"
    echo "passdb {"
    echo "  driver = passwd-file"
    echo "  args = scheme=PLAIN $dir/passwd"
    echo "}"
    echo "userdb {"
    echo "  driver = passwd-file"
    echo "  args = $dir/passwd"
    echo "}"
    echo "mail_location = maildir:$dir/mail/%u"
    echo "first_valid_uid = 1"
    echo "auth_failure_delay = 0"
    echo "service pop3-login {"
    echo "  inet_listener pop3 {"
    echo "    port = $port"
    echo "  }"
    echo "}"
    echo "ssl = no"
    if [ "$(id -u)" -ne 0 ]; then
        echo "default_internal_user = $(id -un)"
        echo "default_login_user = $(id -un)"
    fi
} >"$dir/dovecot.conf"

"$dovecot" -F -c "$dir/dovecot.conf" >"$dir/dovecot.out" 2>&1 &
pid=$!
for _ in $(seq 1 300); do
    if python3 - "$port" <<'EOF' 2>/dev/null; then break; fi
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=1)
sys.exit(0 if s.recv(64).startswith(b"+OK") else 1)
EOF
    sleep 0.05
done

# Writes messages 1..N into new/ the Maildir way (tmp/, then a rename), with
# the sizes in the file names so Dovecot need not read a file to LIST it.
# Headers of the kinds the list decodes: encoded words, a folded subject.
load_messages() {
    python3 - "$mail" "$1" "$uid" "$gid" <<'EOF'
import os, sys
mail, n, uid, gid = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
for sub in ("new", "cur"):
    for name in os.listdir(os.path.join(mail, sub)):
        os.remove(os.path.join(mail, sub, name))
for i in range(1, n + 1):
    raw = (
        f"From: =?koi8-r?B?8NLJ18XU?= <sender{i}@example.org>\r\n"
        f"To: =?utf-8?B?0JDQvdGP?= <anna@example.org>\r\n"
        f"Subject: =?utf-8?Q?=D0=9F=D0=B8=D1=81=D1=8C=D0=BC=D0=BE?= {i}\r\n"
        f" folded on to a second line\r\n"
        f"Date: Tue, 01 Aug 2023 10:00:00 +0300\r\n"
        f"Message-Id: <{i}@example.org>\r\n"
        f"Content-Type: text/plain; charset=utf-8\r\n"
        f"\r\n"
        + "body line of some length to make the message look real\r\n" * 20
    ).encode()
    name = f"{1700000000 + i}.M{i}P1.varnok,S={len(raw)},W={len(raw)}"
    tmp = os.path.join(mail, "tmp", name)
    with open(tmp, "wb") as f:
        f.write(raw)
    if os.getuid() == 0:
        os.chown(tmp, uid, gid)
    os.rename(tmp, os.path.join(mail, "new", name))
EOF
    if [ "$(id -u)" -eq 0 ]; then chown -R "$uid:$gid" "$dir/mail" "$dir/home"; fi
}

run_list() {
    VARNOK_PASSWORD=testpass "$cli" list --host 127.0.0.1 --port "$port" --user testuser </dev/null
}

# Real time of the run, and the CPU time of varnok-cli itself (the rest of
# the real time is Dovecot's and the network's).
TIMEFORMAT='%R %U %S'
printf '%8s %10s %16s %16s\n' messages "best s" "us per message" "client CPU us/m"
for n in "${sizes[@]}"; do
    load_messages "$n"
    # Untimed: Dovecot indexes the new messages on the first session.
    lines=$(run_list | wc -l)
    [ "$lines" -eq "$n" ] || { echo "listed $lines of $n messages" >&2; cat "$dir/dovecot.log" >&2; exit 1; }
    best= bestCpu=
    for _ in $(seq 1 "$runs"); do
        read -r real user sys < <({ time run_list >/dev/null; } 2>&1)
        if [ -z "$best" ] || [ "$(echo "$real < $best" | bc -l)" -eq 1 ]; then
            best=$real
            bestCpu=$(echo "$user + $sys" | bc -l)
        fi
    done
    printf '%8d %10.3f %16.1f %16.1f\n' "$n" "$best" "$(echo "$best * 1000000 / $n" | bc -l)" \
        "$(echo "$bestCpu * 1000000 / $n" | bc -l)"
done
