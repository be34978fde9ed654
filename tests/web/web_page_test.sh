#!/bin/sh
# The web page of examples/web on a small colour bulletin whose names hold
# what a page must escape or leave out: <, &, quotes, shell syntax, a code
# page 437 letter, escape sequences (one that would paint every older entry
# black on black), control bytes (Ctrl-Z among them) and a SAUCE mark where
# ansilove looks for one. Asserts the whole page, and that the picture is the
# one ansilove draws of the bulletin's lines in vortella's own colours, each
# file put in place by a rename (a link in its place is replaced, not written
# through); that a bulletin replaced during a run is drawn again; and that
# what a node user may plant at the bulletin's name (a link or a second name
# of a private file, a pipe) is refused at once, the page left as it was.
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

# The bulletin, as the program writes it (colours 146). The last two
# entries put "SAUCE00" 128 bytes before its end once its Ctrl-A is out.
credit='Press (ENTER)  * By Tolv Brasker, BBS - 555-555-0142 Fido - 1:234/567'
{
  printf '\f\033[1;31mVer 4.0  Last 19 CALLERS on THE CAT & FIDDLE\r\n \r\n\033[1;34m'
  printf '03-05-2026 11:15:31 DR. <EVIL> & "SON"\r\n'
  printf '03-05-2026 10:40:00 KNUT BJ\231RNSEN\r\n'
  printf "03-05-2026 10:02:45 O'BRIEN \$(touch x) \`id\`\\r\\n"
  printf '03-05-2026 09:50:00 MOVER\033[1A\033[5CUP\r\n'
  printf '03-05-2026 09:45:12 \033[5;35mBLINKER\r\n'
  printf '03-05-2026 09:40:00 DARKNESS\033[0;30;40m\r\n'
  printf '03-05-2026 09:31:10 ZED\032\007\000\033END\r\n'
  printf '03-05-2026 09:07:04 SAUCE00 HIDES BELOW\r\n'
  printf '03-05-2026 08:00:00 Q\r\n'
  printf '\r\033[1;36m\n%s\001\033[0m\r\n' "$credit"
} > "$work/VORTELLA.ANS"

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
<title>Ver 4.0  Last 19 CALLERS on THE CAT &amp; FIDDLE</title>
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
Ver 4.0  Last 19 CALLERS on THE CAT &amp; FIDDLE
 
03-05-2026 11:15:31 DR. &lt;EVIL&gt; &amp; &quot;SON&quot;
03-05-2026 10:40:00 KNUT BJÖRNSEN
03-05-2026 10:02:45 O&#39;BRIEN $(touch x) `id`
03-05-2026 09:50:00 MOVERUP
03-05-2026 09:45:12 BLINKER
03-05-2026 09:40:00 DARKNESS
03-05-2026 09:31:10 ZEDEND
03-05-2026 09:07:04 SAUCE00 HIDES BELOW
03-05-2026 08:00:00 Q

Press (ENTER)  * By Tolv Brasker, BBS - 555-555-0142 Fido - 1:234/567
</pre>
</main>
</body>
</html>
END
if ! cmp -s "$work/expected.html" "$work/web/last-callers.html"; then
  diff -u "$work/expected.html" "$work/web/last-callers.html" >&2 || true
  fail "the page is not the expected one"
fi

# The picture: what ansilove draws of the lines with vortella's colours
# alone, ended by an end-of-file mark (no control byte, no other sequence).
{
  printf '\033[1;31mVer 4.0  Last 19 CALLERS on THE CAT & FIDDLE\r\n \r\n\033[1;34m'
  printf '03-05-2026 11:15:31 DR. <EVIL> & "SON"\r\n'
  printf '03-05-2026 10:40:00 KNUT BJ\231RNSEN\r\n'
  printf "03-05-2026 10:02:45 O'BRIEN \$(touch x) \`id\`\\r\\n"
  printf '03-05-2026 09:50:00 MOVERUP\r\n'
  printf '03-05-2026 09:45:12 BLINKER\r\n'
  printf '03-05-2026 09:40:00 DARKNESS\r\n'
  printf '03-05-2026 09:31:10 ZEDEND\r\n'
  printf '03-05-2026 09:07:04 SAUCE00 HIDES BELOW\r\n'
  printf '03-05-2026 08:00:00 Q\r\n'
  printf '\r\033[1;36m\n%s\033[0m\r\n\032' "$credit"
} > "$work/expected.ans"
ansilove -q -o "$work/expected.png" "$work/expected.ans" > /dev/null
cmp -s "$work/expected.png" "$work/web/last-callers.png" ||
  fail "the picture is not ansilove's of the bulletin's lines"
# Thirteen lines of 16 pixels: none lost to the Ctrl-Z or to the SAUCE mark.
[ "$(od -An -tx1 -j16 -N8 "$work/expected.png" | tr -d ' \n')" = 00000280000000d0 ] ||
  fail "the expected picture is not 640 by 208 pixels"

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
mkdir "$work/newer" "$work/bin"
sh "$script" "$work/NEWER.ANS" "$work/newer"
cat > "$work/bin/ansilove" << END
#!/bin/sh
[ -e "$work/replaced" ] || { : > "$work/replaced"; cp "$work/NEWER.ANS" "$work/VORTELLA.ANS"; }
exec $(command -v ansilove) "\$@"
END
chmod +x "$work/bin/ansilove"
PATH="$work/bin:$PATH" sh "$script" "$work/VORTELLA.ANS" "$work/web"
[ -e "$work/replaced" ] || fail "the bulletin was not replaced during the run"
for file in last-callers.html last-callers.png; do
  cmp -s "$work/newer/$file" "$work/web/$file" || fail "$file is not that of the replacing bulletin"
done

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
END
echo "passed: the page and the picture of the bulletin, of one that replaced it; planted files refused"
