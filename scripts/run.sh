#!/usr/bin/env bash
# Installs what is missing, builds, starts the demo city on a free port and
# then Vallorin against it: in a window when there is a display, otherwise
# (or when the display cannot be opened) without one until the main screen
# shows its cameras, leaving a picture of the last frame in
# build/release/vallorin.png. The demo city ends with the program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLARK_BUILD_TESTS=OFF >/dev/null
# CMAKE_BUILD_PARALLEL_LEVEL, when set, is how many jobs build at once; else every core.
cmake --build build/release -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target vallorin vallorin-demo-city

# Without a window the program runs until the main screen has read its camera
# list (a minute of frames at most) and leaves a picture of its last frame.
# It says so itself once it has read its arguments: the ones passed on come
# after these, and the last --frames and --screenshot it is given count.
headless=(--headless --until-cameras --frames 3600 --screenshot build/release/vallorin.png)
windowed=false
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  windowed=true
fi

# --help shows the program's options, and nothing runs.
for argument in "$@"; do
  if [ "$argument" = --help ]; then
    exec build/release/vallorin --help
  fi
done

# Arguments the program cannot take end the run here, before anything starts:
# it says what is wrong with them and prints its usage line.
if [ "$windowed" = true ]; then
  build/release/vallorin --check "$@" || exit 2
else
  build/release/vallorin --check "${headless[@]}" "$@" || exit 2
fi

# The demo city logs every request on standard output; its first line names the port.
city_log=build/release/demo-city.log
: >"$city_log" # emptied before the server starts, so no old port is read
build/release/demo/vallorin-demo-city --port 0 >"$city_log" &
city=$!
trap 'kill "$city" 2>/dev/null || true; wait "$city" 2>/dev/null || true' EXIT

port=""
for _ in $(seq 1 200); do
  port=$(sed -n 's|.*listening on http://127\.0\.0\.1:\([0-9]\+\).*|\1|p' "$city_log" | head -n 1)
  if [ -n "$port" ]; then
    break
  fi
  if ! kill -0 "$city" 2>/dev/null; then
    echo "The demo city did not start (see $city_log)." >&2
    exit 1
  fi
  sleep 0.05
done
if [ -z "$port" ]; then
  echo "The demo city did not say which port it listens on (see $city_log)." >&2
  exit 1
fi
echo "Demo city on http://127.0.0.1:$port (requests in $city_log)."
export VALLORIN_CAMERA_SERVER="http://127.0.0.1:$port"
export VALLORIN_WEATHER_SERVER="http://127.0.0.1:$port"

status=0
if [ "$windowed" = true ]; then
  build/release/vallorin "$@" || status=$?
  # 3: no display could be opened for the window (the program said which).
  if [ "$status" -eq 3 ]; then
    echo "No window can be opened: running without one instead."
    status=0
    build/release/vallorin "${headless[@]}" "$@" || status=$?
  fi
else
  build/release/vallorin "${headless[@]}" "$@" || status=$?
fi
exit "$status"
