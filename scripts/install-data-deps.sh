#!/usr/bin/env bash
# Installs what the labelled-song generator renders with: fluidsynth and the General MIDI
# soundfonts it trains (FluidR3, FluidR3Mono, TimGM6mb) and validates (MuseScore General) on.
# Idempotent and quiet: does nothing when all packages are present.
set -euo pipefail

packages=(
  fluidsynth
  fluid-soundfont-gm
  fluidr3mono-gm-soundfont
  timgm6mb-soundfont
  musescore-general-soundfont
  python3-numpy python3-scipy
)

"$(dirname "$0")/apt-ensure.sh" "${packages[@]}"
