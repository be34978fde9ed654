#!/bin/sh
# The web page of examples/web in a real browser: Debian's Chromium, headless,
# driven by playwright-core (web_page_in_browser.cjs says what it checks) on
# the page of a board's colour bulletin of ten callers.
#
# Usage: web_page_browser_test.sh path/to/vortella-web.sh NODE_MODULES
#   NODE_MODULES: where `npm ci` of this folder's package.json has put
#   playwright-core (ctest's build tree: build/tests/web/node_modules).
# With VORTELLA_WEB_SHOTS=DIR it leaves the screenshots there (docs/ holds
# the README's). Exits with 77 (skipped) when node, chromium, ansilove or
# playwright-core is missing, unless VORTELLA_WEB_BROWSER=required (CI).
set -eu
script=$1
modules=$2
here=$(cd "$(dirname "$0")" && pwd)

skip() {
  if [ "${VORTELLA_WEB_BROWSER:-}" = required ]; then
    echo "FAILED: $1" >&2
    exit 1
  fi
  echo "skipped: $1"
  exit 77
}
for tool in node chromium ansilove; do
  command -v "$tool" > /dev/null 2>&1 || skip "$tool is not installed (scripts/setup ci installs it)"
done
[ -f "$modules/playwright-core/package.json" ] ||
  skip "playwright-core is not in $modules (npm ci --prefix $(dirname "$modules") installs it)"

work=$(mktemp -d "${TMPDIR:-/tmp}/vortella-web-browser.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/web"

# The bulletin as vortella writes it for the sample board's settings
# (colours 146, a list of 19), written at 11:15:31 in Oslo on 5 March 2026.
{
  printf '\f\033[1;31mVer 4.0  Last 19 CALLERS on THE EXAMPLE BOARD\r\n \r\n\033[1;34m'
  printf '03-05-2026 11:15:31 %s\r\n' 'PETER PLACEHOLDER' "$(printf 'KNUT BJ\231RNSEN')" 'MARY EXAMPLE' \
    'JOHN SAMPLE' 'ANNA-LENA VON TESTINGHAUSEN' 'R&D <LAB>' "SAM \"THE SYSOP'S FRIEND\"" \
    'LINDA LONGCALL' 'OLE OLSEN' 'Q'
  printf '\r\033[1;36m\nPress (ENTER)  * By Tolv Brasker, BBS - 555-555-0142 Fido - 1:234/567\001\033[0m\r\n'
} > "$work/VORTELLA.ANS"
TZ=Europe/Oslo touch -d '2026-03-05 11:15:31' "$work/VORTELLA.ANS"
TZ=Europe/Oslo sh "$script" "$work/VORTELLA.ANS" "$work/web"

cat > "$work/expected.json" << 'END'
{
  "title": "THE EXAMPLE BOARD",
  "callers": "Last 10 callers",
  "updated": "Updated 03-05-2026 11:15:31 CET",
  "entries": [
    "03-05-2026 11:15:31 PETER PLACEHOLDER",
    "03-05-2026 11:15:31 KNUT BJÖRNSEN",
    "03-05-2026 11:15:31 MARY EXAMPLE",
    "03-05-2026 11:15:31 JOHN SAMPLE",
    "03-05-2026 11:15:31 ANNA-LENA VON TESTINGHAUSEN",
    "03-05-2026 11:15:31 R&D <LAB>",
    "03-05-2026 11:15:31 SAM \"THE SYSOP'S FRIEND\"",
    "03-05-2026 11:15:31 LINDA LONGCALL",
    "03-05-2026 11:15:31 OLE OLSEN",
    "03-05-2026 11:15:31 Q"
  ],
  "aria": [
    "- main:",
    "  - heading \"THE EXAMPLE BOARD\" [level=1]",
    "  - heading \"Last 10 callers\" [level=2]",
    "  - paragraph:",
    "    - text: Updated",
    "    - time: 03-05-2026 11:15:31 CET",
    "  - figure:",
    "    - list:",
    "      - listitem: 03-05-2026 11:15:31 PETER PLACEHOLDER",
    "      - listitem: 03-05-2026 11:15:31 KNUT BJÖRNSEN",
    "      - listitem: 03-05-2026 11:15:31 MARY EXAMPLE",
    "      - listitem: 03-05-2026 11:15:31 JOHN SAMPLE",
    "      - listitem: 03-05-2026 11:15:31 ANNA-LENA VON TESTINGHAUSEN",
    "      - listitem: 03-05-2026 11:15:31 R&D <LAB>",
    "      - listitem: 03-05-2026 11:15:31 SAM \"THE SYSOP'S FRIEND\"",
    "      - listitem: 03-05-2026 11:15:31 LINDA LONGCALL",
    "      - listitem: 03-05-2026 11:15:31 OLE OLSEN",
    "      - listitem: 03-05-2026 11:15:31 Q"
  ]
}
END

shots=${VORTELLA_WEB_SHOTS:-}
[ -z "$shots" ] || shots=$(cd "$shots" && pwd)
node "$here/web_page_in_browser.cjs" "$modules" "$(command -v chromium)" "$work/web/last-callers.html" \
  "$work/expected.json" ${shots:+"$shots"}
echo "passed: the page at 412, 1280 and 1920 px in headless Chromium"
