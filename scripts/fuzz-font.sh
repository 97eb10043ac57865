#!/usr/bin/env bash
# Fuzzes the bitmap-font descriptor parser: builds tests/fuzz/BMFontFuzz.cpp
# with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in
# build/fuzz and runs it for 30 seconds (or the seconds given), seeded with the
# descriptor fixtures. Exits non-zero on a finding (crash, leak, undefined
# behaviour, timeout or memory blow-up); the input that caused it is left in
# build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Check -DLARK_FUZZ=ON >/dev/null
cmake --build build/fuzz --target lark_font_fuzz -j 4

corpus=build/fuzz/corpus/font
seeds=build/fuzz/seeds/font
findings=build/fuzz/findings
mkdir -p "$corpus" "$seeds" "$findings"
cp tests/data/fonts/*.fnt "$seeds/"

# The first folder collects what the run discovers; the seeds are read only.
# Standard output is closed: the parser's log lines would drown the report.
build/fuzz/tests/fuzz/lark_font_fuzz \
  -max_total_time="$seconds" \
  -timeout=20 \
  -rss_limit_mb=2048 \
  -close_fd_mask=1 \
  -print_final_stats=1 \
  -artifact_prefix="$findings/" \
  "$corpus" "$seeds"
