#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Quorvalen need.
# Does nothing when everything is already installed.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  libimgui-dev libglfw3-dev libgl-dev libgl1-mesa-dri xvfb xauth x11-apps xdotool
  libsqlcipher-dev libsqlite3-dev libsodium-dev libzstd-dev libcurl4-openssl-dev
  nlohmann-json3-dev libspdlog-dev libfmt-dev libzip-dev libstb-dev libpng-dev libjpeg62-turbo-dev
  librsvg2-dev libcairo2-dev libfreetype-dev libgif-dev libicu-dev
  fonts-dejavu-core fonts-dejavu-extra fonts-liberation2 fonts-roboto-unhinted
  fonts-open-sans fonts-lato fonts-noto-core fonts-comic-neue fonts-dancingscript fonts-kaushanscript
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev ffmpeg
  libx11-dev libx11-xcb-dev libxext-dev libxrandr-dev libxfixes-dev libxft-dev libsecret-1-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  zenity imagemagick unzip
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
