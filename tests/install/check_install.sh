#!/usr/bin/env bash
# check_install.sh BUILD_DIR LIST [TAGS...]: `cmake --install` into a fresh prefix
# holds exactly the files of LIST, the programs executable, nothing else.
set -euo pipefail
build=$1 list=$2; shift 2
source "$(dirname "$0")/expected_files.sh"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
diff -u <(expected_files "$list" "$@") <(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) ||
    { echo "the installed files differ from $list (- expected, + installed)" >&2; exit 1; }
for program in "$prefix"/bin/*; do
    [ -x "$program" ] || { echo "not executable: $program" >&2; exit 1; }
done
# The installed converter runs from its new place.
"$prefix/bin/kavu-convert" --formats >/dev/null
echo "install: $(find "$prefix" ! -type d | wc -l) files as listed"
