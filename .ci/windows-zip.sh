#!/usr/bin/env bash
# The zip for Windows boards: makes vortella-<version>-win64.zip from the
# Windows build (cpack), checks that it holds exactly its files, the texts
# with CR LF line ends, the guide written for Windows alone, unpacks it into
# a new wine prefix as a sysop would, into the sample board's C:\BBS, and
# runs the board's calls there from the unpacked files, comparing the
# bulletins they leave byte for byte.
#
#   .ci/windows-zip.sh [32]   (32: vortella-<version>-win32.zip, the 32-bit
#                             build, in a 32-bit prefix under 32-bit wine)
#
# The prefix is made anew each time in $VORTELLA_WINE_DIR (default
# /tmp/vortella-wine), as prefix-zip (prefix-zip32), and removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = 32 ]; then
  scripts/setup windows32
  bits=win32 build=build-windows32 toolchain=cmake/mingw-w64-i686.cmake
  loader=/usr/lib/wine/wine
  export WINEARCH=win32
  faketime=$(bash .ci/wine32-clock.sh "$build")
else
  scripts/setup windows
  bits=win64 build=build-windows toolchain=cmake/mingw-w64.cmake
  loader=/usr/lib/wine/wine64
  faketime=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
fi
# wine's own loader for the program's width: the wine command starts the
# 32-bit one first where it is installed, into which the 64-bit libfaketime
# cannot go.
wine() { "$loader" "$@"; }

fail() {
  echo "windows-zip: $*" >&2
  exit 1
}

echo "== the zip, from the Windows build"
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVORTELLA_WERROR=ON > /dev/null
cmake --build "$build" -j "$(nproc)"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
rm -f "$build"/vortella-*-"$bits".zip
(cd "$build" && cpack -G ZIP > /dev/null)
zip=$build/vortella-$version-$bits.zip
[ -f "$zip" ] || fail "cpack made no $zip"
ls -l "$zip"

echo "== its listing: one folder, VORTELLA, with the program, the configuration and the texts"
listing=$(unzip -Z1 "$zip" | LC_ALL=C sort)
expected_listing='VORTELLA/
VORTELLA/LICENSE.TXT
VORTELLA/README.TXT
VORTELLA/VORTELLA.CFG
VORTELLA/VORTELLA.TXT
VORTELLA/vortella.exe'
if [ "$listing" != "$expected_listing" ]; then
  diff <(echo "$expected_listing") <(echo "$listing") || true
  fail "$zip does not hold exactly the files above"
fi

echo "== a new wine prefix; the zip unpacked into its C:\\BBS"
wine_dir=${VORTELLA_WINE_DIR:-/tmp/vortella-wine}
export WINEPREFIX=$wine_dir/prefix-zip${bits#win64} WINEDEBUG=-all
export HOME=$WINEPREFIX
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
trap 'wineserver -k > /dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
# A server of its own for good, started before the frozen clocks below; the
# first program sets the prefix up (without the .NET and HTML runtimes,
# which a console program does not need).
wineserver -p
WINEDLLOVERRIDES='mscoree,mshtml=' wine cmd /c exit > /dev/null 2>&1 || true
c=$WINEPREFIX/drive_c
[ -d "$c/windows" ] || fail "wine could not set up $WINEPREFIX"
mkdir "$c/BBS"
unzip -q "$zip" -d "$c/BBS"
unpacked=$c/BBS/VORTELLA

echo "== the texts: the Windows guide and the licence with CR LF, the manual as plain text with CR LF"
sed 's/$/\r/' docs/windows-guide.txt | cmp - "$unpacked/README.TXT"
sed 's/$/\r/' LICENSE | cmp - "$unpacked/LICENSE.TXT"
sh tests/packaging/windows_guide_test.sh --crlf "$unpacked/README.TXT"
cmp examples/drive-c/BBS/VORTELLA/VORTELLA.CFG "$unpacked/VORTELLA.CFG"
manual=$unpacked/VORTELLA.TXT
# Printable ASCII and CR LF only (no overstrikes, no escape sequences), CR
# only before LF, every line ended, the page's title first.
! LC_ALL=C grep -q $'[^\r -~]' "$manual" || fail "VORTELLA.TXT holds bytes other than text"
! LC_ALL=C grep -q $'\r.' "$manual" || fail "VORTELLA.TXT holds a CR inside a line"
! LC_ALL=C grep -qv $'\r$' "$manual" || fail "VORTELLA.TXT has a line without CR LF"
[ "$(tail -c 1 "$manual")" = '' ] || fail "VORTELLA.TXT does not end in a line end"
[ "$(head -n 1 "$manual" | tr -s ' ')" = $'VORTELLA(1) User Commands VORTELLA(1)\r' ] ||
  fail "VORTELLA.TXT does not start with the manual page's title"

echo "== the sample board's calls, from the unpacked files under wine"
# The board's bulletin directory, C:\BBS\BULLETIN\ in VORTELLA.CFG.
mkdir "$c/BBS/BULLETIN"
# What the board does at the end of a call: it writes SYSINFO.BBS (four
# bytes not read, the name's length, the name), then runs vortella.exe in
# C:\BBS\VORTELLA, here at the given time of 5 March 2026.
call() {
  local length
  length=$(printf '%s' "$1" | wc -c)
  { printf '\0\0\0\0'; printf "\\$(printf '%03o' "$length")"; printf '%s' "$1"; } > "$c/BBS/SYSINFO.BBS"
  (cd "$unpacked" && TZ=UTC LD_PRELOAD=$faketime FAKETIME="2026-03-05 $2" FAKETIME_NO_CACHE=1 \
     FAKETIME_DONT_FAKE_MONOTONIC=1 NO_FAKE_STAT=1 wine vortella.exe > /dev/null)
}
call "JOHN SAMPLE" 09:07:04
call "MARY EXAMPLE" 09:31:10
call "THE SYSOP" 10:02:45
call $'KNUT BJ\231RNSEN' 10:40:00
call "PETER PLACEHOLDER" 11:15:31
call "PETER PLACEHOLDER" 11:16:02

# The sysop's call and the repeat are not listed.
header="Ver $version  Last 19 CALLERS on THE EXAMPLE BOARD"
entries=$'03-05-2026 11:15:31 PETER PLACEHOLDER\r\n03-05-2026 10:40:00 KNUT BJ\231RNSEN\r\n'
entries+=$'03-05-2026 09:31:10 MARY EXAMPLE\r\n03-05-2026 09:07:04 JOHN SAMPLE\r\n'
credit='Press (ENTER)  * By Tolv Brasker, BBS - 555-555-0142 Fido - 1:234/567'
bulletin=$c/BBS/BULLETIN
same_bytes() {
  local name=$1 expected=$2
  if ! printf '%s' "$expected" | cmp -s - "$bulletin/$name"; then
    diff <(printf '%s' "$expected" | od -An -c) <(od -An -c "$bulletin/$name") || true
    fail "$name is not the bulletin the calls make"
  fi
}
same_bytes VORTELLA.ASC $'\f'"$header"$'\r\n \r\n'"$entries"$'\r\n'"$credit"$'\001\r\n'
same_bytes VORTELLA.ANS $'\f\e[1;31m'"$header"$'\r\n \r\n\e[1;34m'"$entries"$'\r\e[1;36m\n'"$credit"$'\001\e[0m\r\n'
[ "$(ls -A "$bulletin" | tr '\n' ' ')" = 'VORTELLA.ANS VORTELLA.ASC VORTELLA.LCK ' ] ||
  fail "C:\\BBS\\BULLETIN holds other files: $(ls -A "$bulletin" | tr '\n' ' ')"
[ ! -e "$c/TOLVERR.LOG" ] || fail "a run logged an error: $(cat "$c/TOLVERR.LOG")"
echo "the zip's vortella.exe wrote the sample board's bulletins"
