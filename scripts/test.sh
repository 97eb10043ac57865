#!/usr/bin/env bash
# Installs what is missing, then runs every test:
#   1. the whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer;
#   2. the threaded code (HTTP client, texture loader) built with ThreadSanitizer;
#   3. a one-minute fuzzing run of the image decoder.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Check -DLARK_SANITIZE=ON >/dev/null
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan -j "$jobs" --output-on-failure

echo "== ThreadSanitizer"
bash scripts/tsan.sh

echo "== Fuzzing the image decoder"
bash scripts/fuzz-image.sh
