#!/usr/bin/env bash
# Runs the quit-signal cases against the program: its own D-Bus session (which starts the accessibility bus
# the cases read the window through), a private runtime folder, and audio written by SDL's disk driver.
#
#   tests/e2e/run_quit_signals.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="$1"
artefacts="$2"
runtime="$(mktemp -d)"
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export SDL_AUDIODRIVER=disk
# Debian's own Python, which holds the accessibility bindings.
dbus-run-session -- /usr/bin/python3 "$here/quit_signals.py" "$program" "$artefacts"
