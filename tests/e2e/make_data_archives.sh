#!/usr/bin/env bash
# Makes the data archives of the end-to-end tests of the data backup, with Info-ZIP zip:
#   many.zip  GLOBAL/WINKEL.DAT, VEEL/F00000.DAT ... (COUNT small files), then GROOT.DAT, large
#             enough that unpacking it takes a second or two: a run can be ended at each stage.
#   held.zip  GLOBAL/WINKEL.DAT, then a large GROOT.DAT whose CRC is wrong: the unpacking fails
#             after it has replaced WINKEL.DAT, and takes long enough to hold that file meanwhile.
# Every file holds "nieuw <its name>" (GROOT.DAT random text). Entries are encrypted with the
# password, but for the damaged one (so that it passes the password check and fails at its end).
#   make_data_archives.sh OUT_DIR PASSWORD COUNT
set -euo pipefail
out=$1 password=$2 count=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out" "$work/GLOBAL" "$work/VEEL"
echo "nieuw GLOBAL/WINKEL.DAT" >"$work/GLOBAL/WINKEL.DAT"
list="$work/list"
echo GLOBAL/WINKEL.DAT >"$list"
for ((i = 0; i < count; i++)); do
  name=$(printf 'VEEL/F%05d.DAT' "$i")
  echo "nieuw $name" >"$work/$name"
  echo "$name" >>"$list"
done
head -c 90000000 /dev/urandom | base64 >"$work/GROOT.DAT"
echo GROOT.DAT >>"$list"
rm -f "$out/many.zip" "$out/held.zip"
(cd "$work" && zip -q -1 -P "$password" "$out/many.zip.tmp" -@ <"$list")
(cd "$work" && zip -q -1 -P "$password" "$out/held.zip.tmp" GLOBAL/WINKEL.DAT && zip -q -1 "$out/held.zip.tmp" GROOT.DAT)
# GROOT.DAT's CRC one bit off.
python3 "$(dirname "$0")/../flip_crc.py" "$out/held.zip.tmp" "$out/held.zip.tmp" GROOT.DAT
mv "$out/many.zip.tmp" "$out/many.zip"
mv "$out/held.zip.tmp" "$out/held.zip"
