#!/usr/bin/env bash
# Configures and builds Nimbral (Release) into ./build, or into $NIMBRAL_BUILD_DIR.
# NIMBRAL_WARNINGS_AS_ERRORS=1 makes every compiler warning fail the build (CI sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${NIMBRAL_BUILD_DIR:-build}"
OPTIONS=(-DCMAKE_BUILD_TYPE=Release)
if command -v ninja >/dev/null 2>&1 && [ ! -f "$BUILD_DIR/Makefile" ]; then OPTIONS+=(-G Ninja); fi
if [ -n "${NIMBRAL_WARNINGS_AS_ERRORS:-}" ]; then OPTIONS+=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON); fi
cmake -S . -B "$BUILD_DIR" "${OPTIONS[@]}"
cmake --build "$BUILD_DIR" -j "$(nproc)"
