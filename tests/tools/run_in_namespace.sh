#!/usr/bin/env bash
# Runs a test program in private network and mount namespaces: the program
# may create interfaces and mount a /dev of its own without touching the
# machine's. Only loopback exists at the start, and it is brought up here.
set -euo pipefail
if [ "$(id -u)" != 0 ]; then
  echo "run_in_namespace: this test needs root (unshare of network and mount namespaces)" >&2
  exit 1
fi
exec unshare --net --mount --propagation private -- bash -c 'ip link set lo up && exec "$@"' run_in_namespace "$@"
