#!/usr/bin/env bash
# Installs what is missing, builds every flavour and runs the whole suite headless:
#   default build: unit, window (offscreen), end-to-end, and drag tests under Xvfb;
#   ASan+UBSan build: the same tests;
#   TSan build: the threaded tests;
#   libFuzzer build: each fuzz target for a bounded time.

passed=0
failed=0
status=0

# Adds a ctest run to the totals: log file, the run's exit code, what ran. A run without a result
# line failed (the runner did not start, or ended early), unless ctest found no test to run; so did
# one whose exit code says so with no test failed.
tally_ctest() {
  local log="$1" rc="$2" what="$3"
  local line total nfail
  line="$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n1 || true)"
  if [ -z "$line" ]; then
    if [ "$rc" -eq 0 ] && grep -q 'No tests were found' "$log"; then return 0; fi
    echo "$what: no result from ctest (exit code $rc)" >&2
    status=1
    return 0
  fi
  nfail="$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")"
  total="$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")"
  passed=$((passed + total - nfail))
  failed=$((failed + nfail))
  [ "$nfail" -eq 0 ] || status=1
  if [ "$nfail" -eq 0 ] && [ "$rc" -ne 0 ]; then
    echo "$what: ctest ended with exit code $rc" >&2
    status=1
  fi
}

run_ctest() { # dir, label description, ctest args...
  local dir="$1" what="$2"
  shift 2
  echo "== $what"
  local log rc=0
  log="$(mktemp)"
  ctest --test-dir "$dir" --output-on-failure -j "${JOBS:-1}" --timeout 300 "$@" 2>&1 | tee "$log" || rc=$?
  tally_ctest "$log" "$rc" "ctest in $dir"
  rm -f "$log"
}

# The tests that need a real display, under a throw-away X server.
run_xvfb_ctest() { # dir
  local dir="$1"
  echo "== tests under Xvfb"
  local log rc=0
  log="$(mktemp)"
  xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb \
    ctest --test-dir "$dir" --output-on-failure --timeout 300 -L xvfb >"$log" 2>&1 || rc=$?
  cat "$log"
  tally_ctest "$log" "$rc" "xvfb-run with ctest in $dir"
  rm -f "$log"
}

# Sourced (by the tests of this script): the functions only.
[[ "${BASH_SOURCE[0]}" == "$0" ]] || return 0

set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

export QT_QPA_PLATFORM=offscreen
FUZZ_SECONDS="${FUZZ_SECONDS:-45}"
JOBS="$(nproc)"

bash scripts/build.sh default
run_ctest build/default "default build: unit, window and end-to-end tests" -LE 'xvfb'
run_xvfb_ctest build/default

bash scripts/build.sh asan
run_ctest build/asan "ASan+UBSan build" -LE 'xvfb|bench'

bash scripts/build.sh tsan
run_ctest build/tsan "TSan build: threaded tests" -R '^threaded:'

bash scripts/build.sh fuzz
echo "== fuzz targets, ${FUZZ_SECONDS}s each"
for f in build/fuzz/tests/fuzz/fuzz_*; do
  [ -f "$f" ] && [ -x "$f" ] || continue
  name="$(basename "$f")"
  corpus="build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "tests/fuzz/seeds/$name" ] && seeds+=("tests/fuzz/seeds/$name")
  [ -d "build/fuzz/seeds/$name" ] && seeds+=("build/fuzz/seeds/$name")
  if "$f" -max_total_time="$FUZZ_SECONDS" -rss_limit_mb=2048 -print_final_stats=1 "$corpus" "${seeds[@]}" \
      >"build/fuzz/$name.log" 2>&1; then
    echo "$name: clean ($(grep -E 'stat::number_of_executed_units' "build/fuzz/$name.log" | awk '{print $2}') runs)"
    passed=$((passed + 1))
  else
    echo "$name: FAILED"; tail -n 40 "build/fuzz/$name.log"
    failed=$((failed + 1)); status=1
  fi
done

echo "${passed} passed, ${failed} failed"
exit "$status"
