#!/usr/bin/env bash
# Configures and builds one flavour of the project: build.sh [default|run|asan|tsan|fuzz] [extra cmake args]
set -euo pipefail
cd "$(dirname "$0")/.."
flavour="${1:-default}"
shift || true
dir="build/$flavour"
args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
case "$flavour" in
  default) args+=(-DQORV_WERROR=ON) ;;
  run) args+=(-DQORV_BUILD_TESTS=OFF -DQORV_BUILD_BENCH=OFF) ;;
  asan) args+=(-DQORV_WERROR=ON -DQORV_SANITIZE=address -DCMAKE_BUILD_TYPE=Debug) ;;
  tsan) args+=(-DQORV_WERROR=ON -DQORV_SANITIZE=thread -DQORV_BUILD_UI=OFF) ;;
  fuzz) args+=(-DQORV_FUZZ=ON -DQORV_BUILD_UI=OFF -DCMAKE_CXX_COMPILER=clang++-14) ;;
  *) echo "unknown flavour $flavour" >&2; exit 2 ;;
esac
export CCACHE_DIR="${CCACHE_DIR:-$PWD/build/.ccache}"
cmake -S . -B "$dir" "${args[@]}" "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
