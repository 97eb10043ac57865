#!/usr/bin/env bash
# Builds a small program that uses the engine as a library, both ways other
# projects do: find_package(lark) after `cmake --install`, and
# add_subdirectory on the sources; each program must run.
#
#   scripts/test-package.sh [TREE]
#
# TREE is a configured build tree of the engine without sanitizers (the test
# script passes its optimised tree, already built): its engine is installed
# into a temporary prefix. Without one the script configures build/package-engine
# (Release, no tests). The add_subdirectory program is built in
# build/package-subdirectory with the tree's build type and warning flags: at
# the same depth as the tree, so that the compiler cache (when installed)
# gives it the tree's objects of the engine instead of compiling them again.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${LARK_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}
werror=${LARK_WARNINGS_AS_ERRORS:-OFF}

tree=${1:-}
if [ -z "$tree" ]; then
  tree=build/package-engine
  cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLARK_BUILD_TESTS=OFF \
    -DLARK_WARNINGS_AS_ERRORS="$werror" >/dev/null
fi
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$tree/CMakeCache.txt"; }
build_type=$(cache_value CMAKE_BUILD_TYPE)
for option in LARK_SANITIZE LARK_TSAN LARK_FUZZ; do
  if [ "$(cache_value "$option")" = ON ]; then
    echo "scripts/test-package.sh: $tree is built with $option; the package needs a tree without sanitizers" >&2
    exit 2
  fi
done

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # As the project's own trees hash their paths: relative to the checkout.
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
fi

work=$(mktemp -d)
subdirectory=build/package-subdirectory
trap 'rm -rf "$work" "$subdirectory"' EXIT

echo "-- the engine of $tree ($build_type), installed"
cmake --build "$tree" -j "$jobs" --target lark >/dev/null
cmake --install "$tree" --prefix "$work/prefix" >/dev/null

echo "-- a program using it through find_package(lark)"
cmake -S tests/package/consumer -B "$work/installed" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" \
  -DCMAKE_PREFIX_PATH="$work/prefix" "${launcher[@]}" >/dev/null
cmake --build "$work/installed" -j "$jobs" >/dev/null
"$work/installed/lark_consumer" "$work/installed.png"

echo "-- a program using it through add_subdirectory"
rm -rf "$subdirectory"
cmake -S tests/package/consumer -B "$subdirectory" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" \
  -DLARK_SOURCE_DIR="$root" -DLARK_WARNINGS_AS_ERRORS="$(cache_value LARK_WARNINGS_AS_ERRORS)" \
  "${launcher[@]}" >/dev/null
cmake --build "$subdirectory" -j "$jobs" >/dev/null
"$subdirectory/lark_consumer" "$work/subdirectory.png"
