#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demo need.
# Packages already installed are skipped; the package lists are refreshed only
# when something is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev libmuparser-dev python3-matplotlib
  libudunits2-dev
  libproj-dev proj-data proj-bin
  libnetcdf-dev netcdf-bin python3-xarray python3-netcdf4 python3-numpy cdo gdal-bin
  octave liboctave-dev octave-netcdf
  locales
  qt6-base-dev xvfb xauth fonts-dejavu-core x11-apps
  python3-dev pybind11-dev python3-pybind11 python3-pytest python3-dask python3-distributed
)

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A locale with a decimal comma, for the tests that check that number texts do
# not follow the process locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
