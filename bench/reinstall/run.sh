#!/usr/bin/env bash
# The data step's re-install of 3,000 small files against the first install of the same data set;
# the last line is the summary. The archive is made once, with Info-ZIP zip, in
# build/bench-reinstall/data.
#   bench/reinstall/run.sh [rounds]
#       natively: a Release build without sanitizers (build/bench-reinstall), with the number of
#       flushes that the re-install asks for
#   bench/reinstall/run.sh --wine32 [rounds]
#       the shipped i686 build (build/bench-reinstall-win32) under wine32, where the kernel runs
#       32-bit code; wine's flush is an fsync of the file
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${KAL_BENCH_DIR:-$root/build/bench-reinstall}
password="bench pw"
mode=native
if [ "${1:-}" = --wine32 ]; then
  mode=wine32
  shift
fi
rounds=${1:-5}

data=$build/data
if [ ! -f "$data/small.zip" ]; then
  rm -rf "$data"
  mkdir -p "$data/tree"
  python3 - "$data/tree" <<'PY'
import os, random, sys
rng = random.Random(3)
for i in range(3000):
    folder = os.path.join(sys.argv[1], "D%02d" % (i % 30))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "F%04d.DAT" % i), "wb") as f:
        f.write(rng.randbytes(rng.randint(200, 4000)))
PY
  (cd "$data/tree" && zip -q -r -P "$password" "$data/small.zip.tmp" .)
  mv "$data/small.zip.tmp" "$data/small.zip"
fi
# The work folder is on the same file system as the build, as the data would be on a shop's disk.
work=$build/work
mkdir -p "$work"

if [ "$mode" = native ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKAL_SANITIZE=OFF \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
  cmake --build "$build" -j2 --target reinstall_bench >/dev/null
  exec "$build/bench/reinstall/reinstall_bench" "$build/src/ziplib/DelZip179.dll" "$data/small.zip" "$work" "$password" "$rounds"
fi

way=$(bash "$root/tools/wine32.sh")
if [ "$way" != native ]; then
  echo "reinstall-wine32: skipped: 32-bit programs run ${way/none/not at all} on this machine, not natively"
  exit 0
fi
wbuild=${KAL_BENCH_WIN32_DIR:-$root/build/bench-reinstall-win32}
cmake -S "$root" -B "$wbuild" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$wbuild" -j2 --target reinstall_bench >/dev/null
export WINEARCH=win32 WINEPREFIX="$wbuild/wineprefix" WINEDEBUG=-all
export WINEDLLOVERRIDES='winemenubuilder.exe=d;mscoree=d;mshtml=d'
flock "$WINEPREFIX.lock" bash "$root/tools/wine-prefix.sh" "$WINEPREFIX"
wineserver -f -p >/dev/null 2>&1 &
server=$!
trap 'wineserver -k 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
"$root/tools/wine.sh" wineboot >/dev/null 2>&1 </dev/null
win() { printf 'Z:%s' "${1//\//\\}"; }
"$root/tools/wine.sh" "$wbuild/bench/reinstall/reinstall_bench.exe" "$(win "$wbuild/src/ziplib/DelZip179.dll")" \
  "$(win "$data/small.zip")" "$(win "$work")" "$password" "$rounds" </dev/null | tr -d '\r' | sed 's/^reinstall:/reinstall-wine32:/'
