#!/usr/bin/env bash
# Installs, from Debian 12's archive, every package the client and its tests need; with --run, only
# what building and running the client needs.
# Idempotent: only missing packages are installed, so a second run takes a moment.
set -euo pipefail

# What building and running the client needs (scripts/run.sh, with --run).
RUN_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-qpa-plugins
  # Qt's SVG module and its image and icon plug-ins (pictures without a pre-rendered size).
  # Real package names only: a name that is merely provided by another package is never
  # "installed" to dpkg, and would send every run to the archive.
  qt6-svg-dev libqt6svg6
  libasio-dev libssl-dev openssl libzxing-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  fonts-dejavu-core fonts-noto-core fontconfig
)
# What the tests, the sanitizer and fuzz builds, the benchmarks and the headless runs add.
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev python3
  xvfb xauth x11-utils imagemagick dbus dbus-x11 at-spi2-core python3-pyatspi
  # Exam mode: the X test sends its close request through libxcb; the exam session's test runs the
  # kiosk compositor headless (it needs Xwayland) and takes its picture with grim.
  libxcb1-dev cage xwayland grim qt6-wayland
  # The reader test's own session bus (dbus-run-session) and its listener's bindings.
  dbus-daemon python3-gi gir1.2-atspi-2.0
)
PACKAGES=("${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}")

not_installed() { # names of the arguments that dpkg does not list as installed
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

# Sourced (by the tests of this script): the list and the function only.
[[ "${BASH_SOURCE[0]}" == "$0" ]] || return 0

wanted=("${PACKAGES[@]}")
[ "${1:-}" = "--run" ] && wanted=("${RUN_PACKAGES[@]}")
mapfile -t missing < <(not_installed "${wanted[@]}")

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
  # A name apt-get took but dpkg does not know (provided by another package) would be missing again
  # at every run: name the real package in the list instead.
  mapfile -t still < <(not_installed "${missing[@]}")
  if ((${#still[@]})); then
    echo "setup: not installed under these names: ${still[*]}" >&2
    exit 1
  fi
else
  echo "setup: every package is present"
fi
