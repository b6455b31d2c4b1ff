#!/usr/bin/env bash
# Builds DelZip179.dll for speed (Release, no sanitizers) in build/bench-unzip, makes the test
# archives once, and compares unpacking with unzip, 7z and bsdtar. The last line is the summary.
#   bench/unzip/run.sh [rounds]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${KAL_BENCH_DIR:-$root/build/bench-unzip}
rounds=${1:-3}
password="bench pw"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKAL_SANITIZE=OFF \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build" -j2 --target unzip_bench >/dev/null
python3 "$root/bench/unzip/make_data.py" "$build/data" "$password"
exec "$build/bench/unzip/unzip_bench" "$build/data/big.zip" "$build/data/small.zip" "$password" \
  "$build/out" "$rounds"
