#!/usr/bin/env bash
# The release's Debian packages where a sysop installs them: on a fresh
# Debian 12 (made with mmdebstrap) the amd64 package installs with dpkg and
# runs the demo's calls; the arm64 and armhf packages are unpacked there and
# their program runs the demo's calls under qemu-user. On a fresh Debian 11,
# whose C library is older than the one the binary needs, dpkg refuses the
# amd64 package for its dependency on libc6 and installs nothing.
#
#   .ci/packages.sh DIR     (DIR: what scripts/release made)
#
# Needs root, mmdebstrap and the Debian archive; where the archive serves
# no Debian 11, that check says so and shows the dependency and the
# binary's GLIBC requirement instead.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=$(cd "$1" && pwd)
version=$(sed -n 's/^project(vortella VERSION \([0-9][0-9.]*\) .*/\1/p' CMakeLists.txt)
work=$(mktemp -d "${TMPDIR:-/tmp}/vortella-packages.XXXXXX")
trap 'rm -rf --one-file-system "$work"' EXIT

fail() {
  echo "packages: $*" >&2
  exit 1
}

# The demo (examples/demo.sh) with the program given, which must list its
# callers; the program runs as root in the system at $root when one is given.
demo_lists_its_callers() {
  local program=$1 shown
  shown=$(examples/demo.sh "$program")
  for caller in "JOHN SAMPLE" "MARY EXAMPLE" "PETER PLACEHOLDER"; do
    grep -q "$caller" <<< "$shown" || { echo "$shown"; fail "$program: the demo did not list $caller"; }
  done
}

echo "== a fresh Debian 12: the amd64 package installs and runs"
start=$SECONDS
mmdebstrap --quiet --variant=minbase bookworm "$work/bookworm"
cp "$dir/vortella_${version}_amd64.deb" "$work/bookworm/tmp/"
chroot "$work/bookworm" dpkg -i "/tmp/vortella_${version}_amd64.deb"
chroot "$work/bookworm" vortella --version
# The demo's runs of the installed program: in the system, in the run's
# directory, which has the same path there (the host's temporary directory
# is bound into the system for the demo's length).
cat > "$work/in-bookworm" <<EOF
#!/bin/sh
exec chroot "$work/bookworm" /bin/sh -c 'cd "\$0" && exec /usr/bin/vortella "\$@"' "\$PWD" "\$@"
EOF
chmod +x "$work/in-bookworm"
tmp=${TMPDIR:-/tmp}
mkdir -p "$work/bookworm$tmp"
export -f demo_lists_its_callers fail
unshare --mount bash -euc 'mount --bind "$1" "$2$1" && demo_lists_its_callers "$3"' \
  bash "$tmp" "$work/bookworm" "$work/in-bookworm"
echo "the installed vortella ran the demo's calls ($((SECONDS - start)) s)"

for arch in arm64 armhf; do
  case $arch in
    arm64) qemu=qemu-aarch64 triplet=aarch64-linux-gnu ;;
    armhf) qemu=qemu-arm triplet=arm-linux-gnueabihf ;;
  esac
  echo "== the $arch package, unpacked, under $qemu"
  dpkg-deb -x "$dir/vortella_${version}_$arch.deb" "$work/$arch"
  file -b "$work/$arch/usr/bin/vortella"
  # The target's C library: Debian's multi-arch package, else the cross
  # compiler's copy.
  prefix=/
  [ -e "/usr/lib/$triplet/libc.so.6" ] || prefix=/usr/$triplet
  cat > "$work/$arch-vortella" <<EOF
#!/bin/sh
exec $qemu -L $prefix "$work/$arch/usr/bin/vortella" "\$@"
EOF
  chmod +x "$work/$arch-vortella"
  "$work/$arch-vortella" --version
  demo_lists_its_callers "$work/$arch-vortella"
  echo "the $arch vortella ran the demo's calls"
done

echo "== a fresh Debian 11: apt and dpkg refuse the amd64 package"
depends=$(dpkg-deb -f "$dir/vortella_${version}_amd64.deb" Depends)
needed=$(objdump -T "$work/bookworm/usr/bin/vortella" | grep -o 'GLIBC_[0-9.]*' | sort -uV | tail -n 1)
echo "Depends: $depends; the binary needs $needed"
if ! mmdebstrap --quiet --variant=minbase bullseye "$work/bullseye" 2> "$work/bullseye.log"; then
  tail -n 3 "$work/bullseye.log"
  echo "packages: the archive serves no Debian 11 here: the refusal is not tried (Depends: $depends, binary: $needed)"
  exit 0
fi
cp "$dir/vortella_${version}_amd64.deb" "$work/bullseye/tmp/"
echo "libc6 there: $(chroot "$work/bullseye" dpkg-query -W -f='${Version}' libc6)"
# apt, as the README installs it, refuses it before anything is unpacked.
if chroot "$work/bullseye" apt-get install -y -q "/tmp/vortella_${version}_amd64.deb" > "$work/apt" 2>&1; then
  cat "$work/apt"
  fail "apt installed the package on Debian 11"
fi
grep "Depends: libc6" "$work/apt" || { cat "$work/apt"; fail "apt refused the package, but not for libc6"; }
[ ! -e "$work/bullseye/usr/bin/vortella" ] || fail "apt left /usr/bin/vortella on Debian 11"
# dpkg -i unpacks it, refuses to configure it and fails.
if chroot "$work/bullseye" dpkg -i "/tmp/vortella_${version}_amd64.deb" > "$work/dpkg" 2>&1; then
  cat "$work/dpkg"
  fail "dpkg installed the package on Debian 11"
fi
cat "$work/dpkg"
grep -q "vortella depends on libc6 (>= " "$work/dpkg" || fail "dpkg refused the package, but not for libc6"
[ "$(chroot "$work/bullseye" dpkg-query -W -f='${Status}' vortella)" != "install ok installed" ] ||
  fail "vortella counts as installed on Debian 11"
echo "Debian 11 refused the package for its libc6 dependency"
