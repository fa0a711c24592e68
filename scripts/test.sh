#!/usr/bin/env bash
# Installs what is needed, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --from "bash scripts/test.sh"
bash scripts/build.sh
BUILD_DIR="${NIMBRAL_BUILD_DIR:-build}"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$(mktemp -d)"
  chmod 700 "$XDG_RUNTIME_DIR"
fi
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
