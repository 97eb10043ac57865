#!/usr/bin/env bash
# Installs what is missing, then runs every test:
#   1. the formatting check (every source on the repository's .clang-format);
#   2. fuzzing runs: a minute of the image decoder, half a minute of the
#      bitmap-font descriptor parser, twenty seconds of the page reader;
#   3. the optimised build (Release, tests and benchmarks included) in
#      build/optimised, as a user builds it: the optimiser's warnings show
#      there, and the engine's core, rendering, scene and widget tests run on
#      it (nodes come from their own memory area there, which the sanitizer
#      builds leave to the heap so that they can watch each node);
#   4. a small program built against the engine, installed (from that build)
#      and as a subdirectory;
#   5. the threaded code (HTTP client, texture loader, the application's HTTP
#      front) built with ThreadSanitizer;
#   6. the whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer,
#      each test program whole in one process, then each test on its own
#      through ctest, last, so that its summary closes the output.
# Each build builds only what its step runs, with CMAKE_BUILD_PARALLEL_LEVEL
# jobs when it is set (every core otherwise), and as many test programs or
# tests run at once. Warnings are errors when
# LARK_WARNINGS_AS_ERRORS=ON is in the environment (CI sets it).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# How many jobs build and test at once: CMAKE_BUILD_PARALLEL_LEVEL when set
# (the scripts run here read it too), else every core.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
werror=${LARK_WARNINGS_AS_ERRORS:-OFF}

echo "== Formatting"
bash scripts/check-format.sh

echo "== Fuzzing the image decoder"
bash scripts/fuzz.sh image

echo "== Fuzzing the bitmap-font descriptor parser"
bash scripts/fuzz.sh font

echo "== Fuzzing the page reader"
bash scripts/fuzz.sh page

echo "== The optimised build"
cmake -S . -B build/optimised -G Ninja -DCMAKE_BUILD_TYPE=Release -DLARK_WARNINGS_AS_ERRORS="$werror" >/dev/null
cmake --build build/optimised -j "$jobs"
optimised=build/optimised/test-output
mkdir -p "$optimised"
for part in core rendering scene widgets; do
  log="$optimised/lark_tests_$part.log"
  if SDL_VIDEODRIVER=offscreen timeout 1200 "build/optimised/tests/lark_tests_$part" >"$log" 2>&1; then
    echo "lark_tests_$part optimised: $(grep -m1 '^\[  PASSED  \]' "$log")"
  else
    echo "lark_tests_$part optimised: FAILED (the end of $log follows)"
    tail -n 80 "$log"
    exit 1
  fi
done

echo "== The engine as a library"
bash scripts/test-package.sh build/optimised

echo "== ThreadSanitizer"
bash scripts/tsan.sh

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Check -DLARK_SANITIZE=ON -DLARK_WARNINGS_AS_ERRORS="$werror" >/dev/null
cmake --build build/asan -j "$jobs" --target lark_test_programs
# Each test program whole, in one process, as a developer runs it
# (scripts/run-whole.sh, as many at once as the builds take).
bash scripts/run-whole.sh build/asan
ctest --test-dir build/asan -j "$jobs" --output-on-failure
