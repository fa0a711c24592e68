#!/usr/bin/env bash
# Installs what is needed, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --from "bash scripts/test.sh"
bash scripts/build.sh
BUILD_DIR="${NIMBRAL_BUILD_DIR:-build}"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
# A runtime folder made here is removed at the end; one the session gave is left alone.
own_runtime=""
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  own_runtime="$(mktemp -d)"
  chmod 700 "$own_runtime"
  export XDG_RUNTIME_DIR="$own_runtime"
fi
# ctest shows a test's output only once it has ended. The end-to-end road runs for minutes, so it also
# writes its steps to a file, shown here as they come.
progress="$(mktemp)"
export NIMBRAL_ROAD_PROGRESS="$progress"
tail -n +1 -f "$progress" &
watcher=$!
trap 'kill "$watcher" 2>/dev/null; rm -f "$progress"; [ -z "$own_runtime" ] || rm -rf "$own_runtime"' EXIT
echo "test.sh: running the tests; the longest, EndToEndRoad and SmallScreens, drive the program for minutes and show their steps as they go"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
