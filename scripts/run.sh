#!/usr/bin/env bash
# Installs what is missing, builds the library and the program, and starts
# KxLibClient when it has been built.
set -euo pipefail
cd "$(dirname "$0")/.."
# The program needs a display; without one Qt would abort after the build.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset); KxLibClient needs one." >&2
  exit 2
fi
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKXLIB_BUILD_TESTS=OFF
cmake --build build -j "$(nproc)"
# --demo: the program beside simulated controllers (scripts/demo-sims.sh).
if [ "${1:-}" = "--demo" ]; then
  shift
  exec bash scripts/demo-sims.sh build/KxLibClient/KxLibClient "$@"
fi
if [ -x build/KxLibClient/KxLibClient ]; then
  exec build/KxLibClient/KxLibClient "$@"
fi
echo "Built build/KxLibSDK/libKxLib.so"
