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
echo "== tests: plain build"
ctest --test-dir build-ci/plain --output-on-failure -j "$jobs" || status=1
echo "== tests: sanitizer build"
ctest --test-dir build-ci/asan --output-on-failure -j "$jobs" || status=1
# libFuzzer targets: built with clang in a build dir of their own, each run
# briefly under AddressSanitizer and UndefinedBehaviorSanitizer.
if [ -x tests/fuzz/run_fuzzers.sh ]; then
  echo "== fuzzing"
  tests/fuzz/run_fuzzers.sh build-ci/fuzz || status=1
fi
exit $status
