#!/usr/bin/env bash
# check_cpack.sh BUILD_DIR LIST [TAGS...]: CPack makes the build's Debian package, and
# tools/check_package.sh checks it as CI checks the release package. Exit 77 without
# dpkg-deb and dpkg-shlibdeps (dpkg-dev).
set -euo pipefail
build=$1; shift
command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null || { echo "dpkg-dev missing: skipped"; exit 77; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack -G DEB -B "$out" --config "$build/CPackConfig.cmake" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log" >&2; exit 1; }
"$(dirname "$0")/../../tools/check_package.sh" "$out"/kavu_*.deb "$@"
