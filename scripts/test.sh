#!/usr/bin/env bash
# Sets up, builds and runs every test. KORVEL_SANITIZE=1 runs them under ASan+UBSan.
# Tests labelled "slow" (the fault matrix's long rows) run only with KORVEL_SLOW=1; on their
# own: ctest --test-dir build -L slow. The "package" test (builds and checks the Debian package;
# needs KORVEL_WITH_PACKAGE=1 scripts/setup.sh) runs only on its own:
# ctest --test-dir build -L package.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/build.sh
dir=build
[ "${KORVEL_SANITIZE:-0}" = 1 ] && dir=build-sanitize
labels=(-LE 'slow|package')
[ "${KORVEL_SLOW:-0}" = 1 ] && labels=(-LE package)
ctest --test-dir "$dir" --output-on-failure --timeout 300 -j "$(nproc)" "${labels[@]}"
