# Shared by run-tests.sh and demo.sh (sourced, not run).

# wine names files in the encoding of the Unix locale: without a UTF-8 one, files with
# non-ASCII names cannot be created.
use_utf8_locale() {
  case "${LC_ALL:-${LC_CTYPE:-${LANG:-}}}" in
    *UTF-8* | *utf8* | *UTF8* | *utf-8*) ;;
    *) if [ -n "${LC_ALL:-}" ]; then export LC_ALL=C.UTF-8; else export LC_CTYPE=C.UTF-8; fi ;;
  esac
}

# Starts Xvfb on the first free display, with a screen of WIDTHxHEIGHT (1280x1024 unless given),
# exports DISPLAY and adds its PID to the caller's `started` array, so that the caller stops it. A
# display whose socket file is missing may still be taken in the abstract socket namespace (a
# chroot with its own /tmp shares it with the host): Xvfb then ends at once, and the next number
# is tried.
start_xvfb() {
  local n=90 pid size=${1:-1280x1024}
  while :; do
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 100); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
      started+=("$pid")
      export DISPLAY=":$n"
      return 0
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    [ "$n" -lt 200 ] || { echo "no free X display" >&2; return 1; }
    n=$((n + 1))
  done
}
