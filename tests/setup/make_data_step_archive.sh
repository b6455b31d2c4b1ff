#!/usr/bin/env bash
# Makes the data archive of the data step's tests with Info-ZIP zip, and beside it the tree it
# holds (tree/), for comparing what was unpacked:
#   GLOBAL/WINKEL.DAT, KLANT.DAT, ORDERS.DAT, NIEUW.DAT  "nieuw <its name>"
#   OTHER/FOTO.DAT                                      the same; OTHER is a folder that the tests
#                                                       mount as a volume of its own
#   GROOT.DAT                                           1,200,000 bytes that do not compress, so
#                                                       that the library writes it in several goes
# Every entry is encrypted with the password. damaged.zip is the same but for one bit of KLANT.DAT's
# CRC: the unpacking replaces GLOBAL/WINKEL.DAT, then fails at the end of KLANT.DAT, before the rest.
# room.zip holds BIG/ARCHIEF.DAT, 2,000,000 bytes that do not compress, and NIEUW.DAT: for a data
# location of 1 MB whose BIG folder is a volume of its own.
#   make_data_step_archive.sh OUT_DIR PASSWORD
set -euo pipefail
out=$1 password=$2
rm -rf "$out/tree" "$out/room" "$out/data.zip" "$out/damaged.zip" "$out/room.zip"
mkdir -p "$out/tree/GLOBAL" "$out/tree/OTHER"
for name in GLOBAL/WINKEL.DAT KLANT.DAT ORDERS.DAT NIEUW.DAT OTHER/FOTO.DAT; do
  echo "nieuw $name" >"$out/tree/$name"
done
python3 -c 'import random, sys; sys.stdout.buffer.write(random.Random(7).randbytes(1200000))' >"$out/tree/GROOT.DAT"
(cd "$out/tree" && zip -q -P "$password" "$out/data.zip.tmp" GLOBAL/WINKEL.DAT KLANT.DAT ORDERS.DAT OTHER/FOTO.DAT GROOT.DAT NIEUW.DAT)
python3 "$(dirname "$0")/../flip_crc.py" "$out/data.zip.tmp" "$out/damaged.zip" KLANT.DAT
mv "$out/data.zip.tmp" "$out/data.zip"
mkdir -p "$out/room/BIG"
python3 -c 'import random, sys; sys.stdout.buffer.write(random.Random(8).randbytes(2000000))' >"$out/room/BIG/ARCHIEF.DAT"
echo "nieuw NIEUW.DAT" >"$out/room/NIEUW.DAT"
(cd "$out/room" && zip -q -P "$password" "$out/room.zip" BIG/ARCHIEF.DAT NIEUW.DAT)
