#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: MIT
"""A browser for the sign-in tests, given as $BROWSER: opens the address it
is given without following the redirect, then opens the redirect's Location
(the program's loopback address) as a browser would. With
VARNOK_BROWSER_LOG set, writes there the status, Content-Type and body of
the last page, so a test sees what the user would."""

import http.client
import os
import sys
import urllib.parse


def get(url):
    parts = urllib.parse.urlsplit(url)
    connection_class = http.client.HTTPSConnection if parts.scheme == "https" else http.client.HTTPConnection
    connection = connection_class(parts.hostname, parts.port, timeout=30)
    target = parts.path or "/"
    if parts.query:
        target += "?" + parts.query
    connection.request("GET", target)
    response = connection.getresponse()
    body = response.read()
    connection.close()
    return response.status, response.getheader("Location"), response.getheader("Content-Type"), body


def main():
    status, location, kind, body = get(sys.argv[1])
    if status in (301, 302, 303, 307, 308) and location:
        status, location, kind, body = get(location)
    log = os.environ.get("VARNOK_BROWSER_LOG")
    if log:
        with open(log + ".part", "wb") as out:
            out.write(b"%d\n%s\n" % (status, (kind or "").encode()) + body)
        os.rename(log + ".part", log)


if __name__ == "__main__":
    main()
