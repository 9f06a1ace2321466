#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
# Does nothing when they are all there already.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libqt6sql6-sqlite libgl-dev
  liblcms2-dev zlib1g-dev libpng-dev libjpeg-dev libtiff-dev libgif-dev
  libopenjp2-7-dev libraw-dev libsqlite3-dev libcurl4-openssl-dev qtkeychain-qt6-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-translations-l10n fonts-wqy-microhei fonts-liberation2 fonts-dejavu-core
)
if [ "${1:-}" = "--test" ]; then
  # Independent decoders that the tests compare against, the fuzzing compiler,
  # the vips command the resampling benchmark times beside ours, a virtual X
  # server with Mesa's software OpenGL for the 3-D view's render tests, and
  # poppler's tools that read the reports' PDF files back.
  PACKAGES+=(clang libclang-rt-14-dev imagemagick python3-pil python3-numpy libtiff-tools pngcheck xvfb libvips-tools
             xauth libgl1-mesa-dri libglx-mesa0 libegl-mesa0 poppler-utils)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
