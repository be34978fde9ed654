#!/bin/sh
# The Windows zip's README.TXT is for a sysop on Windows: plain ASCII text
# (with CR LF line ends in the zip, --crlf), no Markdown, no command or path
# of another system, and no file named that the zip does not hold.
#
#   windows_guide_test.sh [--crlf] FILE
set -u
crlf=false
if [ "${1:-}" = --crlf ]; then
  crlf=true
  shift
fi
guide=$1
failed=0

# Reports the lines of the guide (CR removed) that match the pattern.
refuse() {
  what=$1 pattern=$2
  found=$(tr -d '\r' < "$guide" | LC_ALL=C grep -nE -e "$pattern")
  if [ -n "$found" ]; then
    echo "$guide: $what:"
    echo "$found" | sed 's/^/    /'
    failed=1
  fi
}

[ -s "$guide" ] || { echo "$guide: missing or empty"; exit 1; }

# Text: printable ASCII, every line ended, CR only before LF.
if LC_ALL=C grep -q "$(printf '[^\r -~]')" "$guide"; then
  echo "$guide: holds bytes other than printable ASCII and line ends"
  failed=1
fi
[ "$(tail -c 1 "$guide" | od -An -c | tr -d ' ')" = '\n' ] || { echo "$guide: the last line has no line end"; failed=1; }
if $crlf; then
  if LC_ALL=C grep -qv "$(printf '\r$')" "$guide" || LC_ALL=C grep -q "$(printf '\r.')" "$guide"; then
    echo "$guide: a line does not end in CR LF"
    failed=1
  fi
elif LC_ALL=C grep -q "$(printf '\r')" "$guide"; then
  echo "$guide: the source holds a CR (the zip's copy gets CR LF when it is made)"
  failed=1
fi

refuse "Markdown" '`|\*\*|\]\(|^#|^ *\||^(===|---)'
refuse "a path of another system" '(^|[ "'"'"'=(])/(usr|srv|opt|etc|dev|home|tmp|var|bin|sbin|lib|proc|mnt)(/|$|[ .,)])|~/|(^| )\./[A-Za-z]|\$\(|\$\{|\$[A-Z_]{2,}'
refuse "a command or a name of another system" '\b(sudo|apt|apt-get|dpkg|cmake|ninja|chmod|chown|chgrp|systemctl|setpriv|groff|lintian|wine|wineserver|bash|tmux|ldd|Linux|Debian|Ubuntu|POSIX|VORTELLA_DRIVE_[A-Z]*)\b|\bman [a-z]|\bmake (install|-)|\bexport [A-Z]|\bls -|\.sh\b'
refuse "a folder of the source" '\b(docs|examples|scripts|tests|src|packaging|cmake|build)/'

# Documents named must be in the zip (CHAIN.TXT is a drop file).
named=$(tr -d '\r' < "$guide" | LC_ALL=C grep -noE '\b[A-Za-z0-9_-]+\.(TXT|txt|Txt|md|MD|html|png|pdf|1)\b' |
        LC_ALL=C grep -vE ':(README\.TXT|VORTELLA\.TXT|LICENSE\.TXT|CHAIN\.TXT)$')
if [ -n "$named" ]; then
  echo "$guide: names documents the zip does not hold:"
  echo "$named" | sed 's/^/    /'
  failed=1
fi
exit $failed
