#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: MIT
# Installs the Debian 12 packages Varnok needs, skipping the ones already
# there. Run as root (or through sudo).
# Usage: tools/install-deps.sh [run|test]
#   run   building and running the program, and Dovecot for the demonstration
#         server of tools/run.sh
#   test  all of run, and what the tests, the fuzz targets, the benchmarks and
#         the package need (the default)
set -euo pipefail

what=${1:-test}
run_packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  libssl-dev openssl ca-certificates
  libgsasl-dev qtkeychain-qt6-dev
  # OAuth2 sign-in: HTTPS to the token endpoints, their JSON replies.
  libcurl4-openssl-dev nlohmann-json3-dev
  # QtKeychain reaches the Secret Service through libsecret, loaded at run
  # time; varnok-cli keeps its OAuth2 refresh tokens there through libsecret.
  libsecret-1-0 libsecret-1-dev
  # Qt's own texts in Russian (the standard buttons), loaded at start-up.
  qt6-translations-l10n
  dovecot-core dovecot-pop3d
)
test_packages=(
  libgtest-dev libgmock-dev googletest
  libbenchmark-dev mpop time bc python3
  clang libclang-rt-14-dev clang-tidy clang-format
  dpkg-dev file desktop-file-utils appstream
  dbus-daemon dbus-bin gnome-keyring libsecret-tools
  # The sources the tests make a Russian and an American locale from.
  locales
  # The tests' OAuth2 authorization server.
  python3-oauthlib
)
case "$what" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq "${missing[@]}"
