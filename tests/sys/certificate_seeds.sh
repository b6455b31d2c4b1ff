#!/usr/bin/env bash
# The chain check's fuzz seeds: every certificate that tools/test-certs.sh issues for the HTTPS
# tests (the authority, the servers' and the intermediates that follow them in their .pem), each
# alone in DER in OUT.
#   certificate_seeds.sh OUT
set -euo pipefail
out=$1
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$out" "$out.set"
mkdir -p "$out"
bash "$here/../../tools/test-certs.sh" "$out.set" >/dev/null 2>&1
for pem in "$out.set"/*.pem; do
  name=$(basename "$pem" .pem)
  awk -v prefix="$out.set/$name-part" '
    /-----BEGIN CERTIFICATE-----/ { n++; file = prefix n ".pem" }
    file != "" { print > file }
    /-----END CERTIFICATE-----/ { close(file); file = "" }' "$pem"
  for part in "$out.set/$name"-part*.pem; do
    [ -e "$part" ] || continue
    openssl x509 -in "$part" -outform DER -out "$out/$(basename "$part" .pem).der"
  done
done
rm -rf "$out.set"
