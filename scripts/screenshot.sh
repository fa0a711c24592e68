#!/usr/bin/env bash
# Renders the main window's named states under a virtual X server to PNG files, one per scene, named
# <screen>-<state>.png, in the build folder's screenshots/ or in the folder given.
#
#   scripts/screenshot.sh [--only PATTERN]... [--size WxH]... [--all-sizes] [--list] [OUT_DIR]
#
# --only renders just the scenes whose names match the wildcard (e.g. --only 'kit-*'); --list names them.
# --size renders at a window size of its own as well (<screen>-<state>-<W>x<H>.png); --all-sizes at the
# opening size, the smallest the window allows on a large screen (1100x700), a laptop's window under a
# top bar (1350x634), 1366x768 and 1920x1080.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${NIMBRAL_BUILD_DIR:-build}"
args=()
out_dir="$BUILD_DIR/screenshots"
while (($#)); do
  case "$1" in
    --only|--size) args+=("$1" "$2"); shift 2 ;;
    --all-sizes) args+=("$1"); shift ;;
    --list) args+=("$1"); shift ;;
    *) out_dir="$1"; shift ;;
  esac
done
if [ ! -x "$BUILD_DIR/app/nimbral_screenshot" ]; then
  bash scripts/build.sh
fi
# A runtime folder made here is removed at the end (so the program is not exec'd); one the session gave is
# left alone.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  own_runtime="$(mktemp -d)"
  chmod 700 "$own_runtime"
  export XDG_RUNTIME_DIR="$own_runtime"
  trap 'rm -rf "$own_runtime"' EXIT
fi
xvfb-run -a -s "-screen 0 2560x1440x24" "$BUILD_DIR/app/nimbral_screenshot" "${args[@]}" "$out_dir"
