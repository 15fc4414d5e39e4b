#!/usr/bin/env bash
# Saves every page of the window, in English and Bulgarian, as docs/screenshots/<page>-<en|bg>.png:
# the real window offscreen on a 1366 x 768 screen, connected to the simulated unit on a
# pseudo-terminal (tools/korvel-shots). It walks whatever pages the window has, so a page added
# later is picked up by running this again. Needs no display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
build=${KORVEL_BUILD_DIR:-build}
if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --parallel "${KORVEL_JOBS:-$(nproc)}" --target korvel-shots
env -u DISPLAY -u WAYLAND_DISPLAY "$build/tools/korvel-shots/korvel-shots" docs/screenshots
