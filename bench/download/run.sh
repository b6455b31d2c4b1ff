#!/usr/bin/env bash
# Download benchmark: nginx on 127.0.0.1 serves an incompressible file; our client (Release
# build, no sanitizers) and curl -o fetch it in alternating runs. Prints the throughputs and, as
# its last line: download: ratio_vs_curl=<ours / curl's> peak_rss_mib=<our peak RSS>
# Usage: bench/download/run.sh [size in MiB, default 1024] [runs of each, default 3] [http|https]
# With https nginx serves over TLS with a certificate of a throw-away authority (tools/test-certs.sh)
# that only the two clients of this run trust.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
size_mib=${1:-1024}
runs=${2:-3}
scheme=${3:-http}
case "$scheme" in http | https) ;; *) echo "usage: $0 [MiB] [runs] [http|https]" >&2; exit 2 ;; esac
build=$root/build/bench

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKAL_SANITIZE=OFF \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build" -j2 --target kal_download_bench >/dev/null
client=$build/bench/download/kal_download_bench

work=$(mktemp -d /tmp/kal-download-bench-XXXXXX)
nginx_pid=
cleanup() {
  if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
mkdir -p "$work/www/morvante"
head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$work/www/morvante/big.bin"
chmod -R a+rX "$work/www"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
listen="listen 127.0.0.1:$port;" url="http://127.0.0.1:$port/morvante/big.bin" curl_trust=()
if [ "$scheme" = https ]; then
  bash "$root/tools/test-certs.sh" "$work/tls" >/dev/null
  listen="listen 127.0.0.1:$port ssl; ssl_certificate $work/tls/localhost.pem; ssl_certificate_key $work/tls/localhost.key;"
  url="https://localhost:$port/morvante/big.bin" curl_trust=(--cacert "$work/tls/ca.pem")
  export SSL_CERT_FILE="$work/tls/ca.pem"
fi
cat >"$work/nginx.conf" <<CONF
worker_processes 1;
error_log $work/error.log;
pid $work/nginx.pid;
events { worker_connections 16; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $work/t1; proxy_temp_path $work/t2; fastcgi_temp_path $work/t3;
  uwsgi_temp_path $work/t4; scgi_temp_path $work/t5;
  server { $listen root $work/www; }
}
CONF
nginx -p "$work" -c "$work/nginx.conf" -g 'daemon off;' &
nginx_pid=$!
for _ in $(seq 100); do curl -s -o /dev/null "${curl_trust[@]}" "${url%/morvante/big.bin}/" && break; sleep 0.05; done

bytes=$((size_mib * 1024 * 1024))
ours=()
theirs=()
peak_kib=0
for i in $(seq "$runs"); do
  rm -f "$work/curl.bin" "$work/ours.bin"
  t0=$(date +%s%N)
  curl -s -o "$work/curl.bin" "${curl_trust[@]}" "$url"
  t1=$(date +%s%N)
  theirs+=($((t1 - t0)))
  rm -f "$work/curl.bin"

  t0=$(date +%s%N)
  "$client" "$url" "$work/ours.bin" >"$work/report"
  t1=$(date +%s%N)
  ours+=($((t1 - t0)))
  rss=$(sed -n 's/.*peak_rss_kib=\([0-9]*\).*/\1/p' "$work/report")
  [ "$rss" -gt "$peak_kib" ] && peak_kib=$rss
  if [ "$i" = 1 ] && ! cmp -s "$work/ours.bin" "$work/www/morvante/big.bin"; then
    echo "download: our copy differs from the served file" >&2
    exit 1
  fi
  echo "run $i: curl $(awk -v n="${theirs[-1]}" -v b="$bytes" 'BEGIN{printf "%.0f", b/1048576/(n/1e9)}') MiB/s," \
       "ours $(awk -v n="${ours[-1]}" -v b="$bytes" 'BEGIN{printf "%.0f", b/1048576/(n/1e9)}') MiB/s, our peak RSS ${rss} KiB"
done

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}'; }
m_ours=$(median "${ours[@]}")
m_curl=$(median "${theirs[@]}")
echo "$scheme, size: ${size_mib} MiB, runs: $runs each (medians: curl $((m_curl / 1000000)) ms, ours $((m_ours / 1000000)) ms)"
awk -v o="$m_ours" -v c="$m_curl" -v k="$peak_kib" \
  'BEGIN{printf "download: ratio_vs_curl=%.2f peak_rss_mib=%.1f\n", c/o, k/1024}'
