#!/usr/bin/env bash
# Installs the build into a temporary prefix (cmake --install) and checks the tree: exactly
# the expected files, with the programs executable; the desktop entry and the AppStream
# data pass their validators; the icons have their sizes; the help pages have a section for
# every menu command and setting (check-help.py); the manual pages render without warnings
# and describe every command of quillet-cli; the installed quillet-cli takes the store from
# the user's data folder; the installed programs carry the hardening of Debian's packages
# (check-hardening.sh).
#
# Usage: check-install.sh <cmake> <build folder> <source folder> [fortified]
#   fortified: 1 when the build is optimised without the sanitizers, so _FORTIFY_SOURCE is
#   on and checked (the default), 0 otherwise.
set -euo pipefail

cmake_cmd="$1"
build="$2"
source="$3"
fortified="${4:-1}"
id=example.tamarel.Quillet

for tool in desktop-file-validate appstreamcli man python3 readelf; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/install-deps installs it)"
    exit 77
  fi
done

work="$(mktemp -d /tmp/quillet-install-XXXXXX)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

"$cmake_cmd" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; echo "FAIL: cmake --install" >&2; exit 1; }

# Exactly these files, nothing else.
{
  echo bin/Quillet
  echo bin/quillet-cli
  for page in "$source"/res/help/*.html; do echo "share/quillet/help/$(basename "$page")"; done
  echo "share/applications/$id.desktop"
  echo "share/metainfo/$id.metainfo.xml"
  echo "share/icons/hicolor/scalable/apps/$id.svg"
  for size in 16 24 32 48 64 128 256; do echo "share/icons/hicolor/${size}x${size}/apps/$id.png"; done
  echo share/man/man1/Quillet.1.gz
  echo share/man/man1/quillet-cli.1.gz
} | sort >"$work/expected"
(cd "$prefix" && find . -mindepth 1 ! -type d | sed 's|^\./||' | sort) >"$work/actual"
if ! diff -u "$work/expected" "$work/actual" >"$work/diff"; then
  fail "the installed files differ from the expected ones:"
  cat "$work/diff" >&2
fi
for program in Quillet quillet-cli; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
done
for page in "$source"/res/help/*.html; do
  cmp -s "$page" "$prefix/share/quillet/help/$(basename "$page")" ||
    fail "help page $(basename "$page") differs from its source"
done

# The programs as Debian builds its packages: PIE, full RELRO, stack protector, fortified.
hardening_args=()
[ "$fortified" = 1 ] || hardening_args+=(--no-fortify)
bash "$source/tests/install/check-hardening.sh" "${hardening_args[@]}" \
  "$prefix/bin/Quillet" "$prefix/bin/quillet-cli" >"$work/hardening.log" 2>&1 ||
  { cat "$work/hardening.log" >&2; fail "the installed programs lack hardening"; }

# The installed help covers every menu command and every setting of the settings dialogs,
# its links reach their pages and anchors, and it loads nothing from elsewhere.
python3 "$source/tests/install/check-help.py" "$source" "$prefix/share/quillet/help" >"$work/help.log" 2>&1 ||
  { cat "$work/help.log" >&2; fail "the help pages do not cover the resources"; }

# The desktop entry: valid, in English and Japanese, naming the icon and an installed program.
desktop="$prefix/share/applications/$id.desktop"
desktop-file-validate "$desktop" >"$work/desktop.log" 2>&1 || { cat "$work/desktop.log" >&2; fail "desktop-file-validate"; }
grep -q '^error' "$work/desktop.log" && fail "desktop-file-validate reports errors"
for key in 'Name=' 'Name\[ja\]=' 'Comment=' 'Comment\[ja\]=' "Icon=$id\$" 'Categories=.*Utility;' 'Categories=.*Security;' 'Type=Application$'; do
  grep -q "^$key" "$desktop" || fail "the desktop entry lacks $key"
done
exec_program="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")"
[ -x "$prefix/bin/$exec_program" ] || fail "the desktop entry starts '$exec_program', which is not installed in bin/"

# The AppStream data: valid (without the network: the product page's host is a reserved
# name), launching the desktop entry.
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log" >&2; fail "appstreamcli validate"; }
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$prefix/share/metainfo/$id.metainfo.xml" ||
  fail "the AppStream data does not launch $id.desktop"
grep -q "<id>$id</id>" "$prefix/share/metainfo/$id.metainfo.xml" || fail "the AppStream id is not $id"

# The icons: PNGs of their folder's size, and the SVG the windows use.
for size in 16 24 32 48 64 128 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ -f "$png" ] || continue
  got="$(python3 -c 'import struct,sys
d=open(sys.argv[1],"rb").read(24)
print("%dx%d" % struct.unpack(">II", d[16:24]) if d[:8]==b"\x89PNG\r\n\x1a\n" else "not a PNG")' "$png")"
  [ "$got" = "${size}x${size}" ] || fail "$png is $got"
done
cmp -s "$source/res/icon128.svg" "$prefix/share/icons/hicolor/scalable/apps/$id.svg" ||
  fail "the scalable icon is not the application's icon"

# The manual pages render without warnings; quillet-cli's names each command it knows.
for page in Quillet quillet-cli; do
  file="$prefix/share/man/man1/$page.1.gz"
  [ -f "$file" ] || continue
  MANWIDTH=80 man --warnings -E UTF-8 -l "$file" >"$work/$page.txt" 2>"$work/$page.err" ||
    fail "man -l $page.1.gz failed"
  [ -s "$work/$page.err" ] && { cat "$work/$page.err" >&2; fail "man -l $page.1.gz warns"; }
  for section in NAME SYNOPSIS DESCRIPTION FILES 'SEE ALSO'; do
    grep -q "^$section" "$work/$page.txt" || fail "$page(1) has no $section section"
  done
done
grep -q '^EXIT STATUS' "$work/quillet-cli.txt" || fail "quillet-cli(1) has no EXIT STATUS section"
commands="$("$prefix/bin/quillet-cli" --help | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p')"
[ -n "$commands" ] || fail "quillet-cli --help lists no commands"
for command in $commands; do
  grep -Eq "^ {7}$command( |$)" "$work/quillet-cli.txt" || fail "quillet-cli(1) does not describe '$command'"
done

# The installed quillet-cli lists the store in the user's data folder when none is given.
mkdir -p "$work/home"
set +e
env -u XDG_DATA_HOME HOME="$work/home" "$prefix/bin/quillet-cli" ls >"$work/ls.out" 2>"$work/ls.err"
status=$?
set -e
[ $status -eq 1 ] || fail "ls without a store before the first run: status $status"
grep -qF "$work/home/.local/share/quillet/default.dat" "$work/ls.err" ||
  fail "ls without a store does not look in the data folder: $(cat "$work/ls.err")"

if [ $failures -gt 0 ]; then
  echo "$failures check(s) failed; the installed tree:" >&2
  cat "$work/actual" >&2
  exit 1
fi
echo "PASS: $(wc -l <"$work/actual") files installed and checked under a temporary prefix"
