#!/usr/bin/env bash
# Signs a PE file in place with an Authenticode signature (SHA-256), for the build.
#   sign.sh FILE PKCS12 epoch=[EPOCH] timestamp=[TIMESTAMP_URL]
# (named, so that an empty value keeps its place when the build drops empty arguments)
# The PKCS#12 file's password comes from KAL_SIGN_PASSWORD only: it reaches osslsigncode through
# a pipe, never a command line, a file or the output. Without a time-stamp server the signing time
# is EPOCH (the commit's time), so that a signed build can be made again byte for byte.
set -euo pipefail
file=$1 pkcs12=$2 epoch=${3:-epoch=} timestamp=${4:-timestamp=}
epoch=${epoch#epoch=} timestamp=${timestamp#timestamp=}

if [ -z "${KAL_SIGN_PASSWORD+set}" ]; then
  echo "sign: KAL_SIGN_PASSWORD is not set; the password of $pkcs12 is taken from it only (empty for none)" >&2
  exit 1
fi
[ -r "$pkcs12" ] || { echo "sign: cannot read the certificate file $pkcs12" >&2; exit 1; }

args=(sign -pkcs12 "$pkcs12" -h sha256 -n "Kalvium 07 Setup")
if [ -n "$timestamp" ]; then
  args+=(-ts "$timestamp")
elif [ -n "$epoch" ]; then
  args+=(-time "$epoch")
fi
signed="$file.signed"
rm -f "$signed"
if ! osslsigncode "${args[@]}" -readpass <(printf '%s' "$KAL_SIGN_PASSWORD") -in "$file" -out "$signed" >"$signed.log" 2>&1; then
  cat "$signed.log" >&2
  # An unsigned file left in place would count as built next time.
  rm -f "$signed" "$signed.log" "$file"
  echo "sign: signing $file failed; the file was removed" >&2
  exit 1
fi
rm -f "$signed.log"
mv "$signed" "$file"
