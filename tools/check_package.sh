#!/usr/bin/env bash
# check_package.sh DEB LIST [TAGS...]: the Debian package's control file declares what
# it needs, it holds exactly the files of LIST (tests/install/expected_files.txt) under
# /usr, registers nothing through scripts of its own (the MIME, desktop, icon and
# manual databases follow through their packages' triggers), and its desktop files
# and manual pages pass their checks. As root it is also installed into a throwaway
# root with dpkg and purged again, leaving nothing behind.
set -euo pipefail
deb=$(realpath "$1") list=$(realpath "$2"); shift 2
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/tests/install/expected_files.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

info=$(dpkg-deb --info "$deb")
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = kavu ] || { echo "Package: $(field Package)" >&2; exit 1; }
for name in Version Architecture Maintainer Description Section Depends; do
    [ -n "$(field "$name")" ] || { echo "no $name field" >&2; exit 1; }
done
depends=$(field Depends)
needed=(libc6 libstdc++6)
case " $* " in *" gui "*) needed+=(libqt6widgets6 libasound2) ;; esac
for lib in "${needed[@]}"; do
    [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] || { echo "Depends lacks $lib: $depends" >&2; exit 1; }
done
scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -vxE 'control|md5sums|' || true)
[ -z "$scripts" ] || { echo "unexpected control files: $scripts" >&2; exit 1; }

expected=$(expected_files "$list" "$@" | sed 's|^|usr/|')
held=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | LC_ALL=C sort)
diff -u <(echo "$expected") <(echo "$held") || { echo "package contents differ (- expected, + held)" >&2; exit 1; }
echo "$(basename "$deb"): $(wc -l <<<"$held") files as listed; Depends: $depends"

dpkg-deb -x "$deb" "$work/x"
if [ -f "$work/x/usr/share/applications/kavu.desktop" ]; then
    "$here/tests/install/check_desktop_files.sh" "$work/x/usr/share/applications/kavu.desktop" \
        "$work/x/usr/share/mime/packages/kavu.xml" || [ $? -eq 77 ]
fi
"$here/tests/install/check_man_pages.sh" "$work"/x/usr/share/man/man1/*.1.gz || [ $? -eq 77 ]
"$work/x/usr/bin/kavu-convert" --version >/dev/null

if [ "$(id -u)" -ne 0 ]; then
    echo "not root: not installed into a throwaway root"
    exit 0
fi
root=$work/root
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
# The throwaway root holds no libraries: their packages are not asked for.
dpkg --root="$root" --force-depends --install "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; exit 1; }
[ "$(dpkg --root="$root" --status kavu | sed -n 's/^Status: //p')" = "install ok installed" ] ||
    { echo "not installed in the throwaway root" >&2; exit 1; }
while read -r file; do
    [ -e "$root/$file" ] || { echo "installed without $file" >&2; exit 1; }
done <<<"$expected"
dpkg --root="$root" --purge kavu >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; exit 1; }
left=$(cd "$root" && find . -path ./var/lib/dpkg -prune -o -print | sed -n 's|^\./||p' | grep -v '^var$\|^var/lib$' || true)
[ -z "$left" ] || { echo "left after purge: $left" >&2; exit 1; }
echo "installed into a throwaway root and purged without a trace"

# apt resolves the dependencies on this system (simulated: nothing is changed).
if command -v apt-get >/dev/null; then
    apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
        { cat "$work/apt.log" >&2; exit 1; }
    echo "apt-get resolves $(basename "$deb"): $(grep -c '^Inst ' "$work/apt.log") packages to install"
fi
