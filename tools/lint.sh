#!/usr/bin/env bash
# Style and static checks over the production code: clang-format must leave every
# source as it is, and clang-tidy (the repository's .clang-tidy) must report nothing.
# Usage: tools/lint.sh [BUILD_DIR]   (the build dir holds compile_commands.json)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
echo "clang-format: ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"

[ -f "$build/compile_commands.json" ] || { echo "lint: no $build/compile_commands.json" >&2; exit 2; }
mapfile -t production < <(git ls-files 'platform/*.cpp' 'core/*.cpp' 'codecs/*.cpp' 'formats/*.cpp' \
    'import/*.cpp' 'export/*.cpp' 'tables/*.cpp' 'cli/*.cpp' 'shell/*.cpp' 'playback/*.cpp' \
    'audition/*.cpp' 'sampler/*.cpp' 'loaders/*.cpp' 'loaders/*/*.cpp')
echo "clang-tidy: ${#production[@]} files"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Each file on its own, as many at once as there are cores; any warning is a finding.
printf '%s\n' "${production[@]}" |
    xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet --warnings-as-errors='*' >"$log" 2>/dev/null || {
    grep -E 'warning:|error:' "$log" | sort -u >&2
    echo "clang-tidy: findings above" >&2
    exit 1
}
echo "lint: clean"
