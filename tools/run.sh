#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and renders a short phrase
# through the plug-in, hosted by the test host (tools/testhost/phrase.txt), to
# out/phrase.wav. Only when the plug-in bundle cannot be loaded does it render the same
# phrase through the engine library alone (tools/enginehost/phrase.txt), and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh release
mkdir -p out
bundle=build/release/stage/orvanel_vst3.vst3
status=0
build/release/tools/testhost/orvanel_testhost play "$bundle" tools/testhost/phrase.txt out/phrase.wav || status=$?
if [ "$status" -eq 0 ]; then
  echo "Wrote $(pwd)/out/phrase.wav (the plug-in in the test host; 48 kHz stereo float WAV)"
elif [ "$status" -eq 3 ]; then
  # Exit code 3: the bundle could not be loaded.
  echo "The plug-in could not be loaded; rendering the phrase through the engine library alone." >&2
  build/release/tools/enginehost/enginehost --script tools/enginehost/phrase.txt -e "wav out/phrase.wav"
  echo "Wrote $(pwd)/out/phrase.wav (the engine alone; 48 kHz stereo float WAV)"
else
  exit "$status"
fi
