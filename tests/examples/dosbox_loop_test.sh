#!/bin/sh
# The README's host loop for a DOSBox board, run by each shell a sysop's
# /bin/sh may be (dash, bash): for a marker in any letter case it removes
# the marker and runs vortella once, and its log gains the failed run's
# line on standard error and the run's own exit status, not the screen.
#
#   dosbox_loop_test.sh README.md
set -u
readme=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/vortella-loop.XXXXXX")
trap 'rm -rf "$work"' EXIT

sed -n '/^      #!\/bin\/sh$/,/^      done$/s/^      //p' "$readme" > "$work/loop.sh"
grep -q '^while :; do$' "$work/loop.sh" || { echo "$readme: no host loop found"; exit 1; }

# Stand-ins: vortella ends as a run that stops at error 75 does; sleep ends
# the loop after its first turn.
line='vortella: ERROR # 75: C:\BBS\BULLETIN\VORTELLA.ANS: cannot be replaced: Permission denied'
mkdir "$work/bin"
printf '#!/bin/sh\necho the screen\necho '\''%s'\'' >&2\nexit 75\n' "$line" > "$work/bin/vortella"
printf '#!/bin/sh\nkill -TERM "$PPID"\n' > "$work/bin/sleep"
chmod +x "$work/bin/vortella" "$work/bin/sleep"

failed=0
for shell in dash bash; do
  command -v "$shell" > /dev/null || continue
  home=$work/$shell
  mkdir -p "$home/c/BBS/VORTELLA"
  : > "$home/c/BBS/CallDone.flg"
  sed "s|^c=.*|c=$home/c|" "$work/loop.sh" > "$home/loop.sh"
  # The loop's own end by the signal is no concern of the test's.
  (HOME=$home PATH=$work/bin:$PATH "$shell" "$home/loop.sh"; :) 2> /dev/null
  log=$home/vortella-loop.log
  if [ -e "$home/c/BBS/CallDone.flg" ]; then
    echo "$shell: the marker is still there"
    failed=1
  fi
  if [ "$(sed -n 1p "$log" 2> /dev/null)" != "$line" ] ||
     ! sed -n 2p "$log" | grep -qE '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} exit status 75$' ||
     [ "$(wc -l < "$log")" -ne 2 ]; then
    echo "$shell: the loop's log is not the run's line and its status:"
    sed 's/^/    /' "$log" 2> /dev/null
    failed=1
  fi
done
exit $failed
