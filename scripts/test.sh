#!/usr/bin/env bash
# Installs what is missing, then runs every test:
#   1. the formatting check (every source on the repository's .clang-format);
#   2. fuzzing runs: a minute of the image decoder, half a minute of the
#      bitmap-font descriptor parser, twenty seconds of the page reader;
#   3. a small program built against the engine, installed and as a subdirectory;
#   4. the threaded code (HTTP client, texture loader, the application's HTTP
#      front) built with ThreadSanitizer;
#   5. the whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer,
#      last, so that its summary closes the output.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)

echo "== Formatting"
bash scripts/check-format.sh

echo "== Fuzzing the image decoder"
bash scripts/fuzz.sh image

echo "== Fuzzing the bitmap-font descriptor parser"
bash scripts/fuzz.sh font

echo "== Fuzzing the page reader"
bash scripts/fuzz.sh page

echo "== The engine as a library"
bash scripts/test-package.sh

echo "== ThreadSanitizer"
bash scripts/tsan.sh

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Check -DLARK_SANITIZE=ON >/dev/null
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan -j "$jobs" --output-on-failure
