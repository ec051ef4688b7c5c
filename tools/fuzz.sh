#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each for a while.
#
#   tools/fuzz.sh SECONDS [TARGET...]
#
# Every target (or the ones named) runs for SECONDS, or until it has run
# KORVEX_FUZZ_RUNS inputs when that is set, starting from its seed corpus in
# tests/fuzz/corpus/<target>/ plus what earlier runs found (build-fuzz/corpus/).
# A crash, hang (10 s for one input), leak or sanitizer report ends that
# target with its input saved under build-fuzz/artifacts/<target>/ and makes
# the script fail. One line per target goes to build-fuzz/fuzz-results.txt.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:?usage: tools/fuzz.sh SECONDS [TARGET...]}
shift
build=${KORVEX_FUZZ_BUILD_DIR:-$root/build-fuzz}

missing=()
for pkg in $(sed -e 's/#.*//' "$root/tools/packages-fuzz.txt"); do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DKORVEX_BUILD_FUZZ=ON -DKORVEX_BUILD_TESTS=OFF -DKORVEX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target korvex_fuzz --parallel "${KORVEX_FUZZ_JOBS:-$(nproc)}"

if [ $# -eq 0 ]; then
    set -- $(cd "$root/tests/fuzz/corpus" && ls -d fuzz_* | sort)
fi

# Qt's own progress messages would only slow the targets down.
export QT_LOGGING_RULES="*.debug=false;*.info=false;*.warning=false"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

results=$build/fuzz-results.txt
status=0
for target in "$@"; do
    corpus=$build/corpus/$target
    artifacts=$build/artifacts/$target
    log=$build/logs/$target.log
    mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
    limit=()
    [ -n "${KORVEX_FUZZ_RUNS:-}" ] && limit=(-runs="$KORVEX_FUZZ_RUNS")
    started=$(date +%s)
    set +e
    "$build/fuzz/$target" -max_total_time="$seconds" "${limit[@]}" -timeout=10 -rss_limit_mb=2560 \
        -max_len=65536 -print_final_stats=1 -artifact_prefix="$artifacts/" \
        "$corpus" "$root/tests/fuzz/corpus/$target" >"$log" 2>&1
    code=$?
    set -e
    elapsed=$(( $(date +%s) - started ))
    inputs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    if [ $code -eq 0 ]; then
        result="0 crashes, 0 hangs, 0 sanitizer reports"
    else
        result="FAILED (exit $code, see $log and $artifacts)"
        status=1
    fi
    line="$(date -u +%F) $target: ${inputs:-?} inputs in ${elapsed} s: $result"
    echo "$line" | tee -a "$results"
done
exit $status
