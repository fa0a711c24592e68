#!/usr/bin/env bash
# Walks the end-to-end road against the program in a session of its own.
#
#   tests/e2e/run_road.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
exec bash "$(cd "$(dirname "$0")" && pwd)/run_in_session.sh" road.py "$@"
