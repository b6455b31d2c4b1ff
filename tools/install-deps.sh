#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Idempotent: when everything is already there it returns at once.
set -euo pipefail

packages=(
  cmake make g++ clang-14 libclang-rt-14-dev
  gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix binutils-mingw-w64-i686 libz-mingw-w64-dev
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
  wine wine32:i386 wine64 fonts-wine xvfb xauth
  googletest gettext zlib1g-dev libssl-dev
  nginx-light tinyproxy-bin
  zip unzip p7zip-full 7zip libarchive-tools openjdk-17-jdk-headless python3 curl procps ca-certificates
  osslsigncode openssl locales
  debootstrap git
)

sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo

# The TLS tests and the HTTPS demo reach their local servers as "localhost", the name their
# certificates carry. A bare root (debootstrap) has no /etc/hosts to say where that is.
if ! getent hosts localhost >/dev/null; then
  echo "adding localhost to /etc/hosts"
  printf '127.0.0.1\tlocalhost\n' | $sudo tee -a /etc/hosts >/dev/null
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
$sudo dpkg --add-architecture i386
# Packages must not start their system services (nginx would take port 80): the tests start
# their own servers on free loopback ports.
policy=/usr/sbin/policy-rc.d
created_policy=0
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
  $sudo chmod 755 "$policy"; created_policy=1
fi
trap '[ $created_policy = 1 ] && $sudo rm -f "$policy"' EXIT
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
