#!/usr/bin/env bash
# The virtual members of the widget classes, read from their headers: every
# member that a class declares "virtual" or marks "override", as
# "Class::member", one a line, sorted (overloads once). With --calls, each
# member is followed by the lines of the widget sources that call it, the
# places to look at when a member is a call out to a subclass.
# Usage: widget_members.sh [--calls] [HEADER...]
#   (default: every header of lark/widgets; run from anywhere)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

calls=0
if [ "${1:-}" = "--calls" ]; then
  calls=1
  shift
fi
if [ "$#" -eq 0 ]; then
  set -- "$root"/lark/widgets/*.h
fi

members() {
  # A declaration is read whole (it may run over lines) up to its ";" or
  # "{"; the class is the one whose body it stands in.
  awk '
    function flush(   text, name) {
      text = decl
      decl = ""
      if (cls == "" || text !~ /(^|[^A-Za-z_])(virtual|override)([^A-Za-z_]|$)/) {
        return
      }
      if (text ~ /~/ || text ~ /operator/) {
        return
      }
      sub(/\(.*/, "", text)
      n = split(text, words, /[^A-Za-z0-9_]+/)
      name = ""
      for (i = n; i >= 1 && name == ""; --i) {
        name = words[i]
      }
      if (name != "") {
        print cls "::" name
      }
    }
    FNR == 1 { cls = ""; depth = 0; decl = ""; classDepth = -1 }
    {
      line = $0
      sub(/\/\/.*/, "", line)
      if (line ~ /^[ \t]*(class|struct)[ \t]+[A-Za-z_][A-Za-z0-9_]*/ && line !~ /;[ \t]*$/) {
        header = line
        sub(/^[ \t]*(class|struct)[ \t]+/, "", header)
        sub(/[^A-Za-z0-9_].*/, "", header)
        cls = header
        classDepth = depth
        decl = ""
      } else if (cls != "" && depth == classDepth + 1 && line !~ /^[ \t]*(public|protected|private):/) {
        decl = decl " " line
        if (line ~ /[;{]/) {
          flush()
        }
      }
      opened = gsub(/\{/, "{", line)
      closed = gsub(/\}/, "}", line)
      depth += opened - closed
      if (cls != "" && depth <= classDepth) {
        cls = ""
        classDepth = -1
      }
    }
  ' "$@" | sort -u
}

if [ "$calls" -eq 0 ]; then
  members "$@"
  exit 0
fi

members "$@" | while read -r member; do
  name=${member##*::}
  echo "$member"
  (cd "$root" && grep -nE "(^|[^A-Za-z0-9_:~])${name}\(" lark/widgets/*.cpp |
    grep -vE "^[^:]+:[0-9]+:[A-Za-z].*::${name}\(" || true) | sed 's/^/    /'
done
