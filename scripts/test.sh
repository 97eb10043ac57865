#!/usr/bin/env bash
# Installs what is missing, then runs every test:
#   1. the formatting check (every source on the repository's .clang-format);
#   2. the whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. a small program built against the engine, installed and as a subdirectory;
#   4. the threaded code (HTTP client, texture loader) built with ThreadSanitizer;
#   5. a one-minute fuzzing run of the image decoder;
#   6. a twenty-second fuzzing run of the web view's page reader.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)

echo "== Formatting"
bash scripts/check-format.sh

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Check -DLARK_SANITIZE=ON >/dev/null
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan -j "$jobs" --output-on-failure

echo "== The engine as a library"
bash scripts/test-package.sh

echo "== ThreadSanitizer"
bash scripts/tsan.sh

echo "== Fuzzing the image decoder"
bash scripts/fuzz-image.sh

echo "== Fuzzing the page reader"
bash scripts/fuzz-page.sh
