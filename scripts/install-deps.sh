#!/usr/bin/env bash
# Installs the Debian packages needed to build, test and run Zuzu.
# Idempotent: only packages that are missing are installed, so apt never
# upgrades what is already there.
set -euo pipefail

PACKAGES=(
  g++ clang libclang-rt-14-dev cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-charts-dev qt6-svg-dev qt6-webengine-dev
  qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools dpkg-dev
  libsqlite3-dev sqlite3 libpugixml-dev libespeak-ng-dev espeak-ng libasound2-dev
  fonts-wqy-microhei
  libcpp-httplib-dev libssl-dev libpq-dev postgresql
  xvfb xauth x11-utils xdotool imagemagick jwm xcompmgr trayer sox curl
  python3
  clang-format
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
