#!/usr/bin/env bash
# Installs every Debian package the build, the editor and the tests need.
# Quick when everything is already there: apt is only called for what is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ ccache pkg-config git python3
  lld  # the linker of the build (much faster than GNU ld on the test programs)
  qt6-base-dev qt6-svg-dev qt6-multimedia-dev qt6-image-formats-plugins libqt6svg6
  qt6-translations-l10n  # Qt's own dialog texts in the interface language (qtbase_ja.qm)
  libgl-dev libvulkan-dev mesa-vulkan-drivers vulkan-tools
  glslang-tools glslang-dev libshaderc-dev spirv-tools spirv-headers libspirv-cross-c-shared-dev vulkan-validationlayers
  libavcodec-dev libavformat-dev libswresample-dev libswscale-dev libavutil-dev
  libfreetype-dev libharfbuzz-dev libfontconfig-dev librsvg2-dev libcairo2-dev
  liblua5.1-0 libluajit-5.1-2 liblua5.1-0-dev
  lua5.1 luajit  # the stock programs the script states' answers are compared with
  libboost-math-dev libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk fonts-dejavu-core fonts-noto-color-emoji
  xvfb xauth
  openbox  # the window manager of the X11 runs: frames and places windows as a desktop does
  libxcb1-dev  # the window manager's frame announcements are read through xcb
  x11-utils  # xprop: the test of the virtual screen reads and writes its root window
  locales  # the decimal-comma locale of the locale-safety tests
  pulseaudio  # a private sound server for the tests of the device output
  ffmpeg  # ffprobe and ffmpeg read the exported files back in the export tests
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Files must be written alike under every locale; the tests write them under
# a decimal-comma locale too.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
