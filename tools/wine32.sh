#!/usr/bin/env bash
# Makes 32-bit Windows programs runnable under wine32 where it can, and prints how they run:
#   native    the kernel runs 32-bit code itself
#   emulated  32-bit Linux programs (wine32 among them) go through qemu, registered for i386 ELF
#             files through binfmt_misc (set up here when the kernel cannot run them)
#   none      neither works; the caller falls back to a 64-bit build
# A machine that already runs 32-bit code is left exactly as it is.
set -euo pipefail

binfmt=/proc/sys/fs/binfmt_misc
sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo

wine32_starts() { /usr/lib/wine/wine --version >/dev/null 2>&1; }

# An enabled binfmt_misc entry that hands i386 ELF files to qemu: it wins over the kernel's own
# loader, so with one in place 32-bit programs are emulated even where they need not be.
emulation_registered() {
  local entry
  for entry in "$binfmt"/*; do
    [ -f "$entry" ] || continue
    case "$(basename "$entry")" in register | status) continue ;; esac
    grep -qx enabled "$entry" && grep -q '^interpreter .*qemu-i386' "$entry" && return 0
  done
  return 1
}

# Debian 12's own qemu (7.2) runs wine32, but every process start takes minutes: wine's search
# for free address space makes that qemu walk its page tables on each of thousands of mmap calls.
# The qemu of bookworm-backports (10.0) starts the same process in about a second.
install_qemu() {
  [ -x /usr/bin/qemu-i386 ] && /usr/bin/qemu-i386 --version | grep -qE 'version ([89]|[1-9][0-9])\.' && return 0
  local release; release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  local target=()
  if [ "$release" = bookworm ]; then
    local list=/etc/apt/sources.list.d/bookworm-backports.list
    if ! grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/; then
      echo 'deb http://deb.debian.org/debian bookworm-backports main' | $sudo tee "$list" >/dev/null
    fi
    target=(-t bookworm-backports)
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${target[@]}" qemu-user >/dev/null
}

register_qemu() {
  if [ ! -f "$binfmt/register" ]; then
    $sudo mount -t binfmt_misc binfmt_misc "$binfmt"
  fi
  [ -e "$binfmt/qemu-i386" ] && $sudo sh -c "echo -1 >'$binfmt/qemu-i386'"
  # Flag F opens the interpreter now, so that it also serves programs in other mount namespaces
  # (a chroot); the magic and mask are those of an i386 ELF executable or shared object.
  printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386:F' |
    $sudo tee "$binfmt/register" >/dev/null
}

if emulation_registered && wine32_starts; then
  echo emulated
elif wine32_starts; then
  echo native
else
  {
    install_qemu && register_qemu
  } >&2 || echo "wine32.sh: could not set up qemu for 32-bit programs" >&2
  if emulation_registered && wine32_starts; then echo emulated; else echo none; fi
fi
