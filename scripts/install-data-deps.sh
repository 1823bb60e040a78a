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

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
