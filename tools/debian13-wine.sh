#!/usr/bin/env bash
# Runs a Windows build's tests a second time, under Debian 13's wine, in a Debian 13 root made
# with debootstrap: wine 8 and wine 10 differ where Windows is strict (TLS above all), and a
# fault that only one of them shows is worth knowing.
#   debian13-wine.sh BUILD_DIR [COMMAND...]
# BUILD_DIR is a configured and built win32 or win64 folder; COMMAND, run there in place of the
# tests, helps to look into a fault that only this wine shows.
# The root is made once and kept outside the clone (KAL_CACHE_DIR, default
# ~/.cache/kalvium-setup), checked file by file against the manifest written when it was made,
# like the wine prefixes; it is never written to: each run works in an overlay on top of it. The
# build folder, the sources and the cache appear in the root at their own paths.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(cd "$1" && pwd)
shift
cache=${KAL_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kalvium-setup}
# debootstrap, chroot and the mounts need root.
[ "$(id -u)" -eq 0 ] || exec sudo KAL_CACHE_DIR="$cache" bash "$0" "$build" "$@"

# What the tests run inside the root: wine and what the test fixtures start.
packages=(
  wine wine32:i386 wine64 fonts-wine xvfb xauth
  nginx-light tinyproxy-bin python3 openssl curl ca-certificates cmake procps
)

# Runs a bash script that mounts, in a private mount namespace where it can be had, so that no
# mount outlives it. In a chroot, whose root is no mount point, there is none: the scripts undo
# their mounts themselves, and take the host's devices as slaves, so that undoing touches only them.
with_mounts() {
  if unshare --mount --propagation private true 2>/dev/null; then
    unshare --mount --propagation private bash -s "$@"
  else
    bash -s "$@"
  fi
}

mirror() {
  local m
  m=$(sed -n 's/^URIs: *\(http[^ ]*\/debian\)\/*$/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1)
  [ -n "$m" ] || m=$(awk '/^deb / && $2 ~ /\/debian\/?$/ {print $2; exit}' /etc/apt/sources.list 2>/dev/null)
  echo "${m:-http://deb.debian.org/debian}"
}

inventory() {
  (cd "$1" && find . -xdev -type f -print0 | sort -z | xargs -0 -r sha256sum &&
    find . -xdev -type l -printf 'link %p -> %l\n' | sort &&
    find . -xdev -type d -printf 'dir %p %m\n' | sort)
}

cache_is_sound() {
  [ -f "$pristine/manifest" ] && [ -d "$pristine/root" ] && inventory "$pristine/root" | cmp -s - "$pristine/manifest"
}

make_pristine() {
  local new="$pristine.new" start
  start=$(date +%s)
  rm -rf --one-file-system "$new" "$new.log"
  mkdir -p "$new"
  debootstrap --variant=minbase trixie "$new/root" "$(mirror)" >"$new.log" 2>&1 ||
    { echo "debian13-wine: debootstrap failed (see $new.log)" >&2; return 1; }
  # Services must not start inside the root; localhost must resolve (the test certificates name it).
  printf '#!/bin/sh\nexit 101\n' >"$new/root/usr/sbin/policy-rc.d"
  chmod 755 "$new/root/usr/sbin/policy-rc.d"
  printf '127.0.0.1\tlocalhost\n' >"$new/root/etc/hosts"
  cp /etc/resolv.conf "$new/root/etc/resolv.conf"
  with_mounts "$new/root" "${packages[*]}" >>"$new.log" 2>&1 <<'INSTALL' ||
set -eu
trap 'umount -R -l "$1/dev" "$1/proc" 2>/dev/null || true' EXIT
mount -t proc proc "$1/proc"
mount --rbind /dev "$1/dev"
mount --make-rslave "$1/dev"
chroot "$1" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive sh -c "
  dpkg --add-architecture i386 && apt-get update -qq &&
  apt-get install -y -qq --no-install-recommends $2 && apt-get clean"
INSTALL
    { echo "debian13-wine: installing wine into the root failed (see $new.log)" >&2; return 1; }
  rm -rf "$new/root/var/lib/apt/lists/"* "$new/root/var/log/"* "$new/root/etc/resolv.conf"
  inventory "$new/root" >"$new/manifest"
  rm -f "$new.log"
  rm -rf --one-file-system "$pristine"
  mv "$new" "$pristine"
  echo "Debian 13 root made in $(($(date +%s) - start)) s; kept in $pristine" >&2
}

# A change to how the root is made makes a new one.
recipe=$( (declare -f make_pristine; printf '%s\n' "${packages[@]}") | sha256sum | cut -c1-12)
pristine="$cache/debian13-root-$recipe"
mkdir -p "$cache"
exec 9>"$pristine.lock"
flock 9
if ! cache_is_sound; then
  [ -e "$pristine" ] && echo "Debian 13 root $pristine is incomplete or damaged: making it again" >&2
  make_pristine
fi
exec 9>&-

# The run: the root as an overlay (its changes go to the build folder and are dropped next time),
# a prefix of its own for this wine in the build folder, and a display of its own, numbered among
# the host's (X servers also meet by name, outside any mount namespace).
work="$build/debian13"
rm -rf --one-file-system "$work/upper" "$work/work"
mkdir -p "$work/upper" "$work/work" "$work/root" /tmp/.X11-unix
chmod 1777 /tmp/.X11-unix
arch=$(sed -n 's/^KAL_WINE_ARCH:[A-Z]*=//p' "$build/CMakeCache.txt")
log="$work/ctest.log"
set +e
with_mounts "$pristine/root" "$work" "$root" "$build" "$cache" "${arch:-win32}" "$@" <<'RUN' 2>&1 | tee "$log"
set -eu
lower=$1 work=$2 root=$3 build=$4 cache=$5 arch=$6
shift 6
r="$work/root"
mount -t overlay overlay -o "lowerdir=$lower,upperdir=$work/upper,workdir=$work/work" "$r"
trap 'umount -R -l "$r"' EXIT
mount -t proc proc "$r/proc"
mount --rbind /dev "$r/dev"
mount --make-rslave "$r/dev"
mount --rbind /sys "$r/sys"
mount --make-rslave "$r/sys"
mount -t tmpfs tmpfs "$r/tmp"
mkdir -p "$r/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$r/tmp/.X11-unix"
cp /etc/resolv.conf "$r/etc/resolv.conf"
for d in "$root" "$build" "$cache"; do
  mkdir -p "$r$d"
  mount --bind "$d" "$r$d"
done
chroot "$r" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_CTYPE=C.UTF-8 KAL_CACHE_DIR="$cache" \
  WINEARCH="$arch" KAL_WINE_PREFIX="$work/wineprefix" WINEPREFIX="$work/wineprefix" WINEDEBUG=-all \
  KAL_TRUST_BUNDLE=/etc/ssl/certs/ca-certificates.crt bash -s "$root" "$build" "$@" <<'INSIDE'
set -eu
root=$1 build=$2
shift 2
source "$root/tools/common.sh"
started=()
start_xvfb
trap 'wineserver -k 2>/dev/null; kill "${started[@]}" 2>/dev/null; wait' EXIT
echo "Windows tests under Debian 13's $(wine --version)"
flock "$WINEPREFIX.lock" bash "$root/tools/wine-prefix.sh" "$WINEPREFIX"
wineserver -f -p >/dev/null 2>&1 &
started+=($!)
"$root/tools/wine.sh" wineboot >/dev/null 2>&1 </dev/null
cd "$build"
# The release tests build with the host's compilers and signing tools, which this root lacks;
# what they make is the same under any wine.
if [ $# -gt 0 ]; then "$@"; else ctest --output-on-failure -j"$(nproc)" --timeout 900 -LE release -E e2e_release_tests; fi
INSIDE
RUN
status=${PIPESTATUS[0]}
set -e
[ $# -gt 0 ] && exit $status
awk -v status="$status" '
  /^Windows tests under/ { sub(/^Windows tests under /, ""); wine = $0 }
  / Test +#[0-9]+: wine/ { n++; for (i = 1; i <= NF; i++) if ($i == "sec") t += $(i - 1) }
  END { printf "Windows tests under %s: %d programs, %.0f s of test time%s\n", wine, n, t, status ? ", FAILED" : "" }' "$log"
exit $status
