#!/usr/bin/env bash
# Sets up, builds the programs (the window, korvel-cli, korvel-sim, korvel-mkfw) and starts
# the window. See --help.
set -euo pipefail
cd "$(dirname "$0")/.."

exe=build/src/app/korvel-service
case "${1:-}" in
-h | --help)
    cat <<HELP
Usage: scripts/run.sh [TOOL OPTIONS]

Installs the Debian packages the build needs when missing (scripts/setup.sh), builds
korvel-service, korvel-cli, korvel-sim and korvel-mkfw into build/, then starts the window.
Every argument goes to the window, for example:
    --port auto | usb | PATH   open a port at start (PATH e.g. /dev/ttyUSB0, /dev/pts/3)
    --lang en | bg             start in English or Bulgarian
The window's own help: $exe --help

The window needs a display. Without one, run it on a virtual display or with no window system:
    xvfb-run -a scripts/run.sh
    QT_QPA_PLATFORM=offscreen scripts/run.sh
To build only (e.g. for korvel-cli on a server): scripts/build.sh korvel-cli
HELP
    exit 0
    ;;
esac

# Checked first: building takes minutes, and without a display the window cannot start.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set). The window needs one;" >&2
    echo "without one, run it on a virtual display or with no window system:" >&2
    echo "    xvfb-run -a scripts/run.sh $*" >&2
    echo "    QT_QPA_PLATFORM=offscreen scripts/run.sh $*" >&2
    echo "To build the programs only: scripts/build.sh korvel-service korvel-cli korvel-sim korvel-mkfw" >&2
    exit 1
fi

scripts/setup.sh
scripts/build.sh korvel-service korvel-cli korvel-sim korvel-mkfw
exec "$exe" "$@"
