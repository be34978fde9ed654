#!/bin/sh
# Puts the board's last callers on its web page, from the colour bulletin:
# draws the entries as a picture, last-callers.png (with ansilove), and writes
# last-callers.html: the board's name, "Last N callers", when the bulletin
# was written, and the picture, with the same entries as text laid over it
# unseen, for screen readers, search engines and the browser's find.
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
# Caller names are outside input: here they are only data that tr, awk,
# iconv and ansilove read. Control bytes and escape sequences in a name are
# left out of both files, so that a name cannot end the picture early (a
# Ctrl-Z ends an ANSI file), draw over other lines or paint them black on
# black: the picture has only the entries' colour vortella wrote. The text is
# converted from code page 437 to UTF-8 and HTML-escaped.
set -eu
# Bytes are bytes to tr, awk and sed, whatever the locale.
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

# Splits the copy, in code page 437, into the board's name ($work/board), the
# entries one a line ($work/entries), the picture's lines ($work/picture.ans)
# and four numbers ($work/facts): the header's and the entries' colour (1 to
# 7, 0 for none), the number of entries and the picture's width in letters:
# one more than the longest entry (ansilove, as a terminal, starts a new row
# after a full one), 80 at most (a longer entry wraps). A
# colour bulletin is the header, a blank line, the entries and the footer
# (the credit and "Press (ENTER)"), each ended by CR LF; the footer stays on
# the board. vortella writes one colour at the start of the header and one
# at the start of the first entry; every other sequence came with a name.
split_bulletin() {
  tr -d '\000-\011\013\014\016-\032\034-\037\177' < "$work/bulletin" |
    awk -v esc="$esc" -v work="$work" '
      function hue(line) { return match(line, "^" esc "\\[1;3[1-7]m") ? substr(line, 6, 1) : 0 }
      function plain(line) {
        gsub(esc "\\[[0-?]*[ -/]*[@-~]", "", line)
        gsub(esc "|\r|\n", "", line)
        return line
      }
      BEGIN { RS = "\r\n" }
      { lines[NR] = $0 }
      END {
        if (NR < 4 || lines[2] != " ") exit 1
        header = plain(lines[1])
        at = index(header, "CALLERS on ")
        print (at ? substr(header, at + 11) : header) > (work "/board")
        colour = hue(lines[3])
        if (colour) printf "%s[1;3%sm", esc, colour > (work "/picture.ans")
        longest = 0
        for (i = 3; i < NR; i++) {
          entry = plain(lines[i])
          print entry > (work "/entries")
          printf "%s%s", (i > 3 ? "\r\n" : ""), entry > (work "/picture.ans")
          if (length(entry) > longest) longest = length(entry)
        }
        print hue(lines[1]), colour, NR - 3, (longest < 80 ? longest + 1 : 80) > (work "/facts")
      }'
}

# The picture's input ends with an end-of-file mark and blanks: ansilove
# looks for a description of the picture (a SAUCE record, not drawn) in the
# last 128 bytes of a file, and these are never a caller's name.
end_picture() {
  printf '\032%128s' '' >> "$work/picture.ans"
}

# Code page 437 to UTF-8, HTML-escaped.
html_text() {
  iconv -f CP437 -t UTF-8 < "$1" |
    sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/"/\&quot;/g' -e "s/'/\&#39;/g"
}

# The bright colours of the bulletin's codes 1 to 7 as a web page writes
# them (0: the picture's grey), for the board's name.
css_colour() {
  set -- "$1" '#aaa' '#f55' '#5f5' '#ff5' '#55f' '#f5f' '#5ff' '#fff'
  shift $(($1 + 1))
  echo "$1"
}

# The page. The entries' text lies over the picture in transparent letters,
# row upon row: each row of the picture is 16 pixels high and 8 wide a
# letter, so at any width a row is 2 / columns of it, and a monospace letter
# about 0.6 of its font size. The page's column is at most three times the
# picture's own width.
page() {
  read -r header_colour _ count columns < "$work/facts"
  board=$(html_text "$work/board")
  callers="Last $count callers"
  [ "$count" -ne 1 ] || callers="Last caller"
  mtime=${drawn##*:}
  shown_time=$(date -d "@$mtime" '+%m-%d-%Y %H:%M:%S %Z')
  machine_time=$(date -d "@$mtime" '+%Y-%m-%dT%H:%M:%S%:z')
  width=$((columns * 8))
  height=$((count * 16))
  cat << 'END'
<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
END
  printf '<title>%s</title>\n' "${board:-$callers}"
  cat << 'END'
<style>
html { background: #000; color: #aaa; font: 1rem/1.4 sans-serif; }
body { margin: 0; padding: 1rem .75rem; }
END
  printf 'main { max-width: %spx; margin: 0 auto; container-type: inline-size; }\n' $((width * 3))
  printf 'h1 { margin: 0; font-size: max(1.5rem, 4cqw); color: %s; overflow-wrap: anywhere; }\n' \
    "$(css_colour "$header_colour")"
  cat << 'END'
h2 { margin: .25em 0 0; font-size: max(1.125rem, 2.5cqw); font-weight: normal; }
p { margin: .25em 0 1em; font-size: max(.875rem, 1.75cqw); }
figure { position: relative; margin: 0; container-type: inline-size; }
img { display: block; width: 100%; height: auto; image-rendering: pixelated; }
ol { position: absolute; inset: 0; margin: 0; padding: 0; list-style: none; overflow: hidden; color: transparent; font-family: monospace; }
END
  printf 'ol { font-size: calc(100cqw / %s / 0.6); line-height: calc(200cqw / %s); }\n' "$columns" "$columns"
  cat << 'END'
li { white-space: pre-wrap; word-break: break-all; }
</style>
</head>
<body>
<main>
END
  [ -z "$board" ] || printf '<h1>%s</h1>\n' "$board"
  printf '<h2>%s</h2>\n' "$callers"
  printf '<p>Updated <time datetime="%s">%s</time></p>\n' "$machine_time" "$shown_time"
  printf '<figure>\n<img src="last-callers.png" width="%s" height="%s" alt="">\n<ol>\n' "$width" "$height"
  html_text "$work/entries" | sed -e 's|^|<li>|' -e 's|$|</li>|'
  cat << 'END'
</ol>
</figure>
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
  rm -f "$work/board" "$work/entries" "$work/picture.ans" "$work/facts"
  if ! split_bulletin; then
    echo "vortella-web: $bulletin: not a colour bulletin of vortella" >&2
    exit 1
  fi
  end_picture
  read -r _ _ _ columns < "$work/facts"
  # ansilove tells the kind of file by its name's extension.
  ansilove -q -c "$columns" -o "$work/last-callers.png" "$work/picture.ans" > /dev/null
  page > "$work/last-callers.html"
  publish last-callers.png
  publish last-callers.html
  # A bulletin replaced meanwhile is drawn again: systemd does not start
  # the service anew while it runs.
  if [ "$(bulletin_now)" = "$drawn" ]; then
    break
  fi
done
