#!/bin/sh
# The web page of examples/web on a small colour bulletin whose names hold
# what a page must escape or leave out: <, &, quotes, shell syntax, a code
# page 437 letter, escape sequences (one that would paint every older entry
# black on black), control bytes (Ctrl-Z among them) and a SAUCE mark where
# ansilove looks for one. Asserts the whole page (the board's name, the count,
# the bulletin's time, the entries without the bulletin's header line and
# footer), and that the picture is the one ansilove draws of the entries in
# vortella's own colour, each file put in place by a rename (a link in its
# place is replaced, not written through); that a bulletin replaced during a
# run is drawn again; and that what a node user may plant at the bulletin's
# name (a link or a second name of a private file, a pipe, a file that is no
# colour bulletin) is refused at once, the page left as it was.
#
# Usage: web_page_test.sh path/to/vortella-web.sh
# Exits with 77 (skipped) when ansilove is not installed.
set -eu
script=$1

if ! command -v ansilove > /dev/null 2>&1; then
  echo "skipped: ansilove is not installed (scripts/setup ci installs it)"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vortella-web-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/web"

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# The bulletin, as the program writes it (colours 146), at 11:15:31 on
# 5 March 2026 in central Europe (a zone that needs no time zone files). The
# entry with "SAUCE00" and the four after it put that mark 128 bytes before
# the end of the entries.
credit='Press (ENTER)  * By Tolv Brasker, BBS - 555-555-0142 Fido - 1:234/567'
{
  printf '\f\033[1;31mVer 4.0  Last 19 CALLERS on THE CAT & FIDDLE\r\n \r\n\033[1;34m'
  printf '03-05-2026 11:15:31 DR. <EVIL> & "SON"\r\n'
  printf '03-05-2026 10:40:00 KNUT BJ\231RNSEN\r\n'
  printf "03-05-2026 10:02:45 O'BRIEN \$(touch x) \`id\`\\r\\n"
  printf '03-05-2026 09:50:00 MOVER\033[1A\033[5CUP\r\n'
  printf '03-05-2026 09:45:12 \033[5;35mBLINKER\033[1;31m\r\n'
  printf '03-05-2026 09:40:00 DARKNESS\033[0;30;40m\r\n'
  printf '03-05-2026 09:31:10 ZED\032\007\000\033END\r\n'
  printf '03-05-2026 09:07:04 SAUCE00 IS HIDDEN BELOW THE ENTRIES\r\n'
  printf '03-05-2026 08:00:00 %s\r\n' Q R S T
  printf '\r\033[1;36m\n%s\001\033[0m\r\n' "$credit"
} > "$work/VORTELLA.ANS"
export TZ=CET-1CEST,M3.5.0,M10.5.0/3
touch -d '2026-03-05 11:15:31' "$work/VORTELLA.ANS"

# A page already there, as a link to a file outside the web directory.
echo "not the page" > "$work/outside"
ln -s "$work/outside" "$work/web/last-callers.html"

sh "$script" "$work/VORTELLA.ANS" "$work/web"

cat > "$work/expected.html" << 'END'
<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>THE CAT &amp; FIDDLE</title>
<style>
html { background: #000; color: #aaa; font: 1rem/1.4 sans-serif; }
body { margin: 0; padding: 1rem .75rem; }
main { max-width: 1344px; margin: 0 auto; container-type: inline-size; }
h1 { margin: 0; font-size: max(1.5rem, 4cqw); color: #f55; overflow-wrap: anywhere; }
h2 { margin: .25em 0 0; font-size: max(1.125rem, 2.5cqw); font-weight: normal; }
p { margin: .25em 0 1em; font-size: max(.875rem, 1.75cqw); }
figure { position: relative; margin: 0; container-type: inline-size; }
img { display: block; width: 100%; height: auto; image-rendering: pixelated; }
ol { position: absolute; inset: 0; margin: 0; padding: 0; list-style: none; overflow: hidden; color: transparent; font-family: monospace; }
ol { font-size: calc(100cqw / 56 / 0.6); line-height: calc(200cqw / 56); }
li { white-space: pre-wrap; word-break: break-all; }
</style>
</head>
<body>
<main>
<h1>THE CAT &amp; FIDDLE</h1>
<h2>Last 12 callers</h2>
<p>Updated <time datetime="2026-03-05T11:15:31+01:00">03-05-2026 11:15:31 CET</time></p>
<figure>
<img src="last-callers.png" width="448" height="192" alt="">
<ol>
<li>03-05-2026 11:15:31 DR. &lt;EVIL&gt; &amp; &quot;SON&quot;</li>
<li>03-05-2026 10:40:00 KNUT BJÖRNSEN</li>
<li>03-05-2026 10:02:45 O&#39;BRIEN $(touch x) `id`</li>
<li>03-05-2026 09:50:00 MOVERUP</li>
<li>03-05-2026 09:45:12 BLINKER</li>
<li>03-05-2026 09:40:00 DARKNESS</li>
<li>03-05-2026 09:31:10 ZEDEND</li>
<li>03-05-2026 09:07:04 SAUCE00 IS HIDDEN BELOW THE ENTRIES</li>
<li>03-05-2026 08:00:00 Q</li>
<li>03-05-2026 08:00:00 R</li>
<li>03-05-2026 08:00:00 S</li>
<li>03-05-2026 08:00:00 T</li>
</ol>
</figure>
</main>
</body>
</html>
END
if ! cmp -s "$work/expected.html" "$work/web/last-callers.html"; then
  diff -u "$work/expected.html" "$work/web/last-callers.html" >&2 || true
  fail "the page is not the expected one"
fi

# The picture: what ansilove draws, one letter wider than the longest entry,
# of the entries in the colour vortella gave them alone (no control byte, no
# other sequence), ended by an end-of-file mark and the 128 blanks that keep
# ansilove from reading a name's SAUCE00 as a description of the picture.
{
  printf '\033[1;34m03-05-2026 11:15:31 DR. <EVIL> & "SON"\r\n'
  printf '03-05-2026 10:40:00 KNUT BJ\231RNSEN\r\n'
  printf "03-05-2026 10:02:45 O'BRIEN \$(touch x) \`id\`\\r\\n"
  printf '03-05-2026 09:50:00 MOVERUP\r\n'
  printf '03-05-2026 09:45:12 BLINKER\r\n'
  printf '03-05-2026 09:40:00 DARKNESS\r\n'
  printf '03-05-2026 09:31:10 ZEDEND\r\n'
  printf '03-05-2026 09:07:04 SAUCE00 IS HIDDEN BELOW THE ENTRIES\r\n'
  printf '03-05-2026 08:00:00 %s\r\n' Q R S
  printf '03-05-2026 08:00:00 T\032%128s' ''
} > "$work/expected.ans"
ansilove -q -c 56 -o "$work/expected.png" "$work/expected.ans" > /dev/null
cmp -s "$work/expected.png" "$work/web/last-callers.png" ||
  fail "the picture is not ansilove's of the bulletin's entries"
# Twelve rows of 16 pixels: none lost to the Ctrl-Z or to the SAUCE mark.
[ "$(od -An -tx1 -j16 -N8 "$work/expected.png" | tr -d ' \n')" = 000001c0000000c0 ] ||
  fail "the expected picture is not 448 by 192 pixels"

[ "$(cat "$work/outside")" = "not the page" ] || fail "the page was written through the link"
[ -f "$work/web/last-callers.html" ] && [ ! -L "$work/web/last-callers.html" ] ||
  fail "the page did not replace the link"
[ "$(ls -A "$work/web" | tr '\n' ' ')" = 'last-callers.html last-callers.png ' ] ||
  fail "the web directory holds other files: $(ls -A "$work/web" | tr '\n' ' ')"
[ "$(stat -c %a "$work/web/last-callers.html" "$work/web/last-callers.png" | tr '\n' ' ')" = '644 644 ' ] ||
  fail "the files are not readable by everyone"

# A bulletin replaced while the script draws the old one (another node's
# call) is drawn again: the files end as those of the new bulletin.
printf '\f\033[1;31mVer 4.0  Last 19 CALLERS on THE CAT & FIDDLE\r\n \r\n\033[1;34m' > "$work/NEWER.ANS"
printf '03-05-2026 11:20:00 NEXT NODE\r\n\r\033[1;36m\n%s\001\033[0m\r\n' "$credit" >> "$work/NEWER.ANS"
touch -d '2026-03-05 11:20:00' "$work/NEWER.ANS"
mkdir "$work/newer" "$work/bin"
sh "$script" "$work/NEWER.ANS" "$work/newer"
cat > "$work/bin/ansilove" << END
#!/bin/sh
[ -e "$work/replaced" ] || {
  : > "$work/replaced"
  cp -p "$work/NEWER.ANS" "$work/NEW" && mv "$work/NEW" "$work/VORTELLA.ANS"
}
exec $(command -v ansilove) "\$@"
END
chmod +x "$work/bin/ansilove"
PATH="$work/bin:$PATH" sh "$script" "$work/VORTELLA.ANS" "$work/web"
[ -e "$work/replaced" ] || fail "the bulletin was not replaced during the run"
for file in last-callers.html last-callers.png; do
  cmp -s "$work/newer/$file" "$work/web/$file" || fail "$file is not that of the replacing bulletin"
done
grep -qx '<h2>Last caller</h2>' "$work/web/last-callers.html" || fail "one entry is not \"Last caller\""

# What a node user of the board's group may plant at the bulletin's name,
# for the script run as the board's user (65534 when the test runs as root):
# a private file of that user, mode 0600, holding a bulletin whose entry is
# a password. Each is refused at once with one line naming the bulletin and
# why; the page and the picture stay those of the last good run.
mkdir "$work/board"
cp "$script" "$work/vortella-web.sh"
cp "$work/NEWER.ANS" "$work/board/VORTELLA.ANS"
sed 's/NEXT NODE/SYSOP PW hunter2/' "$work/NEWER.ANS" > "$work/secret"
chmod 600 "$work/secret"
as_board=""
if [ "$(id -u)" -eq 0 ]; then
  chmod 755 "$work"
  chown 65534:65534 "$work/web" "$work/board" "$work/secret" "$work/board/VORTELLA.ANS"
  as_board="setpriv --reuid=65534 --regid=65534 --clear-groups"
fi
# shellcheck disable=SC2086 # the command's words
$as_board sh "$work/vortella-web.sh" "$work/board/VORTELLA.ANS" "$work/web"
cp "$work/web/last-callers.html" "$work/web/last-callers.png" "$work"

bulletin=$work/board/VORTELLA.ANS
writer=""
while IFS='|' read -r case plant expected; do
  rm -f "$bulletin"
  eval "$plant"
  status=0
  # shellcheck disable=SC2086 # the command's words
  timeout 10 $as_board sh "$work/vortella-web.sh" "$bulletin" "$work/web" < /dev/null > "$work/out" 2>&1 ||
    status=$?
  [ -z "$writer" ] || { kill "$writer" 2> /dev/null || true; wait "$writer" 2> /dev/null || true; writer=""; }
  [ "$status" -ne 124 ] || fail "$case: the script was still waiting after 10 s"
  [ "$status" -eq 1 ] || fail "$case: exit status $status, not 1"
  [ "$(cat "$work/out")" = "vortella-web: $bulletin: $expected" ] || fail "$case: the script said: $(cat "$work/out")"
  cmp -s "$work/last-callers.html" "$work/web/last-callers.html" &&
    cmp -s "$work/last-callers.png" "$work/web/last-callers.png" || fail "$case: the page was changed"
  [ "$(ls -A "$work/web" | tr '\n' ' ')" = 'last-callers.html last-callers.png ' ] ||
    fail "$case: the web directory holds other files: $(ls -A "$work/web" | tr '\n' ' ')"
done << 'END'
a link to the private file|ln -s "$work/secret" "$bulletin"|Too many levels of symbolic links
a second name of the private file|ln "$work/secret" "$bulletin"|has another name (a hard link)
a pipe nobody writes|mkfifo -m 644 "$bulletin"|not a regular file
a pipe with a writer waiting|mkfifo -m 644 "$bulletin"; { timeout 20 sh -c 'cat "$1" > "$2"' sh "$work/secret" "$bulletin" & } ; writer=$!|not a regular file
no bulletin at all|:|No such file or directory
a file that is no colour bulletin|printf 'hello\r\n' > "$bulletin"|not a colour bulletin of vortella
END
echo "passed: the page and the picture of the bulletin, of one that replaced it; planted files refused"
