#!/usr/bin/env bash
# Makes an encrypted main.zip large enough that unpacking it takes a few seconds, so that the
# end-to-end tests can act while it is being unpacked.
#   make_big_archive.sh OUT_ZIP PASSWORD
set -euo pipefail
out=$1 password=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c 100000000 /dev/urandom | base64 >"$work/GROOT.DAT"
echo "Morvante" >"$work/Morvante.EXE"
rm -f "$out"
(cd "$work" && zip -q -1 -P "$password" "$out.tmp" Morvante.EXE GROOT.DAT)
mv "$out.tmp" "$out"
