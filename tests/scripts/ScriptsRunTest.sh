#!/usr/bin/env bash
# Every script the README tells a person to run, and every script of
# scripts/, is committed with its run bit and starts with an interpreter
# line, so that `scripts/NAME` works as the README writes it.
# Usage: ScriptsRunTest.sh REPOSITORY
set -euo pipefail
cd "$1"

failed=0
while read -r script; do
  mode=$(git ls-files -s -- "$script" | awk '{ print $1 }')
  if [ -z "$mode" ]; then
    echo "FAIL: the README names $script, which is not in the repository"
    failed=1
  elif [ "$mode" != "100755" ]; then
    echo "FAIL: $script is committed without its run bit (mode $mode)"
    failed=1
  elif [ "$(head -c 2 "$script")" != "#!" ]; then
    echo "FAIL: $script has no interpreter line"
    failed=1
  fi
done < <({ grep -oE '(scripts|bench)/[A-Za-z0-9_.-]+\.(sh|py)' README.md; git ls-files 'scripts/*.sh' 'scripts/*.py'; } | sort -u)
exit $failed
