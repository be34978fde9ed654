#!/bin/sh
# Compares one recorded run of vortella on a 50-entry list with the floor
# program (bench/floor.c: plain C doing the same file work), and checks the
# start-up budgets:
#   instructions   at most 1.5 times the floor's (callgrind, repeatable)
#   wall time      median at most 1.2 times the floor's (hyperfine, in rounds
#                  that alternate the order of the two programs)
#   peak RSS       under 1.5 MB (1536 KB; getrusage through /usr/bin/time)
#   input reads    at most one read per 512 bytes of each input file
#                  (VORTELLA.CFG, SYSINFO.BBS, the stored list), strace -y
# and reports the count of system calls (strace -c -f) of both.
#
# Usage: bench/compare.sh [VORTELLA]
#   VORTELLA  the program to measure (default: builds build-bench/vortella,
#             Release). The floor is built into the same directory.
# Environment: RUNS (timed runs per program and round, default 100),
#   ROUNDS (default 5), RSS_RUNS (default 10), CC (default cc), FLOOR_CFLAGS
#   (e.g. -static, to set a static vortella against a static floor).
# Exit code 0 when every budget is met, 1 when one is not.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
runs=${RUNS:-100}
rounds=${ROUNDS:-5}
rss_runs=${RSS_RUNS:-10}

if [ $# -ge 1 ]; then
  program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
else
  cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DVORTELLA_TESTS=OFF >/dev/null
  cmake --build "$root/build-bench" --target vortella >/dev/null
  program=$root/build-bench/vortella
fi
floor=$(dirname "$program")/vortella-floor
${CC:-cc} -O2 -std=c11 ${FLOOR_CFLAGS:-} -o "$floor" "$here/floor.c"

for tool in valgrind hyperfine strace /usr/bin/time; do
  command -v "$tool" >/dev/null 2>&1 || { echo "compare.sh: $tool is missing (apt-get install ${tool##*/})" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vortella-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$here/make_tree.sh" "$work"
restore="$here/restore.sh $work"
$restore
export VORTELLA_DRIVE_C="$work/run"
cd "$work/run/BBS/VORTELLA"

# Both programs must do the same work: the same console output and the same
# bulletins, but for the date and time of the new entry (a static vortella
# cannot have its clock frozen by a preloaded library).
mask_clock() {
  LC_ALL=C sed -E 's/[0-9]{2}-[0-9]{2}-[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} NEW CALLER/MM-DD-YYYY HH:MM:SS NEW CALLER/' "$1" >"$2"
}
for p in "$program" "$floor"; do
  $restore
  "$p" >"$work/console.raw"
  mask_clock "$work/console.raw" "$work/console.$(basename "$p")"
  mask_clock "$work/run/BBS/BULLETIN/VORTELLA.ASC" "$work/asc.$(basename "$p")"
  mask_clock "$work/run/BBS/BULLETIN/VORTELLA.ANS" "$work/ans.$(basename "$p")"
done
for kind in console asc ans; do
  if ! cmp -s "$work/$kind.$(basename "$program")" "$work/$kind.$(basename "$floor")"; then
    echo "compare.sh: vortella and the floor differ in $kind; the comparison would be unfair" >&2
    exit 2
  fi
done
echo "same console output and bulletins as the floor (new entry's date and time aside): yes"

instructions() {
  $restore
  valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$1" >/dev/null 2>"$work/valgrind.log"
  sed -n 's/^summary: //p' "$work/callgrind.out"
}

peak_rss() {
  i=0
  : >"$work/rss"
  while [ $i -lt "$rss_runs" ]; do
    $restore
    /usr/bin/time -f %M -o "$work/rss.one" "$1" >/dev/null
    cat "$work/rss.one" >>"$work/rss"
    i=$((i + 1))
  done
  sort -n "$work/rss" | tail -n 1
}

system_calls() {
  $restore
  strace -f -c -o "$work/strace.count" "$1" >/dev/null
  awk '$NF == "total" { print $4 }' "$work/strace.count"
}

# Reads on the three input files, and the reads they may take: one per 512
# bytes of each file, its last part block included.
input_reads() {
  $restore
  strace -f -y -e trace=read -o "$work/strace.reads" "$1" >/dev/null
  grep -c -E 'read\([0-9]+</[^>]*/(VORTELLA\.CFG|SYSINFO\.BBS|VORTELLA\.ASC)>' "$work/strace.reads" || true
}
input_read_budget() {
  total=0
  for f in "$work/seed/BBS/VORTELLA/VORTELLA.CFG" "$work/seed/BBS/SYSINFO.BBS" "$work/seed/BBS/BULLETIN/VORTELLA.ASC"; do
    size=$(wc -c <"$f")
    total=$((total + (size + 511) / 512))
  done
  echo $total
}
input_bytes() {
  cat "$work/seed/BBS/VORTELLA/VORTELLA.CFG" "$work/seed/BBS/SYSINFO.BBS" "$work/seed/BBS/BULLETIN/VORTELLA.ASC" | wc -c
}

# Medians of hyperfine rounds; each round times both programs, in turns of
# order, and gives one ratio. The result is the median of the rounds.
wall_times() {
  : >"$work/wall"
  round=1
  while [ $round -le "$rounds" ]; do
    if [ $((round % 2)) -eq 1 ]; then first=$floor second=$program; else first=$program second=$floor; fi
    hyperfine -N --style none --warmup 5 --runs "$runs" \
      --prepare "$restore" "$first" --prepare "$restore" "$second" \
      --export-csv "$work/round.csv" >/dev/null 2>&1
    awk -F, -v floor="$floor" 'NR > 1 { median[$1 == floor ? "floor" : "vortella"] = $4 }
      END { printf "%.6f %.6f %.4f\n", median["floor"], median["vortella"], median["vortella"] / median["floor"] }' \
      "$work/round.csv" >>"$work/wall"
    round=$((round + 1))
  done
}
median_of_column() {
  sort -n -k "$1" "$work/wall" | awk -v c="$1" '{ v[NR] = $c } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "measuring instructions..."
floor_ir=$(instructions "$floor")
vortella_ir=$(instructions "$program")
echo "measuring peak RSS ($rss_runs runs each)..."
floor_rss=$(peak_rss "$floor")
vortella_rss=$(peak_rss "$program")
echo "counting system calls..."
floor_calls=$(system_calls "$floor")
cp "$work/strace.count" "$work/strace.count.floor"
vortella_calls=$(system_calls "$program")
floor_reads=$(input_reads "$floor")
vortella_reads=$(input_reads "$program")
read_budget=$(input_read_budget)
bytes=$(input_bytes)
echo "measuring wall time ($rounds rounds of $runs runs each)..."
wall_times
floor_wall=$(median_of_column 1)
vortella_wall=$(median_of_column 2)
wall_ratio=$(median_of_column 3)

verdict() { if [ "$1" = 1 ]; then echo "met"; else echo "OVER"; failed=1; fi; }
failed=0
ir_ratio=$(awk -v a="$vortella_ir" -v b="$floor_ir" 'BEGIN { printf "%.3f", a / b }')
echo
printf '%-26s %14s %14s %9s  %s\n' "" "floor" "vortella" "ratio" "budget"
printf '%-26s %14s %14s %9s  %s %s\n' "instructions (callgrind)" "$floor_ir" "$vortella_ir" "$ir_ratio" "<= 1.5x" \
  "$(verdict "$(awk -v r="$ir_ratio" 'BEGIN { print (r <= 1.5) }')")"
printf '%-26s %14.3f %14.3f %9.3f  %s %s\n' "median wall time (ms)" \
  "$(awk -v s="$floor_wall" 'BEGIN { print s * 1000 }')" "$(awk -v s="$vortella_wall" 'BEGIN { print s * 1000 }')" \
  "$wall_ratio" "<= 1.2x (median of $rounds round ratios)" "$(verdict "$(awk -v r="$wall_ratio" 'BEGIN { print (r <= 1.2) }')")"
printf '%-26s %14s %14s %9s  %s %s\n' "peak RSS (KB)" "$floor_rss" "$vortella_rss" "" "< 1536 KB" \
  "$(verdict "$(awk -v k="$vortella_rss" 'BEGIN { print (k < 1536) }')")"
printf '%-26s %14s %14s %9s  %s %s\n' "input reads ($bytes bytes)" "$floor_reads" "$vortella_reads" "" \
  "<= $read_budget (one per 512 bytes of each file)" "$(verdict "$(awk -v n="$vortella_reads" -v b="$read_budget" 'BEGIN { print (n <= b) }')")"
printf '%-26s %14s %14s\n' "system calls (strace -c -f)" "$floor_calls" "$vortella_calls"
echo
echo "wall time per round (floor s, vortella s, ratio):"
sed 's/^/  /' "$work/wall"
echo
echo "system calls of vortella:"
sed 's/^/  /' "$work/strace.count"
echo "system calls of the floor:"
sed 's/^/  /' "$work/strace.count.floor"
exit $failed
