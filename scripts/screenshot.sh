#!/usr/bin/env bash
# Renders the main window under a virtual X server to PNG files (default state, a toast, the update
# banner, the intro, the volume popover) in the build folder's screenshots/, or in the folder given first.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${NIMBRAL_BUILD_DIR:-build}"
OUT_DIR="${1:-$BUILD_DIR/screenshots}"
if [ ! -x "$BUILD_DIR/app/nimbral_screenshot" ]; then
  bash scripts/build.sh
fi
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$(mktemp -d)"
  chmod 700 "$XDG_RUNTIME_DIR"
fi
exec xvfb-run -a -s "-screen 0 1600x1000x24" "$BUILD_DIR/app/nimbral_screenshot" "$OUT_DIR"
