#!/bin/sh
# Installs the Debian packages velkar needs to build and test, when they are missing.
set -e
need=""
for pkg in build-essential cmake pkg-config libncurses-dev libgtest-dev libbenchmark-dev portaudio19-dev tmux sox; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need="$need $pkg"
done
if [ -n "$need" ]; then
  echo "installing:$need"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $need
fi
