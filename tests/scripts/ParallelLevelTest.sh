#!/usr/bin/env bash
# The formatting check and the whole runs of the test programs take as many
# jobs at once as CMAKE_BUILD_PARALLEL_LEVEL says, every core when it is not
# set: a stand-in xargs, first on PATH, notes how many it is asked to run at
# once and hands on to the real one. A stand-in clang-format finds every file
# formatted but the check's own off-format one, and two stand-in test
# programs pass. Usage: ParallelLevelTest.sh REPOSITORY
set -euo pipefail
repository=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mkdir -p "$scratch/bin" "$scratch/tree/tests"
real_xargs=$(command -v xargs)
cat >"$scratch/bin/xargs" <<EOF
#!/usr/bin/env bash
previous=""
for argument in "\$@"; do
  if [ "\$previous" = -P ]; then
    echo "\$argument" >>"$scratch/levels"
  fi
  previous=\$argument
done
exec "$real_xargs" "\$@"
EOF
cat >"$scratch/bin/clang-format" <<'EOF'
#!/usr/bin/env bash
for argument in "$@"; do
  case "$argument" in
  *OffFormat.cpp) exit 1 ;;
  esac
done
EOF
for name in lark_tests_one lark_tests_two; do
  printf '#!/bin/sh\necho "[  PASSED  ] 1 test."\n' >"$scratch/tree/tests/$name"
done
chmod +x "$scratch/bin/"* "$scratch/tree/tests/"*

failed=0
# "" leaves the setting out.
for level in 1 3 ""; do
  expected=${level:-$(nproc)}
  for run in "bash scripts/check-format.sh" "bash scripts/run-whole.sh $scratch/tree"; do
    : >"$scratch/levels"
    if [ -n "$level" ]; then
      setting=(env CMAKE_BUILD_PARALLEL_LEVEL="$level")
    else
      setting=(env -u CMAKE_BUILD_PARALLEL_LEVEL)
    fi
    if ! (cd "$repository" && PATH="$scratch/bin:$PATH" "${setting[@]}" $run >"$scratch/output" 2>&1); then
      echo "FAIL: $run with the setting '${level}' failed:"
      cat "$scratch/output"
      failed=1
      continue
    fi
    levels=$(sort -u "$scratch/levels" | tr '\n' ' ')
    if [ "$levels" != "$expected " ]; then
      echo "FAIL: $run with the setting '${level}' ran ${levels:-no xargs} at once, not $expected"
      failed=1
    fi
  done
done
exit $failed
