#!/usr/bin/env bash
# Builds the shipped files twice, from two copies of the sources in two different folders, and
# compares them byte for byte: Setup.exe, https/Setup.exe and DelZip179.dll. Exits non-zero
# when any differs.
#   tools/reproducible.sh [WORK_DIR]
# The sources are the files that git knows (tracked, or new and not ignored) as they are in the
# working tree, stamped with the last commit's time; WORK_DIR (default build/reproducible)
# receives the copies and their builds, and is emptied first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mkdir -p "${1:-$root/build/reproducible}" && cd "${1:-$root/build/reproducible}" && pwd)
jobs=$(nproc)

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
fi
export SOURCE_DATE_EPOCH

rm -rf "$work/first" "$work/second copy"
# Different names and depths, and one build folder outside its sources and one inside, as in CI.
sources=("$work/first/src" "$work/second copy/kalvium/sources")
builds=("$work/first/build" "$work/second copy/kalvium/sources/build/win32")
for i in 0 1; do
  mkdir -p "${sources[$i]}"
  (cd "$root" && git ls-files -z --cached --others --exclude-standard) |
    (cd "$root" && tar --null -T - -cf -) | tar -xf - -C "${sources[$i]}"
  echo "reproducible: building in ${builds[$i]}"
  cmake -S "${sources[$i]}" -B "${builds[$i]}" -DCMAKE_TOOLCHAIN_FILE="${sources[$i]}/cmake/mingw-i686.cmake" \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "${builds[$i]}" -j"$jobs" --target DelZip179 Setup SetupHttps >/dev/null
done

status=0
for file in src/setup/Setup.exe src/setup/https/Setup.exe src/ziplib/DelZip179.dll; do
  a="${builds[0]}/$file" b="${builds[1]}/$file"
  if cmp -s "$a" "$b"; then
    echo "identical: $file ($(stat -c %s "$a") bytes, SHA-256 $(sha256sum "$a" | cut -c1-64))"
  else
    echo "DIFFERENT: $file: $(cmp -l "$a" "$b" 2>/dev/null | wc -l) bytes differ, the first at offset $(cmp "$a" "$b" | awk '{print $5}')"
    status=1
  fi
done
exit $status
