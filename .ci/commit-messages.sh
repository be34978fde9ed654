#!/bin/sh
# Every commit made since the rule for messages was taken up keeps it
# (scripts/hooks/commit-msg). The history before it is published and stays
# as it was written.
set -eu
cd "$(dirname "$0")/.."
since=77ad630
if ! git cat-file -e "$since^{commit}" 2>/dev/null; then
  echo "commit messages: $since is not in this clone's history (a shallow clone?); not checked"
  exit 0
fi
message=$(mktemp)
trap 'rm -f "$message"' EXIT
failed=0
for commit in $(git rev-list --reverse "$since..HEAD"); do
  git log -1 --format=%B "$commit" > "$message"
  scripts/hooks/commit-msg "$message" || failed=1
done
exit $failed
