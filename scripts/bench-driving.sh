#!/usr/bin/env bash
# Latency of driving a camera from the main window, offscreen, with a pseudo-terminal as
# the camera on COM1: from a speed button's press to the frame's last byte at the far end,
# and from a web request to the frame that the window's 250 ms reader tick sends. Not a
# test; the goals are 1 ms beyond the wire time for a press and one reader tick for a web
# command.
# Usage: bench-driving.sh [build folder] (default build/bench). BENCH_PRESSES and
# BENCH_REQUESTS set the number of samples (default 200 each).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build/bench"}
presses=${BENCH_PRESSES:-200}
requests=${BENCH_REQUESTS:-200}

# Spelled out: bench-web.sh shares the default folder and builds it without the windows.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORBITON_NO_GUI=OFF -DORBITON_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target bench_driving >/dev/null

QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/bench_driving" "$presses" "$requests"
