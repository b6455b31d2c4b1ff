#!/usr/bin/env bash
# Creates a wine prefix ready for the tests (WINEARCH from the environment, win32 by default):
# Tahoma available, no 2 s wait when a top-level window closes, and real Desktop/Documents
# folders inside the prefix instead of links to the Linux home.
set -euo pipefail
prefix=$1
[ -f "$prefix/.ready" ] && exit 0
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX=$prefix WINEARCH=${WINEARCH:-win32} WINEDEBUG=-all
export WINEDLLOVERRIDES='winemenubuilder.exe=d;mscoree=d;mshtml=d'
rm -rf "$prefix"
mkdir -p "$prefix"
"$here/wine.sh" wineboot -i >/dev/null 2>&1
wineserver -w
cp /usr/share/wine/fonts/*.ttf "$prefix/drive_c/windows/Fonts/"
"$here/wine.sh" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wineserver -w
for link in "$prefix"/drive_c/users/*/*; do
  if [ -L "$link" ]; then rm -f "$link"; mkdir -p "$link"; fi
done
touch "$prefix/.ready"
