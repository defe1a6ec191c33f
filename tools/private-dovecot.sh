# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: MIT
# A private Dovecot POP3 server on loopback, for the scripts that need a real
# server outside the tests (tools/demo-server.sh, bench/list_bench.sh): its own
# configuration, Maildir and user in a folder the caller made under /tmp, run
# as the calling user, so nothing of the system's Dovecot is touched. Sourced,
# not run:
#
#   . tools/private-dovecot.sh
#   private_dovecot_init "$dir" user password     # folders, the user, $mail
#   ... deliver messages into $mail/new ...
#   private_dovecot_start [PORT] || fail          # $pid, $port once it greets
#   ... stop: kill "$pid"; wait "$pid"
#
# PRIVATE_DOVECOT_EXTRA: more configuration lines, appended as they are.

# The user's mailbox and the owner of its files: Dovecot refuses root as the
# mail owner, so nobody owns the mailbox then.
private_dovecot_init() { # folder user password
    private_dovecot_dir=$1
    private_dovecot_user=$2
    dovecot=$(PATH=$PATH:/usr/sbin:/usr/local/sbin command -v dovecot) ||
        { echo "Dovecot is not installed (package dovecot-pop3d)" >&2; return 1; }
    # Dovecot's socket paths live below the folder and must stay short.
    chmod 0711 "$1"
    if [ "$(id -u)" -eq 0 ]; then uid=65534 gid=65534; else uid=$(id -u) gid=$(id -g); fi
    mail=$1/mail/$2
    mkdir -p "$1/run" "$1/state" "$1/home/$2" "$mail/new" "$mail/cur" "$mail/tmp"
    echo "$2:{PLAIN}$3:$uid:$gid::$1/home/$2::" >"$1/passwd"
}

# Hands the mailbox to its owner once the messages are in (root only).
private_dovecot_own_mail() {
    [ "$(id -u)" -ne 0 ] || chown -R "$uid:$gid" "$private_dovecot_dir/mail" "$private_dovecot_dir/home"
}

private_dovecot_write_config() { # port
    local dir=$private_dovecot_dir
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
        [ -z "${PRIVATE_DOVECOT_EXTRA:-}" ] || echo "$PRIVATE_DOVECOT_EXTRA"
    } >"$dir/dovecot.conf"
}

# True when the port greets with "+OK" (bash's own TCP client: no other tool).
private_dovecot_greets() { # port
    local line
    { exec 3<>"/dev/tcp/127.0.0.1/$1"; } 2>/dev/null || return 1
    IFS= read -r -t 2 line <&3 || line=
    exec 3<&- 3>&-
    [[ $line == "+OK"* ]]
}

# Starts Dovecot on the port and waits up to 15 s for its greeting; false
# when it ended (the port was taken) or kept silent.
private_dovecot_start_on() { # port
    local dir=$private_dovecot_dir
    private_dovecot_write_config "$1"
    "$dovecot" -F -c "$dir/dovecot.conf" >"$dir/dovecot.out" 2>&1 &
    pid=$!
    for _ in $(seq 1 150); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid" 2>/dev/null || true
            pid=
            return 1
        fi
        private_dovecot_greets "$1" && return 0
        sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
    return 1
}

# On the port given, else on a port nobody is likely to use (another one
# when it is taken); $pid and $port once it greets. False when it did not
# start: $private_dovecot_dir/dovecot.out and dovecot.log say why.
private_dovecot_start() { # [port]
    local candidate
    port=
    if [ -n "${1:-}" ]; then
        private_dovecot_start_on "$1" && port=$1
    else
        for _ in 1 2 3 4 5 6 7 8 9 10; do
            candidate=$((20000 + RANDOM % 40000))
            if private_dovecot_start_on "$candidate"; then
                port=$candidate
                break
            fi
        done
    fi
    [ -n "$port" ]
}
