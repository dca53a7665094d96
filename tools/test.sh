#!/usr/bin/env bash
# Installs what is missing, builds the AddressSanitizer+UBSan and ThreadSanitizer
# configurations and runs every test in both.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=time_macros

bash tools/setup.sh asan
cmake --preset tsan >/dev/null
cmake --build --preset tsan

# Tests never touch the real home: every known folder points into a temporary tree.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
export ZENTARA_PROGRAMDATA="$scratch/programdata" ZENTARA_APPDATA="$scratch/appdata"
export ZENTARA_DOCUMENTS="$scratch/documents" ZENTARA_DESKTOP="$scratch/desktop"
mkdir -p "$HOME"

run() { if command -v xvfb-run >/dev/null; then xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; else "$@"; fi; }
run ctest --preset asan
run ctest --preset tsan
echo "All tests passed."
