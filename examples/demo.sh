#!/bin/sh
# Runs VORTELLA on a copy of the sample board for a few callers in turn, then
# shows the colour bulletin the board would show its next caller.
#
# Usage: examples/demo.sh [path/to/vortella]   (default: build/vortella)
#
# The sample board is examples/drive-c, which stands for DOS drive C:. Its
# configuration is C:\BBS\VORTELLA\VORTELLA.CFG; the board's last-caller file
# is C:\BBS\SYSINFO.BBS; the bulletins go to C:\BBS\BULLETIN\. The demo works
# on a temporary copy and removes it at the end, so examples/ stays as it is.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
program=${1:-$here/../build/vortella}
if [ ! -x "$program" ] || [ -d "$program" ]; then
  echo "demo.sh: no program at $program; build it first:" >&2
  echo "    cmake -S . -B build -DVORTELLA_TESTS=OFF && cmake --build build" >&2
  exit 1
fi
case $program in
  /*) ;;
  *) program=$(pwd)/$program ;;
esac

drive=$(mktemp -d "${TMPDIR:-/tmp}/vortella-demo.XXXXXX")
trap 'rm -rf "$drive"' EXIT
trap 'exit 130' HUP INT TERM
cp -R "$here/drive-c/." "$drive/"
# The board's bulletin directory, C:\BBS\BULLETIN\, which VORTELLA.CFG names
# as the output directory: it must exist before the first run.
mkdir -p "$drive/BBS/BULLETIN"

# What the board does at the end of a call: it writes SYSINFO.BBS, whose
# bytes 0 to 3 VORTELLA does not read, byte 4 the name's length, then the name.
write_sysinfo() {
  length=$(printf '%s' "$1" | wc -c)
  { printf '\0\0\0\0'; printf "\\$(printf '%03o' "$length")"; printf '%s' "$1"; } > "$drive/BBS/SYSINFO.BBS"
}

# Bulletins and names are in code page 437, as a DOS board keeps them; the
# terminal shows UTF-8. The form feed at the start (a caller's DOS terminal
# clears the screen on it; xterm and its kind only move a line down), the
# CRs and the Ctrl-A at the end are for the board, so they are left out; the
# colour sequences stay.
show_cp437() {
  tr -d '\f\r\001' | iconv -f CP437 -t UTF-8
}

# VORTELLA runs in the directory that holds VORTELLA.CFG, with drive C: mapped
# onto the copy. Its output goes through a pipe, so it is written as plain
# lines: on a terminal it would clear the screen first.
call() {
  write_sysinfo "$1"
  printf '\n=== %s calls%s; then the board runs vortella\n' "$(printf '%s' "$1" | iconv -f CP437 -t UTF-8)" "${2:-}"
  # The notice for a repeated caller has no line end; $(...) evens that out.
  output=$(cd "$drive/BBS/VORTELLA" && VORTELLA_DRIVE_C="$drive" "$program" | show_cp437)
  printf '%s\n' "$output"
}

# Before the first call the sysop checks the set-up: what the board's run
# would do, with nothing written, created or locked.
printf '\n=== vortella --check before the first call\n'
(cd "$drive/BBS/VORTELLA" && VORTELLA_DRIVE_C="$drive" "$program" --check)

call "JOHN SAMPLE"
call "MARY EXAMPLE"
call "THE SYSOP" " (a sysop name in VORTELLA.CFG)"
call "$(printf 'KNUT BJ\231RNSEN')"
call "PETER PLACEHOLDER"
call "PETER PLACEHOLDER" " again"

printf '\n=== C:\\BBS\\BULLETIN\\VORTELLA.ANS, as the board shows it\n\n'
show_cp437 < "$drive/BBS/BULLETIN/VORTELLA.ANS"
