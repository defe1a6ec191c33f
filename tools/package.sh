#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: MIT
# Builds Varnok for release and makes its Debian package with CPack; the
# package's dependencies are what dpkg-shlibdeps finds the programs link.
# Checks that the package names Qt and OpenSSL among them and prints its path.
# Usage: tools/package.sh [build-folder (build-package)] [extra CMake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
# dpkg-shlibdeps (dpkg-dev) and file, which CPack asks about each program.
bash tools/install-deps.sh test
dir=${1:-build-package}
shift || true
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNOK_TESTS=OFF "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
rm -rf "$dir/packages"
cpack -G DEB --config "$dir/CPackConfig.cmake" -B "$dir/packages" >/dev/null
debs=("$dir"/packages/varnok_*.deb)
deb=${debs[0]}
[ -f "$deb" ] || { echo "CPack made no package in $dir/packages" >&2; exit 1; }

depends=$(dpkg-deb --field "$deb" Depends)
wanted=(libssl3)
grep -q '^VARNOK_GUI:BOOL=ON' "$dir/CMakeCache.txt" && wanted+=(libqt6widgets6)
for library in "${wanted[@]}"; do
    [[ $depends == *"$library"* ]] || { echo "$deb does not depend on $library: $depends" >&2; exit 1; }
done
echo "$deb"
echo "Depends: $depends"
