#!/usr/bin/env bash
# Saves every page of the window, in English and Bulgarian, as docs/screenshots/<page>-<en|bg>.png:
# the real window on a 1366 x 768 screen, connected to the simulated unit on a pseudo-terminal
# (tools/korvel-shots), and checks each page as it is saved: every control in sight, no settings
# area to scroll, the numbers grid with 12 rows and every column, no text wider than its control.
# Fails when a page does not pass. It walks whatever pages the window has, so a page added later
# is picked up by running this again. Runs on a virtual X display (xvfb-run, the xcb platform) when
# one is installed, as a real display draws; else offscreen. Needs no display of its own.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
build=${KORVEL_BUILD_DIR:-build}
if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --parallel "${KORVEL_JOBS:-$(nproc)}" --target korvel-shots
shots="$build/tools/korvel-shots/korvel-shots"
if command -v xvfb-run >/dev/null 2>&1; then
    env -u WAYLAND_DISPLAY xvfb-run -a -s "-screen 0 1366x768x24" \
        env QT_QPA_PLATFORM=xcb "$shots" docs/screenshots
else
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen "$shots" docs/screenshots
fi
