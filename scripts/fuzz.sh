#!/usr/bin/env bash
# Fuzzes one of the parsers of outside data with clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer (built in build/fuzz):
#
#   scripts/fuzz.sh image [SECONDS]   the image decoder (tests/fuzz/ImageFuzz.cpp), 60 s
#   scripts/fuzz.sh font [SECONDS]    the bitmap-font descriptor parser (BMFontFuzz.cpp), 30 s
#   scripts/fuzz.sh page [SECONDS]    the web view's page reader (PageFuzz.cpp), 20 s
#
# Exits non-zero on a finding (crash, leak, undefined behaviour, timeout or
# memory blow-up); the input that caused it is left in build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:?usage: scripts/fuzz.sh image|font|page [SECONDS]}
extra=()
case "$target" in
  image) seconds=60; seeds=(tests/data/images tests/data/images/hostile tests/data/images/compressed) ;;
  font) seconds=30; seeds=(tests/data/fonts) ;;
  page) seconds=20; seeds=(tests/data/pages); extra=(-timeout=10 -max_len=65536) ;;
  *) echo "scripts/fuzz.sh: no fuzz target \"$target\"" >&2; exit 2 ;;
esac
seconds=${2:-$seconds}

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Check -DLARK_FUZZ=ON \
  -DLARK_WARNINGS_AS_ERRORS="${LARK_WARNINGS_AS_ERRORS:-OFF}" >/dev/null
cmake --build build/fuzz --target "lark_${target}_fuzz" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-4}"

corpus=build/fuzz/corpus/$target
findings=build/fuzz/findings
mkdir -p "$corpus" "$findings"

# The first folder collects what the run discovers; the seeds are read only.
# Standard output is closed: the parsers' log lines would drown the report.
"build/fuzz/tests/fuzz/lark_${target}_fuzz" \
  -max_total_time="$seconds" \
  -timeout=20 \
  -rss_limit_mb=2048 \
  -close_fd_mask=1 \
  -print_final_stats=1 \
  -artifact_prefix="$findings/" \
  "${extra[@]}" \
  "$corpus" "${seeds[@]}"
