#!/usr/bin/env bash
# Runs a program (by default the desktop program) beside simulated
# controllers, so that every window can be tried without a controller:
#   scripts/demo-sims.sh [program [arguments...]]
# Starts a text-family PELKX, a binary-family DRAV2 and a text-family DRAVX
# controller on 127.0.0.2 to 127.0.0.4, prints the address range to search
# ("Find", "By IP"), runs the program and stops the controllers when it ends.
set -euo pipefail
cd "$(dirname "$0")/.."

FIRST=127.0.0.2
LAST=127.0.0.4
work=$(mktemp -d)
pids=()

stop_sims() {
  # Closing a simulator's control channel ends it; a kill makes sure.
  for fd in 3 4 5; do eval "exec ${fd}>&-" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap stop_sims EXIT

# start_sim FD NAME SCRIPT ARGS...: the simulator reads its commands from a
# fifo held open on FD and writes its answers to $work/NAME.out.
start_sim() {
  local fd=$1 name=$2 script=$3
  shift 3
  mkfifo "$work/$name.in"
  python3 -u "tests/sim/$script" "$@" <"$work/$name.in" >"$work/$name.out" 2>"$work/$name.log" &
  pids+=($!)
  eval "exec ${fd}>\"$work/$name.in\""
  for _ in $(seq 100); do
    if grep -q '"ready": true' "$work/$name.out" 2>/dev/null; then
      return 0
    fi
    if grep -q '"ready": false' "$work/$name.out" 2>/dev/null; then
      break
    fi
    sleep 0.1
  done
  echo "The simulated $name controller did not start:" >&2
  cat "$work/$name.out" "$work/$name.log" >&2
  exit 1
}

# The text family reports the address and MAC address of its identity.
start_sim 3 pelkx text_controller.py --address 127.0.0.2 --udp --model PELKX
echo '{"cmd": "set", "state": {"identity": {"ip": "7F000002", "mac": "00A0B1C2D302", "name": "Demo PELKX"}}}' >&3
start_sim 4 drav2 binary_controller.py --address 127.0.0.3 --no-pty --model DRAV2 --serial 001A2B3C4D03
echo '{"cmd": "set", "state": {"network": {"name": "Demo DRAV2"}}}' >&4
start_sim 5 dravx text_controller.py --address 127.0.0.4 --udp --model DRAVX --channels 2 --triggers 1
echo '{"cmd": "set", "state": {"identity": {"ip": "7F000004", "mac": "00A0B1C2D304", "name": "Demo DRAVX"}}}' >&5

echo "Simulated controllers run on $FIRST to $LAST (PELKX, DRAV2, DRAVX)."
echo "Search them with Find, \"By IP\", from $FIRST to $LAST."

if [ $# -eq 0 ]; then
  set -- build/KxLibClient/KxLibClient
fi
status=0
"$@" || status=$?
exit $status
