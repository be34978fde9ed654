#!/bin/sh
# Puts the colour bulletin on the board's web page: draws it as a picture,
# last-callers.png (with ansilove), and writes last-callers.html, a page that
# shows the picture beside the same lines as text, for search engines and
# screen readers.
#
# Usage: vortella-web.sh BULLETIN DIRECTORY
#   e.g. vortella-web.sh /srv/dosbox/c/BBS/BULLETIN/VORTELLA.ANS /var/www/html/bbs
#
# The bulletin is read once, and both files are made from that copy. Each is
# written beside the old one and then renamed over it, so that the web
# server serves either the old file or the new one, whole. A bulletin that
# changes meanwhile (another node's call) is read again.
#
# Caller names are outside input: here they are only data that tr, sed,
# iconv and ansilove read. The form feed and the Ctrl-A that frame the
# bulletin for the board, the control bytes a name may hold and every escape
# sequence but the bulletin's colours are left out of both files, so that a
# name cannot end the picture early (a Ctrl-Z ends an ANSI file) or draw over
# other lines; the text is converted from code page 437 to UTF-8 and
# HTML-escaped.
set -eu
# Bytes are bytes to tr and sed, whatever the locale.
export LC_ALL=C

if [ $# -ne 2 ]; then
  echo "usage: vortella-web.sh BULLETIN DIRECTORY" >&2
  exit 2
fi
bulletin=$1
directory=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/vortella-web.XXXXXX")
new=""
trap 'rm -rf "$work"; [ -z "$new" ] || rm -f "$new"' EXIT
trap 'exit 130' HUP INT TERM

esc=$(printf '\033')
# Stands for the ESC of a colour sequence while the others are removed: a
# control byte that no longer occurs by then.
mark=$(printf '\001')

# The bulletin as both files show it: in code page 437, with its colours.
shown() {
  tr -d '\000-\011\013\014\016-\032\034-\037\177' < "$work/bulletin" |
    sed -e "s/$esc\(\[[0-9;]*m\)/$mark\1/g" -e "s/$esc\[[^@-~]*[@-~]//g" -e "s/$esc//g" |
    tr '\001' '\033'
}

# The picture's input. ansilove looks for a description of the picture (a
# SAUCE record, not drawn) in the last 128 bytes of a file, so these are an
# end-of-file mark and blanks, never a caller's name.
picture() {
  cat "$work/shown"
  printf '\032%128s' ''
}

# The lines as text: without colour sequences and CRs, in UTF-8, escaped.
text() {
  sed -e "s/$esc\[[0-9;]*m//g" "$work/shown" | tr -d '\r' | iconv -f CP437 -t UTF-8 |
    sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/"/\&quot;/g' -e "s/'/\&#39;/g"
}

page() {
  title=$(sed -n 1p "$work/text")
  cat << 'END'
<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
END
  printf '<title>%s</title>\n' "$title"
  cat << 'END'
<style>
body { margin: 1em; background: #000; color: #aaa; }
main { display: flex; flex-wrap: wrap; gap: 2em; align-items: flex-start; }
img { max-width: 100%; height: auto; image-rendering: pixelated; }
pre { margin: 0; font-size: 14px; line-height: 16px; }
</style>
</head>
<body>
<main>
<img src="last-callers.png" alt="">
<pre>
END
  cat "$work/text"
  cat << 'END'
</pre>
</main>
</body>
</html>
END
}

# Puts $work/$1 in place as $directory/$1, readable by the web server.
publish() {
  new=$(mktemp "$directory/.$1.XXXXXX")
  cat "$work/$1" > "$new"
  chmod 644 "$new"
  mv -f "$new" "$directory/$1"
  new=""
}

while :; do
  cat "$bulletin" > "$work/bulletin"
  shown > "$work/shown"
  # ansilove tells the kind of file by its name's extension.
  picture > "$work/picture.ans"
  ansilove -q -o "$work/last-callers.png" "$work/picture.ans" > /dev/null
  text > "$work/text"
  page > "$work/last-callers.html"
  publish last-callers.png
  publish last-callers.html
  # A bulletin replaced meanwhile is drawn again: systemd does not start
  # the service anew while it runs.
  if cmp -s "$bulletin" "$work/bulletin"; then
    break
  fi
done
