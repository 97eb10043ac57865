#!/usr/bin/env bash
# Runs each test program of a build tree whole, in one process, as a
# developer runs it: no test may depend on the tests before it, nor leave
# state that breaks the next. CMAKE_BUILD_PARALLEL_LEVEL programs run at once
# (every core when it is not set); a hang is caught after 20 minutes. Each
# program's output is kept in TREE/test-output/whole/PROGRAM.log, and the end
# of a failing program's log is shown.
# Usage: run-whole.sh TREE
set -euo pipefail
tree=$1
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
whole=$tree/test-output/whole
mkdir -p "$whole"
rm -f "$whole"/*.status

# One program: its log and its exit status, side by side in $whole.
run_one() {
  local name status=0
  name=$(basename "$1")
  SDL_VIDEODRIVER=offscreen timeout 1200 "$1" >"$whole/$name.log" 2>&1 || status=$?
  echo "$status" >"$whole/$name.status"
}
export -f run_one
export whole

mapfile -t programs < <(find "$tree/tests" -maxdepth 1 -name 'lark_tests_*' -type f -executable | sort)
if [ "${#programs[@]}" -eq 0 ]; then
  echo "run-whole: no test program in $tree/tests" >&2
  exit 1
fi
printf '%s\0' "${programs[@]}" | xargs -0 -n 1 -P "$jobs" bash -c 'run_one "$1"' run_one

# Their results, in the programs' order.
failed=0
for program in "${programs[@]}"; do
  name=$(basename "$program")
  if [ "$(cat "$whole/$name.status" 2>/dev/null)" = 0 ]; then
    echo "$name whole: $(grep -m1 '^\[  PASSED  \]' "$whole/$name.log")"
  else
    echo "$name whole: FAILED (the end of $whole/$name.log follows)"
    tail -n 80 "$whole/$name.log"
    failed=1
  fi
done
exit "$failed"
