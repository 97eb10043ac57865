#!/usr/bin/env bash
# The program's CPU share while the user does nothing, as the user runs it:
# a release build against the demo city, once without a display (SDL's
# off-screen driver) and once in a window under Xvfb, where xdotool drives
# it from screen to screen like a mouse. On each screen, once it has settled,
# the share of one core the process used (all its threads, user and system
# time from /proc/<pid>/stat) over IDLE_SECONDS (default 10).
#
# Usage: bench/idle-cpu.sh [SOURCE_TREE]
#   SOURCE_TREE: the tree to build and measure (default: this one). To
#   compare with the main branch, measure an export of it as well:
#     git archive main | tar -x -C /tmp/main-tree && bench/idle-cpu.sh /tmp/main-tree
# IDLE_KEEP_SHOTS=DIR keeps a picture of each X11 screen there (needs xwd and
# ImageMagick's convert).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
tree=$(cd "${1:-$here}" && pwd)
seconds=${IDLE_SECONDS:-10}
settle=${IDLE_SETTLE:-5}
# When the intro is measured, in seconds after the start: on its last slide,
# once the start-up work (fonts, pictures) is done.
intro_at=${IDLE_INTRO_AT:-4.2}
build=$tree/build/release

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || {
    echo "idle-cpu: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  }
done

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# A warning of the optimiser is no reason to measure nothing.
cmake -S "$tree" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLARK_BUILD_TESTS=OFF -DLARK_WARNINGS_AS_ERRORS=OFF \
  "${launcher[@]}" >/dev/null
cmake --build "$build" -j "${IDLE_JOBS:-3}" --target vallorin vallorin-demo-city >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# The demo city on a free port (its first line names it).
"$build/demo/vallorin-demo-city" --port 0 >"$work/city.log" 2>&1 &
pids+=($!)
port=""
for _ in $(seq 1 200); do
  port=$(sed -n 's|.*listening on http://127\.0\.0\.1:\([0-9]\+\).*|\1|p' "$work/city.log" | head -n 1)
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || {
  echo "idle-cpu: the demo city did not start" >&2
  exit 1
}
export VALLORIN_CAMERA_SERVER="http://127.0.0.1:$port"
export VALLORIN_WEATHER_SERVER="http://127.0.0.1:$port"

# The CPU share (per cent of one core) of a process over $1 seconds.
cpu_share() {
  local pid=$1 span=$2 hz t0 t1
  hz=$(getconf CLK_TCK)
  # Fields 14 and 15 (user and system ticks), after the command's parentheses.
  t0=$(sed 's/^.*) //' "/proc/$pid/stat" | awk '{print $12 + $13}')
  sleep "$span"
  t1=$(sed 's/^.*) //' "/proc/$pid/stat" | awk '{print $12 + $13}')
  awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s="$span" 'BEGIN { printf "%.1f", (b - a) / hz / s * 100 }'
}

report() {
  printf '%-9s %-34s %6s %% of a core\n' "$1" "$2" "$3"
}

start_program() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  LARK_WRITABLE_DIR="$work/$name" "$build/vallorin" "$@" >"$work/$name.log" 2>&1 &
  program=$!
  started=$(date +%s.%N)
  pids+=("$program")
}

# Sleeps until $1 seconds after the program started.
until_second() {
  local left
  left=$(awk -v s="$started" -v t="$1" -v now="$(date +%s.%N)" 'BEGIN { d = s + t - now; print (d > 0 ? d : 0) }')
  sleep "$left"
}

stop_program() {
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
}

shot() {
  if [ -n "${IDLE_KEEP_SHOTS:-}" ]; then
    mkdir -p "$IDLE_KEEP_SHOTS"
    xwd -root -silent | convert xwd:- -crop 320x568+0+0 "$IDLE_KEEP_SHOTS/$1.png"
  fi
}

echo "idle CPU of $tree ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"

# The intro shows its three slides 2 s each, then the main screen comes by
# itself. The intro is measured between its slide changes over 1.5 s from
# $intro_at on (the clock starts with the process, so the window is only
# roughly placed); the rest over $seconds.

# Headless: the intro and the main screen (nothing can tap there).
start_program headless --headless
until_second "$intro_at"
report headless "intro, between slide changes" "$(cpu_share "$program" 1.5)"
until_second "$((6 + settle))"
report headless "main screen, quality dialog shown" "$(cpu_share "$program" "$seconds")"
stop_program

# Under Xvfb: a 320 x 568 window, driven by xdotool in its points.
Xvfb -displayfd 3 -screen 0 640x1136x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 1 200); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
export DISPLAY=":$(cat "$work/display")"
start_program x11
window=""
for _ in $(seq 1 100); do
  window=$(xdotool search --pid "$program" 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || {
  echo "idle-cpu: the program's window did not appear" >&2
  exit 1
}
xdotool windowmove "$window" 0 0
click() {
  xdotool mousemove --window "$window" "$1" "$2" click 1
}

until_second "$intro_at"
report x11 "intro, between slide changes" "$(cpu_share "$program" 1.5)"
shot intro
# A first start asks for the picture quality in a dialog over the main screen.
until_second "$((6 + settle))"
shot dialog
report x11 "main screen, quality dialog shown" "$(cpu_share "$program" "$seconds")"
# Low quality: the dialog goes.
click 230 518
sleep "$settle"
shot main
report x11 "main screen" "$(cpu_share "$program" "$seconds")"
# The first camera's play button: the video screen with its live stream.
click 297 338
sleep "$settle"
shot video
report x11 "video screen" "$(cpu_share "$program" "$seconds")"
stop_program
