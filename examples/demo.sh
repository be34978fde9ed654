#!/bin/sh
# Runs VORTELLA on a copy of the sample board for a few callers in turn and
# shows the colour bulletin. Usage: examples/demo.sh [path/to/vortella]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
program=${1:-$here/../build/vortella}
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
drive=$(mktemp -d "${TMPDIR:-/tmp}/vortella-demo.XXXXXX")
trap 'rm -rf "$drive"' EXIT
cp -R "$here/drive-c/." "$drive/"

# SYSINFO.BBS: 4 bytes the program does not read, the name's length, the name.
sysinfo() {
  printf '\0\0\0\0' > "$drive/BBS/SYSINFO.BBS"
  printf "$(printf '\\%03o' ${#1})%s" "$1" >> "$drive/BBS/SYSINFO.BBS"
}

cd "$drive/BBS/VORTELLA"
for caller in "JOHN SAMPLE" "MARY EXAMPLE" "THE SYSOP" "PETER PLACEHOLDER" "PETER PLACEHOLDER"; do
  sysinfo "$caller"
  echo "=== $caller calls"
  VORTELLA_DRIVE_C="$drive" "$program" | tr -d '\r'
  echo
done

echo "=== C:\\BBS\\BULLETIN\\VORTELLA.ANS, as the board shows it"
if command -v iconv >/dev/null 2>&1; then
  tr -d '\f' < "$drive/BBS/BULLETIN/VORTELLA.ANS" | iconv -f CP437 -t UTF-8 | tr -d '\r\001'
else
  tr -d '\f\r\001' < "$drive/BBS/BULLETIN/VORTELLA.ANS"
fi
echo
