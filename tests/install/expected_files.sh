# Sourced: expected_files LIST TAGS... prints the paths of LIST whose tag is among
# TAGS (or that have none), sorted.
expected_files() {
    local list=$1; shift
    local tags=" $* "
    while read -r first second; do
        [[ -z $first || $first == \#* ]] && continue
        if [[ -z $second ]]; then
            printf '%s\n' "$first"
        elif [[ $tags == *" $first "* ]]; then
            printf '%s\n' "$second"
        fi
    done <"$list" | LC_ALL=C sort
}
