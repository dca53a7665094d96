#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and renders a short
# phrase through the engine library (tools/enginehost/phrase.txt) to out/phrase.wav.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh release
mkdir -p out
build/release/tools/enginehost/enginehost --script tools/enginehost/phrase.txt -e "wav out/phrase.wav"
echo "Wrote $(pwd)/out/phrase.wav (48 kHz stereo float WAV)"
