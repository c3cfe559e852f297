#!/usr/bin/env bash
# Builds Orbiton on Debian 12, installing what it needs, then starts it (run) or
# builds every test tree and runs the whole suite (test).
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
jobs=$(nproc)

packages=(g++ make cmake pkg-config libgtest-dev libgmock-dev qt6-base-dev libgl-dev libsodium-dev
          fonts-dejavu-core xvfb xauth xdg-utils)
test_packages=(socat curl clang libclang-rt-14-dev chromium nodejs npm libx11-dev libxtst-dev libxfixes-dev)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

install_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' && continue
        # Another installed package may provide it (a Node.js build that brings its own npm).
        dpkg-query -W -f='${db:Status-Abbrev} ${Provides}\n' 2>/dev/null |
            grep -E "^ii .*[ ,]$p( |,|$)" >/dev/null || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        as_root apt-get update
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
    fi
}

# build <dir> [cmake options...]
build() {
    local dir=$1
    shift
    cmake -S "$root" -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j"$jobs"
}

run_tests() {
    local dir=$1
    shift
    (cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 600 "$@")
}

case "${1:-}" in
run)
    install_packages "${packages[@]}"
    build build/release -DCMAKE_BUILD_TYPE=Release -DORBITON_TESTS=OFF
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
        echo "No display found: starting Orbiton under Xvfb." >&2
        exec xvfb-run -a build/release/orbiton
    fi
    exec build/release/orbiton
    ;;
test)
    install_packages "${packages[@]}" "${test_packages[@]}"
    # What the window tests drive Chromium with; the browser is Debian's, found on PATH.
    (cd tests/browser && npm ci --no-audit --no-fund)
    export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

    echo "== build and test"
    build build/test
    run_tests build/test

    echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
    build build/asan -DCMAKE_BUILD_TYPE=Debug -DORBITON_SANITIZE=address,undefined
    run_tests build/asan

    echo "== ThreadSanitizer (everything without windows)"
    build build/tsan -DCMAKE_BUILD_TYPE=Debug -DORBITON_SANITIZE=thread -DORBITON_NO_GUI=ON
    run_tests build/tsan

    if [ -x "$root/fuzz/run.sh" ]; then
        echo "== fuzzing"
        "$root/fuzz/run.sh" build/fuzz
    fi
    echo "All tests passed."
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
