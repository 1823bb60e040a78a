#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and trains with.
# Idempotent and quiet: does nothing when all packages are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  libeigen3-dev nlohmann-json3-dev libfplus-dev
  libsndfile1-dev
  libfftw3-dev libsamplerate0-dev
  python3-numpy python3-scipy python3-soundfile python3-torch libopenblas0-openmp python3-mir-eval
  juce-modules-source libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev
  libxinerama-dev libxcursor-dev libxext-dev libcurl4-openssl-dev libgl-dev
  libpng-dev libjpeg-dev libflac-dev libvorbis-dev libogg-dev zlib1g-dev
  xvfb xdotool x11-utils imagemagick
)

"$(dirname "$0")/apt-ensure.sh" "${packages[@]}"
