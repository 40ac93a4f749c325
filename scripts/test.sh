#!/usr/bin/env bash
# Installs what is missing, builds the project twice (plain, and with
# AddressSanitizer + UndefinedBehaviorSanitizer) and runs every test in both.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

run_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
  cmake --build "$dir" -j "$jobs"
}

mkdir -p build-ci
run_build build-ci/plain -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_build build-ci/asan -DCMAKE_BUILD_TYPE=Debug -DKXLIB_SANITIZE=ON

status=0
passed=0
failed=0
# Runs one ctest tree and adds its counts to the totals.
run_ctest() {
  local dir=$1 log
  log=$(mktemp)
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" 2>&1 | tee "$log" || true
  local line
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [ -z "$line" ]; then
    echo "no test summary from $dir"
    status=1
  else
    local f total
    f=$(echo "$line" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/')
    total=$(echo "$line" | sed -E 's/.* failed out of ([0-9]+).*/\1/')
    passed=$((passed + total - f))
    failed=$((failed + f))
    [ "$f" = 0 ] || status=1
  fi
  rm -f "$log"
}
echo "== tests: plain build"
run_ctest build-ci/plain
echo "== tests: sanitizer build"
run_ctest build-ci/asan
# libFuzzer targets: built with clang in a build dir of their own, each run
# briefly under AddressSanitizer and UndefinedBehaviorSanitizer.
if [ -x tests/fuzz/run_fuzzers.sh ]; then
  echo "== fuzzing"
  tests/fuzz/run_fuzzers.sh build-ci/fuzz || status=1
fi
[ "$status" = 0 ] || [ "$failed" != 0 ] || failed=1
echo "tests: $passed passed, $failed failed"
exit $status
