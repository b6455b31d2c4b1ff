#!/usr/bin/env bash
# Installs what is missing, builds natively (clang, ASan/UBSan, fuzz targets) and for Windows
# (mingw-w64 i686), and runs every test: the native ones directly, the Windows ones under wine.
# Ends with ctest's summary of both builds; exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KAL_BUILD_DIR:-$root/build}
jobs=$(nproc)

bash "$root/tools/install-deps.sh"

source "$root/tools/common.sh"
use_utf8_locale

cmake -S "$root" -B "$build/native" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build/native" -j"$jobs"
cmake -S "$root" -B "$build/win32" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$build/win32" -j"$jobs"

# The shipped programs are 32-bit. Where the kernel cannot run 32-bit code (no IA-32 emulation),
# wine32 cannot start either: the Windows tests then run in a 64-bit build of the same sources
# under wine64.
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  wintests=win32
  export WINEARCH=win32
else
  wintests=win64
  export WINEARCH=win64
  echo "note: this machine cannot run 32-bit code; the Windows tests run in a 64-bit build"
  cmake -S "$root" -B "$build/win64" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" >/dev/null
  cmake --build "$build/win64" -j"$jobs"
fi

started=()
cleanup() {
  # wine's own processes of our prefix end with its server
  [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  start_xvfb
fi

# One prefix per build folder, made once; a persistent wineserver keeps each start quick.
export WINEPREFIX="$build/$wintests/wineprefix" WINEDEBUG=-all
flock "$WINEPREFIX.lock" bash "$root/tools/wine-prefix.sh" "$WINEPREFIX"
wineserver -f -p >/dev/null 2>&1 &
started+=($!)
"$root/tools/wine.sh" wineboot >/dev/null 2>&1 </dev/null

# Both builds' tests in one ctest run, so that its summary covers everything.
printf 'subdirs("native" "%s")\n' "$wintests" >"$build/CTestTestfile.cmake"
status=0
(cd "$build" && ctest --output-on-failure -j"$jobs" --timeout 900) || status=$?
exit $status
