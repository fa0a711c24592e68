#!/usr/bin/env bash
# Installs every Debian 12 package Nimbral needs to build, test and run.
#
#   install-deps.sh [--from COMMAND]
#
# run.sh and test.sh name themselves with --from, so that the messages say which command to run again; run
# on its own, the script ends by saying what to run next.
set -euo pipefail
caller=""
if [ "${1:-}" = --from ]; then caller="${2:-}"; fi

PACKAGES=(
  build-essential cmake ninja-build pkg-config git python3 python3-fonttools
  juce-modules-source libflac-dev libvorbis-dev libogg-dev zlib1g-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  libfftw3-dev nlohmann-json3-dev libcurl4-gnutls-dev libsdl2-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev qt6-declarative-dev qt6-5compat-dev qt6-svg-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-window qml6-module-qtquick-layouts qml6-module-qtquick-dialogs
  qml6-module-qt-labs-folderlistmodel qml6-module-qtqml-workerscript qml6-module-qttest
  qml6-module-qt5compat-graphicaleffects qml6-module-qtquick-shapes qml6-module-qtqml-models
  libgl1-mesa-dri fonts-inter
  sox ffmpeg libebur128-dev
  xvfb xauth x11-utils xdotool xclip dbus at-spi2-core python3-pyatspi openbox
)

# One query for all (run.sh starts with this check, so it has to be quick). dpkg-query prints each package
# it knows with its state ("install ok installed" once it is unpacked and configured) and fails when it does
# not know one of them, as on a fresh system it knows none: its exit status tells nothing here.
installed=" "
while read -r name _ _ state; do
  if [ "$state" = installed ]; then installed+="$name "; fi
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done

if [ -n "$caller" ]; then
  again="run \`$caller\` again"
else
  again="run \`bash scripts/run.sh\` (build and start the program) or \`bash scripts/test.sh\` (build and run the tests)"
fi
if ((${#missing[@]} == 0)); then
  [ -n "$caller" ] || echo "install-deps.sh: every package is installed; $again."
  exit 0
fi

me="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
echo "install-deps.sh: missing Debian packages: ${missing[*]}"

# The ways to root without sudo: $1 is the root command that would make the user a sudo user, if that helps.
# Debian's plain `su` keeps the user's PATH, which lacks /usr/sbin (usermod), so they go through a login
# shell, `su -`, which starts in root's home: hence the full path.
ways_to_root() {
  echo "Install them once as root (su asks for root's password):"
  echo "    su - -c \"bash $(printf %q "$me")\""
  if [ -n "$1" ]; then
    echo "or let yourself use sudo:"
    echo "    su - -c \"$1\""
    echo "    then log out and in again."
  fi
  echo "Then $again."
}

# apt-get needs root. sudo resets the environment, so the non-interactive setting goes through env.
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  user="$(id -un)"
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps.sh: installing them needs root, and sudo is not installed." >&2
    ways_to_root "apt-get install -y sudo && usermod -aG sudo $user" >&2
    exit 1
  fi
  # Asking sudo first tells its own refusal (no terminal to ask the password on, a wrong password, a user
  # it does not let in) apart from a failure of apt-get; it then remembers the password for apt-get.
  echo "install-deps.sh: installing them with sudo, which may ask for your password"
  if ! sudo -v; then
    if ! { : </dev/tty; } 2>/dev/null; then
      echo "install-deps.sh: sudo needs your password, and this command has no terminal to ask for it on." >&2
      echo "Run it again from a terminal. Or:" >&2
      ways_to_root "" >&2
    else
      echo "install-deps.sh: sudo did not give root rights (see its message above)." >&2
      # Joining the sudo group helps a user sudo does not know, not one who mistyped the password.
      join=""
      [[ " $(id -Gn) " == *" sudo "* ]] || join="usermod -aG sudo $user"
      ways_to_root "$join" >&2
    fi
    exit 1
  fi
  as_root=(sudo)
fi

# The option marks the install as this script's in apt's log, which keeps each transaction's command line:
# uninstall-deps.sh takes the marked ones as its own and so leaves alone an install a person typed with the
# same words. Nothing in apt reads the Nimbral:: settings, so the mark changes nothing of what apt does.
install_missing() {
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
      -o Nimbral::InstallDeps=1 "${missing[@]}"
}
if ! install_missing; then
  cat >&2 <<EOF
install-deps.sh: installing the packages failed (see apt-get's messages above).
As root, install them yourself and $again:
    apt-get install ${missing[*]}
EOF
  exit 1
fi
if [ -n "$caller" ]; then
  echo "install-deps.sh: the packages are installed"
else
  # Root building in a user's checkout would leave a build folder that user cannot write to.
  owner="$(stat -c %U "$me" 2>/dev/null || true)"
  if [ "$(id -u)" -eq 0 ] && [ -n "$owner" ] && [ "$owner" != root ]; then
    echo "install-deps.sh: the packages are installed; now, as $owner (not as root), $again."
  else
    echo "install-deps.sh: the packages are installed; now $again."
  fi
fi
