#!/bin/sh
# The floors of the program's folders, from the top down, and what each may
# include: a folder includes its own headers and those of the floors below
# it, never one above, and the parts of the run on the second floor do not
# include one another.
#
#   run/                                  the sequence, main, --help, --check
#   config/ caller/ bulletin/ errors/     the parts of the run
#   record/                               the run's record, its endings, the screen, the log's lines
#   text/                                 text channels and conversions
#   platform/                             the host
#
# Usage: floors_test.sh SRC   (the program's source folder); exit 1 and a
# line per include that breaks the rule.
set -eu
src=$1

may_include() {
  case $1 in
    run) echo "run config caller bulletin errors record text platform" ;;
    config | caller | bulletin | errors) echo "$1 record text platform" ;;
    record) echo "record text platform" ;;
    text) echo "text platform" ;;
    platform) echo "platform" ;;
    *) echo "" ;;
  esac
}

status=0
cd "$src"
for file in $(find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | sort); do
  folder=${file%%/*}
  allowed=$(may_include "$folder")
  if [ -z "$allowed" ]; then
    echo "$file: the folder $folder/ stands on no floor"
    status=1
    continue
  fi
  for included in $(sed -n 's|^#include "\([^/"]*\)/.*"|\1|p' "$file"); do
    case " $allowed " in
      *" $included "*) ;;
      *) echo "$file includes $included/, which $folder/ may not"; status=1 ;;
    esac
  done
done
exit $status
