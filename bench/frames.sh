#!/usr/bin/env bash
# The frames of the interactions users meet (bench/FrameBench.cpp): builds
# the bench, its floor program and the demo city (Release, in build/bench),
# starts the demo city on a free port with a long advertising page, and runs
# the bench in a window under Xvfb (SDL's x11 driver, Mesa's software
# renderer): three rounds at each of the two screen sizes, each round with
# its floor, then the medians.
#
# Usage: bench/frames.sh [ROUNDS]
#   FRAMES_JOBS=N   build with N jobs (default 4)
#   LARK_VLC_OPTIONS  passed to libVLC (default: no audio, no user
#                     configuration, quiet; the demo streams have no sound)
# Pinned to two cores, as a loaded 2-core CI machine runs it:
#   taskset -c 0,1 bench/frames.sh
set -euo pipefail

tree=$(cd "$(dirname "$0")/.." && pwd)
build=$tree/build/bench

for tool in xvfb-run Xvfb xauth; do
  command -v "$tool" >/dev/null || {
    echo "frames: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  }
done

# A warning of the optimiser is no reason to measure nothing. (The project's
# CMake makes ccache, when installed, the compiler launcher.)
cmake -S "$tree" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLARK_BUILD_TESTS=ON \
  -DLARK_WARNINGS_AS_ERRORS=OFF >/dev/null
cmake --build "$build" -j "${FRAMES_JOBS:-4}" --target FrameBench FrameFloor vallorin-demo-city >/dev/null

work=$(mktemp -d)
city=""
cleanup() {
  if [ -n "$city" ]; then
    kill "$city" 2>/dev/null || true
    wait "$city" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# An advertising page long enough to scroll: the demo city's own pages fit
# the screen. 160 paragraphs, a link in every tenth.
{
  printf '<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>清河春季车展</title></head>\n<body>\n'
  printf '<h1>清河春季车展</h1>\n'
  for i in $(seq 1 160); do
    printf '<p>第%d段：清河春季车展在滨江会展中心举行，展出新能源汽车、城市公交和出租车的新车型，' "$i"
    printf '市民可乘地铁三号线到会展中心站，沿滨江路步行五分钟到达。</p>\n'
    if [ $((i % 10)) -eq 0 ]; then
      printf '<p><a href="/ad/1/more.html">了解更多（%d）</a></p>\n' "$i"
    fi
  done
  printf '</body></html>\n'
} >"$work/long-page.html"

forced=()
for n in 1 2 3 4; do
  forced+=(--force "/ad/$n.html:body=$work/long-page.html")
done
"$build/demo/vallorin-demo-city" --port 0 "${forced[@]}" >"$work/city.log" 2>&1 &
city=$!
port=""
for _ in $(seq 1 200); do
  port=$(sed -n 's|.*listening on http://127\.0\.0\.1:\([0-9]\+\).*|\1|p' "$work/city.log" | head -n 1)
  [ -n "$port" ] && break
  kill -0 "$city" 2>/dev/null || break
  sleep 0.05
done
[ -n "$port" ] || {
  echo "frames: the demo city did not start:" >&2
  cat "$work/city.log" >&2
  exit 1
}

export VALLORIN_CAMERA_SERVER="http://127.0.0.1:$port"
export VALLORIN_WEATHER_SERVER="http://127.0.0.1:$port"
export SDL_VIDEODRIVER=x11
export LIBGL_ALWAYS_SOFTWARE=1
export LARK_VLC_OPTIONS="${LARK_VLC_OPTIONS:---no-audio --ignore-config --quiet}"
# The bench's rounds find the screen sizes themselves.
unset LARK_SCREEN_SIZE LARK_SCREEN_SCALE LARK_STATUS_BAR_HEIGHT

commit=$(git -C "$tree" rev-parse --short HEAD 2>/dev/null || echo "unknown")
changes=""
if [ -n "$(git -C "$tree" status --porcelain --untracked-files=no 2>/dev/null)" ]; then
  changes=" with uncommitted changes"
fi
echo "frames: $tree at $commit$changes, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "frames: cores $(grep Cpus_allowed_list /proc/self/status | cut -f2) of $(nproc --all), load $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
xvfb-run -a -s "-screen 0 1400x1700x24" "$build/bench/FrameBench" "$@" || status=$?
echo "frames: load $(cut -d' ' -f1-3 /proc/loadavg) at the end"
exit "$status"
