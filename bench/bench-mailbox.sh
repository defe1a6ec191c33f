# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# The benchmarks' mailbox on the private Dovecot (tools/private-dovecot.sh):
# messages of about 3 KB with headers of the kinds the list decodes (encoded
# words, a folded subject). Sourced after private_dovecot_init, whose $mail,
# $uid and $gid it uses:
#
#   bench_load_messages N         the mailbox holds messages 1..N, and no other
#   bench_load_messages N FIRST   messages FIRST..N join the ones already there
#
# and, before that, the bench's own folder for the server:
#
#   bench_private_dovecot PREFIX  a fresh folder /tmp/PREFIXnnnnnn as $dir,
#                                 made ready for user testuser (password
#                                 testpass) with private_dovecot_init; at the
#                                 script's end the server ($pid, once
#                                 started) is stopped and the folder removed
#
# Each message goes into new/ the Maildir way (tmp/, then a rename), with the
# size in its file name so Dovecot need not read a file to LIST it.
# shellcheck disable=SC2154 # $mail, $uid and $gid come from private_dovecot_init
bench_load_messages() { # count [first]
    python3 - "$mail" "$1" "${2:-1}" "$uid" "$gid" <<'EOF'
import os, sys
mail, n, first, uid, gid = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
if first == 1:
    for sub in ("new", "cur"):
        for name in os.listdir(os.path.join(mail, sub)):
            os.remove(os.path.join(mail, sub, name))
for i in range(first, n + 1):
    raw = (
        f"From: =?koi8-r?B?8NLJ18XU?= <sender{i}@example.org>\r\n"
        f"To: =?utf-8?B?0JDQvdGP?= <anna@example.org>\r\n"
        f"Subject: =?utf-8?Q?=D0=9F=D0=B8=D1=81=D1=8C=D0=BC=D0=BE?= {i}\r\n"
        f" folded on to a second line\r\n"
        f"Date: Tue, 01 Aug 2023 10:00:00 +0300\r\n"
        f"Message-Id: <{i}@example.org>\r\n"
        f"Content-Type: text/plain; charset=utf-8\r\n"
        f"\r\n"
        + "body line of some length to make the message look real\r\n" * 48
    ).encode()
    name = f"{1700000000 + i}.M{i}P1.varnok,S={len(raw)},W={len(raw)}"
    tmp = os.path.join(mail, "tmp", name)
    with open(tmp, "wb") as f:
        f.write(raw)
    if os.getuid() == 0:
        os.chown(tmp, uid, gid)
    os.rename(tmp, os.path.join(mail, "new", name))
EOF
    private_dovecot_own_mail
}

bench_private_dovecot() { # prefix
    dir=$(mktemp -d "/tmp/${1}XXXXXX")
    pid=
    trap bench_cleanup EXIT
    private_dovecot_init "$dir" testuser testpass || exit 2
}

bench_cleanup() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
