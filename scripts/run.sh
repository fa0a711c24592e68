#!/usr/bin/env bash
# Installs what is needed, builds, and runs Nimbral. Until the desktop program
# exists, this runs the engine's benchmark so the build can be seen working.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR="${NIMBRAL_BUILD_DIR:-build}"
if [ -x "$BUILD_DIR/app/nimbral" ]; then
  exec "$BUILD_DIR/app/nimbral" "$@"
fi
echo "The desktop program is not built yet; running the engine benchmark instead."
exec "$BUILD_DIR/bench/bench_load_source"
