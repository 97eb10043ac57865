#!/usr/bin/env bash
# Fails when a C++ source of the repository is off the format of its
# .clang-format, naming the file and the lines. It first checks itself: a
# file made off format must fail the check and its formatted twin must pass.
# Fix a failure with: clang-format -i FILE
set -euo pipefail
cd "$(dirname "$0")/.."

# As many checks at once as the builds take: CMAKE_BUILD_PARALLEL_LEVEL, or
# every core when it is not set.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

check() {
  printf '%s\0' "$@" | xargs -0 -n 40 -P "$jobs" clang-format --dry-run -Werror
}

# The self-check's files sit in the build folder, under the repository's
# .clang-format, and are not part of the sources.
scratch=build/check-format
mkdir -p "$scratch"
printf 'namespace lark {\n\nint answer(int question);\n\n} // namespace lark\n' >"$scratch/Formatted.cpp"
printf 'namespace lark {\n\nint   answer( int question ) ;\n\n} // namespace lark\n' >"$scratch/OffFormat.cpp"
if ! check "$scratch/Formatted.cpp" 2>/dev/null; then
  echo "check-format: a formatted file fails the check" >&2
  exit 1
fi
if check "$scratch/OffFormat.cpp" 2>/dev/null; then
  echo "check-format: a file off format passes the check" >&2
  exit 1
fi

mapfile -t files < <(git ls-files --cached --others --exclude-standard -- \
  '*.h' '*.hpp' '*.c' '*.cc' '*.cpp' ':!:tests/data/**')
if ! check "${files[@]}"; then
  echo "check-format: the files above are off format (clang-format -i FILE)" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files formatted"
