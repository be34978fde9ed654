#!/bin/sh
# Builds the benchmark board in DIR: drive C: with the configuration in
# C:\BBS\VORTELLA (list length 50), SYSINFO.BBS naming a caller who is
# neither the sysop nor the newest entry, and a stored list of 50 entries in
# both bulletins, as a run with list length 50 leaves them. Every benchmark
# run starts from a copy of DIR/seed (see restore.sh). With OTHERS, the
# bulletin directory also holds that many other files of the board's
# (OTHER00001.TXT on), which every run must leave as they are and which
# must cost it nothing.
# Usage: bench/make_tree.sh DIR [OTHERS]
set -eu
dir=$1
others=${2:-0}
seed=$dir/seed
rm -rf "$seed"
mkdir -p "$seed/BBS/VORTELLA" "$seed/BBS/BULLETIN"

printf '1\r\nTHE SYSOP ; my own calls are not listed\r\nC:\\BBS\r\nC:\\BBS\\BULLETIN\\ ; the board shows these files\r\nTHE EXAMPLE BOARD\r\n146\r\n50\r\n' \
  > "$seed/BBS/VORTELLA/VORTELLA.CFG"

# SYSINFO.BBS: 4 bytes the program does not read, the name's length, the
# name, padded to the 40 bytes the program reads.
name="NEW CALLER"
{ printf '\0\0\0\0'; printf "$(printf '\\%03o' ${#name})%s" "$name"; head -c $((35 - ${#name})) /dev/zero; } \
  > "$seed/BBS/SYSINFO.BBS"

footer=$(printf '\nPress (ENTER)  * By Tolv Brasker, BBS - 555-555-0142 Fido - 1:234/567\001')
entries() {
  i=50
  while [ $i -ge 1 ]; do
    # newest first: caller 50 called last
    printf '03-14-1996 %02d:%02d:%02d CALLER NUMBER %02d\r\n' $((i / 3)) $((i % 60)) $(((i * 7) % 60)) $i
    i=$((i - 1))
  done
}
{
  printf '\014Ver 4.0  Last 50 CALLERS on THE EXAMPLE BOARD\r\n \r\n'
  entries
  printf '\r%s\r\n' "$footer"
} > "$seed/BBS/BULLETIN/VORTELLA.ASC"
{
  printf '\014\033[1;31mVer 4.0  Last 50 CALLERS on THE EXAMPLE BOARD\r\n \r\n\033[1;34m'
  entries
  printf '\r\033[1;36m%s\033[0m\r\n' "$footer"
} > "$seed/BBS/BULLETIN/VORTELLA.ANS"
# The node lock, which the first run on a board leaves there for good, as it
# makes it beside a plain bulletin of mode 0644.
: > "$seed/BBS/BULLETIN/VORTELLA.LCK"
chmod 0600 "$seed/BBS/BULLETIN/VORTELLA.LCK"
if [ "$others" -gt 0 ]; then
  mkdir -p "$dir/run/BBS/BULLETIN"
  (cd "$dir/run/BBS/BULLETIN" && seq -f 'OTHER%05g.TXT' 1 "$others" | xargs touch)
fi
