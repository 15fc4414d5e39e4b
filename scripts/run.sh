#!/usr/bin/env bash
# Sets up, builds and starts the service tool.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/build.sh
exe=build/src/app/korvel-service
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found. The tool is a desktop program; to run it without one, use:"
    echo "    xvfb-run -a $exe"
    exit 1
fi
exec "$exe" "$@"
