#!/usr/bin/env bash
# Builds the Debian package (korvel-service_<version>_<arch>.deb) from a clean Release build
# with Debian's hardening flags. Usage: scripts/package.sh [--out DIR] [--build-dir DIR]
# (defaults dist/ and build-deb/). KORVEL_JOBS sets the build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

out=dist
dir=build-deb
while [ $# -gt 0 ]; do
    case "$1" in
    --out) out=${2:?--out needs a folder}; shift 2 ;;
    --build-dir) dir=${2:?--build-dir needs a folder}; shift 2 ;;
    -h | --help)
        sed -n '2,4s/^# \{0,1\}//p' "$0"
        exit 0
        ;;
    *) echo "package.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
    esac
done

KORVEL_WITH_PACKAGE=1 scripts/setup.sh

# The same compiler and linker flags Debian builds its own packages with.
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DKORVEL_TESTS=OFF -DKORVEL_BENCH=OFF >/dev/null
cmake --build "$dir" --parallel "${KORVEL_JOBS:-$(nproc)}"

mkdir -p "$out"
out=$(cd "$out" && pwd)
(cd "$dir" && cpack -G DEB -B "$out" >/dev/null)
rm -rf "$out/_CPack_Packages"
ls "$out"/korvel-service_*.deb
