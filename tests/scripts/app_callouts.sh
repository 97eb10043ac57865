#!/usr/bin/env bash
# The application's own call-out members: every virtual member that a class
# or interface of Classes/ declares (an override of the engine's, a
# destructor and an initialiser, which create runs once before anyone holds
# the object, are left out), one "Class::member" a line.
#
#   app_callouts.sh CLASSES            lists them
#   app_callouts.sh CLASSES --check T  fails unless the test source T names
#                                      exactly those, each as "Class::member"
#                                      in its tables of members played and
#                                      not played
set -euo pipefail

list() {
  find "$1" -name '*.h' | sort | while read -r header; do
    awk '
      /^(class|struct) [A-Za-z_][A-Za-z0-9_]*/ {
        name = $2
        sub(/[^A-Za-z0-9_].*$/, "", name)
        current = name
      }
      /virtual / && !/~/ && !/override/ {
        line = $0
        sub(/\(.*$/, "", line)
        n = split(line, words, /[^A-Za-z0-9_]+/)
        member = words[n]
        if (member !~ /^init/ && current != "") {
          print current "::" member
        }
      }
    ' "$header"
  done | sort -u
}

classes=$1
if [ "${2:-}" != "--check" ]; then
  list "$classes"
  exit 0
fi

test_source=$3
declared=$(list "$classes")
named=$(awk '/^const char\* const k(Played|NotPlayed)\[\] = \{/ { inside = 1; next } inside && /^\};/ { inside = 0 } inside' \
  "$test_source" | grep -o '"[A-Za-z0-9_]*::[A-Za-z0-9_]*"' | tr -d '"' | sort -u)
if [ -z "$declared" ]; then
  echo "FAIL: no virtual member found under $classes"
  exit 1
fi
status=0
while read -r member; do
  if ! grep -qxF "$member" <<<"$named"; then
    echo "FAIL: $member is declared in Classes/ but $test_source neither plays it nor says why not"
    status=1
  fi
done <<<"$declared"
while read -r member; do
  if [ -n "$member" ] && ! grep -qxF "$member" <<<"$declared"; then
    echo "FAIL: $test_source names $member, which no header of Classes/ declares"
    status=1
  fi
done <<<"$named"
if [ "$status" -eq 0 ]; then
  echo "$(wc -l <<<"$declared") members, each played or set aside with its reason"
fi
exit "$status"
