#!/usr/bin/env bash
# The vendor's release command: makes a download folder and the Setup.exe that matches it from the
# vendor's own folders or archives, or checks a download folder against a Setup.exe.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  cat <<'USAGE'
Make a download folder and its installer:
  tools/release.sh (--program DIR | --main-zip FILE) (--upgrade DIR | --upgrade-zip FILE)
                   (--data DIR | --data-zip FILE) --url URL --out DIR
                   [--https-url URL] [--pfx FILE] [--timestamp-url URL] [--build DIR]
Check a download folder before it goes on the server:
  tools/release.sh --check FOLDER --setup SETUP_EXE [--build DIR]

  --program DIR       the program folder, packed into main.zip
  --upgrade DIR       the upgrade folder, packed into upgrade.zip
  --data DIR          the data folder, packed into data.zip
  --main-zip FILE, --upgrade-zip FILE, --data-zip FILE
                      a ready-made archive in place of a folder
  --url URL           the download address of Setup.exe (http:// or https://, ending in "/")
  --https-url URL     also make https/Setup.exe for an https:// address of the same folder
  --out DIR           the download folder to make (new or empty): DelZip179.dll, main.zip,
                      upgrade.zip, data.zip, Setup.exe; the debug information goes to DIR-debug
  --pfx FILE          sign DelZip179.dll and Setup.exe with this PKCS#12 code-signing certificate
  --timestamp-url URL an RFC 3161 time-stamp server for the signatures
  --build DIR         where the builds are kept (default: build/release in the sources)
  --check FOLDER      check a download folder: every archive opens with the installer's password,
                      nothing in it would be refused, and DelZip179.dll has the pinned digest
  --setup SETUP_EXE   the installer that the checked folder is for
  --help              this text

Environment:
  KAL_ARCHIVE_PASSWORD  the archive password, byte for byte (needed to make a folder)
  KAL_SIGN_PASSWORD     the password of the --pfx file (empty for none)
USAGE
}

fail() { echo "release: $*" >&2; exit 1; }

declare -A source=()
url="" https_url="" out="" pfx="" timestamp="" build="$root/build/release" check="" setup=""
while [ $# -gt 0 ]; do
  [ "$1" = --help ] && { usage; exit 0; }
  [ $# -ge 2 ] || fail "$1 needs a value (see --help)"
  case "$1" in
    --program | --main-zip) archive=main ;;
    --upgrade | --upgrade-zip) archive=upgrade ;;
    --data | --data-zip) archive=data ;;
    *) archive="" ;;
  esac
  if [ -n "$archive" ]; then
    [ -z "${source[$archive]:-}" ] || fail "$archive.zip: give one folder or one archive"
    case "$1" in *-zip) source[$archive]="zip:$2" ;; *) source[$archive]="dir:$2" ;; esac
    shift 2
    continue
  fi
  case "$1" in
    --url) url=$2 ;;
    --https-url) https_url=$2 ;;
    --out) out=$2 ;;
    --pfx) pfx=$2 ;;
    --timestamp-url) timestamp=$2 ;;
    --build) build=$2 ;;
    --check) check=$2 ;;
    --setup) setup=$2 ;;
    *) fail "unknown option $1 (see --help)" ;;
  esac
  shift 2
done

bash "$root/tools/install-deps.sh"
mkdir -p "$build"
build=$(cd "$build" && pwd)

# The check runs natively, on the zip library's own extraction.
checker() {
  local dir="$build/native"
  # -O2: GCC 12 at -O3 warns falsely (-Wrestrict) on string joins.
  if ! { cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAL_SANITIZE=OFF &&
         cmake --build "$dir" -j"$(nproc)" --target check_folder; } >"$build/native.log" 2>&1; then
    tail -n 30 "$build/native.log" >&2
    fail "building the check failed (log: $build/native.log)"
  fi
  echo "$dir/tools/folder_check/check_folder"
}

if [ -n "$check" ]; then
  [ -n "$setup" ] || fail "--check needs --setup SETUP_EXE"
  [ -d "$check" ] || fail "no folder $check"
  [ -f "$setup" ] || fail "no file $setup"
  program=$(checker)
  exec "$program" "$check" "$setup"
fi

# Making a folder. Everything is checked first and made in a staging folder, which becomes the
# download folder only once it has passed its check: a failure leaves no half-made folder.
for archive in main upgrade data; do
  [ -n "${source[$archive]:-}" ] || fail "$archive.zip: give a folder or an archive (see --help)"
  from=${source[$archive]#*:}
  if [ "${source[$archive]%%:*}" = zip ]; then
    [ -f "$from" ] || fail "no archive $from"
  else
    [ -d "$from" ] || fail "no folder $from"
    odd=$(find "$from" ! -type f ! -type d -print -quit)
    [ -z "$odd" ] || fail "$odd is no plain file: the folders must hold plain files only"
    [ -n "$(find "$from" -type f -print -quit)" ] || fail "$from holds no files"
  fi
done
case "$url" in
  http://*/ | https://*/) ;;
  *) fail "--url must be an http:// or https:// address ending in /" ;;
esac
case "$https_url" in
  "" | https://*/) ;;
  *) fail "--https-url must be an https:// address ending in /" ;;
esac
[ -n "$out" ] || fail "--out DIR is missing"
out=$(mkdir -p "$(dirname "$out")" && cd "$(dirname "$out")" && pwd)/$(basename "$out")
for dir in "$out" "$out-debug"; do
  if [ -e "$dir" ] && [ -n "$(ls -A "$dir")" ]; then fail "$dir is not empty"; fi
done
[ -n "${KAL_ARCHIVE_PASSWORD:-}" ] || fail "KAL_ARCHIVE_PASSWORD is not set: the archive password comes from it"
if [ -n "$pfx" ]; then
  [ -r "$pfx" ] || fail "cannot read $pfx"
  [ -n "${KAL_SIGN_PASSWORD+set}" ] || fail "KAL_SIGN_PASSWORD is not set: the password of $pfx comes from it (empty for none)"
  pfx=$(cd "$(dirname "$pfx")" && pwd)/$(basename "$pfx")
fi
# Made beside --out, on its file system, so that publishing it is one rename.
stage=$(mktemp -d "$(dirname "$out")/.$(basename "$out").XXXXXX")
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/out" "$stage/debug"

# Info-ZIP zip 3.0 marks a name as UTF-8 (flag bit 11) only when it can switch itself to the
# locale en_US.UTF-8, which few machines have made; unmarked, Windows reads a name in its OEM code
# page ("Caf├®.DBF" for "Café.DBF"). zip gets that locale in a folder of its own, made
# once and kept with the builds.
zip_locales="$build/locale"
if [ ! -e "$zip_locales/en_US.UTF-8/LC_CTYPE" ]; then
  rm -rf "$zip_locales"
  mkdir -p "$zip_locales"
  localedef -i en_US -f UTF-8 "$zip_locales/en_US.UTF-8" >"$build/locale.log" 2>&1 ||
    { cat "$build/locale.log" >&2; rm -rf "$zip_locales"; fail "cannot make the locale en_US.UTF-8 for zip"; }
fi

# Archives: Info-ZIP zip, entries in byte order, no folder entries and no extra time or owner
# fields, so that the same files give the same entries; non-ASCII names in UTF-8 and marked so,
# whatever the caller's locale. (Each encrypted entry still starts with random bytes: that is how
# the encryption works.)
for archive in main upgrade data; do
  from=${source[$archive]#*:}
  if [ "${source[$archive]%%:*}" = zip ]; then
    cp "$from" "$stage/out/$archive.zip"
  else
    (cd "$from" && find . -type f -printf '%P\n' | LC_ALL=C sort |
      LC_ALL=C.UTF-8 LOCPATH="$zip_locales" zip -q -X -D -P "$KAL_ARCHIVE_PASSWORD" -@ "$stage/out/$archive.zip")
    echo "$archive.zip: made from $from"
  fi
done

# The installer, pinned to the library built with it and signed after it.
win="$build/win32"
targets=(DelZip179 Setup)
settings=(-DDOWNLOAD_BASE_URL="$url" -DZIP_LIBRARY_DIGEST= -DSIGN_PKCS12="$pfx" -DSIGN_TIMESTAMP_URL="$timestamp")
if [ -n "$https_url" ]; then
  targets+=(SetupHttps)
  settings+=(-DHTTPS_DOWNLOAD_BASE_URL="$https_url")
fi
echo "building Setup.exe for $url${pfx:+, signed with $pfx} (log: $build/win32.log)"
if ! {
  cmake -S "$root" -B "$win" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release "${settings[@]}" &&
  # Linked again every time, so that each file is signed with the certificate given now.
  rm -f "$win/src/ziplib/DelZip179.dll" "$win/src/setup/Setup.exe" "$win/src/setup/https/Setup.exe" &&
  cmake --build "$win" -j"$(nproc)" --target "${targets[@]}"
} >"$build/win32.log" 2>&1; then
  tail -n 30 "$build/win32.log" >&2
  fail "the build failed (log: $build/win32.log)"
fi

shipped=(ziplib/DelZip179.dll setup/Setup.exe)
[ -n "$https_url" ] && shipped+=(setup/https/Setup.exe)
for file in "${shipped[@]}"; do
  name=${file#*/}
  mkdir -p "$(dirname "$stage/out/$name")" "$(dirname "$stage/debug/$name")"
  cp "$win/src/$file" "$stage/out/$name"
  cp "$win/src/$file.debug" "$stage/debug/$name.debug"
done

program=$(checker)
for setup in "$stage/out/Setup.exe" ${https_url:+"$stage/out/https/Setup.exe"}; do
  echo "checking the folder against ${setup#"$stage/out/"}:"
  if ! "$program" "$stage/out" "$setup"; then
    rm -rf "$build/refused"
    mv "$stage/out" "$build/refused"
    echo "release: the folder does not pass its check: nothing was made (the refused folder is $build/refused)" >&2
    exit 1
  fi
done

# Each folder appears whole or not at all: a rename over the new or empty one. The debug folder
# first, so that the download folder, once there, has its debug information beside it.
mv -T "$stage/debug" "$out-debug" || fail "cannot make $out-debug"
mv -T "$stage/out" "$out" || fail "cannot make $out"
echo "made $out:"
(cd "$out" && find . -type f -printf '%P\n' | LC_ALL=C sort | while read -r f; do
  printf '  %-18s %10s bytes  SHA-256 %s\n' "$f" "$(stat -c %s "$f")" "$(sha256sum "$f" | cut -c1-64)"
done)
