#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# As root it runs apt-get; otherwise it prints the command and stops.
# Packages named as arguments are needed too (the virtual machine test's).
set -euo pipefail
packages=(build-essential cmake ninja-build libncurses-dev libgtest-dev tmux libcli11-dev scdoc lintian
  python3 python3-pyvisa python3-pyvisa-py python3-pymeasure lxi-tools libplplot-dev plplot-driver-cairo libpng-dev)
packages+=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q "${missing[@]}"
else
  echo "adc786 needs these Debian packages: ${missing[*]}" >&2
  echo "install them with:  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
