#!/usr/bin/env bash
# Configures and builds into build/ (or build-sanitize/ with KORVEL_SANITIZE=1).
# With target names as arguments only those are built (e.g. korvel-service korvel-sim);
# without, everything: the tool, the simulator, the tests and the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."

build_type=${KORVEL_BUILD_TYPE:-RelWithDebInfo}
if [ "${KORVEL_SANITIZE:-0}" = 1 ]; then
    dir=build-sanitize
    extra=(-DKORVEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
else
    dir=build
    extra=(-DCMAKE_BUILD_TYPE="$build_type")
fi

targets=()
for t in "$@"; do
    targets+=(--target "$t")
done

cmake -S . -B "$dir" -G Ninja "${extra[@]}" >/dev/null
cmake --build "$dir" --parallel "$(nproc)" "${targets[@]}"
