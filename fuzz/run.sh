#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# in the given folder and runs them side by side, each for FUZZ_SECONDS (default 60).
# Fails on any crash, leak, time-out or sanitizer report.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 1 ] || { echo "usage: $0 <build-dir>" >&2; exit 2; }
dir=$(realpath -m "$1")
seconds=${FUZZ_SECONDS:-60}
targets=(base64 url request inifile inibytes macroline analyzer framing)

cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DORBITON_NO_GUI=ON -DORBITON_TESTS=OFF -DORBITON_FUZZ=ON \
    -DORBITON_SANITIZE=address,undefined \
    -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$dir" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
pids=()
for t in "${targets[@]}"; do
    mkdir -p "$dir/corpus/$t" "$dir/artifacts"
    # New inputs go to the build folder; the checked-in corpus is only read.
    "$dir/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=20000 \
        -print_final_stats=1 -artifact_prefix="$dir/artifacts/$t-" \
        "$dir/corpus/$t" "$root/fuzz/corpus/$t" >"$dir/fuzz-$t.log" 2>&1 &
    pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
    if wait "${pids[$i]}"; then
        echo "fuzz_${targets[$i]}: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$dir/fuzz-${targets[$i]}.log" | grep -o '[0-9]*$') runs, no findings"
    else
        echo "fuzz_${targets[$i]} FAILED; see $dir/fuzz-${targets[$i]}.log" >&2
        tail -n 40 "$dir/fuzz-${targets[$i]}.log" >&2
        failed=1
    fi
done
exit $failed
