#!/usr/bin/env bash
# Starts or stops the download server (nginx) and the proxy (tinyproxy) on 127.0.0.1 for the
# end-to-end tests and the demo.
#   test-servers.sh start STATE_DIR SERVED_DIR HTTP_PORT [HTTPS_PORT]
#       serves SERVED_DIR as /morvante/ over HTTP, and with HTTPS_PORT also over HTTPS
#   test-servers.sh stop STATE_DIR
# STATE_DIR receives the configs, logs, pid files and proxy.port (a free port chosen here).
# With HTTPS_PORT it also receives nginx-https-access.log (the HTTPS servers' log), tls/ (a
# throw-away authority and certificates made by test-certs.sh; tls/ca.der is the one to trust)
# and, each on a free port serving the same folder with a certificate that must be refused,
# self-signed.port, other-name.port, expired.port, revoked.port and weak-md5.port; no-crl-server.port serves it
# with a certificate whose revocation list cannot be had. The HTTP server serves the authority's
# revocation list under /crl/. The TLS relay of the HTTP tests (tls-relay.py) runs with the same
# certificates and writes where it takes orders to tls-relay.port.
# A file ".https-only" in SERVED_DIR makes the HTTP server redirect every request to HTTPS.
# KAL_SERVE_SLOWLY (names of served files, separated by spaces) has every server send those files
# at 8 KB/s after their first 8 KB, so that a step can be watched while it runs.
set -euo pipefail
cmd=$1 state=$2

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

stop_pid() {
  local f=$1
  [ -f "$f" ] || return 0
  local pid; pid=$(cat "$f")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  rm -f "$f"
}

case "$cmd" in
start)
  served=$3 port=$4 https_port=${5:-}
  mkdir -p "$state/nginx-tmp" "$served"
  "$0" stop "$state"
  tls_servers="" connect_ports="" plain_location="alias $served/;"
  if [ -n "$https_port" ]; then
    bash "$(dirname "$0")/test-certs.sh" "$state/tls" "http://127.0.0.1:$port/crl/" >/dev/null
    # Wine 10 makes the machine's root store anew from the Unix trust bundle at each start, and
    # drops what a program added to it (README); where a throw-away root names that bundle, the
    # authority goes there too.
    [ -n "${KAL_TRUST_BUNDLE:-}" ] && cat "$state/tls/ca.pem" >>"$KAL_TRUST_BUNDLE"
    rm -f "$state/tls-relay.port"
    python3 "$(dirname "$0")/tls-relay.py" "$state/tls" "$state/tls-relay.port" >"$state/tls-relay.out" 2>&1 &
    echo $! >"$state/tls-relay.pid.own"
    tls_server() {  # PORT CERTIFICATE
      printf '  server {\n    listen 127.0.0.1:%s ssl;\n    ssl_certificate %s.pem;\n    ssl_certificate_key %s.key;\n' \
        "$1" "$state/tls/$2" "$state/tls/$2"
      # OpenSSL would not serve a weak certificate at its default level: the client's own check is
      # what is tested.
      [ "${2#weak-}" = "$2" ] || printf '    ssl_ciphers DEFAULT:@SECLEVEL=0;\n'
      printf '    access_log %s/nginx-https-access.log;\n    location /morvante/ { alias %s/; }\n  }\n' "$state" "$served"
    }
    tls_servers=$(tls_server "$https_port" localhost)
    for certificate in self-signed other-name expired revoked no-crl-server weak-md5; do
      certificate_port=$(free_port)
      echo "$certificate_port" >"$state/$certificate.port"
      tls_servers+=$'\n'$(tls_server "$certificate_port" "$certificate")
    done
    # tinyproxy opens tunnels only to the ports it is told (443 and 563 without ConnectPort).
    connect_ports=$(printf 'ConnectPort 443\nConnectPort %s' "$https_port")
    plain_location="if (-f $served/.https-only) { return 301 https://localhost:$https_port\$request_uri; }
      alias $served/;
    }
    location /crl/ {
      alias $state/tls/crl/;"
  fi
  slow_files=""
  for name in ${KAL_SERVE_SLOWLY:-}; do slow_files+="/morvante/$name 8k; "; done
  cat >"$state/nginx.conf" <<CONF
worker_processes 1;
pid $state/nginx.pid;
error_log $state/nginx-error.log;
events { worker_connections 64; }
http {
  access_log $state/nginx-access.log;
  client_body_temp_path $state/nginx-tmp/body;
  proxy_temp_path $state/nginx-tmp/proxy;
  fastcgi_temp_path $state/nginx-tmp/fastcgi;
  uwsgi_temp_path $state/nginx-tmp/uwsgi;
  scgi_temp_path $state/nginx-tmp/scgi;
  types { application/zip zip; application/octet-stream dll; }
  default_type application/octet-stream;
  ssl_protocols TLSv1.2 TLSv1.3;
  map \$uri \$kal_rate { default 0; $slow_files}
  limit_rate_after 8k;
  limit_rate \$kal_rate;
  server {
    listen 127.0.0.1:$port;
    location /morvante/ {
      $plain_location
    }
  }
$tls_servers
}
CONF
  rm -f "$state/nginx.pid"
  nginx -p "$state" -c "$state/nginx.conf" -g 'daemon off;' >"$state/nginx.out" 2>&1 &
  echo $! >"$state/nginx.pid.own"
  proxy_port=$(free_port)
  cat >"$state/tinyproxy.conf" <<CONF
Port $proxy_port
Listen 127.0.0.1
Timeout 60
LogFile "$state/tinyproxy.log"
LogLevel Info
MaxClients 20
Allow 127.0.0.1
$connect_ports
CONF
  : >"$state/tinyproxy.log"
  tinyproxy -d -c "$state/tinyproxy.conf" >"$state/tinyproxy.out" 2>&1 &
  echo $! >"$state/tinyproxy.pid.own"
  echo "$proxy_port" >"$state/proxy.port"
  alive() { kill -0 "$(cat "$state/nginx.pid.own")" 2>/dev/null && kill -0 "$(cat "$state/tinyproxy.pid.own")" 2>/dev/null; }
  for _ in $(seq 100); do
    alive || break
    # nginx writes its pid file once it holds its ports: until then one that answers may be
    # another program's.
    if [ -s "$state/nginx.pid" ] && curl -s -m 2 -o /dev/null "http://127.0.0.1:$port/" && curl -s -m 2 -o /dev/null -x "127.0.0.1:$proxy_port" "http://127.0.0.1:$port/" &&
       { [ -z "$https_port" ] || { curl -s -m 2 -o /dev/null --cacert "$state/tls/ca.pem" "https://localhost:$https_port/" &&
           [ -s "$state/tls-relay.port" ]; }; }; then
      exit 0
    fi
    sleep 0.1
  done
  # A port that was free a moment ago may have been taken by another program before nginx or
  # tinyproxy bound it: then again, on new ones.
  attempt=${KAL_SERVERS_ATTEMPT:-1}
  if [ "$attempt" -lt 3 ]; then
    echo "test-servers: nginx or tinyproxy did not come up, again on other ports" >&2
    KAL_SERVERS_ATTEMPT=$((attempt + 1)) exec "$0" start "$state" "$served" "$port" ${https_port:+"$https_port"}
  fi
  echo "test-servers: nginx or tinyproxy did not come up (logs in $state)" >&2
  exit 1
  ;;
stop)
  stop_pid "$state/nginx.pid.own"
  stop_pid "$state/tinyproxy.pid.own"
  stop_pid "$state/tls-relay.pid.own"
  ;;
*)
  echo "usage: $0 start STATE_DIR SERVED_DIR HTTP_PORT [HTTPS_PORT] | stop STATE_DIR" >&2
  exit 2
  ;;
esac
