#!/usr/bin/env bash
# Builds the rendering tests with ThreadSanitizer and runs the texture cache's
# tests, whose asynchronous loads cross the loader thread. Any data race or
# other ThreadSanitizer report fails the run (halt_on_error is set for every test).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLARK_TSAN=ON >/dev/null
cmake --build build/tsan -j "$jobs" --target lark_tests_rendering
ctest --test-dir build/tsan -j "$jobs" --output-on-failure --no-tests=error -R '^TextureCache'
