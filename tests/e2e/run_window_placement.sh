#!/usr/bin/env bash
# Keeps the window's size and place across a restart under a window manager, in a session of its own.
#
#   tests/e2e/run_window_placement.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
exec bash "$(cd "$(dirname "$0")" && pwd)/run_in_session.sh" window_placement.py "$@"
