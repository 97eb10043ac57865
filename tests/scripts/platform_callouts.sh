#!/usr/bin/env bash
# Lists the interfaces through which the platform layer (lark/platform) calls
# out to code that is not its own, one member a line, as the platform's
# hostile call-out test (tests/platform/PlatformCallOutsTest.cpp) must cover
# them:
#   - every callback type a platform header declares
#     ("using Name = std::function<...>"): "Class::Name";
#   - every virtual member of a delegate class a platform header declares (a
#     class whose name ends in "Delegate", nested ones named with their
#     outer class): "Class::member";
#   - every member of the text-input delegate that the platform reaches
#     through the text-input dispatcher (a call of dispatchX in a platform
#     source reaches IMEDelegate's x): "IMEDelegate::member".
#
#     tests/scripts/platform_callouts.sh [source folder]
#     tests/scripts/platform_callouts.sh --call-sites [source folder]
#
# The folder is the project's (the current folder when none is given). The
# list is sorted; the script fails when a dispatcher call reaches no virtual
# member of the text-input delegate.
#
# With --call-sites it lists instead where the platform's sources call out
# (a callback or delegate called, an event or notice dispatched, the
# director's frame run, the device turned, a run loop refreshed), each as
# "file:line function: code", for a review of what each call holds.
set -euo pipefail

if [ "${1:-}" = "--call-sites" ]; then
    root="${2:-.}"
    perl -ne '
        $function = "" if $. == 1;
        # A definition starts at the line start: a type, then the name.
        $function = $1 if /^[A-Za-z][^;=]*?\b((?:\w+::)*~?\w+)\(/ && !/;\s*$/;
        if (/\b(?:callback|handler|observer|function|hook)\(|_?delegate->|\(delegate->\*|->touch\(|->wheel\(|
              ->refresh\(\)|dispatch(?:Event|Keyboard\w+|InsertText|DeleteBackward)\(|->drawFrame\(\)|
              ->mainLoop\(\)|setOrientation\(\w|handleTouches\w+\(|services\.\w+\(|logListener\(\)\(|
              applicationDidFinishLaunching\(\)|onPlayEvent\(|->run\(\)/x && /^\s/ && !/^\s*\/\//) {
            s/^\s+//;
            print "$ARGV:$. $function: $_";
        }
        close ARGV if eof;
    ' "$root"/lark/platform/*.cpp
    exit 0
fi

root="${1:-.}"
platform="$root/lark/platform"
ime="$root/lark/scene/IMEDelegate.h"

{
    for header in "$platform"/*.h; do
        class="$(basename "$header" .h)"
        # Callback types.
        grep -oP '^\s*using \K\w+(?= = std::function<)' "$header" | sed "s/^/$class::/" || true
        # Virtual members of delegate classes, outer and nested (a nested
        # class is indented one level).
        perl -ne '
            if (/^( *)(?:class|struct) (\w+)\b(?!;)/) {
                if ($1 eq "") { $outer = $2; $current = $2; } else { $current = "$outer\::$2"; }
                $delegate = $2 =~ /Delegate$/;
                next;
            }
            print "$current\::$1\n" if $delegate && /^\s*virtual\b(?!.*~)[^(]*\b(\w+)\(/;
        ' "$header"
    done
    # The text-input delegate's members the platform reaches.
    for call in $(grep -ohP '\bdispatch\K(InsertText|DeleteBackward|Keyboard\w+)(?=\()' "$platform"/*.cpp | sort -u); do
        member="$(tr '[:upper:]' '[:lower:]' <<<"${call:0:1}")${call:1}"
        if ! grep -qP "^\s*virtual [^(]*\b$member\(" "$ime"; then
            echo "platform_callouts: dispatch$call reaches no virtual member of IMEDelegate" >&2
            exit 1
        fi
        echo "IMEDelegate::$member"
    done
} | sort -u
