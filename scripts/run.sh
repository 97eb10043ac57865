#!/usr/bin/env bash
# Installs what is missing, builds and runs the program: in a window when
# there is a display, otherwise without one for a few seconds, leaving a
# picture of the last frame in build/release/lark.png.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLARK_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/release/samples/lark "$@"
fi
echo "No display: running without one for 300 frames."
exec build/release/samples/lark --headless --frames 300 --screenshot build/release/lark.png "$@"
