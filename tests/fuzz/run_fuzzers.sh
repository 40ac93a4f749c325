#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one briefly, starting
# from its committed seed corpus and regression inputs. Fails when a target
# does not build or finds a crash, a leak, undefined behaviour or a time-out;
# the input that did it is left in <build dir>/artifacts/<name>/.
#
#   tests/fuzz/run_fuzzers.sh [build dir]     (default: build-fuzz)
#   FUZZ_SECONDS=60 tests/fuzz/run_fuzzers.sh  (time per target; default
#                                              shares about 120 s between them)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-fuzz}
mkdir -p "$build"
build=$(cd "$build" && pwd)

cxx=$(command -v clang++ || command -v clang++-14 || true)
if [ -z "$cxx" ]; then
  echo "run_fuzzers: clang++ not found (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j "${FUZZ_JOBS:-4}"

targets=()
for src in "$here"/fuzz_*.cpp; do
  [ -e "$src" ] && targets+=("$(basename "$src" .cpp)")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "run_fuzzers: no fuzz targets" >&2
  exit 1
fi
seconds=${FUZZ_SECONDS:-$(( 120 / ${#targets[@]} ))}
[ "$seconds" -ge 5 ] || seconds=5
[ "$seconds" -le 30 ] || seconds=30

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  work="$build/corpus/$name"
  artifacts="$build/artifacts/$name"
  mkdir -p "$work" "$artifacts"
  dirs=("$work")
  [ -d "$here/corpus/$name" ] && dirs+=("$here/corpus/$name")
  [ -d "$here/regressions/$name" ] && dirs+=("$here/regressions/$name")
  echo "== fuzz $name: ${seconds}s"
  # New inputs go to the first directory only, so the committed corpus is
  # left as it is.
  if "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$artifacts/" "${dirs[@]}" > "$build/$name.log" 2>&1; then
    grep -E "^stat::number_of_executed_units|^Done" "$build/$name.log" || true
  else
    echo "fuzz $name FAILED; input kept in $artifacts" >&2
    tail -n 60 "$build/$name.log" >&2
    failed+=("$name")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing: failing targets: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing: ${#targets[@]} target(s) ran clean"
