#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# With --asan, also builds the core under the sanitizers and runs its tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

preset=default
if [ "${CI:-}" = "true" ]; then
  preset=ci
fi

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset" -j"$(nproc)"

if [ "${1:-}" = "--asan" ]; then
  cmake --preset asan >/dev/null
  cmake --build --preset asan
  ctest --preset asan -j"$(nproc)"
fi
