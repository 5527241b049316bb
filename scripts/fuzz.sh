#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every target on a working copy of its
# seed corpus in fuzz/corpus/<target>; prints inputs, exec/s and peak memory
# (of all its processes) per target and fails on the first finding (logs,
# working corpora and the reproducer of a finding in build/fuzz/work-<limit>;
# TALU_FUZZ_BUILD names another build folder).
#   scripts/fuzz.sh [SECONDS]           each target for SECONDS (default 30)
#   scripts/fuzz.sh --runs N [--fork K] each target until N inputs, K processes
#   ... fuzz_TARGET...                  only these targets
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=30
runs=
fork=
while [[ $# -gt 0 && $1 != fuzz_* ]]; do
    case $1 in
    --runs) runs=$2; shift 2 ;;
    --fork) fork=$2; shift 2 ;;
    [0-9]*) seconds=$1; shift ;;
    *) echo "usage: $0 [SECONDS | --runs N [--fork K]] [fuzz_TARGET...]" >&2; exit 2 ;;
    esac
done
TALU_SETUP_FUZZ=1 "$root/scripts/setup.sh" test

build="${TALU_FUZZ_BUILD:-$root/build/fuzz}"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALU_BUILD_FUZZ=ON \
    -DTALU_SANITIZE=ON -DTALU_BUILD_TESTS=OFF -DTALU_BUILD_BENCH=OFF >/dev/null
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
    targets=(fuzz_link_receive fuzz_report_items fuzz_mirror_messages fuzz_settings_file fuzz_help_archive
        fuzz_device_query fuzz_quillon_command_line)
fi
cmake --build "$build" --target "${targets[@]}"

work="$build/work-${runs:-${seconds}s}"
findings="$work/findings"
mkdir -p "$findings"
printf '%-28s %12s %10s %10s\n' target inputs exec/s "peak MB"
for target in "${targets[@]}"; do
    name=${target#fuzz_}
    corpus="$work/corpus/$name"
    mkdir -p "$corpus"
    cp -n "$root/fuzz/corpus/$name"/* "$corpus/" 2>/dev/null || true
    limit=(-max_total_time="$seconds")
    [[ -n "$runs" ]] && limit=(-runs="$runs")
    [[ -n "$fork" ]] && limit+=(-fork="$fork" -ignore_crashes=0)
    log="$work/$name.log"
    # The peak over every process: with --fork the inputs run in child processes.
    rss="$work/$name.rss"
    if ! (cd "$findings" && ASAN_OPTIONS=detect_leaks=1 /usr/bin/time -f %M -o "$rss" \
        "$build/fuzz/$target" "${limit[@]}" -print_final_stats=1 -artifact_prefix="$findings/$name-" "$corpus" \
        >"$log" 2>&1); then
        echo "$target: a finding; see $log and $findings" >&2
        grep -E "ERROR|SUMMARY|Test unit written" "$log" >&2 || tail -20 "$log" >&2
        exit 1
    fi
    inputs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    if [[ -z "$inputs" ]]; then  # fork mode prints its totals in the last status line
        inputs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#')
    fi
    peak=$(($(tail -1 "$rss") / 1024))
    rate=$(grep -oE 'exec/s: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+' || true)
    if [[ -n "$fork" ]]; then  # over all its processes: inputs by the seconds of the whole run
        elapsed=$(grep -oE 'time: [0-9]+s' "$log" | tail -1 | grep -oE '[0-9]+' || true)
        [[ -n "$inputs" && -n "$elapsed" && "$elapsed" -gt 0 ]] && rate=$((inputs / elapsed))
    fi
    printf '%-28s %12s %10s %10s\n' "$target" "${inputs:-?}" "${rate:-?}" "${peak:-?}"
done
