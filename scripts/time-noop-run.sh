#!/usr/bin/env bash
# Times a second `bash scripts/run.sh` with nothing changed, from its start until the program's window is on
# a virtual X server, and checks that it rebuilt nothing. The first run builds whatever is out of date.
# The build folder is ./build or $NIMBRAL_BUILD_DIR, as for run.sh; the program runs with a temporary data
# folder. Exits with status 1 when the second run rebuilt something or no window appeared.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${NIMBRAL_BUILD_DIR:-build}"
WINDOW_WAIT_SECONDS=120

work="$(mktemp -d)"
xvfb_pid=""
program_pid=""
cleanup() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A virtual X server on a free display; it writes the display's number once it accepts clients.
Xvfb -displayfd 1 -screen 0 1600x1000x24 -nolisten tcp >"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 300); do
  if [ -s "$work/display" ]; then break; fi
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
export XDG_DATA_HOME="$work/data"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

window_is_up() { xwininfo -name Nimbral 2>/dev/null | grep -q IsViewable; }
microseconds() { echo "${EPOCHREALTIME/./}"; }

# Starts run.sh, waits for the window and ends the program; sets seconds to the time it took.
run_once() {
  local output="$1" start
  start=$(microseconds)
  bash scripts/run.sh >"$output" 2>&1 &
  program_pid=$!  # run.sh ends by becoming the program
  until window_is_up; do
    if ! kill -0 "$program_pid" 2>/dev/null; then
      echo "run.sh ended before a window appeared; its output:" >&2
      cat "$output" >&2
      exit 1
    fi
    if (($(microseconds) - start > WINDOW_WAIT_SECONDS * 1000000)); then
      echo "no window after $WINDOW_WAIT_SECONDS s; run.sh's output:" >&2
      cat "$output" >&2
      exit 1
    fi
    sleep 0.05
  done
  local took=$(($(microseconds) - start))
  kill "$program_pid"
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
  # Let the X server drop the window before the next run looks for one.
  while window_is_up; do sleep 0.05; done
  seconds="$((took / 1000000)).$((took % 1000000 / 100000))"
}

echo "first run.sh (builds what is out of date) ..."
run_once "$work/first.log"
echo "first run.sh: $seconds s to the window"

touch "$work/before-second-run"
sleep 1  # time stamps of what the second run writes are then surely newer
run_once "$work/second.log"
rebuilt=$(find "$BUILD_DIR" -newer "$work/before-second-run" -type f \( -name '*.o' -o -name '*.a' -o -perm -u+x \) \
  ! -name '*.sh' | sort)
echo "second run.sh: $seconds s to the window"
if [ -n "$rebuilt" ]; then
  echo "the second run rebuilt $(grep -c . <<<"$rebuilt") files:"
  sed 's/^/  /' <<<"$rebuilt"
  echo "its output:"
  cat "$work/second.log"
  exit 1
fi
echo "the second run compiled and linked nothing"
