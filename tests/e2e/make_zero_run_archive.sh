#!/usr/bin/env bash
# Makes a main.zip with Info-ZIP zip -P whose files end just past the zip library's 256 KiB
# buffer when inflated: runs of zeros of 262,200 and 524,400 bytes, as an empty database template
# is, beside the program.
#   make_zero_run_archive.sh OUT_ZIP PASSWORD
set -euo pipefail
out=$1 password=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "Morvante" >"$work/Morvante.EXE"
head -c 262200 /dev/zero >"$work/LEEG.DBF"
head -c 524400 /dev/zero >"$work/LEEG2.DBF"
rm -f "$out"
(cd "$work" && zip -q -X -P "$password" "$out.tmp" Morvante.EXE LEEG.DBF LEEG2.DBF)
mv "$out.tmp" "$out"
