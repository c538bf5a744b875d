#!/usr/bin/env bash
# Takes every screen of the window as the student sees it into a folder, to compare the look before
# and after a change of what draws it:
#   bash scripts/look-gallery.sh OUT_DIR            # the pictures (three languages, zoom 100 and 200,
#                                                   # and English again at twice the pixel density)
#   build/default/tests/look_compare BEFORE AFTER   # what differs, picture by picture
# The gallery is the test look_gallery_test of build/default (built here), on the offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 1 ] || { echo "usage: $0 OUT_DIR" >&2; exit 2; }
out="$(realpath -m "$1")"
export CCACHE_DIR="${CCACHE_DIR:-$PWD/build/.ccache}"
[ -f build/default/build.ninja ] || cmake --preset default >/dev/null
cmake --build build/default --target look_gallery_test look_compare >/dev/null
mkdir -p "$out"
# Pictures of an earlier run would pass for this one's.
find "$out" -maxdepth 1 -name '[a-z][a-z]-*.png' -delete
gallery=build/default/tests/look_gallery_test
export QT_QPA_PLATFORM=offscreen QORV_LOOK_GALLERY_DIR="$out"
QT_SCALE_FACTOR=1 "$gallery" --gtest_brief=1
QT_SCALE_FACTOR=2 "$gallery" --gtest_brief=1 --gtest_filter='*/EnglishAt*'
echo "$(find "$out" -maxdepth 1 -name '*.png' | wc -l) pictures in $out"
