#!/usr/bin/env bash
# Installs what is missing, builds every flavour and runs the whole suite headless:
#   default build: unit, window (offscreen), end-to-end, and drag tests under Xvfb;
#   ASan+UBSan build: the same tests;
#   TSan build: the threaded tests;
#   libFuzzer build: each fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

export QT_QPA_PLATFORM=offscreen
FUZZ_SECONDS="${FUZZ_SECONDS:-45}"
JOBS="$(nproc)"
passed=0
failed=0
status=0

run_ctest() { # dir, label description, ctest args...
  local dir="$1" what="$2"
  shift 2
  echo "== $what"
  local log
  log="$(mktemp)"
  if ctest --test-dir "$dir" --output-on-failure -j "$JOBS" --timeout 300 "$@" 2>&1 | tee "$log"; then :; fi
  local line total nfail
  line="$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n1 || true)"
  if [ -z "$line" ]; then
    if grep -q 'No tests were found' "$log"; then rm -f "$log"; return 0; fi
    echo "ctest in $dir did not report a result" >&2
    status=1
    rm -f "$log"
    return 0
  fi
  nfail="$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")"
  total="$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")"
  passed=$((passed + total - nfail))
  failed=$((failed + nfail))
  [ "$nfail" -eq 0 ] || status=1
  rm -f "$log"
}

bash scripts/build.sh default
run_ctest build/default "default build: unit, window and end-to-end tests" -LE 'xvfb'
xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb \
  ctest --test-dir build/default --output-on-failure -L xvfb >/tmp/qorv-xvfb.log 2>&1 || true
if grep -qE 'tests passed' /tmp/qorv-xvfb.log; then
  cat /tmp/qorv-xvfb.log
  line="$(grep -E 'tests passed' /tmp/qorv-xvfb.log | tail -n1)"
  nfail="$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")"
  total="$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")"
  passed=$((passed + total - nfail)); failed=$((failed + nfail))
  [ "$nfail" -eq 0 ] || status=1
fi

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
