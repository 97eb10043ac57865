#!/usr/bin/env bash
# Fuzzes the web view's page reader: builds tests/fuzz/PageFuzz.cpp with clang,
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in build/fuzz and
# runs it for 20 seconds, seeded with the page fixtures. Exits non-zero on a
# finding (crash, leak, undefined behaviour, timeout or memory blow-up); the
# input that caused it is left in build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Check -DLARK_FUZZ=ON >/dev/null
cmake --build build/fuzz --target lark_page_fuzz -j 4

corpus=build/fuzz/corpus/page
findings=build/fuzz/findings
mkdir -p "$corpus" "$findings"

# The first folder collects what the run discovers; the fixtures are read only.
build/fuzz/tests/fuzz/lark_page_fuzz \
  -max_total_time=20 \
  -timeout=10 \
  -rss_limit_mb=2048 \
  -max_len=65536 \
  -close_fd_mask=1 \
  -print_final_stats=1 \
  -artifact_prefix="$findings/" \
  "$corpus" tests/data/pages
