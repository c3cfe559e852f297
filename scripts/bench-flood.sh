#!/usr/bin/env bash
# A camera that floods its TCP link with frames (Pelco-D and Pelco-P) for 60 s, offscreen,
# while the main window logs every block ("Pokazuj rozkazy") and shows the analyzer page.
# Prints the worst time from a click to its handler, the longest reader tick, the growth of
# the resident memory, and the log's line count when the flood stops and after the log
# cleaner's next tick. Not a test; the goals are every click handled within 1 s, at most
# 50 MiB more resident memory, and the log back within the cleaner's 1000 lines at its next
# tick.
# Usage: bench-flood.sh [build folder] (default build/bench). BENCH_FLOOD_SECONDS sets the
# length of the flood (default 60); BENCH_FLOOD_DATA=mixed adds stray bytes and frames cut
# short to the frames, which the window logs as long lines of other data.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build/bench"}
seconds=${BENCH_FLOOD_SECONDS:-60}
data=${BENCH_FLOOD_DATA:-frames}

# Spelled out: bench-web.sh shares the default folder and builds it without the windows.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORBITON_NO_GUI=OFF -DORBITON_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target bench_flood >/dev/null

QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/bench_flood" "$seconds" "$data"
