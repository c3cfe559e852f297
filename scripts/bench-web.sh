#!/usr/bin/env bash
# Load test of the embedded web server against nginx on the same machine: both serve the
# same 7000-byte page on loopback, one request per connection, and wrk loads each in turn
# with 50 connections (BENCH_CONNECTIONS) for 10 s. Not a test; the goal is at least half of nginx's rate.
# BENCH_BACKLOG sets the listening backlog of the embedded server (default 10, the
# program's own; nginx listens with 511).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
connections=${BENCH_CONNECTIONS:-50}
duration=10s
page_bytes=7000
# wrk wants no more threads than connections.
threads=$((connections < 4 ? connections : 4))
backlog=${BENCH_BACKLOG:-10}

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
missing=()
command -v wrk >/dev/null || missing+=(wrk)
[ -x /usr/sbin/nginx ] || command -v nginx >/dev/null || missing+=(nginx-light)
if [ ${#missing[@]} -gt 0 ]; then
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)

build="$root/build/bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORBITON_NO_GUI=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target web_bench_server >/dev/null

work=$(mktemp -d)
server_pid=
nginx_pid=
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
# nginx's workers may run as another user.
chmod 755 "$work"
mkdir -p "$work/www" "$work/tmp"
{
    printf '<!DOCTYPE html>\r\n<html><head><title>Orbiton</title></head><body>\r\n'
    head -c $((page_bytes - 80)) /dev/zero | tr '\0' 'x'
} >"$work/page"
head -c "$page_bytes" "$work/page" >"$work/www/index.html"
truncate -s "$page_bytes" "$work/www/index.html"
chmod 644 "$work/www/index.html"

# A free loopback port: one that nothing answers on.
free_port() {
    local port
    while :; do
        port=$((20000 + RANDOM % 30000))
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
    done
}

"$build/tests/web/harness/web_bench_server" "$work/www/index.html" 0 "$backlog" >"$work/port" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
orbiton_port=$(cat "$work/port")

nginx_port=$(free_port)
cat >"$work/nginx.conf" <<CONF
worker_processes auto;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx-error.log warn;
events { worker_connections 4096; }
http {
    access_log off;
    keepalive_timeout 0;
    client_body_temp_path $work/tmp;
    proxy_temp_path $work/tmp;
    fastcgi_temp_path $work/tmp;
    uwsgi_temp_path $work/tmp;
    scgi_temp_path $work/tmp;
    default_type text/html;
    server {
        listen 127.0.0.1:$nginx_port;
        root $work/www;
        index index.html;
    }
}
CONF
"$nginx_bin" -c "$work/nginx.conf" -p "$work" 2>"$work/nginx-start.log" &
nginx_pid=$!
for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$nginx_port") 2>/dev/null && break; sleep 0.1; done

# Both must serve the whole page before they are loaded.
for port in "$orbiton_port" "$nginx_port"; do
    size=$(curl -s -o /dev/null -w '%{size_download}' "http://127.0.0.1:$port/")
    [ "$size" = "$page_bytes" ] || { echo "127.0.0.1:$port served $size bytes, not $page_bytes" >&2; exit 1; }
done

# load <port> <name>: prints "rate p99-in-ms"
load() {
    local out rate p99
    out=$(wrk -t"$threads" -c"$connections" -d"$duration" --latency -H "Connection: close" "http://127.0.0.1:$1/")
    echo "$out" >"$work/wrk-$2.log"
    rate=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
    p99=$(awk '$1 == "99%" {v = $2; if (v ~ /us$/) {sub(/us$/, "", v); v /= 1000}
          else if (v ~ /ms$/) {sub(/ms$/, "", v)} else if (v ~ /s$/) {sub(/s$/, "", v); v *= 1000}
          printf "%.2f", v}' <<<"$out")
    if grep -q 'Non-2xx\|Socket errors' <<<"$out"; then
        grep 'Non-2xx\|Socket errors' <<<"$out" | sed "s/^/$2: /" >&2
    fi
    echo "$rate $p99"
}

read -r orbiton_rate orbiton_p99 < <(load "$orbiton_port" orbiton)
read -r nginx_rate nginx_p99 < <(load "$nginx_port" nginx)

echo "$connections connections, $duration each, Connection: close, a $page_bytes-byte page; orbiton backlog $backlog"
printf '%-8s %12s %10s\n' "server" "requests/s" "p99 ms"
printf '%-8s %12s %10s\n' "orbiton" "$orbiton_rate" "$orbiton_p99"
printf '%-8s %12s %10s\n' "nginx" "$nginx_rate" "$nginx_p99"
awk -v a="$orbiton_rate" -v b="$nginx_rate" 'BEGIN {
    r = b > 0 ? a / b : 0
    verdict = (r >= 0.5) ? "met" : "NOT met"
    printf "ratio    %.2f of the nginx rate (goal: at least 0.50): %s\n", r, verdict
}'
