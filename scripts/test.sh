#!/usr/bin/env bash
# Sets up, builds and runs every test. KORVEL_SANITIZE=1 runs them under ASan+UBSan.
# Tests labelled "slow" (the fault matrix's long rows) run only with KORVEL_SLOW=1; on their
# own: ctest --test-dir build -L slow. The "package" test (builds and checks the Debian package;
# needs KORVEL_WITH_PACKAGE=1 scripts/setup.sh) runs only on its own:
# ctest --test-dir build -L package. Tests labelled "postgres" (the service history on a
# PostgreSQL server they start themselves) run only with KORVEL_POSTGRES=1, which also
# installs the server; on their own: ctest --test-dir build -L postgres.
set -euo pipefail
cd "$(dirname "$0")/.."

[ "${KORVEL_POSTGRES:-0}" = 1 ] && export KORVEL_WITH_POSTGRES=1
scripts/setup.sh
scripts/build.sh
dir=build
[ "${KORVEL_SANITIZE:-0}" = 1 ] && dir=build-sanitize
left_out=(slow package postgres)
[ "${KORVEL_SLOW:-0}" = 1 ] && left_out=("${left_out[@]/slow/}")
[ "${KORVEL_POSTGRES:-0}" = 1 ] && left_out=("${left_out[@]/postgres/}")
pattern=$(printf '%s\n' "${left_out[@]}" | grep -v '^$' | paste -sd '|')
labels=(-LE "$pattern")
ctest --test-dir "$dir" --output-on-failure --timeout 300 -j "$(nproc)" "${labels[@]}"
