#!/usr/bin/env bash
# Sets up, builds what the window needs (the tool and the simulator) and starts the tool.
# Arguments go to the tool, e.g. --port /dev/ttyUSB0, --port auto, --lang bg, --help.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/build.sh korvel-service korvel-sim
exe=build/src/app/korvel-service
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found. The tool is a desktop program; to run it without one, use:"
    echo "    xvfb-run -a $exe"
    exit 1
fi
exec "$exe" "$@"
