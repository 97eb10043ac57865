#!/usr/bin/env bash
# Fuzzes the image decoder: builds tests/fuzz/ImageFuzz.cpp with clang,
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in build/fuzz and
# runs it for 60 seconds, seeded with the image fixtures. Exits non-zero on a
# finding (crash, leak, undefined behaviour, timeout or memory blow-up); the
# input that caused it is left in build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Check -DLARK_FUZZ=ON >/dev/null
cmake --build build/fuzz --target lark_image_fuzz -j 4

corpus=build/fuzz/corpus/image
findings=build/fuzz/findings
mkdir -p "$corpus" "$findings"

# The first folder collects what the run discovers; the fixtures are read only.
# Standard output is closed: the decoders' log lines would drown the report.
build/fuzz/tests/fuzz/lark_image_fuzz \
  -max_total_time=60 \
  -timeout=20 \
  -rss_limit_mb=2048 \
  -close_fd_mask=1 \
  -print_final_stats=1 \
  -artifact_prefix="$findings/" \
  "$corpus" tests/data/images tests/data/images/hostile tests/data/images/compressed
