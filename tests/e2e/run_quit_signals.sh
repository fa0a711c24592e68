#!/usr/bin/env bash
# Runs the quit-signal cases against the program in a session of its own.
#
#   tests/e2e/run_quit_signals.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
exec bash "$(cd "$(dirname "$0")" && pwd)/run_in_session.sh" quit_signals.py "$@"
