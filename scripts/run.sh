#!/usr/bin/env bash
# Installs what is needed, builds, and runs Nimbral.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --from "bash scripts/run.sh"
bash scripts/build.sh nimbral
BUILD_DIR="${NIMBRAL_BUILD_DIR:-build}"
exec "$BUILD_DIR/app/nimbral" "$@"
