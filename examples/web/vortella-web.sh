#!/bin/sh
# Puts the colour bulletin on the board's web page: draws it as a picture,
# last-callers.png (with ansilove), and writes last-callers.html, a page that
# shows the picture beside the same lines as text, for search engines and
# screen readers.
#
# Usage: vortella-web.sh BULLETIN DIRECTORY
#   e.g. vortella-web.sh /srv/dosbox/c/BBS/BULLETIN/VORTELLA.ANS /var/www/html/bbs
#
# Every node user of the board may replace the bulletin, so what is found at
# its name is read with care: once, never through a link, never waiting on a
# pipe, and only when it is a regular file with no other name (a hard link
# could lead to a private file); both files are made from that one copy. Each
# is written beside the old one and then renamed over it, so that the web
# server serves either the old file or the new one, whole. A bulletin
# replaced meanwhile (another node's call) is read again.
#
# Caller names are outside input: here they are only data that tr, sed,
# iconv and ansilove read. The form feed and the Ctrl-A that frame the
# bulletin for the board, the control bytes a name may hold and every escape
# sequence but the colours vortella itself writes are left out of both files,
# so that a name cannot end the picture early (a Ctrl-Z ends an ANSI file),
# draw over other lines or paint them black on black; the text is converted
# from code page 437 to UTF-8 and HTML-escaped.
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

# The largest bulletin read: far more than 50 entries can fill.
limit=1048576

# Copies the bulletin to $work/bulletin and prints what it was: device,
# inode, size and modification time. The name is opened without following a
# link and without waiting (a pipe opens at once), and the copy is read from
# that descriptor only after it is known to be a regular file with one name.
# perl is part of every Debian system.
copy_bulletin() {
  perl -e '
    use strict;
    use warnings;
    use Fcntl;
    my ($path, $copy, $limit) = @ARGV;
    sub refuse { print STDERR "vortella-web: $path: $_[0]\n"; exit 1 }
    sysopen(my $in, $path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY) or refuse("$!");
    my @status = stat($in) or refuse("$!");
    -f _ or refuse("not a regular file");
    $status[3] <= 1 or refuse("has another name (a hard link)");
    my $bytes = "";
    while (1) {
      my $got = sysread($in, $bytes, 65536, length $bytes);
      defined $got or refuse("$!");
      last if $got == 0;
      length($bytes) <= $limit or refuse("larger than a bulletin can be");
    }
    open(my $out, ">", $copy) or die "vortella-web: $copy: $!\n";
    print $out $bytes or die "vortella-web: $copy: $!\n";
    close($out) or die "vortella-web: $copy: $!\n";
    print "$status[0]:$status[1]:$status[7]:$status[9]\n";
  ' "$bulletin" "$work/bulletin" "$limit"
}

# What is at the bulletin's name now, in copy_bulletin's terms, seen
# without opening it (stat does not follow a link unless told to).
bulletin_now() {
  stat -c '%d:%i:%s:%Y' -- "$bulletin" 2> /dev/null || true
}

# The colour sequences vortella writes: a bright colour, 30 + 1 to 7, and
# the reset at the end of the bulletin. A name may hold others (old lists,
# other programs' files): they are left out.
own_colours="s|$esc\[1;3\([1-7]\)m|$mark[1;3\1m|g; s|$esc\[0m|$mark[0m|g"

# The bulletin as both files show it: in code page 437, with its colours.
shown() {
  tr -d '\000-\011\013\014\016-\032\034-\037\177' < "$work/bulletin" |
    sed -e "$own_colours" -e "s|$esc\[[0-?]*[ -/]*[@-~]||g" -e "s|$esc||g" |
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
  mv -f -T "$new" "$directory/$1"
  new=""
}

while :; do
  drawn=$(copy_bulletin) || exit 1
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
  if [ "$(bulletin_now)" = "$drawn" ]; then
    break
  fi
done
