#!/usr/bin/env bash
# check_man_pages.sh PAGE...: each page (roff, or gzipped roff) renders through groff
# with every warning on, and through man -l, without a single warning. Exit 77 when
# neither groff nor man is installed.
set -euo pipefail
command -v groff >/dev/null || command -v man >/dev/null || { echo "groff and man missing: skipped"; exit 77; }
for page in "$@"; do
    if command -v groff >/dev/null; then
        warnings=$(zcat -f "$page" | groff -man -t -ww -z 2>&1)
        [ -z "$warnings" ] || { echo "groff, $page: $warnings" >&2; exit 1; }
    fi
    if command -v man >/dev/null; then
        text=$(MANWIDTH=80 man --warnings -l "$page" 2>"$page.warnings")
        warnings=$(cat "$page.warnings"); rm -f "$page.warnings"
        [ -z "$warnings" ] || { echo "man, $page: $warnings" >&2; exit 1; }
        for section in NAME SYNOPSIS DESCRIPTION OPTIONS FORMATS EXAMPLES; do
            grep -q "^$section" <<<"$text" || { echo "$page: no $section section" >&2; exit 1; }
        done
    fi
    echo "$page renders without warnings"
done
