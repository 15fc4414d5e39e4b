#!/usr/bin/env bash
# Sets up, builds and runs every test. KORVEL_SANITIZE=1 runs them under ASan+UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/build.sh
dir=build
[ "${KORVEL_SANITIZE:-0}" = 1 ] && dir=build-sanitize
ctest --test-dir "$dir" --output-on-failure --timeout 300 -j "$(nproc)"
