#!/usr/bin/env bash
# Creates a wine prefix ready for the tests (WINEARCH from the environment, win32 by default):
# Tahoma available, no 2 s wait when a top-level window closes, and real Desktop/Documents
# folders inside the prefix instead of links to the Linux home.
#
# A pristine prefix is made once per wine version, architecture and version of this script, and
# kept outside the clone (KAL_CACHE_DIR, default ~/.cache/kalvium-setup); each build folder gets
# its own copy, because the tests write into it. Where wine32 is emulated, making a prefix is
# slow, so only the first run pays for it. The cached copy is checked file by file against the
# manifest written when it was made; anything missing, changed or added makes it be made again.
set -euo pipefail
prefix=$1
[ -f "$prefix/.ready" ] && exit 0
here=$(cd "$(dirname "$0")" && pwd)
export WINEARCH=${WINEARCH:-win32} WINEDEBUG=-all
export WINEDLLOVERRIDES='winemenubuilder.exe=d;mscoree=d;mshtml=d'

cache=${KAL_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kalvium-setup}
version=$("$here/wine.sh" --version | tr -c 'A-Za-z0-9.+~-' '_' | sed 's/_*$//')
# A change to the steps below makes a new one too.
recipe=$(sha256sum "$0" | cut -c1-12)
pristine="$cache/wineprefix-$WINEARCH-$version-$recipe"

# Every file and link of the prefix, with a digest or a target, in a stable order.
inventory() {
  (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum &&
    find . -type l -printf 'link %p -> %l\n' | sort &&
    find . -type d -printf 'dir %p\n' | sort)
}

cache_is_sound() {
  [ -f "$pristine/manifest" ] && [ -d "$pristine/prefix" ] &&
    inventory "$pristine/prefix" | cmp -s - "$pristine/manifest"
}

make_pristine() {
  local new="$pristine.new.$$"
  rm -rf "$new"
  mkdir -p "$new/prefix"
  (
    export WINEPREFIX="$new/prefix"
    start=$(date +%s)
    "$here/wine.sh" wineboot -i >/dev/null 2>&1
    wineserver -w
    cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
    "$here/wine.sh" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    # A program that crashes ends at once with its backtrace on stderr, instead of waiting in the
    # crash dialog until the test's time-out.
    "$here/wine.sh" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    wineserver -w
    for link in "$WINEPREFIX"/drive_c/users/*/*; do
      if [ -L "$link" ]; then rm -f "$link"; mkdir -p "$link"; fi
    done
    echo "wine prefix ($WINEARCH, $version) made in $(($(date +%s) - start)) s; kept in $pristine" >&2
  )
  inventory "$new/prefix" >"$new/manifest"
  rm -rf "$pristine"
  mv "$new" "$pristine"
}

mkdir -p "$cache"
(
  flock 9
  if ! cache_is_sound; then
    [ -e "$pristine" ] && echo "wine prefix cache $pristine is incomplete or damaged: making it again" >&2
    make_pristine
  fi
  rm -rf "$prefix"
  mkdir -p "$(dirname "$prefix")"
  cp -a "$pristine/prefix" "$prefix"
) 9>"$pristine.lock"
touch "$prefix/.ready"
