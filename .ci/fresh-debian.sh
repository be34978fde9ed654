#!/usr/bin/env bash
# The README's two commands on a fresh system, as a newcomer types them: a
# minimal Debian 12 made with mmdebstrap, with nothing added but git, the
# commit under test cloned into the user's home, and the two commands run
# there exactly as README.md has them (taken from it, so that this check
# cannot drift from the text). Each system is removed at the end.
#
#   .ci/fresh-debian.sh [root] [user]   (default: both)
#
# root: as root, the clone in /root (mode 0700).
# user: as an ordinary user with sudo, the clone in that user's home.
#
# Needs root, mmdebstrap and the Debian archive; the system lives under
# $TMPDIR (default /tmp) while it runs.
set -euo pipefail
cd "$(dirname "$0")/.."

readme=$(.ci/readme-commands)
mapfile -t commands <<< "$readme"
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(root user)

work=$(mktemp -d "${TMPDIR:-/tmp}/vortella-debian.XXXXXX")
# The mounts live in the namespace of each system's run and end with it.
trap 'rm -rf --one-file-system "$work"' EXIT
git init -q --bare "$work/vortella.git"
git push -q "$work/vortella.git" "HEAD:refs/heads/main"
git -C "$work/vortella.git" symbolic-ref HEAD refs/heads/main

# Runs the script (bash, with the README's commands as its arguments) in the
# system at $1 under the login environment of $2 (root or an ordinary user),
# with /proc, a terminal device of its own (tmux), /dev/shm (libfaketime)
# and the host's name servers.
run_inside() {
  local root=$1 user=$2 script=$3
  local home=/root path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
  local as_user=()
  if [ "$user" != root ]; then
    home=/home/$user path=/usr/local/bin:/usr/bin:/bin
    as_user=(--userspec="$(chroot "$root" id -u "$user"):$(chroot "$root" id -g "$user")"
             --groups="$(chroot "$root" id -G "$user" | tr ' ' ,)")
  fi
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  unshare --mount --pid --fork --kill-child --propagation private /bin/sh -euc '
    root=$1
    shift
    mount -t proc proc "$root/proc"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts "$root/dev/pts"
    mount --bind "$root/dev/pts/ptmx" "$root/dev/ptmx"
    mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
    exec chroot "$@"' sh "$root" "${as_user[@]}" "$root" /usr/bin/env -i HOME="$home" USER="$user" \
      LOGNAME="$user" SHELL=/bin/bash PATH="$path" LANG=C.UTF-8 /bin/bash -c "$script" bash \
      "${commands[@]}"
}

# What the newcomer does: clone, then each command in the clone.
newcomer='set -eu
cd
git clone -q /srv/vortella.git vortella
cd vortella
for command in "$@"; do
  echo "== $(id -un)@fresh-debian:~/vortella\$ $command"
  start=$SECONDS
  if ! bash -c "$command"; then
    echo "== failed after $((SECONDS - start)) s: $command" >&2
    exit 1
  fi
  echo "== took $((SECONDS - start)) s"
done'

for case in "${cases[@]}"; do
  case $case in
    root) user=root packages=git ;;
    user) user=sysop packages=git,sudo ;;
    *)
      echo "unknown case $case (root or user)" >&2
      exit 2
      ;;
  esac
  root=$work/$case
  echo "== a fresh Debian 12 ($case): mmdebstrap, minbase and $packages"
  start=$SECONDS
  mmdebstrap --quiet --variant=minbase --include="$packages" bookworm "$root"
  cp -R "$work/vortella.git" "$root/srv/vortella.git"
  if [ "$user" != root ]; then
    chroot "$root" useradd --create-home --shell /bin/bash --groups sudo "$user"
    echo "$user ALL=(ALL:ALL) NOPASSWD: ALL" > "$root/etc/sudoers.d/$user"
    chmod 0440 "$root/etc/sudoers.d/$user"
    # git clones only from a repository of one's own (or a server).
    chroot "$root" chown -R "$user:$user" /srv/vortella.git
  fi
  echo "== made in $((SECONDS - start)) s"
  run_inside "$root" "$user" "$newcomer"
  rm -rf --one-file-system "$root"
  echo "== $case: the README's commands passed; $((SECONDS - start)) s in all"
done
