#!/bin/sh
# Prints the LD_PRELOAD list that freezes the clock of 32-bit wine with
# libfaketime (for .ci/windows.sh 32 and .ci/windows-zip.sh 32), after
# building its helper into DIR/faketime: Debian's i386 wine reads the time
# through the C library's 64-bit time calls, which libfaketime does not
# stand in for (tests/platform/faketime_time64.cpp). $LIB, which the
# dynamic loader expands to lib/<triplet>, picks the libraries of each
# process's width.
#
#   .ci/wine32-clock.sh DIR
set -eu
cd "$(dirname "$0")/.."
dir=$1/faketime
for width in 32 64; do
  case $width in
    32) lib=lib/i386-linux-gnu flags=-m32 ;;
    64) lib=lib/x86_64-linux-gnu flags= ;;
  esac
  mkdir -p "$dir/$lib"
  # shellcheck disable=SC2086 # -m32 or nothing
  g++ $flags -O2 -fPIC -shared -nostdlib -fno-exceptions -Wall -Wextra -Werror \
    -o "$dir/$lib/vortella-time64.so" tests/platform/faketime_time64.cpp
done
# shellcheck disable=SC2016 # $LIB is the dynamic loader's
printf '%s\n' '/usr/$LIB/faketime/libfaketime.so.1:'"$(cd "$dir" && pwd)"'/$LIB/vortella-time64.so'
