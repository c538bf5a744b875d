#!/usr/bin/env bash
# Builds the Debian package of the client in Release (preset "release", folder build/release) and
# prints its path on the last line:
#   bash scripts/package.sh [cmake arguments, e.g. -DQORV_UPDATE_PUBLIC_KEY=<public key>]
# The arguments stay in build/release's cache for the next runs, as cmake's own do.
# Check the package with scripts/check-package.sh.

# Installs the named packages that dpkg does not list as installed.
need_packages() {
  local missing=() p SUDO=""
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  echo "installing ${missing[*]}"
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Sourced (by the other package scripts): the function only.
[[ "${BASH_SOURCE[0]}" == "$0" ]] || return 0

set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >/dev/null
# dpkg-shlibdeps finds the dependencies; CPack looks for the programs in the package with `file`.
need_packages dpkg-dev file

# The date in the changelog and the AppStream release: the last commit's, so a rebuild of the same
# sources gives the same files.
SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}"
export SOURCE_DATE_EPOCH
export CCACHE_DIR="${CCACHE_DIR:-$PWD/build/.ccache}"

cmake --preset release "$@" >/dev/null
cmake --build --preset release -j "$(nproc)"
rm -f build/release/package/*.deb
cpack --preset release >/dev/null

key="$(sed -n 's/^QORV_UPDATE_PUBLIC_KEY:STRING=//p' build/release/CMakeCache.txt)"
echo "update key: ${key:-none (Ctrl+8 will say that updates are not set up)}"
deb="$(ls build/release/package/*.deb)"
echo "$deb"
