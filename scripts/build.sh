#!/usr/bin/env bash
# Configures and builds Nimbral (Release) into ./build, or into $NIMBRAL_BUILD_DIR: every target, or only
# the targets named as arguments (run.sh builds just the program).
# A new build folder uses Ninja when it is installed; an existing one keeps its generator.
# NIMBRAL_WARNINGS_AS_ERRORS=1 makes every compiler warning fail the build (CI sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${NIMBRAL_BUILD_DIR:-build}"

# Configuring takes longer than a build with nothing to do, so run it only for a new build folder, after
# Debian packages changed (a library may have come or gone) or for a changed option. The build itself
# configures again when a CMake file changed.
configure=""
if [ ! -f "$BUILD_DIR/build.ninja" ] && [ ! -f "$BUILD_DIR/Makefile" ]; then configure=1; fi
stamp="$BUILD_DIR/.configured-by-build-sh"
if [ ! -f "$stamp" ] || [ /var/lib/dpkg/status -nt "$stamp" ]; then configure=1; fi
if [ -n "${NIMBRAL_WARNINGS_AS_ERRORS:-}" ]; then configure=1; fi
if [ -n "$configure" ]; then
  options=(-DCMAKE_BUILD_TYPE=Release)
  if [ ! -f "$BUILD_DIR/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then options+=(-G Ninja); fi
  if [ -n "${NIMBRAL_WARNINGS_AS_ERRORS:-}" ]; then options+=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON); fi
  echo "build.sh: configuring $BUILD_DIR with CMake (the first time takes a minute or more)"
  cmake -S . -B "$BUILD_DIR" "${options[@]}"
  touch "$stamp"
fi
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$BUILD_DIR" -j "$(nproc)" "${targets[@]}"
