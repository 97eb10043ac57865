#!/usr/bin/env bash
# Builds a small program that uses the engine as a library, both ways other
# projects do: find_package(lark) after `cmake --install`, and
# add_subdirectory on the sources. Debug builds without sanitizers, in a
# temporary folder that is removed afterwards; each program must run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${LARK_JOBS:-$(nproc)}

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "-- the engine, installed"
cmake -S . -B "$work/engine" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLARK_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build "$work/engine" -j "$jobs" --target lark >/dev/null
cmake --install "$work/engine" --prefix "$work/prefix" >/dev/null

echo "-- a program using it through find_package(lark)"
cmake -S tests/package/consumer -B "$work/installed" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_PREFIX_PATH="$work/prefix" "${launcher[@]}" >/dev/null
cmake --build "$work/installed" -j "$jobs" >/dev/null
"$work/installed/lark_consumer" "$work/installed.png"

echo "-- a program using it through add_subdirectory"
cmake -S tests/package/consumer -B "$work/subdirectory" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DLARK_SOURCE_DIR="$root" "${launcher[@]}" >/dev/null
cmake --build "$work/subdirectory" -j "$jobs" >/dev/null
"$work/subdirectory/lark_consumer" "$work/subdirectory.png"
