#!/usr/bin/env bash
# Builds the benchmarks in Release and runs every one of them, each against its baseline in the same
# run, then prints one table: a row per figure, ending "ratio R (goal G)" (at most G), "(goal >= G)"
# (at least G) or "(goal -)" (shown beside another figure).
#
#   scripts/bench.sh [--quick] [--build-dir DIR] [--only NAME]...
#
#   --quick        few rounds: checks that every benchmark builds and runs (CI); the figures are rough
#   --build-dir    the Release tree (default build/release-bench; never a debug tree, whose figures
#                  would mean nothing). With --quick an optimised tree with debug information
#                  (RelWithDebInfo, the test tree) is taken too: CI only checks that every benchmark
#                  builds and runs, and builds no second tree for it
#   --only NAME    run only this benchmark (e.g. bench_startup); may be repeated
#
# Every benchmark's whole output is kept in DIR/bench-logs/NAME.log. The exit status is not zero when
# a benchmark does not build, fails, or prints no row; the figures themselves are never judged here.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release-bench"
quick=0
only=()
while [ $# -gt 0 ]; do
    case "$1" in
        --quick) quick=1 ;;
        --build-dir) build=$(realpath -m "$2"); shift ;;
        --only) only+=("$2"); shift ;;
        -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
        *) echo "bench.sh: unknown argument $1" >&2; exit 2 ;;
    esac
    shift
done

mkdir -p "$build"
lock="${BENCH_LOCK:-$build/.build.lock}" # shared with whoever else builds in that tree
if [ ! -f "$build/build.ninja" ]; then
    flock "$lock" cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQORV_WERROR=ON \
        -DQORV_BUILD_BENCH=ON -DQORV_BUILD_UI=ON >"$build/configure.log" 2>&1 ||
        { cat "$build/configure.log" >&2; exit 1; }
fi
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt")
if [ "$build_type" != Release ] && ! { [ $quick -eq 1 ] && [ "$build_type" = RelWithDebInfo ]; }; then
    echo "bench.sh: $build is a ${build_type:-untyped} tree; the figures need Release" \
        "(RelWithDebInfo is taken with --quick only)" >&2
    exit 2
fi

# Every benchmark the tree knows, so that a new one under bench/ is run without a change here.
mapfile -t all < <(ninja -C "$build" -t targets all | sed -n 's/^\(bench_[A-Za-z0-9_]*\): phony$/\1/p' |
    grep -v '_autogen' | sort -u)
if [ ${#all[@]} -eq 0 ]; then
    echo "bench.sh: no benchmark in $build" >&2
    exit 1
fi
targets=("${all[@]}")
[ ${#only[@]} -gt 0 ] && targets=("${only[@]}")

jobs=${BENCH_JOBS:-2}
echo "building ${#targets[@]} benchmarks in $build" >&2
if ! flock "$lock" nice cmake --build "$build" --target "${targets[@]}" -j"$jobs" >"$build/build.log" 2>&1; then
    tail -n 40 "$build/build.log" >&2
    exit 1
fi

# The arguments of each benchmark: full, then quick.
args_for() {
    local name=$1
    if [ $quick -eq 1 ]; then
        case "$name" in
            bench_startup) echo 3 ;;
            bench_question_show) echo 20 ;;
            bench_question_confirm) echo 10 ;;
            bench_net) echo 1 ;;
            bench_load) echo --benchmark_min_time=0.01 ;;
            bench_save) echo 10 ;;
            bench_class_server) echo 5 20 ;;
            bench_blink) echo 1 0.5 ;;
        esac
    else
        case "$name" in
            bench_startup) echo 15 3 ;;
            bench_question_show) echo 300 ;;
            bench_question_confirm) echo 150 ;;
            bench_net) echo 10 ;;
            bench_save) echo 300 ;;
            bench_blink) echo 6 3 ;;
        esac
    fi
}

# The full run counts the start's instructions under callgrind.
if [ $quick -eq 0 ] && { [ ${#only[@]} -eq 0 ] || [[ " ${only[*]} " == *" bench_startup "* ]]; }; then
    # shellcheck source=scripts/package.sh disable=SC1091
    source "$root/scripts/package.sh"
    need_packages valgrind >&2
fi

# The start is timed on an X server, as a student meets it, when one can be started here.
on_display() {
    if [ "$1" = bench_startup ] && command -v xvfb-run >/dev/null; then
        xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb "${@:2}"
    else
        "${@:2}"
    fi
}

logs="$build/bench-logs"
mkdir -p "$logs"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
rows=()
failed=0
for name in "${targets[@]}"; do
    program=$(find "$build/bench" -name "$name" -type f -perm -u+x | head -n 1)
    if [ -z "$program" ]; then
        echo "bench.sh: $name was not built" >&2
        failed=1
        continue
    fi
    read -r -a a <<<"$(args_for "$name")"
    echo "running $name ${a[*]:-}" >&2
    start=$(date +%s)
    if ! on_display "$name" timeout 1800 "$program" "${a[@]}" >"$logs/$name.log" 2>&1; then
        echo "bench.sh: $name failed; see $logs/$name.log" >&2
        tail -n 5 "$logs/$name.log" >&2
        failed=1
    fi
    echo "  $name: $(( $(date +%s) - start )) s" >&2
    mapfile -t got < <(grep '^ROW|' "$logs/$name.log" || true)
    if [ ${#got[@]} -eq 0 ]; then
        echo "bench.sh: $name printed no row" >&2
        failed=1
    fi
    rows+=("${got[@]}")
done

mode=full
[ $quick -eq 1 ] && mode="quick (few rounds, rough figures, $build_type)"
echo
echo "Benchmarks, $mode, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%s\n' "${rows[@]}" | awk -F'|' '
    {
        goal = ($6 == "-") ? "-" : $6
        printf "%-78s %-50s %-20s ratio %s (goal %s)\n", $2, $3, $4, $5, goal
    }'
exit $failed
