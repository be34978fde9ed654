#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehavior-
# Sanitizer) and runs each for a fixed time from its seed corpus. Any crash,
# leak, hang (-timeout), memory blow-up (-rss_limit_mb) or sanitizer report
# ends the script with a failure; the input that caused it is kept in
# build-fuzz/findings/<target>/.
#   .ci/fuzz.sh [seconds per target, default 60] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(number_value read_line config host_name caller_list drop_file)

CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVORTELLA_FUZZ=ON -DVORTELLA_TESTS=OFF \
  -DVORTELLA_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz -j "$(nproc)"

# Inputs long enough to pass the longest text (32767 bytes) and several
# 512-byte channel buffers.
max_len() {
  case "$1" in
    read_line | caller_list | drop_file) echo 70000 ;;
    config) echo 8192 ;;
    *) echo 512 ;;
  esac
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

failed=()
for target in "${targets[@]}"; do
  echo "== fuzzing $target for ${seconds}s"
  work=build-fuzz/work/$target findings=build-fuzz/findings/$target
  rm -rf "$work" && mkdir -p "$work" "$findings"
  cp tests/fuzz/corpus/"$target"/* "$work"/
  if ! build-fuzz/tests/fuzz/"${target}"_fuzz "$work" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -max_len="$(max_len "$target")" -artifact_prefix="$findings"/ \
      -print_final_stats=1 2>&1 | tail -n 40; then
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs in build-fuzz/findings/)"
  exit 1
fi
echo "fuzzing: no faults found"
