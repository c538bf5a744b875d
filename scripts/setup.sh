#!/usr/bin/env bash
# Installs, from Debian 12's archive, every package the client and its tests need.
# Idempotent: only missing packages are installed, so a second run takes a moment.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libqt6svg6-dev qt6-qpa-plugins
  libasio-dev libssl-dev openssl libzxing-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  xvfb xauth x11-utils imagemagick dbus dbus-x11 at-spi2-core python3-pyatspi
  fonts-dejavu-core fonts-noto-core fontconfig
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "setup: every package is present"
fi
