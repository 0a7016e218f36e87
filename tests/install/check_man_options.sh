#!/usr/bin/env bash
# check_man_options.sh PROGRAM PAGE.in: every option PROGRAM --help names is described
# in the manual page's source.
set -euo pipefail
program=$1 source=$2
help=$("$program" --help)
# The page's text with roff's escaped hyphens plain.
text=$(sed 's/\\-/-/g' "$source")
options=$(grep -oE '(^|[][ ,|])--?[A-Za-z][A-Za-z-]*' <<<"$help" | sed 's/^[][ ,|]//' | sort -u)
[ -n "$options" ] || { echo "no options in $program --help" >&2; exit 1; }
for option in $options; do
    grep -qE "(^|[^A-Za-z-])$option([^A-Za-z-]|$)" <<<"$text" || { echo "$source: $option is not described" >&2; exit 1; }
done
echo "$(wc -w <<<"$options") options of $(basename "$program") described"
