#!/usr/bin/env bash
# Installs, only when missing, every Debian package the build, the tests and the
# simulator need. Safe to run again; needs root (or sudo) only when something is missing.
# KORVEL_WITH_PACKAGE=1 adds what scripts/package.sh and the "package" tests need,
# KORVEL_WITH_FUZZ=1 what the fuzz targets need, KORVEL_WITH_POSTGRES=1 the PostgreSQL server
# the "postgres" tests start.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-serialport-dev libqt6serialport6 qt6-charts-dev qt6-translations-l10n
    libqt6opengl6-dev
    libqt6sql6-sqlite libqt6sql6-psql
    libhidapi-dev libzip-dev zlib1g-dev
    help2man
    xvfb xauth zip fonts-dejavu-core
)
# The Debian package: dpkg-shlibdeps (dpkg-dev, file) and the checks it must pass.
if [ "${KORVEL_WITH_PACKAGE:-0}" = 1 ]; then
    packages+=(dpkg-dev file lintian desktop-file-utils appstream)
fi
# The shared history's tests start a throw-away server of their own.
if [ "${KORVEL_WITH_POSTGRES:-0}" = 1 ]; then
    packages+=(postgresql)
fi
# clang and its runtime build the fuzz targets; only fetched when asked for.
if [ "${KORVEL_WITH_FUZZ:-0}" = 1 ]; then
    packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "These Debian packages are missing and installing them needs root, but sudo is not" >&2
        echo "available. Install them as root, then run this again:" >&2
        echo "    su -c 'apt-get update && apt-get install --no-install-recommends ${missing[*]}'" >&2
        exit 1
    fi
    sudo_cmd=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq </dev/null
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
