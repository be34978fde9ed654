#!/usr/bin/env bash
# The Windows build: cross-compiles vortella.exe with mingw-w64, checks that
# it needs no DLL beyond the system's, and runs the end-to-end suite against
# it under wine (the suite itself is built natively and starts the program
# through wine; see tests/e2e/wrapped_program.h), after the host contract's
# table (tests/platform/host_contract.h) against the Windows host.
#
#   .ci/windows.sh [32]   (32: the 32-bit build, build-windows32, in 32-bit
#                         prefixes under 32-bit wine)
#
# Wine prefixes are kept in $VORTELLA_WINE_DIR (default /tmp/vortella-wine)
# so that later runs skip wine's set-up.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = 32 ]; then
  scripts/setup windows32
  build=build-windows32 toolchain=cmake/mingw-w64-i686.cmake objdump=i686-w64-mingw32-objdump
  # The loader of 32-bit wine, in prefixes of 32-bit Windows; the clock
  # library preloaded into it is the i386 one, with its helper.
  loader=/usr/lib/wine/wine prefix_name=prefix32
  export WINEARCH=win32
  VORTELLA_TEST_WRAPPER_FAKETIME=$(bash .ci/wine32-clock.sh "$build")
  export VORTELLA_TEST_WRAPPER_FAKETIME
else
  scripts/setup windows
  build=build-windows toolchain=cmake/mingw-w64.cmake objdump=x86_64-w64-mingw32-objdump
  # wine64's loader itself: the wine command starts 32-bit wine first where
  # it is installed, into which the tests' 64-bit libfaketime cannot go.
  loader=/usr/lib/wine/wine64 prefix_name=prefix
  [ -x "$loader" ] || loader=wine
fi

jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))

echo "== mingw-w64: vortella.exe, warnings as errors"
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVORTELLA_WERROR=ON
cmake --build "$build" -j "$jobs"
exe=$PWD/$build/vortella.exe

# Not user32 either: a board run as a service under an account without a
# desktop could not even start a program that needs it.
echo "== vortella.exe links only kernel32, advapi32 and the C runtime"
dlls=$($objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort)
echo "$dlls" | sed 's/^/   /'
for dll in $dlls; do
  case "$dll" in
    kernel32.dll | advapi32.dll | msvcrt.dll) ;;
    *) echo "vortella.exe needs $dll" >&2; exit 1 ;;
  esac
done

echo "== the end-to-end suite, built natively"
cmake -S . -B build-windows-tests -G Ninja -DVORTELLA_WERROR=ON
cmake --build build-windows-tests -j "$jobs" --target vortella_tests

echo "== wine prefixes"
wine_dir=${VORTELLA_WINE_DIR:-/tmp/vortella-wine}
mkdir -p "$wine_dir"
chmod 0755 "$wine_dir"
export WINEDEBUG=-all
as_nobody=()
if [ "$(id -u)" -eq 0 ]; then
  as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

# Starts the prefix's wine server for good, a fresh one (so its clock is the
# real one whatever a test sets on a run), and sets up the prefix or brings it
# up to date with the installed wine (wine does either on its first start
# there; it must not happen during a test, whose tree is drive C:).
prepare_prefix() {
  local prefix=$1
  shift
  local in_prefix=("$@" env HOME="$prefix" WINEPREFIX="$prefix" WINEDEBUG=-all)
  "${in_prefix[@]}" wineserver -k >/dev/null 2>&1 || true
  "${in_prefix[@]}" wineserver -w
  "${in_prefix[@]}" wineserver -p
  # A test killed in the middle of a run may have left C: on its tree.
  [ ! -d "$prefix/dosdevices" ] || ln -sfn ../drive_c "$prefix/dosdevices/c:"
  # The first program also starts wine's services, which then stay with the
  # server: they must not inherit a test's frozen clock.
  "${in_prefix[@]}" "$loader" cmd /c exit >/dev/null 2>&1 || true
  if [ ! -d "$prefix/drive_c/windows" ] ||
     [ "$(tr -dc 0-9 < "$prefix/.update-timestamp" 2>/dev/null)" != "$(stat -c %Y /usr/share/wine/wine.inf)" ]; then
    echo "wine could not set up $prefix" >&2
    exit 1
  fi
}

export WINEPREFIX=$wine_dir/$prefix_name
mkdir -p "$WINEPREFIX"
prepare_prefix "$WINEPREFIX"
stop_servers=("WINEPREFIX=$WINEPREFIX wineserver -k")
if [ ${#as_nobody[@]} -gt 0 ]; then
  nobody_prefix=$wine_dir/$prefix_name-nobody
  mkdir -p "$nobody_prefix"
  chown 65534:65534 "$nobody_prefix"
  prepare_prefix "$nobody_prefix" "${as_nobody[@]}"
  export VORTELLA_TEST_WINEPREFIX_UNPRIVILEGED=$nobody_prefix
  stop_servers+=("${as_nobody[*]} env WINEPREFIX=$nobody_prefix wineserver -k")
fi
trap 'for s in "${stop_servers[@]}"; do eval "$s" || true; done' EXIT

echo "== the host contract's table against the Windows host under wine"
# As the unprivileged user where the suite runs as root (wine lets root
# write a read-only file), from where that user can reach it.
contract=$wine_dir/host_contract-$prefix_name.exe
cp "$build/host_contract.exe" "$contract"
chmod 0755 "$contract"
if [ ${#as_nobody[@]} -gt 0 ]; then
  "${as_nobody[@]}" env HOME="$nobody_prefix" WINEPREFIX="$nobody_prefix" "$loader" "$contract"
else
  "$loader" "$contract"
fi

echo "== the end-to-end suite against vortella.exe under wine"
VORTELLA_TEST_EXE=$exe VORTELLA_TEST_WRAPPER=$loader VORTELLA_TEST_FILE_HOLDER=$PWD/$build/file_holder.exe \
  VORTELLA_TEST_SHIMMED_EXE=$PWD/$build/vortella_shimmed.exe ctest --test-dir build-windows-tests --output-on-failure -j "$jobs" -R 'E2e'
