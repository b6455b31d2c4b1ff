#!/usr/bin/env bash
# Installs what is missing, builds natively (clang, ASan/UBSan, fuzz targets) and for Windows
# (mingw-w64 i686, the stripped release programs that ship), and runs every test: the native ones
# directly, the Windows ones under wine. Ends with ctest's summary of both builds and how the
# Windows tests ran; exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KAL_BUILD_DIR:-$root/build}
jobs=$(nproc)

bash "$root/tools/install-deps.sh"

source "$root/tools/common.sh"
use_utf8_locale

cmake -S "$root" -B "$build/native" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build/native" -j"$jobs"
cmake -S "$root" -B "$build/win32" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/win32" -j"$jobs"

# The Windows tests run the shipped i686 programs under wine32: natively where the kernel runs
# 32-bit code, else emulated through qemu (tools/wine32.sh sets that up). Only where neither
# works do they run in a 64-bit build of the same sources under wine64.
way=$(bash "$root/tools/wine32.sh")
if [ "$way" != none ]; then
  wintests=win32
  export WINEARCH=win32
  how="the kernel runs 32-bit code"
  [ "$way" = emulated ] && how="through $(/usr/bin/qemu-i386 --version 2>/dev/null | head -n 1)"
  echo "32-bit Windows tests: $way ($how)"
else
  wintests=win64
  export WINEARCH=win64
  echo "note: 32-bit programs cannot run on this machine, not even emulated; the Windows tests run in a 64-bit build"
  cmake -S "$root" -B "$build/win64" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build/win64" -j"$jobs"
fi

started=()
cleanup() {
  # wine's own processes of our prefix end with its server
  [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
  # the test run's small volumes, should it have ended before its own fixture unmounted them
  bash "$root/tools/test-volumes.sh" unmount "$build/$wintests/test-volumes" 2>/dev/null || true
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
log="$build/ctest.log"
set +e
(cd "$build" && ctest --output-on-failure -j"$jobs" --timeout 900) 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
# The Windows tests once more, under Debian 13's wine, in a root of its own.
bash "$root/tools/debian13-wine.sh" "$build/$wintests" 2>&1 | tee "$build/debian13.log"
second=${PIPESTATUS[0]}
set -e
# ctest runs the tests two at a time: their own times add up to more than the wall clock.
awk -v way="$way" -v arch="$wintests" '
  / Test +#[0-9]+: wine/ { n++; for (i = 1; i <= NF; i++) if ($i == "sec") t += $(i - 1) }
  END { printf "Windows tests (%s, %s): %d programs, %.0f s of test time\n", arch, way, n, t }' "$log"
tail -n 1 "$build/debian13.log"
[ "$status" -ne 0 ] || status=$second
exit $status
