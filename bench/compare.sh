#!/bin/sh
# Compares one recorded run of vortella on a 50-entry list with the floor
# program (bench/floor.c: plain C doing the same file work in the same
# order), and checks the start-up budgets:
#   instructions   at most 1.25 times the floor's (callgrind, repeatable)
#   system calls   at most 1.25 times the floor's (strace -c -f)
#   wall time      median at most 1.05 times the floor's (hyperfine, in
#                  rounds that alternate the order of the two programs)
#   peak RSS       the median of RSS_RUNS runs at most the floor's, plus
#                  what the program's image (text and data, size(1)) holds
#                  beyond the floor's, plus 128 KB (getrusage through
#                  /usr/bin/time): the C library's pages that both programs
#                  map are the floor's as much as the program's
#   input reads    at most one read per 512 bytes of each input file
#                  (VORTELLA.CFG, SYSINFO.BBS, the stored list), strace -y
#   a crowded bulletin directory (OTHERS other files, default 10,000)
#                  costs at most 5 % more than an empty one: instructions,
#                  system calls and median wall time
#   a 10 MB line in the drop file (DOOR.SYS, /DROP=) costs at most
#                  20,000,000 instructions
#
# Usage: bench/compare.sh [VORTELLA]
#   VORTELLA  the program to measure (default: builds build-bench/vortella,
#             Release). The floor is built into the same directory.
# Environment: ROUNDS (default 400), RUNS (timed runs per program and
#   round, default 1), WARMUP (untimed runs per program and round, default
#   0), RSS_RUNS (default 10), OTHERS (default 10000),
#   CC (default cc), FLOOR_CFLAGS (e.g. -static, to set a static vortella
#   against a static floor).
# Exit code 0 when every budget is met, 1 when one is not.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
# The wall time is measured in many short rounds, each a run of both
# programs one right after the other: a machine's load changes within a
# second, and a round's ratio is taken under the load both runs met.
rounds=${ROUNDS:-400}
runs=${RUNS:-1}
rss_runs=${RSS_RUNS:-10}
others=${OTHERS:-10000}
warmup=${WARMUP:-0}
# The budgets.
instructions_budget=1.25
calls_budget=1.25
wall_budget=1.05
crowd_budget=1.05
long_line_budget=20000000
rss_slack=128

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
# Stopped by a signal (Ctrl-C, a closed pipe to a pager), it still goes.
trap 'exit 2' HUP INT PIPE TERM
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

# The instructions of one run of PROGRAM [ARGUMENT...] (callgrind, the whole
# process); its console output is left in $work/console.out.
instructions() {
  $restore
  valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$@" >"$work/console.out" 2>"$work/valgrind.log"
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
  median_of_column 1 "$work/rss"
}

# The system calls of one run of PROGRAM, all of them counted; the table of
# calls is kept as $work/strace.count.NAME.
# Usage: system_calls PROGRAM NAME
system_calls() {
  $restore
  strace -f -c -o "$work/strace.count.$2" "$1" >/dev/null
  awk '$NF == "total" { print $4 }' "$work/strace.count.$2"
}

# Reads on the three input files, and the reads they may take: one per 512
# bytes of each file, its last part block included.
input_reads() {
  $restore
  strace -f -y -e trace=read -o "$work/strace.reads" "$1" >/dev/null
  grep -c -E 'read\([0-9]+</[^>]*/(VORTELLA\.CFG|SYSINFO\.BBS|VORTELLA\.ASC)>' "$work/strace.reads" || true
}
input_files="$work/seed/BBS/VORTELLA/VORTELLA.CFG $work/seed/BBS/SYSINFO.BBS $work/seed/BBS/BULLETIN/VORTELLA.ASC"
input_read_budget() {
  total=0
  for f in $input_files; do
    size=$(wc -c <"$f")
    total=$((total + (size + 511) / 512))
  done
  echo $total
}
input_bytes() {
  # shellcheck disable=SC2086
  cat $input_files | wc -c
}

# Medians of hyperfine rounds; each round times both commands, in turns of
# order, and gives one ratio (the second command's median over the first's).
# Usage: ratio_rounds OUT NAME1 PREPARE1 COMMAND1 NAME2 PREPARE2 COMMAND2
ratio_rounds() {
  out=$1
  : >"$out"
  round=1
  while [ $round -le "$rounds" ]; do
    if [ $((round % 2)) -eq 1 ]; then
      order="-n $2 --prepare \"$3\" \"$4\" -n $5 --prepare \"$6\" \"$7\""
    else
      order="-n $5 --prepare \"$6\" \"$7\" -n $2 --prepare \"$3\" \"$4\""
    fi
    eval hyperfine -N --style none --warmup "$warmup" --runs "$runs" "$order" --export-csv "$work/round.csv" >/dev/null 2>&1
    awk -F, -v first="$2" 'NR > 1 { median[$1 == first ? "a" : "b"] = $4 }
      END { printf "%.6f %.6f %.4f\n", median["a"], median["b"], median["b"] / median["a"] }' \
      "$work/round.csv" >>"$out"
    round=$((round + 1))
  done
}
# The value at fraction Q of column C of FILE, in order (0.5: the median).
# Usage: quantile_of_column C FILE [Q]
quantile_of_column() {
  sort -n -k "$1" "$2" | awk -v c="$1" -v q="${3:-0.5}" '{ v[NR] = $c }
    END { i = 1 + q * (NR - 1); j = int(i); print (j < NR) ? v[j] + (i - j) * (v[j + 1] - v[j]) : v[NR] }'
}
median_of_column() { quantile_of_column "$1" "$2" 0.5; }
# How a wall-time measurement's rounds' ratios spread.
ratio_spread() {
  printf '%s rounds; ratio: 10 %% %.3f, 25 %% %.3f, median %.3f, 75 %% %.3f, 90 %% %.3f\n' "$(wc -l <"$1" | tr -d ' ')" \
    "$(quantile_of_column 3 "$1" 0.1)" "$(quantile_of_column 3 "$1" 0.25)" "$(quantile_of_column 3 "$1" 0.5)" \
    "$(quantile_of_column 3 "$1" 0.75)" "$(quantile_of_column 3 "$1" 0.9)"
}

echo "measuring instructions..."
floor_ir=$(instructions "$floor")
vortella_ir=$(instructions "$program")
echo "measuring peak RSS ($rss_runs runs each)..."
# The image in KB: text and data as size(1) counts them.
image_kb() { size "$1" | awk 'NR == 2 { print int(($1 + $2) / 1024) }'; }
rss_margin=$(( $(image_kb "$program") - $(image_kb "$floor") + rss_slack ))
floor_rss=$(peak_rss "$floor")
vortella_rss=$(peak_rss "$program")
echo "counting system calls..."
floor_calls=$(system_calls "$floor" floor)
vortella_calls=$(system_calls "$program" vortella)
floor_reads=$(input_reads "$floor")
vortella_reads=$(input_reads "$program")
read_budget=$(input_read_budget)
bytes=$(input_bytes)
echo "measuring wall time ($rounds rounds of $runs runs each)..."
ratio_rounds "$work/wall" floor "$restore" "$floor" vortella "$restore" "$program"

# The same run beside $others other files in the bulletin directory, on a
# board of its own, against the run on the board above.
echo "measuring a bulletin directory of $others other files..."
crowd=$work/crowd
"$here/make_tree.sh" "$crowd" "$others"
crowd_restore="$here/restore.sh $crowd"
$crowd_restore
on_crowd() { (restore=$crowd_restore; VORTELLA_DRIVE_C="$crowd/run"; cd "$crowd/run/BBS/VORTELLA" && "$@"); }
crowd_ir=$(on_crowd instructions "$program")
crowd_calls=$(on_crowd system_calls "$program" crowded)
ratio_rounds "$work/crowd.wall" empty "$restore" "env -C $work/run/BBS/VORTELLA $program" \
  crowded "$crowd_restore" "env -C $crowd/run/BBS/VORTELLA VORTELLA_DRIVE_C=$crowd/run $program"
if [ "$(find "$crowd/run/BBS/BULLETIN" -name 'OTHER*' | wc -l)" -ne "$others" ]; then
  echo "compare.sh: a run changed the other files of the bulletin directory" >&2
  exit 2
fi

# A drop file whose first line is 10 MB long: the run reads past it to the
# name on lines 10 and 36.
echo "measuring a 10 MB drop-file line..."
{
  head -c 10485760 /dev/zero | tr '\0' 'X'
  printf '\r\n'
  i=2
  while [ $i -le 52 ]; do
    case $i in 10 | 36) printf 'NEW CALLER\r\n' ;; *) printf '0\r\n' ;; esac
    i=$((i + 1))
  done
} >"$work/run/BBS/DOOR.SYS"
long_ir=$(instructions "$program" '/DROP=C:\BBS\DOOR.SYS')
if ! grep -q 'NEW CALLER' "$work/console.out"; then
  echo "compare.sh: the run with the long drop-file line did not record its caller" >&2
  exit 2
fi

# One row of the table: what is measured, the two figures set side by side
# (either may be empty), what is shown between them, the budget as shown,
# and the check: VALUE at most LIMIT. A missed budget is remembered.
# Usage: row LABEL LEFT RIGHT SHOWN BUDGET VALUE LIMIT
row() {
  if awk -v v="$6" -v l="$7" 'BEGIN { exit !(v <= l) }'; then verdict=met; else verdict=OVER; missed=1; fi
  printf '%-30s %14s %14s %9s  %s %s\n' "$1" "$2" "$3" "$4" "$5" "$verdict"
}
# A row whose budget is a ratio: RIGHT at most LIMIT times LEFT.
# Usage: ratio_row LABEL LEFT RIGHT LIMIT
ratio_row() {
  ratio=$(awk -v a="$3" -v b="$2" 'BEGIN { print a / b }')
  row "$1" "$2" "$3" "$(awk -v r="$ratio" 'BEGIN { printf "%.3f", r }')" "<= ${4}x" "$ratio" "$4"
}
# A row for the wall time of ratio_rounds' OUT: the medians of both
# columns (in ms, where shown) and of the rounds' ratios, at most LIMIT.
# Usage: wall_row LABEL OUT LIMIT [ms]
wall_row() {
  left='' right=''
  if [ "${4:-}" = ms ]; then
    left=$(awk -v s="$(median_of_column 1 "$2")" 'BEGIN { printf "%.3f", s * 1000 }')
    right=$(awk -v s="$(median_of_column 2 "$2")" 'BEGIN { printf "%.3f", s * 1000 }')
  fi
  ratio=$(median_of_column 3 "$2")
  row "$1" "$left" "$right" "$(awk -v r="$ratio" 'BEGIN { printf "%.3f", r }')" "<= ${3}x (median of $rounds round ratios)" "$ratio" "$3"
}

missed=0
echo
printf '%-30s %14s %14s %9s  %s\n' "" "floor" "vortella" "ratio" "budget"
ratio_row "instructions (callgrind)" "$floor_ir" "$vortella_ir" "$instructions_budget"
ratio_row "system calls (strace -c -f)" "$floor_calls" "$vortella_calls" "$calls_budget"
wall_row "median wall time (ms)" "$work/wall" "$wall_budget" ms
row "peak RSS, median (KB)" "$floor_rss" "$vortella_rss" "$(awk -v k="$vortella_rss" -v f="$floor_rss" 'BEGIN { printf "%+d", k - f }')" \
  "<= floor + $rss_margin KB" "$vortella_rss" "$((floor_rss + rss_margin))"
row "input reads ($bytes bytes)" "$floor_reads" "$vortella_reads" "" \
  "<= $read_budget (one per 512 bytes of each file)" "$vortella_reads" "$read_budget"
echo
printf '%-30s %14s %14s %9s  %s\n' "vortella, bulletin directory" "empty" "$others others" "ratio" "budget"
ratio_row "  instructions" "$vortella_ir" "$crowd_ir" "$crowd_budget"
ratio_row "  system calls" "$vortella_calls" "$crowd_calls" "$crowd_budget"
wall_row "  median wall time" "$work/crowd.wall" "$crowd_budget"
row "10 MB drop-file line (Ir)" "" "$long_ir" "" "<= $long_line_budget" "$long_ir" "$long_line_budget"
echo
printf 'wall time, vortella over the floor: '
ratio_spread "$work/wall"
printf 'wall time, %s others over the empty directory: ' "$others"
ratio_spread "$work/crowd.wall"
echo
echo "system calls of vortella:"
sed 's/^/  /' "$work/strace.count.vortella"
echo "system calls of the floor:"
sed 's/^/  /' "$work/strace.count.floor"
exit $missed
