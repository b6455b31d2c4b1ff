#!/usr/bin/env bash
# Makes the data archive of the data step's tests with Info-ZIP zip, and beside it the tree it
# holds (tree/), for comparing what was unpacked:
#   GLOBAL/WINKEL.DAT, KLANT.DAT, ORDERS.DAT, NIEUW.DAT  "nieuw <its name>"
#   OTHER/FOTO.DAT                                      the same; OTHER is a folder that the tests
#                                                       mount as a volume of its own
#   GROOT.DAT                                           1,200,000 bytes that do not compress, so
#                                                       that the library writes it in several goes
# Every entry is encrypted with the password.
#   make_data_step_archive.sh OUT_DIR PASSWORD
set -euo pipefail
out=$1 password=$2
rm -rf "$out/tree" "$out/data.zip"
mkdir -p "$out/tree/GLOBAL" "$out/tree/OTHER"
for name in GLOBAL/WINKEL.DAT KLANT.DAT ORDERS.DAT NIEUW.DAT OTHER/FOTO.DAT; do
  echo "nieuw $name" >"$out/tree/$name"
done
python3 -c 'import random, sys; sys.stdout.buffer.write(random.Random(7).randbytes(1200000))' >"$out/tree/GROOT.DAT"
(cd "$out/tree" && zip -q -P "$password" "$out/data.zip.tmp" GLOBAL/WINKEL.DAT KLANT.DAT ORDERS.DAT OTHER/FOTO.DAT GROOT.DAT NIEUW.DAT)
mv "$out/data.zip.tmp" "$out/data.zip"
