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
# Environment: RUNS (timed runs per program and round, default 100),
#   ROUNDS (default 5), RSS_RUNS (default 10), OTHERS (default 10000),
#   CC (default cc), FLOOR_CFLAGS (e.g. -static, to set a static vortella
#   against a static floor).
# Exit code 0 when every budget is met, 1 when one is not.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
runs=${RUNS:-100}
rounds=${ROUNDS:-5}
rss_runs=${RSS_RUNS:-10}
others=${OTHERS:-10000}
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
  median_of_column 1 "$work/rss"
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
    eval hyperfine -N --style none --warmup 5 --runs "$runs" "$order" --export-csv "$work/round.csv" >/dev/null 2>&1
    awk -F, -v first="$2" 'NR > 1 { median[$1 == first ? "a" : "b"] = $4 }
      END { printf "%.6f %.6f %.4f\n", median["a"], median["b"], median["b"] / median["a"] }' \
      "$work/round.csv" >>"$out"
    round=$((round + 1))
  done
}
wall_times() {
  ratio_rounds "$work/wall" floor "$restore" "$floor" vortella "$restore" "$program"
}
median_of_column() {
  sort -n -k "$1" "${2:-$work/wall}" | awk -v c="$1" '{ v[NR] = $c } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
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
floor_calls=$(system_calls "$floor")
cp "$work/strace.count" "$work/strace.count.floor"
vortella_calls=$(system_calls "$program")
cp "$work/strace.count" "$work/strace.count.vortella"
floor_reads=$(input_reads "$floor")
vortella_reads=$(input_reads "$program")
read_budget=$(input_read_budget)
bytes=$(input_bytes)
echo "measuring wall time ($rounds rounds of $runs runs each)..."
wall_times
floor_wall=$(median_of_column 1)
vortella_wall=$(median_of_column 2)
wall_ratio=$(median_of_column 3)

# The same run beside $others other files in the bulletin directory, on a
# board of its own, against the run on the board above.
echo "measuring a bulletin directory of $others other files..."
crowd=$work/crowd
"$here/make_tree.sh" "$crowd" "$others"
crowd_restore="$here/restore.sh $crowd"
$crowd_restore
on_crowd() { (restore=$crowd_restore; VORTELLA_DRIVE_C="$crowd/run"; cd "$crowd/run/BBS/VORTELLA" && "$@"); }
crowd_ir=$(on_crowd instructions "$program")
crowd_calls=$(on_crowd system_calls "$program")
ratio_rounds "$work/crowd.wall" empty "$restore" "env -C $work/run/BBS/VORTELLA $program" \
  crowded "$crowd_restore" "env -C $crowd/run/BBS/VORTELLA VORTELLA_DRIVE_C=$crowd/run $program"
crowd_wall_ratio=$(median_of_column 3 "$work/crowd.wall")
if [ "$(find "$crowd/run/BBS/BULLETIN" -name 'OTHER*' | wc -l)" -ne "$others" ]; then
  echo "compare.sh: a run changed the other files of the bulletin directory" >&2
  exit 2
fi

# A drop file whose first line is 10 MB long: the run reads past it to the
# name on lines 10 and 36.
echo "measuring a 10 MB drop-file line..."
long_line_budget=20000000
{
  head -c 10485760 /dev/zero | tr '\0' 'X'
  printf '\r\n'
  i=2
  while [ $i -le 52 ]; do
    case $i in 10 | 36) printf 'NEW CALLER\r\n' ;; *) printf '0\r\n' ;; esac
    i=$((i + 1))
  done
} >"$work/run/BBS/DOOR.SYS"
$restore
valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.long" "$program" '/DROP=C:\BBS\DOOR.SYS' >"$work/console.long" 2>"$work/valgrind.log"
long_ir=$(sed -n 's/^summary: //p' "$work/callgrind.long")
if ! grep -q 'NEW CALLER' "$work/console.long"; then
  echo "compare.sh: the run with the long drop-file line did not record its caller" >&2
  exit 2
fi

# Each verdict is printed from a command substitution, a subshell: a budget
# missed is remembered in a file.
verdict() { if [ "$1" = 1 ]; then echo "met"; else echo "OVER"; : >"$work/missed"; fi; }
within() { awk -v r="$1" -v b="$2" 'BEGIN { print (r <= b) }'; }
failed=0
ir_ratio=$(awk -v a="$vortella_ir" -v b="$floor_ir" 'BEGIN { printf "%.3f", a / b }')
calls_ratio=$(awk -v a="$vortella_calls" -v b="$floor_calls" 'BEGIN { printf "%.3f", a / b }')
crowd_ir_ratio=$(awk -v a="$crowd_ir" -v b="$vortella_ir" 'BEGIN { printf "%.3f", a / b }')
crowd_calls_ratio=$(awk -v a="$crowd_calls" -v b="$vortella_calls" 'BEGIN { printf "%.3f", a / b }')
echo
printf '%-30s %14s %14s %9s  %s\n' "" "floor" "vortella" "ratio" "budget"
printf '%-30s %14s %14s %9s  %s %s\n' "instructions (callgrind)" "$floor_ir" "$vortella_ir" "$ir_ratio" "<= 1.25x" \
  "$(verdict "$(within "$ir_ratio" 1.25)")"
printf '%-30s %14s %14s %9s  %s %s\n' "system calls (strace -c -f)" "$floor_calls" "$vortella_calls" "$calls_ratio" "<= 1.25x" \
  "$(verdict "$(within "$calls_ratio" 1.25)")"
printf '%-30s %14.3f %14.3f %9.3f  %s %s\n' "median wall time (ms)" \
  "$(awk -v s="$floor_wall" 'BEGIN { print s * 1000 }')" "$(awk -v s="$vortella_wall" 'BEGIN { print s * 1000 }')" \
  "$wall_ratio" "<= 1.05x (median of $rounds round ratios)" "$(verdict "$(within "$wall_ratio" 1.05)")"
printf '%-30s %14s %14s %9s  %s %s\n' "peak RSS, median (KB)" "$floor_rss" "$vortella_rss" "$(awk -v k="$vortella_rss" -v f="$floor_rss" 'BEGIN { printf "%+d", k - f }')" \
  "<= floor + $rss_margin KB" "$(verdict "$(awk -v k="$vortella_rss" -v f="$floor_rss" -v m="$rss_margin" 'BEGIN { print (k <= f + m) }')")"
printf '%-30s %14s %14s %9s  %s %s\n' "input reads ($bytes bytes)" "$floor_reads" "$vortella_reads" "" \
  "<= $read_budget (one per 512 bytes of each file)" "$(verdict "$(awk -v n="$vortella_reads" -v b="$read_budget" 'BEGIN { print (n <= b) }')")"
echo
printf '%-30s %14s %14s %9s  %s\n' "vortella, bulletin directory" "empty" "$others others" "ratio" "budget"
printf '%-30s %14s %14s %9s  %s %s\n' "  instructions" "$vortella_ir" "$crowd_ir" "$crowd_ir_ratio" "<= 1.05x" \
  "$(verdict "$(within "$crowd_ir_ratio" 1.05)")"
printf '%-30s %14s %14s %9s  %s %s\n' "  system calls" "$vortella_calls" "$crowd_calls" "$crowd_calls_ratio" "<= 1.05x" \
  "$(verdict "$(within "$crowd_calls_ratio" 1.05)")"
printf '%-30s %14s %14s %9s  %s %s\n' "  median wall time" "" "" "$crowd_wall_ratio" "<= 1.05x (median of $rounds round ratios)" \
  "$(verdict "$(within "$crowd_wall_ratio" 1.05)")"
printf '%-30s %14s %14s %9s  %s %s\n' "10 MB drop-file line (Ir)" "" "$long_ir" "" "<= $long_line_budget" \
  "$(verdict "$(awk -v n="$long_ir" -v b="$long_line_budget" 'BEGIN { print (n <= b) }')")"
echo
echo "wall time per round (floor s, vortella s, ratio):"
sed 's/^/  /' "$work/wall"
echo "wall time per round, bulletin directory (empty s, $others others s, ratio):"
sed 's/^/  /' "$work/crowd.wall"
echo
echo "system calls of vortella:"
sed 's/^/  /' "$work/strace.count.vortella"
echo "system calls of the floor:"
sed 's/^/  /' "$work/strace.count.floor"
[ -e "$work/missed" ] && failed=1
exit $failed
