#!/usr/bin/env bash
# check_completion.sh COMPLETIONS_DIR KAVU_CONVERT: the bash completions offer the
# options, the writers' extensions after --format (from --formats --json) and the
# --raw settings, as bash would ask for them.
set -euo pipefail
dir=$1 convert=$2
source "$dir/kavu-convert"
source "$dir/kavu"
fail=0

# complete FUNCTION WORDS...: the candidates for the last word.
complete_words() {
    local fn=$1; shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    "$fn" 2>/dev/null
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'
}

expect() {
    local want=$1; shift
    local got; got=$(complete_words "$@")
    if [ "$got" != "$want" ]; then
        echo "completing '${*:2}': got '$got', expected '$want'" >&2
        fail=1
    fi
}

# The writers of wavesamples, as the converter lists them.
wave_writers=$("$convert" --formats --json |
    sed -n '/"writes"/,$ s/.*"extension": "\([^"]*\)".*"kinds": \[[^]]*"wavesample".*/\1/p' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
[ -n "$wave_writers" ] || { echo "no writers in $convert --formats --json" >&2; exit 1; }
case " $wave_writers " in *" wav "*) ;; *) echo "wav is no writer of wavesamples: $wave_writers" >&2; exit 1 ;; esac
case " $wave_writers " in *" wfb "*) echo "wfb writes banks only" >&2; exit 1 ;; esac

# Every option --help names is offered.
options=$("$convert" --help | grep -oE '(^|[][ ,|])--?[A-Za-z][A-Za-z-]*' | sed 's/^[][ ,|]//' | LC_ALL=C sort -u)
offered=" $(complete_words _kavu_convert "$convert" -) "
for option in $options; do
    [[ $offered == *" $option "* ]] || { echo "completion lacks $option (offers:$offered)" >&2; fail=1; }
done

expect "$wave_writers" _kavu_convert "$convert" --all out --format ""
expect "wav wfp" _kavu_convert "$convert" --all out --format w
expect "wav wfb wfp" _kavu_convert "$convert" --batch out --format w
expect "--format --formats" _kavu_convert "$convert" --fo
expect "--item" _kavu_convert "$convert" --it
expect "" _kavu_convert "$convert" --render-note ""
expect "--jobs --json" _kavu_convert "$convert" --list --j
expect "enc=16,signed= enc=16,size=" _kavu_convert "$convert" --raw enc=16,si
expect "enc=16,stereo=" _kavu_convert "$convert" --raw enc=16,st
expect "signed= size= stereo= swap=" _kavu_convert "$convert" --raw s
expect "" _kavu_convert "$convert" --item ""
expect "-AP" _kavu kavu -A
expect "--help --version" _kavu kavu --
expect "" _kavu kavu song.mod -

# Files and folders complete as files (a fresh folder of known names).
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/samples"
touch "$tmp/song.mod" "$tmp/sound.wav"
cd "$tmp"
expect "samples song.mod sound.wav" _kavu_convert "$convert" --list ""
expect "samples" _kavu_convert "$convert" --all ""
expect "song.mod sound.wav" _kavu kavu so
[ "$fail" -eq 0 ] && echo "completions as expected"
exit "$fail"
