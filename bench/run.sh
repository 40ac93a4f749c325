#!/usr/bin/env bash
# Builds the library and the benchmark in Release mode and runs the benchmark.
# Usage: bash bench/run.sh [benchmark options, e.g. --iterations 40 --idle-seconds 10]
# The build directory is build-bench-release below the repository, or $KXBENCH_BUILD_DIR.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KXBENCH_BUILD_DIR:-$root/build-bench-release}"
jobs="${KXBENCH_JOBS:-4}"

generator=()
if command -v ninja >/dev/null 2>&1; then
  generator=(-G Ninja)
fi

cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DKXLIB_BUILD_TESTS=OFF -DKXLIB_BUILD_CLIENT=OFF -DKXLIB_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target kxbench -j "$jobs"

exec "$build/bench/kxbench" --sim-dir "$root/tests/sim" "$@"
