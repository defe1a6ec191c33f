#!/usr/bin/env bash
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
dovecot=$(PATH=$PATH:/usr/sbin:/usr/local/sbin command -v dovecot) ||
    { echo "Dovecot is not installed (package dovecot-pop3d)" >&2; exit 1; }
compgen -G "$messages/*.eml" >/dev/null || { echo "no messages in $messages" >&2; exit 1; }

# Dovecot's socket paths live below this folder and must stay short.
dir=$(mktemp -d /tmp/varnok-demo-XXXXXX)
chmod 0711 "$dir"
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

# Dovecot refuses root as the mail owner; nobody owns the mailbox then.
if [ "$(id -u)" -eq 0 ]; then uid=65534 gid=65534; else uid=$(id -u) gid=$(id -g); fi
mail=$dir/mail/$user
mkdir -p "$dir/run" "$dir/state" "$dir/home/$user" "$mail/new" "$mail/cur" "$mail/tmp"
echo "$user:{PLAIN}$password:$uid:$gid::$dir/home/$user::" >"$dir/passwd"
# Delivered the Maildir way, in the order of their names.
n=0
for message in "$messages"/*.eml; do
    n=$((n + 1))
    name="$((1700000000 + n)).M${n}P$$.varnok-demo"
    cp "$message" "$mail/tmp/$name"
    mv "$mail/tmp/$name" "$mail/new/$name"
done
[ "$(id -u)" -ne 0 ] || chown -R "$uid:$gid" "$dir/mail" "$dir/home"

write_config() {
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
        echo "service pop3-login {"
        echo "  inet_listener pop3 {"
        echo "    port = $1"
        echo "  }"
        echo "}"
        echo "ssl = no"
        if [ "$(id -u)" -ne 0 ]; then
            # Everything runs as the user, and only root may chroot.
            echo "default_internal_user = $(id -un)"
            echo "default_internal_group = $(id -gn)"
            echo "default_login_user = $(id -un)"
            echo "service pop3-login {"
            echo "  chroot ="
            echo "}"
            echo "service anvil {"
            echo "  chroot ="
            echo "}"
        fi
    } >"$dir/dovecot.conf"
}

# True when the port greets with "+OK" (bash's own TCP client: no other tool).
greets() {
    local line
    { exec 3<>"/dev/tcp/127.0.0.1/$1"; } 2>/dev/null || return 1
    IFS= read -r -t 2 line <&3 || line=
    exec 3<&- 3>&-
    [[ $line == "+OK"* ]]
}

# Starts Dovecot on the port and waits for its greeting; false when it ended
# (the port was taken) or kept silent.
start_on() {
    write_config "$1"
    "$dovecot" -F -c "$dir/dovecot.conf" >"$dir/dovecot.out" 2>&1 &
    pid=$!
    for _ in $(seq 1 150); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid" 2>/dev/null || true
            pid=
            return 1
        fi
        greets "$1" && return 0
        sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
    return 1
}

started=
if [ -n "$port" ]; then
    start_on "$port" && started=$port
else
    # A port nobody is likely to use; another one when it is taken.
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        candidate=$((20000 + RANDOM % 40000))
        if start_on "$candidate"; then
            started=$candidate
            break
        fi
    done
fi
if [ -z "$started" ]; then
    echo "the demonstration server did not start:" >&2
    cat "$dir/dovecot.out" "$dir/dovecot.log" 2>/dev/null >&2 || true
    exit 1
fi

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
