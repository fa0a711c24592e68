#!/usr/bin/env bash
# Runs the test suite (or the command given) and checks that it leaves the temporary folders and the home
# folder as it found them. It lists what the user owns directly in /tmp, /var/tmp and /dev/shm, and every
# file and folder below $HOME (this checkout and its build folder left out, when they lie there), before
# and after the run; then it prints what came, went or changed, and fails when anything did.
#
#   scripts/check-test-leftovers.sh [COMMAND...]      (default: bash scripts/test.sh)
#
# Run it where nothing else of the same user writes to those folders meanwhile, once as root and once as a
# user without root: anything else the user runs at the same time shows up as the run's leftovers.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
checkout="$(pwd -P)"
build=""
[ -d "${NIMBRAL_BUILD_DIR:-build}" ] && build="$(cd "${NIMBRAL_BUILD_DIR:-build}" && pwd -P)"
home="$(cd "$HOME" && pwd -P)"
user="$(id -un)"
(($#)) || set -- bash scripts/test.sh

# One line per entry: its type, its path and, for a file, its size and modification time (a folder's own
# time changes with any file made and removed in it, which leaves nothing behind). The X server's socket
# folders are the system's, made at boot on a desktop: the first virtual display of the end-to-end tests
# makes /tmp/.X11-unix where nothing did.
listing() {
  local folder inside
  for folder in /tmp /var/tmp /dev/shm; do
    [ -d "$folder" ] && find "$folder" -mindepth 1 -maxdepth 1 -user "$user" \
      -not \( -path /tmp/.X11-unix -o -path /tmp/.ICE-unix -o -path /tmp/.XIM-unix -o -path /tmp/.font-unix \) \
      -printf '%y %p\n' 2>/dev/null
  done
  local skip=()
  for inside in "$checkout" "$build"; do
    [ -n "$inside" ] && [[ "$inside/" == "$home/"* ]] && skip+=(-path "$inside" -prune -o)
  done
  find "$home" -mindepth 1 "${skip[@]}" \( -type f -printf '%y %p %s %TY-%Tm-%Td %TT\n' -o -printf '%y %p\n' \) \
    2>/dev/null
}

before="$(mktemp)"
after="$(mktemp)"
trap 'rm -f "$before" "$after"' EXIT
listing | sort >"$before"
echo "check-test-leftovers.sh: $(wc -l <"$before") entries listed before: running $*"
"$@"
status=$?
listing | sort >"$after"

# A file that changed shows in both lists, with its size and time before and after.
changes="$(diff "$before" "$after" | sed -n 's/^< /  only before: /p; s/^> /  only after:  /p')"
echo "check-test-leftovers.sh: $(wc -l <"$after") entries listed after the run (exit status $status)"
if [ -n "$changes" ]; then
  echo "check-test-leftovers.sh: the run left these changes in /tmp, /var/tmp, /dev/shm or $home:"
  echo "$changes"
  exit 1
fi
echo "check-test-leftovers.sh: /tmp, /var/tmp, /dev/shm and $home are as the run found them"
exit "$status"
