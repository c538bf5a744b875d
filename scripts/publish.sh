#!/usr/bin/env bash
# Makes a Linux release, ready to upload, in a folder of its own:
#
#   bash scripts/publish.sh [--valid-days N] KEY VERSION OUTDIR [PACKAGE.deb]
#
# KEY is the maker's private key (release-sign genkey). Without PACKAGE.deb the package is built
# first (scripts/package.sh) with KEY's public key, so that the released client checks the next
# release with the same key. VERSION must be the package's own version (the project's version):
# a client compares it with its own and would otherwise offer the same release again and again.
#
# OUTDIR then holds the four files of the release, checked as a client will check them:
#   Tavrix-CLIENT-LINUX.deb, Tavrix-CLIENT-LINUX.deb.sig, VersCLIENT_LINUX.txt, VersCLIENT_LINUX.txt.sig
# The version file names the installer and its own last day, "expires YYYY-MM-DD" (UTC), N days
# from today (default 90): after that day the clients say they could not check for updates, so
# publish again (the same release will do) before it comes.
# The release-sign used is build/release/bin/release-sign, or $RELEASE_SIGN.
set -euo pipefail

usage() {
  echo "usage: bash scripts/publish.sh [--valid-days N] KEY VERSION OUTDIR [PACKAGE.deb]" >&2
  exit 2
}
fail() {
  echo "publish: $*" >&2
  exit 1
}
valid_days=90
positional=()
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
    --valid-days)
      [ $# -ge 2 ] || usage
      valid_days="$2"
      shift 2 ;;
    *) positional+=("$1"); shift ;;
  esac
done
set -- "${positional[@]}"
# Checked here too, before a package is built for nothing.
if ! [[ "$valid_days" =~ ^[0-9]{1,4}$ ]] || [ "$((10#$valid_days))" -lt 1 ] || [ "$((10#$valid_days))" -gt 3650 ]; then
  echo "publish: --valid-days takes a number of days from 1 to 3650" >&2
  usage
fi
[ $# -eq 3 ] || [ $# -eq 4 ] || usage
[ -r "$1" ] || fail "cannot read the key $1"
key="$(realpath "$1")"
version="$2"
outdir="$(realpath -m "$3")"
package="${4:-}"
[ -z "$package" ] || package="$(realpath -m "$package")"
tool="${RELEASE_SIGN:-}"
[ -z "$tool" ] || tool="$(realpath -m "$tool")"
cd "$(dirname "$0")/.."

if [ -z "$package" ]; then
  project_version="$(sed -nE 's/^project\(QorvClient VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)"
  [ "$version" = "$project_version" ] ||
    fail "the project's version is $project_version, not $version: change project() in CMakeLists.txt first"
  if [ -z "$tool" ]; then
    cmake --preset release >/dev/null
    cmake --build build/release --target release-sign >/dev/null
    tool=build/release/bin/release-sign
  fi
  public="$("$tool" pubkey "$key")"
  package="$(bash scripts/package.sh "-DQORV_UPDATE_PUBLIC_KEY=$public" | tail -n1)"
  package="$(realpath "$package")"
fi
tool="${tool:-build/release/bin/release-sign}"
[ -x "$tool" ] || fail "no $tool: build it (cmake --build build/release --target release-sign) or set RELEASE_SIGN"
[ -f "$package" ] || fail "no package $package"

# The package must be the release it is announced as, and trust the key it is signed with.
package_version="$(dpkg-deb -f "$package" Version)"
[ "$package_version" = "$version" ] || fail "$package is version $package_version, not $version"
public="$("$tool" pubkey "$key")"
client="./usr/lib/$(dpkg-deb -f "$package" Package)/QorvClient"
# (grep -c reads to the end: an early exit would fail the pipe)
dpkg-deb --fsys-tarfile "$package" | tar -xOf - "$client" | grep -caF "$public" >/dev/null ||
  fail "the client in $package was built without the public key of $1 ($public): its users could not install the next release"

mkdir -p "$outdir"
cp "$package" "$outdir/Tavrix-CLIENT-LINUX.deb"
"$tool" publish --valid-days "$valid_days" "$key" "$version" "$outdir/Tavrix-CLIENT-LINUX.deb" >/dev/null
echo "release $version in $outdir, its version file $(sed -n 3p "$outdir/VersCLIENT_LINUX.txt") (UTC);"
echo "publish again before that day. Upload to /Public/AppUpdate/ in this order:"
for f in Tavrix-CLIENT-LINUX.deb Tavrix-CLIENT-LINUX.deb.sig VersCLIENT_LINUX.txt.sig VersCLIENT_LINUX.txt; do
  echo "  $outdir/$f"
done
