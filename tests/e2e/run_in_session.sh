#!/usr/bin/env bash
# Runs one of the end-to-end scripts against the program: its own D-Bus session (which starts the
# accessibility bus the script reads the window through), a private runtime folder removed afterwards,
# and audio written by SDL's disk driver. The script starts its own virtual display, and a window manager
# on it when it needs one (openbox, desktop.py's WindowManager).
#
#   tests/e2e/run_in_session.sh SCRIPT.py PROGRAM ARTEFACT_FOLDER [SCRIPT OPTIONS...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
script="$1"
program="$2"
artefacts="$3"
runtime="$(mktemp -d)"
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export SDL_AUDIODRIVER=disk
# Debian's own Python, which holds the accessibility bindings. Not exec'd, so the trap removes the
# runtime folder when the script ends. No bytecode is written beside the scripts (by it or a Python it
# starts): a test run leaves the sources as it found them.
export PYTHONDONTWRITEBYTECODE=1
dbus-run-session -- /usr/bin/python3 "$here/$script" "$program" "$artefacts" "${@:4}"
