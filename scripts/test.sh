#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# With --asan, also builds the core under AddressSanitizer and UBSan and runs
# its tests; with --tsan, the same under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

asan=false
tsan=false
for arg in "$@"; do
  case "$arg" in
    --asan) asan=true ;;
    --tsan) tsan=true ;;
    *) echo "usage: $0 [--asan] [--tsan]" >&2; exit 2 ;;
  esac
done

bash scripts/install-deps.sh

preset=default
if [ "${CI:-}" = "true" ]; then
  preset=ci
fi

run_preset() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
  ctest --preset "$1" -j"$(nproc)"
}

run_preset "$preset"
if $asan; then
  run_preset asan
fi
if $tsan; then
  run_preset tsan
fi
