#!/bin/sh
# The commit-message hook keeps its rule on every message git can hand it:
# a subject of at most 72 characters (letters beyond ASCII one each, in any
# locale), a blank line, a body that says why; what `git commit -v` puts
# below its cut line is the diff, not the body. Each case is run in the C
# locale and in UTF-8.
#
#   commit_msg_test.sh HOOK
set -u
hook=$1
failed=0
message=$(mktemp)
trap 'rm -f "$message"' EXIT

# 72 characters, twelve of them two bytes long in UTF-8.
subject72='Bulletin: Grüße für äöü and ÄÖÜ, the header of a board named Straße ÿé!!'
# The lines `git commit -v` adds below the message.
verbose='# ------------------------ >8 ------------------------
# Do not modify or remove the line above.
# Everything below it will be ignored.
diff --git a/a b/a
+a changed line'

# Usage: expect NAME WANTED-STATUS MESSAGE
expect() {
  printf '%s\n' "$3" >"$message"
  for locale in C C.UTF-8; do
    LC_ALL=$locale sh "$hook" "$message" 2>/dev/null
    status=$?
    if [ "$status" -ne "$2" ]; then
      echo "$1 ($locale): exit $status, not $2"
      failed=1
    fi
  done
}

expect "subject and why" 0 "Add a file

Why it is added."
expect "72 characters beyond ASCII" 0 "$subject72

Why."
expect "73 characters" 1 "${subject72}x

Why."
expect "no blank line" 1 "Add a file
Why it is added."
expect "no body" 1 "Add a file"
expect "a body of comments only" 1 "Add a file

# Please enter the commit message for your changes."
expect "a merge needs no body" 0 "Merge branch 'twins'"
expect "verbose, with a body" 0 "Add a file

Why it is added.

$verbose"
expect "verbose, the diff no body" 1 "Add a file

$verbose"
[ "$(printf '%s' "$subject72" | LC_ALL=C.UTF-8 wc -m)" -eq 72 ] || { echo "the 72-character subject is not"; failed=1; }
exit $failed
