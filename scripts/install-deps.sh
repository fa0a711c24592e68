#!/usr/bin/env bash
# Installs every Debian 12 package Nimbral needs to build, test and run.
set -euo pipefail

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
  xvfb xauth x11-utils xdotool xclip dbus at-spi2-core python3-pyatspi
)

# One query for all (run.sh starts with this check, so it has to be quick).
installed=" $( (dpkg-query -W -f='${Package}:${Status} ' "${PACKAGES[@]}" 2>/dev/null || true) |
  grep -o '[^ :]*:[a-z]* ok installed' | cut -d: -f1 | tr '\n' ' ') "
missing=()
for p in "${PACKAGES[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done
((${#missing[@]})) || exit 0

me="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
echo "install-deps.sh: missing Debian packages: ${missing[*]}"

# apt-get needs root. sudo resets the environment, so the non-interactive setting goes through env.
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    cat >&2 <<EOF
install-deps.sh: installing them needs root, and sudo is not installed.
Either run the install step once as root:
    su -c "bash $(printf %q "$me")"
or install sudo (as root: apt-get install sudo; usermod -aG sudo $(id -un); then log in again),
then run your command again.
EOF
    exit 1
  fi
  as_root=(sudo)
fi

install_missing() {
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}
if ! install_missing; then
  cat >&2 <<EOF
install-deps.sh: installing the packages failed (see apt-get's messages above).
As root, install them yourself and run your command again:
    apt-get install ${missing[*]}
EOF
  exit 1
fi
