#!/bin/sh
# wine for the prefix's architecture: WINEARCH=win64 runs the 64-bit loader directly, because
# Debian's wrapper always prefers the 32-bit one, which cannot start on a kernel without
# 32-bit support.
if [ "${WINEARCH:-win32}" = win64 ]; then
  export WINELOADER=/usr/lib/wine/wine64
  exec /usr/lib/wine/wine64 "$@"
fi
exec wine "$@"
