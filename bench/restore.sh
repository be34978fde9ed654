#!/bin/sh
# Puts the benchmark board DIR/run back to DIR/seed, so that every run sees
# the same 50-entry list and the same caller, and flushes it to disk so that
# no run pays for the writes of the restore. The directories themselves stay,
# so a run may have its working directory in DIR/run/BBS/VORTELLA.
# Usage: bench/restore.sh DIR
set -eu
seed=$1/seed
run=$1/run
mkdir -p "$run/BBS/VORTELLA" "$run/BBS/BULLETIN"
rm -rf "$run/TOLVERR.LOG"
# The board's other files in the bulletin directory (OTHER*, made by
# make_tree.sh) stay; whatever a run made or left there goes.
find "$run/BBS/BULLETIN" -mindepth 1 -maxdepth 1 ! -name 'OTHER*' -exec rm -rf {} +
cp "$seed/BBS/BULLETIN/"* "$run/BBS/BULLETIN/"
cp "$seed/BBS/SYSINFO.BBS" "$run/BBS/"
cp "$seed/BBS/VORTELLA/VORTELLA.CFG" "$run/BBS/VORTELLA/"
sync -f "$run"
