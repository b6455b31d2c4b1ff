#!/usr/bin/env bash
# Unpacking benchmark of DelZip179.dll; the last line is the summary. The test archives are made
# once, in build/bench-unzip/data.
#   bench/unzip/run.sh [rounds]
#       natively: a Release build without sanitizers (build/bench-unzip) against unzip, 7z and
#       bsdtar, on a big encrypted file and on 20,000 small ones; the big file's data also
#       inflated by zlib alone on one thread (no decryption, CRC or writes), and the small files
#       also written by a bare loop that makes the same folders and files
#   bench/unzip/run.sh --wine32 [rounds]
#       the shipped i686 DelZip179.dll (build/bench-unzip-win32) under wine32 on the small files,
#       beside a bare loop that makes the same folders and creates, writes and closes the same
#       files: the floor on this system. Skipped where 32-bit programs run only emulated.
#       Every file costs several round trips to wineserver, so on a virtual machine the loop's own
#       time follows how fast idle processors wake (here from 1 s when busy to 5 s when idle):
#       compare the two figures of one run only.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${KAL_BENCH_DIR:-$root/build/bench-unzip}
password="bench pw"
mode=native
if [ "${1:-}" = --wine32 ]; then
  mode=wine32
  shift
fi
rounds=${1:-3}

if [ "$mode" = native ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKAL_SANITIZE=OFF \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
  cmake --build "$build" -j2 --target unzip_bench >/dev/null
  python3 "$root/bench/unzip/make_data.py" "$build/data" "$password"
  exec "$build/bench/unzip/unzip_bench" "$build/data/big.zip" "$build/data/big-plain.zip" "$build/data/small.zip" \
    "$build/data/small.list" "$password" "$build/out" "$rounds"
fi

# Under emulation the figure would time the emulator, not the library.
way=$(bash "$root/tools/wine32.sh")
if [ "$way" != native ]; then
  echo "unzip-wine32: skipped: 32-bit programs run ${way/none/not at all} on this machine, not natively"
  exit 0
fi
wbuild=${KAL_BENCH_WIN32_DIR:-$root/build/bench-unzip-win32}
cmake -S "$root" -B "$wbuild" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$wbuild" -j2 --target unzip_wine_bench >/dev/null
python3 "$root/bench/unzip/make_data.py" "$build/data" "$password"
listing=$build/data/small.list

export WINEARCH=win32 WINEPREFIX="$wbuild/wineprefix" WINEDEBUG=-all
export WINEDLLOVERRIDES='winemenubuilder.exe=d;mscoree=d;mshtml=d'
flock "$WINEPREFIX.lock" bash "$root/tools/wine-prefix.sh" "$WINEPREFIX"
wineserver -f -p >/dev/null 2>&1 &
server=$!
trap 'wineserver -k 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
"$root/tools/wine.sh" wineboot >/dev/null 2>&1 </dev/null

win() { printf 'Z:%s' "${1//\//\\}"; }
out=$wbuild/out
run() {
  rm -rf "$out"
  mkdir -p "$out"
  sync
  "$root/tools/wine.sh" "$wbuild/bench/unzip/unzip_wine_bench.exe" "$@" </dev/null | tr -d '\r'
}
best_library=1e30 best_bare=1e30
for ((round = 0; round < rounds; round++)); do
  t=$(run library "$(win "$wbuild/src/ziplib/DelZip179.dll")" "$(win "$build/data/small.zip")" "$(win "$out")" "$password")
  best_library=$(echo "$t $best_library" | awk '{ print ($1 < $2) ? $1 : $2 }')
  t=$(run bare "$(win "$listing")" "$(win "$out")")
  best_bare=$(echo "$t $best_bare" | awk '{ print ($1 < $2) ? $1 : $2 }')
done
rm -rf "$out"
printf 'small  DelZip179.dll  %6.2f s\nsmall  bare loop      %6.2f s\n' "$best_library" "$best_bare"
echo "unzip-wine32: library_s=$best_library bare_loop_s=$best_bare ratio_to_bare_loop=$(
  awk -v a="$best_library" -v b="$best_bare" 'BEGIN { printf "%.2f", a / b }')"
