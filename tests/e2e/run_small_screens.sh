#!/usr/bin/env bash
# Walks the program's states on small screens in a session of its own.
#
#   tests/e2e/run_small_screens.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
exec bash "$(cd "$(dirname "$0")" && pwd)/run_in_session.sh" small_screens.py "$@"
