#!/usr/bin/env bash
# check_desktop_files.sh ENTRY PACKAGE: the desktop entry passes desktop-file-validate
# without a remark; the MIME package is well-formed XML, valid against the
# shared-mime-info schema where the system ships one, and update-mime-database takes
# it without a complaint and gives every type of it its glob. Exit 77 (skipped) when
# none of the tools is installed.
set -euo pipefail
entry=$1 package=$2
checked=0

if command -v desktop-file-validate >/dev/null; then
    remarks=$(desktop-file-validate "$entry" 2>&1) || { echo "$remarks" >&2; exit 1; }
    [ -z "$remarks" ] || { echo "desktop-file-validate: $remarks" >&2; exit 1; }
    checked=$((checked + 1))
    echo "desktop-file-validate: $entry passes"
fi

if command -v xmllint >/dev/null; then
    xmllint --noout "$package"
    schema=
    for candidate in /usr/share/mime/shared-mime-info.xsd /usr/share/xml/shared-mime-info/shared-mime-info.xsd \
        /usr/share/shared-mime-info/shared-mime-info.xsd; do
        [ -f "$candidate" ] && { schema=$candidate; break; }
    done
    if [ -n "$schema" ]; then
        xmllint --noout --schema "$schema" "$package"
    else
        echo "xmllint: well-formed (no shared-mime-info schema installed to validate against)"
    fi
    checked=$((checked + 1))
fi

if command -v update-mime-database >/dev/null; then
    data=$(mktemp -d)
    trap 'rm -rf "$data"' EXIT
    db=$data/mime
    mkdir -p "$db/packages"
    cp "$package" "$db/packages/"
    # The folder as the desktop's data folder: the tool then has nothing to note.
    complaints=$(XDG_DATA_HOME=$data XDG_DATA_DIRS=$data update-mime-database "$db" 2>&1 >/dev/null)
    [ -z "$complaints" ] || { echo "update-mime-database: $complaints" >&2; exit 1; }
    types=$(sed -n 's/.*<mime-type type="\([^"]*\)">.*/\1/p' "$package")
    [ -n "$types" ] || { echo "no types in $package" >&2; exit 1; }
    for type in $types; do
        grep -q "^[0-9]*:$type:\*\." "$db/globs2" || { echo "no glob for $type in the database" >&2; exit 1; }
        [ -f "$db/$type.xml" ] || { echo "no $type.xml in the database" >&2; exit 1; }
    done
    echo "update-mime-database: $(wc -w <<<"$types") types with their globs"
    checked=$((checked + 1))
fi
[ "$checked" -gt 0 ] || { echo "desktop-file-utils, libxml2-utils and shared-mime-info missing: skipped"; exit 77; }
