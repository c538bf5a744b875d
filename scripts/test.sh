#!/usr/bin/env bash
# Installs what is missing, builds every flavour and runs the whole suite headless:
#   default build: unit, window (offscreen), end-to-end, and drag tests under Xvfb;
#   ASan+UBSan build: the same tests;
#   TSan build: the threaded tests;
#   libFuzzer build: each fuzz target for a bounded time;
#   the Debian package: built in Release, its checks, and its install check in a clean Debian 12 root
#   where this machine allows it (root, namespaces, chroot, Debian's archive), skipped otherwise.

passed=0
failed=0
skipped=0
skips=() # "name (reason)" of each skipped test
status=0

# Name and reason of each test that ctest's JUnit file records as not run, one "name<TAB>reason" a
# line. The reason is what GoogleTest prints between "file:line: Skipped" and "[  SKIPPED ]".
skip_reasons() { # junit file
  [ -f "$1" ] || return 0
  awk '
    /<testcase / {
      name = ""; reason = ""; inreason = 0
      notrun = ($0 ~ /status="notrun"/)
      if (match($0, /name="[^"]*"/)) name = substr($0, RSTART + 6, RLENGTH - 7)
      next
    }
    notrun && /<\/testcase>/ { print name "\t" reason; notrun = 0; next }
    notrun && /^\[  SKIPPED \]/ { inreason = 0; next }
    notrun && /: Skipped$/ { inreason = 1; next }
    notrun && inreason && NF { sub(/^[ \t]+/, ""); reason = reason (reason == "" ? "" : " ") $0 }
  ' "$1" | sed -e 's/&lt;/</g' -e 's/&gt;/>/g' -e 's/&quot;/"/g' -e "s/&apos;/'/g" -e 's/&amp;/\&/g'
}

# Adds a ctest run to the totals: log file, the run's exit code, what ran, and the JUnit file of the
# run (for the reasons of skipped tests). A run without a result line failed (the runner did not
# start, or ended early); so did one whose exit code says so with no test failed. Every group run
# here holds tests: one that finds none, or skips every one, ran nothing and fails (a broken label or
# name prefix would otherwise pass). ctest counts a skipped test as passed; here it is counted apart,
# with its reason.
tally_ctest() {
  local log="$1" rc="$2" what="$3" junit="${4:-}"
  local line total nfail nskip=0 name reason reasons
  line="$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n1 || true)"
  if [ -z "$line" ]; then
    if grep -q 'No tests were found' "$log"; then
      echo "$what: no test to run" >&2
    else
      echo "$what: no result from ctest (exit code $rc)" >&2
    fi
    status=1
    return 0
  fi
  nfail="$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")"
  total="$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")"
  reasons="$(skip_reasons "$junit")"
  # ctest lists them under "The following tests did not run:" as "<number> - <name> (Skipped)".
  while IFS= read -r name; do
    [ -n "$name" ] || continue
    nskip=$((nskip + 1))
    reason="$(awk -F '\t' -v n="$name" '$1 == n { print $2; exit }' <<<"$reasons")"
    skips+=("$name (${reason:-no reason given})")
  done < <(sed -nE 's/^[[:space:]]*[0-9]+ - (.*) \(Skipped\)[[:space:]]*$/\1/p' "$log")
  passed=$((passed + total - nfail - nskip))
  failed=$((failed + nfail))
  skipped=$((skipped + nskip))
  [ "$nfail" -eq 0 ] || status=1
  if [ "$nfail" -eq 0 ] && [ "$rc" -ne 0 ]; then
    echo "$what: ctest ended with exit code $rc" >&2
    status=1
  fi
  if [ "$nskip" -ge "$total" ]; then
    echo "$what: no test ran ($total found, $nskip skipped)" >&2
    status=1
  fi
}

run_ctest() { # dir, label description, ctest args...
  local dir="$1" what="$2"
  shift 2
  echo "== $what"
  local log junit rc=0
  local - # ctest's exit code, not tee's, also when sourced without pipefail
  set -o pipefail
  log="$(mktemp)"
  junit="$(mktemp)"
  ctest --test-dir "$dir" --output-on-failure -j "${JOBS:-1}" --timeout 300 --no-tests=error --output-junit "$junit" \
    "$@" 2>&1 | tee "$log" || rc=$?
  tally_ctest "$log" "$rc" "ctest in $dir" "$junit"
  rm -f "$log" "$junit"
}

# The tests that need a real display, under a throw-away X server.
run_xvfb_ctest() { # dir
  local dir="$1"
  echo "== tests under Xvfb"
  local log junit rc=0
  log="$(mktemp)"
  junit="$(mktemp)"
  xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb \
    ctest --test-dir "$dir" --output-on-failure --timeout 300 --no-tests=error --output-junit "$junit" -L xvfb \
    >"$log" 2>&1 || rc=$?
  cat "$log"
  tally_ctest "$log" "$rc" "xvfb-run with ctest in $dir" "$junit"
  rm -f "$log" "$junit"
}

# Runs each libFuzzer target of a fuzz build for a bounded time. The build lists its targets in
# fuzz-targets.txt ("name<TAB>program" a line): a missing or empty list, a listed program that was not
# built, or a run that executed no input fails the run, as a target that crashed does.
run_fuzz_targets() { # build dir, seconds
  local dir="$1" seconds="$2"
  local list="$1/fuzz-targets.txt" name prog corpus log units listed=0 seeds
  echo "== fuzz targets, ${seconds}s each"
  while IFS=$'\t' read -r name prog || [ -n "$name" ]; do
    [ -n "$name" ] || continue
    listed=$((listed + 1))
    if [ ! -f "$prog" ] || [ ! -x "$prog" ]; then
      echo "$name: FAILED, not built ($prog)"
      failed=$((failed + 1)); status=1
      continue
    fi
    corpus="$dir/corpus/$name"
    log="$dir/$name.log"
    mkdir -p "$corpus"
    seeds=()
    if [ -d "tests/fuzz/seeds/$name" ]; then seeds+=("tests/fuzz/seeds/$name"); fi
    if [ -d "$dir/seeds/$name" ]; then seeds+=("$dir/seeds/$name"); fi
    # stdin is the list being read.
    # A crashing input is kept beside the log, not in the source tree.
    if "$prog" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/$name-" \
        "$corpus" ${seeds[@]+"${seeds[@]}"} >"$log" 2>&1 </dev/null; then
      units="$(awk '/^stat::number_of_executed_units:/ { n = $2 } END { print n }' "$log")"
      if [[ "$units" =~ ^[0-9]+$ ]] && [ "$units" -gt 0 ]; then
        echo "$name: clean ($units runs)"
        passed=$((passed + 1))
      else
        echo "$name: FAILED, ran no input"; tail -n 40 "$log"
        failed=$((failed + 1)); status=1
      fi
    else
      echo "$name: FAILED"; tail -n 40 "$log"
      failed=$((failed + 1)); status=1
    fi
  done < <(cat "$list" 2>/dev/null || true)
  if [ "$listed" -eq 0 ]; then
    echo "fuzz targets: none listed in $list" >&2
    status=1
  fi
}

# Adds the outcome of scripts/check-package.sh --install to the totals: its log and exit code. Two
# counts: the package checks, and the install check, which is skipped (with its reason) where the
# machine cannot run it. A part that printed no outcome did not run to its end, and failed.
tally_package_checks() { # log, exit code
  local log="$1" rc="$2" line
  line="$(grep -E '^package checks: ' "$log" | tail -n1 || true)"
  if [ "$line" = "package checks: clean" ]; then
    passed=$((passed + 1))
  else
    echo "package checks: ${line#package checks: }${line:+, }FAILED" >&2
    failed=$((failed + 1)); status=1
  fi
  line="$(grep -E '^install check: (passed|failed|skipped)' "$log" | tail -n1 || true)"
  case "$line" in
    "install check: passed") passed=$((passed + 1)) ;;
    "install check: skipped, "*)
      skipped=$((skipped + 1))
      skips+=("package install check (${line#install check: skipped, })")
      ;;
    *)
      echo "install check: ${line:-no outcome}, FAILED" >&2
      failed=$((failed + 1)); status=1
      ;;
  esac
  # An exit code that says otherwise than the lines: something after them went wrong.
  local expected=0
  grep -qxE 'package checks: clean' "$log" || expected=1
  grep -qx 'install check: failed' "$log" && expected=1
  if [ "$expected" -eq 0 ] && grep -q '^install check: skipped, ' "$log"; then expected=77; fi
  if [ "$rc" -ne "$expected" ]; then
    echo "check-package.sh ended with exit code $rc" >&2
    status=1
  fi
}

# Builds the package (scripts/package.sh) and runs its checks with the install check.
run_package_checks() {
  echo "== the Debian package"
  local log rc=0
  log="$(mktemp)"
  if ! bash scripts/package.sh >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "package: FAILED, not built"
    failed=$((failed + 1)); status=1
    rm -f "$log"
    return 0
  fi
  tail -n 2 "$log"
  bash scripts/check-package.sh --install >"$log" 2>&1 || rc=$?
  cat "$log"
  tally_package_checks "$log" "$rc"
  rm -f "$log"
}

# The last line of the run: the totals, then each skipped test with its reason.
summary_line() {
  local line="${passed} passed, ${failed} failed, ${skipped} skipped" sep=": " s
  for s in ${skips[@]+"${skips[@]}"}; do
    line+="$sep$s"
    sep="; "
  done
  echo "$line"
}

# Sourced (by the tests of this script): the functions only.
[[ "${BASH_SOURCE[0]}" == "$0" ]] || return 0

set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

export QT_QPA_PLATFORM=offscreen
FUZZ_SECONDS="${FUZZ_SECONDS:-25}"
JOBS="$(nproc)"

bash scripts/build.sh default
run_ctest build/default "default build: unit, window and end-to-end tests" -LE 'xvfb'
run_xvfb_ctest build/default

# Every benchmark, a few rounds each in the tree just built: they keep building and running. No
# figure is judged here (a loaded machine would fail them); scripts/bench.sh alone gives the table.
echo "== benchmarks, quick"
if bash scripts/bench.sh --quick --build-dir build/default; then
  passed=$((passed + 1))
else
  echo "benchmarks: FAILED"
  failed=$((failed + 1)); status=1
fi

run_package_checks

bash scripts/build.sh asan
run_ctest build/asan "ASan+UBSan build" -LE 'xvfb|bench'

bash scripts/build.sh tsan
run_ctest build/tsan "TSan build: threaded tests" -R '^threaded:'

bash scripts/build.sh fuzz
run_fuzz_targets build/fuzz "$FUZZ_SECONDS"

summary_line
exit "$status"
