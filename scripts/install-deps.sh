#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Vallorin needs.
# Idempotent: when everything is present it prints nothing and changes nothing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git python3 ccache
  clang libclang-rt-14-dev
  # the formatting check (scripts/check-format.sh)
  clang-format
  # generated fixtures and pictures (scripts/make-*.py)
  python3-pil
  # the reference ETC1 coder of the compressed-texture corpus (scripts/make-compressed-corpus.py)
  etc1tool
  # generated fixtures and pictures (scripts/make-*.py); the reference corpus's
  # writers and decoders (scripts/make-reference-corpus.py)
  python3-pil imagemagick webp optipng libtiff-tools libjpeg-turbo-progs
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # window, input, GL ES 2 through EGL (Mesa, software rendering)
  libsdl2-dev libegl-dev libgles-dev libegl1-mesa-dev libgles2-mesa-dev libgl1-mesa-dri
  xvfb xauth
  # the idle bench drives the program under Xvfb
  xdotool
  # HTTP and TLS
  libcurl4-openssl-dev ca-certificates libssl-dev
  # images, compression, hashing, JSON, hash tables, property lists
  libpng-dev libjpeg-dev libtiff-dev libwebp-dev zlib1g-dev libminizip-dev
  libxxhash-dev rapidjson-dev uthash-dev libplist-dev
  # text
  libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-liberation2 fonts-wqy-microhei
  fonts-noto-cjk
  # video
  libvlc-dev vlc-plugin-base
  # the demo city's HTTP server; its live streams and the video tests' test
  # stream are made with ffmpeg
  libcpp-httplib-dev ffmpeg
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

# As root apt-get runs directly (sudo is often absent there); otherwise through sudo.
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps: missing packages: ${missing[*]}" >&2
    echo "install-deps: run as root, or install sudo" >&2
    exit 1
  fi
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
