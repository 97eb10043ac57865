#!/usr/bin/env bash
# The README's Layout section keeps up with the tree: it names every folder
# of the repository's top level, of the engine (lark/*) and of the application
# (Classes/*) as `folder/`, and
# every folder its list items start with exists (a nested item is inside the
# folder of the item above it). Usage: ReadmeLayoutTest.sh REPOSITORY
set -euo pipefail
cd "$1"

layout=$(awk '/^## Layout/ { inside = 1; next } /^## / { inside = 0 } inside' README.md)
if [ -z "$layout" ]; then
  echo "FAIL: README.md has no Layout section"
  exit 1
fi

missing=0
while read -r folder; do
  name=${folder##*/}
  if ! grep -qF "\`$name/\`" <<<"$layout" && ! grep -qF "\`$folder/\`" <<<"$layout"; then
    echo "FAIL: the README's Layout section does not name $folder/"
    missing=1
  fi
done < <(git ls-files | grep / | awk -F/ '{ print $1; if (($1 == "lark" || $1 == "Classes") && NF > 2) print $1 "/" $2 }' | sort -u)

# "- `folder/`: ..." and, nested below it, "  - `inner/`: ...".
while read -r folder; do
  if [ ! -d "$folder" ]; then
    echo "FAIL: the README's Layout section names $folder/, which does not exist"
    missing=1
  fi
done < <(awk '
  match($0, /^- `[^`]*\/`/) { top = substr($0, 4, RLENGTH - 5); print top; next }
  match($0, /^  +- `[^`]*\/`/) { line = $0; sub(/^ +- `/, "", line); sub(/\/`.*/, "", line); print top "/" line }
' <<<"$layout")
exit $missing
