#!/usr/bin/env bash
# Installs the Debian packages Orvanel needs, then configures and builds.
# Usage: tools/setup.sh [preset]   (default preset: release)
# Quick when everything is already installed: apt is only called for missing packages.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  juce-modules-source juce-tools
  libboost-dev libboost-serialization-dev libboost-filesystem-dev libboost-system-dev
  libpoco-dev libsqlite3-dev libsndfile1-dev librapidxml-dev nlohmann-json3-dev libmsgpack-cxx-dev
  libhunspell-dev libutfcpp-dev robin-map-dev libfftw3-dev
  ninja-build ccache xvfb xauth libgl1-mesa-dri mesa-utils libgtest-dev libgmock-dev libbenchmark-dev cmake g++
  sox libsndfile1 sndfile-programs python3-numpy sqlite3 unzip pkg-config
  ardour
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# ccache shared across fresh clones (JUCE's juce_core uses __DATE__).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=time_macros

preset="${1:-release}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
