#!/usr/bin/env bash
# What the whole program costs, beside an empty Qt Widgets window of the same size built here:
# the time from start to the window shown, the resident memory after start, and the processor
# time over 30 s idle with the link open (a pseudo-terminal as COM1) and the web server on;
# then the web server beside nginx at 8 and at 50 connections (bench-web.sh) and the driving
# latencies (bench-driving.sh). Not a test. Goals: start-up and memory at most 1.5 times the
# bare window's, idle processor time at most 1.5 times the bare window's.
# BENCH_IDLE_SECONDS (default 30) and BENCH_STARTS (default 5) change the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
idle_seconds=${BENCH_IDLE_SECONDS:-30}
starts=${BENCH_STARTS:-5}

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
missing=()
for tool in Xvfb xdotool socat; do command -v "$tool" >/dev/null || missing+=("$tool"); done
if [ ${#missing[@]} -gt 0 ]; then
    packages=()
    for tool in "${missing[@]}"; do
        case $tool in Xvfb) packages+=(xvfb) ;; *) packages+=("$tool") ;; esac
    done
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${packages[@]}"
fi

build="$root/build/bench-program"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORBITON_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target orbiton >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# shellcheck disable=SC2046
g++ -O2 -fPIC -o "$work/bare-window" "$root/scripts/bench/bare-window.cpp" $(pkg-config --cflags --libs Qt6Widgets)

Xvfb :77 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=:77
for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

# The program beside its own settings: the link to a pseudo-terminal, the server on loopback.
mkdir -p "$work/app" "$work/config/orbiton"
cp "$build/orbiton" "$work/app/orbiton"
socat pty,raw,echo=0,link="$work/camera-port" pty,raw,echo=0,link="$work/camera-far" &
pids+=($!)
for _ in $(seq 100); do [ -e "$work/camera-port" ] && break; sleep 0.1; done
echo "COM1=$(readlink -f "$work/camera-port")" >"$work/config/orbiton/serial-ports"
cat >"$work/app/orbiton.ini" <<INI
[Settings]
Port=COM1
PortSpeed=9600
ServerHTTPLocalAddress=127.0.0.1
ServerHTTPLocalPort=0
ServerHTTP=1
SocketMode=0
Connected=1
INI
export XDG_CONFIG_HOME="$work/config"
export QT_QPA_PLATFORM=xcb

now_ms() { date +%s%3N; }
# start <title> <command...>: the milliseconds until the window is on view in $start_ms; the
# process stays running, its pid in $started.
start() {
    local title=$1
    shift
    local t0
    t0=$(now_ms)
    "$@" >/dev/null 2>&1 &
    started=$!
    # Polled here: xdotool's own --sync waits half a second between looks.
    until xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do sleep 0.005; done
    start_ms=$(($(now_ms) - t0))
}
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
# Nanoseconds on a processor, summed over the process's threads (the scheduler's own count,
# finer than the clock ticks of /proc/<pid>/stat).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{sum += $1} END {printf "%.0f", sum}'; }
median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

measure() { # <title> <command...>: "start-ms rss-kb cpu-ms"
    local title=$1
    shift
    local times=() i pid
    for i in $(seq "$starts"); do
        start "$title" "$@"
        times+=("$start_ms")
        if [ "$i" -lt "$starts" ]; then
            kill "$started"
            wait "$started" 2>/dev/null || true
        fi
    done
    pid=$started
    pids+=("$pid")
    sleep 2
    local rss before after
    rss=$(rss_kb "$pid")
    before=$(cpu_ns "$pid")
    sleep "$idle_seconds"
    after=$(cpu_ns "$pid")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "$(printf '%s\n' "${times[@]}" | median) $rss $(awk -v a="$after" -v b="$before" 'BEGIN {printf "%.3f", (a - b) / 1e6}')"
}

read -r bare_start bare_rss bare_cpu < <(measure "Bare window" "$work/bare-window")
read -r orb_start orb_rss orb_cpu < <(cd "$work/app" && measure "Orbiton 5.6" ./orbiton)

ratio() { awk -v a="$1" -v b="$2" -v goal="$3" 'BEGIN {
    if (b <= 0) { printf "- (the bare window took no measurable time)"; exit }
    r = a / b
    printf "%.2f (goal: at most %.1f): %s", r, goal, (r <= goal) ? "met" : "NOT met" }'; }

echo "== the program beside an empty Qt window of its size (median of $starts starts; idle $idle_seconds s with the link open and the server on)"
printf '%-26s %12s %12s %8s\n' "" "orbiton" "bare window" "ratio"
printf '%-26s %12s %12s   %s\n' "start to window shown, ms" "$orb_start" "$bare_start" "$(ratio "$orb_start" "$bare_start" 1.5)"
printf '%-26s %12s %12s   %s\n' "resident memory, KiB" "$orb_rss" "$bare_rss" "$(ratio "$orb_rss" "$bare_rss" 1.5)"
printf '%-26s %12s %12s   %s\n' "processor time idle, ms" "$orb_cpu" "$bare_cpu" "$(ratio "$orb_cpu" "$bare_cpu" 1.5)"

echo
echo "== the web server beside nginx"
for connections in 8 50; do
    BENCH_CONNECTIONS=$connections "$root/scripts/bench-web.sh"
done

echo
echo "== driving a camera"
"$root/scripts/bench-driving.sh"
