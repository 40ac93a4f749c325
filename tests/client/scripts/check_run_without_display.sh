#!/usr/bin/env bash
# scripts/run.sh without any display: one line on standard error naming the
# problem, a non-zero exit status, and nothing built or started.
set -uo pipefail
root=$1
output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM bash "$root/scripts/run.sh" 2>&1)
status=$?
if [ "$status" -eq 0 ]; then
  echo "run.sh exited with 0 without a display" >&2
  exit 1
fi
lines=$(printf '%s\n' "$output" | wc -l)
if [ "$lines" -ne 1 ] || ! printf '%s' "$output" | grep -q "no display"; then
  echo "run.sh said (status $status):" >&2
  printf '%s\n' "$output" >&2
  exit 1
fi
echo "run.sh: $output (status $status)"
