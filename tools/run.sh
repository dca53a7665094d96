#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and renders a short
# phrase to out/phrase.wav.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh release
mkdir -p out
if [ -x build/release/stage/tools/render-phrase ]; then
  build/release/stage/tools/render-phrase out/phrase.wav
else
  build/release/tools/demo/orvanel-demo out/phrase.wav
fi
echo "Wrote out/phrase.wav"
