#!/usr/bin/env bash
# Installs every Debian 12 package Nimbral needs to build, test and run.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git python3 python3-fonttools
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
  sox ffmpeg
  xvfb xauth
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
