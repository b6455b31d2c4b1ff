#!/usr/bin/env bash
# The main job: builds the installer and the sample download folder, serves the folder with nginx
# on 127.0.0.1 at the port of the build's download address, and runs Setup.exe under wine.
# With a display (DISPLAY set) the user clicks through the wizard; without one, Xvfb is started
# and a driver walks every page to the end, saving a screenshot of each.
#   demo.sh [--https]
# --https serves the folder over HTTPS as well, with a certificate for localhost from a
# throw-away authority made now and trusted inside the demo's wine prefix only (for as long as
# the demo runs), and runs the installer built for HTTPS_DOWNLOAD_BASE_URL.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KAL_BUILD_DIR:-$root/build}
https=0
case "${1:-}" in
  --https) https=1 ;;
  "") ;;
  *) echo "usage: $0 [--https]" >&2; exit 2 ;;
esac

bash "$root/tools/install-deps.sh"

source "$root/tools/common.sh"
use_utf8_locale

# Setup.exe is a 32-bit program: it runs under wine32, natively or emulated through qemu
# (tools/wine32.sh). Only where neither works does the demo run the 64-bit build of the same
# sources under wine64.
way=$(bash "$root/tools/wine32.sh")
if [ "$way" != none ]; then
  arch=win32 toolchain=mingw-i686 export_arch=win32
  echo "running the shipped 32-bit Setup.exe under wine32 ($way)"
else
  arch=win64 toolchain=mingw-x86_64 export_arch=win64
  echo "note: this machine cannot run 32-bit code, not even emulated; running the 64-bit build under wine64"
fi
dir="$build/$arch"
cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=(Setup payload e2e_walk)
[ $https = 1 ] && targets+=(SetupHttps e2e_trust_ca)
cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}"

url=$(sed -n 's/^DOWNLOAD_BASE_URL:STRING=//p' "$dir/CMakeCache.txt")
port=$(printf '%s\n' "$url" | sed -n 's#^http://[^/:]*:\([0-9]*\)/.*#\1#p')
port=${port:-80}
https_port="" setup_exe="$dir/src/setup/Setup.exe"
if [ $https = 1 ]; then
  url=$(sed -n 's/^HTTPS_DOWNLOAD_BASE_URL:STRING=//p' "$dir/CMakeCache.txt")
  https_port=$(printf '%s\n' "$url" | sed -n 's#^https://[^/:]*:\([0-9]*\)/.*#\1#p')
  https_port=${https_port:-443}
  setup_exe="$dir/src/setup/https/Setup.exe"
fi

started=()
state="$dir/demo-servers"
trust="$dir/tests/e2e/e2e_trust_ca.exe"
trusted=0
cleanup() {
  [ $trusted = 1 ] && { "$root/tools/wine.sh" "$trust" remove "$state/tls/ca.der" || true; }
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  "$root/tools/test-servers.sh" stop "$state" || true
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
}
prefix="$dir/demo-wineprefix"
trap cleanup EXIT

# Without a display the walk photographs the progress page while main.zip comes in.
slow=""
[ -z "${DISPLAY:-}" ] && slow=main.zip
KAL_SERVE_SLOWLY=$slow "$root/tools/test-servers.sh" start "$state" "$dir/morvante" "$port" $https_port
echo "download server: $url (nginx on 127.0.0.1:${https_port:-$port} serving $dir/morvante)"

export WINEPREFIX="$prefix" WINEARCH=$export_arch WINEDEBUG=-all
export WINEDLLOVERRIDES='winemenubuilder.exe=d;mscoree=d;mshtml=d'
walk=0
if [ -z "${DISPLAY:-}" ]; then
  start_xvfb
  walk=1
fi
flock "$prefix.lock" bash "$root/tools/wine-prefix.sh" "$prefix"
"$root/tools/wine.sh" wineboot >/dev/null 2>&1 </dev/null
if [ $https = 1 ]; then
  "$root/tools/wine.sh" "$trust" add "$state/tls/ca.der"
  trusted=1
  echo "trusted inside $prefix only: $state/tls/ca.pem"
fi

shots="$dir/screenshots/demo"
if [ $walk = 1 ]; then
  mkdir -p "$shots"
  "$root/tools/wine.sh" "$dir/tests/e2e/e2e_walk.exe" "$setup_exe" "$shots"
else
  "$root/tools/wine.sh" "$setup_exe"
fi

echo "installed into: $prefix/drive_c/MORVANTE (C:\\MORVANTE\\ inside the wine prefix)"
[ $walk = 1 ] && echo "screenshots: $shots"
exit 0
