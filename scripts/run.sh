#!/usr/bin/env bash
# Installs what building and running need (not the test tools), builds the client alone and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --run
bash scripts/build.sh run
exec build/run/bin/QorvClient "$@"
