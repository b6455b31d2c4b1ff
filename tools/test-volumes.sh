#!/usr/bin/env bash
# The small file systems that the tests of the data backup need, mounted below DIR (a fixture of
# each build's test run; the Windows tests reach them through wine's drive Z:): a folder of the
# shop's data on a volume of its own, where no link and no move reaches, and a data location on a
# volume that is nearly full; each for the tests of one program (backup/: the window's, e2e/:
# Setup.exe's, step/: the data step's, crash/: the crash states'). Mounting needs root, or a mount
# namespace of one's own.
#   test-volumes.sh mount DIR | unmount DIR
set -euo pipefail
action=$1 dir=$2
# path below DIR : size, outer ones first
volumes=(
  backup/shop/DATA/OTHER:64m
  backup/small:1m
  backup/small/DATA/BIG:16m
  e2e/shop/DATA/GLOBAL:16m
  step/shop/DATA/OTHER:16m
  step/small:3m
  step/small/DATA/BIG:16m
  crash/DATA/OTHER:16m
)
unmount() {
  for ((i = ${#volumes[@]} - 1; i >= 0; i--)); do
    path=$dir/${volumes[i]%%:*}
    if mountpoint -q "$path" 2>/dev/null; then umount "$path" || umount -l "$path"; fi
  done
}
case $action in
  mount)
    unmount
    for volume in "${volumes[@]}"; do
      path=$dir/${volume%%:*}
      mkdir -p "$path"
      if ! mount -t tmpfs -o "size=${volume##*:}" kal-test-volume "$path"; then
        echo "test-volumes: cannot mount a tmpfs at $path; the data backup tests need root or a mount namespace" >&2
        unmount
        exit 1
      fi
    done
    ;;
  unmount) unmount ;;
  *) echo "usage: $0 mount|unmount DIR" >&2; exit 2 ;;
esac
