#!/usr/bin/env bash
# Builds the tests of the engine's threaded code with ThreadSanitizer and runs
# them: the HTTP client (worker and per-request threads) and the texture
# cache (its asynchronous loader), the application's HTTP front and its
# advertising page's web view over them (against the demo city), and the
# settings file's writer thread (DataManagerTest). HttpClient
# takes in the exit programs (HttpClientExit: leaving with requests in flight
# and after the client was destroyed, with requests refused, stalled, in a
# name lookup that never answers or held inside the TLS library, run many
# times as child processes). Any report fails the run (halt_on_error is set
# for every test).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
[ "$jobs" -gt 4 ] && jobs=4

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Check -DLARK_TSAN=ON \
  -DLARK_WARNINGS_AS_ERRORS="${LARK_WARNINGS_AS_ERRORS:-OFF}" >/dev/null
cmake --build build/tsan -j "$jobs" --target lark_tests_network lark_tests_rendering lark_tests_app
ctest --test-dir build/tsan -j "$jobs" --output-on-failure --no-tests=error \
  -R '^(HttpAsynConnection|HttpClient|DirectorEndsDuringRequests|CookieJar|TextureCache|XHttpTest|WayfenAdLayerTest|XDrawNodeTest|XDrawNodeFullPhone|DataManagerTest)'
